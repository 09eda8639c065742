/*
 * Checks the INI parser functions and the ESL_INI_File class built on the same format. The parser
 * tests feed text from memory and compare the multi-string buffers that come back, including
 * buffers too small for everything. The class tests load text in different modes, look up sections
 * and entries without regard to letter case, and save them again. Tests that need real files use a
 * fixture that gives each one its own temporary folder, where they check the exact bytes written,
 * the permissions, and that a failed save leaves the old file alone.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "esl/esl_ini_file.h"
#include "esl/esl_ini_parser.h"
#include "common/temp_folder.h"

namespace {

// The texts of a multi-string buffer.
std::vector<std::string> texts_of(const char* buffer)
{
    std::vector<std::string> texts;
    // Each text ends in a zero and an empty text ends the buffer, so "a=1\0b=2\0\0" yields two
    // texts. Without that closing zero the loop would run past the end.
    for (const char* p = buffer; *p; p += std::strlen(p) + 1)
        texts.emplace_back(p);
    return texts;
}

std::vector<std::string> read_section(const std::string& file, const char* name, size_t size = 256)
{
    // Filled with 'x' so that a missing closing zero shows up. The returned length does not count
    // that zero, so it must stand at buffer[written]; size has to be at least 1.
    std::vector<char> buffer(size, 'x');
    const size_t written = esl_ini_read_section(file.data(), file.size(), name, buffer.data(), buffer.size());
    EXPECT_EQ(buffer[written], '\0');
    return texts_of(buffer.data());
}

std::vector<std::string> section_names(const std::string& file, size_t size = 256)
{
    std::vector<char> buffer(size, 'x');
    const size_t written = esl_ini_read_section_names(file.data(), file.size(), buffer.data(), buffer.size());
    EXPECT_EQ(buffer[written], '\0');
    return texts_of(buffer.data());
}

// A null section gives an empty list, so a failed lookup shows up as a mismatch instead of a
// crash.
std::vector<std::string> entries_of(const ESL_INI_File_Section* section)
{
    std::vector<std::string> entries;
    for (size_t i = 0; section && i < section->entries().size(); ++i)
        entries.emplace_back(section->entries()[i].c_str());
    return entries;
}

std::vector<std::string> names_of(const ESL_INI_File& ini)
{
    std::vector<std::string> names;
    for (size_t i = 0; i < ini.section_count(); ++i)
        names.emplace_back(ini.section_at(i)->name().c_str());
    return names;
}

using Texts = std::vector<std::string>;

TEST(EslIniParser, OddLinesOfTheGrammar)
{
    const char* const lines[] = {
        "QJNTimeQuantum = 7 ", // the value keeps its trailing blank
        "=starts with equals", "a==b",   "  a = b = c", "no equals here",   "; comment = kept",
        "\tkey\t=\tv",         "empty=", "   ",         "  [indented] = y", "# hash",
    };
    // The key is trimmed on both sides, the value only at its front, and the first equals sign
    // splits them: "  a = b = c" becomes "a=b = c". Lines without an equals sign or without a key
    // are dropped. A semicolon does not start a comment, and an indented bracket is part of a key.
    const Texts expected = {
        "QJNTimeQuantum=7 ", "a==b", "a=b = c", "; comment=kept", "key=v", "empty=", "[indented]=y"};
    for (const char* line_end : {"\n", "\r\n", "\r", "\n\n\r\n"})
    {
        std::string file = std::string("[S]") + line_end;
        for (const char* line : lines)
            file += std::string(line) + line_end;
        // The last line has no line end, so the end of the text must finish an entry too.
        file += "[T]" + std::string(line_end) + "t=1";
        EXPECT_EQ(read_section(file, "S"), expected) << "line end " << int(line_end[0]);
        EXPECT_EQ(read_section(file, "T"), Texts{"t=1"});
    }
}

TEST(EslIniParser, SectionNames)
{
    const std::string file = "k=v\n[Net]\n[ Net ]\n[]\n[unclosed\n[Net]x\nx=1\n  [indented]\n[Last]trailing";
    // Names keep their inner blanks and repeat if the file repeats them, and text after the
    // bracket is ignored. Empty, unclosed and indented headers give no name.
    EXPECT_EQ(section_names(file), (Texts{"Net", " Net ", "Net", "Last"}));

    // A name that does not fit is dropped; the closing zero always has room.
    EXPECT_EQ(section_names("[abc]\n[defg]\n[h]", 7), (Texts{"abc", "h"}));
    // "abc" takes 4 bytes with its terminator and the closing zero a fifth, one more than there
    // is. In the 7 bytes above, "abc" and "h" take 4 + 2 and the closing zero the last.
    EXPECT_EQ(section_names("[abc]", 4), Texts{});
    char untouched = 'x';
    EXPECT_EQ(esl_ini_read_section_names("[a]", 3, &untouched, 0), 0u);
    EXPECT_EQ(untouched, 'x');
}

TEST(EslIniParser, SectionHeaderMatching)
{
    // The unclosed "[nEt" is no match although it comes first, and "Netw" below shows that a mere
    // prefix of a name does not match either.
    const std::string file = "[Network]\nn=1\n[ Net ]\nb=1\n[nEt\nu=1\n[nEt]\na=1\n[Net]\nsecond=1\n";
    EXPECT_EQ(read_section(file, "NET"), Texts{"a=1"}); // the first match, letter case aside
    EXPECT_EQ(read_section(file, "Network"), Texts{"n=1"});
    EXPECT_EQ(read_section(file, " net "), Texts{"b=1"});
    EXPECT_EQ(read_section(file, "Missing"), Texts{});
    EXPECT_EQ(read_section(file, "Netw"), Texts{});
    // The two bytes differ by 0x20, just as ASCII upper and lower case do, so folding by that bit
    // alone would wrongly match them.
    EXPECT_EQ(read_section("[\xC4]\na=1\n", "\xE4"), Texts{}); // only ASCII letters fold
}

TEST(EslIniParser, FullBufferDropsOnlyTheLinesThatDoNotFit)
{
    const std::string file = "[S]\nlongkey=longvalue\na=1\nb=2\nanotherlong=x\nc=3\n";
    // 10 bytes: "a=1", "b=2" and the closing zero; the long lines are dropped.
    EXPECT_EQ(read_section(file, "S", 10), (Texts{"a=1", "b=2"}));
    // An entry whose terminator no longer fits is dropped as well.
    EXPECT_EQ(read_section(file, "S", 4), Texts{});
    // "a=1" needs 3 characters, its terminator and the closing zero, so 5 bytes are the least that
    // can hold it.
    EXPECT_EQ(read_section(file, "S", 5), Texts{"a=1"});
    EXPECT_EQ(read_section(file, "S", 1), Texts{});
}

TEST(EslIniParser, LeadingKeys)
{
    const std::string file = "a=1\n  b = 2\n[S]\nc=3\n";
    char buffer[64];
    const size_t written = esl_ini_read_leading_keys(file.data(), file.size(), buffer, sizeof buffer);
    // Two entries of 3 characters, each with its terminator, make 8; the closing zero is not
    // counted. Reading stops at the first header, so c=3 is left out.
    EXPECT_EQ(written, 8u);
    EXPECT_EQ(texts_of(buffer), (Texts{"a=1", "b=2"}));
}

TEST(EslIniParser, FileAndBufferStreams)
{
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::fputs("[S]\r\nkey = value\r\n", file);
    std::rewind(file);
    char buffer[64];
    EXPECT_EQ(esl_ini_read_section(file, "s", buffer, sizeof buffer), 10u);
    EXPECT_STREQ(buffer, "key=value");
    std::fclose(file);

    const char text[] = "ab";
    // The range ends before the array's own zero, so -1 after 'b' comes from reaching end_, not
    // from a character read.
    ini_memory_range range{text, text + 2};
    buffer_stream stream(&range);
    EXPECT_EQ(stream.get_char(), 'a');
    stream.unget_char('a');
    EXPECT_EQ(stream.get_char(), 'a');
    EXPECT_EQ(stream.get_char(), 'b');
    EXPECT_EQ(stream.get_char(), -1);
}

TEST(EslIniParserDeathTest, BufferStreamAssertions)
{
    EXPECT_DEATH(buffer_stream(nullptr), "Condition: .*'buf_'");
    const char text[] = "ab";
    // The current position lies beyond the end, which the constructor must refuse, as reading from
    // there would never meet end_.
    ini_memory_range beyond{text + 2, text};
    EXPECT_DEATH(buffer_stream{&beyond}, "buf_->cur_ <= buf_->end_");
    ini_memory_range range{text, text + 2};
    // unget_char() steps back over the character just read and demands the same one; 'a' was read,
    // so 'z' must abort.
    EXPECT_DEATH(
        {
            buffer_stream stream(&range);
            stream.get_char();
            stream.unget_char('z');
        },
        "\\*buf_->cur_ == \\(char\\)ch");
}

TEST(EslIniFile, ValuesAreKeptVerbatim)
{
    const std::string file = "[Net]\nQJNTimeQuantum = 7 \n";
    ESL_INI_File ini;
    // Mode 2 is used here with a section present; the lookups that follow ignore letter case for
    // both section and key.
    ini.load(file.data(), file.size(), 2);
    ESL_INI_File_Section* net = ini.find_section("net");
    ASSERT_NE(net, nullptr);
    EXPECT_STREQ(net->entries().get_value("qjntimequantum").c_str(), "7 ");
    EXPECT_STREQ(net->entries().get_value("missing").c_str(), "");
}

TEST(EslIniFile, NamesWithBlanksAndDuplicates)
{
    ESL_INI_File ini;
    const std::string blanks = "[ Net ]\na=1\n";
    ini.load(blanks.data(), blanks.size(), 1);
    EXPECT_EQ(ini.find_section("Net"), nullptr);
    EXPECT_NE(ini.find_section(" NET "), nullptr);

    const std::string twice = "[Net]\na=1\n[Other]\nb=2\n[NET]\na=2\nc=3\n";
    // Loading again replaces the earlier content. A repeated name keeps its first place and first
    // entries: neither a=2 nor c=3 from [NET] is merged in.
    ini.load(twice.data(), twice.size(), 1);
    EXPECT_EQ(names_of(ini), (Texts{"Net", "Other"}));
    EXPECT_EQ(entries_of(ini.find_section("net")), Texts{"a=1"});
}

TEST(EslIniFile, LeadingKeysByMode)
{
    const std::string mixed = "k=v\n[S]\na=1\n";
    const std::string keys_only = "k=v\nx = y\n";
    // Mode 0 keeps the leading keys in a section of their own, placed after the named ones. Mode 2
    // keeps them only when the file has no section, and modes 1 and 3 drop them in both files.
    const struct
    {
        const std::string* file;
        int mode;
        Texts names;
    } cases[] = {
        {&mixed, 0, {"S", ""}}, {&mixed, 1, {"S"}},  {&mixed, 2, {"S"}},    {&mixed, 3, {"S"}},
        {&keys_only, 0, {""}},  {&keys_only, 1, {}}, {&keys_only, 2, {""}}, {&keys_only, 3, {}},
    };
    for (const auto& c : cases)
    {
        ESL_INI_File ini;
        ini.load(c.file->data(), c.file->size(), c.mode);
        EXPECT_EQ(names_of(ini), c.names) << *c.file << " mode " << c.mode;
    }

    ESL_INI_File ini;
    ini.load(keys_only.data(), keys_only.size(), 2);
    EXPECT_EQ(entries_of(ini.find_section("")), (Texts{"k=v", "x=y"}));
}

// Exits with 0 when the save failed, as it must once the limit is reached.
[[noreturn]] void save_with_file_size_limit(const ESL_INI_File& ini, const std::string& target, rlim_t bytes)
{
    // By default SIGXFSZ ends the process; when it is ignored, the write past the limit fails with
    // an error that save() can report.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, bytes};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // _Exit skips exit handlers and stream flushing, which belong to the parent's test run and not
    // to this child.
    std::_Exit(ini.save(target.c_str()) ? 1 : 0);
}

// Gives each test a new folder and removes it afterwards, so that files_in_dir() counts only what
// the test itself left there.
class EslIniFileOnDisk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp() writes the final name over the X's, so the pattern must be a modifiable
        // string; dir_ is set only once the folder exists.
        std::string pattern = temporary_root() + "/esl_ini_test.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }

    // A test may stop at a failed assertion while the folder is read-only, so write permission is
    // restored before its files are removed.
    void TearDown() override
    {
        ::chmod(dir_.c_str(), 0700);
        std::filesystem::remove_all(dir_);
    }

    std::string path(const char* name) const { return dir_ + "/" + name; }

    static std::string contents(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    static void write(const std::string& file, const std::string& text)
    {
        // The temporary stream closes at the end of the statement, so the text is in the file when
        // write() returns.
        std::ofstream(file, std::ios::binary) << text;
    }

    size_t files_in_dir() const
    {
        return size_t(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()));
    }

    std::string dir_;
};

TEST_F(EslIniFileOnDisk, EmptyAndMissingFiles)
{
    ESL_INI_File ini;
    const ESL_String_List none;
    // Put in first to show that loading a missing file empties the object instead of keeping what
    // it held.
    ini.set_section("stale", none);
    ini.load(path("missing.ini").c_str(), 0);
    EXPECT_EQ(ini.section_count(), 0u);

    write(path("empty.ini"), "");
    ini.load(path("empty.ini").c_str(), 0);
    EXPECT_EQ(ini.section_count(), 0u);

    ASSERT_TRUE(ini.save(path("saved.ini").c_str()));
    EXPECT_EQ(contents(path("saved.ini")), "\n");
}

TEST_F(EslIniFileOnDisk, LastLineWithoutLineEnd)
{
    write(path("short.ini"), "a=1");
    ESL_INI_File ini;
    ini.load(path("short.ini").c_str(), 2);
    EXPECT_EQ(entries_of(ini.find_section("")), Texts{"a=1"});

    write(path("section.ini"), "[S]\nb=2");
    ini.load(path("section.ini").c_str(), 2);
    EXPECT_EQ(entries_of(ini.find_section("S")), Texts{"b=2"});
}

TEST_F(EslIniFileOnDisk, SaveAndLoadRoundTrip)
{
    ESL_INI_File ini;
    ESL_String_List net;
    net.push("QJNTimeQuantum=7 ");
    ESL_String_List other;
    other.push("a=b = c");
    // Has no equals sign, so save() must add one: the parser drops lines without it and the entry
    // would be lost on loading.
    other.push("bare");
    ini.set_section("Net", net);
    ini.set_section("Other", other);
    ini.set_section("Old", net);
    // Setting an existing name replaces that section in place.
    ini.set_section("OTHER", other);
    EXPECT_EQ(names_of(ini), (Texts{"Net", "OTHER", "Old"}));
    EXPECT_EQ(ini.section_at(3), nullptr);

    ASSERT_TRUE(ini.save(path("config.ini").c_str()));
    EXPECT_EQ(contents(path("config.ini")),
              "[Net]\nQJNTimeQuantum=7 \n[OTHER]\na=b = c\nbare=\n[Old]\nQJNTimeQuantum=7 \n\n");

    ESL_INI_File loaded;
    loaded.load(path("config.ini").c_str(), 2);
    EXPECT_EQ(names_of(loaded), names_of(ini));
    EXPECT_EQ(entries_of(loaded.find_section("other")), (Texts{"a=b = c", "bare="}));

    ESL_String_List entries;
    // get_entries() must clear the list first, whether or not the section is found; otherwise this
    // entry would survive.
    entries.push("left over");
    EXPECT_TRUE(loaded.get_entries("net", entries));
    EXPECT_EQ(entries.size(), 1u);
    EXPECT_STREQ(entries[0].c_str(), "QJNTimeQuantum=7 ");
    EXPECT_FALSE(loaded.get_entries("missing", entries));
    EXPECT_TRUE(entries.empty());
}

TEST_F(EslIniFileOnDisk, OnlyTheLeadingKeysAreWrittenWithoutHeader)
{
    write(path("keys.ini"), "k = v\n");
    ESL_INI_File ini;
    ini.load(path("keys.ini").c_str(), 0);
    ASSERT_TRUE(ini.save(path("keys.ini").c_str()));
    EXPECT_EQ(contents(path("keys.ini")), "k=v\n\n");
}

TEST_F(EslIniFileOnDisk, SaveReplacesAndKeepsPermissions)
{
    write(path("config.ini"), "[Old]\nx=1\n");
    // A mode set by hand, so that the check below does not depend on the umask and shows that the
    // replaced file's mode carries over.
    ASSERT_EQ(::chmod(path("config.ini").c_str(), 0640), 0);
    ESL_INI_File ini;
    ESL_String_List entries;
    entries.push("y=2");
    ini.set_section("New", entries);
    ASSERT_TRUE(ini.save(path("config.ini").c_str()));
    EXPECT_EQ(contents(path("config.ini")), "[New]\ny=2\n\n");
    struct stat status;
    ASSERT_EQ(::stat(path("config.ini").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(files_in_dir(), 1u); // no temporary file left behind
}

TEST_F(EslIniFileOnDisk, FailedSaveLeavesTheOldFile)
{
    const std::string old_text = "[Old]\nx=1\n";
    write(path("config.ini"), old_text);
    ESL_INI_File ini;
    ESL_String_List entries;
    entries.push("y=2");
    ini.set_section("New", entries);

    // A folder that is a file cannot hold the new one.
    EXPECT_FALSE(ini.save(path("config.ini/inner.ini").c_str()));

    if (::geteuid() != 0) // permissions do not stop the super-user
    {
        // Without write permission on the folder no new file can be created in it, so the save has
        // to fail before the old file is touched.
        ASSERT_EQ(::chmod(dir_.c_str(), 0500), 0);
        EXPECT_FALSE(ini.save(path("config.ini").c_str()));
        // Restored so that the later failure comes from the size limit and not from the folder.
        ASSERT_EQ(::chmod(dir_.c_str(), 0700), 0);
        EXPECT_EQ(contents(path("config.ini")), old_text);
    }

    // A write that fails half-way (the file size limit) reports false, leaves
    // the old file as it was and removes the partial file. The limit is set in
    // a child process so that it cannot touch the rest of the tests.
    std::string big_value(4096, 'v');
    // The entry takes 4100 bytes, well over the limit of 1024 set below, so the save cannot
    // complete.
    entries.push(("big=" + big_value).c_str());
    ini.set_section("New", entries);
    const std::string target = path("config.ini");
    EXPECT_EXIT(save_with_file_size_limit(ini, target, 1024), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(contents(target), old_text);
    EXPECT_EQ(files_in_dir(), 1u);
}

} // namespace
