// Times the sound-output layer: from play to the first samples reaching the
// output ("no sound" clock and WAV writer), and the CPU it takes per minute
// of playback. The baseline is the least any real-time pump must do: a
// thread that wakes once per block and copies the block, in the same run.
// CPU is counted on the mixing thread and on the baseline's thread alone.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <string>
#include <memory>
#include <thread>
#include <vector>

#include "esl/esl_object_manager.h"
#include "probe_output.h"
#include "sound/output/no_sound_output.h"
#include "sound/output/system.h"
#include "sound/output/wav_writer_output.h"

namespace {

using namespace SoundOutput;
typedef std::chrono::steady_clock Clock;

Result constantRead(const Sound&, void* buffer, unsigned bytes)
{
    std::fill(static_cast<int16_t*>(buffer), static_cast<int16_t*>(buffer) + bytes / 2, int16_t(1000));
    return ok;
}

Sound newStream(System* system)
{
    StreamInfo info;
    info.frequency = 8000;
    info.readBytes = 4000;
    info.read = &constantRead;
    Sound sound;
    system->createStream(info, &sound);
    return sound;
}

System* openSystem(std::unique_ptr<Output> output)
{
    System* system = nullptr;
    System::create(&system);
    system->setOutputBackend(std::move(output));
    system->setDSPBufferSize(1024, 4);
    system->init(8);
    return system;
}

void measureLatency(const char* name, std::unique_ptr<Output> output)
{
    ProbeOutput* probe = new ProbeOutput(std::move(output));
    System* system = openSystem(std::unique_ptr<Output>(probe));
    std::vector<double> latencies;
    for (int i = 0; i < 40; ++i)
    {
        probe->reset();
        Sound sound = newStream(system);
        Channel channel;
        const Clock::time_point played = Clock::now();
        system->playSound(sound, false, &channel);
        while (!probe->heard())
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        latencies.push_back(std::chrono::duration<double, std::milli>(probe->heardAt() - played).count());
        channel.stop();
        sound.release();
        // Start the next one at another point of the block.
        std::this_thread::sleep_for(std::chrono::microseconds(1000 + 2300 * (i % 7)));
    }
    system->release();
    std::sort(latencies.begin(), latencies.end());
    std::printf("%-28s play -> output: median %6.2f ms, max %6.2f ms (target <= 30 ms)\n", name,
                latencies[latencies.size() / 2], latencies.back());
}

// CPU seconds of the layer's mixing thread, from the scheduler's account.
double mixerCpuSeconds()
{
    DIR* tasks = opendir("/proc/self/task");
    double seconds = 0;
    while (dirent* entry = tasks ? readdir(tasks) : nullptr)
    {
        const std::string folder = std::string("/proc/self/task/") + entry->d_name;
        std::ifstream comm(folder + "/comm");
        std::string name;
        std::getline(comm, name);
        if (name != "SoundMixer")
            continue;
        std::ifstream schedstat(folder + "/schedstat");
        unsigned long long ns = 0;
        schedstat >> ns;
        seconds += ns / 1e9;
    }
    if (tasks)
        closedir(tasks);
    return seconds;
}

double threadCpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// CPU share of one core while `seconds` of sound play in real time.
double playbackCpuShare(std::unique_ptr<Output> output, double seconds)
{
    System* system = openSystem(std::move(output));
    Sound sound = newStream(system);
    Channel channel;
    const double cpuBefore = mixerCpuSeconds();
    const Clock::time_point start = Clock::now();
    system->playSound(sound, false, &channel);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double cpu = mixerCpuSeconds() - cpuBefore;
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    channel.stop();
    sound.release();
    system->release();
    return cpu / wall;
}

// The baseline: wake once per block, copy a block, nothing else.
double baselineCpuShare(MixFormat format, double seconds)
{
    const unsigned frames = BufferSettings().framesPerBlock(format.rate);
    std::vector<float> source(frames * format.channels, 0.03f);
    std::vector<float> sink(source.size());
    const Clock::time_point start = Clock::now();
    Clock::time_point due = start;
    double cpu = 0;
    std::thread pump([&] {
        const double cpuBefore = threadCpuSeconds();
        while (Clock::now() - start < std::chrono::duration<double>(seconds))
        {
            std::copy(source.begin(), source.end(), sink.begin());
            due += BufferSettings().blockDuration();
            std::this_thread::sleep_until(due);
        }
        cpu = threadCpuSeconds() - cpuBefore;
    });
    pump.join();
    return cpu / std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int main()
{
    ESL_Object_Manager::init();
    const std::string wavPath = "/tmp/pemtor_sound_bench.wav";
    measureLatency("no sound", std::make_unique<NoSoundOutput>());
    measureLatency("WAV writer (real time)",
                   std::make_unique<WavWriterOutput>(wavPath, MixFormat{48000, 2}, WavWriterOutput::Pacing::real_time));

    const double seconds = 5.0;
    const double noSound = playbackCpuShare(std::make_unique<NoSoundOutput>(), seconds);
    const double noSoundBase = baselineCpuShare(MixFormat{8000, 1}, seconds);
    const double wav = playbackCpuShare(
        std::make_unique<WavWriterOutput>(wavPath, MixFormat{48000, 2}, WavWriterOutput::Pacing::real_time), seconds);
    const double wavBase = baselineCpuShare(MixFormat{48000, 2}, seconds);
    std::printf("%-28s CPU %.3f %% of one core = %.2f s per minute (baseline %.3f %%, ratio %.1f; target <= 1 %%)\n",
                "no sound, 8 kHz mono", noSound * 100, noSound * 60, noSoundBase * 100, noSound / noSoundBase);
    std::printf("%-28s CPU %.3f %% of one core = %.2f s per minute (baseline %.3f %%, ratio %.1f; target <= 1 %%)\n",
                "WAV writer, 48 kHz stereo", wav * 100, wav * 60, wavBase * 100, wav / wavBase);
    std::remove(wavPath.c_str());
    ESL_Object_Manager::term();
    return 0;
}
