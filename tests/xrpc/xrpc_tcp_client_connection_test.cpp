// The blocking RPC client over a scripted socket: the request it sends, how
// it finds its reply, the errors a reply can carry, and what becomes of a
// request that fails halfway.
#include <gtest/gtest.h>

#include <cstring>

#include "echo_module.h"
#include "esl/esl_exception.h"
#include "fakes/scripted_tcp_socket.h"
#include "rpc_test_records.h"
#include "xrpc/xdr_stream_free.h"
#include "xrpc/xrpc_tcp_client_connection.h"

namespace {

Bytes sum_reply(ESL_UINT32 xid, ESL_INT32 sum)
{
    return as_last_fragment(reply_record(xid, reply_status::SUCCESS, XDR_int32, &sum));
}

ESL_INT32 call_add(XRPC_Client_Connection& connection, ESL_INT32 a, ESL_INT32 b)
{
    Add_Args args{a, b};
    ESL_INT32 sum = 0;
    connection.call(ECHO_CALL_ADD, ECHO_HASH, &sum, XDR_int32, &args, XDR_Add_Args, 0);
    return sum;
}

void call_note(XRPC_Client_Connection& connection, ESL_INT32 value)
{
    connection.call(ECHO_CALL_NOTE, ECHO_HASH, nullptr, XDR_void, &value, XDR_int32, XRPC_Client_Connection::ONE_WAY);
}

Bytes all_writes(const Scripted_TCP_Socket& socket)
{
    return concat(socket.writes());
}

TEST(XRPC_TCP_Client_Connection, SendsARequestWithHashAndDecodesTheReplyFromShortReads)
{
    for (size_t max_read : {size_t(1), size_t(3), SIZE_MAX})
    {
        SCOPED_TRACE(max_read);
        Scripted_TCP_Socket socket(sum_reply(1, 5), max_read);
        XRPC_TCP_Client_Connection connection(&socket);
        EXPECT_EQ(call_add(connection, 2, 3), 5);

        Add_Args args{2, 3};
        EXPECT_EQ(all_writes(socket), as_last_fragment(request_record(1, msg_type::REQUEST_WITH_HASH, ECHO_CALL_ADD,
                                                                      ECHO_HASH, XDR_Add_Args, &args)));
        EXPECT_EQ(socket.unread(), 0u);
    }
}

TEST(XRPC_TCP_Client_Connection, WaitsOnlyForTheReplyWithItsOwnXid)
{
    Scripted_TCP_Socket socket;
    XRPC_TCP_Client_Connection connection(&socket);
    for (ESL_INT32 i = 1; i <= 5; ++i)
        call_note(connection, i);
    EXPECT_EQ(socket.writes().size(), 5u);

    // A stale reply to xid 5, with a body, comes first.
    socket.add_input(concat({sum_reply(5, 99), sum_reply(6, 7)}));
    EXPECT_EQ(call_add(connection, 3, 4), 7);
    EXPECT_EQ(socket.unread(), 0u);
}

TEST(XRPC_TCP_Client_Connection, ErrorStatusesRaiseSelectorErrorsWithTheStatus)
{
    for (ESL_INT32 status : {1, 2, 3, 4, 5, 9})
    {
        SCOPED_TRACE(status);
        Scripted_TCP_Socket socket(as_last_fragment(reply_record(1, static_cast<reply_status>(status))));
        XRPC_TCP_Client_Connection connection(&socket);
        try
        {
            call_add(connection, 1, 1);
            FAIL() << "no exception";
        }
        catch (const XRPC_Selector_Error& e)
        {
            EXPECT_EQ(e.status(), status);
            EXPECT_STREQ(e.where(), "XRPC_TCP_Client_Connection::call");
            const ESL_Exception& base = e;
            EXPECT_STREQ(base.message(), "selector_error");
        }
    }
}

TEST(XRPC_TCP_Client_Connection, AReplyThatIsNotAReplyIsALogicalError)
{
    Scripted_TCP_Socket socket(as_last_fragment(request_record(1, msg_type::REQUEST, ECHO_CALL_ADD, 0)));
    XRPC_TCP_Client_Connection connection(&socket);
    EXPECT_THROW(call_add(connection, 1, 1), XRPC_Logical_Error);
}

TEST(XRPC_TCP_Client_Connection, ResultsAreReadOnlyFromTheirOwnReply)
{
    // The first reply has no body, so decoding its result must stop at its
    // end instead of taking the next reply's bytes.
    const Bytes empty_reply = as_last_fragment(reply_record(1, reply_status::SUCCESS));
    ESL_INT32 extra = 0x55;
    const Bytes long_reply = as_last_fragment(
        concat({reply_record(2, reply_status::SUCCESS, XDR_int32, &extra), encode(XDR_int32, &extra)}));
    Scripted_TCP_Socket socket(concat({empty_reply, long_reply, sum_reply(3, 11)}), 2);
    XRPC_TCP_Client_Connection connection(&socket);

    try
    {
        call_add(connection, 1, 1);
        FAIL() << "no exception";
    }
    catch (const XRPC_XDR_Error& e)
    {
        EXPECT_STREQ(e.message(), "no_more_data");
    }
    // The unread tail of the second reply is dropped before the third.
    EXPECT_EQ(call_add(connection, 1, 1), 0x55);
    EXPECT_EQ(call_add(connection, 5, 6), 11);
}

// An argument coder that writes n raw bytes and then fails, as an encoder
// does with a text over its limit.
struct Failing_Arguments
{
    size_t bytes_before_failure;
};

void XDR_Failing_Arguments(XDR_Stream* stream, void* value)
{
    Failing_Arguments* arguments = static_cast<Failing_Arguments*>(value);
    Bytes filler(arguments->bytes_before_failure, 0xAB);
    stream->XDR_opaque(filler.data(), static_cast<ESL_UINT32>(filler.size()));
    char text[] = "too long";
    char* p = text;
    stream->XDR_string(&p, 3);
}

TEST(XRPC_TCP_Client_Connection, ARequestThatFailsBeforeAnyByteLeftIsDropped)
{
    // Several fragments' worth, still gathered in the connection when encoding fails.
    for (size_t filler : {size_t(100), size_t(5000)})
    {
        SCOPED_TRACE(filler);
        Scripted_TCP_Socket socket(sum_reply(2, 9));
        XRPC_TCP_Client_Connection connection(&socket);
        Failing_Arguments arguments{filler};
        EXPECT_THROW(connection.call(ECHO_CALL_ADD, ECHO_HASH, nullptr, XDR_void, &arguments, XDR_Failing_Arguments, 0),
                     XRPC_XDR_Error);
        EXPECT_TRUE(socket.writes().empty());
        EXPECT_FALSE(connection.broken());

        // Nothing of the failed request travels in front of the next one.
        EXPECT_EQ(call_add(connection, 4, 5), 9);
        Add_Args args{4, 5};
        EXPECT_EQ(all_writes(socket), as_last_fragment(request_record(2, msg_type::REQUEST_WITH_HASH, ECHO_CALL_ADD,
                                                                      ECHO_HASH, XDR_Add_Args, &args)));
    }
}

TEST(XRPC_TCP_Client_Connection, ARequestBrokenOffAfterPartOfItLeftBreaksTheConnection)
{
    Scripted_TCP_Socket socket(sum_reply(2, 9));
    XRPC_TCP_Client_Connection connection(&socket);
    // Too much to hold back: the first fragments are out when encoding fails.
    Failing_Arguments arguments{100000};
    EXPECT_THROW(connection.call(ECHO_CALL_ADD, ECHO_HASH, nullptr, XDR_void, &arguments, XDR_Failing_Arguments, 0),
                 XRPC_XDR_Error);
    ASSERT_FALSE(socket.writes().empty());
    const size_t writes = socket.writes().size();
    EXPECT_TRUE(connection.broken());

    EXPECT_THROW(call_add(connection, 4, 5), XRPC_Communication_Error);
    EXPECT_THROW(call_note(connection, 1), XRPC_Communication_Error);
    EXPECT_EQ(socket.writes().size(), writes);
}

TEST(XRPC_TCP_Client_Connection, ARequestLeavesInFewWritesAsItsFragments)
{
    Scripted_TCP_Socket socket(sum_reply(1, 0));
    XRPC_TCP_Client_Connection connection(&socket);
    std::vector<char> data(150000, 'x');
    Blob blob{static_cast<ESL_UINT32>(data.size()), data.data()};
    ESL_UINT32 length = 0;
    connection.call(ECHO_CALL_SINK, ECHO_HASH, &length, XDR_u_int32, &blob, XDR_Blob, 0);

    EXPECT_LE(socket.writes().size(), 3u);
    // On the wire: fragments of 4092 data bytes, only the last one marked.
    const Bytes wire = all_writes(socket);
    const Bytes record = request_record(1, msg_type::REQUEST_WITH_HASH, ECHO_CALL_SINK, ECHO_HASH, XDR_Blob, &blob);
    Bytes data_seen;
    size_t at = 0;
    while (at < wire.size())
    {
        const ESL_UINT32 marker = xdr_load_be32(wire.data() + at);
        const size_t size = marker & 0x7FFFFFFF;
        const bool last = at + 4 + size == wire.size();
        EXPECT_EQ((marker & 0x80000000u) != 0, last);
        EXPECT_TRUE(size == 4092 || last);
        data_seen.insert(data_seen.end(), wire.begin() + at + 4, wire.begin() + at + 4 + size);
        at += 4 + size;
    }
    EXPECT_EQ(data_seen, record);
}

TEST(XRPC_TCP_Client_Connection, AFailedWriteBreaksTheConnection)
{
    Scripted_TCP_Socket socket(sum_reply(2, 9));
    XRPC_TCP_Client_Connection connection(&socket);
    socket.fail_writes(true);
    EXPECT_THROW(call_note(connection, 1), XRPC_Communication_Error);
    EXPECT_TRUE(connection.broken());

    socket.fail_writes(false);
    EXPECT_THROW(call_add(connection, 4, 5), XRPC_Communication_Error);
    EXPECT_TRUE(socket.writes().empty());
}

TEST(XRPC_TCP_Client_Connection, ATransportFailureWhileWaitingLeavesTheConnectionUsable)
{
    // The reply never comes; the next call's reply is skipped to by xid.
    Scripted_TCP_Socket socket;
    XRPC_TCP_Client_Connection connection(&socket);
    EXPECT_THROW(call_add(connection, 1, 2), XRPC_Communication_Error);
    EXPECT_FALSE(connection.broken());
    socket.add_input(concat({sum_reply(1, 3), sum_reply(2, 30)}));
    EXPECT_EQ(call_add(connection, 10, 20), 30);
}

} // namespace
