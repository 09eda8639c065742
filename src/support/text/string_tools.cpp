/*
 * Converts, compares and shortens texts without keeping state between calls. Shortening comes in
 * two forms: utf8CutLength steps back over bytes that are already encoded, while truncateUtf8
 * works on UTF-16 and keeps a running count of the UTF-8 bytes. The strip functions return a
 * changed copy and leave their argument alone.
 */
#include "support/text/string_tools.h"

#include <algorithm>
#include <cstring>

#include "support/app/system_uuid.h"

namespace {

// The modifier names as QKeySequence writes them in portable texts.
const char* const modifier_names[] = {"Alt+", "Ctrl+", "Shift+"};

// UTF-8 bytes of the code point that ends at position end (exclusive), and the
// number of UTF-16 units it takes.
int utf8BytesBefore(const QString& text, qsizetype end, qsizetype* units)
{
    // Needs end to be at least 1. A surrogate pair is one code point of four UTF-8 bytes.
    const char16_t last = text[end - 1].unicode();
    if (end >= 2 && QChar::isLowSurrogate(last) && QChar::isHighSurrogate(text[end - 2].unicode()))
    {
        *units = 2;
        return 4;
    }
    *units = 1;
    if (QChar::isSurrogate(last))
        return 1; // QString::toUtf8 writes a lone surrogate as '?'
    // "a" takes one byte, "é" two and "€" three.
    return last < 0x80 ? 1 : last < 0x800 ? 2 : 3;
}

// A cut that would split a surrogate pair moves before the pair.
qsizetype keepPairsWhole(const QString& text, qsizetype length)
{
    if (length > 0 && length < text.size() && text[length].isLowSurrogate() && text[length - 1].isHighSurrogate())
        return length - 1;
    return length;
}

} // namespace

QString toHexString(const unsigned char* bytes, int count)
{
    static const char digits[] = "0123456789abcdef";
    QString text;
    if (count <= 0)
        return text;
    text.reserve(count * 2);
    for (int i = 0; i < count; ++i)
    {
        // The high half of the byte comes first, so 0xA5 becomes "a5".
        text += QLatin1Char(digits[bytes[i] >> 4]);
        text += QLatin1Char(digits[bytes[i] & 0x0F]);
    }
    return text;
}

QString newUuidString()
{
    unsigned char uuid[16];
    return createUuid(uuid) ? toHexString(uuid, 16) : QString();
}

void appendIfNotEmpty(QStringList& list, const QString& text)
{
    if (!text.isEmpty())
        list.append(text);
}

QString joinStrings(const QStringList& list, const QString& separator)
{
    return list.join(separator);
}

int compareStrings(const QString& a, const QString& b)
{
    if (a.isEmpty() && b.isEmpty())
        return 0;
    return QString::compare(a, b, Qt::CaseSensitive);
}

QString htmlEscape(const QString& text)
{
    return text.toHtmlEscaped();
}

bool isUtf8Continuation(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

size_t utf8CutLength(std::string_view bytes, size_t byteLimit)
{
    if (bytes.size() <= byteLimit)
        return bytes.size();
    size_t end = byteLimit;
    // bytes[end] is the first byte to be dropped; if it continues a character, the cut would split
    // that character. "a€" is 61 E2 82 AC: with a limit of 3 the end moves from AC over 82 to E2,
    // and only "a" is kept.
    while (end > 0 && isUtf8Continuation(bytes[end]))
        --end;
    return end;
}

size_t findBytes(std::string_view text, std::string_view pattern, size_t from)
{
    // Keeps the subtraction below from wrapping round; from equal to the size is allowed.
    if (from > text.size())
        return std::string_view::npos;
    const void* found = memmem(text.data() + from, text.size() - from, pattern.data(), pattern.size());
    return found ? static_cast<size_t>(static_cast<const char*>(found) - text.data()) : std::string_view::npos;
}

QString truncateUtf8(const QString& text, int byteLimit)
{
    qsizetype bytes = text.toUtf8().size();
    if (bytes <= byteLimit)
        return text;
    // The first cut leaves one character fewer than the limit allows, then
    // whole characters go until the bytes fit.
    qsizetype length = keepPairsWhole(text, std::min<qsizetype>(text.size(), byteLimit) - 1);
    // Also reached for a limit of 1 or less, where a text that is too long becomes empty.
    if (length <= 0)
        return QString();
    bytes = QStringView(text).first(length).toUtf8().size();
    while (length > 0 && bytes > byteLimit)
    {
        qsizetype units = 0;
        // Only the dropped character is subtracted, so nothing is encoded again. Four "€" with a
        // limit of 5 start at three characters and 9 bytes, then go to 6 and to 3, leaving one
        // "€".
        bytes -= utf8BytesBefore(text, length, &units);
        length -= units;
    }
    return text.left(length);
}

QString stripMnemonics(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i)
    {
        // The second ampersand of a pair is consumed together with the first, so "R&&D" gives
        // "R&D" and "&File" gives "File". A single one at the end is dropped.
        if (text[i] != u'&')
            result += text[i];
        else if (i + 1 < text.size() && text[i + 1] == u'&')
            result += text[++i];
    }
    return result;
}

QString stripModifierNames(const QString& text)
{
    QString result = text;
    for (const char* name : modifier_names)
        result.remove(QLatin1String(name), Qt::CaseInsensitive);
    return result;
}
