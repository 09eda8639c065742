// Download throughput through the file manager from the test peer on
// loopback at several peer block sizes, with and without the recording
// decoder following the download, against a bare TLS copy of the same bytes
// on loopback written a block at a time, measured in the same run.
#include <stdlib.h>
#include <sys/stat.h>

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/temp_folder.h"
#include "esl/esl_object_manager.h"
#include "peer_download.h"

namespace {

constexpr int kTargetBlockSize = 64 * 1024;
constexpr double kMiB = 1024.0 * 1024.0;
// The machine is shared: each figure is the median of a few downloads.
constexpr int kRuns = 3;

// Ten minutes of a two-way G.711 call: about 13 MB of capture.
const std::vector<std::string> kCaptureArguments = {"--codec",  "pcmu", "--tone-a",   "440",
                                                    "--tone-b", "1000", "--duration", "600"};
const std::vector<int> kBlockSizes = {4 * 1024, 16 * 1024, 64 * 1024, 256 * 1024};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

int run(const QString& folder, const QString& capture, size_t bytes, const std::vector<bench::TlsBaseline>& baselines) {
  std::printf("capture: %.1f MiB (G.711, 10 min)\n", static_cast<double>(bytes) / kMiB);
  for (size_t i = 0; i < kBlockSizes.size(); ++i) {
    const bench::TlsBaseline& baseline = baselines[i];
    if (!baseline.ok) {
      std::fprintf(stderr, "download_bench: %s\n", baseline.failure);
      return 1;
    }
    bench::PeerSession session(kBlockSizes[i], capture);
    if (!session.ready()) return 1;
    std::vector<double> plain;
    std::vector<double> decoded;
    for (int run = 0; run < kRuns; ++run) {
      const bench::DownloadTiming bare = bench::timeDownload(folder + "/plain.rrtp", QString());
      const bench::DownloadTiming following = bench::timeDownload(folder + "/decoded.rrtp", folder + "/decoded.wav");
      if (!bare.success || !following.success || static_cast<size_t>(bare.bytes) != bytes) {
        std::fprintf(stderr, "download_bench: a download failed at %d KiB\n", kBlockSizes[i] / 1024);
        for (const QString& box : session.boxes()) std::fprintf(stderr, "  %s\n", qPrintable(box));
        return 1;
      }
      plain.push_back(bare.seconds);
      decoded.push_back(following.seconds);
    }
    const double mib = static_cast<double>(bytes) / kMiB;
    const double bare = mib / baseline.copySeconds;
    const double download = mib / median(plain);
    const double withDecoding = mib / median(decoded);
    std::printf("block %3d KiB: download %.1f MiB/s (ratio %.2f), with decoding %.1f MiB/s (ratio %.2f), "
                "bare TLS %.1f MiB/s (medians of %d)%s\n",
                kBlockSizes[i] / 1024, download, download / bare, withDecoding, withDecoding / bare, bare, kRuns,
                kBlockSizes[i] == kTargetBlockSize ? " (target ratio >= 0.25)" : "");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  Temp_Folder work("pemtor-download-bench-");
  const std::string capture = work.path() + "/download_bench.rrtp";
  struct stat info = {};
  if (!bench::makeCapture(capture, kCaptureArguments) || stat(capture.c_str(), &info) != 0) return 1;
  const size_t bytes = static_cast<size_t>(info.st_size);
  const std::vector<bench::TlsBaseline> baselines = bench::measureBareTls(kBlockSizes, bytes);
  ESL_Object_Manager::init();
  int status = 1;
  {
    QApplication application(argc, argv);
    status = run(QString::fromStdString(work.path()), QString::fromStdString(capture), bytes, baselines);
  }
  ESL_Object_Manager::term();
  return status;
}
