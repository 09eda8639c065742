#include <gtest/gtest.h>
#include <atomic>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/un.h>
#include <thread>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "esl/esl_exception.h"
#include "proxy_test_support.h"
#include "qjnet/proxy/private_socket_path.h"
#include "qjnet/proxy/private_unix_listener.h"

namespace {

// "s/pemtor.sock.test" and a later listener's ".N" (up to ".64").
constexpr size_t socket_room = 21;

class Private_Unix_Listener_Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!temp_.why_not().empty())
            GTEST_SKIP() << temp_.why_not();
        ASSERT_FALSE(temp_.path().empty());
        folder_ = temp_.path() + "/s";
        Private_Socket_Path::make_private_folder(folder_.c_str());
        path_ = folder_ + "/pemtor.sock.test";
    }

    static struct stat stat_of(const std::string& path)
    {
        struct stat st = {};
        st.st_mode = 0;
        ::lstat(path.c_str(), &st);
        return st;
    }

    // A socket bound at path as a run that ended leaves it, or a listening
    // one when listening; its descriptor, or -1.
    static int bound_socket(const std::string& path, bool listening)
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            (listening && ::listen(fd, 4) != 0))
        {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    // Whether a connection waits to be accepted on the listening descriptor.
    static bool has_pending_connection(int listening)
    {
        pollfd entry{listening, POLLIN, 0};
        return ::poll(&entry, 1, 0) == 1 && (entry.revents & POLLIN) != 0;
    }

    static bool accepts_connection(const std::string& path)
    {
        const int client = connect_unix(path);
        ::close(client);
        return client >= 0;
    }

    Short_Temp_Folder temp_{"pemtor-pul-", socket_room};
    std::string folder_;
    std::string path_;
};

TEST_F(Private_Unix_Listener_Test, SocketFileIsPrivateAndGoesWithTheListener)
{
    ::umask(022);
    {
        Private_Unix_Listener listener(path_.c_str());
        const struct stat st = stat_of(path_);
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        EXPECT_EQ(mode_t(0600), st.st_mode & 07777);
        EXPECT_EQ(::geteuid(), st.st_uid);
        const struct stat lock = stat_of(folder_ + "/.pemtor.sock.test.lock");
        EXPECT_TRUE(S_ISREG(lock.st_mode));
        EXPECT_EQ(mode_t(0600), lock.st_mode & 07777);

        const int client = connect_unix(path_);
        ASSERT_GE(client, 0);
        const int accepted = listener.accept_own();
        EXPECT_GE(accepted, 0);
        ::close(accepted);
        ::close(client);
    }
    EXPECT_NE(0, ::access(path_.c_str(), F_OK)) << "the socket file must be removed";
    EXPECT_NE(0, ::access((folder_ + "/.pemtor.sock.test.lock").c_str(), F_OK)) << "and its lock";
}

TEST_F(Private_Unix_Listener_Test, ReplacesOnlyAStaleSocketOfOurs)
{
    // A listener that went away without cleaning up leaves its file behind.
    const int stale = bound_socket(path_, false);
    ASSERT_GE(stale, 0);
    ::close(stale);
    ASSERT_TRUE(S_ISSOCK(stat_of(path_).st_mode));
    EXPECT_NO_THROW(Private_Unix_Listener listener(path_.c_str()));

    FILE* f = std::fopen(path_.c_str(), "w");
    ASSERT_NE(nullptr, f);
    std::fputs("keep me", f);
    std::fclose(f);
    EXPECT_THROW(Private_Unix_Listener listener(path_.c_str()), ESL_Exception);
    EXPECT_TRUE(S_ISREG(stat_of(path_).st_mode)) << "a file that is not our socket is never removed";
}

// What stands at the path or in place of its lock and is not ours is never
// removed or followed: the listener is refused, naming it.
TEST_F(Private_Unix_Listener_Test, RefusesWhatIsNotOurSocketOrLock)
{
    const std::string lock_path = Private_Unix_Listener::lock_path(path_.c_str()).c_str();
    const std::string target = folder_ + "/target";
    struct Case
    {
        const char* name;
        std::string made;
        bool (*make)(const std::string& made, const std::string& target);
        const char* words;
    };
    const Case cases[] = {
        {"a link at the path to a socket", path_,
         [](const std::string& made, const std::string& target) {
             const int socket = bound_socket(target, false);
             ::close(socket);
             return socket >= 0 && ::symlink(target.c_str(), made.c_str()) == 0;
         },
         "is taken by a file that is not our socket"},
        {"a link in place of the lock", lock_path,
         [](const std::string& made, const std::string& target) {
             return ::symlink(target.c_str(), made.c_str()) == 0;
         },
         "cannot be opened: Too many levels of symbolic links"},
        {"a folder in place of the lock", lock_path,
         [](const std::string& made, const std::string&) { return ::mkdir(made.c_str(), 0700) == 0; },
         "cannot be opened: Is a directory"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.make(c.made, target));
        const struct stat before = stat_of(c.made);
        try
        {
            Private_Unix_Listener listener(path_.c_str());
            ADD_FAILURE() << "listening at " << listener.path().c_str();
        }
        catch (const ESL_Exception& e)
        {
            EXPECT_NE(std::string::npos, std::string(e.message()).find(c.words)) << e.message();
        }
        EXPECT_EQ(before.st_ino, stat_of(c.made).st_ino);
        if (c.made == lock_path)
            EXPECT_NE(0, ::access(target.c_str(), F_OK)) << "nothing is made through the link";
        ::unlink(c.made.c_str());
        ::rmdir(c.made.c_str());
        ::unlink(target.c_str());
        ::unlink(lock_path.c_str());
    }
}

// Live or stale is told by the lock beside the socket alone, never by
// connecting: a connection to the database proxy opens a relay to the
// database. No socket at the path sees a connection either way.
TEST_F(Private_Unix_Listener_Test, TellsLiveFromStaleByItsLockWithoutConnecting)
{
    enum class Holder
    {
        Listener,        // another listener of ours
        Held_Lock,       // a socket file whose lock another open holds
        Stale_With_Lock, // a socket and the lock file a run that ended left
        Listening_Alone, // a socket listening with nobody holding its lock
    };
    struct Case
    {
        const char* name;
        Holder holder;
        bool live;
    };
    const Case cases[] = {
        {"another listener", Holder::Listener, true},
        {"a socket whose lock is held", Holder::Held_Lock, true},
        {"a stale socket beside its lock file", Holder::Stale_With_Lock, false},
        {"a listening socket nobody holds the lock of", Holder::Listening_Alone, false},
    };
    const std::string lock_path = Private_Unix_Listener::lock_path(path_.c_str()).c_str();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Private_Unix_Listener> first;
        int socket = -1;
        int lock = -1;
        if (c.holder == Holder::Listener)
        {
            first = std::make_unique<Private_Unix_Listener>(path_.c_str());
        }
        else
        {
            socket = bound_socket(path_, c.holder != Holder::Stale_With_Lock);
            ASSERT_GE(socket, 0);
        }
        if (c.holder == Holder::Held_Lock || c.holder == Holder::Stale_With_Lock)
        {
            lock = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            ASSERT_GE(lock, 0);
            ASSERT_EQ(0, ::flock(lock, LOCK_EX | LOCK_NB));
            if (c.holder == Holder::Stale_With_Lock)
                ::close(std::exchange(lock, -1));
        }
        // A socket that does not listen could not be reached by a probe either.
        const int watched = first ? first->descriptor() : c.holder == Holder::Stale_With_Lock ? -1 : socket;
        const ino_t before = stat_of(path_).st_ino;
        {
            Private_Unix_Listener second(path_.c_str());
            EXPECT_EQ(c.live ? path_ + ".2" : path_, second.path().c_str());
            EXPECT_EQ(c.live, before == stat_of(path_).st_ino) << "a live socket file is left as it was";
            if (watched >= 0)
                EXPECT_FALSE(has_pending_connection(watched));
            EXPECT_TRUE(accepts_connection(second.path().c_str()));
        }
        EXPECT_NE(0, ::access((path_ + ".2").c_str(), F_OK));
        first.reset();
        if (socket >= 0)
            ::close(socket);
        if (lock >= 0)
            ::close(lock);
        ::unlink(path_.c_str());
        ::unlink(lock_path.c_str());
    }
}

// Each listener takes the next path past the live ones and removes only its
// own files.
TEST_F(Private_Unix_Listener_Test, PassesOverLiveSocketsAndRemovesOnlyItsOwn)
{
    Private_Unix_Listener first(path_.c_str());
    const ino_t held = stat_of(path_).st_ino;
    {
        Private_Unix_Listener second(path_.c_str());
        EXPECT_EQ(path_ + ".2", second.path().c_str());
        {
            Private_Unix_Listener third(path_.c_str());
            EXPECT_EQ(path_ + ".3", third.path().c_str());
        }
        EXPECT_NE(0, ::access((path_ + ".3").c_str(), F_OK));
        EXPECT_TRUE(accepts_connection(second.path().c_str()));
    }
    EXPECT_NE(0, ::access((path_ + ".2").c_str(), F_OK));
    EXPECT_EQ(held, stat_of(path_).st_ino);
    EXPECT_TRUE(accepts_connection(path_));
}

// When every path is live the listener is refused in words, and none of the
// live ones saw a connection.
TEST_F(Private_Unix_Listener_Test, RefusesWhenEveryPathIsLive)
{
    std::vector<std::unique_ptr<Private_Unix_Listener>> live;
    for (int i = 0; i < Private_Unix_Listener::max_instances; ++i)
        live.push_back(std::make_unique<Private_Unix_Listener>(path_.c_str()));
    EXPECT_EQ(path_ + ".64", live.back()->path().c_str());
    try
    {
        Private_Unix_Listener refused(path_.c_str());
        ADD_FAILURE() << "a listener past the live ones";
    }
    catch (const ESL_Exception& e)
    {
        EXPECT_EQ("Socket path " + path_ + " and the 63 after it are all in use", e.message());
    }
    for (const auto& listener : live)
        EXPECT_FALSE(has_pending_connection(listener->descriptor())) << listener->path().c_str();
}

// Once the first listener is gone its path is free again, while the second
// keeps serving at its own.
TEST_F(Private_Unix_Listener_Test, APathFreedByOneListenerServesTheNext)
{
    auto first = std::make_unique<Private_Unix_Listener>(path_.c_str());
    Private_Unix_Listener second(path_.c_str());
    first.reset();
    EXPECT_TRUE(accepts_connection(second.path().c_str()));
    Private_Unix_Listener third(path_.c_str());
    EXPECT_EQ(path_, third.path().c_str());
}

TEST_F(Private_Unix_Listener_Test, LeavesAFileThatReplacedItsSocket)
{
    {
        Private_Unix_Listener listener(path_.c_str());
        ASSERT_EQ(0, ::unlink(path_.c_str()));
        FILE* f = std::fopen(path_.c_str(), "w");
        ASSERT_NE(nullptr, f);
        std::fclose(f);
    }
    EXPECT_TRUE(S_ISREG(stat_of(path_).st_mode));
}

TEST_F(Private_Unix_Listener_Test, RefusesAPathTooLongInsteadOfCuttingIt)
{
    std::string path = folder_ + "/";
    path += std::string(Private_Socket_Path::max_path_length + 1 - path.size(), 'x');
    ASSERT_EQ(108u, path.size());
    EXPECT_THROW(Private_Unix_Listener listener(path.c_str()), ESL_Exception);
    // Nothing appears at the path cut to what sun_path holds.
    EXPECT_NE(0, ::access(path.substr(0, 107).c_str(), F_OK));
    EXPECT_NE(0, ::access(path.substr(0, 103).c_str(), F_OK));
}

TEST_F(Private_Unix_Listener_Test, KnowsItsOwnUser)
{
    int pair[2];
    ASSERT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
    EXPECT_TRUE(Private_Unix_Listener::peer_is_own_user(pair[0]));
    ::close(pair[0]);
    ::close(pair[1]);
}

TEST_F(Private_Unix_Listener_Test, RefusesAnotherUsersConnection)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "changing to another user needs root";
    const Short_Temp_Folder::Root_Condition reachable_root = reachable_by(other_user_id, other_user_id);
    Short_Temp_Folder reachable("pemtor-pul-", socket_room, ESL_Socket_Path::max_length, &reachable_root);
    if (!reachable.why_not().empty())
        GTEST_SKIP() << reachable.why_not();
    ASSERT_FALSE(reachable.path().empty());
    const std::string folder = reachable.path() + "/s";
    Private_Socket_Path::make_private_folder(folder.c_str());
    const std::string path = folder + "/pemtor.sock.test";
    Private_Unix_Listener listener(path.c_str());
    // Opened up on purpose, as if the modes had been loosened: the
    // credentials check must still hold.
    ASSERT_EQ(0, ::chmod(reachable.path().c_str(), 0711));
    ASSERT_EQ(0, ::chmod(folder.c_str(), 0711));
    ASSERT_EQ(0, ::chmod(path.c_str(), 0666));

    std::atomic<int> accepted{-2};
    std::atomic<bool> child_ended{false};
    std::thread acceptor([&] {
        // Until the connection comes or the child has ended without one.
        pollfd entry{listener.descriptor(), POLLIN, 0};
        for (;;)
        {
            const bool ended = child_ended.load();
            if (::poll(&entry, 1, 100) == 1)
            {
                accepted = listener.accept_own();
                return;
            }
            if (ended)
                return;
        }
    });
    EXPECT_EQ(Foreign_Result::Closed, connect_as_user(path, other_user_id, other_user_id));
    child_ended = true;
    acceptor.join();
    EXPECT_EQ(-1, accepted.load());
}

} // namespace
