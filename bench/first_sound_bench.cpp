// The time from a play request to the first sample of the call's own audio
// reaching the real-time "no sound" output (the silent lead-in played
// first), the recording downloaded afresh from the test peer on loopback
// each time and played as the play widget plays it: the WAV stream following
// the decoder, read by a stream of the sound-output layer. The floor is the
// 64 ms lead-in plus one bare TLS round trip of a block on loopback,
// measured in the same run.
#include <stdlib.h>

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/temp_folder.h"
#include "esl/esl_object_manager.h"
#include "ipc/common_types.h"
#include "median.h"
#include "peer_download.h"
#include "probe_output.h"
#include "sound/output/channel.h"
#include "sound/output/no_sound_output.h"
#include "sound/output/sound.h"
#include "sound/output/system.h"
#include "viewer/playback/decoder.h"
#include "viewer/playback/file_manager.h"
#include "viewer/playback/wav_stream.h"

namespace {

constexpr int kRuns = 20;
constexpr int kBlockSize = 64 * 1024;
constexpr double kLeadInSeconds = 0.064;
constexpr double kTargetMs = 150;
constexpr long kEstimatedSeconds = 300;
constexpr int kWaitMs = 10000;
constexpr int kPollMs = 1;
// The sound engine's mixing buffers.
constexpr unsigned kDspBufferLength = 1024;
constexpr int kDspBufferCount = 4;
constexpr int kMaxChannels = 8;

using Clock = std::chrono::steady_clock;

// Mixing thread: the WAV stream fills the block, as for the play widget.
SoundOutput::Result readWavStream(const SoundOutput::Sound& sound, void* buffer, unsigned bytes)
{
    auto* stream = static_cast<Pemtor::WavStream*>(sound.userData());
    return stream->data(buffer, bytes) ? SoundOutput::ok : SoundOutput::err_no_data;
}

// Seconds from the play request to the first audible sample; negative on failure.
double timeFirstSound(SoundOutput::System* system, ProbeOutput* probe, const QString& local, const QString& wav)
{
    Pemtor::Decoder decoder;
    Pemtor::WavStream stream;
    Pemtor::FileManager* fileManager = Pemtor::FileManager::instance();
    probe->reset();
    const Clock::time_point request = Clock::now();
    stream.setDecoder(&decoder, kEstimatedSeconds);
    if (!decoder.startDecoding(wav) || !fileManager->download(AT_VRM, bench::kRecordingId, local, false, nullptr) ||
        !stream.open())
        return -1;
    SoundOutput::StreamInfo info;
    info.channels = stream.channels();
    info.frequency = stream.frequency();
    info.readBytes = stream.bufferLength();
    info.read = &readWavStream;
    info.userData = &stream;
    SoundOutput::Sound sound;
    SoundOutput::Channel channel;
    if (system->createStream(info, &sound) != SoundOutput::ok)
        return -1;
    system->playSound(sound, false, &channel);
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (probe->heard())
            loop.quit();
    });
    poll.start(kPollMs);
    QTimer::singleShot(kWaitMs, &loop, &QEventLoop::quit);
    loop.exec();
    channel.stop();
    sound.release();
    stream.close();
    fileManager->stop(false);
    decoder.stopDecoding(false);
    return probe->heard() ? std::chrono::duration<double>(probe->heardAt() - request).count() : -1;
}

// Five minutes of a two-way G.711 call.
const std::vector<std::string> kCaptureArguments = {"--codec",  "pcmu", "--tone-a",   "440",
                                                    "--tone-b", "1000", "--duration", "300"};

int run(const QString& folder, const QString& capture, const bench::TlsBaseline& baseline)
{
    bench::PeerSession session(kBlockSize, capture);
    if (!session.ready())
        return 1;
    auto* probe = new ProbeOutput(std::make_unique<SoundOutput::NoSoundOutput>());
    SoundOutput::System* system = nullptr;
    SoundOutput::System::create(&system);
    system->setOutputBackend(std::unique_ptr<SoundOutput::Output>(probe));
    system->setDSPBufferSize(kDspBufferLength, kDspBufferCount);
    system->init(kMaxChannels);
    std::vector<double> firstAudio;
    for (int i = 0; i < kRuns; ++i)
    {
        const QString local = folder + "/first_sound.rrtp";
        const QString wav = folder + "/first_sound.wav";
        QFile::remove(local);
        QFile::remove(wav);
        const double seconds = timeFirstSound(system, probe, local, wav);
        if (seconds < 0)
        {
            std::fprintf(stderr, "first_sound_bench: run %d failed\n", i);
            for (const QString& box : session.boxes())
                std::fprintf(stderr, "  %s\n", qPrintable(box));
            system->release();
            return 1;
        }
        firstAudio.push_back(seconds);
    }
    system->release();
    const double medianMs = bench::median(firstAudio) * 1000;
    const auto [fastest, slowest] = std::minmax_element(firstAudio.begin(), firstAudio.end());
    const double floorMs = (kLeadInSeconds + baseline.roundTripSeconds) * 1000;
    std::printf(
        "play request -> first sound: median %.1f ms of %d fresh downloads (min %.1f, max %.1f; target <= %.0f ms), "
        "floor %.1f ms (64 ms lead-in + bare TLS round trip %.2f ms of a %d KiB block), ratio %.2f\n",
        medianMs, kRuns, *fastest * 1000, *slowest * 1000, kTargetMs, floorMs, baseline.roundTripSeconds * 1000,
        kBlockSize / 1024, medianMs / floorMs);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    Temp_Folder work("pemtor-first-sound-bench-");
    const std::string capture = work.path() + "/first_sound_bench.rrtp";
    if (!bench::makeCapture(capture, kCaptureArguments))
        return 1;
    const bench::TlsBaseline baseline = bench::measureBareTls({kBlockSize}, kBlockSize).front();
    if (!baseline.ok)
    {
        std::fprintf(stderr, "first_sound_bench: %s\n", baseline.failure);
        return 1;
    }
    ESL_Object_Manager::init();
    int status = 1;
    {
        QApplication application(argc, argv);
        status = run(QString::fromStdString(work.path()), QString::fromStdString(capture), baseline);
    }
    ESL_Object_Manager::term();
    return status;
}
