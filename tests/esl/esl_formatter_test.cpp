/*
 * Checks the formatter mostly by giving the same format and arguments to esl_snprintf and to the C
 * library and comparing the two texts. Literal expected texts take over where the two differ by
 * design or where a %p form has no standard counterpart. Later tests drive esl_vformatter directly
 * with a tiny buffer and a flush callback, which shows how output is split, continued and stopped.
 * The extension tests register letters in a table shared by the whole process and do not take them
 * back, so a new test needs a letter of its own, and Z must stay unregistered.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>

#include "esl/esl_formatter.h"

#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

namespace {

// Arguments go by value because they end up in a C variable argument list. Text beyond 1023
// characters would be cut, so longer output needs another way to be checked.
template <typename... Args>
std::string esl_format(const char* format, Args... args)
{
    char text[1024];
    esl_snprintf(text, sizeof text, format, args...);
    return text;
}

// The buffer has the same size as in esl_format, so that a long text is cut at the same place on
// both sides.
template <typename... Args>
std::string glibc_format(const char* format, Args... args)
{
    char text[1024];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

// The format is added to the failure message because callers loop over tables, where the line
// alone does not tell which entry failed.
template <typename... Args>
void expect_like_glibc(const char* format, Args... args)
{
    EXPECT_EQ(esl_format(format, args...), glibc_format(format, args...)) << "format \"" << format << "\"";
}

TEST(EslFormatter, IntegersMatchGlibc)
{
    // The list pairs flags that override each other. A precision switches off zero padding, so
    // "%08.3d" of 7 is five spaces and "007"; "%.0d" of 0 prints nothing, while "%#.0o" of 0 still
    // prints "0".
    const char* const formats[] = {
        "%d",     "%i",      "%5d",    "%-5d|", "%05d",  "%+d",  "% d",    "%+05d", "% 05d", "%-+6d|", "%.3d",
        "%8.3d",  "%-8.3d|", "%08.3d", "%.0d",  "%5.0d", "%u",   "%10u",   "%x",    "%X",    "%#x",    "%#X",
        "%#010x", "%#.4x",   "%o",     "%#o",   "%#.0o", "%.0o", "%#5.3o", "%+u",   "% x",   "%d%%",
    };
    // INT_MIN is here because its magnitude does not fit in an int, so plain negation would
    // overflow.
    const int values[] = {0, 1, -1, 7, 42, -42, 255, 4096, 123456, INT_MAX, INT_MIN};
    for (const char* format : formats)
        for (int value : values)
            expect_like_glibc(format, value);
}

TEST(EslFormatter, LengthModifiersMatchGlibc)
{
    // The same 64-bit values are also read through "%ld" and "%zd", which relies on long and
    // size_t being 64 bits wide on the platform.
    const long long wide[] = {0, -1, 1LL << 40, LLONG_MAX, LLONG_MIN};
    for (const char* format : {"%lld", "%qd", "%ld", "%zd", "%llu", "%llx", "%lX", "%#llo", "%20lld", "%-+22lld|"})
        for (long long value : wide)
            expect_like_glibc(format, value);

    // The argument arrives as a full int and has to be cut to 16 bits: 70000 prints as 4464 (70000
    // - 65536) with "%hd", and 32768 as -32768.
    for (const char* format : {"%hd", "%hu", "%hx", "%+hd"})
        for (int value : {70000, -70000, 65535, -1, 32768})
            expect_like_glibc(format, value);

    // Widths and precisions from arguments; a negative width pads on the right.
    for (int width : {-7, -1, 0, 3, 9})
    {
        expect_like_glibc("%*d|", width, 42);
        expect_like_glibc("%-*d|", width, -42);
        // Adding 7 turns the widths -7 to 9 into precisions 0 to 16. Negative ones are kept out
        // because the formatter treats them differently from glibc.
        expect_like_glibc("%.*d|", width + 7, 42);
    }
}

TEST(EslFormatter, CharactersAndStringsMatchGlibc)
{
    const char* const formats[] = {"%s", "%10s|", "%-10s|", "%.2s", "%5.2s|", "%-5.2s|", "%.0s|", "%.20s", "%05s"};
    for (const char* format : formats)
        for (const char* value : {"abc", "", "hello world"})
            expect_like_glibc(format, value);

    // The formats with one conversion simply leave the second character unused.
    for (const char* format : {"%c", "%3c|", "%-3c|", "[%c%c]"})
        expect_like_glibc(format, 'x', 'y');
}

TEST(EslFormatter, FloatingPointMatchesGlibc)
{
    // Exact ties show the rounding rule: with "%.0f", 0.5, 1.5 and 2.5 give 0, 2 and 2, to the
    // even neighbour. 2.675 is stored slightly below its decimal value, so "%.2f" gives 2.67.
    // 999999.5 and 9.9999999 carry into a new leading digit, and -0.0 must keep its sign.
    const double values[] = {
        0.0,
        -0.0,
        1.0,
        -1.0,
        0.1,
        0.5,
        1.5,
        2.5,
        0.125,
        0.375,
        2.675,
        1.0 / 3,
        2.0 / 3,
        -123456.789,
        999999.5,
        9.9999999,
        0.000123456,
        1e-5,
        1e-10,
        1e15,
        1e16,
        123e18,
        DBL_MIN,
        4.9406564584124654e-324,
        DBL_MAX,
        1e300,
        -1e-300,
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(),
        -std::numeric_limits<double>::quiet_NaN(),
    };
    // The longest case stays within the digits kept: 123e18 with "%.40f" needs 21 + 40 = 61.
    const char* const fixed_formats[] = {"%f",       "%.0f", "%.1f", "%.2f",     "%.10f", "%#.0f",     "%12.4f|",
                                         "%-12.4f|", "%+f",  "% f",  "%012.3f|", "%.40f", "%-+014.2f|"};
    const char* const other_formats[] = {
        "%e",    "%.0e",  "%#.0e",  "%.3e",   "%E",   "%15.5e|", "%-15.5e|", "%+.2e", "%012.3e|",
        "%.60e", "%g",    "%G",     "%.0g",   "%.1g", "%.3g",    "%.10g",    "%.17g", "%#g",
        "%#.3g", "%10g|", "%-10g|", "%010g|", "%+g",  "% .4G",   "%#.0g",
    };
    // The size test below is written as a negated >=, so NaN, which fails every comparison, still
    // gets the fixed formats. Infinities skip them and are covered by the other formats alone.
    for (double value : values)
    {
        // Fixed notation of huge values runs past the 80 significant digits we keep.
        if (!(std::fabs(value) >= 1e30))
            for (const char* format : fixed_formats)
                expect_like_glibc(format, value);
        for (const char* format : other_formats)
            if (!(value == 999999.5 && std::strcmp(format, "%#g") == 0)) // see DifferencesFromStandardPrintf
                expect_like_glibc(format, value);
    }
}

TEST(EslFormatter, RandomDoublesMatchGlibc)
{
    // The fixed seed gives the same values on every run, so a failure can be repeated.
    std::mt19937_64 random(20240601);
    for (int i = 0; i < 3000; ++i)
    {
        // Random bits, rather than random numbers, spread the values over the whole exponent
        // range, including tiny ones. Patterns that are infinite or NaN are skipped.
        const ESL_UINT64 bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value))
            continue;
        expect_like_glibc("%.17g", value);
        expect_like_glibc("%.6e", value);
        expect_like_glibc("%g", value);
        // Values of every magnitude, and the ones fixed notation can show whole.
        const double moderate = std::ldexp(double(random() % 1000000), int(random() % 120) - 80);
        // The scale runs from 2^-80 to 2^39, so the value stays below about 5.5e17: at most 18
        // integer digits, which fixed notation shows without running out of kept digits.
        expect_like_glibc("%.3f", moderate);
        expect_like_glibc("%.12g", moderate);
        expect_like_glibc("%.0f", moderate);
    }
}

TEST(EslFormatter, AtMostEightySignificantDigits)
{
    // This asks for 101 significant digits. The sizes must still agree, so digits that are not
    // computed have to be filled in, not dropped.
    const std::string ours = esl_format("%.100e", 1.0 / 3);
    const std::string exact = glibc_format("%.100e", 1.0 / 3);
    ASSERT_EQ(ours.size(), exact.size());
    // "d." then 79 fraction digits make the 80 significant ones; glibc rounds
    // the 80th from the 81st, which here is below 5.
    EXPECT_EQ(ours.substr(0, 81), exact.substr(0, 81));
    // The first 81 characters hold 80 digits and the point. The remaining 100 - 79 = 21 fraction
    // digits are zeros, which puts the exponent at index 102.
    EXPECT_EQ(ours.substr(81, 21), std::string(21, '0'));
    EXPECT_EQ(ours.substr(102), "e-01");

    // The integer part of a huge value in fixed notation: the first 80 digits, then zeros.
    const std::string huge = esl_format("%.0f", DBL_MAX);
    EXPECT_EQ(huge.size(), 309u);
    // "%.79e" yields 80 digits with a point at index 1. Erasing the point and cutting off the
    // exponent leaves them in one row for comparison.
    EXPECT_EQ(huge.substr(0, 80), glibc_format("%.79e", DBL_MAX).erase(1, 1).substr(0, 80));
    EXPECT_EQ(huge.substr(80), std::string(309 - 80, '0'));
}

TEST(EslFormatter, DifferencesFromStandardPrintf)
{
    const char* const null_text = nullptr;
    EXPECT_EQ(esl_format("%s", null_text), "(null)");
    // The precision also applies to the replacement text, not just to a real string.
    EXPECT_EQ(esl_format("%.3s", null_text), "(nu");

    // A negative precision from an argument counts as 0.
    EXPECT_EQ(esl_format("[%.*d]", -1, 0), "[]");
    // Standard printf would ignore the negative precision and print the whole "abc".
    EXPECT_EQ(esl_format("[%.*s]", -5, "abc"), "[]");
    EXPECT_EQ(esl_format("[%.d][%.s]", 0, "abc"), "[][]");

    // Unknown conversions print themselves and take no argument.
    EXPECT_EQ(esl_format("%k%5y%F|%d", 7), "%k%y%F|7");
    EXPECT_EQ(esl_format("100%"), "100%");
    // The flag and the width are dropped along with the failed conversion, so nothing is padded.
    EXPECT_EQ(esl_format("%-5%|"), "%|");

    // glibc loses the kept zeros when %#g rounds up into a new exponent.
    EXPECT_EQ(esl_format("%#g", 999999.5), "1.00000e+06");
    // Here rounding to six digits also carries, but the new exponent 2 still calls for fixed
    // notation, and # keeps the three zeros.
    EXPECT_EQ(esl_format("%#g", 99.99999), "100.000");
}

TEST(EslFormatter, EdgeCasesOfTheEngine)
{
    // The precision cuts the text to "ab" first, and only then does the width add three spaces.
    EXPECT_EQ(esl_format("%5.2s", "abc"), "   ab");
    EXPECT_EQ(esl_format("%qd", ESL_INT64(-9000000000000000001LL)), "-9000000000000000001");
    EXPECT_EQ(esl_format("%qu", ESL_UINT64(18446744073709551615ULL)), "18446744073709551615");

    // All three start at -1 so that a skipped store would show. The counts are the characters
    // written so far, 2, 4 and 6, and the length modifier selects the type stored through the
    // pointer.
    int as_int = -1;
    short as_short = -1;
    long long as_long = -1;
    EXPECT_EQ(esl_format("ab%ncd%hnef%lln", &as_int, &as_short, &as_long), "abcdef");
    EXPECT_EQ(as_int, 2);
    EXPECT_EQ(as_short, 4);
    EXPECT_EQ(as_long, 6);
    // A null target is skipped rather than written through.
    EXPECT_EQ(esl_format("x%ny", static_cast<int*>(nullptr)), "xy");
}

TEST(EslFormatter, IPv4Forms)
{
    const unsigned loopback = 0x7F000001; // 127.0.0.1 in host order
    EXPECT_EQ(esl_format("%pa", loopback), "127.0.0.1");
    // The capital form starts from the lowest byte, which suits an address left in network order
    // on a little-endian machine.
    EXPECT_EQ(esl_format("%pA", loopback), "1.0.0.127");
    EXPECT_EQ(esl_format("%pa", 0xC0A80001u), "192.168.0.1");
    EXPECT_EQ(esl_format("%pa", 0u), "0.0.0.0");
    EXPECT_EQ(esl_format("%pa", 0xFFFFFFFFu), "255.255.255.255");
    EXPECT_EQ(esl_format("%12pa|%-12pa|", loopback, loopback), "   127.0.0.1|127.0.0.1   |");
    // The 0 flag still pads with spaces, and the precision cuts the finished text, even in the
    // middle of an address.
    EXPECT_EQ(esl_format("%012pa|%.5pa|", loopback, loopback), "   127.0.0.1|127.0|");
    EXPECT_EQ(esl_format("%pa:%d", loopback, 80), "127.0.0.1:80");
}

struct IPv6_Case
{
    const char* address; // as inet_pton reads it
    // What %pB and %pb must print. The two differ only for the ::ffff: row, where the small letter
    // leaves the prefix out.
    const char* with_B;
    const char* with_b;
};

TEST(EslFormatter, IPv6Forms)
{
    const IPv6_Case cases[] = {
        {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1", "2001:db8::1:0:0:1"},
        {"::", "::", "::"},
        {"::1", "::1", "::1"},
        {"1::", "1::", "1::"},
        {"fe80::1", "fe80::1", "fe80::1"},
        {"2001:db8:0:1:0:0:0:1", "2001:db8:0:1::1", "2001:db8:0:1::1"},
        {"1:0:1:0:1:0:1:0", "1:0:1:0:1:0:1:0", "1:0:1:0:1:0:1:0"},
        {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff",
         "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
        {"::ffff:10.1.2.3", "::ffff:10.1.2.3", "10.1.2.3"},
        {"::10.1.2.3", "::10.1.2.3", "::10.1.2.3"},
        {"::0.0.0.2", "::0.0.0.2", "::0.0.0.2"},
        {"0:0:0:0:1::", "::1:0:0:0", "::1:0:0:0"},
    };
    for (const IPv6_Case& c : cases)
    {
        unsigned char bytes[16];
        ASSERT_EQ(inet_pton(AF_INET6, c.address, bytes), 1) << c.address;
        EXPECT_EQ(esl_format("%pB", bytes), c.with_B) << c.address;
        EXPECT_EQ(esl_format("%pb", bytes), c.with_b) << c.address;
    }

    unsigned char bytes[16];
    ASSERT_EQ(inet_pton(AF_INET6, "2001:db8::1", bytes), 1);
    // The address has 11 characters, so width 15 adds four spaces in front, -13 adds two behind,
    // and precision 6 leaves "2001:d".
    EXPECT_EQ(esl_format("[%15pB][%-13pb][%.6pB]", bytes, bytes, bytes), "[    2001:db8::1][2001:db8::1  ][2001:d]");
    const unsigned char* const none = nullptr;
    EXPECT_EQ(esl_format("%pB", none), "(null)");
}

// Outside the IPv4 corners the text is the usual one, which inet_ntop also writes.
TEST(EslFormatter, IPv6MatchesInetNtop)
{
    std::mt19937 random(7);
    for (int i = 0; i < 2000; ++i)
    {
        unsigned char bytes[16];
        for (int g = 0; g < 8; ++g)
        {
            // A third of the groups are zero outright, and half of the others are below 16. Evenly
            // spread values would hardly ever produce zero runs or one-digit groups.
            const unsigned group = random() % 3 == 0 ? 0 : (random() % 2 ? random() % 0x10000 : random() % 16);
            bytes[2 * g] = (unsigned char)(group >> 8);
            bytes[2 * g + 1] = (unsigned char)group;
        }
        // The dotted IPv4 forms all begin with zero groups, so this bit keeps the two functions on
        // common ground.
        bytes[0] |= 0x20; // keep the first group non-zero
        char expected[INET6_ADDRSTRLEN];
        ASSERT_NE(inet_ntop(AF_INET6, bytes, expected, sizeof expected), nullptr);
        EXPECT_EQ(esl_format("%pB", bytes), expected);
    }
}

TEST(EslFormatter, PointerAndBogusForms)
{
    int object = 0;
    char expected[32];
    // The expected text is plain hexadecimal without the 0x that glibc's own %p writes.
    std::snprintf(expected, sizeof expected, "%lx", (unsigned long)(uintptr_t)&object);
    EXPECT_EQ(esl_format("%pp", static_cast<void*>(&object)), expected);
    EXPECT_EQ(esl_format("%20pp", static_cast<void*>(&object)), expected); // never padded
    EXPECT_EQ(esl_format("%pp", static_cast<void*>(nullptr)), "0");

    // An unknown letter or a non-letter takes its argument and says so.
    EXPECT_EQ(esl_format("%pZ %d", static_cast<void*>(&object), 7), "bogus %p 7");
    // The character right after p is always the form, so 5 is not a width here. The argument is
    // used up, otherwise %d would read the pointer.
    EXPECT_EQ(esl_format("%p5%d", static_cast<void*>(&object), 7), "bogus %p7");
    // A p at the very end ends the formatting.
    EXPECT_EQ(esl_format("ab%p", static_cast<void*>(&object)), "ab");
}

TEST(EslFormatter, SnprintfResult)
{
    char text[16];
    std::memset(text, 'x', sizeof text);
    // With size 0 nothing is written, not even a terminator, and the result is 0 where standard
    // snprintf reports the length needed.
    EXPECT_EQ(esl_snprintf(text, 0, "abc"), 0);
    EXPECT_EQ(text[0], 'x');

    // Cut: size - 1 characters, the terminator, and size as the result.
    EXPECT_EQ(esl_snprintf(text, 10, "%s%d", "hello world", 7), 10);
    EXPECT_STREQ(text, "hello wor");
    EXPECT_EQ(text[10], 'x');

    // Nine characters and the terminator fill the ten bytes. A result below the size is what tells
    // a caller that nothing was cut.
    EXPECT_EQ(esl_snprintf(text, 10, "%s", "123456789"), 9); // fits exactly
    EXPECT_STREQ(text, "123456789");
    EXPECT_EQ(esl_snprintf(text, 1, "%d", 5), 1);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(esl_snprintf(text, 1, ""), 0);

    // Results can be added up without leaving the buffer.
    char line[12];
    // The first call uses 10 of 12 bytes. The second has room for "m" and the terminator and
    // returns its size, 2, so the sum stops at 12 and a further call would get size 0.
    int used = esl_snprintf(line, sizeof line, "%s", "[12:00:00]");
    used += esl_snprintf(line + used, sizeof line - used, "%s", "message");
    EXPECT_EQ(used, 12);
    EXPECT_STREQ(line, "[12:00:00]m");
}

// A growing string: each flush moves the written part into `text`.
struct Growing_Buffer
{
    // Must stay the first member: grow() receives its address and casts it back to the whole
    // struct.
    esl_output_buffer buffer;
    // Kept very small so that conversions are split across flushes.
    char chunk[7];
    std::string text;
    int flushes = 0;
    // The flush count starts at 0 and only rises, so -1 never matches and means no limit.
    int stop_after = -1; // flushes allowed before answering stop
};

int grow(esl_output_buffer* buffer)
{
    Growing_Buffer& growing = *reinterpret_cast<Growing_Buffer*>(buffer);
    // The count includes the refused call. With stop_after at 1, the first flush moves its chunk
    // and the second answers stop before moving anything.
    if (growing.flushes++ == growing.stop_after)
        return 1;
    growing.text.append(growing.chunk, size_t(buffer->cur - growing.chunk));
    // Without this reset the formatter would find no room after the flush.
    buffer->cur = growing.chunk;
    return 0;
}

int format_into(Growing_Buffer& growing, const char* format, ...)
{
    // Only the chunk is reset. Text and flush count carry on, so each check starts with a fresh
    // Growing_Buffer.
    growing.buffer = esl_output_buffer{growing.chunk, growing.chunk + sizeof growing.chunk};
    va_list args;
    va_start(args, format);
    const int result = esl_vformatter(grow, &growing.buffer, format, args);
    va_end(args);
    // The callback runs when room is needed, not at the end, so the last part is collected here,
    // also after a stop.
    growing.text.append(growing.chunk, size_t(growing.buffer.cur - growing.chunk));
    return result;
}

TEST(EslFormatter, FlushCallbackGrowsTheOutput)
{
    const std::string long_text(300, 'q');
    Growing_Buffer growing;
    int position = 0;
    const int result =
        format_into(growing, "%s|%08.3f|%n%pa|%-20s|", long_text.c_str(), -3.14159, &position, 0x0A000001u, "end");
    const std::string expected = long_text + "|-003.142|10.0.0.1|end                 |";
    EXPECT_EQ(growing.text, expected);
    EXPECT_EQ(result, int(expected.size()));
    // %n counts the whole output and not just the current chunk: 300 + 1 + 8 + 1 = 310.
    EXPECT_EQ(position, 310);
    // The 340 characters need about 48 flushes of seven. The bound is loose so as not to fix the
    // exact number.
    EXPECT_GT(growing.flushes, 40);
}

int format_with(esl_flush_callback flush, esl_output_buffer* buffer, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = esl_vformatter(flush, buffer, format, args);
    va_end(args);
    return result;
}

TEST(EslFormatter, StopFromTheCallback)
{
    Growing_Buffer growing;
    growing.stop_after = 1;
    // Of the 20 characters, seven are moved by the first flush and seven fill the chunk again
    // before the stop, which makes 14.
    EXPECT_EQ(format_into(growing, "%s", "0123456789abcdefghij"), -1);
    // The output so far stays: one chunk moved, one full chunk left in place.
    EXPECT_EQ(growing.text, "0123456789abcd");

    // No callback: the engine stops quietly at the end of the buffer.
    char small[4];
    esl_output_buffer buffer{small, small + sizeof small};
    // Running out of room without a callback is no error: the result is the number of characters
    // stored. No terminator is added, so the check below names the length.
    EXPECT_EQ(format_with(nullptr, &buffer, "abcdef"), 4);
    EXPECT_EQ(std::string(small, 4), "abcd");
}

// Says to go on but leaves the buffer full, which breaks the agreement that a flush makes room.
int answer_without_room(esl_output_buffer*)
{
    return 0;
}

TEST(EslFormatter, CallbackWithoutRoomStops)
{
    char small[3];
    esl_output_buffer buffer{small, small + sizeof small};
    // The formatter has to check for room again after the callback, or it would write past the end
    // or ask forever. The three characters already stored remain.
    EXPECT_EQ(format_with(answer_without_room, &buffer, "abcdef"), -1);
    EXPECT_EQ(buffer.cur, small + sizeof small);
}

TEST(EslFormatter, FprintfStagesThroughTheStream)
{
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    const std::string long_text(1500, 'z');
    const int written = esl_fprintf(file, "<%s>%d%pa", long_text.c_str(), 42, 0x7F000001u);
    const std::string expected = "<" + long_text + ">42127.0.0.1";
    EXPECT_EQ(written, int(expected.size()));

    // A stream needs repositioning between writing and reading, and the text is wanted from its
    // start.
    std::rewind(file);
    // Ten spare bytes let surplus output show up as a longer text instead of going unnoticed.
    std::string read_back(expected.size() + 10, '\0');
    read_back.resize(std::fread(read_back.data(), 1, read_back.size(), file));
    EXPECT_EQ(read_back, expected);
    std::fclose(file);
}

struct Point
{
    int x;
    int y;
};

// The length works both ways: on entry it holds the room in the work area, on return the length of
// the text. The text may be in the work area or, as for null, a constant that outlives the call.
const char* format_point(const void* value, char* work, size_t* length)
{
    // Null is passed on to the extension, so the function has to deal with it before reading the
    // point.
    if (!value)
    {
        *length = 6;
        return "(null)";
    }
    const Point* point = static_cast<const Point*>(value);
    *length = size_t(std::snprintf(work, *length, "(%d,%d)", point->x, point->y));
    return work;
}

const char* format_other(const void*, char* work, size_t* length)
{
    *length = 5;
    return "other";
}

TEST(EslFormatter, RegisteredExtension)
{
    esl_register_vformatter_extension('W', format_point);

    const Point point{3, -4};
    const Point* const none = nullptr;
    EXPECT_EQ(esl_format("at %pW!", &point), "at (3,-4)!");
    // Width, minus flag and precision are applied to the text the extension returns, so the
    // function need not know them. "(3,-4)" has six characters and gets three spaces for width 9.
    EXPECT_EQ(esl_format("[%9pW][%-9pW][%.4pW]", &point, &point, &point), "[   (3,-4)][(3,-4)   ][(3,-]");
    EXPECT_EQ(esl_format("%pW", none), "(null)");

    // The first function stays; the refusal is written to standard error.
    testing::internal::CaptureStderr();
    esl_register_vformatter_extension('W', format_other);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Extension 'W' already registered\n");
    EXPECT_EQ(esl_format("%pW", &point), "(3,-4)");
}

TEST(EslFormatter, RefusedAndBuiltInLetters)
{
    // The refusal names the character code, 49 for '1' and 91 for '['. The bracket comes right
    // after 'Z' in ASCII, so it tests the edge of the letter range.
    testing::internal::CaptureStderr();
    esl_register_vformatter_extension('1', format_other);
    esl_register_vformatter_extension('[', format_other);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Attempt to register bogus 49 vformatter extension\n"
                                                      "Attempt to register bogus 91 vformatter extension\n");
    EXPECT_EQ(esl_format("%p1", static_cast<void*>(nullptr)), "bogus %p");

    // The built-in letters are decided before the table is consulted.
    esl_register_vformatter_extension('a', format_other);
    esl_register_vformatter_extension('p', format_other);
    EXPECT_EQ(esl_format("%pa %pp", 0x7F000001u, reinterpret_cast<void*>(0xbeef)), "127.0.0.1 beef");
}

} // namespace

namespace {

const char* format_late(const void*, char* work, size_t* length)
{
    *length = 4;
    return "late";
}

// Formatting threads may run while a module registers its letter.
TEST(EslFormatter, RegistrationWhileFormatting)
{
    // Until the registration is seen the letter is unknown, so both texts are right at any moment,
    // but nothing in between is.
    std::thread reader([] {
        for (int i = 0; i < 2000; ++i)
        {
            const std::string text = esl_format("%pV", static_cast<void*>(nullptr));
            ASSERT_TRUE(text == "late" || text == "bogus %p") << text;
        }
    });
    esl_register_vformatter_extension('V', format_late);
    // The thread must be joined before its object is destroyed. The check after it runs in the
    // registering thread, where the new letter has to be in effect.
    reader.join();
    EXPECT_EQ(esl_format("%pV", static_cast<void*>(nullptr)), "late");
}

} // namespace
