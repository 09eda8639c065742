// Client connection and dispatcher over a socketpair: the blocking client on
// one end, the asynchronous stream served from a thread on the other.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "echo_module.h"
#include "esl/esl_exception.h"
#include "fakes/async_rpc_server.h"
#include "fakes/fd_tcp_socket.h"
#include "xrpc/xdr_stream_free.h"
#include "xrpc/xrpc_tcp_client_connection.h"

namespace {

// Joins a real client connection to a served asynchronous stream through a socketpair, so that
// calls cross a real descriptor and a thread boundary. SetUp gives one end to the client and the
// other to the server thread; the tests then call through connection_ and look at results,
// statuses or the notes that the servant kept. TearDown shuts the client's end, waits for the
// server thread and compares the code it ended with against expected_end_.
class XRPC_Round_Trip_Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
        socket_ = std::make_unique<Fd_TCP_Socket>(fds_[0]);
        connection_ = std::make_unique<XRPC_TCP_Client_Connection>(socket_.get());
        server_ = std::make_unique<Async_RPC_Server>(fds_[1], &echo_module);
        server_->start();
        // The notes are static and may hold values from an earlier test. No request has been sent
        // yet, so the server thread cannot be adding to them.
        Echo_Servant::clear_notes();
    }

    // Closing the client's end is how the server learns to stop.
    void TearDown() override
    {
        ::shutdown(fds_[0], SHUT_RDWR);
        // The thread has to end before the descriptors are closed, or it could go on using a
        // number that the system has already given to something else.
        EXPECT_EQ(server_->join(), expected_end_);
        ::close(fds_[0]);
        ::close(fds_[1]);
    }

    ESL_INT32 add(ESL_INT32 a, ESL_INT32 b)
    {
        Add_Args args{a, b};
        ESL_INT32 sum = 0;
        connection_->call(ECHO_CALL_ADD, ECHO_HASH, &sum, XDR_int32, &args, XDR_Add_Args, 0);
        return sum;
    }

    // Gives the status with which the server refused the call, or 0 if it was served.
    ESL_INT32 selector_status(ESL_UINT32 call_id, ESL_UINT32 hash)
    {
        Add_Args args{1, 1};
        ESL_INT32 sum = 0;
        try
        {
            connection_->call(static_cast<ESL_INT32>(call_id), hash, &sum, XDR_int32, &args, XDR_Add_Args, 0);
        }
        catch (const XRPC_Selector_Error& e)
        {
            return e.status();
        }
        return 0;
    }

    int fds_[2] = {-1, -1};
    // How the server ends after an ordinary shutdown. A test that makes it end differently changes
    // this before TearDown compares it.
    long expected_end_ = -ENOTCONN;
    // The connection is given a raw pointer to the socket. Members are destroyed in reverse order,
    // so the socket has to be declared first to outlive it.
    std::unique_ptr<Fd_TCP_Socket> socket_;
    std::unique_ptr<XRPC_TCP_Client_Connection> connection_;
    std::unique_ptr<Async_RPC_Server> server_;
};

TEST_F(XRPC_Round_Trip_Test, CallsCarryArgumentsAndResultsOfAnySize)
{
    EXPECT_EQ(add(40, 2), 42);
    for (size_t size : {size_t(0), size_t(5), size_t(4092), size_t(200000)})
    {
        SCOPED_TRACE(size);
        std::string text(size, 'q');
        // A running alphabet instead of one repeated letter, so that lost or shifted pieces show
        // in the comparison.
        for (size_t i = 0; i < size; ++i)
            text[i] = static_cast<char>('a' + i % 26);
        char* sent = text.data();
        // Null makes the decoder allocate the string, which each turn then frees with the same
        // coder.
        char* received = nullptr;
        connection_->call(ECHO_CALL_ECHO, ECHO_HASH, &received, XDR_wrapstring, &sent, XDR_wrapstring, 0);
        EXPECT_EQ(std::string(received), text);
        XDR_Free(&received, XDR_wrapstring);
    }
}

TEST_F(XRPC_Round_Trip_Test, OneWayCallsArriveInOrderBeforeTheNextTwoWayCall)
{
    for (ESL_INT32 i = 1; i <= 3; ++i)
        connection_->call(ECHO_CALL_NOTE, ECHO_HASH, nullptr, XDR_void, &i, XDR_int32, XRPC_Client_Connection::ONE_WAY);
    // One-way calls bring nothing back to wait for. The reply to this two-way call on the same
    // connection shows that the notes before it have been served.
    EXPECT_EQ(add(1, 2), 3);
    EXPECT_EQ(Echo_Servant::notes(), (std::vector<ESL_INT32>{1, 2, 3}));
}

TEST_F(XRPC_Round_Trip_Test, RejectedCallsLeaveTheConnectionUsable)
{
    EXPECT_EQ(selector_status(xrpc_call_id(9, 1, 0, 2), ECHO_HASH), 1);
    EXPECT_EQ(selector_status(xrpc_call_id(ECHO_MODULE_ID, 0, 0, 2), ECHO_HASH), 2);
    EXPECT_EQ(selector_status(xrpc_call_id(ECHO_MODULE_ID, 1, 0, 5), ECHO_HASH), 3);
    // Flipping one bit gives a value that is sure to differ from the right hash.
    EXPECT_EQ(selector_status(ECHO_CALL_ADD, ECHO_HASH ^ 1), 4);
    // Arguments of the wrong shape: one int where the member takes two.
    ESL_INT32 one = 1;
    ESL_INT32 sum = 0;
    try
    {
        connection_->call(ECHO_CALL_ADD, ECHO_HASH, &sum, XDR_int32, &one, XDR_int32, 0);
        FAIL() << "no exception";
    }
    catch (const XRPC_Selector_Error& e)
    {
        EXPECT_EQ(e.status(), 5);
    }
    // Shows that the refused arguments were consumed as a whole record and that the next request
    // is read from its proper start.
    EXPECT_EQ(add(5, 6), 11);
}

TEST_F(XRPC_Round_Trip_Test, ARequestBeyondTheServersMemoryCapEndsTheConnection)
{
    // The data alone exceeds the cap by 4096 bytes. The client sees a communication error, not a
    // reply with a status.
    std::vector<char> data(Async_RPC_Server::memory_cap + 4096, 'x');
    Blob blob{static_cast<ESL_UINT32>(data.size()), data.data()};
    ESL_UINT32 length = 0;
    EXPECT_THROW(connection_->call(ECHO_CALL_SINK, ECHO_HASH, &length, XDR_u_int32, &blob, XDR_Blob, 0),
                 XRPC_Communication_Error);
    expected_end_ = 1;
}

TEST_F(XRPC_Round_Trip_Test, CallsFromSeveralThreadsAreSerialised)
{
    constexpr int threads = 4;
    constexpr int calls = 50;
    std::vector<std::thread> callers;
    std::atomic<int> wrong{0};
    // Each thread adds to its own thousand, so the sums do not overlap (0 to 49, 1000 to 1049 and
    // so on) and a reply handed to the wrong thread is noticed. Mistakes are counted in an atomic
    // and checked after the joins.
    for (int t = 0; t < threads; ++t)
        callers.emplace_back([&, t] {
            for (int i = 0; i < calls; ++i)
                if (add(t * 1000, i) != t * 1000 + i)
                    ++wrong;
        });
    for (std::thread& caller : callers)
        caller.join();
    EXPECT_EQ(wrong, 0);
}

} // namespace
