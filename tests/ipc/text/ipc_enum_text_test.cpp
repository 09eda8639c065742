// The generated value-to-text functions, parsers, increments and enum
// printers.
#include <gtest/gtest.h>

#include "fakes/recording_printer.h"
#include "ipc/common_types.h"
#include "ipc_test/ipcgen_test_types.h"

namespace {

// Checks the text side of the generated enum code. Names are looked up from values, values are
// parsed back from names, and the increment and printers are then tried on the same kinds of
// enums. A value without an enumerator is an expected input: it gets a marker text holding the
// type's name, and the enum printer adds the number behind it. The printers write into a recording
// printer, whose collected text is compared as a whole.
TEST(IPC_Enum_Text, NamesAndUnknownValues)
{
    // The unlisted values probe a gap between enumerators (55), the first value past AT_TOTAL (74)
    // and a negative one.
    const struct
    {
        ESL_INT32 value;
        const char* text;
    } app_types[] = {
        {0, "AT_SC"},
        {4, "AT_DSP_UNUSED"},
        {36, "AT_QUIB"},
        {49, "AT_VRM"},
        {73, "AT_TOTAL"},
        {55, "<Unknown:t_app_type>"},
        {74, "<Unknown:t_app_type>"},
        {-1, "<Unknown:t_app_type>"},
    };
    for (const auto& c : app_types)
        EXPECT_STREQ(NAME_t_app_type(c.value), c.text) << c.value;

    EXPECT_STREQ(NAME_Test_Result(-2), "TR_Negative_Two");
    EXPECT_STREQ(NAME_Test_Result(1), "TR_Faild");
    EXPECT_STREQ(NAME_Test_Result(1000), "TR_Sparse");
    EXPECT_STREQ(NAME_Test_Result(2), "<Unknown:Test_Result>");
    EXPECT_STREQ(NAME_TMonitoringType(NMT_Whisper), "NMT_Whisper");
    EXPECT_STREQ(NAME_ESessionMediaType(3), "<Unknown:ESessionMediaType>");
}

TEST(IPC_Enum_Text, ParsersMatchExactlyAndKeepTheOutputOnFailure)
{
    t_app_type type = AT_SC;
    // AT_SYSTEM_LAST is a second name for the value 4. Both names parse to it, but
    // NAME_t_app_type(4) gives AT_DSP_UNUSED, so an alias does not survive a round trip as text.
    EXPECT_TRUE(PARSE_t_app_type("AT_SYSTEM_LAST", &type));
    EXPECT_EQ(type, AT_DSP_UNUSED);
    EXPECT_TRUE(PARSE_t_app_type("AT_VRM", &type));
    EXPECT_EQ(type, 49);
    // Case, a trailing space, a bare prefix and an extra character each make the parse fail. The
    // type still holds AT_VRM from the parse above, which shows that a failed call stores nothing.
    for (const char* wrong : {"at_vrm", "AT_VRM ", "", "AT_", "AT_VRMX"})
    {
        EXPECT_FALSE(PARSE_t_app_type(wrong, &type)) << wrong;
        EXPECT_EQ(type, AT_VRM);
    }
    EXPECT_FALSE(PARSE_t_app_type(nullptr, &type));
    EXPECT_EQ(type, AT_VRM);

    Test_Result result = TR_Ok;
    EXPECT_TRUE(PARSE_Test_Result("TR_Sparse_Too", &result));
    EXPECT_EQ(result, TR_Sparse);
    EXPECT_TRUE(PARSE_Test_Result("TR_Fine", &result));
    EXPECT_EQ(result, TR_Ok);
    EXPECT_TRUE(PARSE_Test_Result("TR_Negative_One", &result));
    EXPECT_EQ(result, -1);
}

TEST(IPC_Enum_Text, IncrementWrapsAfterTheLastEnumerator)
{
    Test_Result result = TR_Negative_Two;
    // The increment follows the enumerators, not the numbers: 1 goes to 5 and 7 to 1000. After
    // 1000 it continues at 0, not at the lowest enumerator, -2.
    const ESL_INT32 expected[] = {-1, 0, 1, 5, 7, 1000, 0};
    for (ESL_INT32 next : expected)
        EXPECT_EQ(++result, next);
    // No enumerator has the value 3. It goes to 0 and not on to 5, the next listed value.
    result = static_cast<Test_Result>(3);
    EXPECT_EQ(++result, 0);

    Test_Wrap wrap = TW_First;
    EXPECT_EQ(++wrap, TW_Second);
    EXPECT_EQ(++wrap, TW_Third);
    EXPECT_EQ(++wrap, TW_First);
}

TEST(IPC_Enum_Text, PrintersUseTheEnumeratorText)
{
    Recording_Printer printer;
    Test_Result result = static_cast<Test_Result>(9);
    DP_Test_Result(&printer, "result", &result);
    // A set prints as its raw mask, without names for the bits. The same printer is used again, so
    // its text follows the first record's.
    Test_Wrap_set set = {5};
    DP_Test_Wrap_set(&printer, "set", &set);
    EXPECT_EQ(printer.text(), "result=<Unknown:Test_Result>(9)\nset=Test_Wrap_set {\n  __bits=5\n}\n");
}

TEST(IPC_Enum_Text, UnionPrinterReportsUnlistedValuesWithoutRaising)
{
    Recording_Printer printer;
    Test_Choice choice = {};
    // TR_Left_Out is a listed enumerator (7) that selects no arm of this union. The discriminator
    // still prints by name, and the arm is reported as invalid.
    choice.kind = TR_Left_Out;
    DP_Test_Choice(&printer, "choice", &choice);
    EXPECT_EQ(printer.text(), "choice=Test_Choice union {\n  kind=TR_Left_Out(7)\n  invalid=union\n}\n");

    t_ip_address address = {};
    address.version = 4;
    // 0x7F000001 is 2130706433: the printer writes the address as a plain number, not in dotted
    // form.
    address.ip4 = 0x7F000001;
    Recording_Printer plain;
    DP_t_ip_address(&plain, "addr", &address);
    EXPECT_EQ(plain.text(), "addr=t_ip_address union {\n  version=4\n  ip4=2130706433\n}\n");
}

} // namespace
