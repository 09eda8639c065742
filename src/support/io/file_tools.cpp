/*
 * Answers questions about paths and changes single files and folders, mostly through QFileInfo,
 * QDir and QFile, with direct system calls for stat, mkdir and rename. Copying runs from
 * copyFile() through copyDevice() to writeAll() in chunks; moveFile() falls back on it when
 * renaming fails. Path comparisons work on absolute, cleaned text, while copyFile() compares the
 * files themselves. No state is kept between calls.
 */
#include "support/io/file_tools.h"

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "esl/esl_assert.h"

namespace {

constexpr qint64 kCopyChunkBytes = 1024;
constexpr QDir::SortFlags kListingOrder = QDir::Name | QDir::IgnoreCase;

// Cleaned, so that ".." parts cannot make a path look inside a folder it
// leaves.
QString absoluteCleanPath(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// "/a/b" gives "/a" and "/a" gives "/"; "/" gives itself, which ensureDirPath() takes as the end
// of its climb.
QString parentOfAbsolute(const QString& absolutePath)
{
    const qsizetype slash = absolutePath.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    if (slash == 0)
        return QStringLiteral("/");
    return absolutePath.left(slash);
}

bool isSameFile(const QString& first, const QString& second)
{
    struct stat firstStat
    {};
    struct stat secondStat
    {};
    // Device and inode together identify a file, so links to it under other names match too. A
    // missing destination makes the result false, which lets a copy create it.
    return ::stat(QFile::encodeName(first).constData(), &firstStat) == 0 &&
           ::stat(QFile::encodeName(second).constData(), &secondStat) == 0 && firstStat.st_dev == secondStat.st_dev &&
           firstStat.st_ino == secondStat.st_ino;
}

// Writes all of the bytes, adding each part written to *written.
bool writeAll(QIODevice* toDevice, const char* data, qint64 size, qint64* written)
{
    qint64 done = 0;
    while (done < size)
    {
        const qint64 result = toDevice->write(data + done, size - done);
        // A write that takes nothing counts as a failure, since repeating it could loop forever.
        if (result <= 0)
            return false;
        done += result;
        *written += result;
    }
    return true;
}

} // namespace

bool removeFile(const QString& path)
{
    return !path.isEmpty() && QFile::remove(path);
}

bool fileExists(const QString& path)
{
    return QFileInfo::exists(path);
}

bool isFile(const QString& path)
{
    return QFileInfo(path).isFile();
}

qint64 fileSize(const QString& path)
{
    return QFileInfo(path).size();
}

QString fileDirPath(const QString& path)
{
    return QFileInfo(path).path();
}

QString fileNameOf(const QString& path)
{
    return QFileInfo(path).fileName();
}

QString fileSuffix(const QString& path)
{
    return QFileInfo(path).suffix();
}

QString absolutePathOf(const QString& path)
{
    return QFileInfo(path).absoluteFilePath();
}

QString absolutePathInDir(const QString& folder, const QString& name)
{
    return QDir(folder).absoluteFilePath(name);
}

QString nativeSeparators(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

bool dirExists(const QString& path)
{
    return QFileInfo(path).isDir();
}

bool makeDir(const QString& path)
{
    return !path.isEmpty() && QDir().mkdir(path);
}

bool makeOrFindDir(const QString& path, mode_t mode)
{
    return !path.isEmpty() && (::mkdir(QFile::encodeName(path).constData(), mode) == 0 || dirExists(path));
}

bool ensureDirPath(const QString& path)
{
    if (dirExists(path))
        return true;
    if (path.isEmpty())
        return false;
    const QString absolutePath = QFileInfo(path).absoluteFilePath();
    const QString parent = parentOfAbsolute(absolutePath);
    if (parent.isEmpty() || parent == absolutePath)
        return false;
    // Parents are made from the top down as the recursion returns; the full mode leaves the final
    // permissions to the umask.
    return ensureDirPath(parent) && makeOrFindDir(absolutePath, S_IRWXU | S_IRWXG | S_IRWXO);
}

QStringList listFiles(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, kListingOrder);
}

QStringList listSubfolders(const QString& folder)
{
    return QDir(folder).entryList(QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot, kListingOrder);
}

bool isDirEmpty(const QString& folder)
{
    return listFiles(folder).isEmpty() && listSubfolders(folder).isEmpty();
}

bool renamePath(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool isSamePath(const QString& first, const QString& second)
{
    return absoluteCleanPath(first) == absoluteCleanPath(second);
}

bool isPathInside(const QString& path, const QString& folder)
{
    QString prefix = absoluteCleanPath(folder);
    // The slash keeps "/a/bc" from counting as inside "/a/b"; the root already ends with one.
    if (!prefix.endsWith(QLatin1Char('/')))
        prefix += QLatin1Char('/');
    return absoluteCleanPath(path).startsWith(prefix);
}

bool copyDevice(QIODevice* fromDevice, QIODevice* toDevice, qint64 limit, qint64* count)
{
    ESL_ASSERT(fromDevice->isReadable());
    ESL_ASSERT(toDevice->isWritable());
    qint64 written = 0;
    qint64 read = 0;
    bool ok = true;
    char chunk[kCopyChunkBytes];
    while (!fromDevice->atEnd() && (limit == 0 || read < limit))
    {
        // With a limit of 1500 the first read asks for 1024 bytes and, if that is filled, the
        // second for 476, so nothing past the limit is copied.
        const qint64 wanted = limit == 0 ? kCopyChunkBytes : std::min(kCopyChunkBytes, limit - read);
        const qint64 got = fromDevice->read(chunk, wanted);
        if (got <= 0)
        {
            // A read of zero bytes ends the copy as a success; a negative result is a failure.
            ok = got == 0;
            break;
        }
        read += got;
        if (!writeAll(toDevice, chunk, got, &written))
        {
            ok = false;
            break;
        }
    }
    if (count != nullptr)
        *count = written;
    return ok;
}

bool copyFile(const QString& source, const QString& destination)
{
    // Must precede the opening: truncating the destination would empty the source when both are
    // one file.
    if (isSameFile(source, destination))
        return false;
    QFile from(source);
    QFile to(destination);
    // The source is opened first, so when that fails the destination is neither created nor
    // emptied.
    if (!from.open(QIODevice::ReadOnly) || !to.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A full disk may show only when the buffered rest is written.
    return copyDevice(&from, &to) && to.flush();
}

bool moveFile(const QString& source, const QString& destination)
{
    if (renamePath(source, destination))
        return true;
    // The source is removed only after the copy and its flush have succeeded, so a failed copy
    // does not lose it. A copy that worked but left the source in place still gives false.
    return copyFile(source, destination) && removeFile(source);
}
