#include <gtest/gtest.h>
#include <atomic>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/un.h>
#include <thread>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "esl/esl_exception.h"
#include "proxy_test_support.h"
#include "qjnet/proxy/private_socket_path.h"
#include "qjnet/proxy/private_unix_listener.h"

namespace {

class Private_Unix_Listener_Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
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

    Temp_Folder temp_{"pemtor-pul-"};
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

        const int client = connect_unix(path_);
        ASSERT_GE(client, 0);
        const int accepted = listener.accept_own();
        EXPECT_GE(accepted, 0);
        ::close(accepted);
        ::close(client);
    }
    EXPECT_NE(0, ::access(path_.c_str(), F_OK)) << "the socket file must be removed";
}

TEST_F(Private_Unix_Listener_Test, ReplacesOnlyAStaleSocketOfOurs)
{
    {
        // A listener that went away without cleaning up leaves its file behind.
        const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
        ASSERT_EQ(0, ::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address));
        ::close(stale);
    }
    ASSERT_TRUE(S_ISSOCK(stat_of(path_).st_mode));
    EXPECT_NO_THROW(Private_Unix_Listener listener(path_.c_str()));

    FILE* f = std::fopen(path_.c_str(), "w");
    ASSERT_NE(nullptr, f);
    std::fputs("keep me", f);
    std::fclose(f);
    EXPECT_THROW(Private_Unix_Listener listener(path_.c_str()), ESL_Exception);
    EXPECT_TRUE(S_ISREG(stat_of(path_).st_mode)) << "a file that is not our socket is never removed";
}

// A socket that accepts a connection is live, whoever listens there: the
// next listener takes the next path, and each removes only its own file.
TEST_F(Private_Unix_Listener_Test, PassesOverLiveSocketsAndRemovesOnlyItsOwn)
{
    struct Case
    {
        const char* holder;
        bool another_listener;
    };
    for (const Case& c : {Case{"another listener", true}, Case{"a plain listening socket", false}})
    {
        std::unique_ptr<Private_Unix_Listener> holder;
        int plain = -1;
        if (c.another_listener)
        {
            holder = std::make_unique<Private_Unix_Listener>(path_.c_str());
        }
        else
        {
            plain = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address = {};
            address.sun_family = AF_UNIX;
            std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
            ASSERT_EQ(0, ::bind(plain, reinterpret_cast<sockaddr*>(&address), sizeof address));
            ASSERT_EQ(0, ::listen(plain, 4));
        }
        const ino_t held = stat_of(path_).st_ino;
        {
            Private_Unix_Listener second(path_.c_str());
            EXPECT_EQ(path_ + ".2", second.path().c_str()) << c.holder;
            EXPECT_EQ(held, stat_of(path_).st_ino) << c.holder;
            {
                Private_Unix_Listener third(path_.c_str());
                EXPECT_EQ(path_ + ".3", third.path().c_str()) << c.holder;
            }
            EXPECT_TRUE(Private_Unix_Listener::answers(second.path().c_str())) << c.holder;
        }
        EXPECT_NE(0, ::access((path_ + ".2").c_str(), F_OK)) << c.holder;
        EXPECT_EQ(held, stat_of(path_).st_ino) << c.holder;
        EXPECT_TRUE(Private_Unix_Listener::answers(path_.c_str())) << c.holder;
        holder.reset();
        if (plain >= 0)
        {
            ::close(plain);
            ::unlink(path_.c_str());
        }
        EXPECT_FALSE(Private_Unix_Listener::answers(path_.c_str())) << c.holder;
    }
}

// Once the first listener is gone its path is free again, while the second
// keeps serving at its own.
TEST_F(Private_Unix_Listener_Test, APathFreedByOneListenerServesTheNext)
{
    auto first = std::make_unique<Private_Unix_Listener>(path_.c_str());
    Private_Unix_Listener second(path_.c_str());
    first.reset();
    EXPECT_TRUE(Private_Unix_Listener::answers(second.path().c_str()));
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
    Private_Unix_Listener listener(path_.c_str());
    // Opened up on purpose, as if the modes had been loosened: the
    // credentials check must still hold.
    ASSERT_EQ(0, ::chmod(temp_.path().c_str(), 0711));
    ASSERT_EQ(0, ::chmod(folder_.c_str(), 0711));
    ASSERT_EQ(0, ::chmod(path_.c_str(), 0666));

    std::atomic<int> accepted{-2};
    std::thread acceptor([&] {
        pollfd entry{listener.descriptor(), POLLIN, 0};
        if (::poll(&entry, 1, 5000) == 1)
            accepted = listener.accept_own();
    });
    EXPECT_EQ(Foreign_Result::Closed, connect_as_user(path_, 65534, 65534));
    acceptor.join();
    EXPECT_EQ(-1, accepted.load());
}

} // namespace
