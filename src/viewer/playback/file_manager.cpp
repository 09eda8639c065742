#include "viewer/playback/file_manager.h"

#include "esl/esl_singleton.h"

namespace Pemtor {

FileManager* FileManager::instance() { return ESL_Singleton<FileManager>::instance(); }

}  // namespace Pemtor
