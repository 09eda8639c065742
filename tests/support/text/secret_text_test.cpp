// Wiping a password held in a QString: the buffer that holds its characters
// is overwritten, as every holder of that buffer sees.
#include <gtest/gtest.h>

#include <QString>
#include <string_view>

#include "support/text/secret_text.h"

namespace {

bool allZero(std::u16string_view characters)
{
    return characters.find_first_not_of(u'\0') == std::u16string_view::npos;
}

// A copy made before the wipe shares the buffer: it shows what became of
// the memory itself, where a detaching wipe would leave it untouched.
TEST(SecretText, TheSharedBufferItselfIsOverwritten)
{
    QString secret = QString::fromLatin1("hunter2-correct-horse");
    const QString sameBuffer = secret;
    ASSERT_EQ(sameBuffer.constData(), secret.constData());

    wipeSecret(secret);

    EXPECT_TRUE(secret.isEmpty());
    EXPECT_EQ(sameBuffer.size(), 21);
    EXPECT_TRUE(allZero(std::u16string_view(reinterpret_cast<const char16_t*>(sameBuffer.constData()), 21)));
}

// Characters edited away stay in the buffer's spare room until overwritten.
TEST(SecretText, CharactersEditedAwayAreOverwrittenToo)
{
    QString secret = QString::fromLatin1("typo-secret");
    secret.chop(7);
    const QString sameBuffer = secret;
    const auto* start = reinterpret_cast<const char16_t*>(sameBuffer.constData());
    // The string's end writes a zero over the first character cut.
    ASSERT_EQ(std::u16string_view(start + 5, 6), u"secret") << "the chopped text is still in the buffer";

    wipeSecret(secret);

    EXPECT_TRUE(allZero(std::u16string_view(start, 11)));
}

// A literal lives in read-only memory: it is only dropped.
TEST(SecretText, ALiteralOrAnEmptyTextIsOnlyDropped)
{
    QString literal = QStringLiteral("not a secret");
    wipeSecret(literal);
    EXPECT_TRUE(literal.isEmpty());
    QString empty;
    wipeSecret(empty);
    EXPECT_TRUE(empty.isEmpty());
}

TEST(SecretText, AScopedWipeWipesWhenTheScopeEnds)
{
    QString secret = QString::fromLatin1("scoped");
    const QString sameBuffer = secret;
    {
        const ScopedSecretWipe wipe(secret);
        EXPECT_EQ(secret, "scoped");
    }
    EXPECT_TRUE(secret.isEmpty());
    EXPECT_TRUE(allZero(std::u16string_view(reinterpret_cast<const char16_t*>(sameBuffer.constData()), 6)));
}

} // namespace
