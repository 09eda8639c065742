/*
 * Checks what openUrl, sendMail, openFile and openVolumeFile hand to the desktop, without starting
 * a program. The fixture registers a catcher for the https, mailto and file schemes, so
 * QDesktopServices passes such URLs to it instead of to another application. A test calls a
 * launcher function, then reads the caught URLs for the exact encoding or path, or to see that a
 * refused call opened nothing. Tests that launch more than once clear the list in between.
 */
#include "platform/url_launcher.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QDir>
#include <QObject>
#include <QUrl>
#include <pwd.h>
#include <unistd.h>

namespace {

// Takes the URLs the desktop services would hand to other programs.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    // Must stay a slot under this name: the desktop services find it by the string "take" at run
    // time.
    void take(const QUrl& url) { urls.append(url); }
};

class UrlLauncherTest : public ::testing::Test
{
protected:
    UrlLauncherTest()
    {
        for (const char* scheme : kSchemes)
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher_, "take");
    }
    // Handlers are registered for the whole process, so they must go before catcher_ is destroyed,
    // or later URLs would reach a dead object.
    ~UrlLauncherTest() override
    {
        for (const char* scheme : kSchemes)
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }

    // Empty both when nothing was opened and when more than one URL was, so one comparison also
    // checks the count.
    QByteArray onlyUrl() const { return catcher_.urls.size() == 1 ? catcher_.urls.at(0).toEncoded() : QByteArray(); }

    static constexpr const char* kSchemes[] = {"https", "mailto", "file"};
    UrlCatcher catcher_;
};

TEST_F(UrlLauncherTest, UrlsAreEscapedAsUtf8KeepingEscapesAndReservedCharacters)
{
    const struct
    {
        QString text;
        QByteArray opened;
    } cases[] = {
        {QStringLiteral("https://example.com/a b"), "https://example.com/a%20b"},
        // Escapes are not escaped again; QUrl writes an escaped unreserved
        // letter as the letter, the same URL.
        {QStringLiteral("https://example.com/%41%20b?x=1&y=[2]#top"), "https://example.com/A%20b?x=1&y=[2]#top"},
        {QStringLiteral("https://example.com/Grüße"), "https://example.com/Gr%C3%BC%C3%9Fe"},
    };
    for (const auto& c : cases)
    {
        catcher_.urls.clear();
        EXPECT_TRUE(openUrl(c.text)) << qPrintable(c.text);
        EXPECT_EQ(c.opened, onlyUrl()) << qPrintable(c.text);
    }
}

TEST_F(UrlLauncherTest, MailGoesToAMailtoUrl)
{
    EXPECT_TRUE(sendMail(QStringLiteral("first last@example.com")));
    EXPECT_EQ(QByteArray("mailto:first%20last@example.com"), onlyUrl());
}

TEST_F(UrlLauncherTest, FilesOpenAsOneFileUrlOfTheirAbsolutePath)
{
    const QString odd = QStringLiteral("/tmp/it's \"quoted\"; rm -rf x.wav");
    EXPECT_TRUE(openFile(odd));
    ASSERT_EQ(1, catcher_.urls.size());
    EXPECT_EQ(odd, catcher_.urls.at(0).toLocalFile());

    catcher_.urls.clear();
    EXPECT_TRUE(openFile(QStringLiteral("relative.wav")));
    ASSERT_EQ(1, catcher_.urls.size());
    EXPECT_EQ(QDir::currentPath() + QStringLiteral("/relative.wav"), catcher_.urls.at(0).toLocalFile());
}

TEST_F(UrlLauncherTest, OverlongOrEmptyFilePathsAreRefused)
{
    // The slash plus the letters make exactly kMaxOpenFilePathLength characters, which is still
    // accepted; one more is refused.
    const QString longest = QLatin1Char('/') + QString(kMaxOpenFilePathLength - 1, QLatin1Char('a'));
    EXPECT_TRUE(openFile(longest));
    // Drops the accepted path, so that the final check speaks only of the refused ones.
    catcher_.urls.clear();

    EXPECT_FALSE(openFile(longest + QLatin1Char('a')));
    EXPECT_FALSE(openFile(QString()));
    EXPECT_TRUE(catcher_.urls.isEmpty());
}

TEST_F(UrlLauncherTest, VolumeFilesStayInTheUsersMountFolder)
{
    const QString mounts = QStringLiteral("/media/") + QString::fromLocal8Bit(getpwuid(geteuid())->pw_name);
    EXPECT_TRUE(openVolumeFile(QStringLiteral("USB STICK/call 1.wav")));
    ASSERT_EQ(1, catcher_.urls.size());
    EXPECT_EQ(mounts + QStringLiteral("/USB STICK/call 1.wav"), catcher_.urls.at(0).toLocalFile());

    catcher_.urls.clear();
    // The second name climbs three levels: from /media/user/disk past the mount folder to the
    // root, giving /etc/passwd.
    for (const char* name : {"../other/x.wav", "disk/../../../etc/passwd", "..", ""})
        EXPECT_FALSE(openVolumeFile(QString::fromLatin1(name))) << name;
    EXPECT_TRUE(catcher_.urls.isEmpty());
}

} // namespace

#include "url_launcher_test.moc"
