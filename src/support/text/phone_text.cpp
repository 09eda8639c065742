/*
 * Classifies the characters of phone numbers and compares numbers regardless of how they are
 * written. Three lookup tables, built from the character lists below, say what is a separator,
 * what can be dialled and what may stand in a phone text. The comparison walks both numbers from
 * their last digit backwards, since the endings agree even when the prefixes are written
 * differently, and falls back to a locale-aware text comparison when they do not look like the
 * same number.
 */
#include "support/text/phone_text.h"

#include <algorithm>
#include <string_view>

#include <QRegularExpression>

namespace {

constexpr char16_t kFirstNonAsciiCode = 128;
constexpr std::string_view kDigits = "0123456789";
constexpr std::string_view kSeparators = "() -.";
constexpr std::string_view kDialExtras = "*+";

// Enough matched digits on both sides before a prefix may differ, and how
// many such differences one comparison tolerates.
constexpr int kMatchedBeforeSubstitution = 8;
constexpr int kMaxSubstitutions = 2;
// Shorter numbers are extensions or short codes, compared as texts.
constexpr int kMatchedForSameNumber = 6;

// The cast to unsigned char keeps the index from being negative where char is signed.
constexpr PhoneCharTable makeTable(std::string_view first, std::string_view second = {})
{
    PhoneCharTable table{};
    for (const char c : first)
        table[static_cast<unsigned char>(c)] = true;
    for (const char c : second)
        table[static_cast<unsigned char>(c)] = true;
    return table;
}

bool inTable(const PhoneCharTable& table, QChar c)
{
    // The range check must come first, so that the table is indexed only with codes below 128.
    return c.unicode() < kFirstNonAsciiCode && table[c.unicode()];
}

bool isPrefixDigit(QChar c)
{
    return c == QLatin1Char('0') || c == QLatin1Char('1');
}

// Walks what is left of one number towards its first character: dial
// characters count, separators are skipped, anything else ends the walk.
bool countRemainingDialChars(const QString& text, qsizetype position, int* matched)
{
    for (; position >= 0; --position)
    {
        const QChar c = text.at(position);
        if (isDialChar(c))
            ++*matched;
        else if (!isSeparatorChar(c))
            return false;
    }
    return true;
}

} // namespace

const PhoneCharTable phoneSeparatorChars = makeTable(kSeparators);
const PhoneCharTable phoneDialChars = makeTable(kDigits, kDialExtras);
// The dial extras * and + are left out here, so isPhoneText refuses them although isDialChar and
// phoneTextErrorPosition accept them.
const PhoneCharTable phoneTextChars = makeTable(kDigits, kSeparators);

bool isPhoneText(const QString& text)
{
    // An empty text passes, as no character in it fails.
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return inTable(phoneTextChars, c); });
}

bool isDialChar(QChar c)
{
    return inTable(phoneDialChars, c);
}

bool isSeparatorChar(QChar c)
{
    return inTable(phoneSeparatorChars, c);
}

int significantCharCount(const QString& text)
{
    // Whatever is not a separator counts, letters included.
    return static_cast<int>(std::count_if(text.cbegin(), text.cend(), [](QChar c) { return !isSeparatorChar(c); }));
}

QString removeSeparators(const QString& text)
{
    QString digits;
    digits.reserve(text.size());
    for (const QChar c : text)
    {
        if (!isSeparatorChar(c))
            digits.append(c);
    }
    return digits;
}

int phoneTextErrorPosition(const QString& text)
{
    static const QRegularExpression allowedBeginning(QStringLiteral("\\A[0-9() \\*\\+\\-\\.]*"),
                                                     QRegularExpression::CaseInsensitiveOption);
    // The result is -1 when the text is empty or holds only separators, 0 when all characters are
    // allowed, and otherwise the position of the first wrong character counted from 1: "12a" gives
    // 3.
    if (significantCharCount(text) == 0)
        return -1;
    // The pattern can match nothing at all, so a wrong first character gives length 0 and position
    // 1.
    const qsizetype allowedLength = allowedBeginning.match(text).capturedLength();
    if (allowedLength == text.size())
        return 0;
    return static_cast<int>(allowedLength) + 1;
}

int localeCompare(const QString& a, const QString& b, bool caseSensitive)
{
    if (caseSensitive)
        return QString::localeAwareCompare(a, b);
    // localeAwareCompare has no case option, so both texts are lowered first.
    return QString::localeAwareCompare(a.toLower(), b.toLower());
}

int comparePhoneNumbers(const QString& a, const QString& b, bool caseSensitive)
{
    // An empty number sorts after every other one, and two empty ones are equal.
    if (a.isEmpty())
        return b.isEmpty() ? 0 : 1;
    if (b.isEmpty())
        return -1;

    qsizetype positionA = a.size() - 1;
    qsizetype positionB = b.size() - 1;
    int matchedA = 0;
    int matchedB = 0;
    int substitutions = 0;
    // For "+49 30 1234567" and "030 1234567", nine digits match from the end. Then 9 meets 0,
    // which is tolerated as a prefix difference, and the rest of the longer number, "+4", is only
    // counted. Both counts exceed 6, so the result is 0.
    while (positionA >= 0 && positionB >= 0)
    {
        const QChar charA = a.at(positionA);
        const QChar charB = b.at(positionB);
        // Only the side with the separator moves on, so grouping does not affect which digits are
        // paired.
        if (isSeparatorChar(charA))
        {
            --positionA;
            continue;
        }
        if (isSeparatorChar(charB))
        {
            --positionB;
            continue;
        }
        if (!isDialChar(charA) || !isDialChar(charB))
            return localeCompare(a, b, caseSensitive);
        if (charA != charB)
        {
            // More than 8 means that at least nine characters have been paired, and one of the two
            // that differ must be 0 or 1. A difference nearer the end makes them different
            // numbers.
            const bool tolerated = substitutions < kMaxSubstitutions && matchedA > kMatchedBeforeSubstitution &&
                                   matchedB > kMatchedBeforeSubstitution &&
                                   (isPrefixDigit(charA) || isPrefixDigit(charB));
            if (!tolerated)
                return localeCompare(a, b, caseSensitive);
            ++substitutions;
        }
        // A tolerated difference counts as matched too.
        ++matchedA;
        ++matchedB;
        --positionA;
        --positionB;
    }

    // At most one number has characters left here. A character that is neither dialled nor a
    // separator sorts its number first, whichever side it is on.
    if (!countRemainingDialChars(a, positionA, &matchedA))
        return -1;
    if (!countRemainingDialChars(b, positionB, &matchedB))
        return 1;
    // At least seven dial characters are needed on each side. "123" and "0123" reach only 3 and 4,
    // so they are compared as texts and stay different.
    if (matchedA > kMatchedForSameNumber && matchedB > kMatchedForSameNumber)
        return 0;
    return localeCompare(a, b, caseSensitive);
}
