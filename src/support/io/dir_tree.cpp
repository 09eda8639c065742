/*
 * Walks a folder tree and applies one step to each entry, judging the entry itself and not what a
 * link points to. The public functions first check that the source is a real folder and, where
 * there is a destination, that the two do not overlap; walkDirTree() then handles one level and
 * calls itself for the subfolders. Removing an existing destination goes back through
 * removeDirTree() into the same walk. A failed entry turns the result false but does not end the
 * walk.
 */
#include "support/io/dir_tree.h"

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "support/io/file_tools.h"

namespace {

enum class EntryKind
{
    Missing,
    Folder,
    File,
    Link,
    Special
};

EntryKind entryKind(const QString& path)
{
    struct stat info
    {};
    // lstat, not stat: a link to a folder must be seen as a link, or the walk would leave the tree
    // through it. Any failure of the call counts as Missing.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return EntryKind::Missing;
    if (S_ISLNK(info.st_mode))
        return EntryKind::Link;
    if (S_ISDIR(info.st_mode))
        return EntryKind::Folder;
    return S_ISREG(info.st_mode) ? EntryKind::File : EntryKind::Special;
}

// Every entry, links and special files included, in the order of a folder
// listing.
QStringList listEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name | QDir::IgnoreCase);
}

bool removeEntry(const QString& path)
{
    return ::unlink(QFile::encodeName(path).constData()) == 0;
}

// The link is made anew with the same target text.
bool copyLink(const QString& source, const QString& destination)
{
    QByteArray target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(QFile::encodeName(source).constData(), target.data(), size_t(target.size()));
    // readlink adds no terminating zero and cuts a long target silently, so a length that fills
    // the buffer cannot be told from a cut one and is refused.
    if (length < 0 || length >= target.size())
        return false;
    target.truncate(length);
    return ::symlink(target.constData(), QFile::encodeName(destination).constData()) == 0;
}

bool moveLink(const QString& source, const QString& destination)
{
    // Renaming fails between file systems; the link is then recreated first, and the source goes
    // once that has worked.
    return renamePath(source, destination) || (copyLink(source, destination) && removeEntry(source));
}

// Files are copied only when plain: reading a pipe or device could block or
// never end.
bool processEntry(DirTreeMode mode, EntryKind kind, const QString& source, const QString& destination)
{
    switch (mode)
    {
    case DirTreeMode::Copy:
        if (kind == EntryKind::Link)
            return copyLink(source, destination);
        return kind == EntryKind::File && copyFile(source, destination);
    case DirTreeMode::Move:
        if (kind == EntryKind::Link)
            return moveLink(source, destination);
        // A special entry can be moved by renaming alone, so between file systems it fails and
        // stays in the source.
        return kind == EntryKind::File ? moveFile(source, destination) : renamePath(source, destination);
    case DirTreeMode::Delete: return removeEntry(source);
    }
    return false;
}

// The real path, or for a path not made yet its real parent and its name.
QString realPath(const QString& path)
{
    const QFileInfo info(path);
    if (info.exists())
        return info.canonicalFilePath();
    // For a missing "/a/link/new" where "/a/link" leads to "/b" this gives "/b/new", so an overlap
    // hidden behind a link is found.
    const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (parent.isEmpty())
        return QDir::cleanPath(info.absoluteFilePath());
    return QDir::cleanPath(parent + QLatin1Char('/') + info.fileName());
}

bool treesOverlap(const QString& source, const QString& destination)
{
    const QString realSource = realPath(source);
    const QString realDestination = realPath(destination);
    // Both directions matter: a destination inside the source would be walked as part of it, and a
    // source inside the destination would be deleted by removeExisting().
    return realSource == realDestination || isPathInside(realDestination, realSource) ||
           isPathInside(realSource, realDestination);
}

bool removeExisting(const QString& path)
{
    switch (entryKind(path))
    {
    case EntryKind::Missing: return true;
    case EntryKind::Folder: return removeDirTree(path);
    default: return removeEntry(path);
    }
}

bool walkDirTree(DirTreeMode mode, const QString& source, const QString& destination)
{
    if (mode != DirTreeMode::Delete && !makeDir(destination))
        return false;
    bool ok = true;
    QStringList folders;
    for (const QString& name : listEntries(source))
    {
        const QString from = QDir(source).filePath(name);
        const QString to = QDir(destination).filePath(name);
        const EntryKind kind = entryKind(from);
        if (kind == EntryKind::Folder)
            folders.append(name);
        else if (!processEntry(mode, kind, from, to))
            ok = false;
    }
    for (const QString& name : folders)
        if (!walkDirTree(mode, QDir(source).filePath(name), QDir(destination).filePath(name)))
            ok = false;
    // rmdir takes only an empty folder, so a folder with an entry that could not be moved or
    // deleted stays.
    if (mode != DirTreeMode::Copy && !QDir().rmdir(source))
        ok = false;
    return ok;
}

} // namespace

bool processDirTree(DirTreeMode mode, const QString& source, const QString& destination)
{
    if (entryKind(source) != EntryKind::Folder)
        return false;
    if (mode != DirTreeMode::Delete && treesOverlap(source, destination))
        return false;
    return walkDirTree(mode, source, destination);
}

bool removeDirTree(const QString& folder)
{
    return processDirTree(DirTreeMode::Delete, folder, QString());
}

bool moveDir(const QString& source, const QString& destination)
{
    // The overlap test must come before removeExisting(), which could otherwise delete the source.
    if (entryKind(source) != EntryKind::Folder || treesOverlap(source, destination) || !removeExisting(destination))
        return false;
    return renamePath(source, destination) || processDirTree(DirTreeMode::Move, source, destination);
}

bool copyDir(const QString& source, const QString& destination)
{
    if (entryKind(source) != EntryKind::Folder || treesOverlap(source, destination) || !removeExisting(destination))
        return false;
    return processDirTree(DirTreeMode::Copy, source, destination);
}
