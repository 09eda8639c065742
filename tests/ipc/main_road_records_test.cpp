// Wire bytes of the records the viewer exchanges on its main road: opening,
// reading and uploading files, signing in and fetching the database login.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "esl/esl_exception.h"
#include "ipc/file_transfer.h"
#include "ipc/login_records.h"
#include "record_bytes.h"
#include "xrpc/xdr_stream_free.h"

namespace {

using namespace IPC_File_Transfer_io;

TEST(Main_Road_Records, OpenByPathSendsReadModeAndPath)
{
    auto open = zeroed_record<t_open>();
    char name[] = "PEMTOR.ini";
    open.read = true;
    open.alt_mode = false;
    open.path = {IO_INI, name, 0};
    const Bytes name_bytes = {'P', 'E', 'M', 'T', 'O', 'R', '.', 'i', 'n', 'i', 0, 0};
    // The words are read, alt_mode, IO_INI (44) and the name's length, 10. The name is padded with
    // two zero bytes to a multiple of four, and the last member of path follows as a zero word.
    EXPECT_EQ(xdr_encode(&open, XDR_t_open), words({1, 0, 44, 10}) + name_bytes + words({0}));
}

TEST(Main_Road_Records, OpenByIdSendsTheIdAsTwoWords)
{
    t_file_id_descr recording = {49, 7};
    EXPECT_EQ(xdr_encode(&recording, XDR_t_file_id_descr), words({49, 0, 7}));

    // The high word goes first: 0x123456789A splits into 0x12 and 0x3456789A. The small id above
    // still takes both words, 0 and 7.
    t_file_id_descr large = {49, 0x123456789ALL};
    EXPECT_EQ(xdr_encode(&large, XDR_t_file_id_descr), words({49, 0x12, 0x3456789A}));
}

TEST(Main_Road_Records, ReceivedBlocks)
{
    // A failed read carries no data.
    auto failed = zeroed_record<t_recv_block>();
    // The flag and a length of zero, with no data bytes after them.
    const Bytes empty = words({0, 0});
    EXPECT_EQ(xdr_decode(empty, &failed, XDR_t_recv_block), empty.size());
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.data.length, 0u);
    EXPECT_EQ(xdr_encode(&failed, XDR_t_recv_block), empty);
    XDR_Free(&failed, XDR_t_recv_block);
    EXPECT_EQ(failed.data.data, nullptr);

    // Five data bytes and three of padding make eight, so the record takes 16 bytes. The values
    // 0xFF and 0x00 show that the length, not a terminator, ends the data.
    const Bytes full = words({1, 5}) + Bytes({'r', 't', 'p', 0xFF, 0x00, 0, 0, 0});
    auto block = zeroed_record<t_recv_block>();
    EXPECT_EQ(xdr_decode(full, &block, XDR_t_recv_block), full.size());
    EXPECT_TRUE(block.ok);
    ASSERT_EQ(block.data.length, 5u);
    EXPECT_EQ(Bytes(block.data.data, block.data.data + 5), (Bytes{'r', 't', 'p', 0xFF, 0x00}));
    EXPECT_EQ(xdr_encode(&block, XDR_t_recv_block), full);
    XDR_Free(&block, XDR_t_recv_block);
    // The free pass also clears the pointer, so the record does not keep the address of released
    // memory.
    EXPECT_EQ(block.data.data, nullptr);

    // A block cut short frees what was allocated for it.
    auto cut = zeroed_record<t_recv_block>();
    // Twelve of the sixteen bytes are left: the length still says 5, but only four data bytes
    // follow it.
    EXPECT_THROW(xdr_decode(Bytes(full.begin(), full.end() - 4), &cut, XDR_t_recv_block), XRPC_XDR_Error);
    XDR_Free(&cut, XDR_t_recv_block);
}

TEST(Main_Road_Records, UploadBlockAndLength)
{
    auto send = zeroed_record<t_send_block>();
    char data[] = {'l', 'o', 'g'};
    send.file = {3, 9};
    send.data = {3, data};
    // The file id takes two words, then comes the length 3, and one zero byte pads the data to a
    // full word.
    EXPECT_EQ(xdr_encode(&send, XDR_t_send_block), words({3, 9, 3}) + Bytes({'l', 'o', 'g', 0}));

    auto length = zeroed_record<t_length>();
    EXPECT_EQ(xdr_decode(words({1, 0xFFFFFFFF}), &length, XDR_t_length), 8u);
    EXPECT_TRUE(length.ok);
    EXPECT_EQ(length.length, -1); // the caller treats a negative length as a failure to open
}

std::string digits(size_t count)
{
    // The digit depends on the position, 0 to 9 and over again, so a text cut or shifted at the
    // wrong place does not compare equal.
    std::string text;
    while (text.size() < count)
        text += static_cast<char>('0' + text.size() % 10);
    return text;
}

// Login and password of 70 characters fill their buffers to the brim, with no
// terminator: each travels as its first 63 bytes.
TEST(Main_Road_Records, LoginRequestCutsTextsTo63Bytes)
{
    auto info = zeroed_record<t_login_info>();
    const std::string login = digits(70);
    const std::string password(70, 'p');
    std::memcpy(info.Login, login.data(), sizeof info.Login);
    std::memcpy(info.Password, password.data(), sizeof info.Password);
    for (int i = 0; i < 16; ++i)
        info.InstanceId.Data[i] = static_cast<ESL_UINT8>(0xA0 + i);
    info.ForcedLogin = true;
    info.my_addr.version = 4;
    // The suffix on 192 matters: shifted left by 24 it exceeds a signed 32-bit int. The result is
    // 0xC0A80001.
    info.my_addr.ip4 = 192u << 24 | 168u << 16 | 1;
    info.LoginType = MLT_Ordinal;

    // The last four words are ForcedLogin, the address version, the IPv4 address and LoginType,
    // where MLT_Ordinal is 0.
    const Bytes expected = xdr_text(login.substr(0, 63)) + xdr_text(password.substr(0, 63)) +
                           words({0xA0A1A2A3, 0xA4A5A6A7, 0xA8A9AAAB, 0xACADAEAF}) + words({1, 4, 0xC0A80001, 0});
    EXPECT_EQ(xdr_encode(&info, XDR_t_login_info), expected);

    auto back = zeroed_record<t_login_info>();
    EXPECT_EQ(xdr_decode(expected, &back, XDR_t_login_info), expected.size());
    EXPECT_EQ(std::string(back.Login), login.substr(0, 63));
    EXPECT_EQ(back.my_addr.ip4, info.my_addr.ip4);

    // 64 bytes leave no room for the terminator.
    auto refused = zeroed_record<t_login_info>();
    EXPECT_THROW(xdr_decode(xdr_text(digits(64)), &refused, XDR_t_login_info), XRPC_XDR_Error);
}

Bytes login_result_bytes(const std::string& serial, ESL_INT32 result = Login_Ok)
{
    // Builds the message by hand in wire order: ClientId, UrmId, the result, the Mod bits, the
    // PIN, an empty text, Location, LogEnabled, the serial number and RestrictedMode. The cast
    // turns a negative result into its two's complement word, and 0xFFFFFFFF decodes as a dbID of
    // -1.
    return words({5, 7, 1, 2, static_cast<ESL_UINT32>(result), 1u << LOGMOD_VIDEO_ALLOWED}) + xdr_text("1234") +
           xdr_text("") + words({0, 0xFFFFFFFF, 1}) + xdr_text(serial) + words({0});
}

TEST(Main_Road_Records, LoginResult)
{
    const Bytes bytes = login_result_bytes("QJ123");
    auto result = zeroed_record<t_login_result>();
    EXPECT_EQ(xdr_decode(bytes, &result, XDR_t_login_result), bytes.size());
    EXPECT_EQ(result.ClientId.idx, 5);
    EXPECT_EQ(result.ClientId.hash, 7);
    EXPECT_EQ(result.UrmId.boxID, 1u);
    EXPECT_EQ(result.UrmId.dbID, 2);
    EXPECT_EQ(result.LoginResult, Login_Ok);
    // LOGMOD_VIDEO_ALLOWED is a bit number, not a mask, so it has to be shifted before it is
    // compared.
    EXPECT_EQ(result.Mod.__bits, 1u << LOGMOD_VIDEO_ALLOWED);
    EXPECT_STREQ(result.PIN, "1234");
    EXPECT_EQ(result.Location.dbID, -1);
    EXPECT_TRUE(result.LogEnabled);
    EXPECT_STREQ(result.QJSerialNumber, "QJ123");
    EXPECT_FALSE(result.RestrictedMode);
    EXPECT_EQ(xdr_encode(&result, XDR_t_login_result), bytes);

    // A negative result is a value of its own, not a failure to decode.
    auto forced = zeroed_record<t_login_result>();
    xdr_decode(login_result_bytes("QJ123", Login_ForceChangePassword), &forced, XDR_t_login_result);
    EXPECT_EQ(forced.LoginResult, Login_ForceChangePassword);

    // The serial number holds at most five characters.
    auto refused = zeroed_record<t_login_result>();
    // The message is complete except that the serial has six characters, so its length alone
    // causes the error. Decoding refuses a text that is too long, whereas encoding the login
    // request above cuts it.
    EXPECT_THROW(xdr_decode(login_result_bytes("QJ1234"), &refused, XDR_t_login_result), XRPC_XDR_Error);
}

TEST(Main_Road_Records, DatabaseLogin)
{
    // The record is two counted texts in a row: 6 characters with two bytes of padding, then 7
    // with one.
    const Bytes bytes = xdr_text("pemtor") + xdr_text("db-pass");
    auto login = zeroed_record<IPC_Pemtor::CLNT_UI_MySQL_Login>();
    EXPECT_EQ(xdr_decode(bytes, &login, IPC_Pemtor::XDR_CLNT_UI_MySQL_Login), bytes.size());
    EXPECT_STREQ(login.Login, "pemtor");
    EXPECT_STREQ(login.Password, "db-pass");
    EXPECT_EQ(xdr_encode(&login, IPC_Pemtor::XDR_CLNT_UI_MySQL_Login), bytes);
}

} // namespace
