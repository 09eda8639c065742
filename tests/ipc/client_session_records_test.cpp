// Wire forms of the client and URM session records that the catalog's round
// trips do not pin down: refused and empty union arms, fixed arrays that
// travel whole, the presence and group-status parsers, the presence step,
// the login-source texts, the masked login secrets and a session list whose
// count cannot outgrow its bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>

#include "esl/esl_exception.h"
#include "fakes/recording_printer.h"
#include "ipc/client_session_records.h"
#include "record_bytes.h"
#include "xrpc/xdr_stream_free.h"

namespace {

// The invalid-union error's place when encoding, or "" when the coder raises nothing.
std::string refused_union(void* value, XDR_Proc coder)
{
    // A raised error comes back joined with its place, as in "invalid_union TSwitchBoxCmd", so one
    // comparison checks both.
    std::string where;
    const std::string error = coding_error([&] { xdr_encode(value, coder); }, &where);
    return error.empty() ? "" : error + " " + where;
}

TEST(Client_Session_Records, UnionDiscriminatorsRefusedOrCarryingNothing)
{
    struct Case
    {
        const char* type;
        XDR_Proc coder;
        ESL_INT32 value;
        // True when the coder accepts the value and writes nothing after it; false when encoding
        // and decoding must both raise invalid_union.
        bool listed;
    };
    // Enumerators that sound empty are not treated alike: LOCSEL_UNDEFINED and SBC_UNDEFINED are
    // refused, while BIND_INVALID, MRT_INVALID and PET_None are accepted without an arm.
    const Case cases[] = {
        {"TLocationChangeReqBody", XDR_TLocationChangeReqBody, LOCSEL_UNDEFINED, false},
        {"TLocationChangeReqBody", XDR_TLocationChangeReqBody, 3, false},
        {"TSwitchBoxCmd", XDR_TSwitchBoxCmd, SBC_UNDEFINED, false},
        {"TSwitchBoxCmd", XDR_TSwitchBoxCmd, 4, false},
        {"t_bind_info", XDR_t_bind_info, BIND_INVALID, true},
        {"t_bind_info", XDR_t_bind_info, 5, false},
        {"TMonitoringRequest", XDR_TMonitoringRequest, MRT_INVALID, true},
        {"TFaxCoverSettings_ClientCopy", XDR_TFaxCoverSettings_ClientCopy, fclNone_ClientCopy, true},
        {"t_presence_update_info", XDR_t_presence_update_info, 2, false},
        {"PresenceEventBody", XDR_PresenceEventBody, PET_None, true},
        {"PresenceEventBody", XDR_PresenceEventBody, PET_SuccessLogin, true},
        {"PresenceEventBody", XDR_PresenceEventBody, PET_BeRightBackTMO, true},
        {"PresenceEventBody", XDR_PresenceEventBody, PET_NotAvailableTMO, true},
        {"PresenceEventBody", XDR_PresenceEventBody, PET_AutoAvailable, true},
        {"PresenceEventBody", XDR_PresenceEventBody, PET_SuccessGroupLogin, true},
        {"PresenceEventBody", XDR_PresenceEventBody, 11, false},
    };
    // The coders work on raw blocks of 4096 bytes, so a union type added to the table needs its
    // size checked here too.
    static_assert(sizeof(TLocationChangeReqBody) <= 4096 && sizeof(TSwitchBoxCmd) <= 4096 &&
                  sizeof(t_bind_info) <= 4096 && sizeof(TMonitoringRequest) <= 4096 &&
                  sizeof(TFaxCoverSettings_ClientCopy) <= 4096 && sizeof(t_presence_update_info) <= 4096 &&
                  sizeof(PresenceEventBody) <= 4096);
    for (const Case& c : cases)
    {
        // Every union here starts with its 32-bit discriminator; the block outsizes each.
        alignas(8) unsigned char value[4096] = {};
        // The zeros behind the discriminator keep an arm that is encoded by mistake from reading
        // random memory; its extra bytes then fail the comparison with a single word.
        std::memcpy(value, &c.value, sizeof c.value);
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.value));
        if (c.listed)
        {
            EXPECT_EQ(xdr_encode(value, c.coder), words({static_cast<ESL_UINT32>(c.value)}));
        }
        else
        {
            EXPECT_EQ(refused_union(value, c.coder), std::string("invalid_union ") + c.type);
            unsigned char decoded[4096] = {};
            // Two spare zero words follow the discriminator, so the input does not simply end
            // where an arm would start and the error has to come from the discriminator.
            EXPECT_EQ(coding_error([&] {
                          xdr_decode(words({static_cast<ESL_UINT32>(c.value), 0, 0}), decoded, c.coder);
                      }),
                      XRPC_XDR_Error::invalid_union);
        }
    }
}

TEST(Client_Session_Records, TextArms)
{
    auto body = zeroed_record<TLocationChangeReqBody>();
    body.Selector = LOCSEL_DEVICE;
    const std::string device(40, 'd');
    // Copying sizeof DeviceName bytes leaves the field without a terminator. The coder has to stop
    // by itself: of the 40 characters in device, 31 are expected on the wire.
    std::memcpy(body.DeviceName, device.data(), sizeof body.DeviceName);
    EXPECT_EQ(xdr_encode(&body, XDR_TLocationChangeReqBody), words({2}) + xdr_text(device.substr(0, 31)));

    char url[] = "http://logo";
    auto cover = zeroed_record<TFaxCoverSettings_ClientCopy>();
    cover.logo_type = fclURL_ClientCopy;
    cover.logo_url = url;
    EXPECT_EQ(xdr_encode(&cover, XDR_TFaxCoverSettings_ClientCopy), words({2}) + xdr_text("http://logo"));
}

TEST(Client_Session_Records, FixedListsTravelWholeWhateverTheirLength)
{
    auto contacts = zeroed_record<t_user_contact_list>();
    contacts.succeeded = true;
    // The length says 2, yet entry 7 is filled as well. It must reach the wire and come back,
    // which shows that len travels as a plain number and does not limit the entries.
    contacts.len = 2;
    contacts.list[0] = {{1, 2}, "Ann"};
    contacts.list[1] = {{3, 4}, "Bob"};
    contacts.list[7] = {{5, 6}, "Zed"};
    // The leading words are the flag, the length 2 and the first id {1, 2}. The blank entries 2 to
    // 6 take three words each: two for the id and one for the length of the empty name.
    Bytes expected = words({1, 2, 1, 2}) + xdr_text("Ann") + words({3, 4}) + xdr_text("Bob");
    for (int i = 2; i < 7; ++i)
        expected = expected + words({0, 0, 0});
    expected = expected + words({5, 6}) + xdr_text("Zed");
    const Bytes wire = xdr_encode(&contacts, XDR_t_user_contact_list);
    EXPECT_EQ(wire, expected);

    auto decoded = zeroed_record<t_user_contact_list>();
    EXPECT_EQ(xdr_decode(wire, &decoded, XDR_t_user_contact_list), wire.size());
    EXPECT_STREQ(decoded.list[7].Display, "Zed");

    // Sixteen services of six words each, after the flag and a length of 0.
    auto services = zeroed_record<t_logged_in_services>();
    services.list[15].service_status = GST_failover;
    const Bytes service_wire = xdr_encode(&services, XDR_t_logged_in_services);
    // 8 bytes of flag and length plus 16 * 24 make 392. It is an ASSERT because the next check
    // steps back 24 bytes from the end; there, GST_failover is the 3 in the fifth word of the last
    // service.
    ASSERT_EQ(service_wire.size(), 8u + 16 * 24);
    EXPECT_EQ(Bytes(service_wire.end() - 24, service_wire.end()), words({0, 0, 0, 0, 3, 0}));
}

TEST(Client_Session_Records, ValueTextsParsersAndThePresenceStep)
{
    struct Name_Case
    {
        const char* (*name)(ESL_INT32);
        ESL_INT32 value;
        const char* text;
    };
    // Texts must match letter for letter, spelling included. A value without a name gives its type
    // inside <Unknown:...>; the named values can have gaps, as 3 is unknown to TURM_LoginSource
    // while 128 and 243 are named.
    const Name_Case names[] = {
        {NAME_TURM_LoginSource, 3, "<Unknown:TURM_LoginSource>"},
        {NAME_TURM_LoginSource, 128, "LOSO_CSTA_QUIB"},
        {NAME_TURM_LoginSource, 243, "LOSO_PRESENCE_ON"},
        {NAME_TURM_LoginSource, 255, "LOSO_ALL"},
        {NAME_Client_Presence, 1, "Client_Avaliable"},
        {NAME_Client_Presence, 11, "<Unknown:Client_Presence>"},
        {NAME_EGreetingResult, -3, "GR_NOT_FOUND_ERR"},
        {NAME_EMediaResult, -5, "<Unknown:EMediaResult>"},
        {NAME_TMonitoringRequestType, 1, "MRT_MONITORIG"},
    };
    for (const Name_Case& c : names)
        EXPECT_STREQ(c.name(c.value), c.text) << c.value;

    struct Parse_Case
    {
        bool (*parse)(const char*, ESL_INT32*);
        const char* text;
        bool found;
        ESL_INT32 value; // what the output holds afterwards; it starts at 99
    };
    // Fits the typed parser to the table's common signature. The enum starts from *out and is
    // written back even after a failed parse, so a parser that leaves its output alone shows up as
    // an unchanged 99.
    auto presence = [](const char* text, ESL_INT32* out) {
        auto value = static_cast<Client_Presence>(*out);
        const bool found = PARSE_Client_Presence(text, &value);
        *out = value;
        return found;
    };
    auto status = [](const char* text, ESL_INT32* out) {
        auto value = static_cast<TGroupStatusType>(*out);
        const bool found = PARSE_TGroupStatusType(text, &value);
        *out = value;
        return found;
    };
    const Parse_Case parses[] = {
        {presence, "Client_Busy", true, 3},
        {presence, "client_busy", false, 99},
        {presence, "Client_OnThePhone", true, 10},
        {presence, "Client_Available", false, 99},
        {status, "GST_failover", true, 3},
        {status, "GST_Login", false, 99},
        {status, "", false, 99},
    };
    for (const Parse_Case& c : parses)
    {
        ESL_INT32 value = 99;
        EXPECT_EQ(c.parse(c.text, &value), c.found) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }

    struct Step_Case
    {
        ESL_INT32 from;
        ESL_INT32 to;
    };
    // The step wraps within 0 to 10: 9 gives 10 and 10 gives 0. From outside that range, 11 goes
    // to 0 instead of counting on to 12.
    for (const Step_Case& c : {Step_Case{0, 1}, Step_Case{9, 10}, Step_Case{10, 0}, Step_Case{11, 0}, Step_Case{-1, 0}})
    {
        auto value = static_cast<Client_Presence>(c.from);
        EXPECT_EQ(++value, c.to) << c.from;
    }
}

TEST(Client_Session_Records, LoginSecretsNeverReachThePrinter)
{
    auto request = zeroed_record<TLoginServerReq>();
    std::strcpy(request.Login, "alice");
    std::strcpy(request.Password, "pw-one");
    auto result = zeroed_record<TLoginResult>();
    std::strcpy(result._Name, "Alice");
    std::strcpy(result._PIN, "pin-two");
    std::strcpy(result._SoftRegPsw, "psw-three");

    const std::string text = printed([&](Recording_Printer* p) {
        DP_TLoginServerReq(p, "request", &request);
        DP_TLoginResult(p, "result", &result);
    });
    for (const char* secret : {"pw-one", "pin-two", "psw-three"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    // Login and _Name must appear in clear, which proves that the printers ran; otherwise the
    // search above would pass on an empty text. The mask is five stars for secrets of 6, 7 and 9
    // characters, so it does not reveal their length.
    for (const char* shown :
         {"Login='alice'", "Password='*****'", "_Name='Alice'", "_PIN='*****'", "_SoftRegPsw='*****'"})
        EXPECT_NE(text.find(shown), std::string::npos) << shown;
}

// A session is a few KB in memory but 80 bytes on the wire at the least:
// three words, two call ids, eight empty texts, a handle, two times and
// one more empty text.
constexpr size_t session_min_wire = 80;

TEST(Client_Session_Records, SessionListCountIsCheckedAgainstTheBytesLeft)
{
    // Three sessions take over 6144 bytes in memory but 240 on the wire, so a check of the memory
    // size against the bytes left would refuse the valid list below.
    static_assert(sizeof(TCallSessions) > 2048);
    const Bytes three_sessions(3 * session_min_wire, 0);
    auto list = zeroed_record<TCallSessionsList>();
    EXPECT_EQ(xdr_decode(words({3}) + three_sessions, &list, XDR_TCallSessionsList), 4 + 3 * session_min_wire);
    EXPECT_EQ(list.sessions.count, 3u);
    XDR_Free(&list, XDR_TCallSessionsList);

    auto refused = zeroed_record<TCallSessionsList>();
    std::string where;
    // Four sessions need at least 320 bytes and 240 are left. The place names the array coder, so
    // the count itself is refused, not a session that ran out of input.
    EXPECT_EQ(coding_error([&] { xdr_decode(words({4}) + three_sessions, &refused, XDR_TCallSessionsList); }, &where),
              XRPC_XDR_Error::invalid_size);
    EXPECT_EQ(where, "XDR_StreamInput::XDR_array");
    // Freeing has to work after a failed decode too, which is why the record was zeroed before it.
    XDR_Free(&refused, XDR_TCallSessionsList);
}

// Elements far larger in memory than on the wire: a well-formed list of a
// few hundred of them is no attack and must decode.
TEST(Client_Session_Records, AWellFormedListOfLargeSessionsDecodes)
{
    // 500 sessions are 40004 bytes on the wire, count included, and over a million in memory, more
    // than 25 times as much.
    constexpr ESL_UINT32 count = 500;
    auto list = zeroed_record<TCallSessionsList>();
    const Bytes wire = words({count}) + Bytes(count * session_min_wire, 0);
    EXPECT_EQ(xdr_decode(wire, &list, XDR_TCallSessionsList), wire.size());
    EXPECT_EQ(list.sessions.count, count);
    XDR_Free(&list, XDR_TCallSessionsList);
}

long peak_rss_kib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // On Linux this is in KiB. It is a high-water mark that does not fall when memory is freed, so
    // growth can still be read after XDR_Free.
    return usage.ru_maxrss;
}

TEST(Client_Session_Records_DeathTest, AHugeSessionCountFailsWithoutALargeAllocation)
{
    // A million sessions would be gigabytes in memory; the block size still
    // fits 32 bits, so only the check against the bytes left stops it.
    constexpr ESL_UINT32 count = 1000000;
    // With sessions of 4295 bytes or more the product would no longer fit 32 bits, and the test
    // would lose its premise.
    static_assert(static_cast<unsigned long long>(count) * sizeof(TCallSessions) < (1ull << 32));
    // 1024 bytes hold at most 12 sessions of 80 bytes.
    const Bytes wire = words({count}) + Bytes(1024, 0);
    // Measured in a child process, whose peak starts at what it inherits.
    EXPECT_EXIT(
        {
            const long before = peak_rss_kib();
            auto list = zeroed_record<TCallSessionsList>();
            bool refused = false;
            try
            {
                // The child exits with 0 only if this call throws and the peak grows by less than
                // 32 MiB; a decode that succeeds leaves refused false and gives 1. std::_Exit
                // skips static destructors and exit handlers in the child.
                xdr_decode(wire, &list, XDR_TCallSessionsList);
            }
            catch (const XRPC_XDR_Error&)
            {
                refused = true;
            }
            XDR_Free(&list, XDR_TCallSessionsList);
            const long grown_kib = peak_rss_kib() - before;
            std::_Exit(refused && grown_kib < 32 * 1024 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
