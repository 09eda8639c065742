// The viewer's way for the log files to reach the QJ system: the debug
// configuration comes down and log files go up through the file manager.
#pragma once

#include <QString>

#include "support/logs/i_logging_file_manager.h"

namespace Pemtor {

class PemtorLoggingFileManager : public ILoggingFileManager
{
public:
    // The remote name is the remote path; the file kind is IO_INI. Runs until
    // the last block is in.
    bool downloadFile(const QString& remoteName, const QString& localPath) override;
    // The remote name is the remote path; the file kind is IO_LOG_CURRENT.
    bool uploadFile(const QString& localPath, const QString& remoteName) override;
};

} // namespace Pemtor
