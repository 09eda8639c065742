// A fresh folder under TMPDIR (else /tmp) for one test, removed with
// everything in it.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "esl/esl_socket_path.h"

// The folder temporary files of tests go in: TMPDIR, else /tmp. In a test
// program, TMPDIR is the program's own folder (common/program_folder.cpp).
// Inline: programs that make their files by hand take it without the rest.
inline std::string temporary_root()
{
    const char* temporary = std::getenv("TMPDIR");
    return temporary && *temporary ? temporary : "/tmp";
}

// The folder in /tmp for paths that TMPDIR leaves no room for: the test
// program's own there, else /tmp.
std::string short_temporary_root();

class Temp_Folder
{
public:
    // prefix starts the folder's name, such as "pemtor-pxy-".
    explicit Temp_Folder(const char* prefix);
    // In root instead of the temporary root.
    Temp_Folder(const char* prefix, const std::string& root);
    ~Temp_Folder();
    Temp_Folder(const Temp_Folder&) = delete;
    Temp_Folder& operator=(const Temp_Folder&) = delete;

    // Empty when the folder could not be made.
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A fresh folder for paths that must stay short, such as Unix sockets, whose
// address holds a path of at most ESL_Socket_Path::max_length bytes. A CI
// runner's TMPDIR can be long: when room more characters (the longest path
// the test puts below the folder, after its '/') would not fit under
// TMPDIR, the folder goes in /tmp, in the program's own folder there (as
// mkdtemp makes it: only this user's);
// when they fit under neither, there is no folder and why_not() says so, for
// the test to skip with.
class Short_Temp_Folder
{
public:
    // What else a root must be for the test, such as reachable by another user.
    struct Root_Condition
    {
        std::string description; // "that user 65534 may pass through"
        std::function<bool(const std::string& root)> holds;
    };

    Short_Temp_Folder(const char* prefix, size_t room, size_t limit = ESL_Socket_Path::max_length,
                      const Root_Condition* condition = nullptr);
    Short_Temp_Folder(const Short_Temp_Folder&) = delete;
    Short_Temp_Folder& operator=(const Short_Temp_Folder&) = delete;

    // Empty when there is no folder.
    const std::string& path() const;
    // Empty unless no root suits.
    const std::string& why_not() const { return why_not_; }

private:
    std::optional<Temp_Folder> folder_;
    std::string why_not_;
};

// Where a Short_Temp_Folder of these needs goes: TMPDIR, else
// short_temporary_root(); empty
// when neither suits, and why_not says why. For a folder made otherwise, with
// six characters after the prefix as well.
std::string short_temp_root(const char* prefix, size_t room, std::string& why_not,
                            size_t limit = ESL_Socket_Path::max_length,
                            const Short_Temp_Folder::Root_Condition* condition = nullptr);
