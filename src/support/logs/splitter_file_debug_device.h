// The application's log device: a file in the log folder named after the
// device, the session's address and its start, moved aside to "_old" once it
// has grown to 1 MiB so that the debug manager starts a new one.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>

#include <QString>

#include "esl/esl_file_debug_device.h"

class Splitter_File_Debug_Device : public ESL_File_Debug_Device
{
public:
    using Clock = std::chrono::steady_clock;
    typedef Clock::time_point (*Clock_Function)();

    // The file's size is read at most this often.
    static constexpr std::chrono::milliseconds kSizeCheckInterval{10000};
    // From this size on the device is no longer valid and rotates.
    static constexpr qint64 kRotationSize = 0x100000;
    // The file name of a device name that has none of its own ("", "." or "..").
    static constexpr char kDefaultLogName[] = "pemtor";

    // Opens the file emptied the first time this process opens its path, and
    // appending afterwards, so a reload or a failed rotation loses no lines.
    explicit Splitter_File_Debug_Device(const char* deviceName);
    ~Splitter_File_Debug_Device() override;

    // False once the file has reached the rotation size, or has been deleted
    // or replaced, as seen at a size check.
    bool valid() const override;
    // Closes the file and moves it to the rotated name when it is still this
    // device's file; true when it was moved.
    bool close() override;

    // The last path component of the device name, so that a configured name
    // never leaves the log folder.
    static QString logFileName(const char* deviceName);
    // The file name followed by "_" and the address text, and "_" and the
    // session stamp, each when set.
    static QString extendedName(const char* deviceName);

    const QString& filePath() const { return filePath_; }
    const QString& rotatedFilePath() const { return rotatedFilePath_; }

    // Tests replace the clock of the size checks; null restores the steady clock.
    static void setClock(Clock_Function clock);

private:
    struct Paths
    {
        QString filePath;
        QString rotatedFilePath;
    };

    // Identifies the file behind a path or a stream across renames.
    struct File_Identity
    {
        dev_t device = 0;
        ino_t inode = 0;
        bool known = false;
    };

    explicit Splitter_File_Debug_Device(const Paths& paths);
    static Paths pathsFor(const char* deviceName);
    // True the first time the process asks for the path.
    static bool firstOpenOf(const QString& path);
    static Clock::time_point now();

    File_Identity openFileIdentity() const;
    File_Identity pathIdentity() const;
    bool pathNamesOpenFile() const;
    bool sizeBelowRotation() const;

    const QString filePath_;
    const QString rotatedFilePath_;
    const File_Identity identity_;
    // valid() is const for the debug manager, but a check restarts the interval.
    mutable std::atomic<Clock::rep> lastSizeCheck_;
};
