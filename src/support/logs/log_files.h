// The application's logging settings (log folder, configuration file name,
// address text, session stamp) and the two jobs run for the QJ system:
// refreshing the debug configuration and uploading log files.
#pragma once

#include <QString>

#include "ipc/pemtor_notify.h"

class ESL_Debug_Device;
class ILoggingFileManager;

// Parts of the log file names.
constexpr char kLogFileExtension[] = "ylog";
constexpr char kDumpFileExtension[] = "dmp";
constexpr char kRotatedLogSuffix[] = "_old";
// Local time of the session start, as it appears in file names.
constexpr char kLogSessionStampFormat[] = "yyyy_MM_dd.hhmmss";
// How many log files a refresh keeps.
constexpr int kKeptLogFiles = 10;

// Not owned; null unregisters. Refresh and upload do nothing without one.
void setLoggingFileManager(ILoggingFileManager* manager);
// Takes the folder when it differs from the current one and exists or can be
// made with its parents; otherwise nothing changes.
void setLogDirectory(const QString& path);
void setLogServerAddress(const QString& address);
void setLogConfigFileName(const QString& name);
// Stamps the files of devices made from now on with the current local time.
void startLogSession();

// The absolute path of the name inside the log folder (the current working
// folder while none is set).
QString logFilePath(const QString& name);
QString logConfigFilePath();

// The settings as they stand; empty until set.
QString logDirectory();
QString logServerAddress();
QString logSessionStamp();
// The plain file name of the last log device made by the factory.
QString logName();
// Every setting back to empty and no manager, as at start (for tests).
void resetLogSettings();

// Keeps the newest log files, fetches the configuration from the QJ system
// and reloads the debug manager from it (from the previous file when the
// fetch fails).
void refreshLogConfiguration();
// Hands this session's files, the dumps or all log files to the manager.
void uploadLogFiles(ELogAmount amount);

// The debug manager's device factory: null for the manager's standard device
// names, otherwise a rotating log file in the log folder.
ESL_Debug_Device* createSplitterFileDebugDevice(const char* deviceName);
