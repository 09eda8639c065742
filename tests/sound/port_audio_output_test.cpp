// The default-device output, run against a private PulseAudio server with a
// null sink: what the layer plays is recorded back from the sink's monitor.
// Skipped where no such server can be started.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "common/private_pulseaudio.h"
#include "sound/output/system.h"
#include "sound_test_support.h"

namespace {

using namespace SoundOutput;

const int tone_hz = 1000;
const int rate = 8000;

bool run(const std::string& command)
{
    return std::system(command.c_str()) == 0;
}

Result toneRead(const Sound& sound, void* buffer, unsigned bytes)
{
    long* phase = static_cast<long*>(sound.userData());
    int16_t* out = static_cast<int16_t*>(buffer);
    for (unsigned i = 0; i < bytes / 2; ++i, ++*phase)
        out[i] = static_cast<int16_t>(20000 * std::sin(2 * M_PI * tone_hz * *phase / rate));
    return ok;
}

std::vector<int16_t> readRecording(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    if (!samples.empty())
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// What of the tone reached the sink. A busy machine's underruns leave gaps of
// silence in what the sink plays; this sine, 8 samples a period, never has two
// samples in a row below a quarter of its amplitude, so such a pair marks a
// gap. The pitch is measured between the zero crossings inside each stretch
// of tone, a period in from its ends, where the resamplers smear the gap's
// edges.
struct HeardTone
{
    int halfPeriods = 0; // intervals between crossings
    long samples = 0;    // their length in all
    int peak = 0;
};

HeardTone heardTone(const std::vector<int16_t>& samples)
{
    const size_t period = rate / tone_hz;
    const auto quiet = [](int16_t s) { return std::abs(int(s)) < 5000; };
    HeardTone heard;
    size_t start = 0;
    for (size_t end = 0; end <= samples.size(); ++end)
    {
        const bool gap = end + 1 < samples.size() && quiet(samples[end]) && quiet(samples[end + 1]);
        if (!gap && end < samples.size())
            continue;
        if (end >= start + 3 * period)
        {
            long first = -1, last = -1;
            for (size_t i = start + period + 1; i < end - period; ++i)
            {
                heard.peak = std::max(heard.peak, std::abs(int(samples[i])));
                if ((samples[i - 1] < 0) == (samples[i] < 0))
                    continue;
                if (first < 0)
                    first = long(i);
                else
                    ++heard.halfPeriods;
                last = long(i);
            }
            heard.samples += last - first;
        }
        start = end + 1;
    }
    return heard;
}

TEST(PortAudioOutputTest, DefaultDevicePlaysTheStream)
{
    if (!run("command -v pulseaudio pactl parec >/dev/null 2>&1"))
        GTEST_SKIP() << "PulseAudio tools are not installed";
    Private_PulseAudio server;
    if (!server.running())
        GTEST_SKIP() << "no private PulseAudio server could be started";

    System* system = nullptr;
    ASSERT_EQ(ok, System::create(&system));
    int drivers = 0;
    ASSERT_EQ(ok, system->getNumDrivers(&drivers));
    if (drivers == 0)
    {
        system->release();
        GTEST_SKIP() << "ALSA does not route its default device to PulseAudio here";
    }
    std::string name;
    EXPECT_EQ(ok, system->getDriverName(0, &name));
    ASSERT_EQ(ok, system->init(4));
    EXPECT_GT(system->mixFormat().rate, 0);

    const std::string recorded = server.folder() + "/monitor.raw";
    const std::string recorder = "parec -d testsink.monitor --latency-msec=20 --process-time-msec=20 --format=s16le "
                                 "--rate=8000 --channels=1 --raw > '" +
                                 recorded + "' 2>/dev/null & echo $! > '" + server.folder() + "/parec.pid'";
    ASSERT_TRUE(run(recorder));
    long phase = 0;
    StreamInfo info;
    info.frequency = rate;
    info.readBytes = 4000;
    info.read = &toneRead;
    info.userData = &phase;
    Sound tone;
    ASSERT_EQ(ok, system->createStream(info, &tone));
    Channel channel;
    ASSERT_EQ(ok, system->playSound(tone, false, &channel));
    // The server hands the monitor's audio over late; wait until a tenth of
    // a second of the tone has arrived.
    const int wanted = 200;
    EXPECT_TRUE(waitUntil([&] { return heardTone(readRecording(recorded)).halfPeriods >= wanted; }, kHangBound,
                          std::chrono::milliseconds(20)))
        << "the tone did not reach the sink";
    EXPECT_EQ(ok, channel.stop());
    EXPECT_EQ(ok, tone.release());
    system->release();
    run("kill -INT $(cat '" + server.folder() + "/parec.pid') 2>/dev/null");

    const HeardTone heard = heardTone(readRecording(recorded));
    ASSERT_GE(heard.halfPeriods, wanted);
    EXPECT_GT(heard.peak, 15000);
    // A 1 kHz tone crosses zero every 4 samples.
    EXPECT_NEAR(4.0, double(heard.samples) / heard.halfPeriods, 0.2);
}

} // namespace
