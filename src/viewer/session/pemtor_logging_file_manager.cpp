#include "viewer/session/pemtor_logging_file_manager.h"

#include "esl/esl_debug_group.h"

ESL_DEBUG_GROUP(qj_connection)

namespace Pemtor {

// The file manager's transfers by path are not there yet: until they are,
// nothing moves and the log files keep what they have.
bool PemtorLoggingFileManager::downloadFile(const QString& remoteName, const QString& localPath) {
  ESL_DEBUG_PRINT(1, "PemtorLoggingFileManager::downloadFile(%s, %s): downloads by path are not available\n",
                  remoteName.toUtf8().constData(), localPath.toUtf8().constData());
  return false;
}

bool PemtorLoggingFileManager::uploadFile(const QString& localPath, const QString& remoteName) {
  ESL_DEBUG_PRINT(1, "PemtorLoggingFileManager::uploadFile(%s, %s): uploads are not available\n",
                  localPath.toUtf8().constData(), remoteName.toUtf8().constData());
  return false;
}

}  // namespace Pemtor
