// The capture file itself: header variants libpcap must read, the snapshot
// length, and a last record cut short.
#include <gtest/gtest.h>
#include <pcap/pcap.h>

#include <fstream>

#include "capture_test_support.h"
#include "mkrrtp/capture_composer.h"

namespace {

// The buffer starts zeroed, so a file shorter than the requested size leaves zeros at the end and
// fails the comparison instead of exposing leftover memory.
std::vector<uint8_t> headOf(const std::string& path, size_t bytes)
{
    std::vector<uint8_t> head(bytes);
    std::ifstream(path, std::ios::binary)
        .read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(bytes));
    return head;
}

// One header variant: the two format switches and the bytes they must produce for the first and
// the last four bytes of the file header.
struct HeaderCase
{
    const char* name;
    bool nanosecond;
    bool bigEndian;
    std::vector<uint8_t> magic;
    std::vector<uint8_t> linkType;
};

class CaptureHeader : public ::testing::TestWithParam<HeaderCase>
{};

TEST_P(CaptureHeader, LibpcapReadsEveryVariantWithTheSamePackets)
{
    const HeaderCase& c = GetParam();
    CaptureOptions options = toneCapture(1);
    options.impairments.jitterMs = 3; // nanosecond-level times
    // The reference is written with nanosecond times so that it holds the exact values; the
    // microsecond variants are compared with these after rounding down.
    options.format.nanosecond = true;
    const CaptureContents reference = writeAndRead(options);

    options.format.nanosecond = c.nanosecond;
    options.format.bigEndian = c.bigEndian;
    TempFile file("variant.rrtp");
    options.outputPath = file.path();
    CaptureComposer(options).write();
    const std::vector<uint8_t> head = headOf(file.path(), CaptureWriter::kFileHeaderBytes);
    EXPECT_EQ(std::vector<uint8_t>(head.begin(), head.begin() + 4), c.magic);
    // The link type is the last field of the file header, from byte 20 to its end.
    EXPECT_EQ(std::vector<uint8_t>(head.begin() + 20, head.end()), c.linkType);

    const CaptureContents contents = readCapture(file.path());
    ASSERT_EQ(contents.openError, "");
    EXPECT_EQ(contents.linkType, DLT_RAW);
    EXPECT_EQ(contents.snaplen, 65535);
    ASSERT_EQ(contents.records.size(), reference.records.size());
    bool finerThanMicroseconds = false;
    for (size_t i = 0; i < contents.records.size(); ++i)
    {
        const int64_t exact = reference.records[i].timeNs;
        EXPECT_EQ(contents.records[i].bytes, reference.records[i].bytes);
        // A microsecond file drops the last three digits: 1,234,567 ns comes back as 1,234,000 ns.
        EXPECT_EQ(contents.records[i].timeNs, c.nanosecond ? exact : exact - exact % 1000);
        finerThanMicroseconds |= contents.records[i].timeNs % 1000 != 0;
    }
    // Makes sure the jitter really produced times that are not whole microseconds; otherwise both
    // precisions would look alike and the loop would prove nothing.
    EXPECT_EQ(finerThanMicroseconds, c.nanosecond);
}

// Byte order reverses each field: link type 101 is stored as 101, 0, 0, 0 in little-endian files
// and as 0, 0, 0, 101 in big-endian ones.
INSTANTIATE_TEST_SUITE_P(
    Variants, CaptureHeader,
    ::testing::Values(HeaderCase{"Micro", false, false, {0xD4, 0xC3, 0xB2, 0xA1}, {101, 0, 0, 0}},
                      HeaderCase{"Nano", true, false, {0x4D, 0x3C, 0xB2, 0xA1}, {101, 0, 0, 0}},
                      HeaderCase{"MicroBigEndian", false, true, {0xA1, 0xB2, 0xC3, 0xD4}, {0, 0, 0, 101}},
                      HeaderCase{"NanoBigEndian", true, true, {0xA1, 0xB2, 0x3C, 0x4D}, {0, 0, 0, 101}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CaptureFile, SnapshotLengthCutsRecordsButKeepsTheirLength)
{
    CaptureOptions options = toneCapture(1);
    options.format.snaplen = 40;
    const CaptureContents contents = writeAndRead(options);
    EXPECT_EQ(contents.snaplen, 40);
    ASSERT_EQ(contents.records.size(), 50u);
    for (const CaptureRecord& record : contents.records)
    {
        // Only 40 bytes are stored, yet the length still gives the full packet of 200 bytes: IPv4,
        // UDP and RTP headers plus 160 mu-law samples.
        EXPECT_EQ(record.captured, 40u);
        EXPECT_EQ(record.length, 20u + 8u + 12u + 160u);
    }
}

struct CutCase
{
    const char* name;
    uint32_t cut;
    int endResult; // PCAP_ERROR for a record cut inside, PCAP_ERROR_BREAK for a clean end
};

class TruncatedCapture : public ::testing::TestWithParam<CutCase>
{};

// A mu-law 20 ms record: 16 header bytes and a 200-byte packet.
constexpr uint32_t kRecordBytes = 16 + 200;

// One second gives 50 packets, and each cut costs exactly the last one; the end result tells
// whether a part of it was left behind.
TEST_P(TruncatedCapture, LastRecordIsCutShort)
{
    CaptureOptions options = toneCapture(1);
    options.truncateLastBytes = GetParam().cut;
    const CaptureContents contents = writeAndRead(options);
    ASSERT_EQ(contents.openError, "");
    EXPECT_EQ(contents.records.size(), 49u);
    EXPECT_EQ(contents.endResult, GetParam().endResult);
}

// The record has 216 bytes. Cutting 150 leaves its header and 50 data bytes, cutting 200 leaves
// the bare header, cutting 211 leaves 5 header bytes, and cutting all 216 ends the file on a
// record boundary.
INSTANTIATE_TEST_SUITE_P(Cuts, TruncatedCapture,
                         ::testing::Values(CutCase{"LastByte", 1, PCAP_ERROR}, CutCase{"InsideData", 150, PCAP_ERROR},
                                           CutCase{"AllData", kRecordBytes - 16, PCAP_ERROR},
                                           CutCase{"InsideHeader", kRecordBytes - 5, PCAP_ERROR},
                                           CutCase{"WholeRecord", kRecordBytes, PCAP_ERROR_BREAK}),
                         [](const auto& info) { return std::string(info.param.name); });

// One byte more than the record, 217, would reach into the record before it, so write must throw.
TEST(CaptureFile, CuttingMoreThanTheLastRecordIsRefused)
{
    CaptureOptions options = toneCapture(1);
    TempFile file("overcut.rrtp");
    options.outputPath = file.path();
    options.truncateLastBytes = kRecordBytes + 1;
    EXPECT_THROW(CaptureComposer(options).write(), std::runtime_error);
}

TEST(CaptureFile, UnwritablePathIsReported)
{
    CaptureOptions options = toneCapture(1);
    options.outputPath = "/nonexistent-folder/out.rrtp";
    EXPECT_THROW(CaptureComposer(options).write(), std::runtime_error);
}

} // namespace
