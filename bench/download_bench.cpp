// Download throughput through the file manager from the test peer on
// loopback at several peer block sizes, with and without the recording
// decoder following the download, against a bare TLS copy of the same bytes
// on loopback written a block at a time: interleaved runs in one process
// (the machine may be shared), medians with the ratio's spread and the load,
// and what a MiB costs in CPU time and thread switches (viewer and peer
// together; the waits among them are the hand-offs between threads), which a
// busy machine disturbs far less than the wall time. The plain download is
// measured in turns with spinning in this process's own mode (ESL_SPIN, else
// the default; the peer process inherits ESL_SPIN) and with spinning off in
// both processes (a peer started with ESL_SPIN=off).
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
#include "spin_sides.h"

namespace {

constexpr int kTargetBlockSize = 64 * 1024;
constexpr double kTargetRatio = 0.2;
constexpr double kMiB = 1024.0 * 1024.0;
// Even, so that each side comes first as often (see bench::median).
constexpr int kRuns = 6;

// Ten minutes of a two-way G.711 call: about 13 MB of capture.
const std::vector<std::string> kCaptureArguments = {"--codec",  "pcmu", "--tone-a",   "440",
                                                    "--tone-b", "1000", "--duration", "600"};
const std::vector<int> kBlockSizes = {4 * 1024, 16 * 1024, 64 * 1024, 256 * 1024};

double medianOf(const std::vector<bench::Cost>& costs, double bench::Cost::*field)
{
    std::vector<double> values;
    for (const bench::Cost& cost : costs)
        values.push_back(cost.*field);
    return bench::median(values);
}

// The downloads of one spin side and the peer's ESL_SPIN there.
struct Side
{
    std::vector<double> seconds;
    std::vector<bench::Cost> costs;
    // With the decoder following.
    std::vector<double> decoded;
    std::string peerSpin;
};

struct Runs
{
    std::vector<double> bare;
    std::vector<bench::Cost> bareCosts;
    Side spin;
    Side off;
};

struct Setup
{
    QString folder;
    QString capture;
    size_t bytes = 0;
};

// A download and one with decoding on one side from a peer of its own;
// false after saying what failed.
bool measureSide(const Setup& setup, int blockSize, bench::SpinSides& sides, bool spinning, Runs& runs)
{
    bench::PeerSession session(blockSize, setup.capture, spinning ? nullptr : "off");
    if (!session.ready())
        return false;
    Side& side = spinning ? runs.spin : runs.off;
    side.peerSpin = session.peerSpin();
    sides.use(spinning);
    const bench::Cost before = session.cost();
    const bench::DownloadTiming plain = bench::timeDownload(setup.folder + "/plain.rrtp", QString());
    side.costs.push_back(session.cost() - before);
    const bench::DownloadTiming following =
        bench::timeDownload(setup.folder + "/decoded.rrtp", setup.folder + "/decoded.wav");
    sides.restore();
    if (!plain.success || !following.success || static_cast<size_t>(plain.bytes) != setup.bytes)
    {
        std::fprintf(stderr, "download_bench: a download failed at %d KiB, spin %s\n", blockSize / 1024,
                     sides.name(spinning));
        for (const QString& box : session.boxes())
            std::fprintf(stderr, "  %s\n", qPrintable(box));
        return false;
    }
    side.seconds.push_back(plain.seconds);
    side.decoded.push_back(following.seconds);
    return true;
}

// One bare copy and both sides per run, the sides' order taking turns so
// that neither always follows the bare copy.
bool measure(bench::BareTlsCopier& copier, const Setup& setup, int blockSize, bench::SpinSides& sides, Runs& runs)
{
    for (int run = 0; run < kRuns; ++run)
    {
        const double bare = copier.copySeconds(blockSize);
        if (bare <= 0)
        {
            std::fprintf(stderr, "download_bench: the bare TLS copy failed at %d KiB\n", blockSize / 1024);
            return false;
        }
        runs.bare.push_back(bare);
        runs.bareCosts.push_back(copier.lastCost());
        for (const bool spinning : {run % 2 == 0, run % 2 != 0})
            if (!measureSide(setup, blockSize, sides, spinning, runs))
                return false;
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

void printCosts(const std::vector<bench::Cost>& costs, double mib)
{
    std::printf("per MiB %.2f ms CPU, %.0f thread switches (%.0f waits)\n",
                medianOf(costs, &bench::Cost::cpuSeconds) * 1000 / mib, medianOf(costs, &bench::Cost::switches) / mib,
                medianOf(costs, &bench::Cost::waits) / mib);
}

// A side's throughput, its ratio to bare TLS (with the target at its block
// size), with decoding, and its costs.
void printSide(const char* name, const Side& side, double bareSpeed, const std::vector<double>& bare, bool withTarget,
               double mib)
{
    const std::vector<double> ratios = bench::quotients(bare, side.seconds);
    std::printf("  spin %-4s (peer ESL_SPIN %s): download %.1f MiB/s, ratio to bare TLS %.2f (runs %.2f-%.2f)", name,
                side.peerSpin.c_str(), mib / bench::median(side.seconds), bench::median(ratios),
                *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
    if (withTarget)
        std::printf(", target >= %.2f: %s", kTargetRatio, bench::verdict(bench::median(ratios), kTargetRatio).c_str());
    const double withDecoding = mib / bench::median(side.decoded);
    std::printf("\n    with decoding %.1f MiB/s (ratio %.2f); download ", withDecoding, withDecoding / bareSpeed);
    printCosts(side.costs, mib);
}

void printRuns(int blockSize, const Runs& runs, const bench::SpinSides& sides, double mib)
{
    const double bare = mib / bench::median(runs.bare);
    double load[3] = {};
    getloadavg(load, 3);
    std::printf("block %3d KiB: bare TLS %.1f MiB/s, load %.1f\n", blockSize / 1024, bare, load[0]);
    const bool withTarget = blockSize == kTargetBlockSize;
    printSide(sides.name(true), runs.spin, bare, runs.bare, withTarget, mib);
    printSide("off", runs.off, bare, runs.bare, withTarget, mib);
    std::printf("  bare TLS: ");
    printCosts(runs.bareCosts, mib);
    std::printf("  ");
    sides.printRatio("download", bench::quotients(runs.off.seconds, runs.spin.seconds));
}

int run(bench::BareTlsCopier& copier, const Setup& setup, const std::vector<int>& blockSizes)
{
    const double mib = static_cast<double>(setup.bytes) / kMiB;
    std::printf("capture: %.1f MiB (G.711, 10 min); medians of %d interleaved runs; a peer of its own for each "
                "download\n",
                mib, kRuns);
    for (const int blockSize : blockSizes)
    {
        bench::SpinSides sides;
        sides.printMode();
        Runs runs;
        if (!measure(copier, setup, blockSize, sides, runs))
            return 1;
        printRuns(blockSize, runs, sides, mib);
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
        const Setup setup = {QString::fromStdString(work.path()), QString::fromStdString(capture), bytes};
        status = run(copier, setup, blockSizesFrom(argc, argv));
    }
    ESL_Object_Manager::term();
    return status;
}
