/*
 * Turns text, mail addresses and paths into URLs for QDesktopServices. Typed URLs and mail
 * addresses are escaped and then parsed strictly, while file paths go through QUrl::fromLocalFile
 * and skip the escaper. False means either a refusal here or a failed desktop call.
 */
#include "platform/url_launcher.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "esl/esl_os.h"

namespace {

// RFC 3986 reserved characters and "%" are left as they are, beside the
// unreserved ones.
bool isKeptUrlByte(char c)
{
    static const QByteArray kept = QByteArrayLiteral("-._~:/?#[]@!$&'()*+,;=%");
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || kept.contains(c);
}

QByteArray escapeUrlText(const QString& text)
{
    static const char hexDigits[] = "0123456789ABCDEF";
    QByteArray escaped;
    for (const char c : text.toUtf8())
    {
        if (isKeptUrlByte(c))
        {
            escaped += c;
            continue;
        }
        // A plain char may be negative and would then give a negative index; as unsigned, the byte
        // 0xC3 gives indexes 12 and 3, hence "%C3".
        const auto byte = static_cast<unsigned char>(c);
        escaped += '%';
        escaped += hexDigits[byte >> 4];
        escaped += hexDigits[byte & 0x0f];
    }
    return escaped;
}

const char kMountRoot[] = "/media/";

QString userName()
{
    return QString::fromLocal8Bit(ESL_OS::user_name().c_str());
}

bool openLocalFile(const QString& path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace

bool openUrl(const QString& text)
{
    const QUrl url = QUrl::fromEncoded(escapeUrlText(text), QUrl::StrictMode);
    if (!url.isValid())
        return false;
    return QDesktopServices::openUrl(url);
}

bool sendMail(const QString& address)
{
    return openUrl(QStringLiteral("mailto:%1").arg(address));
}

bool openVolumeFile(const QString& name)
{
    const QString user = userName();
    if (user.isEmpty())
        return false;
    const QString mountFolder = QLatin1String(kMountRoot) + user;
    // Cleaning comes before the prefix test: for user ann, "../bob/x" becomes /media/bob/x and is
    // refused. The slash in the prefix keeps /media/annex out too.
    const QString path = QDir::cleanPath(mountFolder + QLatin1Char('/') + name);
    if (!path.startsWith(mountFolder + QLatin1Char('/')))
        return false;
    return openLocalFile(path);
}

bool openFile(const QString& path)
{
    if (path.isEmpty() || path.size() > kMaxOpenFilePathLength)
        return false;
    return openLocalFile(QFileInfo(path).absoluteFilePath());
}
