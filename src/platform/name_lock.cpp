#include "platform/name_lock.h"

#include <QLockFile>
#include <QtGlobal>

#include "platform/runtime_folder.h"
#include "support/io/file_names.h"

namespace {

// Only a dead holder frees a lock, never the file's age.
constexpr int kNeverStale = 0;

QString lockFilePath(const QString& folder, const QString& name)
{
    return folder + QLatin1Char('/') + validFileName(name) + QStringLiteral("_login_lock");
}

// Without a lock file nothing can be locked; like the other failures that
// leave no holder to find, the caller may go on.
bool proceedWithoutLock()
{
    qWarning("NameLockMacOSX::lock() -- failed to create remote port");
    return true;
}

} // namespace

namespace Quib {

INameLockInterface::~INameLockInterface() = default;

NameLockMacOSX::NameLockMacOSX() = default;

NameLockMacOSX::~NameLockMacOSX()
{
    unlock();
}

bool NameLockMacOSX::unlock()
{
    if (held_)
        lockFile_->unlock();
    lockFile_.reset();
    held_ = false;
    return true;
}

bool NameLockMacOSX::lock(const QString& name)
{
    if (!unlock())
    {
        qWarning("NameLockMacOSX::lock() -- failed to unlock()");
        return false;
    }
    const QString folder = privateRuntimeFolder();
    if (folder.isEmpty())
    {
        qWarning("NameLockMacOSX::lock() -- failed to create local port");
        return proceedWithoutLock();
    }
    auto lockFile = std::make_unique<QLockFile>(lockFilePath(folder, name));
    lockFile->setStaleLockTime(kNeverStale);
    if (lockFile->tryLock(0))
    {
        lockFile_ = std::move(lockFile);
        held_ = true;
        return true;
    }
    qWarning("NameLockMacOSX::lock() -- failed to create local port");
    if (lockFile->error() == QLockFile::LockFailedError)
    {
        qWarning("NameLockMacOSX::lock() -- remote port created successfully");
        return false;
    }
    return proceedWithoutLock();
}

} // namespace Quib

std::unique_ptr<Quib::INameLockInterface> createNameLock()
{
    return std::make_unique<Quib::NameLockMacOSX>();
}
