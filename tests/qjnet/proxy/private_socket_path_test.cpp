/*
 * Checks how a login becomes a socket path: the encoded file name, the private folder around it,
 * the length limit and the choice of default folder. The folder tests work on real files in
 * temporary folders and look at modes after a refusal, so one that still changed something shows
 * up. The last test changes environment variables of the whole process and puts them back, so no
 * other thread may use them meanwhile.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "esl/esl_exception.h"
#include "proxy_test_support.h"
#include "qjnet/proxy/private_socket_path.h"

namespace {

// Looks at a link itself, not its target. A missing path gives 0, which matches none of the modes
// expected here.
mode_t mode_of(const std::string& path)
{
    struct stat st = {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(Private_Socket_Path, SocketNamesArePathSafeAndDistinct)
{
    struct Case
    {
        const char* login;
        const char* name;
    };
    // The percent sign has to be encoded too, or two logins could share a name: "a%2F" becomes
    // a%252F, which leaves a%2F to the login "a/". Bytes outside ASCII are encoded one by one.
    const Case cases[] = {
        {"dana", "pemtor.sock.dana"},
        {"Dana.Demo-2_x", "pemtor.sock.Dana.Demo-2_x"},
        {"../../etc/passwd", "pemtor.sock...%2F..%2Fetc%2Fpasswd"},
        {"a b;c", "pemtor.sock.a%20b%3Bc"},
        {"a%2F", "pemtor.sock.a%252F"},
        {"Zo\xc3\xab", "pemtor.sock.Zo%C3%AB"},
        {"", "pemtor.sock."},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.name, Private_Socket_Path::socket_name(c.login).c_str()) << c.login;
}

TEST(Private_Socket_Path, MakesTheFolderPrivate)
{
    Temp_Folder temp("pemtor-psp-");
    const std::string fresh = temp.path() + "/new";
    Private_Socket_Path::make_private_folder(fresh.c_str());
    EXPECT_EQ(mode_t(0700), mode_of(fresh));
}

// Others may already have put a socket or a link into a folder they could
// use, so it is refused rather than closed.
TEST(Private_Socket_Path, RefusesALinkAnOpenOrAForeignFolder)
{
    Temp_Folder temp("pemtor-psp-");
    const std::string target = temp.path() + "/target";
    const std::string link = temp.path() + "/link";
    ASSERT_EQ(0, ::mkdir(target.c_str(), 0755));
    ASSERT_EQ(0, ::symlink(target.c_str(), link.c_str()));
    EXPECT_THROW(Private_Socket_Path::make_private_folder(link.c_str()), ESL_Exception);
    EXPECT_EQ(mode_t(0755), mode_of(target)) << "the link's target must be left alone";

    const std::string file = temp.path() + "/file";
    FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(nullptr, f);
    std::fclose(f);
    EXPECT_THROW(Private_Socket_Path::make_private_folder(file.c_str()), ESL_Exception);

    const std::string loose = temp.path() + "/loose";
    ASSERT_EQ(0, ::mkdir(loose.c_str(), 0777));
    // The umask takes bits away from the mode given to mkdir, so chmod sets the full 0777.
    ASSERT_EQ(0, ::chmod(loose.c_str(), 0777));
    EXPECT_THROW(Private_Socket_Path::make_private_folder(loose.c_str()), ESL_Exception);
    EXPECT_EQ(mode_t(0777), mode_of(loose));

    // Giving a folder to another user needs root, so other runs leave this case out.
    if (::geteuid() == 0)
    {
        const std::string foreign = temp.path() + "/foreign";
        ASSERT_EQ(0, ::mkdir(foreign.c_str(), 0755));
        ASSERT_EQ(0, ::chown(foreign.c_str(), 65534, 65534));
        EXPECT_THROW(Private_Socket_Path::make_private_folder(foreign.c_str()), ESL_Exception);
        EXPECT_EQ(mode_t(0755), mode_of(foreign));
    }
}

TEST(Private_Socket_Path, BuildsThePathOrRefusesIt)
{
    // The longest socket path it makes whole: the one for "demo".
    Short_Temp_Folder temp("pemtor-psp-", std::strlen("sockets/pemtor.sock.demo"));
    if (!temp.why_not().empty())
        GTEST_SKIP() << temp.why_not();
    const std::string folder = temp.path() + "/sockets";
    EXPECT_STREQ((folder + "/pemtor.sock.demo").c_str(),
                 Private_Socket_Path::for_login("demo", folder.c_str()).c_str());
    EXPECT_EQ(mode_t(0700), mode_of(folder));

    // Exactly what fits sun_path with its terminating zero, and one more:
    // refused in words that name the path.
    const size_t room = Private_Socket_Path::max_path_length - (folder.size() + 1 + std::string("pemtor.sock.").size());
    // Each 'u' stays one byte in the name. With a folder of 40 bytes, room is 107 - (40 + 1 + 12)
    // = 54, which fills the path to 107.
    EXPECT_EQ(Private_Socket_Path::max_path_length,
              Private_Socket_Path::for_login(std::string(room, 'u').c_str(), folder.c_str()).length());
    const std::string too_long = folder + "/pemtor.sock." + std::string(room + 1, 'u');
    try
    {
        Private_Socket_Path::for_login(std::string(room + 1, 'u').c_str(), folder.c_str());
        ADD_FAILURE() << "a path of 108 bytes was taken";
    }
    catch (const ESL_Exception& e)
    {
        EXPECT_STREQ(("Socket path '" + too_long + "' is too long for a Unix socket: 108 bytes, at most 107").c_str(),
                     e.message());
    }

    // A semicolon in a login is encoded, but one in the folder is refused. This path is shorter
    // than the one accepted above, so its length cannot be the cause.
    const std::string odd_folder = temp.path() + "/a;b";
    EXPECT_THROW(Private_Socket_Path::for_login("demo", odd_folder.c_str()), ESL_Exception);
}

TEST(Private_Socket_Path, DefaultFolderFollowsTheRuntimeFolder)
{
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // Copied, because a later setenv may invalidate what getenv returned.
    const std::string old = saved ? saved : "";
    ::setenv("XDG_RUNTIME_DIR", "/run/user/4242", 1);
    EXPECT_STREQ("/run/user/4242/pemtor", Private_Socket_Path::default_folder().c_str());
    ::setenv("XDG_RUNTIME_DIR", "relative", 1);
    const char* saved_temporary = std::getenv("TMPDIR");
    const std::string old_temporary = saved_temporary ? saved_temporary : "";
    const std::string own = "/pemtor-" + std::to_string(::geteuid());
    ::setenv("TMPDIR", "/var/tmp", 1);
    EXPECT_EQ("/var/tmp" + own, Private_Socket_Path::default_folder().c_str());
    ::setenv("TMPDIR", "relative", 1);
    // A relative TMPDIR counts as none: the result is the same as with the variable unset below.
    EXPECT_EQ("/tmp" + own, Private_Socket_Path::default_folder().c_str());
    ::unsetenv("TMPDIR");
    EXPECT_EQ("/tmp" + own, Private_Socket_Path::default_folder().c_str());
    // TMPDIR is unset by now, so only a former value needs putting back, while XDG_RUNTIME_DIR
    // still holds "relative" and must go if it was not set before. The checks above are EXPECTs,
    // which carry on after a failure, so the restoring is still reached.
    if (saved_temporary)
        ::setenv("TMPDIR", old_temporary.c_str(), 1);
    if (saved)
        ::setenv("XDG_RUNTIME_DIR", old.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
}

} // namespace
