/*
 * Works out the folders the program uses and returns them as cleaned paths. The temporary,
 * settings, log and report folders go through forcedFolder, which has forcePath create what is
 * missing and gives the fallback when that fails. The translation, plug-in and manual paths are
 * computed from the application folder as text and are not created or tested here. The application
 * folder comes from QCoreApplication, so that object must exist first. Two checks on owner and
 * permission bits decide whether a temporary or plug-in folder is accepted.
 */
#include "support/app_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"
#include "support/build_stamp.h"
#include "support/debug_text.h"
#include "support/file_tools.h"

ESL_DEBUG_GROUP(quib_system)

namespace {

constexpr mode_t kPrivateFolderMode = S_IRWXU;
constexpr mode_t kOthersMask = S_IRWXG | S_IRWXO;
constexpr mode_t kOthersWriteMask = S_IWGRP | S_IWOTH;
constexpr uid_t kRootUid = 0;

const char* const kTempPart = ".Yorvel/Temp";
const char* const kSettingsPart = ".Yorvel/QJ Settings";
const char* const kLogsPart = "Logs";
const char* const kReportsPart = "Reports";
const char* const kI18nPart = "../Resources/i18n";
const char* const kPluginsPart = "../../../plugins";
const char* const kManualPart = "../../../Manual";
const char* const kUserManualName = "QUIB_Users_Manual.pdf";

QString joined(const QString& folder, const QString& part)
{
    return QDir::cleanPath(folder + QDir::separator() + part);
}

// Bundle folders are joined with a trailing separator, which cleaning drops.
QString bundleFolder(const QString& applicationFolder, const char* part)
{
    // Cleaning also folds the ".." parts: "/X/Q.app/Contents/MacOS" with "../Resources/i18n" gives
    // "/X/Q.app/Contents/Resources/i18n". It works on the text alone, so links are not followed.
    return QDir::cleanPath(applicationFolder + QDir::separator() + part + QDir::separator());
}

bool makePrivateFolder(const QString& path)
{
    // The mode is set in the call that creates the folder, so there is no moment when others could
    // open it. mkdir makes one level and fails if the parent is missing.
    return ::mkdir(QFile::encodeName(path).constData(), kPrivateFolderMode) == 0;
}

// lstat describes a link itself, not its target, so a link to a folder fails the S_ISDIR tests of
// the callers.
bool lstatPath(const QString& path, struct stat* info)
{
    return ::lstat(QFile::encodeName(path).constData(), info) == 0;
}

// A shared temporary folder may hold a folder or link planted by another
// user under our name; only our own closed folder is used.
bool isPrivateFolderOfOurs(const QString& path)
{
    struct stat info{};
    return lstatPath(path, &info) && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & kOthersMask) == 0;
}

// Looser than the check above: others may read but not write, and root may be the owner. Mode 0755
// passes, 0775 does not.
bool isClosedTrustedFolder(const QString& path)
{
    struct stat info{};
    return lstatPath(path, &info) && S_ISDIR(info.st_mode) && (info.st_mode & kOthersWriteMask) == 0 &&
           (info.st_uid == kRootUid || info.st_uid == ::geteuid());
}

} // namespace

bool forcePath(const QString& path)
{
    ESL_DEBUG_PRINT(2, "forcePath %s\n", toLocalDebugText(path).constData());
    const QString parent = QFileInfo(path).path();
    ESL_DEBUG_PRINT(2, "forcePath file_path %s\n", toLocalDebugText(parent).constData());
    // This ends the recursion: an empty path counts as done, and so does an existing folder,
    // whatever its owner or mode.
    if (path.isEmpty() || QFileInfo(path).isDir())
        return true;
    // A missing root or working folder has itself as parent; stop there.
    if (parent == path)
        return false;
    // Parents come first, because mkdir makes one level at a time. For "/home/u/.Yorvel/Temp" with
    // ".Yorvel" missing, the inner call makes ".Yorvel" and this one then makes "Temp". A file in
    // the way makes the result false.
    return forcePath(parent) && makePrivateFolder(path);
}

QString forcedFolder(const QString& path)
{
    return forcedFolder(path, applicationFolder());
}

// The fallback is returned as given, neither created nor cleaned.
QString forcedFolder(const QString& path, const QString& fallback)
{
    const QString cleaned = QDir::cleanPath(path);
    return forcePath(cleaned) ? cleaned : fallback;
}

QString applicationFolder()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QDir::separator());
}

QString tempFolder()
{
    return tempFolder(applicationFolder());
}

QString tempFolder(const QString& fallback)
{
    return forcedFolder(joined(QDir::homePath(), kTempPart), fallback);
}

QString settingsFolder()
{
    return settingsFolder(applicationFolder());
}

QString settingsFolder(const QString& fallback)
{
    return forcedFolder(joined(QDir::homePath(), kSettingsPart), fallback);
}

QString logsFolder()
{
    return logsFolder(applicationFolder());
}

QString logsFolder(const QString& fallback)
{
    // The fallback can apply twice: if the settings folder cannot be made, "Logs" is tried under
    // the fallback, and if that fails too the fallback itself is returned.
    return forcedFolder(joined(settingsFolder(fallback), kLogsPart), fallback);
}

QString reportsFolder()
{
    return reportsFolder(applicationFolder());
}

QString reportsFolder(const QString& fallback)
{
    return forcedFolder(joined(settingsFolder(fallback), kReportsPart), fallback);
}

bool systemTempFolder(QString* folder)
{
    if (folder == nullptr)
        ESL_assert_failed(__FILE__, __LINE__, "systemTempFolder");
    const QString path = QDir::tempPath();
    if (path.isEmpty())
        return false;
    *folder = QDir::cleanPath(path);
    return true;
}

QString versionedTempName()
{
    return QStringLiteral("quib-%1").arg(QString::fromUtf8(buildVersion()));
}

QString versionedTempFolder()
{
    QString systemFolder;
    if (!systemTempFolder(&systemFolder))
        return tempFolder();
    const QString path = joined(systemFolder, versionedTempName());
    // forcePath also succeeds for a folder that was there before, so owner and mode are checked
    // afterwards. On a mismatch the folder under the home folder is used.
    if (forcePath(path) && isPrivateFolderOfOurs(path))
        return path;
    return tempFolder();
}

QString i18nFolder()
{
    return i18nFolder(applicationFolder());
}

QString i18nFolder(const QString& applicationFolder)
{
    return bundleFolder(applicationFolder, kI18nPart);
}

QString pluginsFolder()
{
    return pluginsFolder(applicationFolder());
}

QString pluginsFolder(const QString& applicationFolder)
{
    return bundleFolder(applicationFolder, kPluginsPart);
}

QString manualFolder()
{
    return manualFolder(applicationFolder());
}

QString manualFolder(const QString& applicationFolder)
{
    return bundleFolder(applicationFolder, kManualPart);
}

QString userManualFile()
{
    return userManualFile(applicationFolder());
}

QString userManualFile(const QString& applicationFolder)
{
    return QFileInfo(QDir(manualFolder(applicationFolder)), QString::fromLatin1(kUserManualName)).absoluteFilePath();
}

bool isTrustedPluginsFolder(const QString& folder)
{
    // The prefix is a string literal fixed at build time, so no run-time setting changes it.
    return isTrustedPluginsFolder(folder, QStringLiteral(PEMTOR_INSTALL_PREFIX));
}

bool isTrustedPluginsFolder(const QString& folder, const QString& installPrefix)
{
    // Links are resolved first, so that one cannot lead out of the prefix.
    const QString realFolder = QFileInfo(folder).canonicalFilePath();
    // A canonical path is empty when the file does not exist, so a missing folder or prefix gives
    // false below.
    const QString realPrefix = QFileInfo(installPrefix).canonicalFilePath();
    if (realFolder.isEmpty() || realPrefix.isEmpty() || !QFileInfo(realFolder).isDir() ||
        !isPathInside(realFolder, realPrefix))
        return false;
    // Climbs from the folder to the prefix, since whoever can write to a folder in between could
    // replace the one below it. For "/opt/p/a/b" under "/opt/p" it checks "b" and "a", and the
    // last line checks "p". The loop ends because the folder was found to lie inside the prefix.
    for (QString step = realFolder; step != realPrefix; step = QFileInfo(step).path())
        if (!isClosedTrustedFolder(step))
            return false;
    return isClosedTrustedFolder(realPrefix);
}
