// The RPC server over channels against scripted channel ends: requests in
// one go or in pieces, ends that misbehave, and the event pool's bookkeeping.
#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "fakes/channel_rpc_servants.h"
#include "fakes/scripted_socket.h"
#include "qjnet/rpc/qjn_lftp_xrpc_client.h"
#include "qjnet/rpc/qjn_socket_event_pool_impl.h"
#include "qjnet/tunnel/qjn_tunnel_budget.h"
#include "qjnet/rpc/xrpc_lftp_qjn_server.h"
#include "tunnel_test_support.h"
#include "xrpc/xrpc_tcp_client_connection.h"
#include "esl/esl_exception.h"

namespace {

// Keeps what the client writes; a reply can never be read.
class Capture_Socket : public XRPC_TCP_Socket
{
public:
    // Throwing here ends a two-way stub call as soon as it looks for its reply, when the request
    // is already in bytes; request_bytes catches the exception.
    size_t read(void*, size_t) override { throw XRPC_Communication_Error("capture"); }
    void read_exact(void*, size_t) override { throw XRPC_Communication_Error("capture"); }
    void write(const void* source, size_t n) override { bytes.append(static_cast<const char*>(source), n); }

    std::string bytes;
};

// The bytes of one request as a client stub sends it.
template <class Interface_Stub, class Call>
std::string request_bytes(Call call)
{
    // The real stub encodes through a real connection, so the tests feed the server the framing a
    // client would send, and no server is needed to make it.
    Capture_Socket socket;
    XRPC_TCP_Client_Connection connection(&socket);
    Interface_Stub stub(&connection);
    try
    {
        call(stub);
    }
    catch (const XRPC_Communication_Error&)
    {
        // Two-way calls end here, after their request went out.
    }
    return socket.bytes;
}

std::string log_request(ELogAmount amount)
{
    return request_bytes<IPC_Pemtor_Notify::PemtorNotify_client_stub>(
        [&](auto& stub) { stub.upload_log_request(amount); });
}

std::string ping_request()
{
    return request_bytes<IPC_Pemtor_Notify::PemtorNotify_client_stub>([](auto& stub) { stub.ping(); });
}

class LFTP_Server_Test : public ::testing::Test
{
protected:
    // An end that outlives the server, which gives it back when it stops.
    Scripted_Socket& make_end(int handle_id) { return ends_.emplace_back(handle_id); }

    // A deque, since emplace_back leaves references to earlier elements valid: the server keeps
    // pointers to the ends, and the tests keep references. Declared first, the ends are destroyed
    // last, after the server has let go of them.
    std::deque<Scripted_Socket> ends_;
    Channel_File_Servant file_;
    Channel_Notify_Servant notify_;
    Installed_Channel_Servants installed_{&file_, &notify_};
    // The null entry marks the end of the list, as no count goes with it to the create function.
    static constexpr const XRPC_Module_Def* modules_[] = {&IPC_Pemtor_Notify_module, &IPC_File_Transfer_io_module,
                                                          nullptr};
    // Declared after the ends, the servants and the module list, so that it is destroyed before
    // them and its workers never meet a servant that is gone.
    std::unique_ptr<XRPC_LFTP_QJN_Server> owned_server_{xrpc_lftp_qjn_server_create(2, 32, modules_)};
    XRPC_LFTP_QJN_Server& server_ = *owned_server_;
};

TEST_F(LFTP_Server_Test, OneWayRequestsInOnePieceOrByteByByteAreServedInOrder)
{
    Scripted_Socket& end = make_end(11);
    ASSERT_EQ(0, server_.add_socket(&end));
    // Two requests buffered together: the second raises no event of its own.
    end.feed(log_request(LA_CURRENT) + ping_request());
    // Both buffered requests are finished before the third starts, so its bytes arrive at an end
    // with nothing left over.
    ASSERT_TRUE(notify_.wait_calls(2));
    const std::string third = log_request(LA_ALL);
    // Each byte is a feed of its own, so the request is split at every possible place, inside the
    // record header as well as in the body.
    for (char byte : third)
        end.feed(std::string(1, byte));
    ASSERT_TRUE(notify_.wait_calls(3));
    EXPECT_EQ((std::vector<std::string>{"log 1", "ping", "log 3"}), notify_.calls());
    EXPECT_EQ((std::vector<int>{11, 11, 11}), notify_.handle_ids());
    EXPECT_EQ("", end.output()) << "one-way calls have no reply";
    EXPECT_EQ(1u, server_.handler_count());
}

TEST_F(LFTP_Server_Test, TwoWayRequestGetsItsReplyWritten)
{
    Scripted_Socket& end = make_end(12);
    ASSERT_EQ(0, server_.add_socket(&end));
    // The length filled in here is never looked at: this call throws once its request is captured.
    // The reply under test is the one the server writes to the end.
    end.feed(request_bytes<IPC_File_Transfer_io::IFileRW_client_stub>([](auto& stub) {
        IPC_File_Transfer_io::t_length length{};
        IPC_File_Transfer_io::t_file file{7, 8};
        stub.GetLength(&length, &file);
    }));
    ASSERT_TRUE(wait_for([&] { return !end.output().empty(); }));
    const std::string reply = end.output();
    ASSERT_GE(reply.size(), 4u);
    // One last fragment carrying the rest.
    EXPECT_EQ(0x80, static_cast<unsigned char>(reply[0]));
    // The first four bytes are the record header: the top bit marks the last fragment, the other
    // 31 bits give its length. A 32-byte reply would start 80 00 00 1C, 28 bytes to follow. Only
    // the lowest length byte is compared, which is enough while the rest stays below 256 bytes.
    EXPECT_EQ(reply.size() - 4, size_t(static_cast<unsigned char>(reply[3])));
}

struct Bad_Input
{
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything; all they need
    // comes in through the end.
    void (*feed)(Scripted_Socket& end);
};

// Each end is closed alone; the server goes on serving the others.
TEST_F(LFTP_Server_Test, MisbehavingEndIsClosedAloneAndTheServerGoesOn)
{
    // The byte strings carry explicit lengths because they contain zeros; without them the text
    // would stop after 0x80. 80 00 00 06 announces a last fragment of 6 bytes, not a multiple of
    // four as XDR data must be. 80 00 00 04 with "xxxx" is a well-formed record of 4 bytes, so it
    // fails only later, when it is read as a call.
    const Bad_Input cases[] = {
        {"record beyond the 32 MiB cap", [](Scripted_Socket& end) { end.feed_endless_fragments(); }},
        {"illegal fragment size", [](Scripted_Socket& end) { end.feed(std::string("\x80\x00\x00\x06", 4)); }},
        {"request that is not a call", [](Scripted_Socket& end) { end.feed(std::string("\x80\x00\x00\x04xxxx", 8)); }},
        {"peer closed", [](Scripted_Socket& end) { end.close_by_peer(); }},
    };
    // Stays connected through all the cases: it is the one handler still counted after each bad
    // end has gone, and its pings show that the workers still serve.
    Scripted_Socket& healthy = make_end(1);
    ASSERT_EQ(0, server_.add_socket(&healthy));
    int handle_id = 100;
    size_t served = 0;
    for (const Bad_Input& bad : cases)
    {
        SCOPED_TRACE(bad.name);
        Scripted_Socket& end = make_end(handle_id++);
        ASSERT_EQ(0, server_.add_socket(&end));
        bad.feed(end);
        ASSERT_TRUE(wait_for([&] { return end.destroyed(); }, 20000));
        EXPECT_EQ(1u, server_.handler_count());
        healthy.feed(ping_request());
        // The servant's count runs on over the cases, so the wait is for 1, 2, 3 and then 4 calls
        // in all.
        ASSERT_TRUE(notify_.wait_calls(++served));
    }
}

TEST_F(LFTP_Server_Test, TheCapStopsReadingAt32MiB)
{
    Scripted_Socket& end = make_end(21);
    ASSERT_EQ(0, server_.add_socket(&end));
    end.feed_endless_fragments();
    ASSERT_TRUE(wait_for([&] { return end.destroyed(); }, 20000));
    // 31 whole fragments fit beside the first chunk; the 32nd chunk is refused.
    EXPECT_GE(end.consumed(), 31u * (1048576 + 4));
    // 31 fragments of 1048576 bytes with their 4-byte headers make 32505980 bytes. A 32nd would
    // bring the total to 33554560, which is 128 more than 32 MiB (33554432).
    EXPECT_LE(end.consumed(), size_t(qjn_lftp_xrpc_client::memory_cap));
}

// Ends of one tunnel share its budget: each holds about 1 MiB of an
// unfinished request against 2.5 MiB, so the third is closed alone.
TEST_F(LFTP_Server_Test, TheEndThatWouldPassItsTunnelsBudgetIsClosedTheOthersAreServed)
{
    // 5 << 19 is 2621440 bytes. Two unfinished requests of about 1 MiB fit, a third does not.
    auto budget = std::make_shared<QJN_tunnel_budget>(5u << 19);
    std::string data(1u << 20, 'x');
    const std::string request = request_bytes<IPC_File_Transfer_io::IFileRW_client_stub>([&](auto& stub) {
        IPC_File_Transfer_io::t_send_block block{};
        block.file = {7, 0};
        block.data = {static_cast<ESL_UINT32>(data.size()), data.data()};
        stub.BlockSend(&block);
    });
    // The last 64 bytes are kept back so that no request can complete, and give its memory back,
    // before all three ends have been fed.
    const size_t held = request.size() - 64;
    std::vector<Scripted_Socket*> ends;
    for (int handle_id : {31, 32, 33})
    {
        Scripted_Socket& end = make_end(handle_id);
        end.set_tunnel_budget(budget);
        ASSERT_EQ(0, server_.add_socket(&end));
        end.feed(request.substr(0, held));
        // Waiting for each end before feeding the next fixes who is refused: 31 and 32 hold their
        // memory before 33 asks. The third may be destroyed before it has taken everything, hence
        // the second condition.
        ASSERT_TRUE(wait_for([&] { return end.consumed() == held || end.destroyed(); }));
        ends.push_back(&end);
    }
    ASSERT_TRUE(wait_for([&] { return ends[2]->destroyed(); }));
    for (int i : {0, 1})
    {
        EXPECT_FALSE(ends[i]->destroyed());
        ends[i]->feed(request.substr(held));
        ASSERT_TRUE(wait_for([&] { return !ends[i]->output().empty(); }));
    }
    EXPECT_EQ(data, file_.sent());
    // Between requests each end keeps only its first chunk (and its head).
    EXPECT_TRUE(wait_for([&] { return budget->in_use() == 2 * (qjn_lftp_xrpc_client::first_chunk + 16); }))
        << budget->in_use();
}

// The close waits for the request in progress (and any the peer sent before
// closing), then the end goes; the reply has nowhere to go.
TEST_F(LFTP_Server_Test, PeerClosingDuringProcessingRemovesTheEndAfterTheRequest)
{
    Scripted_Socket& end = make_end(31);
    ASSERT_EQ(0, server_.add_socket(&end));
    end.feed(request_bytes<IPC_File_Transfer_io::IFileRW_client_stub>([](auto& stub) {
        IPC_File_Transfer_io::t_recv_block block{};
        IPC_File_Transfer_io::t_file file{7, 8};
        stub.BlockRecv(&block, &file);
    }));
    // The worker must be inside the servant before the peer closes; otherwise the close could be
    // handled first and the test would not cover a request in progress.
    ASSERT_TRUE(file_.gate.wait_waiting(1));
    end.close_by_peer();
    EXPECT_FALSE(wait_for([&] { return end.destroyed(); }, 200)) << "the processing worker still holds the handler";
    file_.gate.open();
    ASSERT_TRUE(wait_for([&] { return end.destroyed(); }));
    EXPECT_EQ(0u, server_.handler_count());
    EXPECT_EQ("", end.output());
}

TEST_F(LFTP_Server_Test, ShutdownSocketClosesOnlyAKnownEnd)
{
    Scripted_Socket& end = make_end(41);
    ASSERT_EQ(0, server_.add_socket(&end));
    // No end has the id 42, so the call must leave end 41 open.
    server_.shutdown_socket(42);
    EXPECT_FALSE(end.closed());
    server_.shutdown_socket(41);
    ASSERT_TRUE(wait_for([&] { return end.destroyed(); }));
    EXPECT_EQ(0u, server_.handler_count());
}

TEST(QJN_Socket_Event_Pool_Test, ReadinessFollowsWatchedEventsAndSlotsAreReused)
{
    QJN_Socket_Event_Pool pool;
    const t_qjn_pool_id first = pool.add_entry(5);
    const t_qjn_pool_id second = pool.add_entry(6);
    EXPECT_EQ(0u, first.idx);
    EXPECT_EQ(1u, second.idx);

    pool.add_event(first, QJN_Socket_Event_Pool::EVENT_INPUT);
    EXPECT_EQ(0, pool.take_ready().events) << "nothing watched yet";
    // The input reported before it was watched has been kept: watching it now makes the slot ready
    // without a second add_event.
    pool.modify(first, QJN_Socket_Event_Pool::EVENT_INPUT);
    pool.add_event(second, QJN_Socket_Event_Pool::EVENT_CLOSED);
    QJN_Socket_Event_Pool::Ready ready = pool.take_ready();
    EXPECT_EQ(5, ready.id.handle_id);
    EXPECT_EQ(QJN_Socket_Event_Pool::EVENT_INPUT, ready.events);
    ready = pool.take_ready();
    EXPECT_EQ(6, ready.id.handle_id) << "a close is handled even when not watched";
    EXPECT_EQ(QJN_Socket_Event_Pool::EVENT_CLOSED, ready.events);
    EXPECT_EQ(0, pool.take_ready().events);

    EXPECT_TRUE(pool.remove_entry(first));
    EXPECT_FALSE(pool.remove_entry(first));
    const t_qjn_pool_id reused = pool.add_entry(7);
    EXPECT_EQ(0u, reused.idx);
    pool.modify(reused, QJN_Socket_Event_Pool::EVENT_INPUT);
    // The old id names slot 0 as the new one does, but with handle 5 instead of 7. The handle
    // number is what tells a late event from one for the slot's present owner.
    pool.add_event(first, QJN_Socket_Event_Pool::EVENT_INPUT);
    EXPECT_EQ(0, pool.take_ready().events) << "an event for the slot's old handle is ignored";
    EXPECT_EQ("0.7", std::string(QJN_Socket_Event_Pool::id_text(reused).c_str()));
}

} // namespace
