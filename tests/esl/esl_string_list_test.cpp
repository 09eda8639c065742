/*
 * Tests a string list through the forms it can be converted to and from: zero-separated
 * multi-strings, lines of a text file and key=value entries. The tests fill a list from literals,
 * run one operation and turn the list back into standard strings, so a whole list is compared at
 * once with its expected content. Where buffers should be shared instead of copied, the tests
 * compare addresses. The file tests write to a temporary file that the fixture creates and
 * removes.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "esl/esl_string_list.h"
#include "common/temp_folder.h"

namespace {

std::vector<std::string> entries(const ESL_String_List& list)
{
    std::vector<std::string> out;
    // Passing the stored length along with the pointer makes a wrong length show up in the
    // comparison, even when the characters are right.
    for (size_t i = 0; i < list.size(); ++i)
        out.emplace_back(list[i].c_str(), list[i].length());
    return out;
}

void fill(ESL_String_List& list, const std::vector<const char*>& texts)
{
    for (const char* t : texts)
        list.push(t);
}

TEST(EslStringList, PushSharesAndPushPairBuildsKeyValue)
{
    ESL_String shared("abc");
    ESL_String_List list;
    list.push(shared);
    EXPECT_EQ(shared.c_str(), list[0].c_str());
    list.push_pair("key", "value");
    EXPECT_STREQ("key=value", list[1].c_str());
    EXPECT_EQ(9u, list[1].length());
    list.clear();
    EXPECT_TRUE(list.empty());
    // Back to one holder: clear() has released the list's share of the buffer.
    EXPECT_EQ(1, shared.ref_count());
}

TEST(EslStringList, MultiStringRoundTrip)
{
    const char buffer[] = "one\0two\0\0ignored\0";
    ESL_String_List list;
    list.push("stale");
    // The empty entry after "two" ends the list, so "ignored" is not read, and the earlier "stale"
    // is replaced, not kept.
    list.from_multi_string(buffer, sizeof buffer);
    EXPECT_EQ((std::vector<std::string>{"one", "two"}), entries(list));

    // 3 + 1 bytes for "one", 3 + 1 for "two" and 1 for the closing zero make 9.
    ASSERT_EQ(9u, list.multi_string_size());
    char out[9];
    EXPECT_EQ(9u, list.to_multi_string(out, sizeof out));
    EXPECT_EQ(0, std::memcmp(out, "one\0two\0", 9));

    ESL_String_List back;
    back.from_multi_string(out, sizeof out);
    EXPECT_TRUE(back.equals(list));
}

TEST(EslStringList, MultiStringReadingStopsAtTheEndOfTheBuffer)
{
    ESL_String_List list;
    // Five bytes leave out the literal's own terminator, so "cd" is ended by the buffer size
    // alone.
    list.from_multi_string("ab\0cd", 5);
    EXPECT_EQ((std::vector<std::string>{"ab", "cd"}), entries(list));
    list.from_multi_string("ab", 0);
    EXPECT_TRUE(list.empty());
}

TEST(EslStringList, MultiStringWritingCutsTheEntryThatDoesNotFit)
{
    ESL_String_List list;
    fill(list, {"one", "three"});
    char out[8];
    // The fill byte shows where writing stopped: the eighth byte must still be 'x'.
    std::memset(out, 'x', sizeof out);
    // "one" and its zero take 4 of the 7 bytes; the last byte is kept for a zero, which leaves
    // room for "th". No second closing zero fits, so the reader below relies on the size 7 to find
    // the end.
    EXPECT_EQ(7u, list.to_multi_string(out, 7));
    EXPECT_EQ(0, std::memcmp(out, "one\0th\0x", 8));

    ESL_String_List cut;
    cut.from_multi_string(out, 7);
    EXPECT_EQ((std::vector<std::string>{"one", "th"}), entries(cut));

    // With one byte there is room only for the zero; with none, nothing is written.
    EXPECT_EQ(1u, list.to_multi_string(out, 1));
    EXPECT_EQ('\0', out[0]);
    EXPECT_EQ(0u, list.to_multi_string(out, 0));
}

TEST(EslStringList, EmptyEntryIsALoneZeroAndNotCountedInTheSize)
{
    ESL_String_List list;
    fill(list, {"", "a"});
    // The size adds 2 bytes for "a" and 1 for the closing zero. Writing also puts out the zero of
    // the empty entry, which makes 4.
    EXPECT_EQ(3u, list.multi_string_size());
    char out[4];
    EXPECT_EQ(4u, list.to_multi_string(out, sizeof out));
    EXPECT_EQ(0, std::memcmp(out, "\0a\0\0", 4));
}

class EslStringListFile : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string name = temporary_root() + "/esl_string_list_XXXXXX";
        // mkstemp writes the chosen name over the X's in place, so it needs the string's writable
        // buffer.
        int fd = ::mkstemp(name.data());
        ASSERT_GE(fd, 0);
        ::close(fd);
        path_ = name;
    }
    void TearDown() override { ::unlink(path_.c_str()); }

    void write(const std::string& text)
    {
        FILE* f = std::fopen(path_.c_str(), "wb");
        ASSERT_NE(nullptr, f);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }

    std::string path_;
};

TEST_F(EslStringListFile, LoadLinesSplitsAtEveryLineEnd)
{
    // CR, LF and CR LF each count as one line end. In "a\n\r\nb" the LF ends "a" and the CR LF
    // ends an empty line. A line end at the very end of the file opens no further line, so "a\n\n"
    // gives two entries, not three.
    struct Case
    {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb\nc", {"a", "b", "c"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\n\r\nb", {"a", "", "b"}},
        {"a\r\rb", {"a", "", "b"}},
        {"a\n\n", {"a", ""}},
        {"\n", {""}},
    };
    for (const Case& c : cases)
    {
        write(c.text);
        ESL_String_List list;
        ASSERT_TRUE(list.load_lines(path_.c_str()));
        EXPECT_EQ(c.lines, entries(list)) << testing::PrintToString(c.text);
    }
}

TEST_F(EslStringListFile, LoadLinesOfAMissingFileKeepsTheList)
{
    ESL_String_List list;
    list.push("kept");
    EXPECT_FALSE(list.load_lines((path_ + ".missing").c_str()));
    EXPECT_EQ((std::vector<std::string>{"kept"}), entries(list));
}

TEST(EslStringList, JoinLinesEndsEveryEntryWithCrLf)
{
    ESL_String_List list;
    EXPECT_STREQ("", list.join_lines().c_str());
    fill(list, {"a", "", "b"});
    EXPECT_STREQ("a\r\n\r\nb\r\n", list.join_lines().c_str());
}

TEST(EslStringList, FindAppendAndRemoveAt)
{
    ESL_String_List list;
    fill(list, {"a", "b"});
    ESL_String_List more;
    fill(more, {"c", "b"});
    list.append(more);
    // Equal addresses show that append shares the buffers of the other list.
    EXPECT_EQ(more[0].c_str(), list[2].c_str());
    // The list is now a, b, c, b, and the search returns the first match. It compares whole
    // entries and respects case, unlike the key lookup of get_value.
    EXPECT_EQ(1u, list.find("b"));
    EXPECT_EQ(ESL_String_List::npos, list.find("B"));
    EXPECT_EQ(ESL_String_List::npos, list.find("bb"));
    list.remove_at(1);
    EXPECT_EQ((std::vector<std::string>{"a", "c", "b"}), entries(list));
    EXPECT_EQ(2u, list.find("b"));
}

TEST(EslStringListDeathTest, IndexBeyondTheSizeIsFatal)
{
    ESL_String_List list;
    list.push("a");
    // Index 1 equals the size of this one-entry list, which makes it the smallest invalid index.
    EXPECT_DEATH(list.remove_at(1), "index < size_");
    EXPECT_DEATH(list.key_at(1), "index < size_");
    EXPECT_DEATH(list.value_at(5), "index < size_");
}

TEST(EslStringList, SortByKeyComparesKeysBytewiseShorterFirst)
{
    // Only the part before the equals sign is compared. A key that is a prefix of another sorts
    // first, as "ke" does before "key". Bytes count as unsigned: 'B' (0x42) comes before 'a'
    // (0x61), and 0xC3 comes last, where a signed comparison would put it first.
    struct Case
    {
        std::vector<const char*> in;
        std::vector<std::string> out;
    } cases[] = {
        {{"b2=x", "b"}, {"b", "b2=x"}},
        {{"b", "a=1"}, {"a=1", "b"}},
        {{"b=2", "a=9", "ab=0", "B", "\xC3=1"}, {"B", "a=9", "ab=0", "b=2", "\xC3=1"}},
        {{"key=z", "ke=y"}, {"ke=y", "key=z"}},
        {{}, {}},
    };
    for (const Case& c : cases)
    {
        ESL_String_List list;
        fill(list, c.in);
        list.sort_by_key();
        EXPECT_EQ(c.out, entries(list));
    }
}

TEST(EslStringList, GetValueMatchesTheWholeKeyIgnoringCase)
{
    ESL_String_List list;
    fill(list, {"ab=1", "A=2", "a=3", "plain", "Empty="});
    // "ab=1" is passed over because its key is longer than "a", and "A=2" wins over "a=3" because
    // it comes first. An empty value, an entry without an equals sign and a missing key all give
    // the same empty string.
    EXPECT_STREQ("2", list.get_value("a").c_str());
    EXPECT_STREQ("1", list.get_value("AB").c_str());
    EXPECT_STREQ("", list.get_value("empty").c_str());
    EXPECT_STREQ("", list.get_value("plain").c_str());
    EXPECT_STREQ("", list.get_value("missing").c_str());
}

TEST(EslStringList, SetValueRewritesTheFirstMatchWithTheGivenSpelling)
{
    ESL_String_List list;
    fill(list, {"Name=old", "name=second"});
    // The match ignores case and the entry keeps its place, but its key takes the caller's
    // spelling. A key that is not found is added at the end.
    list.set_value("NAME", "new");
    list.set_value("other", "x");
    EXPECT_EQ((std::vector<std::string>{"NAME=new", "name=second", "other=x"}), entries(list));
}

TEST(EslStringList, KeyAtAndValueAtSplitAtTheFirstEquals)
{
    ESL_String_List list;
    fill(list, {"k=v=w", "plain", "=v", "k="});
    // An entry without an equals sign is all key and has an empty value; later equals signs belong
    // to the value.
    const char* keys[] = {"k", "plain", "", "k"};
    const char* values[] = {"v=w", "", "v", ""};
    for (size_t i = 0; i < list.size(); ++i)
    {
        EXPECT_STREQ(keys[i], list.key_at(i).c_str());
        EXPECT_STREQ(values[i], list.value_at(i).c_str());
    }
}

TEST(EslStringList, EqualsComparesEveryEntry)
{
    ESL_String_List a, b;
    fill(a, {"x", "y"});
    fill(b, {"x"});
    EXPECT_FALSE(a.equals(b));
    b.push("y");
    EXPECT_TRUE(a.equals(b));
    ESL_String_List c;
    // Same size and same first entry as a, so only the last entry can tell them apart.
    fill(c, {"x", "z"});
    EXPECT_FALSE(a.equals(c));
}

} // namespace
