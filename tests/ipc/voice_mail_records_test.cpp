// Wire forms of the voice-mail client records that the catalog's round trips
// do not pin down: the mailbox change arms, the greeting record's fixed
// arrays, the transcript limit, the enumerations without a zero member and
// the masked passwords.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "esl/esl_exception.h"
#include "fakes/recording_printer.h"
#include "ipc/voice_mail_records.h"
#include "record_bytes.h"
#include "xrpc/xdr_stream_free.h"

namespace {

TEST(Voice_Mail_Records, MailboxChangeArms)
{
    // Writable arrays, because the record's text fields are plain char pointers. The record only
    // borrows them and is not freed in this test.
    char password[] = "2468";
    char name[] = "hello";
    char file[] = "g1.wav";
    auto change = zeroed_record<Vmclient_mailbox_field_change>();
    change.type_ = VMFT_password_;
    change.password_ = password;
    EXPECT_EQ(xdr_encode(&change, XDR_Vmclient_mailbox_field_change), words({2}) + xdr_text("2468"));

    // Starts again from a zeroed record, so that nothing set for the password arm remains under
    // the new type.
    change = zeroed_record<Vmclient_mailbox_field_change>();
    change.type_ = VMFT_greeting;
    // The greeting's members travel in the order they are listed here, after the word 3 for the
    // arm: number, two texts, number.
    change.greeting_ = {7, name, file, 12};
    EXPECT_EQ(xdr_encode(&change, XDR_Vmclient_mailbox_field_change),
              words({3, 7}) + xdr_text("hello") + xdr_text("g1.wav") + words({12}));

    change = zeroed_record<Vmclient_mailbox_field_change>();
    change.type_ = VMFT_limitMsgCount;
    change.limitMsgCount_ = -1;
    // The limit is signed, so -1 goes out as 0xFFFFFFFF after the type word 10.
    EXPECT_EQ(xdr_encode(&change, XDR_Vmclient_mailbox_field_change), words({10, 0xFFFFFFFF}));

    // 11 is one past the last field type: refused both ways, by name.
    change.type_ = static_cast<Vmclient_mailbox_field_type>(11);
    std::string where;
    EXPECT_EQ(coding_error([&] { xdr_encode(&change, XDR_Vmclient_mailbox_field_change); }, &where),
              XRPC_XDR_Error::invalid_union);
    EXPECT_EQ(where, "Vmclient_mailbox_field_change");
    auto decoded = zeroed_record<Vmclient_mailbox_field_change>();
    EXPECT_EQ(coding_error([&] {
                  // The zero after the type would serve as a value, so the refusal comes from the
                  // type 11 and not from input that ends too soon.
                  xdr_decode(words({11, 0}), &decoded, XDR_Vmclient_mailbox_field_change);
              }),
              XRPC_XDR_Error::invalid_union);
    XDR_Free(&decoded, XDR_Vmclient_mailbox_field_change);
}

TEST(Voice_Mail_Records, GreetingRecordCodesSixDescriptionsWithoutCounts)
{
    // The six descriptions are the recorded name, four greetings and one entry of greetingsAA_.
    // Their numbers all differ, so a swapped or skipped element changes the bytes.
    auto record = zeroed_record<VmGreetingRecord>();
    record.recordedName_ = {"me", 1, 2};
    for (int i = 0; i < 4; ++i)
        record.greetings_[i] = {"g", 10 + i, 20 + i};
    record.greetingsAA_[0] = {"aa", 30, 31};
    record.activeGreetingNo_ = -2;

    // Built in wire order, with no count ahead of either array. A decoder therefore relies on the
    // fixed sizes, and changing one of them would change the wire form.
    Bytes expected = xdr_text("me") + words({1, 2});
    for (ESL_UINT32 i = 0; i < 4; ++i)
        expected = expected + xdr_text("g") + words({10 + i, 20 + i});
    // The short active number takes a whole word, sign extended.
    expected = expected + xdr_text("aa") + words({30, 31, 0xFFFFFFFE});
    const Bytes wire = xdr_encode(&record, XDR_VmGreetingRecord);
    EXPECT_EQ(wire, expected);

    auto decoded = zeroed_record<VmGreetingRecord>();
    // The bytes read must equal the whole wire, which shows that the decoder stops exactly at the
    // end of the record.
    EXPECT_EQ(xdr_decode(wire, &decoded, XDR_VmGreetingRecord), wire.size());
    EXPECT_STREQ(decoded.greetings_[3].name_, "g");
    // The last greeting is the one to check: its length is 20 + 3 = 23, and an error in an earlier
    // element would have shifted it.
    EXPECT_EQ(decoded.greetings_[3].length_, 23);
    EXPECT_EQ(decoded.activeGreetingNo_, -2);
}

TEST(Voice_Mail_Records, TranscriptLimitHoldsBothWays)
{
    struct Case
    {
        size_t length;
        const char* error;
    };
    // The limit is inclusive: 768 characters pass and 769 are refused, in both directions.
    for (const Case& c : {Case{768, ""}, Case{769, XRPC_XDR_Error::invalid_size}})
    {
        std::string text(c.length, 't');
        Vmclient_transcr transcript = {text.data()};
        EXPECT_EQ(coding_error([&] { xdr_encode(&transcript, XDR_Vmclient_transcr); }), c.error) << c.length;

        auto decoded = zeroed_record<Vmclient_transcr>();
        // The record is one string and nothing else, so the text form serves as its wire. This
        // also gives the decoder the 769 characters that the encoder would not write.
        EXPECT_EQ(coding_error([&] { xdr_decode(xdr_text(text), &decoded, XDR_Vmclient_transcr); }), c.error)
            << c.length;
        XDR_Free(&decoded, XDR_Vmclient_transcr);
    }
}

TEST(Voice_Mail_Records, SingleGreetingListsRefuseASecondOnDecode)
{
    Vmclient_greeting greetings[2];
    std::memset(greetings, 0, sizeof greetings);
    auto mailbox = zeroed_record<Vmclient_mailbox>();
    // Two entries go into a list that may hold one. The encoder writes the count without checking
    // it, so the limit is enforced on decoding.
    mailbox.greetingsAA_ = {2, greetings};
    const Bytes wire = xdr_encode(&mailbox, XDR_Vmclient_mailbox);
    // Four limits, an empty password, no greetings, then the two the encoder let through.
    EXPECT_EQ(Bytes(wire.begin(), wire.begin() + 28), words({0, 0, 0, 0, 0, 0, 2}));

    auto decoded = zeroed_record<Vmclient_mailbox>();
    EXPECT_EQ(coding_error([&] { xdr_decode(wire, &decoded, XDR_Vmclient_mailbox); }), XRPC_XDR_Error::invalid_size);
    XDR_Free(&decoded, XDR_Vmclient_mailbox);
}

TEST(Voice_Mail_Records, EnumerationsWithoutAZeroMember)
{
    // In these enumerations a zeroed record holds a value that has no name, so zero has to give
    // the unknown text and not the first member.
    EXPECT_STREQ(NAME_UpdateMBoxResultType(0), "<Unknown:UpdateMBoxResultType>");
    EXPECT_STREQ(NAME_UpdateMBoxResultType(10), "UMRT_QJNodeInaccessible");
    EXPECT_STREQ(NAME_FNT_type(0), "<Unknown:FNT_type>");
    EXPECT_STREQ(NAME_FNT_type(8), "FNT_null");
    EXPECT_STREQ(NAME_SourceType(3), "ST_InernalUser");
    EXPECT_STREQ(NAME_Vmclient_mailbox_field_type(2), "VMFT_password_");
}

TEST(Voice_Mail_Records, PrintersNeverShowAPassword)
{
    char password[] = "2468";
    auto user = zeroed_record<VMUser>();
    // This record holds the password in an array of its own, while the two below point to it. The
    // two kinds are masked differently, as the last checks show.
    std::strcpy(user.password_, password);
    auto mailbox = zeroed_record<Vmclient_mailbox>();
    mailbox.password_ = password;
    auto change = zeroed_record<Vmclient_mailbox_field_change>();
    // The type has to select the password arm, or the printer would have no password to mask.
    change.type_ = VMFT_password_;
    change.password_ = password;

    const std::string texts[] = {
        printed([&](Recording_Printer* p) { DP_VMUser(p, "user", &user); }),
        printed([&](Recording_Printer* p) { DP_Vmclient_mailbox(p, "mailbox", &mailbox); }),
        printed([&](Recording_Printer* p) { DP_Vmclient_mailbox_field_change(p, "change", &change); }),
    };
    for (const std::string& text : texts)
    {
        EXPECT_EQ(text.find("2468"), std::string::npos) << text;
        // The label must be there too: a printer that left the field out altogether would pass the
        // check above without masking anything.
        EXPECT_NE(text.find("password_="), std::string::npos) << text;
    }
    // A password in an array prints as five asterisks although this one has four characters, so
    // the mask does not give away the length. One held by pointer prints as null, as if it were
    // not set.
    EXPECT_NE(texts[0].find("password_='*****'"), std::string::npos) << texts[0];
    EXPECT_NE(texts[2].find("password_=null"), std::string::npos) << texts[2];
}

} // namespace
