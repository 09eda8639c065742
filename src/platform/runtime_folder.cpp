#include "platform/runtime_folder.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t kPrivateFolderMode = S_IRWXU;

// A real folder (not a link) owned by this user that nobody else may use.
bool isPrivateFolder(const QString& path)
{
    struct stat info;
    if (lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

QString fallbackFolder()
{
    const QString path = QDir::tempPath() + QStringLiteral("/pemtor-runtime-") + QString::number(geteuid());
    if (mkdir(QFile::encodeName(path).constData(), kPrivateFolderMode) != 0 && errno != EEXIST)
        return QString();
    return isPrivateFolder(path) ? path : QString();
}

} // namespace

QString privateRuntimeFolder()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty() && isPrivateFolder(runtime))
        return runtime;
    return fallbackFolder();
}
