/*
 * Checks the rules that turn a text into a usable file name, and those that accept or reject a
 * name or path. The NameCase table drives one parameterised test, which also holds each result to
 * the byte limit. The tests after it check single characters, escapes and whole paths directly.
 */
#include "support/io/file_names.h"

#include <gtest/gtest.h>

#include "common/test_name.h"

namespace {

struct NameCase
{
    // Used for the test name and for the printed parameter; it must differ between cases, since
    // gtest refuses duplicate names in a suite.
    const char* what;
    QString text;
    QString expected;
};

// gtest finds this overload through the type's namespace; without it a failing case would be
// printed as raw bytes.
void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << c.what;
}

QString letters(int count, char letter = 'a')
{
    return QString(count, QLatin1Char(letter));
}

QString repeated(const QString& part, int count)
{
    return part.repeated(count);
}

class ValidFileNameTest : public ::testing::TestWithParam<NameCase>
{};

TEST_P(ValidFileNameTest, MakesSafeNames)
{
    const NameCase& c = GetParam();
    const QString name = validFileName(c.text);
    EXPECT_EQ(c.expected, name);
    // The limit counts UTF-8 bytes, not QChars: an e with an acute accent is one QChar but two
    // bytes.
    EXPECT_LE(name.toUtf8().size(), kMaxFileNameBytes);
}

const QString eAcute = QString::fromUtf8("\xC3\xA9");
// The literal is split after \x9F because a hex escape takes in every hex digit that follows, and
// the next letter, e, is one.
const QString mixedScripts = QString::fromUtf8("Gr\xC3\xBC\xC3\x9F"
                                               "e \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x8E\xB5");

// An escape is a percent sign and three decimal digits, so a slash, code 47, becomes %047. Cuts
// keep the ending: [2].wav takes 7 bytes, which leaves 255 - 7 = 248 letters. [12].wav takes 8 and
// leaves 247, room for 123 two-byte characters (246 bytes) and no half one. The guarding
// underscore counts as well: "_." and 253 letters make 255.
INSTANTIATE_TEST_SUITE_P(
    FileNames, ValidFileNameTest,
    ::testing::Values(NameCase{"empty", QString(), QString()}, NameCase{"slash escaped", "a/b", "a%047b"},
                      NameCase{"percent doubled", "50%", "50%%"},
                      NameCase{"all invalid characters", "\\:\"><|*?", "%092%058%034%062%060%124%042%063"},
                      NameCase{"control characters", "tab\tend\x1F", "tab%009end%031"},
                      NameCase{"leading dot guarded", ".hidden", "_.hidden"},
                      NameCase{"escapes then leading dot", "./x", "_.%047x"},
                      NameCase{"zero ends the walk", QString("ab") + QChar(0) + "cd", "ab"},
                      NameCase{"zero first gives underscore", QString(QChar(0)) + "cd", "_"},
                      NameCase{"non-ASCII kept", mixedScripts, mixedScripts},
                      NameCase{"300 letters cut to 255", letters(300), letters(255)},
                      NameCase{"cut never splits a character", letters(254) + eAcute, letters(254)},
                      NameCase{"cut keeps extension", letters(300) + ".wav", letters(251) + ".wav"},
                      NameCase{"cut keeps counter and extension", letters(300) + "[2].wav", letters(248) + "[2].wav"},
                      NameCase{"cut keeps counter without extension", letters(300) + "[17]", letters(251) + "[17]"},
                      NameCase{"multi-byte stem before counter", repeated(eAcute, 200) + "[12].wav",
                               repeated(eAcute, 123) + "[12].wav"},
                      NameCase{"extension too long to keep", "." + letters(300), "_." + letters(253)},
                      NameCase{"short name untouched", "call[2].wav", "call[2].wav"}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return testName(info.param.what); });

TEST(FileNamesTest, CharacterRules)
{
    EXPECT_TRUE(isInvalidFileNameQChar(QChar(0x2F)));
    EXPECT_TRUE(isInvalidFileNameQChar(QChar(0)));
    EXPECT_TRUE(isInvalidFileNameQChar(QChar(0x1F)));
    EXPECT_FALSE(isInvalidFileNameQChar(QChar(0x20)));
    EXPECT_FALSE(isInvalidFileNameQChar(QChar(0xE9)));
    // The low byte of 0x100 is zero, so a check that cut the QChar to 8 bits would take it for the
    // zero character.
    EXPECT_FALSE(isInvalidFileNameQChar(QChar(0x100)));
    // A byte above 127 is never taken for a control code.
    EXPECT_FALSE(isInvalidFileNameChar(static_cast<unsigned char>(0xC3)));
    EXPECT_TRUE(isInvalidFileNameChar('|'));
    EXPECT_FALSE(isInvalidFileNameChar('%'));

    // Three decimal digits are enough for any byte, so small codes are padded: 7 gives %007.
    EXPECT_EQ("%047", escapeFileNameChar('/'));
    EXPECT_EQ("%007", escapeFileNameChar(7));
    EXPECT_EQ("%200", escapeFileNameChar(200));
}

TEST(FileNamesTest, PathRules)
{
    EXPECT_TRUE(isValidFileNameChars("call 12.wav"));
    EXPECT_FALSE(isValidFileNameChars("a/b"));
    EXPECT_TRUE(isValidPathChars("/a/b c/d"));
    EXPECT_FALSE(isValidPathChars("/a/b:c"));

    EXPECT_TRUE(isValidFilePath("/tmp/call.wav"));
    EXPECT_TRUE(isValidFilePath("call.wav"));
    // Nothing is left after the last slash to serve as a file name.
    EXPECT_FALSE(isValidFilePath("/tmp/"));
    EXPECT_FALSE(isValidFilePath(""));
    EXPECT_FALSE(isValidFilePath("/tmp/a?b"));
    // The tab sits in the folder part, so more than the last name is checked.
    EXPECT_FALSE(isValidFilePath("/t\tmp/ab"));
}

} // namespace
