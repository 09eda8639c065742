// File operations over Qt's file classes: questions about files and folders,
// single changes, copying and moving files. Failures are false results, never
// exceptions. The name rules are in file_names.h, unique names in
// unique_names.h and whole folder trees in dir_tree.h.
#pragma once

#include <sys/types.h>

#include <QIODevice>
#include <QString>
#include <QStringList>

#include "support/io/file_names.h"

// Removes the file; true when it was removed.
bool removeFile(const QString& path);
// Whether a file or folder of that path exists.
bool fileExists(const QString& path);
// Whether the path is a plain file (or a link to one).
bool isFile(const QString& path);
// Size in bytes; 0 when the file is missing.
qint64 fileSize(const QString& path);
// The folder part of the path.
QString fileDirPath(const QString& path);
// The last part of the path.
QString fileNameOf(const QString& path);
// The text after the last dot of the file name.
QString fileSuffix(const QString& path);
QString absolutePathOf(const QString& path);
// The absolute path of the name inside the folder.
QString absolutePathInDir(const QString& folder, const QString& name);
QString nativeSeparators(const QString& path);

bool dirExists(const QString& path);
// Creates one folder level; false when it exists already or its parent is
// missing.
bool makeDir(const QString& path);
// Creates one folder level with the mode (less the umask); true also when
// it fails because another process made the folder meanwhile: that one is
// taken as a folder that stood before.
bool makeOrFindDir(const QString& path, mode_t mode);
// True when the folder exists or was made, with every missing parent.
bool ensureDirPath(const QString& path);
// Names (not paths) of the plain files, hidden ones included and links to
// files counted as files, ordered by name ignoring case; empty for a missing
// folder.
QStringList listFiles(const QString& folder);
// Names of the subfolders, hidden ones included, without links, "." and "..".
QStringList listSubfolders(const QString& folder);
// True when the folder has neither files nor subfolders, or is missing.
bool isDirEmpty(const QString& folder);
// The operating system's rename: an existing target file is replaced.
bool renamePath(const QString& from, const QString& to);
// Whether the absolute, cleaned forms are equal, letter case counting.
bool isSamePath(const QString& first, const QString& second);
// Whether the path lies below the folder; a path is not inside itself.
bool isPathInside(const QString& path, const QString& folder);

// Copies until the source ends or limit bytes (0: no limit) were copied,
// repeating short writes. False on a failed read, or a write that fails or
// writes nothing. *count, when given, receives the bytes written, also on
// failure.
bool copyDevice(QIODevice* fromDevice, QIODevice* toDevice, qint64 limit = 0, qint64* count = nullptr);
// Copies the file's bytes over the destination, created or emptied; false
// (and nothing touched) when both name the same file.
bool copyFile(const QString& source, const QString& destination);
// Renames, or else copies and removes the source; true only when all of the
// chosen way succeeded.
bool moveFile(const QString& source, const QString& destination);
