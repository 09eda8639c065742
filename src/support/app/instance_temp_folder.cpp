#include "support/app/instance_temp_folder.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Opens the lock of an instance folder without waiting; -1 when the folder
// has none yet or its instance still holds it.
int takeAbandonedLock(const std::filesystem::path& folder)
{
    const std::filesystem::path lock = folder / kLockName;
    const int descriptor = ::open(lock.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0)
        return -1;
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0)
    {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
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
    std::error_code ignored;
    std::filesystem::remove_all(fileSystemPath(_path), ignored);
    ::close(_lockDescriptor);
}

int InstanceTempFolder::removeLeftovers(const QString& parent)
{
    int removed = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(fileSystemPath(parent), error);
         !error && entry != std::filesystem::directory_iterator(); entry.increment(error))
    {
        if (!isInstanceFolder(*entry))
            continue;
        const int lock = takeAbandonedLock(entry->path());
        if (lock < 0)
            continue;
        std::error_code ignored;
        if (std::filesystem::remove_all(entry->path(), ignored) > 0)
            ++removed;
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
