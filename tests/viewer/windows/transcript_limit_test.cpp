// The transcript limit as "config.ini", read at the start, sets it.
#include "viewer/windows/transcript_limit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/captured_log.h"
#include "esl/esl_ini_file.h"

namespace {

using Pemtor::kDefaultMaxTranscriptBytes;

// As the program's start hands over the "config.ini" it read.
void parse(ESL_INI_File& config, const char* text)
{
    config.load(text, std::strlen(text), ESL_INI_File::LEADING_KEYS_WITHOUT_HEADERS);
}

struct Limit_Case
{
    const char* name;
    // Null: no config.ini at all.
    const char* contents;
    // Held in 64 bits because one case expects 8589934592, which is 2 to the 33rd and would not
    // fit in 32.
    int64_t limit;
    // A missing key and an empty value fall back silently; zero, -5, "16MiB" and a twenty-digit
    // number, past what 64 bits hold, fall back with a log line.
    bool logged;
};

TEST(TranscriptLimit, ReadsAPositiveNumberAndFallsBackToTheDefault)
{
    const Limit_Case cases[] = {
        {"no file", nullptr, kDefaultMaxTranscriptBytes, false},
        {"set", "[Net]\nTLSAllowAnonymous=1\n[Pemtor]\nMaxTranscriptBytes=100\n", 100, false},
        {"blanks around", "[Pemtor]\nMaxTranscriptBytes = 4096 \n", 4096, false},
        {"beyond 32 bits", "[Pemtor]\nMaxTranscriptBytes=8589934592\n", int64_t{8589934592}, false},
        {"other section", "[Net]\nMaxTranscriptBytes=100\n", kDefaultMaxTranscriptBytes, false},
        {"empty value", "[Pemtor]\nMaxTranscriptBytes=\n", kDefaultMaxTranscriptBytes, false},
        {"zero", "[Pemtor]\nMaxTranscriptBytes=0\n", kDefaultMaxTranscriptBytes, true},
        {"negative", "[Pemtor]\nMaxTranscriptBytes=-5\n", kDefaultMaxTranscriptBytes, true},
        {"trailing letters", "[Pemtor]\nMaxTranscriptBytes=16MiB\n", kDefaultMaxTranscriptBytes, true},
        {"too large a number", "[Pemtor]\nMaxTranscriptBytes=99999999999999999999\n", kDefaultMaxTranscriptBytes, true},
    };
    // No case expects 7, so a load that left the old limit in place would fail its case, even one
    // that expects the default.
    ESL_INI_File seven;
    parse(seven, "[Pemtor]\nMaxTranscriptBytes=7\n");
    for (const Limit_Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ESL_INI_File config;
        // With null contents the config stays as constructed, with nothing loaded into it.
        if (c.contents)
            parse(config, c.contents);
        // Each load replaces the limit loaded before.
        Pemtor::loadMaxTranscriptBytes(seven);
        ASSERT_EQ(Pemtor::maxTranscriptBytes(), 7);
        Captured_Log log({{"main_window", 0}});

        // The log capture starts after the load of 7, so the text checked below comes from this
        // load on.
        Pemtor::loadMaxTranscriptBytes(config);

        EXPECT_EQ(Pemtor::maxTranscriptBytes(), c.limit);
        EXPECT_EQ(log.text().find("is no positive number") != std::string::npos, c.logged) << log.text();
    }
    // The limit outlives this test, so it ends on the default whichever case stands last in the
    // table.
    Pemtor::loadMaxTranscriptBytes(ESL_INI_File());
    EXPECT_EQ(Pemtor::maxTranscriptBytes(), kDefaultMaxTranscriptBytes);
}

} // namespace
