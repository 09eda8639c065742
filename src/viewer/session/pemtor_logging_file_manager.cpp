#include "viewer/session/pemtor_logging_file_manager.h"

#include "esl/esl_debug_group.h"
#include "ipc/file_transfer.h"
#include "viewer/playback/file_manager.h"

ESL_DEBUG_GROUP(qj_connection)

namespace Pemtor {

namespace {

// The flag of the file service's path requests; the viewer sends none.
constexpr int kNoFlag = 0;

} // namespace

bool PemtorLoggingFileManager::downloadFile(const QString& remoteName, const QString& localPath)
{
    // Without a configured name (logging not set up) there is nothing to ask
    // the QJ system for, and nothing to tell the user.
    if (remoteName.isEmpty())
    {
        ESL_DEBUG_PRINT(1, "PemtorLoggingFileManager::downloadFile(): no debug configuration file named\n");
        return false;
    }
    return FileManager::instance()->downloadByPath(remoteName, localPath, IO_INI, kNoFlag, nullptr);
}

bool PemtorLoggingFileManager::uploadFile(const QString& localPath, const QString& remoteName)
{
    return FileManager::instance()->upload(localPath, remoteName, IO_LOG_CURRENT, kNoFlag, nullptr);
}

} // namespace Pemtor
