/*
 * Takes the first folder that ESL_Private_Folder reports no problem with, trying Qt's runtime
 * location and then a path of our own below the temporary folder.
 */
#include "platform/runtime_folder.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <unistd.h>

#include "esl/esl_private_folder.h"

namespace {

bool isPrivateFolder(const QString& path)
{
    return ESL_Private_Folder::problem(QFile::encodeName(path).constData()).empty();
}

QString fallbackFolder()
{
    // The effective user id keeps users apart: uid 1000 with /tmp gives /tmp/pemtor-runtime-1000.
    const QString path = QDir::tempPath() + QStringLiteral("/pemtor-runtime-") + QString::number(geteuid());
    return ESL_Private_Folder::make(QFile::encodeName(path).constData()).empty() ? path : QString();
}

} // namespace

QString privateRuntimeFolder()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty() && isPrivateFolder(runtime))
        return runtime;
    return fallbackFolder();
}
