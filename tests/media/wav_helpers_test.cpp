/*
 * Checks the mu-law sample functions against G711Tables, and the WAV writer, reader, converters
 * and inspection calls against real files. Each WAV test works in its own temporary folder, which
 * the fixture removes afterwards. A test writes its input with writeWav, runs a helper on it and
 * looks at the result through readWav or the inspection calls, with conversion 0 for 16-bit PCM
 * and 2 for mu-law. ScriptedProgress plays the caller's callback, recording percentages and
 * refusing or stopping a conversion on demand.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "media/fms_file.h"
#include "media/fms_read_file.h"
#include "media/fms_write_file.h"
#include "media/g711_tables.h"
#include "media/little_endian.h"
#include "media/ulaw_sample.h"
#include "media/wav_converter.h"
#include "media/wav_file_info.h"
#include "common/temp_folder.h"

namespace {

TEST(UlawSampleTest, MatchesTheG711Formulas)
{
    EXPECT_EQ(ulawEncodeSample(0), 0xFF);
    EXPECT_EQ(ulawEncodeSample(-32768), 0x02);
    for (int code = 0; code < 256; ++code)
    {
        const auto byte = static_cast<uint8_t>(code);
        EXPECT_EQ(ulawDecodeSample(byte), G711Tables::decodeMuLaw(byte)) << code;
        // Two codes do not survive the round trip: 0x7F decodes to zero, which encodes as 0xFF,
        // and the encoder gives 0x02 where the G.711 formula gives 0x00.
        const uint8_t expected = code == 0x00 ? 0x02 : code == 0x7F ? 0xFF : byte;
        EXPECT_EQ(ulawEncodeSample(ulawDecodeSample(byte)), expected) << code;
    }
    for (int sample = -32768; sample < 32768; sample += 7)
    {
        const uint8_t reference = G711Tables::encodeMuLaw(static_cast<int16_t>(sample));
        EXPECT_EQ(ulawEncodeSample(static_cast<int16_t>(sample)), reference == 0 ? 0x02 : reference) << sample;
    }
}

class WavHelpersTest : public ::testing::Test
{
protected:
    WavHelpersTest()
    {
        std::string pattern = temporary_root() + "/wav_helpers_XXXXXX";
        // mkdtemp writes the unique name over the six X's in place, so it needs a writable buffer.
        folder_ = mkdtemp(pattern.data());
    }
    ~WavHelpersTest() override { std::system(("rm -rf '" + folder_ + "'").c_str()); }

    std::string path(const char* name) const { return folder_ + "/" + name; }

    void writeWav(const std::string& path, int conversion, const std::vector<uint8_t>& bytes)
    {
        FMS_File file(path.c_str(), false);
        FMS_WriteFile writer(file, conversion);
        if (!bytes.empty())
            writer.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        writer.Finish();
    }

    std::vector<uint8_t> readWav(const std::string& path, int conversion)
    {
        FMS_File file(path.c_str(), true);
        FMS_ReadFile reader(file, conversion, false);
        std::vector<uint8_t> bytes(reader.DataSize());
        reader.Read(bytes.data(), reader.DataSize());
        return bytes;
    }

private:
    std::string folder_;
};

// A written file holds a recording: owner-only from its creation on.
TEST_F(WavHelpersTest, AWrittenFileIsOwnerOnlyWhateverTheUmask)
{
    // With the umask at 0, the mode seen below is exactly what the writer asked for. The umask
    // belongs to the whole process, so it is put back before a failed check can leave the test.
    const mode_t oldUmask = umask(0);
    writeWav(path("new.wav"), 2, std::vector<uint8_t>(8, 0xFF));
    umask(oldUmask);
    struct stat info
    {};
    ASSERT_EQ(lstat(path("new.wav").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode_t(S_IRUSR | S_IWUSR));
}

TEST_F(WavHelpersTest, DurationSizeAndFormat)
{
    writeWav(path("u.wav"), 2, std::vector<uint8_t>(16000, 0xFF));
    writeWav(path("p.wav"), 0, std::vector<uint8_t>(20, 0));
    EXPECT_EQ(wavDataSize(path("u.wav").c_str()), 16000u);
    // 16000 one-byte samples lasting 2000 ms means 8000 samples a second.
    EXPECT_EQ(wavDurationMs(path("u.wav").c_str()), 2000u);
    const FMS_WavFormat muLaw = FMS_WavFormat::ofConversion(2);
    EXPECT_EQ(compareWavFormat(path("u.wav").c_str(), muLaw), 0);
    EXPECT_EQ(compareWavFormat(path("p.wav").c_str(), muLaw), kWavFormatTagDiffers | kWavBitsDiffer);
    // The length is passed because the header holds zero bytes: 20 bytes up to the chunk size,
    // then 16 of filler. The literal is split there because digits right after \0 would be read as
    // part of the octal escape.
    FMS_File(path("x.wav").c_str(), false)
        .Write("RIFX\0\0\0\0WAVEfmt \x10\0\0\0"
               "0123456789abcdef",
               36);
    EXPECT_EQ(compareWavFormat(path("x.wav").c_str(), muLaw), kWavNotRiffFmt);
}

class ScriptedProgress : public Quib::IProgressCallback
{
public:
    bool init() override { return initAnswer; }
    bool progress(int percent) override
    {
        seen.push_back(percent);
        // A negative stopAt lets the conversion run on; otherwise the first percentage at or above
        // it answers false.
        return stopAt < 0 || percent < stopAt;
    }
    bool done(bool success) override
    {
        doneWith = success ? 1 : 0;
        return true;
    }

    bool initAnswer = true;
    int stopAt = -1;
    std::vector<int> seen;
    // Stays -1 until done() is called, so a missing call differs from a reported failure, which
    // gives 0.
    int doneWith = -1;
};

TEST_F(WavHelpersTest, ConvertsBothWaysWithProgress)
{
    std::vector<uint8_t> pcm;
    for (int i = 0; i < 1500; ++i)
    {
        uint8_t sample[2];
        // The ramp runs from -30000 to 29960, so it covers both signs and stays within 16 bits.
        putLe16(sample, static_cast<uint16_t>(i * 40 - 30000));
        pcm.insert(pcm.end(), sample, sample + 2);
    }
    writeWav(path("in.wav"), 0, pcm);
    ScriptedProgress progress;
    EXPECT_TRUE(convertPcmWavToUlaw(path("in.wav").c_str(), path("u.wav").c_str(), &progress));
    // The 3000 data bytes advance by 1024: 1024/3000 is 34 %, 2048/3000 is 68 %, and the short
    // last block gives 100.
    EXPECT_EQ(progress.seen, (std::vector<int>{34, 68, 100}));
    EXPECT_EQ(progress.doneWith, 1);
    const std::vector<uint8_t> ulaw = readWav(path("u.wav"), 2);
    ASSERT_EQ(ulaw.size(), 1500u);
    for (int i = 0; i < 1500; ++i)
        EXPECT_EQ(ulaw[i], ulawEncodeSample(static_cast<int16_t>(i * 40 - 30000))) << i;

    EXPECT_TRUE(convertUlawWavToPcm(path("u.wav").c_str(), path("back.wav").c_str(), nullptr));
    const std::vector<uint8_t> back = readWav(path("back.wav"), 0);
    ASSERT_EQ(back.size(), 3000u);
    for (int i = 0; i < 1500; ++i)
        EXPECT_EQ(static_cast<int16_t>(getLe16(&back[2 * i])), ulawDecodeSample(ulaw[i]));
}

TEST_F(WavHelpersTest, StoppedConversionLeavesAValidFileOfWhatWasCopied)
{
    writeWav(path("in.wav"), 2, std::vector<uint8_t>(3000, 0x80));
    ScriptedProgress stopping;
    stopping.stopAt = 50;
    EXPECT_FALSE(convertUlawWavToPcm(path("in.wav").c_str(), path("out.wav").c_str(), &stopping));
    EXPECT_EQ(stopping.doneWith, 0);
    // 34 % is below 50 and goes on, 68 % stops. By then 2048 mu-law bytes have been converted,
    // each giving two PCM bytes.
    EXPECT_EQ(readWav(path("out.wav"), 0).size(), 2u * 2048);

    ScriptedProgress refusing;
    refusing.initAnswer = false;
    EXPECT_FALSE(convertUlawWavToPcm(path("in.wav").c_str(), path("none.wav").c_str(), &refusing));
    EXPECT_TRUE(refusing.seen.empty());
    EXPECT_EQ(refusing.doneWith, 0);
    // A refused init() still ends in done(false), and the output reads back as a WAV without data.
    EXPECT_EQ(readWav(path("none.wav"), 0).size(), 0u);
}

} // namespace
