#include "support/app/app_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"
#include "esl/esl_os.h"
#include "esl/esl_private_folder.h"
#include "support/app/build_stamp.h"
#include "support/logs/debug_text.h"
#include "support/io/file_tools.h"

ESL_DEBUG_GROUP(quib_system)

namespace {

constexpr mode_t kPrivateFolderMode = S_IRWXU;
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
    return QDir::cleanPath(applicationFolder + QDir::separator() + part + QDir::separator());
}

bool lstatPath(const QString& path, struct stat* info)
{
    return ::lstat(QFile::encodeName(path).constData(), info) == 0;
}

// The folder, its missing parents made first (0700), must pass the
// private-folder check. Empty when it does, otherwise why not, with *notMade
// (when given) telling whether only the making failed (no right to create it,
// a file in the way).
QString privateFolderProblem(const QString& path, bool* notMade = nullptr)
{
    return QString::fromStdString(ESL_Private_Folder::make_with_parents(QFile::encodeName(path).constData(), notMade));
}

// Empty, with the reasons in *error (when given), when no folder is taken.
QString refused(const QString& reasons, QString* error)
{
    ESL_DEBUG_PRINT(0, "privateFolder(): no private folder: %s\n", toLocalDebugText(reasons).constData());
    if (error != nullptr)
        *error = reasons;
    return QString();
}

// The fallback in place of a usual folder that cannot be made, when it passes.
QString standIn(const QString& problem, const QString& fallback, QString* error)
{
    const QString cleaned = QDir::cleanPath(fallback);
    const QString fallbackProblem = privateFolderProblem(cleaned);
    if (!fallbackProblem.isEmpty())
        return refused(problem + QStringLiteral("; ") + fallbackProblem, error);
    ESL_DEBUG_PRINT(0, "privateFolder(): %s; '%s' is used in its place\n", toLocalDebugText(problem).constData(),
                    toLocalDebugText(cleaned).constData());
    return cleaned;
}

// The part in the user's home as privateFolder finds it; with no home to be
// found, it cannot be made at all.
QString homeFolder(const char* part, const QString& fallback, QString* error)
{
    const std::string home = ESL_OS::home_folder();
    if (home.empty())
        return standIn(QStringLiteral("There is no home folder: HOME is no absolute path and the password database "
                                      "names none for uid %1")
                           .arg(::geteuid()),
                       fallback, error);
    return privateFolder(joined(QFile::decodeName(home.c_str()), QString::fromLatin1(part)), fallback, error);
}

bool isClosedTrustedFolder(const QString& path)
{
    struct stat info
    {};
    return lstatPath(path, &info) && S_ISDIR(info.st_mode) && (info.st_mode & kOthersWriteMask) == 0 &&
           (info.st_uid == kRootUid || info.st_uid == ::geteuid());
}

} // namespace

bool forcePath(const QString& path)
{
    ESL_DEBUG_PRINT(2, "forcePath %s\n", toLocalDebugText(path).constData());
    const QString parent = QFileInfo(path).path();
    ESL_DEBUG_PRINT(2, "forcePath file_path %s\n", toLocalDebugText(parent).constData());
    if (path.isEmpty() || QFileInfo(path).isDir())
        return true;
    // A missing root or working folder has itself as parent; stop there.
    if (parent == path)
        return false;
    return forcePath(parent) && makeOrFindDir(path, kPrivateFolderMode);
}

QString forcedFolder(const QString& path)
{
    return forcedFolder(path, applicationFolder());
}

QString forcedFolder(const QString& path, const QString& fallback)
{
    const QString cleaned = QDir::cleanPath(path);
    return forcePath(cleaned) ? cleaned : fallback;
}

QString privateFolder(const QString& path, const QString& fallback, QString* error)
{
    const QString cleaned = QDir::cleanPath(path);
    bool notMade = false;
    const QString problem = privateFolderProblem(cleaned, &notMade);
    if (problem.isEmpty())
        return cleaned;
    // A folder that stands but is refused may hold what this user keeps (the
    // pins too): a stand-in would silently lose it, and at the next start
    // whatever the refusal kept out would pass. Only a folder that cannot be
    // made at all gives way.
    return notMade ? standIn(problem, fallback, error) : refused(problem, error);
}

QString applicationFolder()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QDir::separator());
}

QString tempFolder(QString* error)
{
    return tempFolder(applicationFolder(), error);
}

QString tempFolder(const QString& fallback, QString* error)
{
    return homeFolder(kTempPart, fallback, error);
}

QString settingsFolder(QString* error)
{
    return settingsFolder(applicationFolder(), error);
}

QString settingsFolder(const QString& fallback, QString* error)
{
    return homeFolder(kSettingsPart, fallback, error);
}

QString logsFolder(QString* error)
{
    return logsFolder(applicationFolder(), error);
}

QString logsFolder(const QString& fallback, QString* error)
{
    const QString settings = settingsFolder(fallback, error);
    return settings.isEmpty() ? QString() : privateFolder(joined(settings, kLogsPart), fallback, error);
}

QString reportsFolder(QString* error)
{
    return reportsFolder(applicationFolder(), error);
}

QString reportsFolder(const QString& fallback, QString* error)
{
    const QString settings = settingsFolder(fallback, error);
    return settings.isEmpty() ? QString() : privateFolder(joined(settings, kReportsPart), fallback, error);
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
    if (privateFolderProblem(path).isEmpty())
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
    return isTrustedPluginsFolder(folder, QStringLiteral(PEMTOR_INSTALL_PREFIX));
}

bool isTrustedPluginsFolder(const QString& folder, const QString& installPrefix)
{
    // Links are resolved first, so that one cannot lead out of the prefix.
    const QString realFolder = QFileInfo(folder).canonicalFilePath();
    const QString realPrefix = QFileInfo(installPrefix).canonicalFilePath();
    if (realFolder.isEmpty() || realPrefix.isEmpty() || !QFileInfo(realFolder).isDir() ||
        !isPathInside(realFolder, realPrefix))
        return false;
    for (QString step = realFolder; step != realPrefix; step = QFileInfo(step).path())
        if (!isClosedTrustedFolder(step))
            return false;
    return isClosedTrustedFolder(realPrefix);
}
