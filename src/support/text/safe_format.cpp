#include "support/text/safe_format.h"

#include <algorithm>
#include <vector>

#include "esl/esl_debug_group.h"
#include "support/text/string_tools.h"

ESL_DEBUG_GROUP(strings_tools)

namespace {

// More arguments than this are unusual enough to be worth a log line.
constexpr qsizetype usual_argument_count = 4;
// QString::arg reads placeholder numbers up to this; larger ones are text.
constexpr int largest_placeholder = 999;

// A piece of the format: literal text, or a placeholder with its number.
struct FormatPart
{
    qsizetype start;
    qsizetype length;
    int number; // -1 for literal text
};

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Reads a placeholder at position (a '%', an optional 'L', digits) the way
// QString::arg does; its number, or -1 with position unchanged.
int readPlaceholder(const QString& format, qsizetype& position)
{
    qsizetype at = position + 1;
    if (at < format.size() && format[at] == u'L')
        ++at;
    if (at >= format.size() || !isDigit(format[at]))
        return -1;
    int number = 0;
    for (; at < format.size() && isDigit(format[at]); ++at)
        number = std::min(number * 10 + format[at].digitValue(), largest_placeholder + 1);
    if (number > largest_placeholder)
        return -1;
    position = at;
    return number;
}

std::vector<FormatPart> splitFormat(const QString& format)
{
    std::vector<FormatPart> parts;
    qsizetype literal_start = 0;
    qsizetype position = 0;
    while (position < format.size())
    {
        const qsizetype percent = position;
        const int number = format[position] == u'%' ? readPlaceholder(format, position) : -1;
        if (number < 0)
        {
            ++position;
            continue;
        }
        if (percent > literal_start)
            parts.push_back({literal_start, percent - literal_start, -1});
        parts.push_back({percent, position - percent, number});
        literal_start = position;
    }
    if (literal_start < format.size())
        parts.push_back({literal_start, format.size() - literal_start, -1});
    return parts;
}

// The distinct placeholder numbers in ascending order: the n-th argument
// fills the n-th of them.
std::vector<int> placeholderNumbers(const std::vector<FormatPart>& parts)
{
    std::vector<int> numbers;
    for (const FormatPart& part : parts)
    {
        if (part.number >= 0)
            numbers.push_back(part.number);
    }
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

// One pass over the format, like QString's multi-argument arg but for any
// number of arguments. Placeholders left without an argument stay as text.
QString fillPlaceholders(const QString& format, const QStringList& arguments)
{
    const std::vector<FormatPart> parts = splitFormat(format);
    const std::vector<int> numbers = placeholderNumbers(parts);
    QString result;
    result.reserve(format.size());
    for (const FormatPart& part : parts)
    {
        const auto found = std::lower_bound(numbers.begin(), numbers.end(), part.number);
        const qsizetype index = found - numbers.begin();
        if (part.number >= 0 && index < arguments.size())
            result += arguments[index];
        else
            result += QStringView(format).sliced(part.start, part.length);
    }
    return result;
}

// Escapes the texts, then fills the format with them.
QString formatEscaped(const QString& format, QStringList texts)
{
    for (QString& text : texts)
        text = htmlEscape(text);
    if (texts.size() > usual_argument_count)
    {
        ESL_DEBUG_PRINT(0, "safeFormat: number of arguments is too big: %s, %d\n", format.toUtf8().constData(),
                        static_cast<int>(texts.size()));
    }
    return fillPlaceholders(format, texts);
}

} // namespace

QString safeFormat(const QString& format, const TextChain& arguments)
{
    QStringList texts;
    arguments.addTo(texts);
    return formatEscaped(format, texts);
}

QString safeFormat(const QString& format, const TextGroupChain& groups)
{
    TextGroups texts;
    groups.addTo(texts);
    QString result = format;
    for (const QStringList& group : texts)
        result = formatEscaped(result, group);
    return result;
}
