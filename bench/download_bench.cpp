// Download throughput through the file manager from the test peer on
// loopback at several peer block sizes, with and without the recording
// decoder following the download, against a bare TLS copy of the same bytes
// on loopback written a block at a time: interleaved runs in one process
// (the machine may be shared), medians with the ratio's spread and the load,
// and what a MiB costs in CPU time and thread switches (viewer and peer
// together; the waits among them are the hand-offs between threads), which a
// busy machine disturbs far less than the wall time.
// Usage: download_bench [block size in KiB...] (default 4 16 64 256).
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
constexpr double kTargetRatio = 0.25;
constexpr double kMiB = 1024.0 * 1024.0;
constexpr int kRuns = 5;

// Ten minutes of a two-way G.711 call: about 13 MB of capture.
const std::vector<std::string> kCaptureArguments = {"--codec",  "pcmu", "--tone-a",   "440",
                                                    "--tone-b", "1000", "--duration", "600"};
const std::vector<int> kBlockSizes = {4 * 1024, 16 * 1024, 64 * 1024, 256 * 1024};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Runs
{
    std::vector<double> bare;
    std::vector<double> plain;
    std::vector<double> decoded;
    std::vector<double> ratios;
    std::vector<bench::Cost> bareCosts;
    std::vector<bench::Cost> plainCosts;
};

double medianOf(const std::vector<bench::Cost>& costs, double bench::Cost::*field)
{
    std::vector<double> values;
    for (const bench::Cost& cost : costs)
        values.push_back(cost.*field);
    return median(values);
}

// One bare copy, one download and one download with decoding per run.
bool measure(bench::BareTlsCopier& copier, const QString& folder, int blockSize, size_t bytes,
             const bench::PeerSession& session, Runs& runs)
{
    for (int run = 0; run < kRuns; ++run)
    {
        const double bare = copier.copySeconds(blockSize);
        const bench::Cost before = session.cost();
        const bench::DownloadTiming plain = bench::timeDownload(folder + "/plain.rrtp", QString());
        runs.plainCosts.push_back(session.cost() - before);
        runs.bareCosts.push_back(copier.lastCost());
        const bench::DownloadTiming following = bench::timeDownload(folder + "/decoded.rrtp", folder + "/decoded.wav");
        if (bare <= 0)
        {
            std::fprintf(stderr, "download_bench: the bare TLS copy failed at %d KiB\n", blockSize / 1024);
            return false;
        }
        if (!plain.success || !following.success || static_cast<size_t>(plain.bytes) != bytes)
        {
            std::fprintf(stderr, "download_bench: a download failed at %d KiB\n", blockSize / 1024);
            for (const QString& box : session.boxes())
                std::fprintf(stderr, "  %s\n", qPrintable(box));
            return false;
        }
        runs.bare.push_back(bare);
        runs.plain.push_back(plain.seconds);
        runs.decoded.push_back(following.seconds);
        runs.ratios.push_back(bare / plain.seconds);
    }
    return true;
}

// The block sizes named on the command line in KiB (for profiling one), else all.
std::vector<int> blockSizesFrom(int argc, char** argv)
{
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
    {
        const int kib = std::atoi(argv[i]);
        if (kib > 0)
            sizes.push_back(kib * 1024);
    }
    return sizes.empty() ? kBlockSizes : sizes;
}

int run(bench::BareTlsCopier& copier, const QString& folder, const QString& capture, size_t bytes,
        const std::vector<int>& blockSizes)
{
    std::printf("capture: %.1f MiB (G.711, 10 min); medians of %d interleaved runs\n",
                static_cast<double>(bytes) / kMiB, kRuns);
    for (const int blockSize : blockSizes)
    {
        bench::PeerSession session(blockSize, capture);
        if (!session.ready())
            return 1;
        Runs runs;
        if (!measure(copier, folder, blockSize, bytes, session, runs))
            return 1;
        const double mib = static_cast<double>(bytes) / kMiB;
        const double bare = mib / median(runs.bare);
        const double download = mib / median(runs.plain);
        const double withDecoding = mib / median(runs.decoded);
        double load[3] = {};
        getloadavg(load, 3);
        std::printf("block %3d KiB: download %.1f MiB/s (ratio %.2f, runs %.2f-%.2f), with decoding %.1f MiB/s "
                    "(ratio %.2f), bare TLS %.1f MiB/s, load %.1f",
                    blockSize / 1024, download, median(runs.ratios),
                    *std::min_element(runs.ratios.begin(), runs.ratios.end()),
                    *std::max_element(runs.ratios.begin(), runs.ratios.end()), withDecoding, withDecoding / bare, bare,
                    load[0]);
        if (blockSize == kTargetBlockSize)
            std::printf(" (target ratio >= %.2f)", kTargetRatio);
        std::printf(
            "\n               per MiB: download %.2f ms CPU, %.0f thread switches (%.0f waits); bare TLS %.2f ms "
            "CPU, %.0f thread switches (%.0f waits)\n",
            medianOf(runs.plainCosts, &bench::Cost::cpuSeconds) * 1000 / mib,
            medianOf(runs.plainCosts, &bench::Cost::switches) / mib,
            medianOf(runs.plainCosts, &bench::Cost::waits) / mib,
            medianOf(runs.bareCosts, &bench::Cost::cpuSeconds) * 1000 / mib,
            medianOf(runs.bareCosts, &bench::Cost::switches) / mib,
            medianOf(runs.bareCosts, &bench::Cost::waits) / mib);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    Temp_Folder work("pemtor-download-bench-");
    const std::string capture = work.path() + "/download_bench.rrtp";
    struct stat info = {};
    if (!bench::makeCapture(capture, kCaptureArguments) || stat(capture.c_str(), &info) != 0)
        return 1;
    const size_t bytes = static_cast<size_t>(info.st_size);
    bench::BareTlsCopier copier(bytes);
    ESL_Object_Manager::init();
    int status = 1;
    {
        QApplication application(argc, argv);
        status = run(copier, QString::fromStdString(work.path()), QString::fromStdString(capture), bytes,
                     blockSizesFrom(argc, argv));
    }
    ESL_Object_Manager::term();
    return status;
}
