// How the logging service moves files to and from the QJ system: it fetches
// its debug configuration and hands over log files; the viewer implements it
// over its file manager.
#pragma once

#include <QString>

class ILoggingFileManager
{
public:
    // Fetches the remote file into the local path; true on success.
    virtual bool downloadFile(const QString& remoteName, const QString& localPath) = 0;
    // Hands the local file to the QJ system under the file name; true on success.
    virtual bool uploadFile(const QString& localPath, const QString& fileName) = 0;
    // Last, so that the operations keep their slots.
    virtual ~ILoggingFileManager() = default;
};
