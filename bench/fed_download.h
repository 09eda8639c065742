// A capture fed to the decoder as the file manager feeds a download, for the
// decoding benchmarks.
#pragma once

#include <QFile>
#include <QString>
#include <vector>

#include "viewer/playback/file_manager.h"

// Each block is written to the local file and flushed before blockDownloaded
// announces it; block is the caller's so its allocation stays out of the
// timing. Returns the bytes fed.
inline long feedAsDownload(QFile& source, QFile& local, const QString& localCapture, std::vector<char>& block)
{
    Pemtor::FileManager* fileManager = Pemtor::FileManager::instance();
    const qint64 blockSize = static_cast<qint64>(block.size());
    emit fileManager->startedDownload("bench", localCapture, static_cast<long>(source.size()));
    long downloaded = 0;
    for (qint64 n; (n = source.read(block.data(), blockSize)) > 0;)
    {
        local.write(block.data(), n);
        local.flush();
        downloaded += static_cast<long>(n);
        emit fileManager->blockDownloaded(downloaded);
    }
    local.close();
    emit fileManager->stoppedDownload(true, downloaded);
    return downloaded;
}
