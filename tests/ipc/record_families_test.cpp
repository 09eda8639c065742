// The texts, parsers, unions and limits of the file-service, language,
// login, database and call-recording families.
#include <gtest/gtest.h>

#include <string>

#include "esl/esl_exception.h"
#include "fakes/recording_printer.h"
#include "ipc/callrec_settings.h"
#include "ipc/database_records.h"
#include "ipc/file_transfer.h"
#include "ipc/language_types.h"
#include "ipc/login_types.h"
#include "record_bytes.h"
#include "xrpc/xdr_stream_free.h"

namespace {

// Names are looked up by value, not by position: the lists have gaps (language 14, login result 9)
// and negative members. A value without a member gives the <Unknown:type> text, and the rows probe
// both sides of several list ends, such as -48 and -49 for DBError.
TEST(Record_Families, ValueTexts)
{
    const struct
    {
        // The name functions take a plain integer, so a row can hold a value that the enum does
        // not list.
        const char* (*name)(ESL_INT32);
        ESL_INT32 value;
        const char* text;
    } cases[] = {
        {NAME_t_path_flag, 1, "TPATH_FLAG_KEEP_ORIGINAL_PATH"},
        {NAME_t_path_flag, 3, "<Unknown:t_path_flag>"},
        {NAME_t_path_flag, 0, "<Unknown:t_path_flag>"},
        {NAME_t_io_type, 53, "IO_UNDEFINED"},
        {NAME_t_io_type, 54, "<Unknown:t_io_type>"},
        {NAME_t_language, 666, "QJLANG_YORVEL"},
        {NAME_t_language, 1000, "QJLANG_SYSTEM_DEFAULT"},
        {NAME_t_language, 302, "QJLANG_CHINESE_HON_KONG"},
        {NAME_t_language, 14, "<Unknown:t_language>"},
        {NAME_t_language, 110, "<Unknown:t_language>"},
        {NAME_t_rpm_type, -1, "RPM_CUSTOM"},
        {NAME_t_rpm_type, -2, "<Unknown:t_rpm_type>"},
        {NAME_t_pack_stage, 5, "PACK_TOTAL"},
        {NAME_Permission, 1, "PermissionAdmin"},
        {NAME_Permission, 2, "<Unknown:Permission>"},
        {NAME_Permission, -2, "<Unknown:Permission>"},
        {NAME_Login_Result, -2, "Login_ForceChangePassword"},
        {NAME_Login_Result, 9, "<Unknown:Login_Result>"},
        {NAME_Login_Result, 15, "<Unknown:Login_Result>"},
        {NAME_DBError, 0, "OK_DB"},
        {NAME_DBError, -26, "TrOwerflow"},
        {NAME_DBError, -48, "MAX_DBERROR_ID"},
        {NAME_DBError, -49, "<Unknown:DBError>"},
        {NAME_DBError, 1, "<Unknown:DBError>"},
        {NAME_BindingPolicyType, -1, "bp_Undefined"},
        {NAME_RouteType, 0, "rtBloked"},
        {NAME_RouteType, 9, "<Unknown:RouteType>"},
        {NAME_TCallRecordingAccess, 2, "craViewAll"},
        {NAME_TCallRecordingAccess, 3, "<Unknown:TCallRecordingAccess>"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.name(c.value), c.text) << c.value;
}

template <class E>
void expect_parsed(bool (*parse)(const char*, E*), const char* text, ESL_INT32 expected)
{
    // A seed that differs from the expected values, so a parser that reports success without
    // storing its result fails the second check.
    E value = static_cast<E>(12345);
    EXPECT_TRUE(parse(text, &value)) << text;
    EXPECT_EQ(value, expected) << text;
}

template <class E>
void expect_refused(bool (*parse)(const char*, E*), const char* text)
{
    // A refused text must leave the caller's value as it was, so the seed has to survive the call.
    E value = static_cast<E>(12345);
    EXPECT_FALSE(parse(text, &value)) << text;
    EXPECT_EQ(value, 12345) << text;
}

TEST(Record_Families, ParsersMatchExactly)
{
    // Exact means the whole name in the same case: "io_ini" and "LoginResponseOk" are refused, and
    // so is the bare prefix "DTS_". Success is told by the returned bool, which leaves -1 free to
    // be a proper parsed value.
    expect_parsed(PARSE_t_io_type, "IO_INI", 44);
    expect_refused(PARSE_t_io_type, "io_ini");
    expect_parsed(PARSE_LogonAs, "LogonAsCSTAUnknown", -1);
    expect_parsed(PARSE_LogonAs, "LogonAsSIP", 12);
    expect_parsed(PARSE_LoginResponseCode, "LoginResponseOK", 0);
    expect_refused(PARSE_LoginResponseCode, "LoginResponseOk");
    expect_parsed(PARSE_Login_Result, "Login_RoomExpired", 14);
    expect_parsed(PARSE_SystemServiceType, "stHuntGroup", 9);
    expect_parsed(PARSE_LumFProfileType, "y4_LumA", 6);
    expect_refused(PARSE_DBN_TID_Src, "DTS_");
    expect_parsed(PARSE_CallRecordingMode, "crm_OnDemand", 2);
    expect_refused(PARSE_TCallRecordingAccess, "craviewall");
}

TEST(Record_Families, IncrementsWrapAfterTheLastMember)
{
    RouteType route = rtVoiceGroupFXO;
    // The increment moves to the next member, and from the last one back to the first: FXO goes to
    // BRI, then BRI goes to rtBloked, which is 0.
    EXPECT_EQ(++route, rtVoiceGroupBRI);
    EXPECT_EQ(++route, rtBloked);
    CallDistribution distribution = cdLongestIdle_Global;
    EXPECT_EQ(++distribution, cdRingAll);
    ConnectionType connection = ct_PPPoE;
    EXPECT_EQ(++connection, ct_StaticIP);
    ProxySourceEnum source = prsExternalAddress;
    EXPECT_EQ(++source, prsSpecifiedAddress);
}

TEST(Record_Families, DatabaseUnions)
{
    auto added = zeroed_record<DB_Add_Result>();
    // The tag goes out first, then just the arm it selects: dbadd_Err is 1, and the error -9
    // follows as the word 0xFFFFFFF7.
    added.Type = dbadd_Err;
    added.Error = ProfileNotFound;
    EXPECT_EQ(xdr_encode(&added, XDR_DB_Add_Result), words({1, static_cast<ESL_UINT32>(-9)}));
    // The same record under the other tag now writes the two words of its ID, and the error set
    // above no longer shows.
    added.Type = dbadd_OK;
    added.ID = {1, 2};
    EXPECT_EQ(xdr_encode(&added, XDR_DB_Add_Result), words({0, 1, 2}));

    // No arm belongs to tag 2, so the coder must refuse it rather than send a tag that the
    // receiver cannot follow. The catch is written out because the test also reads where the error
    // arose.
    added.Type = static_cast<DB_Add_Result_Type>(2);
    try
    {
        xdr_encode(&added, XDR_DB_Add_Result);
        FAIL() << "encoded an unlisted add result";
    }
    catch (const XRPC_XDR_Error& e)
    {
        EXPECT_STREQ(e.where(), "DB_Add_Result");
    }
    auto received = zeroed_record<DB_Add_Result>();
    // Decoding refuses the unlisted tag as well, here read from the first word.
    EXPECT_THROW(xdr_decode(words({2, 0}), &received, XDR_DB_Add_Result), XRPC_XDR_Error);

    auto force = zeroed_record<TCC_ForceSessionControlInfo>();
    // With the user's preference in force the control type is not sent, although it is set here:
    // the record is the single word 0. Under TCC_FSCT_FORCE it follows the tag, giving 1, 1.
    force.Force = TCC_FSCT_USE_USER_PREF;
    force.ControlType = sct_ByQuib;
    EXPECT_EQ(xdr_encode(&force, XDR_TCC_ForceSessionControlInfo), words({0}));
    force.Force = TCC_FSCT_FORCE;
    EXPECT_EQ(xdr_encode(&force, XDR_TCC_ForceSessionControlInfo), words({1, 1}));
}

TEST(Record_Families, AgentAssignmentLayout)
{
    auto assignment = zeroed_record<AgentAssignment>();
    assignment.UserID = {1, 2};
    assignment.SystemServiceID = {3, 4};
    assignment.Enabled = true;
    assignment.Priority = -5;
    assignment.CallRecordMode = crm_OnDemand;
    assignment.CallRecordAccess = craViewOwn;
    assignment.ModifiedSystem = 6;
    assignment.ModifiedTS = {7, 8};
    assignment.CanChat = true;
    // Fifteen words in wire order: two ids of two words each, Enabled as 1, then Priority -5 as
    // 0xFFFFFFFB, mode 2 and access 1, with ModifiedSystem 6 and the stamp 7, 8 further on. The
    // three zero words are fields this test leaves unset.
    EXPECT_EQ(xdr_encode(&assignment, XDR_AgentAssignment),
              words({1, 2, 3, 4, 1, 0, 0xFFFFFFFB, 2, 1, 0, 6, 7, 8, 0, 1}));

    auto list = zeroed_record<AgentAssignmentList>();
    // An empty list is just its count word.
    EXPECT_EQ(xdr_encode(&list, XDR_AgentAssignmentList), words({0}));
}

TEST(Record_Families, TextLimits)
{
    auto settings = zeroed_record<VmSettings>();
    // One character over the limit of 32. The record points into this string, so shrinking the
    // string below shortens the record's text too.
    std::string name(33, 'v');
    settings.Name = name.data();
    EXPECT_THROW(xdr_encode(&settings, XDR_VmSettings), XRPC_XDR_Error);
    name.resize(32);
    EXPECT_NO_THROW(xdr_encode(&settings, XDR_VmSettings));

    auto size = zeroed_record<IPC_File_Transfer_io::t_named_size>();
    // The same pair of checks for a limit of 256: 257 characters are refused and 256 pass.
    std::string file(257, 'f');
    size.name = file.data();
    EXPECT_THROW(xdr_encode(&size, IPC_File_Transfer_io::XDR_t_named_size), XRPC_XDR_Error);
    file.resize(256);
    EXPECT_NO_THROW(xdr_encode(&size, IPC_File_Transfer_io::XDR_t_named_size));

    // A null text travels as the empty one.
    t_rpm_package package = {RPM_LANG, nullptr};
    EXPECT_EQ(xdr_encode(&package, XDR_t_rpm_package), words({4, 0}));
}

// The general login request has no coder, so the round trip over the catalog
// never prints it: its password must still stay away from printers.
TEST(Record_Families, LoginRequestPrinterHidesThePassword)
{
    auto request = zeroed_record<LoginRequest>();
    char login[] = "alice";
    char password[] = "s3cr3t-pw";
    request.login = login;
    request.password = password;
    request.logonAs = LogonAsPemtor;
    Recording_Printer printer;
    DP_LoginRequest(&printer, "request", &request);
    // These two finds prove that the record was printed at all; without them an empty output would
    // satisfy the password check. That check looks for the first six characters, so a password cut
    // short is caught too.
    EXPECT_NE(printer.text().find("alice"), std::string::npos);
    EXPECT_NE(printer.text().find("LogonAsPemtor"), std::string::npos);
    EXPECT_EQ(printer.text().find("s3cr3t"), std::string::npos) << printer.text();
}

} // namespace
