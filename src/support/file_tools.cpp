/*
 * Deletes a file by path, refusing an empty path outright.
 */
#include "support/file_tools.h"

#include <QFile>

bool removeFile(const QString& path)
{
    return !path.isEmpty() && QFile::remove(path);
}
