// Times the recording decoder on a capture fed as the file manager feeds a
// download (blocks appended to the local file, then the download signals),
// writing the WAV file as the viewer does, against a bare libpcap read loop
// over the same capture.
//   decode_bench CAPTURE OUT.wav [--block BYTES]
#include <pcap/pcap.h>
#include <sys/resource.h>

#include <QFile>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "esl/esl_object_manager.h"
#include "viewer/decoder.h"
#include "viewer/file_manager.h"
#include "viewer/message_boxes.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  const char* capture = nullptr;
  const char* wav = nullptr;
  long block = 16384;
};

bool parse(int argc, char** argv, Options& options) {
  if (argc != 3 && argc != 5) return false;
  options.capture = argv[1];
  options.wav = argv[2];
  if (argc == 5) {
    if (strcmp(argv[3], "--block") != 0) return false;
    options.block = strtol(argv[4], nullptr, 10);
  }
  return options.block > 0;
}

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double peakRssMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

struct DecodeResult {
  double seconds = 0;
  long wavBytes = 0;
  bool success = false;
};

// What the file manager does for one download: each block is written to the
// local file and flushed before blockDownloaded announces it.
DecodeResult decode(const Options& options, const QString& localCapture) {
  QFile source(QString::fromLocal8Bit(options.capture));
  QFile local(localCapture);
  if (!source.open(QIODevice::ReadOnly) || !local.open(QIODevice::WriteOnly)) {
    fprintf(stderr, "decode_bench: cannot open %s or %s\n", options.capture, qPrintable(localCapture));
    exit(1);
  }
  DecodeResult result;
  Pemtor::Decoder decoder;
  QObject::connect(&decoder, &Pemtor::Decoder::blockDecoded, [&](long, long wavDecoded) { result.wavBytes = wavDecoded; });
  QObject::connect(&decoder, &Pemtor::Decoder::stoppedDecoding, [&](bool success) { result.success = success; });
  Pemtor::FileManager* fileManager = Pemtor::FileManager::instance();
  std::vector<char> block(static_cast<size_t>(options.block));

  const auto start = Clock::now();
  if (!decoder.startDecoding(QString::fromLocal8Bit(options.wav))) exit(1);
  emit fileManager->startedDownload("bench", localCapture, static_cast<long>(source.size()));
  long downloaded = 0;
  for (qint64 n; (n = source.read(block.data(), options.block)) > 0;) {
    local.write(block.data(), n);
    local.flush();
    downloaded += static_cast<long>(n);
    emit fileManager->blockDownloaded(downloaded);
  }
  local.close();
  emit fileManager->stoppedDownload(true, downloaded);
  result.seconds = secondsSince(start);
  return result;
}

// The baseline: libpcap alone reading every record of the capture.
double bareLibpcapSeconds(const char* capture, long& records) {
  char error[PCAP_ERRBUF_SIZE];
  const auto start = Clock::now();
  pcap_t* pcap = pcap_open_offline(capture, error);
  if (!pcap) {
    fprintf(stderr, "decode_bench: %s\n", error);
    exit(1);
  }
  pcap_pkthdr* header;
  const u_char* data;
  unsigned checksum = 0;
  records = 0;
  while (pcap_next_ex(pcap, &header, &data) == 1) {
    checksum += data[header->caplen / 2];
    ++records;
  }
  pcap_close(pcap);
  const double seconds = secondsSince(start);
  if (checksum == 1) fprintf(stderr, " ");  // keeps the loop's reads
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, options)) {
    fprintf(stderr, "usage: decode_bench CAPTURE OUT.wav [--block BYTES]\n");
    return 2;
  }
  ESL_Object_Manager::init();
  Pemtor::setMessageBoxPresenter([](const Pemtor::MessageBoxRequest& request) {
    fprintf(stderr, "decode_bench: message box: %s\n", qPrintable(request.text));
    return 1;
  });
  const QString localCapture = QString::fromLocal8Bit(options.wav) + ".download.rrtp";
  const DecodeResult result = decode(options, localCapture);
  QFile::remove(localCapture);
  const double rss = peakRssMiB();
  long records = 0;
  const double bare = bareLibpcapSeconds(options.capture, records);

  const double audioSeconds = result.wavBytes / 8000.0;
  printf("capture: %s, %ld records, block %ld bytes\n", options.capture, records, options.block);
  printf("decoded: %.1f s of audio, %s\n", audioSeconds, result.success ? "success" : "FAILED");
  printf("decoder: %.3f s, %.0f x real time, peak RSS %.1f MiB\n", result.seconds,
         result.seconds > 0 ? audioSeconds / result.seconds : 0.0, rss);
  printf("bare libpcap read loop: %.3f s (decoder / libpcap = %.1f)\n", bare, bare > 0 ? result.seconds / bare : 0.0);
  ESL_Object_Manager::term();
  return result.success ? 0 : 1;
}
