#include "support/logs/log_files.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <utility>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "esl/esl_debug_manager.h"
#include "support/io/file_tools.h"
#include "support/logs/i_logging_file_manager.h"
#include "support/logs/splitter_file_debug_device.h"

namespace {

// Devices are made on whichever thread logs, under the debug manager's lock,
// while the GUI thread changes the settings: one lock guards them. Nothing
// logs or calls the debug manager while holding it, so the two locks are
// always taken in the same order.
struct Log_Settings
{
    std::mutex mutex;
    QString folder;
    QString configFileName;
    QString logName;
    QString address;
    QString stamp;
    ILoggingFileManager* manager = nullptr;
};

Log_Settings& settings()
{
    static Log_Settings values;
    return values;
}

// The settings never share their text with a string of another thread: Qt's
// shared data is released outside the lock, where the thread sanitizer cannot
// see Qt's own ordering of the last release.
QString unshared(const QString& text)
{
    return QString(text.constData(), text.size());
}

QString readSetting(QString Log_Settings::*field)
{
    Log_Settings& values = settings();
    std::lock_guard<std::mutex> guard(values.mutex);
    return unshared(values.*field);
}

void writeSetting(QString Log_Settings::*field, const QString& value)
{
    QString stored = unshared(value);
    Log_Settings& values = settings();
    std::lock_guard<std::mutex> guard(values.mutex);
    values.*field = std::move(stored);
}

// What a refresh or an upload works with, read at once.
struct Log_Job
{
    ILoggingFileManager* manager;
    QString folder;
    QString configFileName;
    QString logName;
    QString stamp;
};

Log_Job currentJob()
{
    Log_Settings& values = settings();
    std::lock_guard<std::mutex> guard(values.mutex);
    return Log_Job{values.manager, unshared(values.folder), unshared(values.configFileName), unshared(values.logName),
                   unshared(values.stamp)};
}

QString dottedExtension(const char* extension)
{
    return QLatin1Char('.') + QLatin1String(extension);
}

bool isLogFileName(const QString& name)
{
    return name.endsWith(dottedExtension(kLogFileExtension));
}

bool isDumpFileName(const QString& name)
{
    return name.endsWith(dottedExtension(kDumpFileExtension));
}

// Plain files only: folders, links and special files are never pruned or sent.
QFileInfoList plainFilesOf(const QString& folder)
{
    return QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::NoSort);
}

// Names carry the session stamp, so of two files with the same time the one
// with the greater name counts as the newer.
bool isNewer(const QFileInfo& first, const QFileInfo& second)
{
    const qint64 firstTime = first.lastModified().toMSecsSinceEpoch();
    const qint64 secondTime = second.lastModified().toMSecsSinceEpoch();
    if (firstTime != secondTime)
        return firstTime > secondTime;
    return first.fileName() > second.fileName();
}

void pruneLogFiles(const QString& folder)
{
    QFileInfoList logs;
    for (const QFileInfo& file : plainFilesOf(folder))
    {
        if (isLogFileName(file.fileName()))
            logs.append(file);
    }
    std::sort(logs.begin(), logs.end(), isNewer);
    for (qsizetype i = kKeptLogFiles; i < logs.size(); ++i)
        removeFile(logs[i].absoluteFilePath());
}

// A fresh private file beside the configuration; empty when none can be made.
QString makeDownloadFile(const QString& folder, const QString& configFileName)
{
    QByteArray path = QFile::encodeName(absolutePathInDir(folder, QLatin1Char('.') + configFileName + ".XXXXXX"));
    const int fd = ::mkstemp(path.data());
    if (fd < 0)
        return QString();
    ::close(fd);
    return QFile::decodeName(path);
}

// The configuration file is replaced only by a download that reports success,
// so a failed one leaves the previous configuration in place.
void downloadConfiguration(const Log_Job& job, const QString& configPath)
{
    const QString downloadPath = makeDownloadFile(job.folder, job.configFileName);
    if (downloadPath.isEmpty())
        return;
    if (!job.manager->downloadFile(job.configFileName, downloadPath) || !renamePath(downloadPath, configPath))
        removeFile(downloadPath);
}

bool matchesAllLogs(const QString& name, const QString& logName)
{
    const QString extension = dottedExtension(kLogFileExtension);
    return name.size() >= logName.size() + extension.size() && name.startsWith(logName) && name.endsWith(extension);
}

// Only log and dump files ever leave the folder; an amount that names no
// files, or this session's files before the session has started, sends none.
bool isUploaded(const QString& name, ELogAmount amount, const Log_Job& job)
{
    switch (amount)
    {
    case LA_CURRENT:
        return !job.stamp.isEmpty() && name.contains(job.stamp) && (isLogFileName(name) || isDumpFileName(name));
    case LA_DUMPS: return isDumpFileName(name);
    case LA_ALL: return matchesAllLogs(name, job.logName);
    default: return false;
    }
}

bool nameComesFirst(const QFileInfo& first, const QFileInfo& second)
{
    const int order = first.fileName().compare(second.fileName(), Qt::CaseInsensitive);
    return order != 0 ? order < 0 : first.fileName() < second.fileName();
}

} // namespace

void setLoggingFileManager(ILoggingFileManager* manager)
{
    Log_Settings& values = settings();
    std::lock_guard<std::mutex> guard(values.mutex);
    values.manager = manager;
}

// The folder is made outside the lock: making folders may log.
void setLogDirectory(const QString& path)
{
    if (path.isEmpty())
        return;
    const QString folder = QDir::cleanPath(absolutePathOf(path));
    if (folder == logDirectory() || !ensureDirPath(folder))
        return;
    writeSetting(&Log_Settings::folder, folder);
}

void setLogServerAddress(const QString& address)
{
    writeSetting(&Log_Settings::address, address);
}

void setLogConfigFileName(const QString& name)
{
    writeSetting(&Log_Settings::configFileName, name);
}

void startLogSession()
{
    writeSetting(&Log_Settings::stamp, QDateTime::currentDateTime().toString(QLatin1String(kLogSessionStampFormat)));
}

QString logFilePath(const QString& name)
{
    return absolutePathInDir(logDirectory(), name);
}

QString logConfigFilePath()
{
    return logFilePath(readSetting(&Log_Settings::configFileName));
}

QString logDirectory()
{
    return readSetting(&Log_Settings::folder);
}

QString logServerAddress()
{
    return readSetting(&Log_Settings::address);
}

QString logSessionStamp()
{
    return readSetting(&Log_Settings::stamp);
}

QString logName()
{
    return readSetting(&Log_Settings::logName);
}

void resetLogSettings()
{
    Log_Settings& values = settings();
    std::lock_guard<std::mutex> guard(values.mutex);
    values.folder.clear();
    values.configFileName.clear();
    values.logName.clear();
    values.address.clear();
    values.stamp.clear();
    values.manager = nullptr;
}

void refreshLogConfiguration()
{
    const Log_Job job = currentJob();
    if (!job.manager)
        return;
    pruneLogFiles(job.folder);
    const QString configPath = absolutePathInDir(job.folder, job.configFileName);
    downloadConfiguration(job, configPath);
    ESL_Debug_Manager::reload(QFile::encodeName(configPath).constData());
}

void uploadLogFiles(ELogAmount amount)
{
    const Log_Job job = currentJob();
    if (!job.manager)
        return;
    QFileInfoList files;
    for (const QFileInfo& file : plainFilesOf(job.folder))
    {
        if (isUploaded(file.fileName(), amount, job))
            files.append(file);
    }
    std::sort(files.begin(), files.end(), nameComesFirst);
    for (const QFileInfo& file : files)
        job.manager->uploadFile(file.absoluteFilePath(), file.fileName());
}

ESL_Debug_Device* createSplitterFileDebugDevice(const char* deviceName)
{
    if (ESL_Debug_Manager::is_std_device_name(deviceName))
        return nullptr;
    writeSetting(&Log_Settings::logName, Splitter_File_Debug_Device::logFileName(deviceName));
    return new Splitter_File_Debug_Device(deviceName);
}
