/*
 * Checks that the frame printers report a message's fields in order, under the expected names and
 * with the right print call for each type. A mock takes the place of the debug printer: all
 * expected calls are laid down first, then the three printer functions run against it. The
 * messages cover plain fields, an enum value shown by name, and a union whose selector has no
 * known meaning.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ipc/xrpc_debug_printer.h"
#include "qjnet/wire/qjn_frame_printers.h"

namespace {

using ::testing::InSequence;
using ::testing::StrEq;

// A method without any expectation only causes a warning when it is called. A field printed
// through the wrong method is still caught, because the call expected for it then never comes.
class Mock_Printer : public XRPC_Debug_Printer
{
public:
    MOCK_METHOD(void, print_char, (const char*, ESL_INT8), (override));
    MOCK_METHOD(void, print_u_char, (const char*, ESL_UINT8), (override));
    MOCK_METHOD(void, print_short, (const char*, ESL_INT16), (override));
    MOCK_METHOD(void, print_u_short, (const char*, ESL_UINT16), (override));
    MOCK_METHOD(void, print_int32, (const char*, ESL_INT32), (override));
    MOCK_METHOD(void, print_u_int32, (const char*, ESL_UINT32), (override));
    MOCK_METHOD(void, print_hyper, (const char*, ESL_INT64), (override));
    MOCK_METHOD(void, print_u_hyper, (const char*, ESL_UINT64), (override));
    MOCK_METHOD(void, print_bool, (const char*, bool), (override));
    MOCK_METHOD(void, print_float, (const char*, float), (override));
    MOCK_METHOD(void, print_double, (const char*, double), (override));
    MOCK_METHOD(void, print_enum, (const char*, const char*, ESL_INT32), (override));
    MOCK_METHOD(void, print_string, (const char*, const char*), (override));
    MOCK_METHOD(void, print_fixedstring, (const char*, const char*, ESL_UINT32), (override));
    MOCK_METHOD(void, print_opaque, (const char*, const void*, ESL_UINT32), (override));
    MOCK_METHOD(void, print_array, (const char*, const void*, ESL_UINT32, ESL_UINT32, IPC_DP_Proc), (override));
    MOCK_METHOD(void, begin_struct, (const char*, const char*, const void*), (override));
    MOCK_METHOD(void, begin_union, (const char*, const char*, const void*), (override));
    MOCK_METHOD(void, end_struct, (), (override));
    MOCK_METHOD(void, end_union, (), (override));
    MOCK_METHOD(void, print_invalid_union, (), (override));
};

TEST(QJN_Frame_Printers, FieldsUnderTheirWireNames)
{
    Mock_Printer printer;
    t_msg_channel_open open;
    open.sender_channel = 3;
    open.initial_window_size = 32768;
    open.max_packet_size = 4128;
    // The field is a non-const char*, hence the cast; the literal behind it must not be written
    // to.
    open.channel_addressee = const_cast<char*>("app:AT_VRM");
    t_msg_channel_open_failure failure;
    failure.recipient_channel = 4;
    failure.reason_code = 2;
    failure.description = const_cast<char*>("failed to create local connection");
    t_msg_global_request unknown;
    // A value with no known request type, to reach the branch for an invalid union.
    unknown.request_type = 7;
    {
        // Ties every expectation made in this block into one sequence, across all three messages.
        // The order stays in force after the block ends, when the printers are called.
        InSequence order;
        // StrEq compares the text; a bare literal would compare pointers. The last argument, in
        // contrast, is meant as an address: the printer must pass on the very struct it was given.
        EXPECT_CALL(printer, begin_struct(StrEq("m"), StrEq("t_msg_channel_open"), &open));
        EXPECT_CALL(printer, print_u_int32(StrEq("sender_channel"), 3u));
        EXPECT_CALL(printer, print_u_int32(StrEq("initial_window_size"), 32768u));
        // Printed as a 16-bit value, although on the wire it fills a unit of four bytes.
        EXPECT_CALL(printer, print_u_short(StrEq("max_packet_size"), 4128));
        EXPECT_CALL(printer, print_string(StrEq("channel_addressee"), StrEq("app:AT_VRM")));
        EXPECT_CALL(printer, end_struct());
        EXPECT_CALL(printer, begin_struct(StrEq("f"), StrEq("t_msg_channel_open_failure"), &failure));
        EXPECT_CALL(printer, print_u_int32(StrEq("recipient_channel"), 4u));
        // An enum is passed as name and number together, so a printer can show either.
        EXPECT_CALL(printer, print_enum(StrEq("reason_code"), StrEq("TL_RC_OPEN_CONNECT_FAILED"), 2));
        EXPECT_CALL(printer, print_string(StrEq("description"), StrEq("failed to create local connection")));
        EXPECT_CALL(printer, end_struct());
        EXPECT_CALL(printer, begin_union(StrEq("g"), StrEq("t_msg_global_request"), &unknown));
        EXPECT_CALL(printer, print_enum(StrEq("request_type"), StrEq("<Unknown:eTL_Global_Request_Type>"), 7));
        // Takes the place of the union's content. The selector is still printed before it, with
        // the fallback name and the raw 7, and the union is closed as usual.
        EXPECT_CALL(printer, print_invalid_union());
        EXPECT_CALL(printer, end_union());
    }
    // Runs only after all expectations are set, as gmock requires. The second argument is the name
    // that must come back in the begin call.
    DP_t_msg_channel_open(&printer, "m", &open);
    DP_t_msg_channel_open_failure(&printer, "f", &failure);
    DP_t_msg_global_request(&printer, "g", &unknown);
}

} // namespace
