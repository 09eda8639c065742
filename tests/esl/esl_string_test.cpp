// ESL_String: sharing, copy on write, the capacity rules and the text operations.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "esl/esl_string.h"
#include "esl/esl_string_manager.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Totals filled in by count_block. They are atomic because the hook also runs on the worker
// threads of the many-thread test.
std::atomic<int> blocks_taken{0};
std::atomic<int> blocks_returned{0};
// Null except while the format test records block sizes. It points at a local vector of that test,
// so it must be cleared before the vector is used up.
std::vector<size_t>* taken_sizes = nullptr;

// Installed as the string manager's hook by SetUp, so it sees the block traffic of every test that
// uses the fixture.
void count_block(int operation, void*, size_t size)
{
    // The two BLOCK_FROM operations count as taken. Any other operation counts as returned.
    const bool taken =
        operation == ESL_String_Manager::BLOCK_FROM_POOL || operation == ESL_String_Manager::BLOCK_FROM_SYSTEM;
    (taken ? blocks_taken : blocks_returned)++;
    // The vector has no lock, so recording is only for a test that works on one thread.
    if (taken && taken_sizes)
        taken_sizes->push_back(size);
}

// Counts the blocks that operations take from and give to the string manager,
// which tells whether a descriptor was kept or replaced.
class ESL_String_Test : public ::testing::Test
{
protected:
    // set_hook hands back the hook it replaces, which TearDown puts back.
    void SetUp() override { previous_hook_ = ESL_String_Manager::set_hook(count_block); }
    void TearDown() override
    {
        ESL_String_Manager::set_hook(previous_hook_);
        taken_sizes = nullptr;
    }

    // Called after a test has built its strings, so that their own blocks stay out of the totals.
    void start_counting()
    {
        blocks_taken = 0;
        blocks_returned = 0;
    }
    // Stricter than equal totals: replacing one block by another takes one and returns one, which
    // balances but still gives false here.
    bool no_blocks_moved() const { return blocks_taken == 0 && blocks_returned == 0; }

    static const char* shared_empty_text() { return empty_.c_str(); }

private:
    ESL_String_Manager::Hook previous_hook_ = nullptr;
    // Holds a reference to the shared empty descriptor for the whole run, so the tests have an
    // address to compare with.
    static inline const ESL_String empty_;
};

// Compares the addresses of the texts, not their characters: two strings that each hold their own
// "abc" give false.
bool shares_descriptor(const ESL_String& a, const ESL_String& b)
{
    return a.c_str() == b.c_str();
}

} // namespace

TEST_F(ESL_String_Test, strings_made_from_nothing_share_the_empty_descriptor)
{
    start_counting();
    // With three arguments the second is the text length, so "abc" with length 0 counts as
    // nothing.
    const ESL_String made[] = {ESL_String(), ESL_String(nullptr), ESL_String(""), ESL_String("abc", 0, 0),
                               ESL_String::from_buffer("", 4)};
    for (const ESL_String& s : made)
    {
        EXPECT_EQ(s.c_str(), shared_empty_text());
        EXPECT_EQ(s.length(), 0u);
        EXPECT_EQ(s.capacity(), 1u);
        EXPECT_STREQ(s.c_str(), "");
    }
    EXPECT_TRUE(no_blocks_moved());
}

TEST_F(ESL_String_Test, construction_copies_text_and_rounds_capacity_up)
{
    struct Case
    {
        ESL_String s;
        std::string text;
        size_t capacity;
    };
    // Capacity is the requested length plus the terminator, rounded up to a multiple of 8, less
    // the terminator: 20 gives 21, then 24, then 23. With two arguments the number is a capacity,
    // not a length. The size_t casts matter, since a plain 0 could also be read as a null pointer.
    const Case cases[] = {
        {ESL_String(size_t(0)), "", 7},
        {ESL_String(size_t(20)), "", 23},
        {ESL_String(nullptr, 5), "", 7},
        {ESL_String("abc"), "abc", 7},
        {ESL_String("abcdefgh"), "abcdefgh", 15},
        {ESL_String("abc", 20), "abc", 23},
        {ESL_String("a\0b", 3, 0), std::string("a\0b", 3), 7},
        {ESL_String::from_buffer("abc\0def", 8), "abc", 7},
        {ESL_String::from_buffer("abcdefgh", 4), "abcd", 7},
    };
    for (const Case& c : cases)
    {
        // Built from pointer and length, so that the case with a zero byte inside is compared
        // whole.
        EXPECT_EQ(std::string(c.s.c_str(), c.s.length()), c.text);
        EXPECT_EQ(c.s.c_str()[c.s.length()], '\0');
        EXPECT_EQ(c.s.capacity(), c.capacity) << c.text;
        // Asking for a capacity, even 0, gives a private block although the text is empty.
        EXPECT_NE(c.s.c_str(), shared_empty_text()) << c.text;
        EXPECT_EQ(c.s.ref_count(), 1) << c.text;
    }
}

TEST_F(ESL_String_Test, a_copy_shares_until_one_side_changes)
{
    ESL_String original("abc");
    ESL_String copy = original;
    EXPECT_TRUE(shares_descriptor(original, copy));
    EXPECT_EQ(original.ref_count(), 2);

    // The copy moves to a descriptor of its own and gives up its share, so the original's count
    // falls from 2 to 1.
    copy.append("def");
    EXPECT_STREQ(original.c_str(), "abc");
    EXPECT_STREQ(copy.c_str(), "abcdef");
    EXPECT_FALSE(shares_descriptor(original, copy));
    EXPECT_EQ(original.ref_count(), 1);
    EXPECT_EQ(copy.ref_count(), 1);
}

TEST_F(ESL_String_Test, every_change_to_a_shared_string_leaves_the_other_copy_alone)
{
    using Change = void (*)(ESL_String&);
    // Lambdas without captures convert to plain function pointers, so a new operation needs just
    // one more entry here.
    const Change changes[] = {
        [](ESL_String& s) { s = "xyz"; },     [](ESL_String& s) { s.assign("xy", 2); },
        [](ESL_String& s) { s.append("!"); }, [](ESL_String& s) { s.reserve(100); },
        [](ESL_String& s) { s.truncate(1); }, [](ESL_String& s) { s.keep_right(1); },
        [](ESL_String& s) { s.trim(); },      [](ESL_String& s) { s.clear(); },
        [](ESL_String& s) { s.reset(); },     [](ESL_String& s) { s.format("%d", 42); },
        [](ESL_String& s) { s.to_lower(); },  [](ESL_String& s) { s.to_upper(); },
    };
    for (Change change : changes)
    {
        // Blanks at both ends and mixed case give trim and both case conversions something to
        // change.
        ESL_String original(" Abc ");
        ESL_String copy = original;
        change(copy);
        EXPECT_STREQ(original.c_str(), " Abc ");
        EXPECT_EQ(original.ref_count(), 1);
    }
}

TEST_F(ESL_String_Test, assignment_reuses_a_private_block_that_is_large_enough)
{
    // 15 characters and the terminator fill a 16 byte block exactly.
    ESL_String s("abcdefghijklmno");
    ASSERT_EQ(s.capacity(), 15u);

    start_counting();
    s = "0123456789";
    EXPECT_TRUE(no_blocks_moved());
    EXPECT_STREQ(s.c_str(), "0123456789");
    EXPECT_EQ(s.capacity(), 15u);

    // 16 characters need 17 bytes, one more than the block has, so the string moves to a 24 byte
    // block.
    s.assign("0123456789abcdef", 16);
    EXPECT_STREQ(s.c_str(), "0123456789abcdef");
    EXPECT_EQ(s.capacity(), 23u);

    // Assigning an empty text gives up the private block, unlike clear(), which keeps it.
    s = "";
    EXPECT_EQ(s.c_str(), shared_empty_text());
    s = "x";
    s = nullptr;
    EXPECT_EQ(s.c_str(), shared_empty_text());
}

TEST_F(ESL_String_Test, assignment_from_its_own_text_is_safe)
{
    ESL_String s("abcdef");
    // Source and target overlap in the same block, so the characters must be moved in a way that
    // allows for overlap.
    s = s.c_str() + 2;
    EXPECT_STREQ(s.c_str(), "cdef");

    ESL_String shared("abcdef");
    ESL_String copy = shared;
    // The source lies in the block that both strings share. It must be read from there and left
    // unchanged for the other string.
    copy.assign(copy.c_str() + 1, 5);
    EXPECT_STREQ(copy.c_str(), "bcdef");

    ESL_String& same = s; // through a reference: the self-assignment is the point
    s = same;
    EXPECT_STREQ(s.c_str(), "cdef");
}

TEST_F(ESL_String_Test, append_grows_only_to_the_needed_length)
{
    ESL_String s("abc");
    // 8 characters need 9 bytes, rounded up to 16. Growth is not doubled here, unlike in format().
    s.append("defgh");
    EXPECT_STREQ(s.c_str(), "abcdefgh");
    EXPECT_EQ(s.capacity(), 15u);

    s.append("ij", 2);
    EXPECT_EQ(s.capacity(), 15u);
    s.append(nullptr);
    s.append("");
    EXPECT_STREQ(s.c_str(), "abcdefghij");

    // Appending its own text while the block moves.
    s.append(s.c_str(), s.length());
    // 20 characters do not fit in 15, so the block is replaced while the source still points into
    // the old one, which must stay readable until the copy is done.
    EXPECT_STREQ(s.c_str(), "abcdefghijabcdefghij");
    EXPECT_EQ(s.capacity(), 23u);

    ESL_String empty;
    empty.append("x");
    EXPECT_STREQ(empty.c_str(), "x");
    EXPECT_EQ(empty.capacity(), 7u);
}

TEST_F(ESL_String_Test, reserve_keeps_the_text_and_never_shrinks)
{
    ESL_String s("abc", 40);
    // 10 is below the present capacity of 47, so nothing changes.
    s.reserve(10);
    EXPECT_EQ(s.capacity(), 47u);
    s.reserve(100);
    EXPECT_EQ(s.capacity(), 103u);
    EXPECT_STREQ(s.c_str(), "abc");

    ESL_String empty;
    // Even a request for 0 leaves the shared descriptor, so the caller gets a block of its own.
    empty.reserve(0);
    EXPECT_EQ(empty.capacity(), 7u);
    EXPECT_NE(empty.c_str(), shared_empty_text());
}

TEST_F(ESL_String_Test, trim_drops_blanks_controls_and_high_bytes_at_both_ends)
{
    // Bytes up to the blank and those from 0x80 go, while 0x7f stays. Blanks inside the text are
    // kept.
    const struct
    {
        const char* text;
        const char* trimmed;
    } cases[] = {
        {" abc \t", "abc"}, {"abc\xE9", "abc"}, {"\xE9\x80 a b\r\n", "a b"}, {"abc", "abc"}, {"\x01\x1f!\x7f", "!\x7f"},
    };
    for (const auto& c : cases)
    {
        ESL_String s(c.text);
        s.trim();
        EXPECT_STREQ(s.c_str(), c.trimmed) << c.text;
        EXPECT_EQ(s.length(), std::strlen(c.trimmed));
    }

    // Nothing but blanks: the text becomes empty in its own block and does not return to the
    // shared descriptor.
    ESL_String blanks("  \t  ");
    start_counting();
    blanks.trim();
    EXPECT_TRUE(no_blocks_moved());
    EXPECT_STREQ(blanks.c_str(), "");
    EXPECT_EQ(blanks.capacity(), 7u);
}

TEST_F(ESL_String_Test, truncate_and_keep_right)
{
    ESL_String s("abc");
    start_counting();
    s.truncate(0);
    EXPECT_TRUE(no_blocks_moved());
    EXPECT_STREQ(s.c_str(), "");
    EXPECT_NE(s.c_str(), shared_empty_text());

    ESL_String t("abc");
    // A length equal to or beyond the text leaves it as it is.
    t.truncate(3);
    t.truncate(10);
    EXPECT_STREQ(t.c_str(), "abc");
    t.truncate(2);
    EXPECT_STREQ(t.c_str(), "ab");

    // Mind the case of 0: it keeps the whole text, not an empty one, just as a count of 3 or more
    // does here.
    const struct
    {
        size_t n;
        const char* kept;
    } rights[] = {{2, "bc"}, {1, "c"}, {0, "abc"}, {3, "abc"}, {4, "abc"}};
    for (const auto& c : rights)
    {
        ESL_String r("abc");
        r.keep_right(c.n);
        EXPECT_STREQ(r.c_str(), c.kept) << c.n;
        EXPECT_EQ(r.length(), std::strlen(c.kept));
    }
}

TEST_F(ESL_String_Test, clear_keeps_the_capacity_and_reset_returns_to_the_shared_empty_string)
{
    ESL_String s("abc", 40);
    // This second owner forces clear() to take a new block, which still gets the old capacity of
    // 47.
    ESL_String copy = s;
    s.clear();
    EXPECT_STREQ(s.c_str(), "");
    EXPECT_EQ(s.capacity(), 47u);
    EXPECT_FALSE(shares_descriptor(s, copy));

    start_counting();
    // Now s is the sole owner, so clearing again works in place.
    s.clear();
    EXPECT_TRUE(no_blocks_moved());

    ESL_String empty;
    empty.clear();
    EXPECT_EQ(empty.c_str(), shared_empty_text());

    s.reset();
    EXPECT_EQ(s.c_str(), shared_empty_text());
    EXPECT_EQ(s.capacity(), 1u);
}

TEST_F(ESL_String_Test, case_changes_touch_only_ascii_letters)
{
    // C3 89 is one accented capital in UTF-8. Both bytes must come through unchanged, since
    // conversion goes byte by byte.
    ESL_String s("Hello, W\xC3\x89rld 1\0Z", 16, 0);
    s.to_lower();
    EXPECT_EQ(std::string(s.c_str(), s.length()), std::string("hello, w\xC3\x89rld 1\0z", 16));
    s.to_upper();
    EXPECT_EQ(std::string(s.c_str(), s.length()), std::string("HELLO, W\xC3\x89RLD 1\0Z", 16));
}

TEST_F(ESL_String_Test, compare_orders_bytes_and_treats_null_as_empty)
{
    ESL_String s("abc");
    EXPECT_EQ(s.compare("abc"), 0);
    EXPECT_LT(s.compare("abd"), 0);
    EXPECT_GT(s.compare("ab"), 0);
    EXPECT_GT(s.compare(nullptr), 0);
    EXPECT_EQ(ESL_String().compare(nullptr), 0);
    // Bytes compare unsigned, as the system library does.
    EXPECT_LT(s.compare("\xE9"), 0);
}

TEST_F(ESL_String_Test, format_doubles_the_block_as_the_text_grows)
{
    const std::string long_text(1000, 'x');
    std::vector<size_t> sizes;
    taken_sizes = &sizes;
    ESL_String s;
    s.format("%s", long_text.c_str());
    taken_sizes = nullptr;

    EXPECT_EQ(std::string(s.c_str()), long_text);
    EXPECT_EQ(s.length(), 1000u);
    EXPECT_EQ(s.capacity(), 1023u);
    // The descriptor, then text blocks of capacity 63, 127, 255, 511 and 1023.
    EXPECT_THAT(sizes, ElementsAre(32, 64, 128, 256, 512, 1024));

    // 100 characters do not fit in 63, so one doubling gives 127. Rounding up as reserve() does
    // would give 103.
    ESL_String hundred;
    hundred.format("%s", std::string(100, 'y').c_str());
    EXPECT_EQ(hundred.capacity(), 127u);
}

TEST_F(ESL_String_Test, format_replaces_the_text_and_keeps_a_large_enough_block)
{
    ESL_String s(size_t(100));
    s.append("old text");
    start_counting();
    s.format("%d-%s-%c", -12, "ab", 'z');
    EXPECT_TRUE(no_blocks_moved());
    EXPECT_STREQ(s.c_str(), "-12-ab-z");
    EXPECT_EQ(s.length(), 8u);
    EXPECT_EQ(s.capacity(), 103u);

    // Outside text passed through %s is never read as a format.
    EXPECT_STREQ(ESL_String::formatted("%s", "100%d %s").c_str(), "100%d %s");
    EXPECT_STREQ(ESL_String::formatted("%u items", 7u).c_str(), "7 items");
    EXPECT_STREQ(ESL_String::formatted("").c_str(), "");
}

TEST_F(ESL_String_Test, load_file_keeps_the_text_up_to_the_first_zero_byte)
{
    const std::string path = ::testing::TempDir() + "esl_string_load_file_test.bin";
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // Nine bytes: three letters, the zero byte and five letters. The string literal's own
    // terminator is not written.
    std::fwrite("abc\0defgh", 1, 9, file);
    std::fclose(file);

    ESL_String s("previous");
    EXPECT_TRUE(s.load_file(path.c_str()));
    EXPECT_STREQ(s.c_str(), "abc");
    EXPECT_EQ(s.length(), 3u);

    // Opening for writing cuts the file to zero bytes. Loading an empty file succeeds and replaces
    // the old text.
    file = std::fopen(path.c_str(), "wb");
    std::fclose(file);
    EXPECT_TRUE(s.load_file(path.c_str()));
    EXPECT_STREQ(s.c_str(), "");
    std::remove(path.c_str());

    // The file is gone by now: the load reports false and the string is empty.
    EXPECT_FALSE(s.load_file(path.c_str()));
    EXPECT_STREQ(s.c_str(), "");
    EXPECT_EQ(s.length(), 0u);
}

TEST_F(ESL_String_Test, load_file_reads_a_file_whose_size_is_not_reported)
{
    ESL_String s;
    // Files under /proc report a size of 0, so the loader has to read until the end of the data.
    ASSERT_TRUE(s.load_file("/proc/version"));
    EXPECT_THAT(s.c_str(), HasSubstr("Linux"));
    EXPECT_EQ(s.length(), std::strlen(s.c_str()));
}

TEST_F(ESL_String_Test, copies_released_on_many_threads_free_the_text_once)
{
    ESL_String original(std::string(500, 'q').c_str());
    start_counting();
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
        {
            // Each thread owns a copy in its closure, so sharing and releasing go on in parallel
            // on one descriptor.
            threads.emplace_back([copy = original] {
                for (int i = 0; i < 1000; ++i)
                {
                    ESL_String local = copy;
                    ESL_String mine = local;
                    // mine shares with local and must detach before it writes, or the length
                    // checked below would be 501.
                    mine.append("!");
                    ASSERT_EQ(local.length(), 500u);
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
    }
    // The threads are joined and their closures destroyed, so the original is the sole owner
    // again.
    EXPECT_EQ(original.ref_count(), 1);
    EXPECT_EQ(original.length(), 500u);
    // Equal totals show that each detached block came back exactly once.
    EXPECT_EQ(blocks_taken.load(), blocks_returned.load());
}

TEST(ESL_String_Death_Test, misuse_ends_the_process)
{
    // The expected text is matched against what the dying child process writes to stderr.
    EXPECT_DEATH(ESL_String().format(nullptr), HasSubstr("Condition: 'format_string'"));
    EXPECT_DEATH(ESL_String().load_file(nullptr), HasSubstr("Condition: 'file_name'"));
}

TEST(ESL_String_Death_Test, releasing_the_shared_empty_descriptor_to_zero_ends_the_process)
{
    // Destroy bitwise copies that were never counted, until the count runs out.
    EXPECT_DEATH(
        {
            ESL_String empty;
            for (;;)
            {
                // Raw storage has no destructor of its own, so the explicit call below is the only
                // one made.
                alignas(ESL_String) unsigned char raw[sizeof(ESL_String)];
                // Copying the bytes does not raise the count, but the destructor lowers it, so
                // each round takes one reference away. This happens in the child process, and the
                // parent's count is untouched.
                std::memcpy(raw, static_cast<const void*>(&empty), sizeof raw);
                std::launder(reinterpret_cast<ESL_String*>(raw))->~ESL_String();
            }
        },
        HasSubstr("desc != &null_string_descriptor_"));
}
