// Saving a 31-minute G.729 call as the viewer saves a recording (the decoder
// following the download from the test peer on loopback, then the WAV file
// copied beside the target and renamed over it) against, in the same run,
// the bare download plus the decoder fed from the local capture a block at
// a time (the decode benchmark's path).
#include <stdlib.h>

#include <QApplication>
#include <QFile>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "common/temp_folder.h"
#include "esl/esl_object_manager.h"
#include "fed_download.h"
#include "peer_download.h"
#include "viewer/playback/decoder.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPeerBlockSize = 64 * 1024;
constexpr qint64 kDecodeBlockSize = 16384;
constexpr double kTargetRatio = 1.25;

// The sample data's long call: 31 minutes of G.729 with 20 ms jitter and 1 % loss.
const std::vector<std::string> kCaptureArguments = {"--codec",  "g729", "--jitter", "20",  "--loss",     "1",
                                                    "--tone-a", "440",  "--tone-b", "660", "--duration", "1860"};

// The save: download with the decoder following, then the WAV file copied
// to a temporary beside the target and renamed over it.
double saveSeconds(const QString& folder)
{
    const Clock::time_point start = Clock::now();
    const bench::DownloadTiming timing = bench::timeDownload(folder + "/save.rrtp", folder + "/save.wav");
    const QString target = folder + "/saved.wav";
    const QString temporary = target + ".part";
    if (!timing.success || !QFile::copy(folder + "/save.wav", temporary) || !QFile::rename(temporary, target))
        return -1;
    return bench::secondsSince(start);
}

// The decoder on a capture already here, fed as the file manager feeds a
// download: each block appended to the local file, then announced.
double decodeSeconds(const QString& capture, const QString& localCapture, const QString& wav)
{
    QFile source(capture);
    QFile local(localCapture);
    if (!source.open(QIODevice::ReadOnly) || !local.open(QIODevice::WriteOnly))
        return -1;
    Pemtor::Decoder decoder;
    bool success = false;
    QObject::connect(&decoder, &Pemtor::Decoder::stoppedDecoding, [&](bool done) { success = done; });
    std::vector<char> block(static_cast<size_t>(kDecodeBlockSize));
    const Clock::time_point start = Clock::now();
    if (!decoder.startDecoding(wav))
        return -1;
    feedAsDownload(source, local, localCapture, block);
    return success ? bench::secondsSince(start) : -1;
}

int run(const QString& folder, const QString& capture)
{
    bench::PeerSession session(kPeerBlockSize, capture);
    if (!session.ready())
        return 1;
    const bench::DownloadTiming bare = bench::timeDownload(folder + "/bare.rrtp", QString());
    const double decode = decodeSeconds(folder + "/bare.rrtp", folder + "/decode.rrtp", folder + "/decode.wav");
    const double save = saveSeconds(folder);
    if (!bare.success || decode < 0 || save < 0)
    {
        std::fprintf(stderr, "save_recording_bench: a run failed\n");
        for (const QString& box : session.boxes())
            std::fprintf(stderr, "  %s\n", qPrintable(box));
        return 1;
    }
    const double baseline = bare.seconds + decode;
    std::printf("save of a 31-minute G.729 call (%.1f MiB): %.0f ms; bare download %.0f ms + decode %.0f ms = %.0f ms; "
                "ratio %.2f (target <= %.2f)\n",
                static_cast<double>(bare.bytes) / (1024.0 * 1024.0), save * 1000, bare.seconds * 1000, decode * 1000,
                baseline * 1000, save / baseline, kTargetRatio);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    Temp_Folder work("pemtor-save-bench-");
    const std::string capture = work.path() + "/save_recording_bench.rrtp";
    if (!bench::makeCapture(capture, kCaptureArguments))
        return 1;
    ESL_Object_Manager::init();
    int status = 1;
    {
        QApplication application(argc, argv);
        status = run(QString::fromStdString(work.path()), QString::fromStdString(capture));
    }
    ESL_Object_Manager::term();
    return status;
}
