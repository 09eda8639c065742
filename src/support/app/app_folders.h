// The folders the program works in: per-user temporary and settings folders
// (made on use, 0700, falling back to the application's folder where they
// cannot be made, each used only when private), the system's temporary
// folder, and the folders beside the installed application.
#pragma once

#include <QString>

// Makes sure the folder exists, creating it and every missing parent with
// mode 0700. An empty path counts as existing, and so does a folder that
// another process makes meanwhile.
bool forcePath(const QString& path);
// The cleaned path when forcePath succeeds for it, otherwise the fallback
// (the application folder in the form without one).
QString forcedFolder(const QString& path);
QString forcedFolder(const QString& path, const QString& fallback);

// The running executable's folder, cleaned.
QString applicationFolder();

// A folder for what only this user may read (recordings, logs, TLS pins): the
// path, made when missing (its parents too, 0700), each taken only when it is
// a real folder of this user closed to others, in folders that no one else
// may write to (ESL_Private_Folder). The fallback stands in (said in the log)
// only when the path cannot be made at all; a path that is there but refused
// is never replaced, since it may hold what the fallback lacks. Empty when no
// folder is taken, with the reasons in *error when error is not null.
QString privateFolder(const QString& path, const QString& fallback, QString* error = nullptr);

// Home folder (ESL_OS::home_folder: HOME, or the password database's where
// HOME is no absolute path) + ".Yorvel/Temp", ".Yorvel/QJ Settings", and
// "Logs" and "Reports" inside the settings folder, as privateFolder finds
// them; with no home folder at all they cannot be made. The forms with a
// fallback use it in place of the application folder.
QString tempFolder(QString* error = nullptr);
QString tempFolder(const QString& fallback, QString* error = nullptr);
QString settingsFolder(QString* error = nullptr);
QString settingsFolder(const QString& fallback, QString* error = nullptr);
QString logsFolder(QString* error = nullptr);
QString logsFolder(const QString& fallback, QString* error = nullptr);
QString reportsFolder(QString* error = nullptr);
QString reportsFolder(const QString& fallback, QString* error = nullptr);

// Fills *folder with the operating system's temporary folder; false, leaving
// it unchanged, when none can be named. folder must not be null.
bool systemTempFolder(QString* folder);
// "quib-" followed by the build's version text.
QString versionedTempName();
// The versioned folder inside the system's temporary folder, used only when
// it is a real folder of ours closed to others; otherwise tempFolder.
QString versionedTempFolder();

// Folders beside the executable's folder, as laid out in the installed
// bundle; nothing is made or tested. The forms with an argument start from
// the given application folder.
QString i18nFolder();
QString i18nFolder(const QString& applicationFolder);
QString pluginsFolder();
QString pluginsFolder(const QString& applicationFolder);
QString manualFolder();
QString manualFolder(const QString& applicationFolder);
// The manual's absolute path in manualFolder; whether it exists is not tested.
QString userManualFile();
QString userManualFile(const QString& applicationFolder);

// Whether plug-ins may be loaded from the folder: it exists, lies inside the
// install prefix (the build's, in the form without one) after links are
// resolved, and no folder from it up to the prefix is writable by group or
// others or owned by anyone but root or us.
bool isTrustedPluginsFolder(const QString& folder);
bool isTrustedPluginsFolder(const QString& folder, const QString& installPrefix);
