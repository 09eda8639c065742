/*
 * Checks where the application puts its settings, logs, reports and temporary files and which
 * plug-in folders it accepts, using real folders, links and modes below a fresh temporary folder.
 * AppFoldersTest redirects HOME and TMPDIR there, so the functions under test find their places
 * through the environment. Its cases separate a wanted folder that cannot be made, where the
 * fallback may serve, from one that stands but is refused, where the result is empty and the error
 * gives the reason. TrustedPluginsTest builds a small installation tree and asks which folders
 * count as lying properly below its prefix.
 */
#include "support/app/app_folders.h"

#include <cstdlib>
#include <functional>
#include <latch>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "common/temp_folder.h"
#include "support/app/build_stamp.h"
#include "support/io/file_tools.h"

namespace {

// Permission bits with setuid, setgid and sticky, but without the file type that st_mode also
// carries.
constexpr mode_t kModeBits = 07777;

// Looks at a link itself, not at its target. A missing path gives 0, which differs from the modes
// the tests expect, so it fails a comparison instead of passing unseen.
mode_t modeOf(const QString& path)
{
    struct stat info
    {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & kModeBits : 0;
}

// The mode is set by chmod() after the folder is made, because the umask would take bits away from
// a mode given at creation, and cases such as 0777 need them exactly.
bool makeDirWithMode(const QString& path, mode_t mode)
{
    return makeDir(path) && ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// Opening for writing creates the file, and the temporary QFile closes it again at once. The tests
// use such files to block a place where a folder is wanted.
bool makeFile(const QString& path)
{
    return QFile(path).open(QIODevice::WriteOnly);
}

// Sets an environment variable for the test's life and puts the old value
// back.
class ScopedEnv
{
public:
    // Only the pointer to the name is kept, so the name must outlive the object; the tests pass
    // string literals.
    ScopedEnv(const char* name, const QString& value) : name_(name)
    {
        // Copied into a string before setenv(), which may invalidate the pointer that getenv()
        // returned.
        if (const char* old = std::getenv(name))
            old_ = old;
        ::setenv(name, value.toLocal8Bit().constData(), 1);
    }
    ~ScopedEnv()
    {
        // An empty optional means the variable was not set before, which is not the same as set to
        // an empty value, so it is removed again.
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    // A copy would put the old value back a second time, at the wrong moment.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// HOME, TMPDIR and the application folder all point into one fresh folder.
class AppFoldersTest : public ::testing::Test
{
protected:
    // The environment already points at these folders when SetUp runs. The application folder gets
    // 0700 because a fallback open to others would be refused.
    void SetUp() override
    {
        ASSERT_TRUE(makeDir(home_));
        ASSERT_TRUE(makeDir(tmp_));
        ASSERT_TRUE(makeDirWithMode(app_, S_IRWXU));
    }

    // Also called by the initialisers below, so root_ has to be declared before the members that
    // use it.
    QString path(const QString& relative) const { return root_ + "/" + relative; }

    // The order of these members matters: each path is built from the ones above it, and the two
    // variables come last so that they are restored before the folder object goes away.
    Temp_Folder folder_{"pemtor-af-"};
    QString root_ = QString::fromStdString(folder_.path());
    QString home_ = path("home");
    QString tmp_ = path("tmp");
    QString app_ = path("app");
    ScopedEnv homeEnv_{"HOME", home_};
    ScopedEnv tmpEnv_{"TMPDIR", tmp_};
};

TEST_F(AppFoldersTest, LogsFolderMakesTheWholeChainPrivate)
{
    // One call has to make all three levels, and the loop below checks that the parents are as
    // private as the last folder.
    const QString logs = logsFolder(app_);
    EXPECT_EQ(home_ + "/.Yorvel/QJ Settings/Logs", logs);
    for (const QString& folder : {home_ + "/.Yorvel", home_ + "/.Yorvel/QJ Settings", logs})
        EXPECT_EQ(mode_t(S_IRWXU), modeOf(folder)) << folder.toStdString();

    EXPECT_EQ(home_ + "/.Yorvel/QJ Settings/Reports", reportsFolder(app_));
    EXPECT_EQ(home_ + "/.Yorvel/Temp", tempFolder(app_));
    EXPECT_TRUE(dirExists(home_ + "/.Yorvel/Temp"));
}

TEST_F(AppFoldersTest, BlockedFoldersFallBackToTheApplicationFolder)
{
    ASSERT_TRUE(makeDir(home_ + "/.Yorvel"));
    // A plain file takes the name of the settings folder, so the folder cannot be made and the
    // application folder stands in for it.
    ASSERT_TRUE(makeFile(home_ + "/.Yorvel/QJ Settings"));
    EXPECT_EQ(app_, settingsFolder(app_));
    // The logs folder is built below whatever settingsFolder gives, so here it moves to the
    // application folder as well.
    EXPECT_EQ(app_ + "/Logs", logsFolder(app_));
    EXPECT_TRUE(dirExists(app_ + "/Logs"));

    // With the fallback's own Reports blocked too, the application folder itself is the last
    // resort.
    ASSERT_TRUE(makeFile(app_ + "/Reports"));
    EXPECT_EQ(app_, reportsFolder(app_));

    // A home folder that cannot be made.
    ScopedEnv noHome("HOME", home_ + "/.Yorvel/QJ Settings/home");
    // HOME now lies below a plain file, so not even its first folder can be made. noHome puts the
    // earlier value back at the end of the test.
    EXPECT_EQ(app_, tempFolder(app_));
}

// Recordings, logs and pins go to the fallback only when it is as private as
// the folder it stands in for.
TEST_F(AppFoldersTest, AFallbackThatOthersCouldUseIsRefusedWithTheReason)
{
    // This one file blocks the four folders tried below, so each of them has to turn to the
    // fallback.
    ASSERT_TRUE(makeFile(home_ + "/.Yorvel"));
    ASSERT_TRUE(makeDirWithMode(path("private"), S_IRWXU));
    ASSERT_TRUE(QFile::link(path("private"), path("link")));
    ASSERT_TRUE(makeDirWithMode(path("group"), S_IRWXU | S_IRWXG));
    // 0705: the group gets nothing, but others may read and enter, which is enough for a refusal.
    ASSERT_TRUE(makeDirWithMode(path("others"), S_IRWXU | S_IROTH | S_IXOTH));
    ASSERT_TRUE(makeFile(path("file")));
    const struct
    {
        const char* fallback;
        // The text expected after the root path, starting in the middle of a quoted name; the
        // quote is opened where it is put together below.
        const char* refused;
    } cases[] = {
        {"link", "link' is a symbolic link"},
        {"group", "group' is open to group or others (mode 0770)"},
        {"others", "others' is open to group or others (mode 0705)"},
        {"file", "file' is not a folder"},
        {"file/below", "file/below' cannot be created: '%1/file' is not a folder"},
    };
    using FolderOf = QString (*)(const QString&, QString*);
    const FolderOf folders[] = {&tempFolder, &settingsFolder, &logsFolder, &reportsFolder};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fallback);
        const QString fallback = path(c.fallback);
        // Only the last case has a %1. It becomes "'<root>/file/below' cannot be created:
        // '<root>/file' is not a folder", so the message names the parent that is in the way.
        const QString refused = QString("'" + path(c.refused)).arg(root_);
        for (const FolderOf folderOf : folders)
        {
            QString error;
            // The empty result is the refusal; the error then has to name both the wanted folder,
            // at its start, and what is wrong with the fallback.
            EXPECT_EQ(QString(), folderOf(fallback, &error));
            EXPECT_TRUE(error.startsWith("'" + home_ + "/.Yorvel")) << error.toStdString();
            EXPECT_TRUE(error.contains(refused)) << error.toStdString();
        }
    }
    // The home folder is still blocked, so this shows that a private fallback is taken and that
    // the refusals above came from the fallbacks.
    EXPECT_EQ(path("private"), settingsFolder(path("private")));
}

// A folder that stands but is refused may hold what the user keeps, the pins
// among it: a stand-in, however private, would drop them without a word, and
// the next start would let through what the refusal kept out. So is one
// under a ".Yorvel" that others may write to (they could have moved the pins
// away), or behind a link that leads nowhere (the folders above its target
// cannot be checked). Nothing is made under such a folder, nor in the fallback.
TEST_F(AppFoldersTest, ARefusedFolderNeverGivesWayToThePrivateFallback)
{
    using FolderOf = QString (*)(const QString&, QString*);
    const QString yorvel = home_ + "/.Yorvel";
    const QString settings = yorvel + "/QJ Settings";
    const QString temp = yorvel + "/Temp";
    // Private itself, so the case that links to it can be refused only for being a link.
    ASSERT_TRUE(makeDirWithMode(path("elsewhere"), S_IRWXU));
    // Builds the whole chain with 0700 and then gives one folder another mode, so a case has a
    // single fault. The argument open is the part after ".Yorvel"; an empty one means ".Yorvel"
    // itself.
    const auto privateChain = [&](const char* open, mode_t mode) {
        for (const QString& folder : {yorvel, settings, settings + "/Logs", temp})
            ASSERT_TRUE(makeDirWithMode(folder, S_IRWXU));
        // Compared with nullptr and not with an empty string, because the empty string is a valid
        // choice here.
        if (open != nullptr)
            ASSERT_EQ(0, ::chmod(QFile::encodeName(yorvel + open).constData(), mode));
    };
    // The common end of the reasons for a ".Yorvel" with mode 0777; the cases put the refused
    // folder and its parent in front.
    const QString openAbove = "', which group or others may write to (mode 0777)";
    const struct
    {
        const char* name;
        // Run inside the loop, after the previous case was cleared away, because the cases build
        // on the same ".Yorvel" path.
        std::function<void()> arrange;
        FolderOf folderOf;
        QString reason;
    } cases[] = {
        {".Yorvel open to all, settings", [&] { ASSERT_TRUE(makeDirWithMode(yorvel, S_IRWXU | S_IRWXG | S_IRWXO)); },
         &settingsFolder, "'" + settings + "' lies in '" + yorvel + openAbove},
        {".Yorvel open to all, logs", [&] { ASSERT_TRUE(makeDirWithMode(yorvel, S_IRWXU | S_IRWXG | S_IRWXO)); },
         &logsFolder, "'" + settings + "' lies in '" + yorvel + openAbove},
        {".Yorvel open to all, temporary", [&] { privateChain("", S_IRWXU | S_IRWXG | S_IRWXO); }, &tempFolder,
         "'" + temp + "' lies in '" + yorvel + openAbove},
        {"temporary folder open", [&] { privateChain("/Temp", S_IRWXU | S_IRWXG | S_IRWXO); }, &tempFolder,
         "'" + temp + "' is open to group or others (mode 0777)"},
        {"logs readable by others", [&] { privateChain("/QJ Settings/Logs", S_IRWXU | S_IROTH | S_IXOTH); },
         &logsFolder, "'" + settings + "/Logs' is open to group or others (mode 0705)"},
        {"settings a link",
         [&] {
             ASSERT_TRUE(makeDirWithMode(yorvel, S_IRWXU));
             ASSERT_TRUE(QFile::link(path("elsewhere"), settings));
         },
         &reportsFolder, "'" + settings + "' is a symbolic link"},
        {".Yorvel a link that leads nowhere", [&] { ASSERT_TRUE(QFile::link(path("gone"), yorvel)); }, &settingsFolder,
         "'" + settings + "' lies in '" + yorvel + "', a symbolic link that leads nowhere"},
        {".Yorvel a link that leads nowhere, temporary", [&] { ASSERT_TRUE(QFile::link(path("gone"), yorvel)); },
         &tempFolder, "'" + temp + "' lies in '" + yorvel + "', a symbolic link that leads nowhere"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // remove() takes away a link, even one that leads nowhere, and fails on a real folder,
        // which removeRecursively() then clears. In the first round nothing stands there, and
        // removeRecursively() accepts that.
        ASSERT_TRUE(QFile::remove(yorvel) || QDir(yorvel).removeRecursively());
        c.arrange();
        QString error;
        EXPECT_EQ("", c.folderOf(app_, &error).toStdString());
        // The whole message is compared, so a refusal for some other reason fails the case too.
        EXPECT_EQ(c.reason.toStdString(), error.toStdString());
        // The application folder is private and would pass as a fallback; that it stays empty
        // shows that it was not used.
        EXPECT_TRUE(isDirEmpty(app_)) << "nothing is made in the fallback";
        // Where settings is a link, this path leads into its target, so it also shows that nothing
        // was made over there.
        EXPECT_FALSE(QFileInfo::exists(settings + "/Reports"));
    }
}

TEST_F(AppFoldersTest, AFolderOfAnotherUserIsRefused)
{
    // chown() to another user needs root, so an ordinary run skips this test.
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a folder away";
    constexpr uid_t kNobody = 65534;
    ASSERT_TRUE(makeDirWithMode(home_ + "/.Yorvel", S_IRWXU));
    ASSERT_TRUE(makeDirWithMode(home_ + "/.Yorvel/Temp", S_IRWXU));
    // A group of -1 leaves the group as it is. The mode stays 0700, so the owner is the only thing
    // left to object to.
    ASSERT_EQ(0, ::chown(QFile::encodeName(home_ + "/.Yorvel/Temp").constData(), kNobody, gid_t(-1)));
    ASSERT_EQ(0, ::chown(QFile::encodeName(app_).constData(), kNobody, gid_t(-1)));
    QString error;
    EXPECT_EQ(QString(), tempFolder(app_, &error));
    // The application folder was given away as well, yet the message speaks only of the folder in
    // the home: a folder that stands but is refused ends the search before the fallback is judged.
    EXPECT_EQ("'" + home_ + "/.Yorvel/Temp' belongs to another user (uid 65534)", error);
}

TEST_F(AppFoldersTest, ForcePath)
{
    // An empty path counts as success, with nothing to make.
    EXPECT_TRUE(forcePath(QString()));
    EXPECT_TRUE(forcePath(home_));
    // A folder that already stands is accepted and nothing is added to it.
    EXPECT_TRUE(isDirEmpty(home_));
    EXPECT_TRUE(forcePath(home_ + "/a/b"));
    EXPECT_EQ(mode_t(S_IRWXU), modeOf(home_ + "/a/b"));

    ASSERT_TRUE(makeFile(home_ + "/file"));
    // Something with the wanted name is not enough: it has to be a folder, and the same holds for
    // the parents.
    EXPECT_FALSE(forcePath(home_ + "/file"));
    EXPECT_FALSE(forcePath(home_ + "/file/below"));
    // The result is the tidied path, without the double slash, the dot and the slash at the end.
    EXPECT_EQ(home_ + "/x", forcedFolder(home_ + "//x/./", app_));
    // A parent that is a file makes the path impossible, so the second argument comes back.
    EXPECT_EQ(app_, forcedFolder(home_ + "/file/x", app_));
}

// Several starts at once in a new home each make the same chain of folders;
// a folder that another made between the look and the mkdir() is taken as
// one that stood before, so every start gets the private folder, none the
// fallback. Folders made for files (ensureDirPath) are made the same way.
TEST_F(AppFoldersTest, StartsAtOnceInANewHomeAllGetTheirFolders)
{
    // The clash between threads is a matter of timing, so one round proves little; many rounds
    // make a wrong order likely to show up.
    constexpr int rounds = 40;
    constexpr int starts = 8;
    const struct
    {
        const char* name;
        // True when the wanted folder was given. For privateFolder the returned path is compared,
        // so getting the fallback counts as a failure.
        std::function<bool(const QString&)> make;
    } cases[] = {
        {"privateFolder", [this](const QString& path) { return privateFolder(path, app_) == path; }},
        {"ensureDirPath", &ensureDirPath},
    };
    for (const auto& c : cases)
    {
        for (int round = 0; round < rounds; ++round)
        {
            SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
            // The case and the round are part of the path, as in "privateFolder-0", so every round
            // starts with the whole chain missing.
            const QString wanted = path(QStringLiteral("%1-%2/.Yorvel/QJ Settings").arg(c.name).arg(round));
            // Each thread writes its own element without a lock. That needs char: vector<bool>
            // packs neighbours into one word, and the writes would race.
            std::vector<char> made(starts, false);
            std::latch ready(starts);
            std::vector<std::thread> threads;
            for (int i = 0; i < starts; ++i)
                threads.emplace_back([&, i] {
                    // Holds the threads until the last one has started, so that they look for the
                    // folders at nearly the same time.
                    ready.arrive_and_wait();
                    made[i] = c.make(wanted);
                });
            // The results may be read only after the joins; checking them here also keeps the
            // assertions on the test's own thread.
            for (std::thread& thread : threads)
                thread.join();
            EXPECT_EQ(std::vector<char>(starts, true), made);
            // Stops at the first failing round, so that one fault does not repeat its message in
            // the rounds after it.
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

TEST_F(AppFoldersTest, SystemAndVersionedTempFolders)
{
    // A value that is no path, so the comparison below fails if the function returns true without
    // writing its result.
    QString system = "unchanged";
    EXPECT_TRUE(systemTempFolder(&system));
    EXPECT_EQ(tmp_, system);

    EXPECT_EQ(QString("quib-") + buildVersion(), versionedTempName());
    const QString versioned = tmp_ + "/" + versionedTempName();
    EXPECT_EQ(versioned, versionedTempFolder());
    // The versioned folder was made by the call above, and the folder around it may be shared, so
    // it has to be private from the start.
    EXPECT_EQ(mode_t(S_IRWXU), modeOf(versioned));
}

TEST_F(AppFoldersTest, UntrustedVersionedFoldersAreNotUsed)
{
    // The three obstacles below take turns at this one name, so each must be removed before the
    // next is put there.
    const QString versioned = tmp_ + "/" + versionedTempName();
    const QString fallback = home_ + "/.Yorvel/Temp";

    ASSERT_TRUE(makeDirWithMode(path("elsewhere"), S_IRWXU));
    // The target is private, so the link itself is the only reason to go to the fallback.
    ASSERT_TRUE(QFile::link(path("elsewhere"), versioned));
    EXPECT_EQ(fallback, versionedTempFolder());
    ASSERT_TRUE(removeFile(versioned));

    // A real folder of the right name, but with mode 0777, so others could put files into it.
    ASSERT_TRUE(makeDirWithMode(versioned, S_IRWXU | S_IRWXG | S_IRWXO));
    EXPECT_EQ(fallback, versionedTempFolder());
    ASSERT_TRUE(QDir().rmdir(versioned));

    // Last obstacle: a plain file, which leaves no room for the folder at all.
    ASSERT_TRUE(makeFile(versioned));
    EXPECT_EQ(fallback, versionedTempFolder());
}

TEST(AppFoldersPathsTest, BundleFoldersFromTheExecutableFolder)
{
    // Only the text of the path matters in these checks. Translations lie inside the bundle, while
    // the plug-ins and the manual lie next to it, three levels above the executable folder.
    const QString macOs = "/Applications/X.app/Contents/MacOS";
    EXPECT_EQ("/Applications/X.app/Contents/Resources/i18n", i18nFolder(macOs));
    EXPECT_EQ("/Applications/plugins", pluginsFolder(macOs));
    EXPECT_EQ("/Applications/Manual", manualFolder(macOs));
    // The slash at the end must not count as a level of its own, or the result would stay inside
    // the bundle.
    EXPECT_EQ("/Applications/Manual/QUIB_Users_Manual.pdf", userManualFile(macOs + "/"));

    const QString executableFolder = QDir::cleanPath(QCoreApplication::applicationDirPath());
    EXPECT_EQ(executableFolder, applicationFolder());
    // Without an argument the function has to start from the folder of the running executable.
    EXPECT_EQ(pluginsFolder(executableFolder), pluginsFolder());
}

// prefix (0755) holds lib/plugins (0755); outside holds another plug-in
// folder.
class TrustedPluginsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Parents come before their children in the list. Mode 0755 lets others read but not
        // write, which is what the check accepts.
        for (const char* folder : {"prefix", "prefix/lib", "prefix/lib/plugins", "outside", "outside/plugins"})
            ASSERT_TRUE(makeDirWithMode(path(folder), S_IRWXU | S_IRGRP | S_IXGRP | S_IROTH | S_IXOTH));
    }

    QString path(const QString& relative) const { return root_ + "/" + relative; }
    // Judges a folder against "prefix", both given relative to the temporary root.
    bool trusted(const QString& relative) const { return isTrustedPluginsFolder(path(relative), path("prefix")); }

    Temp_Folder folder_{"pemtor-tp-"};
    QString root_ = QString::fromStdString(folder_.path());
};

TEST_F(TrustedPluginsTest, PlacesAndLinks)
{
    // The three links cover the directions: from inside to outside, within the prefix, and from
    // outside back in.
    ASSERT_TRUE(QFile::link(path("outside/plugins"), path("prefix/lib/out_link")));
    ASSERT_TRUE(QFile::link(path("prefix/lib/plugins"), path("prefix/in_link")));
    ASSERT_TRUE(QFile::link(path("prefix/lib/plugins"), path("outside/back_in")));
    ASSERT_TRUE(makeFile(path("prefix/lib/file")));

    const struct
    {
        const char* folder;
        bool trusted;
    } cases[] = {
        {"prefix/lib/plugins", true},   {"prefix/lib/plugins/", true},
        {"prefix/lib", true},           {"prefix", false},
        {"outside/plugins", false},     {"prefix/../outside/plugins", false},
        {"prefix/lib/out_link", false}, {"prefix/in_link", true},
        {"outside/back_in", true},      {"prefix/lib/missing", false},
        {"prefix/lib/file", false},
    };
    // A folder is judged by where it really lies, after links and ".." are followed: out_link
    // fails although its name is inside, back_in passes although its name is outside. The prefix
    // itself is refused, only folders below it count.
    for (const auto& c : cases)
        EXPECT_EQ(c.trusted, trusted(c.folder)) << c.folder;
    // A prefix that does not exist accepts nothing, even a folder that passed above.
    EXPECT_FALSE(isTrustedPluginsFolder(path("prefix/lib/plugins"), path("missing_prefix")));
}

TEST_F(TrustedPluginsTest, WritableFoldersOnTheWay)
{
    const struct
    {
        const char* folder;
        // The mode for the one folder that is opened. The last case adds the sticky bit to 0777,
        // and that must not excuse it.
        mode_t mode;
    } cases[] = {
        {"prefix/lib/plugins", S_IRWXU | S_IRWXG},
        {"prefix/lib", S_IRWXU | S_IRWXO},
        {"prefix", S_IRWXU | S_IRWXG | S_IRWXO | S_ISVTX},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.folder);
        // Kept so that the folder can be put back, which leaves the next case with one open folder
        // and not two.
        const mode_t old = modeOf(path(c.folder));
        ASSERT_EQ(0, ::chmod(QFile::encodeName(path(c.folder)).constData(), c.mode));
        EXPECT_FALSE(trusted("prefix/lib/plugins"));
        ASSERT_EQ(0, ::chmod(QFile::encodeName(path(c.folder)).constData(), old));
        // Accepted again with the old mode, so the refusal before it came from the mode and from
        // nothing else.
        EXPECT_TRUE(trusted("prefix/lib/plugins"));
    }
}

TEST_F(TrustedPluginsTest, FolderOfAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a folder away";
    constexpr uid_t kNobody = 65534;
    // Only the folder in the middle changes hands. The plug-in folder and the prefix keep their
    // owner, so the check has to look at each step on the way.
    ASSERT_EQ(0, ::chown(QFile::encodeName(path("prefix/lib")).constData(), kNobody, gid_t(-1)));
    EXPECT_FALSE(trusted("prefix/lib/plugins"));
}

} // namespace
