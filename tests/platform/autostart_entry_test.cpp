/*
 * Exercises the switch that starts a program at login, which is a desktop file in the user's
 * autostart folder. The fixture points XDG_CONFIG_HOME at a temporary folder and gives the entry
 * object that folder's autostart path, so the object and the free login item functions work on the
 * same place. Tests enable, read back and disable the entry, or put a file there first to see
 * whether it counts as the program's own.
 */
#include "platform/autostart_entry.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "common/file_contents.h"
#include "common/temp_folder.h"
#include "platform/login_items.h"
#include "scoped_environment.h"

namespace {

class AutostartEntryTest : public ::testing::Test
{
protected:
    QString folder() const { return QString::fromStdString(config_.path()) + QStringLiteral("/autostart"); }

    // Must stay ahead of the members below: the environment variable and the entry are both built
    // from this folder's path, and reverse destruction restores the variable before the folder
    // goes.
    Temp_Folder config_{"pemtor-autostart-"};
    ScopedEnvironment configEnvironment_{"XDG_CONFIG_HOME", config_.path()};
    // The blank forces quotes in the Exec value and the percent sign has to be doubled there, so
    // one path covers both rules.
    const QString program_ = QStringLiteral("/opt/my apps/100% pemtor");
    AutostartEntry entry_{program_, folder()};
};

TEST_F(AutostartEntryTest, EnablingWritesOneEntryThatNamesTheProgram)
{
    EXPECT_FALSE(entry_.namesProgram());
    EXPECT_EQ(folder() + QStringLiteral("/100% pemtor.desktop"), entry_.entryPath());

    ASSERT_TRUE(entry_.enable());
    const QByteArray written = readFile(entry_.entryPath());
    EXPECT_TRUE(written.startsWith("[Desktop Entry]\n")) << written.constData();
    EXPECT_TRUE(written.contains("\nExec=\"/opt/my apps/100%% pemtor\"\n")) << written.constData();
    EXPECT_TRUE(entry_.namesProgram());

    // Enabling twice must give the same bytes and no second file.
    ASSERT_TRUE(entry_.enable());
    EXPECT_EQ(written, readFile(entry_.entryPath()));
    EXPECT_EQ(1, QDir(folder()).entryList(QDir::Files).size());

    ASSERT_TRUE(entry_.disable());
    EXPECT_FALSE(QFileInfo::exists(entry_.entryPath()));
    EXPECT_FALSE(entry_.namesProgram());
    // With no file left, disabling still counts as success.
    EXPECT_TRUE(entry_.disable());
}

TEST_F(AutostartEntryTest, AnotherProgramsEntryIsNotOursAndStays)
{
    ASSERT_TRUE(QDir().mkpath(folder()));
    // Has our file name, since the entry path takes only the last part of the program path, but
    // names another folder's program.
    const QByteArray other = "[Desktop Entry]\nType=Application\nExec=\"/usr/local/100% pemtor\"\n";
    ASSERT_TRUE(writeFile(entry_.entryPath(), other));

    EXPECT_FALSE(entry_.namesProgram());
    EXPECT_TRUE(entry_.disable());
    EXPECT_EQ(other, readFile(entry_.entryPath()));
}

TEST_F(AutostartEntryTest, EntriesAreReadAsTheirGroupAndKeysSay)
{
    ASSERT_TRUE(QDir().mkpath(folder()));
    const struct
    {
        const char* what;
        QByteArray text;
        bool ours;
    } cases[] = {
        {"with arguments and blanks", "[Desktop Entry]\nExec = \"/opt/my apps/100%% pemtor\" --hidden\n", true},
        {"hidden", "[Desktop Entry]\nExec=\"/opt/my apps/100%% pemtor\"\nHidden=true\n", false},
        {"other group", "[Desktop Action x]\nExec=\"/opt/my apps/100%% pemtor\"\n", false},
        {"unescaped percent", "[Desktop Entry]\nExec=\"/opt/my apps/100% pemtor\"\n", false},
        {"no Exec", "[Desktop Entry]\nType=Application\n", false},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(writeFile(entry_.entryPath(), c.text));
        EXPECT_EQ(c.ours, entry_.namesProgram()) << c.what;
    }
}

TEST_F(AutostartEntryTest, FileInPlaceOfTheFolderMakesEnablingFail)
{
    // The autostart folder cannot be created where a plain file has its name.
    ASSERT_TRUE(writeFile(folder(), "not a folder"));
    EXPECT_FALSE(entry_.enable());
    EXPECT_FALSE(entry_.namesProgram());
}

TEST_F(AutostartEntryTest, LoginItemOfThisProgramFollowsTheSwitches)
{
    EXPECT_EQ(folder(), userAutostartFolder());
    EXPECT_EQ(-1, loginItemIndex());
    EXPECT_FALSE(isStartedAtLogin());

    ASSERT_TRUE(enableStartAtLogin());
    EXPECT_EQ(0, loginItemIndex());
    EXPECT_TRUE(isStartedAtLogin());
    // These functions act for the running test program, so the file is named after it and not
    // after program_.
    const QString ours = folder() + QLatin1Char('/') + QFileInfo(QCoreApplication::applicationFilePath()).fileName() +
                         QStringLiteral(".desktop");
    EXPECT_TRUE(QFileInfo::exists(ours));

    ASSERT_TRUE(disableStartAtLogin());
    EXPECT_EQ(-1, loginItemIndex());
    EXPECT_FALSE(QFileInfo::exists(ours));
}

TEST(UserAutostartFolderTest, RelativeConfigHomeFallsBackToHome)
{
    Temp_Folder home("pemtor-home-");
    ScopedEnvironment homeEnvironment("HOME", home.path());
    // The XDG rules accept only absolute paths here, so a relative value counts as unset.
    ScopedEnvironment configEnvironment("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(QString::fromStdString(home.path()) + QStringLiteral("/.config/autostart"), userAutostartFolder());
}

} // namespace
