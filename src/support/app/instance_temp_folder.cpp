#include "support/app/instance_temp_folder.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/app/app_folders.h"

namespace {

const char* const kFolderPrefix = "instance-";
const char* const kLockName = ".lock";
// The lock file is locked under this name and renamed only then: a file named
// kLockName is always locked by its instance from the start.
const char* const kNewLockName = ".lock.new";

QString errorText(const QString& what, const QString& path)
{
    return QStringLiteral("%1 '%2': %3").arg(what, path, QString::fromLocal8Bit(std::strerror(errno)));
}

std::filesystem::path fileSystemPath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// Opens and locks a lock file without waiting; -1 with errno ENOENT when
// there is none, EWOULDBLOCK when its instance still holds it.
int takeLock(const std::filesystem::path& lock)
{
    const int descriptor = ::open(lock.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (descriptor < 0)
        return -1;
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0)
    {
        const int error = errno;
        ::close(descriptor);
        errno = error;
        return -1;
    }
    return descriptor;
}

bool unchangedFor(const std::filesystem::path& folder, std::chrono::minutes age)
{
    struct stat info = {};
    return ::lstat(folder.c_str(), &info) == 0 &&
           std::chrono::system_clock::now() - std::chrono::system_clock::from_time_t(info.st_mtime) >= age;
}

// Whether the folder's instance has ended. Its lock, when it has one, is
// taken and stays held in *lock while the folder goes.
bool isAbandoned(const std::filesystem::path& folder, int* lock)
{
    *lock = takeLock(folder / kLockName);
    if (*lock >= 0)
        return true;
    if (errno != ENOENT)
        return false;
    // No lock yet: a start between mkdtemp() and locking, unless it ended
    // there. One that locks its new lock file right now is alive.
    *lock = takeLock(folder / kNewLockName);
    if (*lock < 0 && errno != ENOENT)
        return false;
    return unchangedFor(folder, InstanceTempFolder::unlockedFolderAge);
}

// Removes what the folder holds, then its lock file, then the folder; true
// when the folder went. One that cannot be emptied keeps its lock file, so
// that a later start finds it and tries again.
bool removeLockLast(const std::filesystem::path& folder)
{
    std::error_code error;
    std::vector<std::filesystem::path> entries;
    for (std::filesystem::directory_iterator entry(folder, error);
         !error && entry != std::filesystem::directory_iterator(); entry.increment(error))
        if (entry->path().filename() != kLockName)
            entries.push_back(entry->path());
    if (error)
        return false;
    bool emptied = true;
    for (const std::filesystem::path& entry : entries)
    {
        std::filesystem::remove_all(entry, error);
        emptied = emptied && !error;
    }
    if (!emptied)
        return false;
    std::filesystem::remove(folder / kLockName, error);
    return std::filesystem::remove(folder, error);
}

// A link is never followed: what it points to is no instance's.
bool isInstanceFolder(const std::filesystem::directory_entry& entry)
{
    std::error_code error;
    return entry.path().filename().string().rfind(kFolderPrefix, 0) == 0 &&
           entry.symlink_status(error).type() == std::filesystem::file_type::directory;
}

std::mutex processFolderMutex;
std::unique_ptr<InstanceTempFolder> processFolder;

} // namespace

InstanceTempFolder::InstanceTempFolder(const QString& parent)
{
    QByteArray pattern = QFile::encodeName(QDir(parent).filePath(QLatin1String(kFolderPrefix) + "XXXXXX"));
    if (!::mkdtemp(pattern.data()))
    {
        _error = errorText(QStringLiteral("Cannot make a folder in"), parent);
        return;
    }
    _path = QFile::decodeName(pattern);
    if (!lockNewFolder())
    {
        std::error_code ignored;
        std::filesystem::remove_all(fileSystemPath(_path), ignored);
        _path.clear();
    }
}

bool InstanceTempFolder::lockNewFolder()
{
    const std::filesystem::path folder = fileSystemPath(_path);
    const std::filesystem::path newLock = folder / kNewLockName;
    _lockDescriptor = ::open(newLock.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    const bool locked = _lockDescriptor >= 0 && ::flock(_lockDescriptor, LOCK_EX) == 0 &&
                        ::rename(newLock.c_str(), (folder / kLockName).c_str()) == 0;
    if (locked)
        return true;
    _error = errorText(QStringLiteral("Cannot lock the folder"), _path);
    if (_lockDescriptor >= 0)
        ::close(_lockDescriptor);
    _lockDescriptor = -1;
    return false;
}

InstanceTempFolder::~InstanceTempFolder()
{
    if (_path.isEmpty())
        return;
    // Removed while still locked, so no other start takes it for a leftover.
    removeLockLast(fileSystemPath(_path));
    ::close(_lockDescriptor);
}

int InstanceTempFolder::removeLeftovers(const QString& parent)
{
    int removed = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(fileSystemPath(parent), error);
         !error && entry != std::filesystem::directory_iterator(); entry.increment(error))
    {
        int lock = -1;
        if (isInstanceFolder(*entry) && isAbandoned(entry->path(), &lock) && removeLockLast(entry->path()))
            ++removed;
        if (lock >= 0)
            ::close(lock);
    }
    return removed;
}

QString instanceTempFolder(QString* error)
{
    std::lock_guard<std::mutex> guard(processFolderMutex);
    if (!processFolder)
    {
        const QString parent = tempFolder(error);
        if (parent.isEmpty())
            return QString();
        auto made = std::make_unique<InstanceTempFolder>(parent);
        if (made->path().isEmpty())
        {
            if (error)
                *error = made->error();
            return QString();
        }
        processFolder = std::move(made);
    }
    return processFolder->path();
}

void removeInstanceTempFolder()
{
    std::lock_guard<std::mutex> guard(processFolderMutex);
    processFolder.reset();
}

int removeLeftoverInstanceTempFolders()
{
    const QString parent = tempFolder();
    return parent.isEmpty() ? 0 : InstanceTempFolder::removeLeftovers(parent);
}
