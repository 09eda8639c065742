// A logging file manager that records what it is asked to move: a download
// writes the chosen text into the local path and reports the chosen result;
// uploads only note the file.
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

#include "support/logs/i_logging_file_manager.h"

class Fake_Logging_File_Manager : public ILoggingFileManager
{
public:
    bool downloadFile(const QString& remoteName, const QString& localPath) override
    {
        downloadedNames.append(remoteName);
        downloadPaths.append(localPath);
        QFile file(localPath);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(downloadText);
        return downloadSucceeds;
    }

    bool uploadFile(const QString& localPath, const QString& fileName) override
    {
        uploadedPaths.append(localPath);
        uploadedNames.append(fileName);
        return true;
    }

    // What the next download writes, and what it reports.
    QByteArray downloadText;
    bool downloadSucceeds = true;

    QStringList downloadedNames;
    QStringList downloadPaths;
    QStringList uploadedPaths;
    QStringList uploadedNames;
};
