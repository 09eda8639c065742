// A generated client stub against the generated skeletons and tables,
// served by the runtime's dispatcher over a socket pair.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "esl/esl_exception.h"
#include "esl/esl_sync.h"
#include "xrpc/fakes/fd_tcp_socket.h"
#include "ipc/text/ipc_id_text.h"
#include "ipc_test/ipcgen_test_types.h"
#include "xrpc/xdr_stream_free.h"
#include "xrpc/xrpc_server_dispatcher.h"
#include "xrpc/xrpc_tcp_client_connection.h"
#include "xrpc/xrpc_tcp_stream.h"

namespace {

using IPC_Test::Test_Login;
using IPC_Test::Test_Notice;
using IPC_Test::Test_Service;

// Remembers what the calls brought; one-way calls are awaited through the
// condition, since nothing answers them.
class Test_Servant : public Test_Service
{
public:
    // The fixture holds the servant as a plain member, so a release must leave it alone: deleting
    // it here would free memory that was never allocated by itself.
    void release() override {}
    void ping() override { ++pings; }
    void login(Test_Login* result, Test_Login* argument) override
    {
        std::strcpy(result->Login, "welcome ");
        // At most 8 + 40 characters and a terminator, 49 bytes, are written to result->Login,
        // however long the name is.
        std::strncat(result->Login, argument->Login, 40);
        // The halves come back swapped, so the reply differs from what was sent: a request id of
        // {1, 2} returns as idx 2 and hash 1.
        result->id = {argument->id.hash, argument->id.idx};
    }
    bool check(DB_ID* argument) override { return DB_ID_is_valid(*argument); }
    ESL_INT64 twice(ESL_INT64 argument) override { return 2 * argument; }
    void notify(Test_Notice* argument) override
    {
        // The condition is its own mutex. The record is stored before the count goes up, both
        // under the lock, so a waiter that sees the count also sees the record.
        std::lock_guard<ESL_Thread_Condition> lock(arrived);
        // Takes the record over, so the skeleton's free finds nothing left.
        XRPC_move(&kept, argument);
        ++one_way_calls;
        arrived.signal();
    }
    Test_Result classify(const char* argument) override
    {
        // The parser's own return value is ignored; a text it does not know leaves the starting
        // value, so "nonsense" comes back as TR_Faild.
        Test_Result result = TR_Faild;
        PARSE_Test_Result(argument, &result);
        return result;
    }
    void fail(ESL_INT32 argument) override { throw ESL_Exception("fail %d", argument); }
    void stop(Test_Result argument) override
    {
        std::lock_guard<ESL_Thread_Condition> lock(arrived);
        stopped_with = argument;
        ++one_way_calls;
        arrived.signal();
    }

    // Takes the total since the servant was made, not the number of new calls. The loop tests the
    // count again after each wake-up, and does not wait at all if the calls came first.
    void wait_for_one_way_calls(int count)
    {
        std::lock_guard<ESL_Thread_Condition> lock(arrived);
        while (one_way_calls < count)
            arrived.wait();
    }

    // The test reads this without the lock: ping is answered, so the reply follows the increment.
    int pings = 0;
    Test_Notice kept = {};
    Test_Result stopped_with = TR_Ok;
    int one_way_calls = 0;
    ESL_Thread_Condition arrived;
};

// create_server is static and gets no test context, so the fixture's servant reaches it through
// this pointer.
Test_Servant* current_servant = nullptr;

// Serves requests until the client side closes.
void serve(int descriptor)
{
    Fd_TCP_Socket socket(descriptor);
    XRPC_TCP_Stream stream(&socket);
    XRPC_Server_Dispatcher dispatcher(&IPC_Test_module);
    try
    {
        // The loop ends only by an exception. TearDown shuts the socket down, which surfaces here
        // as a communication error; an exception of an unrelated type would leave the thread
        // function and terminate the process.
        for (;;)
            dispatcher.dispatch(&stream, nullptr);
    }
    catch (const XRPC_Communication_Error&)
    {}
}

} // namespace

XRPC_Interface* IPC_Test::Test_Service::create_server(XRPC_Server_Dispatcher*)
{
    // Hands out the fixture's own object instead of a new one, so the test can look at what the
    // calls left in it.
    return current_servant;
}

namespace {

class IPC_Stub_Skeleton : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before the server thread starts, because that thread reads it through create_server.
        current_servant = &servant;
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, descriptors), 0);
        server = std::thread(serve, descriptors[1]);
        socket = std::make_unique<Fd_TCP_Socket>(descriptors[0]);
        connection = std::make_unique<XRPC_TCP_Client_Connection>(socket.get());
        stub = std::make_unique<IPC_Test::Test_Service_client_stub>(connection.get());
    }

    void TearDown() override
    {
        // The shutdown wakes the server thread from its read, so the join can finish. Only then
        // are the descriptors closed and the kept notice freed, since the thread uses both until
        // it ends.
        shutdown(descriptors[0], SHUT_RDWR);
        server.join();
        close(descriptors[0]);
        close(descriptors[1]);
        XDR_Free(&servant.kept, IPC_Test::XDR_Test_Notice);
        current_servant = nullptr;
    }

    Test_Servant servant;
    int descriptors[2] = {-1, -1};
    std::thread server;
    // Members are destroyed in reverse order: the stub goes before its connection, and the
    // connection before its socket.
    std::unique_ptr<Fd_TCP_Socket> socket;
    std::unique_ptr<XRPC_TCP_Client_Connection> connection;
    std::unique_ptr<IPC_Test::Test_Service_client_stub> stub;
};

TEST_F(IPC_Stub_Skeleton, CallIdsCarryModuleInterfaceOneWayBitAndMember)
{
    // For notify, 0x7E020105 reads as module 0x7E, interface 2, one-way 1, member 5. The interface
    // number is also the index into interfaces_ below.
    EXPECT_EQ(Test_Service::call_id_ping, 0x7E020001u);
    EXPECT_EQ(Test_Service::call_id_notify, 0x7E020105u);
    EXPECT_EQ(Test_Service::call_id_stop, 0x7E020109u);
    EXPECT_EQ(Test_Service::interface_hash, 0x1234ABCDu);
    EXPECT_EQ(IPC_Test_module.id_, 0x7E);
    EXPECT_EQ(IPC_Test_module.interface_count_, 3u);
    const XRPC_Interface_Def& iff = IPC_Test_module.interfaces_[2];
    EXPECT_EQ(IPC_Test_module.interfaces_[0].member_count_, 0u);
    EXPECT_EQ(iff.member_count_, 10u);
    EXPECT_EQ(iff.members_[7].stub_, nullptr);
    EXPECT_STREQ(iff.members_[8].name_, "fail");
    EXPECT_EQ(iff.members_[8].flags_, 1u);
}

TEST_F(IPC_Stub_Skeleton, CallsReachTheServantAndResultsComeBack)
{
    stub->ping();
    EXPECT_EQ(servant.pings, 1);

    Test_Login request = {};
    std::strcpy(request.Login, "alice");
    std::strcpy(request.Password, "secret");
    request.id = {1, 2};
    Test_Login reply = {};
    stub->login(&reply, &request);
    EXPECT_STREQ(reply.Login, "welcome alice");
    EXPECT_EQ(reply.id.idx, 2);
    EXPECT_EQ(reply.id.hash, 1);

    DB_ID invalid = DB_ID_invalid();
    DB_ID valid = {1, 1};
    EXPECT_FALSE(stub->check(&invalid));
    EXPECT_TRUE(stub->check(&valid));
    // The low 32 bits of the argument are zero, so a coder that dropped the high word would return
    // 0.
    EXPECT_EQ(stub->twice(0x100000000ll), 0x200000000ll);
    EXPECT_EQ(stub->classify("TR_Sparse_Too"), TR_Sparse);
    EXPECT_EQ(stub->classify("nonsense"), TR_Faild);
}

TEST_F(IPC_Stub_Skeleton, OneWayCallsReturnAtOnceAndArrive)
{
    Test_Notice notice = {};
    notice.choice.kind = TR_Negative_One;
    char text[] = "moved";
    notice.choice.text = text;
    stub->notify(&notice);
    stub->stop(TR_Gapped);
    // Nothing answers the two calls, so reading the servant's fields before this wait would race
    // with the server thread.
    servant.wait_for_one_way_calls(2);
    EXPECT_STREQ(servant.kept.choice.text, "moved");
    EXPECT_EQ(servant.stopped_with, TR_Gapped);
}

} // namespace
