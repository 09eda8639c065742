// The one way a file that sets how the program runs is read ("config.ini",
// the CA file it names, the certificate pins, the debug configuration): whole,
// in one reading that every user of it takes its values from. What is not a
// plain file of a sane size is refused with the reason instead of being waited
// for or swallowed: the open never blocks on a named pipe or a device, and no
// more than max_bytes is ever read.
#pragma once

#include <cstddef>
#include <string>

class ESL_Settings_File
{
public:
    // Far above any real settings file, far below what would hurt to hold.
    static constexpr size_t max_bytes = size_t{1} << 20;
    // How often the file is opened when, each time, it appears between the
    // open that finds nothing and the look after it.
    static constexpr int max_looks = 4;

    // Reads the file at path; the outcome is asked below.
    explicit ESL_Settings_File(const char* path);

    // Nothing at all stands at the path, not even a symbolic link: where the
    // file is optional, its defaults apply. A link to nothing is no absence.
    bool absent() const { return state_ == State::absent; }
    // The whole file is in text().
    bool read() const { return state_ == State::read; }
    const std::string& text() const { return text_; }
    // Why it was not read, as the system or this reader says it ("Is a
    // directory", "Not a regular file: a named pipe (FIFO)", ...).
    const std::string& problem() const { return problem_; }

    // Throws ESL_Exception "Cannot read <what> '<path>': <problem>" unless the
    // file was read (an absent one too, where the caller has not allowed for
    // it), the path as the user finds it: a relative one under the working
    // folder.
    void require(const char* what) const;

    // Overwrites the text read and lets it go, for a file that holds a secret
    // (a private key).
    void wipe();

private:
    enum class State
    {
        read,
        absent,
        refused
    };

    void read_from(int fd);
    void refuse(const std::string& problem);
    bool refuse_missing();

    std::string path_;
    State state_ = State::refused;
    std::string text_;
    std::string problem_;
};
