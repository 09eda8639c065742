// The process-wide file manager: it carries transfers with the QJ system and
// announces each download's progress, so that a recording can be decoded
// while it is still arriving.
#pragma once

#include <QObject>
#include <QString>

namespace Pemtor {

class FileManager : public QObject {
  Q_OBJECT

 public:
  // The one instance, an ESL_Singleton made on first use.
  static FileManager* instance();

 signals:
  // Once per download, after the local file is created and before any data.
  void startedDownload(const QString& qjFileName, const QString& localFileName, long length);
  // After each block is written to the local file and flushed; downloaded is
  // the number of bytes now in the local file.
  void blockDownloaded(long downloaded);
  // Once at the end; success when the whole remote file arrived.
  void stoppedDownload(bool success, long downloaded);
};

}  // namespace Pemtor
