#include "support/io/file_names.h"

#include <cstring>

#include <QByteArray>
#include <QDir>
#include <QFileInfo>

#include "support/text/string_tools.h"

namespace {

constexpr unsigned char kFirstPrintableCode = 32;
constexpr char kEscapeChar = '%';
const char* const kInvalidFileNameChars = "\\/:\"><|*?";

bool isSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QDir::separator();
}

// The escaped form of the text's bytes up to its first zero byte.
QByteArray escapedBytes(const QByteArray& utf8)
{
    QByteArray escaped;
    for (const char byte : utf8)
    {
        if (byte == '\0')
            break;
        const auto code = static_cast<unsigned char>(byte);
        if (isInvalidFileNameChar(code))
            escaped += escapeFileNameChar(code).toLatin1();
        else if (byte == kEscapeChar)
            escaped += "%%";
        else
            escaped += byte;
    }
    return escaped;
}

// The longest start of the bytes within the limit that ends on a whole
// UTF-8 character.
QByteArray cutAtCharacter(const QByteArray& bytes, qsizetype limit)
{
    const std::string_view view(bytes.constData(), static_cast<size_t>(bytes.size()));
    return bytes.left(static_cast<qsizetype>(utf8CutLength(view, static_cast<size_t>(limit))));
}

// The length of a trailing "[k]" plus extension, which a cut must keep so
// that numbered copies of a long name stay distinct.
qsizetype protectedTailLength(const QByteArray& name)
{
    qsizetype tailStart = name.lastIndexOf('.');
    if (tailStart <= 0)
        tailStart = name.size();
    if (tailStart > 0 && name[tailStart - 1] == ']')
    {
        qsizetype digit = tailStart - 2;
        while (digit >= 0 && name[digit] >= '0' && name[digit] <= '9')
            --digit;
        if (digit >= 0 && digit < tailStart - 2 && name[digit] == '[')
            tailStart = digit;
    }
    return name.size() - tailStart;
}

QByteArray cutToFileNameLength(const QByteArray& name)
{
    if (name.size() <= kMaxFileNameBytes)
        return name;
    const qsizetype tailLength = protectedTailLength(name);
    // A tail that leaves no room for the stem is cut like the rest.
    if (tailLength >= kMaxFileNameBytes)
        return cutAtCharacter(name, kMaxFileNameBytes);
    return cutAtCharacter(name.left(name.size() - tailLength), kMaxFileNameBytes - tailLength) + name.right(tailLength);
}

} // namespace

bool isInvalidFileNameChar(unsigned char c)
{
    return c < kFirstPrintableCode || (c != '\0' && std::strchr(kInvalidFileNameChars, c) != nullptr);
}

bool isInvalidFileNameQChar(QChar c)
{
    if (c.unicode() == 0)
        return true;
    if (c.unicode() > 0xFF)
        return false;
    return isInvalidFileNameChar(static_cast<unsigned char>(c.unicode()));
}

bool isValidFileNameChars(const QString& text)
{
    for (const QChar c : text)
        if (isInvalidFileNameQChar(c))
            return false;
    return true;
}

bool isValidPathChars(const QString& text)
{
    for (const QChar c : text)
        if (isInvalidFileNameQChar(c) && !isSeparator(c))
            return false;
    return true;
}

bool isValidFilePath(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    return !name.isEmpty() && isValidFileNameChars(name) && isValidPathChars(path);
}

QString escapeFileNameChar(unsigned char c)
{
    return QString::asprintf("%%%.3d", int(c));
}

QString validFileName(const QString& text)
{
    if (text.isEmpty())
        return QString();
    QByteArray name = escapedBytes(text.toUtf8());
    if (name.isEmpty())
        return QStringLiteral("_");
    if (name.startsWith('.'))
        name.prepend('_');
    return QString::fromUtf8(cutToFileNameLength(name));
}
