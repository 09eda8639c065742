/*
 * Writes a debug device's log to a file named after the device, server address and session stamp,
 * and moves that file aside once it has grown too large. The constructor remembers the identity of
 * the file it opened. valid() compares this with the file now at the path and checks the size, at
 * most once per interval; close() repeats the comparison and renames the file to its rotated name.
 * The clock and the set of opened paths are shared by all devices.
 */
#include "support/logs/splitter_file_debug_device.h"

#include <sys/stat.h>

#include <cstdio>
#include <mutex>

#include <QFile>
#include <QSet>

#include "support/io/file_tools.h"
#include "support/logs/log_files.h"

namespace {

// Null selects the real clock.
std::atomic<Splitter_File_Debug_Device::Clock_Function> size_check_clock{nullptr};

QString logFileNameWithExtension(const QString& stem)
{
    return stem + QLatin1Char('.') + QLatin1String(kLogFileExtension);
}

} // namespace

Splitter_File_Debug_Device::Splitter_File_Debug_Device(const char* deviceName)
    : Splitter_File_Debug_Device(pathsFor(deviceName))
{}

// The base is told false for the first device on a path in this process and true for later ones.
// It is built before the members, so openFileIdentity() can already use its stream.
Splitter_File_Debug_Device::Splitter_File_Debug_Device(const Paths& paths)
    : ESL_File_Debug_Device(QFile::encodeName(paths.filePath).constData(), !firstOpenOf(paths.filePath)),
      filePath_(paths.filePath), rotatedFilePath_(paths.rotatedFilePath), identity_(openFileIdentity()),
      lastSizeCheck_(now().time_since_epoch().count())
{}

Splitter_File_Debug_Device::~Splitter_File_Debug_Device() = default;

QString Splitter_File_Debug_Device::logFileName(const char* deviceName)
{
    const QString name = QString::fromUtf8(deviceName ? deviceName : "");
    // Without a slash lastIndexOf() gives -1, so the whole name is kept; "a/rpc" gives "rpc", and
    // "a/" gives an empty text and thus the default name.
    const QString lastComponent = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    if (lastComponent.isEmpty() || lastComponent == QLatin1String(".") || lastComponent == QLatin1String(".."))
        return QLatin1String(kDefaultLogName);
    return lastComponent;
}

QString Splitter_File_Debug_Device::extendedName(const char* deviceName)
{
    QString name = logFileName(deviceName);
    const QString address = logServerAddress();
    if (!address.isEmpty())
        name += QLatin1Char('_') + address;
    const QString stamp = logSessionStamp();
    if (!stamp.isEmpty())
        name += QLatin1Char('_') + stamp;
    return name;
}

// One folder for both names, even when the log folder changes meanwhile, so
// the rotation stays a rename inside one folder.
Splitter_File_Debug_Device::Paths Splitter_File_Debug_Device::pathsFor(const char* deviceName)
{
    const QString name = extendedName(deviceName);
    const QString folder = logDirectory();
    Paths paths;
    paths.filePath = absolutePathInDir(folder, logFileNameWithExtension(name));
    // The suffix goes before the extension, "rpc_old.ylog" beside "rpc.ylog", so rotated files
    // still count as log files when old ones are pruned.
    const QString rotatedName = name + QLatin1String(kRotatedLogSuffix);
    paths.rotatedFilePath = absolutePathInDir(folder, logFileNameWithExtension(rotatedName));
    return paths;
}

bool Splitter_File_Debug_Device::firstOpenOf(const QString& path)
{
    static std::mutex mutex;
    // Paths are never taken out, so a path counts as opened even after its device is gone.
    static QSet<QString> opened;
    std::lock_guard<std::mutex> guard(mutex);
    if (opened.contains(path))
        return false;
    opened.insert(path);
    return true;
}

void Splitter_File_Debug_Device::setClock(Clock_Function clock)
{
    size_check_clock.store(clock, std::memory_order_release);
}

Splitter_File_Debug_Device::Clock::time_point Splitter_File_Debug_Device::now()
{
    // Loaded once, so a concurrent setClock(nullptr) cannot come between the test and the call.
    const Clock_Function clock = size_check_clock.load(std::memory_order_acquire);
    return clock ? clock() : Clock::now();
}

Splitter_File_Debug_Device::File_Identity Splitter_File_Debug_Device::openFileIdentity() const
{
    File_Identity identity;
    struct stat status;
    if (stream() && ::fstat(::fileno(stream()), &status) == 0)
        identity = File_Identity{status.st_dev, status.st_ino, true};
    return identity;
}

Splitter_File_Debug_Device::File_Identity Splitter_File_Debug_Device::pathIdentity() const
{
    File_Identity identity;
    struct stat status;
    if (::stat(QFile::encodeName(filePath_).constData(), &status) == 0)
        identity = File_Identity{status.st_dev, status.st_ino, true};
    return identity;
}

bool Splitter_File_Debug_Device::pathNamesOpenFile() const
{
    const File_Identity atPath = pathIdentity();
    // An unknown identity on either side counts as no match, so a missing file is never taken for
    // the open one.
    return identity_.known && atPath.known && atPath.device == identity_.device && atPath.inode == identity_.inode;
}

// The stream is flushed after every line, so the file's size is what was written.
bool Splitter_File_Debug_Device::sizeBelowRotation() const
{
    struct stat status;
    return ::fstat(::fileno(stream()), &status) == 0 && status.st_size < kRotationSize;
}

bool Splitter_File_Debug_Device::valid() const
{
    if (!ESL_File_Debug_Device::valid())
        return false;
    const Clock::time_point checkTime = now();
    const Clock::time_point lastCheck{Clock::duration(lastSizeCheck_.load(std::memory_order_relaxed))};
    if (std::chrono::duration_cast<std::chrono::milliseconds>(checkTime - lastCheck) <= kSizeCheckInterval)
        return true;
    // Stored before the checks, so a false result is not repeated: the next call within the
    // interval returns true again. Relaxed order is enough, as the value guards no other data.
    lastSizeCheck_.store(checkTime.time_since_epoch().count(), std::memory_order_relaxed);
    return pathNamesOpenFile() && sizeBelowRotation();
}

// A file deleted or replaced from outside is left alone: only this device's
// own file is moved, and the earlier rotated file is replaced by the rename
// itself, so a failed rename loses neither of them.
bool Splitter_File_Debug_Device::close()
{
    if (!ESL_File_Debug_Device::close())
        return false;
    // Works after the stream is closed because identity_ was saved at construction.
    if (!pathNamesOpenFile())
        return false;
    return renamePath(filePath_, rotatedFilePath_);
}
