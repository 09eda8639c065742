#include "support/io/unique_names.h"

#include <mutex>
#include <utility>
#include <sys/stat.h>

#include <QDir>
#include <QFile>

#include "support/io/file_tools.h"
#include "support/text/string_tools.h"

namespace {

// Bounds the search when creation fails for another reason than a taken
// name, which counting on would not mend.
constexpr int kMaxNameAttempts = 10000;

std::mutex& uniqueNameMutex()
{
    static std::mutex mutex;
    return mutex;
}

QString uniqueBase()
{
    const QString uuid = newUuidString();
    return uuid.isEmpty() ? QStringLiteral("_") : uuid;
}

// The first try has no counter; then 1, 2, ... in plain decimal.
QString candidatePath(const QString& folder, const QString& base, int counter, const QString& suffix)
{
    const QString name = counter == 0 ? base + suffix : base + QString::number(counter) + suffix;
    return QDir(folder).filePath(name);
}

enum class Creation
{
    Created,
    Taken,
    Failed
};

enum class Entry
{
    File,
    PrivateFile,
    Folder
};

// Also a dangling link takes the name.
bool isNameTaken(const QString& path)
{
    struct stat info
    {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

bool createEntry(const QString& path, Entry entry)
{
    switch (entry)
    {
    case Entry::File: return QFile(path).open(QIODevice::WriteOnly | QIODevice::NewOnly);
    case Entry::PrivateFile:
        // The mode goes to open() itself: a file changed afterwards would be
        // open to others, under a permissive umask, until the change.
        return QFile(path).open(QIODevice::WriteOnly | QIODevice::NewOnly,
                                QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    case Entry::Folder: return ::mkdir(QFile::encodeName(path).constData(), S_IRWXU | S_IRWXG | S_IRWXO) == 0;
    }
    return false;
}

// Creates the path only when nothing of that name exists, so a name taken
// since the search looked (by any process) is never shared.
Creation createNew(const QString& path, Entry entry)
{
    if (createEntry(path, entry))
        return Creation::Created;
    return isNameTaken(path) ? Creation::Taken : Creation::Failed;
}

// The last path tried, and whether it was created.
std::pair<QString, bool> makeUnique(const QString& base, const QString& folder, const QString& suffix, Entry entry)
{
    const QString directory = folder.isEmpty() ? QDir::currentPath() : folder;
    const std::lock_guard<std::mutex> lock(uniqueNameMutex());
    QString path = candidatePath(directory, base, 0, suffix);
    for (int counter = 1; counter < kMaxNameAttempts; ++counter)
    {
        const Creation creation = isNameTaken(path) ? Creation::Taken : createNew(path, entry);
        if (creation != Creation::Taken)
            return {path, creation == Creation::Created};
        path = candidatePath(directory, base, counter, suffix);
    }
    return {path, false};
}

} // namespace

QString makeUniqueFileName(const QString& folder, const QString& suffix, bool createFile)
{
    return makeUniqueFileNameFrom(uniqueBase(), folder, suffix, createFile);
}

QString makeUniqueFileNameFrom(const QString& base, const QString& folder, const QString& suffix, bool createFile)
{
    return makeUnique(base, folder, suffix, createFile ? Entry::File : Entry::Folder).first;
}

QString uniquePrivateFileName(const QString& folder, const QString& suffix)
{
    if (folder.isEmpty())
        return QString();
    const auto [path, created] = makeUnique(uniqueBase(), folder, suffix, Entry::PrivateFile);
    return created ? path : QString();
}

QString uniqueFileName(const QString& folder, const QString& suffix)
{
    return makeUniqueFileName(folder, suffix, true);
}

QString uniqueFolderName(const QString& folder)
{
    return makeUniqueFileName(folder, QString(), false);
}

bool isFolderWritable(const QString& folder)
{
    if (!ensureDirPath(folder))
        return false;
    // The unique name is made as an empty file, so opening it for writing
    // proves the folder takes new files.
    const QString path = uniqueFileName(folder, QString());
    QFile file(path);
    const bool writable = file.open(QIODevice::WriteOnly);
    file.close();
    return removeFile(path) && writable;
}
