// Limits, refusals and the masked password of the URM location, contact and
// device-command records, written out by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "esl/esl_exception.h"
#include "fakes/recording_printer.h"
#include "ipc/urm_location_records.h"
#include "record_bytes.h"
#include "xrpc/xdr_stream_free.h"

namespace {

TEST(Urm_Location_Records, ContactReasonHasAGapAndANegativeMember)
{
    // The reason is signed: -2 has a name of its own, while 2 falls in a gap between members and
    // gets the unknown text instead of a neighbour's name.
    EXPECT_STREQ(NAME_TURM_UserContactReason(-2), "UCR_InconsistentList");
    EXPECT_STREQ(NAME_TURM_UserContactReason(2), "<Unknown:TURM_UserContactReason>");
    EXPECT_STREQ(NAME_SIPnotificationResult(202), "SNR_202_AuthNotGarateed");
    EXPECT_STREQ(NAME_SIPnotificationResult(201), "<Unknown:SIPnotificationResult>");
}

TEST(Urm_Location_Records, ContactListAboveItsMaximumEncodesButDoesNotDecode)
{
    UserContact contacts[6];
    std::memset(contacts, 0, sizeof contacts);
    auto list = zeroed_record<UserContactList>();
    list.Reason = UCR_InconsistentList;
    // The list borrows the array on the stack, so this record is not passed to XDR_Free; only the
    // decoded one is.
    list.List = {6, contacts};
    const Bytes wire = xdr_encode(&list, XDR_UserContactList);
    // Reason and count, then per contact its id, type and an empty display.
    EXPECT_EQ(wire.size(), 8u + 6 * 16);
    // The reason -2 travels as a two's complement word, 0xFFFFFFFE, followed by the count of 6
    // that the encoder does not refuse.
    EXPECT_EQ(Bytes(wire.begin(), wire.begin() + 8), words({0xFFFFFFFE, 6}));

    auto decoded = zeroed_record<UserContactList>();
    EXPECT_EQ(coding_error([&] { xdr_decode(wire, &decoded, XDR_UserContactList); }), XRPC_XDR_Error::invalid_size);
    // A failed decode leaves the value as far as it got, so it still has to be freed here.
    XDR_Free(&decoded, XDR_UserContactList);
}

TEST(Urm_Location_Records, ContactDisplayIsCutToItsCapacity)
{
    auto contact = zeroed_record<UserContact>();
    contact.ContactID = {1, 2};
    contact.ContactType = 3;
    const std::string display(256, 'd');
    // The field is filled with no terminator for the encoder to stop at. It sends 255 characters,
    // so one of the 256 in display is dropped and no error is raised.
    std::memcpy(contact.Display, display.data(), sizeof contact.Display);
    EXPECT_EQ(xdr_encode(&contact, XDR_UserContact), words({1, 2, 3}) + xdr_text(display.substr(0, 255)));
}

TEST(Urm_Location_Records, PasswordLimitHoldsBothWays)
{
    struct Case
    {
        size_t length;
        const char* error;
    };
    // 64 is the longest password accepted and 65 the first refused. An empty error text stands for
    // a call that throws nothing.
    for (const Case& c : {Case{64, ""}, Case{65, XRPC_XDR_Error::invalid_size}})
    {
        std::string password(c.length, 'p');
        auto info = zeroed_record<Authentication_Info>();
        info.Psw = password.data();
        EXPECT_EQ(coding_error([&] { xdr_encode(&info, XDR_Authentication_Info); }), c.error) << c.length;

        auto decoded = zeroed_record<Authentication_Info>();
        // The wire is built by hand because the encoder refuses 65 characters and could not supply
        // it. The two zero words are the lengths of an empty realm and an empty user.
        const Bytes wire = words({0, 0}) + xdr_text(password);
        EXPECT_EQ(coding_error([&] { xdr_decode(wire, &decoded, XDR_Authentication_Info); }), c.error) << c.length;
        XDR_Free(&decoded, XDR_Authentication_Info);
    }
}

TEST(Urm_Location_Records, PrinterMasksThePassword)
{
    char realm[] = "sip.example";
    char user[] = "alice";
    char password[] = "hunter2";
    Authentication_Info info = {realm, user, password};
    Recording_Printer printer;
    // The password is set, yet must print as null, while realm and user print in clear.
    DP_Authentication_Info(&printer, "auth", &info);
    EXPECT_EQ(printer.text(), "auth=Authentication_Info {\n"
                              "  Realm='sip.example'\n"
                              "  User='alice'\n"
                              "  Psw=null\n"
                              "}\n");
}

} // namespace
