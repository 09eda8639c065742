// The dispatcher over the asynchronous stream: serving the hand-written
// echo module, the error replies for calls it cannot serve (none for one-way
// calls), servant lifetime, and module registration.
#include <gtest/gtest.h>

#include <optional>

#include "common/captured_log.h"
#include "echo_module.h"
#include "esl/esl_exception.h"
#include "esl/esl_os.h"
#include "fakes/counting_allocator.h"
#include "fakes/scripted_async_io.h"
#include "rpc_test_records.h"
#include "xrpc/xrpc_async_stream.h"
#include "xrpc/xrpc_backtrace_throttle.h"
#include "xrpc/xrpc_server_dispatcher.h"

namespace {

// Feeds hand-built request records through an asynchronous stream into the dispatcher, without a
// socket or a thread: a scripted I/O object supplies the input and collects the output. serve()
// makes one full round of receive, dispatch and send, or resets the stream if there is no reply. A
// fixture test keeps one stream and one dispatcher for its requests, so a request that leaves
// either in a bad state spoils the next. Tests about servant lifetime or the module table build
// their own objects. The servant's notes and counters are static, so they are cleared or compared
// with their starting values.
class XRPC_Server_Dispatcher_Test : public ::testing::Test
{
protected:
    XRPC_Server_Dispatcher_Test() : stream_(&io_, &allocator_), dispatcher_(&echo_module)
    {
        stream_.alloc_chunk(2000);
        Echo_Servant::clear_notes();
    }

    // Serves one request record; the reply as written, if there is one.
    std::optional<Parsed_Reply> serve(const Bytes& record, ESL_UINT32* elapsed = nullptr)
    {
        // Without this, parse_reply would find the replies to earlier requests in front of the new
        // one.
        io_.clear_output();
        // The record goes in as a single last fragment, so one receive() is enough to complete it.
        io_.add_input(as_last_fragment(record));
        EXPECT_EQ(stream_.receive(), 0);
        dispatcher_.dispatch(&stream_, elapsed);
        // Without a reply there is nothing to send, and the stream has to be reset here before it
        // can take another request. After a reply, a completed send() is enough.
        if (!stream_.is_writing())
        {
            stream_.reset();
            return std::nullopt;
        }
        EXPECT_EQ(stream_.send(), 0);
        return parse_reply(io_.output());
    }

    // A two-way add call as the client sends it, with a chosen type and hash.
    Bytes add_request(ESL_UINT32 xid, msg_type type, ESL_UINT32 hash, ESL_UINT32 call_id = ECHO_CALL_ADD)
    {
        Add_Args args{20, 22};
        // The stamp lies 1500 ms in the past, so a request that carries it must report at least
        // that much elapsed time.
        return request_record(xid, type, call_id, hash, XDR_Add_Args, &args, now_stamp() - 1500);
    }

    // Only the low 32 bits are kept, so the stamp wraps. Subtracting from it as an unsigned number
    // stays right across the wrap.
    static ESL_UINT32 now_stamp() { return static_cast<ESL_UINT32>(ESL_OS::now_ms()); }

    // The stream gets the addresses of the I/O object and the allocator, so both are declared
    // before it and destroyed after it.
    Scripted_Async_IO io_;
    Counting_Allocator allocator_;
    XRPC_Async_Stream stream_;
    XRPC_Server_Dispatcher dispatcher_;
};

TEST_F(XRPC_Server_Dispatcher_Test, ServesAMemberAndRepliesWithTheRequestsXid)
{
    const std::optional<Parsed_Reply> reply = serve(add_request(77, msg_type::REQUEST_WITH_HASH, ECHO_HASH));
    // Has to be an ASSERT, as the lines below dereference the optional.
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->header.xid, 77u);
    EXPECT_EQ(reply->header.msg_type, static_cast<ESL_INT32>(msg_type::REPLY));
    EXPECT_EQ(reply->header.status, static_cast<ESL_INT32>(reply_status::SUCCESS));
    ESL_INT32 sum = 42;
    EXPECT_EQ(reply->body, encode(XDR_int32, &sum));
}

TEST_F(XRPC_Server_Dispatcher_Test, CallsThatCannotBeServedGetAnErrorReplyWithoutBody)
{
    struct Error_Case
    {
        const char* what;
        ESL_UINT32 call_id;
        ESL_UINT32 hash;
        reply_status status;
    };
    // A lookup can fail at an index past the end of a table or at an empty slot inside it, and
    // both must give the same status: interfaces 0 and 3 are both INVALID_INTERFACE.
    const Error_Case cases[] = {
        {"unregistered module", xrpc_call_id(7, 1, 0, 2), ECHO_HASH, reply_status::INVALID_MODULE},
        {"module beyond the table", xrpc_call_id(200, 1, 0, 2), ECHO_HASH, reply_status::INVALID_MODULE},
        {"empty interface slot", xrpc_call_id(ECHO_MODULE_ID, 0, 0, 2), ECHO_HASH, reply_status::INVALID_INTERFACE},
        {"interface beyond the table", xrpc_call_id(ECHO_MODULE_ID, 3, 0, 2), ECHO_HASH,
         reply_status::INVALID_INTERFACE},
        {"empty member 0", xrpc_call_id(ECHO_MODULE_ID, 1, 0, 0), ECHO_HASH, reply_status::INVALID_MEMBER},
        {"empty member 5", xrpc_call_id(ECHO_MODULE_ID, 1, 0, 5), ECHO_HASH, reply_status::INVALID_MEMBER},
        {"member beyond the table", xrpc_call_id(ECHO_MODULE_ID, 1, 0, 9), ECHO_HASH, reply_status::INVALID_MEMBER},
        {"wrong hash", ECHO_CALL_ADD, ECHO_HASH + 1, reply_status::INVALID_HASH},
        // The hash is checked before the member.
        {"wrong hash and member", xrpc_call_id(ECHO_MODULE_ID, 1, 0, 9), 0, reply_status::INVALID_HASH},
    };
    // Every case gets its own xid, starting at 101, so a stale reply to an earlier case cannot
    // pass for the current one.
    ESL_UINT32 xid = 100;
    for (const Error_Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::optional<Parsed_Reply> reply =
            serve(add_request(++xid, msg_type::REQUEST_WITH_HASH, c.hash, c.call_id));
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->header.xid, xid);
        EXPECT_EQ(reply->header.status, static_cast<ESL_INT32>(c.status));
        EXPECT_TRUE(reply->body.empty());
    }
    EXPECT_EQ(Echo_Servant::notes().size(), 0u);
}

TEST_F(XRPC_Server_Dispatcher_Test, OnlyRequestsWithHashHaveTheirHashChecked)
{
    for (msg_type type : {msg_type::REQUEST, msg_type::REQUEST_WITH_TS})
    {
        SCOPED_TRACE(NAME_msg_type(static_cast<ESL_INT32>(type)));
        ESL_UINT32 elapsed = 0;
        // The hash is wrong on purpose; both types must be served all the same.
        const std::optional<Parsed_Reply> reply = serve(add_request(5, type, 0xDEADBEEF), &elapsed);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->header.status, static_cast<ESL_INT32>(reply_status::SUCCESS));
        if (type == msg_type::REQUEST_WITH_TS)
        {
            EXPECT_GE(elapsed, 1500u);
            // The upper bound leaves room for a slow machine but catches a difference taken the
            // wrong way round, which as an unsigned number would be close to 2^32.
            EXPECT_LT(elapsed, 60000u);
        }
        else
        {
            EXPECT_EQ(elapsed, 0u);
        }
    }
}

TEST_F(XRPC_Server_Dispatcher_Test, OneWayCallsGetNoReplyEvenWhenTheyFail)
{
    ESL_INT32 value = 31;
    EXPECT_FALSE(serve(request_record(1, msg_type::REQUEST_WITH_HASH, ECHO_CALL_NOTE, ECHO_HASH, XDR_int32, &value)));
    // The one-way flag travels in the call id itself, so the dispatcher can keep silent even
    // though module 9 is not registered and has no member to ask.
    EXPECT_FALSE(serve(request_record(2, msg_type::REQUEST_WITH_HASH, xrpc_call_id(9, 1, XRPC_CALL_ONE_WAY, 3), 0)));
    EXPECT_FALSE(serve(request_record(3, msg_type::REQUEST_WITH_HASH, ECHO_CALL_NOTE, 1, XDR_int32, &value)));
    // No argument at all: garbage, but silent.
    EXPECT_FALSE(serve(request_record(4, msg_type::REQUEST_WITH_HASH, ECHO_CALL_NOTE, ECHO_HASH)));
    // Only the first of the four requests reached the servant.
    EXPECT_EQ(Echo_Servant::notes(), std::vector<ESL_INT32>{31});
    EXPECT_EQ(stream_.state(), XRPC_Async_Stream::S_READING_HEADER);
}

TEST_F(XRPC_Server_Dispatcher_Test, ArgumentsThatDoNotDecodeGetGarbageArg)
{
    ESL_INT32 only_one = 1;
    const Bytes hostile_text = hex("7FFFFFF0 41424344");
    // Each request falls short in its own way: 4 of the 8 bytes that add needs, a string length of
    // 0x7FFFFFF0 with 4 bytes behind it, and a blob that announces 9 bytes but has 4. Without a
    // coder request_record adds no arguments, so the raw bytes appended here take their place.
    const Bytes cases[] = {
        request_record(1, msg_type::REQUEST_WITH_HASH, ECHO_CALL_ADD, ECHO_HASH, XDR_int32, &only_one),
        concat({request_record(2, msg_type::REQUEST_WITH_HASH, ECHO_CALL_ECHO, ECHO_HASH), hostile_text}),
        concat({request_record(3, msg_type::REQUEST_WITH_HASH, ECHO_CALL_SINK, ECHO_HASH), hex("00000009 01020304")}),
    };
    for (const Bytes& request : cases)
    {
        const std::optional<Parsed_Reply> reply = serve(request);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->header.status, static_cast<ESL_INT32>(reply_status::GARBAGE_ARG));
        EXPECT_TRUE(reply->body.empty());
    }
    // The connection stays usable.
    EXPECT_TRUE(serve(add_request(9, msg_type::REQUEST_WITH_HASH, ECHO_HASH)));
}

ESL_INT64 ticking_now_ms = 0;
// Every reading is a millisecond later.
ESL_INT64 ticking_clock()
{
    return ++ticking_now_ms;
}

// Time comes from the ticking clock, so the number of back-traces depends on how often the clock
// is read and not on the speed of the machine. With one reading for each refusal, 5000 requests
// span 5 seconds, and fewer than 100 traces means they lie some 50 ms or more apart.
TEST_F(XRPC_Server_Dispatcher_Test, ManyRefusedRequestsWriteFewBacktraces)
{
    constexpr int requests = 5000;
    const Bytes refused =
        concat({request_record(2, msg_type::REQUEST_WITH_HASH, ECHO_CALL_ECHO, ECHO_HASH), hex("7FFFFFF0 41424344")});
    XRPC_Backtrace_Throttle::set_clock(ticking_clock);
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < requests; ++i)
    {
        const std::optional<Parsed_Reply> reply = serve(refused);
        ASSERT_TRUE(reply);
        ASSERT_EQ(reply->header.status, static_cast<ESL_INT32>(reply_status::GARBAGE_ARG));
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Put back before the checks, so that later tests do not run on the ticking clock.
    XRPC_Backtrace_Throttle::set_clock(nullptr);
    const size_t backtraces = occurrences(err, "XRPC back-trace (");
    EXPECT_GE(backtraces, 1u);
    EXPECT_LT(backtraces, 100u);
}

TEST_F(XRPC_Server_Dispatcher_Test, AHeaderThatIsNotARequestIsALogicalError)
{
    // The first header is a reply (type 1), the second has a type that does not exist (9). Neither
    // can be answered, so the caller gets an exception.
    for (const char* header : {"00000001 00000001 00000000", "00000001 00000009 2A010002"})
    {
        SCOPED_TRACE(header);
        io_.add_input(as_last_fragment(hex(header)));
        ASSERT_EQ(stream_.receive(), 0);
        try
        {
            dispatcher_.dispatch(&stream_, nullptr);
            FAIL() << "no exception";
        }
        catch (const XRPC_Logical_Error& e)
        {
            EXPECT_STREQ(e.where(), "XRPC_Server_Dispatcher::read_xdr_header");
        }
        // dispatch() left by an exception, so resetting the stream falls to its caller.
        stream_.reset();
    }
    EXPECT_TRUE(serve(add_request(2, msg_type::REQUEST_WITH_HASH, ECHO_HASH)));
}

TEST_F(XRPC_Server_Dispatcher_Test, AFactoryWithoutServantIsAnInternalError)
{
    io_.add_input(as_last_fragment(request_record(1, msg_type::REQUEST_WITH_HASH, NOBODY_CALL_PING, NOBODY_HASH)));
    ASSERT_EQ(stream_.receive(), 0);
    // Unlike a bad request, a missing servant is a fault on the server's side: it is thrown to the
    // caller and not turned into a reply status.
    EXPECT_THROW(dispatcher_.dispatch(&stream_, nullptr), XRPC_Internal_Error);
    stream_.reset();
    // The stream was detached on the way out.
    EXPECT_TRUE(serve(add_request(2, msg_type::REQUEST_WITH_HASH, ECHO_HASH)));
}

TEST(XRPC_Server_Dispatcher, MakesOneServantPerInterfaceAndReleasesItAtTheEnd)
{
    // The counters are static and include servants from earlier tests, so only the differences
    // count.
    const int live = Echo_Servant::live();
    const int created = Echo_Servant::created();
    {
        Scripted_Async_IO io;
        Counting_Allocator allocator;
        XRPC_Async_Stream stream(&io, &allocator);
        XRPC_Server_Dispatcher dispatcher(&echo_module);
        // Constructing the dispatcher makes no servant. The first call to the interface does, and
        // the next two calls use the same one.
        EXPECT_EQ(Echo_Servant::created(), created);
        for (ESL_UINT32 xid = 1; xid <= 3; ++xid)
        {
            ESL_INT32 value = static_cast<ESL_INT32>(xid);
            io.add_input(as_last_fragment(
                request_record(xid, msg_type::REQUEST_WITH_HASH, ECHO_CALL_NOTE, ECHO_HASH, XDR_int32, &value)));
            ASSERT_EQ(stream.receive(), 0);
            dispatcher.dispatch(&stream, nullptr);
            stream.reset();
        }
        EXPECT_EQ(Echo_Servant::created(), created + 1);
        EXPECT_EQ(Echo_Servant::live(), live + 1);
    }
    // The dispatcher went out of scope with the block above, and its servant with it.
    EXPECT_EQ(Echo_Servant::live(), live);
}

// Only registration is tried with this definition. No request is dispatched to it, so the null
// pointer in it does not get in the way.
const XRPC_Module_Def module_92 = {XRPC_MODULE_DEF_MAGIC, 92, 3, nullptr, "Ninety_Two"};

TEST(XRPC_Server_Dispatcher, AnotherModuleIsReachedByItsOwnId)
{
    // The copy differs from echo_module only in its id, so the same add member and hash must work
    // under 92. It is registered by address and therefore declared before the dispatcher, to
    // outlive it.
    XRPC_Module_Def other = echo_module;
    other.id_ = 92;
    XRPC_Server_Dispatcher dispatcher(&echo_module);
    dispatcher.register_module(&other);

    Scripted_Async_IO io;
    Counting_Allocator allocator;
    XRPC_Async_Stream stream(&io, &allocator);
    Add_Args args{1, 2};
    io.add_input(as_last_fragment(
        request_record(1, msg_type::REQUEST_WITH_HASH, xrpc_call_id(92, 1, 0, 2), ECHO_HASH, XDR_Add_Args, &args)));
    ASSERT_EQ(stream.receive(), 0);
    dispatcher.dispatch(&stream, nullptr);
    ASSERT_EQ(stream.send(), 0);
    ESL_INT32 sum = 3;
    EXPECT_EQ(parse_reply(io.output()).body, encode(XDR_int32, &sum));
}

TEST(XRPC_Server_Dispatcher, MisuseOfRegistrationIsFatal)
{
    XRPC_Server_Dispatcher dispatcher(&module_92);
    // The constructor has already registered this module, so slot 92 is taken. EXPECT_DEATH runs
    // its statement in a child process, which leaves this dispatcher unchanged for the checks
    // below.
    EXPECT_DEATH(dispatcher.register_module(&module_92), "!modules_\\[def->id_\\].def_");
    XRPC_Module_Def bad_magic = module_92;
    bad_magic.magic_ = 0x584D44;
    // Slot 92 is taken for this copy too, so the message shows that the magic is checked before
    // the slot.
    EXPECT_DEATH(dispatcher.register_module(&bad_magic), "def && def->magic_ == XRPC_MODULE_DEF_MAGIC");
    EXPECT_DEATH(dispatcher.register_module(nullptr), "def && def->magic_ == XRPC_MODULE_DEF_MAGIC");
    XRPC_Module_Def no_interfaces = echo_module;
    // The echo module's own slot is still free in this dispatcher, so the empty interface table is
    // what stops the registration.
    no_interfaces.interface_count_ = 0;
    EXPECT_DEATH(dispatcher.register_module(&no_interfaces), "size");
}

} // namespace
