#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <grp.h>
#include <string>
#include <utility>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/owned_child.h"
#include "common/temp_folder.h"
#include "common/working_folder.h"
#include "esl/esl_private_folder.h"

namespace {

mode_t mode_of(const std::string& path)
{
    struct stat info = {};
    return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

bool make_folder(const std::string& path, mode_t mode)
{
    return ::mkdir(path.c_str(), mode) == 0 && ::chmod(path.c_str(), mode) == 0;
}

bool make_file(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "w");
    return file && std::fclose(file) == 0;
}

class ESL_Private_Folder_Test : public ::testing::Test
{
protected:
    std::string path(const char* name) const { return temp_.path() + "/" + name; }

    Temp_Folder temp_{"pemtor-epf-"};
};

TEST_F(ESL_Private_Folder_Test, MakesAMissingFolderClosedEvenUnderAnOpenUmask)
{
    const mode_t old_umask = ::umask(0);
    const std::string made = ESL_Private_Folder::make(path("new").c_str());
    ::umask(old_umask);
    EXPECT_EQ("", made);
    EXPECT_EQ(mode_t(0700), mode_of(path("new")));
    EXPECT_EQ("", ESL_Private_Folder::make(path("new").c_str())) << "an existing private folder is taken as it is";
}

TEST_F(ESL_Private_Folder_Test, RefusesWhatOthersCouldUseAndLeavesItAsItIs)
{
    ASSERT_TRUE(make_folder(path("target"), 0700));
    ASSERT_EQ(0, ::symlink(path("target").c_str(), path("link").c_str()));
    ASSERT_TRUE(make_file(path("file")));
    ASSERT_EQ(0, ::chmod(path("file").c_str(), 0644));
    ASSERT_TRUE(make_folder(path("group"), 0770));
    ASSERT_TRUE(make_folder(path("readable"), 0755));
    const struct
    {
        const char* name;
        const char* reason;
        mode_t mode_after;
        bool not_made; // only for want of being made: nothing of ours stands there
    } cases[] = {
        {"link", "is a symbolic link", 0777, false},
        {"file", "is not a folder", 0644, true},
        {"group", "is open to group or others (mode 0770)", 0770, false},
        {"readable", "is open to group or others (mode 0755)", 0755, false},
        {"missing/below", "cannot be created: No such file or directory", 0, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string folder = path(c.name);
        bool not_made = !c.not_made;
        EXPECT_EQ("'" + folder + "' " + c.reason, ESL_Private_Folder::make(folder.c_str(), &not_made));
        EXPECT_EQ(c.not_made, not_made);
        EXPECT_NE("", ESL_Private_Folder::problem(folder.c_str()));
        EXPECT_EQ(c.mode_after, mode_of(folder));
    }
    EXPECT_EQ(mode_t(0700), mode_of(path("target"))) << "the link's target must be left alone";
}

// Whoever may write to a folder above could move the private folder away, or
// put another in its place, without any right on it: every folder above must
// be ours or root's and writable by neither group nor others, unless sticky
// (only an entry's owner may rename it there). A link on the way counts as
// the folder it leads to, and the folder holding it is checked too. Folders
// above that are missing are skipped, and nothing is made under an open one.
TEST_F(ESL_Private_Folder_Test, RefusesAFolderThatOthersCouldMoveAway)
{
    const struct
    {
        const char* above;
        mode_t mode;
    } folders[] = {{"open", 0777}, {"group", 0770}, {"sticky", 01777}, {"readable", 0755}, {"private", 0700}};
    for (const auto& f : folders)
    {
        ASSERT_TRUE(make_folder(path(f.above), 0700));
        ASSERT_TRUE(make_folder(path(f.above) + "/inner", 0700));
        ASSERT_TRUE(make_folder(path(f.above) + "/inner/secret", 0700));
        ASSERT_EQ(0, ::chmod(path(f.above).c_str(), f.mode));
    }
    ASSERT_EQ(0, ::symlink(path("open/inner").c_str(), path("private/into_open").c_str()));
    ASSERT_EQ(0, ::symlink(path("private/inner").c_str(), path("open/to_private").c_str()));
    const std::string open_above = "which group or others may write to (mode 0777)";
    const struct
    {
        const char* folder;
        const char* above; // empty: it passes
        std::string reason;
    } cases[] = {
        {"open/inner/secret", "open", open_above},
        {"group/inner/secret", "group", "which group or others may write to (mode 0770)"},
        {"sticky/inner/secret", "", ""},
        {"readable/inner/secret", "", ""},
        {"private/inner/secret", "", ""},
        {"private/into_open/secret", "open", open_above},
        {"open/to_private/secret", "open", open_above},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.folder);
        const std::string folder = path(c.folder);
        const std::string expected =
            *c.above ? "'" + folder + "' lies in '" + path(c.above) + "', " + c.reason : std::string();
        EXPECT_EQ(expected, ESL_Private_Folder::problem(folder.c_str()));
        EXPECT_EQ(expected, ESL_Private_Folder::make(folder.c_str()));
        EXPECT_EQ(expected, ESL_Private_Folder::problem_above(folder.c_str()));
        EXPECT_EQ(mode_t(0700), mode_of(folder));
    }

    EXPECT_EQ("", ESL_Private_Folder::problem_above(path("private/missing/deeper/secret").c_str()));
    EXPECT_EQ("'" + path("open/missing/secret") + "' lies in '" + path("open") + "', " + open_above,
              ESL_Private_Folder::problem_above(path("open/missing/secret").c_str()));
    EXPECT_EQ("'" + path("open/new") + "' lies in '" + path("open") + "', " + open_above,
              ESL_Private_Folder::make(path("open/new").c_str()));
    EXPECT_EQ(mode_t(0), mode_of(path("open/new"))) << "nothing is made where others could move it away";
    {
        // A relative path lies in the working folder and in every folder above it.
        Working_Folder work(path("open/inner"));
        EXPECT_EQ("'secret' lies in '" + path("open") + "', " + open_above, ESL_Private_Folder::problem("secret"));
    }
}

// A link on the way that leads nowhere hides the folders above its old
// target, which may since have been opened and the target renamed away: it
// proves nothing, neither that the folder is safe nor that it is missing.
TEST_F(ESL_Private_Folder_Test, RefusesALinkOnTheWayThatLeadsNowhere)
{
    ASSERT_TRUE(make_folder(path("shared"), 0755));
    ASSERT_TRUE(make_folder(path("shared/u"), 0700));
    ASSERT_TRUE(make_folder(path("shared/u/settings"), 0700));
    ASSERT_TRUE(make_folder(path("home"), 0700));
    ASSERT_EQ(0, ::symlink(path("shared/u/settings").c_str(), path("home/settings").c_str()));
    const std::string pins = path("home/settings/pins");
    ASSERT_EQ("", ESL_Private_Folder::make(pins.c_str()));

    ASSERT_EQ(0, ::chmod(path("shared").c_str(), 0777));
    EXPECT_EQ("'" + pins + "' lies in '" + path("shared") + "', which group or others may write to (mode 0777)",
              ESL_Private_Folder::problem(pins.c_str()));
    ASSERT_EQ(0, ::rename(path("shared/u").c_str(), path("shared/moved").c_str()));
    EXPECT_EQ("'" + pins + "' lies in '" + path("shared") + "', which group or others may write to (mode 0777)",
              ESL_Private_Folder::problem_above(pins.c_str()))
        << "the way to where the target was still passes the open folder";
    ASSERT_EQ(0, ::chmod(path("shared").c_str(), 0755));
    const std::string nowhere = "' lies in '" + path("home/settings") + "', a symbolic link that leads nowhere";
    EXPECT_EQ("'" + pins + nowhere, ESL_Private_Folder::problem_above(pins.c_str()));
    EXPECT_EQ("'" + pins + "/deeper" + nowhere, ESL_Private_Folder::problem_above((pins + "/deeper").c_str()));
    bool not_made = true;
    EXPECT_EQ("'" + pins + nowhere, ESL_Private_Folder::make(pins.c_str(), &not_made));
    EXPECT_FALSE(not_made) << "a refusal, not a folder that merely cannot be made";
}

// The way is followed one name at a time through every link, at any depth:
// a link met in another link's target is checked as one on the path as given
// (its owner, that it leads somewhere) and so is the folder holding it. Here
// "u" stands where another user may have planted it: in an open folder, or
// in a sticky one as a link of another user, after the first user's own "u"
// went away; both lead back into this user's home, which passes, and the
// pins would be taken from there (or their absence, or the fallback).
TEST_F(ESL_Private_Folder_Test, ChecksEveryLinkOnTheWayAtAnyDepth)
{
    for (const auto& [folder, mode] : {std::pair{"open", 0777}, {"sticky", 01777}, {"home", 0700}, {"mid", 0700}})
        ASSERT_TRUE(make_folder(path(folder), mode));
    ASSERT_TRUE(make_folder(path("home/settings"), 0700));
    ASSERT_TRUE(make_file(path("home/file")));
    const auto link = [&](const std::string& target, const char* name) {
        ::unlink(path(name).c_str());
        ASSERT_EQ(0, ::symlink(target.c_str(), path(name).c_str())) << name;
    };
    const std::string settings = path("home/link/settings");
    const std::string open_above = "which group or others may write to (mode 0777)";
    const bool root = ::geteuid() == 0;
    const struct
    {
        const char* name;
        std::function<void()> arrange;
        std::string reason; // empty: it passes
        bool not_made;
    } cases[] = {
        {"two links, the second in an open folder",
         [&] {
             link(path("home"), "open/u");
             link(path("open/u"), "home/link");
         },
         "lies in '" + path("open") + "', " + open_above, false},
        {"the second in an open folder, to a file",
         [&] {
             link(path("home/file"), "open/u");
             link(path("open/u"), "home/link");
         },
         "lies in '" + path("open") + "', " + open_above, false},
        {"the second, relative, in an open folder",
         [&] {
             link("../open/u", "mid/rel");
             link(path("home"), "open/u");
             link(path("mid/rel"), "home/link");
         },
         "lies in '" + path("open") + "', " + open_above, false},
        {"the second leads nowhere",
         [&] {
             link(path("gone"), "mid/u");
             link(path("mid/u"), "home/link");
         },
         "lies in '" + path("mid/u") + "', a symbolic link that leads nowhere", false},
        {"a loop",
         [&] {
             link(path("mid/b"), "mid/a");
             link(path("mid/a"), "mid/b");
             link(path("mid/a"), "home/link");
         },
         "lies in '" + path("mid/b") + "', one of more than 40 symbolic links in a row (a loop?)", false},
        {"two private links, relative and absolute",
         [&] {
             link("../home", "mid/u");
             link(path("mid/u"), "home/link");
         },
         "", false},
        {"two private links to a file",
         [&] {
             link(path("home/file"), "mid/u");
             link(path("mid/u"), "home/link");
         },
         "cannot be created: '" + path("home/file") + "' is not a folder", true},
        {"the second another user's, in a sticky folder",
         [&] {
             link(path("home"), "sticky/u");
             ASSERT_EQ(0, ::lchown(path("sticky/u").c_str(), 65534, gid_t(-1)));
             link(path("sticky/u"), "home/link");
         },
         root ? "lies in '" + path("sticky/u") + "', a symbolic link of another user (uid 65534)" : "", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.reason.empty() && std::string(c.name).find("another user") != std::string::npos)
            continue; // only root can give a link away
        c.arrange();
        const std::string expected = c.reason.empty() ? "" : "'" + settings + "' " + c.reason;
        bool not_made = !c.not_made;
        EXPECT_EQ(expected, ESL_Private_Folder::make(settings.c_str(), &not_made));
        EXPECT_EQ(c.not_made, not_made);
        if (!c.not_made)
            EXPECT_EQ(expected, ESL_Private_Folder::problem(settings.c_str()));
    }
}

// A folder that cannot be searched may hold the folder wanted: mkdir fails
// there with EACCES whether it stands or not. Only where lstat proves the
// place empty does the folder count as one that cannot be made; here it is a
// refusal, as for an error that proves nothing.
TEST_F(ESL_Private_Folder_Test, AFolderThatCannotBeSearchedIsARefusalNotAMissingFolder)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a second user: only root can act as user 65534";
    constexpr uid_t nobody = 65534;
    ASSERT_EQ(0, ::chmod(temp_.path().c_str(), 0755));
    ASSERT_TRUE(make_folder(path("home"), 0700));
    ASSERT_TRUE(make_folder(path("home/.Yorvel"), 0700));
    ASSERT_TRUE(make_folder(path("home/.Yorvel/settings"), 0700));
    ASSERT_TRUE(make_folder(path("home/closed"), 0555));
    for (const char* name : {"home", "home/.Yorvel", "home/.Yorvel/settings", "home/closed"})
        ASSERT_EQ(0, ::chown(path(name).c_str(), nobody, nobody)) << name;
    ASSERT_EQ(0, ::chmod(path("home/.Yorvel").c_str(), 0600));
    const struct
    {
        std::string folder;
        std::string problem;
        bool not_made;
    } cases[] = {
        {path("home/.Yorvel/settings"), "'" + path("home/.Yorvel/settings") + "' cannot be checked: Permission denied",
         false},
        {path("home/.Yorvel/settings/Logs"),
         "'" + path("home/.Yorvel/settings/Logs") + "' lies in '" + path("home/.Yorvel/settings") +
             "', which cannot be checked: Permission denied",
         false},
        {path("home/closed/new"), "'" + path("home/closed/new") + "' cannot be created: Permission denied", true},
    };
    // The child says what it found on a pipe: the parent compares.
    int report[2];
    ASSERT_EQ(0, ::pipe(report));
    Owned_Child child(::fork());
    ASSERT_GE(child.pid(), 0);
    if (child.pid() == 0)
    {
        ::close(report[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            ::_exit(2);
        if (::access(temp_.path().c_str(), X_OK) != 0)
            ::_exit(3);
        std::string found;
        for (const auto& c : cases)
        {
            bool not_made = !c.not_made;
            const std::string problem = ESL_Private_Folder::make(c.folder.c_str(), &not_made);
            found += problem + (not_made ? " [not made]" : "") + "\n";
        }
        const bool written = ::write(report[1], found.data(), found.size()) == ssize_t(found.size());
        ::_exit(written ? 0 : 4);
    }
    ::close(report[1]);
    std::string found;
    char buffer[512];
    for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) != 0;)
        if (got > 0)
            found.append(buffer, size_t(got));
        else if (errno != EINTR)
            break;
    ::close(report[0]);
    int status = 0;
    ASSERT_TRUE(child.wait(status));
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3)
        GTEST_SKIP() << "user 65534 cannot reach the temporary folder " << temp_.path();
    ASSERT_EQ(0, WEXITSTATUS(status));
    std::string expected;
    for (const auto& c : cases)
        expected += c.problem + (c.not_made ? " [not made]" : "") + "\n";
    EXPECT_EQ(expected, found);
}

// A link of another user on the way, even in a sticky folder, may be pointed
// elsewhere by its owner at any time.
TEST_F(ESL_Private_Folder_Test, RefusesALinkOfAnotherUserOnTheWay)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a link away";
    constexpr uid_t nobody = 65534;
    ASSERT_TRUE(make_folder(path("sticky"), 01777));
    ASSERT_TRUE(make_folder(path("mine"), 0700));
    ASSERT_TRUE(make_folder(path("mine/secret"), 0700));
    ASSERT_EQ(0, ::symlink(path("mine").c_str(), path("sticky/link").c_str()));
    const std::string secret = path("sticky/link/secret");
    EXPECT_EQ("", ESL_Private_Folder::problem(secret.c_str()));
    ASSERT_EQ(0, ::lchown(path("sticky/link").c_str(), nobody, gid_t(-1)));
    EXPECT_EQ("'" + secret + "' lies in '" + path("sticky/link") + "', a symbolic link of another user (uid 65534)",
              ESL_Private_Folder::problem(secret.c_str()));
}

TEST_F(ESL_Private_Folder_Test, RefusesAFolderOfAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a folder away";
    constexpr uid_t nobody = 65534;
    ASSERT_TRUE(make_folder(path("foreign"), 0700));
    ASSERT_EQ(0, ::chown(path("foreign").c_str(), nobody, gid_t(-1)));
    EXPECT_EQ("'" + path("foreign") + "' belongs to another user (uid 65534)",
              ESL_Private_Folder::make(path("foreign").c_str()));
    ASSERT_TRUE(make_folder(path("foreign/mine"), 0700));
    EXPECT_EQ("'" + path("foreign/mine") + "' lies in '" + path("foreign") +
                  "', which belongs to another user (uid 65534)",
              ESL_Private_Folder::problem(path("foreign/mine").c_str()));
}

} // namespace
