/*
 * Feeds argument lists to CommandLine::parse and checks the resulting CaptureOptions, or the text
 * of the exception for a bad list. The first test sets many options at once, the second adds one
 * bad argument at a time to a common base, and the last covers missing required arguments and the
 * separate question whether help was asked for.
 */
#include "mkrrtp/command_line.h"

#include <gtest/gtest.h>

namespace {

TEST(MkrrtpCommandLine, OptionsFillTheCaptureDescription)
{
    // clang-format off
  const CaptureOptions options = CommandLine::parse({
      "-o", "x.rrtp", "--tone-a", "440", "--in-b", "b.wav", "--duration", "2",
      "--codec", "g729", "--codec-b", "pcma", "--ptime", "30", "--ptime-b", "10",
      "--start-b", "120", "--addr-a", "192.168.1.5:6000", "--ssrc-a", "0xDEADBEEF",
      "--seed", "42", "--jitter", "2.5", "--loss", "3", "--foreign-pt", "13", "--rtcp", "5", "--wrap-at", "1.5",
      "--truncate-last", "7", "--nanosecond", "--big-endian"});
    // clang-format on
    EXPECT_EQ(options.outputPath, "x.rrtp");
    EXPECT_EQ(options.a.audio.kind, AudioInput::Kind::kTone);
    EXPECT_EQ(options.a.audio.toneHz, 440);
    EXPECT_EQ(options.b.audio.kind, AudioInput::Kind::kWavFile);
    EXPECT_EQ(options.b.audio.wavPath, "b.wav");
    // The plain --codec reaches direction A, while the later --codec-b replaces it for B; --ptime
    // and --ptime-b work the same way.
    EXPECT_EQ(options.a.codec, Codec::kG729);
    EXPECT_EQ(options.b.codec, Codec::kPcma);
    EXPECT_EQ(options.a.ptimeMs, 30);
    EXPECT_EQ(options.b.ptimeMs, 10);
    EXPECT_EQ(options.b.startOffsetMs, 120);
    EXPECT_EQ(options.endpointA.addr, 0xC0A80105u);
    EXPECT_EQ(options.endpointA.port, 6000);
    EXPECT_EQ(options.a.ssrc, 0xDEADBEEFu);
    EXPECT_EQ(options.seed, 42u);
    EXPECT_EQ(options.impairments.jitterMs, 2.5);
    EXPECT_EQ(options.impairments.lossPercent, 3);
    EXPECT_EQ(options.impairments.foreignPayloadType, 13);
    EXPECT_EQ(options.impairments.rtcpIntervalSeconds, 5);
    EXPECT_EQ(options.impairments.wrapAtSeconds, 1.5);
    EXPECT_TRUE(options.format.nanosecond);
    EXPECT_TRUE(options.format.bigEndian);
    EXPECT_EQ(options.truncateLastBytes, 7u);
    EXPECT_EQ(options.durationSeconds, 2);
}

struct BadArguments
{
    // Appended to the base arguments; message needs to be only a part of the exception text.
    std::vector<std::string> args;
    const char* message;
};

TEST(MkrrtpCommandLine, BadArgumentsAreRefusedNamingTheProblem)
{
    // Holds an output path and an input for direction A, so that no missing-argument error can
    // hide the one under test.
    const std::vector<std::string> base = {"-o", "x.rrtp", "--silence"};
    // Some cases sit close to a limit. A packet time of 25 is within the range but not a permitted
    // value, while 40 is beyond the range. Port 65535 fits 16 bits and is still refused, and
    // 0x1FFFFFFFF needs 33 bits where an SSRC has 32.
    const std::vector<BadArguments> cases = {
        {{"--frobnicate"}, "unknown option --frobnicate"},
        {{"--loss"}, "--loss: needs a value"},
        {{"--loss", "101"}, "--loss: out of range"},
        {{"--loss", "5%"}, "--loss: not a number"},
        {{"--ptime", "25"}, "--ptime: packet time must be"},
        {{"--ptime", "40"}, "--ptime: out of range"},
        {{"--codec", "opus"}, "--codec: unknown codec opus"},
        {{"--foreign-pt", "18"}, "--foreign-pt: payload type 18 is a voice type"},
        {{"--addr-a", "10.0.0.1"}, "--addr-a: expected IP:PORT"},
        {{"--addr-b", "10.0.0.300:5000"}, "--addr-b: bad IPv4 address"},
        {{"--addr-b", "10.0.0.3:65535"}, "--addr-b: out of range"},
        {{"--ssrc-a", "0x1FFFFFFFF"}, "--ssrc-a: out of range"},
        {{"--seed", "-1"}, "--seed: not a number"},
    };
    for (const BadArguments& c : cases)
    {
        std::vector<std::string> args = base;
        args.insert(args.end(), c.args.begin(), c.args.end());
        try
        {
            CommandLine::parse(args);
            // Reached only when parse did not throw; the loop still goes on to the remaining
            // cases.
            ADD_FAILURE() << c.message << ": accepted";
        }
        catch (const std::invalid_argument& error)
        {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

TEST(MkrrtpCommandLine, OutputAndDirectionAAreRequired)
{
    // The first list lacks the output path; the second has one, but gives an input to direction B
    // only.
    EXPECT_THROW(CommandLine::parse({"--silence"}), std::invalid_argument);
    EXPECT_THROW(CommandLine::parse({"-o", "x.rrtp", "--tone-b", "300"}), std::invalid_argument);
    EXPECT_TRUE(CommandLine::asksForHelp({"-o", "x", "--help"}));
    EXPECT_FALSE(CommandLine::asksForHelp({"-o", "x"}));
}

} // namespace
