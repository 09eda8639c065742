// Every interface's generated client stub against its generated skeletons,
// served by the runtime's dispatcher over a socket pair: call ids and
// hashes, arguments and results, one-way members and error statuses.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "esl/esl_exception.h"
#include "esl/esl_os.h"
#include "xrpc/fakes/fd_tcp_socket.h"
#include "fakes/served_socket_pair.h"
#include "fakes/test_servants.h"
#include "xrpc/xdr_stream_free.h"
#include "xrpc/xrpc_memory_stream_input.h"
#include "xrpc/xrpc_message_header.h"

namespace {

using namespace IPC_File_Transfer_io;
using IPC_Pemtor_Notify::CLNT_UI_Pemtor_Notification;

// Runs client stubs against servants through the dispatcher, and checks the numbers and tables
// that connect the two. In a fixture test a stub encodes its argument, the dispatcher finds the
// member by call id and hash, the servant records what it got, and the stub decodes the answer.
// Two-way calls can be checked as soon as they return; one-way calls need a wait on the servant's
// arrivals first. Members are destroyed in reverse order, so the socket pair goes before the
// installation and the servants it depends on.
class Interfaces : public ::testing::Test
{
protected:
    File_RW_Servant file_rw;
    UI_Update_Servant ui_update;
    Pemtor_Servant pemtor;
    Pemtor_Notify_Servant notify;
    VR_Manager_Servant vrm;
    App_Management_Servant sc;
    Installed_Servants installed{&file_rw, &ui_update, &pemtor, &notify, &vrm, &sc};
    Served_Socket_Pair pair{&IPC_File_Transfer_io_module, &IPC_UI_Update_module, &IPC_Pemtor_module,
                            &IPC_Pemtor_Notify_module,    &IPC_VRManager_module, &IPC_SC_module};
};

// Pairs a constant from the generated headers with the literal the protocol demands, so a
// renumbered member fails here instead of only when talking to a peer built separately.
struct Call_Id_Case
{
    ESL_UINT32 generated;
    ESL_UINT32 expected;
};

TEST(Interface_Numbers, CallIdsAndHashesAreTheProtocols)
{
    using IPC_Pemtor::Pemtor;
    using IPC_Pemtor_Notify::PemtorNotify;
    using IPC_SC::Application_Management;
    using IPC_UI_Update::UI_Update;
    using IPC_VRManager::IVRManager;
    // A call id reads as module, interface, one-way mark and member, one byte each. 0x0701010B is
    // module 7, interface 1, one-way, member 11; 0x07010003 is the two-way member 3 of the same
    // interface. The interface hashes are separate values and do not follow this pattern.
    const Call_Id_Case cases[] = {
        {IFileRW::interface_hash, 0x3439E96E},
        {IFileRW::call_id_Open, 0x03030001},
        {IFileRW::call_id_Close, 0x03030002},
        {IFileRW::call_id_OpenAsync, 0x03030103},
        {IFileRW::call_id_CloseAsync, 0x03030104},
        {IFileRW::call_id_BlockRecv, 0x03030005},
        {IFileRW::call_id_BlockRecvEx, 0x03030006},
        {IFileRW::call_id_BlockSend, 0x03030007},
        {IFileRW::call_id_GetLength, 0x03030008},
        {IFileRW::call_id_OpenByID, 0x03030009},
        {UI_Update::interface_hash, 0x8153B118},
        {UI_Update::call_id_is_compatible, 0xFA010001},
        {UI_Update::call_id_ReadFile, 0xFA010002},
        {Pemtor::interface_hash, 0x9AA63D1A},
        {Pemtor::call_id_ping, 0x5B010001},
        {Pemtor::call_id_login, 0x5B010002},
        {Pemtor::call_id_logout, 0x5B010003},
        {Pemtor::call_id_get_mysql_login, 0x5B010004},
        {Pemtor::call_id_subscribe_to_user_notification, 0x5B010005},
        {Pemtor::call_id_subscribe_to_call_rec_profile_notification, 0x5B010006},
        {Pemtor::call_id_add_notify_chan, 0x5B010007},
        {Pemtor::call_id_delete_recording, 0x5B010008},
        {PemtorNotify::interface_hash, 0x22114866},
        {PemtorNotify::call_id_ping, 0x5C010101},
        {PemtorNotify::call_id_notify, 0x5C010102},
        {PemtorNotify::call_id_ini_file_update, 0x5C010103},
        {PemtorNotify::call_id_upload_log_request, 0x5C010104},
        {IVRManager::interface_hash, 0xA2B36455},
        {IVRManager::call_id_processMsg, 0x07010101},
        {IVRManager::call_id_setLastPacket, 0x07010102},
        {IVRManager::call_id_removeRecording, 0x07010003},
        {IVRManager::call_id_getActiveSessions, 0x07010004},
        {IVRManager::call_id_getVRMid, 0x07010005},
        {IVRManager::call_id_getMaxMessageStorageSize, 0x07010006},
        {IVRManager::call_id_setMaxMessageStorageSize, 0x07010107},
        {IVRManager::call_id_DropSession, 0x0701010B},
        {Application_Management::interface_hash, 0xD82DB5DE},
        {Application_Management::call_id_app_register, 0x00030001},
        {Application_Management::call_id_app_deregister, 0x00030002},
        {Application_Management::call_id_set_app_status, 0x00030003},
        {Application_Management::call_id_get_app_list, 0x00030004},
        {Application_Management::call_id_get_app_req_list, 0x00030005},
        {Application_Management::call_id_get_app_ver_list, 0x00030006},
        {Application_Management::call_id_get_app_status_list, 0x00030007},
        {Application_Management::call_id_get_shell_command, 0x00030008},
        {Application_Management::call_id_shutdown_for_restore, 0x0003000A},
        {Application_Management::call_id_update_restart, 0x0003000B},
        {Application_Management::call_id_shutdown, 0x0003000C},
        {Application_Management::call_id_restart, 0x0003000D},
        {Application_Management::call_id_update_agent_done, 0x0003000E},
        {Application_Management::call_id_reboot_after_rollback, 0x0003010F},
        {Application_Management::call_id_reboot_after_restore, 0x00030110},
        {Application_Management::call_id_reboot_after_patching, 0x00030111},
        {Application_Management::call_id_shutdown_for_rollback, 0x00030012},
        {Application_Management::call_id_shutdown_for_rollback_complete, 0x00030013},
        {Application_Management::call_id_shutdown_for_restore_complete, 0x00030014},
        {Application_Management::call_id_force_disk_checking, 0x00030015},
        {Application_Management::call_id_get_qj_srv_addresses, 0x00030016},
        {Application_Management::call_id_prepare_for_clean_install, 0x00030117},
        {Application_Management::call_id_get_app_service_mode, 0x00030018},
        {Application_Management::call_id_get_app_service_states, 0x00030019},
    };
    // The expected value is printed in hexadecimal, which identifies the row when a check fails.
    for (const Call_Id_Case& c : cases)
        EXPECT_EQ(c.generated, c.expected) << std::hex << c.expected;
}

TEST(Interface_Numbers, NotificationModuleIsLaidOutForTheDispatcher)
{
    const XRPC_Module_Def& module = IPC_Pemtor_Notify_module;
    EXPECT_EQ(module.magic_, XRPC_MODULE_DEF_MAGIC);
    EXPECT_EQ(module.id_, 0x5C);
    EXPECT_STREQ(module.name_, "IPC_Pemtor_Notify");
    // Tables are indexed by the numbers from the call id. Interface 1 therefore needs two slots,
    // with slot 0 present but without members.
    ASSERT_EQ(module.interface_count_, 2u);
    EXPECT_EQ(module.interfaces_[0].member_count_, 0u);
    const XRPC_Interface_Def& iff = module.interfaces_[1];
    // The four members are numbered from 1, so the count of 5 includes the unused slot 0.
    EXPECT_EQ(iff.member_count_, 5u);
    EXPECT_EQ(iff.factory_, &IPC_Pemtor_Notify::PemtorNotify::create_server);
    EXPECT_EQ(iff.hash_, 0x22114866u);
    EXPECT_STREQ(iff.name_, "PemtorNotify");
    EXPECT_EQ(iff.members_[0].stub_, nullptr);
    // The position in this array is the member number; the null at 0 keeps it in step with the
    // member table.
    const char* names[] = {nullptr, "ping", "notify", "ini_file_update", "upload_log_request"};
    for (int m = 1; m <= 4; ++m)
    {
        EXPECT_STREQ(iff.members_[m].name_, names[m]);
        // The members of this interface are one-way, as the 01 in the third byte of their call ids
        // shows, and carry the flag value 1.
        EXPECT_EQ(iff.members_[m].flags_, 1u);
    }
    EXPECT_EQ(iff.members_[2].stub_, &IPC_Pemtor_Notify::PemtorNotify_skel_notify);
}

TEST(Interface_Numbers, MissingMembersLeaveEmptySlots)
{
    EXPECT_EQ(IPC_SC_module.id_, 0);
    ASSERT_EQ(IPC_SC_module.interface_count_, 4u);
    const XRPC_Interface_Def& sc = IPC_SC_module.interfaces_[3];
    // The count is the highest member number plus one: 25 gives 26 slots. Number 9 is not
    // assigned, and its slot must stay in place with a null stub or the later members would shift.
    EXPECT_EQ(sc.member_count_, 26u);
    EXPECT_EQ(sc.members_[9].stub_, nullptr);
    EXPECT_STREQ(sc.members_[25].name_, "get_app_service_states");

    const XRPC_Interface_Def& vrm = IPC_VRManager_module.interfaces_[1];
    // DropSession is member 11, so there are 12 slots, and the unassigned numbers 8 to 10 keep
    // null stubs.
    EXPECT_EQ(vrm.member_count_, 12u);
    for (int m = 8; m <= 10; ++m)
        EXPECT_EQ(vrm.members_[m].stub_, nullptr) << m;
    EXPECT_STREQ(vrm.members_[11].name_, "DropSession");
    // The file interface is number 3 in its module, which again takes four slots counting from 0.
    EXPECT_EQ(IPC_File_Transfer_io_module.interface_count_, 4u);
    EXPECT_EQ(IPC_UI_Update_module.id_, 0xFA);
}

TEST_F(Interfaces, FileServiceCallsCarryTheirRecords)
{
    IFileRW_client_stub stub(pair.connection());
    char name[] = "recordings/17.rrtp";
    t_open open = {};
    open.read = true;
    open.path.name = name;
    t_open_result opened = {};
    stub.Open(&opened, &open);
    EXPECT_TRUE(opened.ok);
    EXPECT_EQ(file_rw.opened_path, name);
    EXPECT_TRUE(stub.Close(&opened.file));
    // The servant's file is {7, 8}. This one differs only in the first half, so both halves must
    // arrive for the answers to come out right.
    t_file other = {1, 8};
    EXPECT_FALSE(stub.Close(&other));

    t_recv_block block = {};
    stub.BlockRecv(&block, &opened.file);
    EXPECT_EQ(std::string(block.data.data, block.data.length), "abc");
    // The block's memory was allocated while the reply was decoded and belongs to the caller. It
    // has to be released before the record is cleared for the next call, or the pointer would be
    // lost.
    XDR_Free(&block, XDR_t_recv_block);
    // 4096 is the size asked for, and the servant answers with a block of that length.
    t_file_size size = {opened.file, 4096};
    std::memset(&block, 0, sizeof block);
    stub.BlockRecvEx(&block, &size);
    EXPECT_EQ(block.data.length, 4096u);
    XDR_Free(&block, XDR_t_recv_block);

    char data[] = "log";
    // The length is 3, without the terminating zero, because blocks are counted data and not C
    // strings.
    t_send_block send = {opened.file, {3, data}};
    EXPECT_TRUE(stub.BlockSend(&send));
    EXPECT_EQ(file_rw.sent, "log");
    t_length length = {};
    stub.GetLength(&length, &opened.file);
    EXPECT_EQ(length.length, 123456);
    t_file_id_descr id = {AT_VRM, 0x100000002ll};
    t_open_result by_id = {};
    stub.OpenByID(&by_id, &id);
    EXPECT_TRUE(by_id.ok);

    t_open_async open_async = {};
    open_async.tag_a = 11;
    stub.OpenAsync(&open_async);
    // The stub returns once the request is written, so the servant may not have run yet. Reading
    // the tag before this wait would race with the server.
    file_rw.one_way.wait_for(1);
    EXPECT_EQ(file_rw.async_tag, 11);
    t_close_async close_async = {};
    close_async.tag_c = 12;
    stub.CloseAsync(&close_async);
    // Arrivals add up over the life of the servant, so the second one-way call waits for 2 and not
    // for 1 again.
    file_rw.one_way.wait_for(2);
    EXPECT_EQ(file_rw.async_tag, 12);
}

TEST_F(Interfaces, VersionCheckAnswersCompatibility)
{
    IPC_UI_Update::UI_Update_client_stub stub(pair.connection());
    char good[] = "7.1";
    char bad[] = "7.0";
    IPC_UI_Update::t_client_version version = {good};
    EXPECT_TRUE(stub.is_compatible(&version));
    version.version = bad;
    EXPECT_FALSE(stub.is_compatible(&version));
    // A null text travels as the empty one.
    version.version = nullptr;
    EXPECT_FALSE(stub.is_compatible(&version));

    char path[] = "version.txt";
    IPC_UI_Update::t_read_path read = {path};
    IPC_UI_Update::t_read_data data = {};
    stub.ReadFile(&data, &read);
    EXPECT_TRUE(data.ok);
    // The answer is counted data, so the string is built from pointer and length instead of
    // relying on a terminator.
    EXPECT_EQ(std::string(data.data.data, data.data.length), "version.txt");
    XDR_Free(&data, IPC_UI_Update::XDR_t_read_data);
}

TEST_F(Interfaces, ClientGateSignsInAndOut)
{
    IPC_Pemtor::Pemtor_client_stub stub(pair.connection());
    stub.ping();
    // A two-way call returns after its reply, so the servant's counter is already up to date and
    // needs no wait.
    EXPECT_EQ(pemtor.pings, 1);

    t_login_info info = {};
    std::strcpy(info.Login, "alice");
    std::strcpy(info.Password, "wonderland");
    t_login_result result = {};
    stub.login(&result, &info);
    EXPECT_EQ(pemtor.login_name, "alice");
    EXPECT_EQ(pemtor.login_password, "wonderland");
    EXPECT_EQ(result.ClientId.idx, 3);
    EXPECT_EQ(result.ClientId.hash, 4);
    EXPECT_EQ(result.LoginResult, Login_Ok);
    EXPECT_STREQ(result.QJSerialNumber, "12345");

    // The id from the login answer is sent back unchanged, which takes the same value through both
    // directions.
    stub.logout(&result.ClientId);
    EXPECT_EQ(pemtor.logged_out.idx, 3);

    IPC_Pemtor::CLNT_UI_MySQL_Login mysql = {};
    stub.get_mysql_login(&mysql);
    EXPECT_STREQ(mysql.Login, "recordings");
    EXPECT_STREQ(mysql.Password, "db-password");

    EXPECT_TRUE(stub.subscribe_to_user_notification());
    CallRecProfileSubscribeRequest request = {{5, 6}, true};
    EXPECT_TRUE(stub.subscribe_to_call_rec_profile_notification(&request));
    // 6 is the second half of the id {5, 6} in the request.
    EXPECT_EQ(pemtor.subscribed.dbID, 6);
    // Only the flag changes between the two calls, so the different answer shows that it arrives
    // along with the id.
    request.subscribe = false;
    EXPECT_FALSE(stub.subscribe_to_call_rec_profile_notification(&request));

    // The servant accepts port 7505 and nothing else, so a true answer proves that the second
    // field landed in its place.
    t_tcp_cookie cookie = {1, 7505, 2, 3};
    EXPECT_TRUE(stub.add_notify_chan(&cookie));
    // The recording id travels as a full 64-bit hyper.
    EXPECT_TRUE(stub.delete_recording(0x7FFFFFFF00000001ll));
    EXPECT_EQ(pemtor.deleted, 0x7FFFFFFF00000001ll);
    EXPECT_FALSE(stub.delete_recording(-5));
}

// Builds a notification with the given type and the rest zero, so names that are not set are null
// pointers and a test fills in just the arm it needs.
CLNT_UI_Pemtor_Notification notification_of_type(CLNT_UI_Pemtor_MsgType type)
{
    CLNT_UI_Pemtor_Notification n = {};
    n._Type = type;
    return n;
}

TEST_F(Interfaces, NotificationsOfEveryKindReachTheServant)
{
    IPC_Pemtor_Notify::PemtorNotify_client_stub stub(pair.connection());
    stub.ping();
    stub.ini_file_update();
    stub.upload_log_request(LA_DUMPS);
    // Nothing checks the amount on the way: an unknown one arrives as sent.
    stub.upload_log_request(static_cast<ELogAmount>(7));

    char profile_name[] = "Supervisors";
    CLNT_UI_Pemtor_Notification sent[6] = {
        notification_of_type(UI_PMTM_SOURCE_DELETED),
        notification_of_type(UI_PMTM_FORCED_LOGOUT),
        notification_of_type(UI_PMTM_OP_ASSIGN),
        notification_of_type(UI_PMTM_USER_INFO),
        notification_of_type(UI_PMTM_CALLRECPROFILE_DELETED),
        notification_of_type(UI_PMTM_CALLRECPROFILE_CHANGED),
    };
    // The array follows the numbering of the types, so index 2 holds type 3, and the checks
    // further down can use i + 1.
    sent[2].OpAssign.Body.Type = TCOAT_Delete;
    sent[2].OpAssign.Body.Delete = {{1, 2}, {3, 4}};
    sent[3].UserInfo.Type = NT_CUI_UserInfoUpdate;
    std::strcpy(sent[3].UserInfo.UpdateInfo.Extension, "204");
    sent[4].ProfileID = {8, 9};
    sent[5].ProfileData.Profile_Name = profile_name;
    sent[5].ProfileData.Play_Group = true;
    for (CLNT_UI_Pemtor_Notification& n : sent)
        stub.notify(&n);
    // Ten arrivals are due: one ping, one ini file update, two log requests and six notifications.
    // The servant's vectors must not be read before the last of them is in.
    notify.one_way.wait_for(10);

    EXPECT_EQ(notify.pings, 1);
    EXPECT_EQ(notify.ini_updates, 1);
    ASSERT_EQ(notify.log_requests.size(), 2u);
    EXPECT_EQ(notify.log_requests[0], LA_DUMPS);
    EXPECT_EQ(notify.log_requests[1], 7);
    EXPECT_STREQ(NAME_ELogAmount(notify.log_requests[1]), "<Unknown:ELogAmount>");
    // The size is asserted, not just expected, because the lines below index the vector up to 5.
    ASSERT_EQ(notify.notifications.size(), 6u);
    // The types come out in the order they were sent, so one-way calls on one connection are not
    // reordered.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(notify.notifications[i]._Type, i + 1);
    EXPECT_EQ(notify.notifications[2].OpAssign.Body.Delete.SystemServiceID.dbID, 4);
    EXPECT_STREQ(notify.notifications[3].UserInfo.UpdateInfo.Extension, "204");
    EXPECT_EQ(notify.notifications[4].ProfileID.dbID, 9);
    EXPECT_STREQ(notify.notifications[5].ProfileData.Profile_Name, "Supervisors");
    EXPECT_TRUE(notify.notifications[5].ProfileData.Play_Group);
}

TEST_F(Interfaces, NotificationOfUnknownTypeIsDroppedBeforeTheServant)
{
    // Type 7 followed by nothing: the union refuses it while decoding.
    ESL_INT32 seven = 7;
    // The call bypasses the stub, whose encoder would refuse type 7 before anything was sent. The
    // hash and id are valid, so the failure happens at the argument.
    pair.connection()->call(static_cast<ESL_INT32>(IPC_Pemtor_Notify::PemtorNotify::call_id_notify),
                            IPC_Pemtor_Notify::PemtorNotify::interface_hash, nullptr, XDR_void, &seven, XDR_int32,
                            XRPC_Client_Connection::ONE_WAY);
    IPC_Pemtor_Notify::PemtorNotify_client_stub stub(pair.connection());
    stub.ping();
    // The ping was written after the bad notification on the same connection, so once it has
    // arrived the bad one has been read too. It also shows that the refused argument did not end
    // the connection.
    notify.one_way.wait_for(1);
    EXPECT_EQ(notify.pings, 1);
    EXPECT_TRUE(notify.notifications.empty());
}

TEST_F(Interfaces, VoiceRecordingManagerCalls)
{
    IPC_VRManager::IVRManager_client_stub stub(pair.connection());
    EXPECT_TRUE(stub.removeRecording(77));
    // The sum has the same low 32 bits as 77. If the id were cut to 32 bits on the way, the
    // servant would answer true.
    EXPECT_FALSE(stub.removeRecording(77 + (1ll << 32)));
    EXPECT_EQ(stub.getActiveSessions(), 3);
    DB_ID id = {};
    stub.getVRMid(&id);
    EXPECT_EQ(id.boxID, 9u);
    EXPECT_EQ(id.dbID, -10);
    // The value needs 33 bits, so a result decoded as 32 bits would lose its leading digit.
    EXPECT_EQ(stub.getMaxMessageStorageSize(), 0x123456789ll);

    IPC_VRManager::TVRMessage message = {};
    // Kind 1 selects the parties arm; without it the address set below would not be sent.
    message.body.kind = 1;
    std::strcpy(message.body.parties.f0.f2.Url__, "sip:204@qj");
    message.body.parties.f1.f2.PreInfo__._Type = TPIT_RETRIEVE;
    stub.processMsg(&message);
    IPC_VRManager::TVRLastPacket packet = {};
    packet.f4 = 0xBEEF;
    stub.setLastPacket(&packet);
    stub.setMaxMessageStorageSize(1ll << 40);
    stub.DropSession(-4);
    // Four one-way calls were made since the last reply, and the fields checked below are written
    // as they arrive.
    vrm.one_way.wait_for(4);
    EXPECT_EQ(vrm.message_kind, 1);
    EXPECT_EQ(vrm.first_party_url, "sip:204@qj");
    EXPECT_EQ(vrm.last_packet_word, 0xBEEF);
    EXPECT_EQ(vrm.storage_size, 1ll << 40);
    EXPECT_EQ(vrm.dropped, -4);
}

TEST_F(Interfaces, ApplicationManagementCalls)
{
    IPC_SC::Application_Management_client_stub stub(pair.connection());
    char version[] = "7.1.2";
    IPC_SC::t_app_reg_ver_info reg = {};
    reg.ver.f1 = version;
    stub.app_register(&reg);
    EXPECT_EQ(sc.registered_version, "7.1.2");
    stub.app_deregister(AT_QUIB);
    EXPECT_EQ(sc.last_scalar, AT_QUIB);
    IPC_SC::t_app_status_info status = {AT_VRM, 9};
    stub.set_app_status(&status);
    // The status is what the servant keeps here, not the application it belongs to.
    EXPECT_EQ(sc.last_scalar, 9);

    // The servant's list is filled directly. No one-way call is pending at this point, and the
    // server reads the list only during the call below.
    sc.app_list.apps[AT_VRM].address.endpoint.port = 7149;
    IPC_SC::t_app_reg_list list = {};
    stub.get_app_list(&list);
    EXPECT_EQ(list.apps[AT_VRM].address.endpoint.port, 7149);
    IPC_SC::t_app_req_list required = {};
    stub.get_app_req_list(&required);
    EXPECT_TRUE(required.required[AT_VRM]);
    EXPECT_FALSE(required.required[AT_SC]);
    IPC_SC::t_app_ver_list versions = {};
    stub.get_app_ver_list(&versions);
    EXPECT_STREQ(versions.versions[AT_QUIB].f0, "quib");
    EXPECT_STREQ(versions.versions[AT_SC].f0, "");
    // The version texts were allocated by the decoder, so the record is released after the last
    // check that reads them.
    XDR_Free(&versions, IPC_SC::XDR_t_app_ver_list);
    IPC_SC::t_app_status_list statuses = {};
    stub.get_app_status_list(&statuses);
    EXPECT_EQ(statuses.statuses[AT_SMS_GATE], 9);
    IPC_SC::t_shell_command_request command = {};
    stub.get_shell_command(&command, AT_WCS);
    EXPECT_STREQ(command.command, "restart");
    EXPECT_EQ(sc.last_scalar, AT_WCS);
    XDR_Free(&command, IPC_SC::XDR_t_shell_command_request);

    stub.shutdown_for_restore();
    stub.update_restart();
    stub.shutdown(2);
    EXPECT_EQ(sc.last_scalar, 2);
    stub.restart(3);
    EXPECT_EQ(sc.last_scalar, 3);
    stub.update_agent_done(true);
    // The servant keeps scalars as integers, so true is seen as 1.
    EXPECT_EQ(sc.last_scalar, 1);
    stub.shutdown_for_rollback();
    EXPECT_TRUE(stub.shutdown_for_rollback_complete());
    EXPECT_FALSE(stub.shutdown_for_restore_complete());
    stub.force_disk_checking();
    IPC_SC::t_qj_srv_address_list servers = {};
    stub.get_qj_srv_addresses(&servers);
    // Asserting the count first keeps the next line from reading an element that does not exist.
    ASSERT_EQ(servers.servers[8].addresses.count, 1u);
    EXPECT_EQ(servers.servers[8].addresses.elements[0].ip4, 0x0A000001u);
    XDR_Free(&servers, IPC_SC::XDR_t_qj_srv_address_list);
    EXPECT_EQ(stub.get_app_service_mode("recording"), 9);

    char name[] = "mysql";
    IPC_SC::t_app_service service = {name, 1};
    // The request's list points at a single local record, so it is not passed to XDR_Free; the
    // answer is decoded into its own memory and is.
    IPC_SC::t_app_service_list asked = {{1, &service}};
    IPC_SC::t_app_service_list answered = {};
    stub.get_app_service_states(&answered, &asked);
    ASSERT_EQ(answered.services.count, 1u);
    EXPECT_STREQ(answered.services.elements[0].name, "mysql");
    EXPECT_EQ(answered.services.elements[0].state, 2);
    XDR_Free(&answered, IPC_SC::XDR_t_app_service_list);

    // The one-way members come last on purpose: no two-way call runs beside them, which keeps the
    // recorded order predictable.
    stub.reboot_after_rollback();
    stub.reboot_after_restore();
    stub.reboot_after_patching();
    stub.prepare_for_clean_install();
    // After the fourth arrival the server has no more calls to note, so the vector can be compared
    // without a race.
    sc.one_way.wait_for(4);
    // The numbers follow the calls above, not the interface. 9 is missing because no such member
    // exists, and the one-way members 15, 16, 17 and 23 stand at the end.
    const std::vector<int> expected = {1,  2,  3,  4,  5,  6,  7,  8,  10, 11, 12, 13,
                                       14, 18, 19, 20, 21, 22, 24, 25, 15, 16, 17, 23};
    EXPECT_EQ(sc.members, expected);
}

// Reads one record the client sent and decodes its header.
xrpc_header read_request(int descriptor)
{
    // Each record on the stream begins with a four-byte marker, most significant byte first.
    unsigned char marker[4];
    Fd_TCP_Socket socket(descriptor);
    socket.read_exact(marker, sizeof marker);
    // The top bit of the marker flags the last fragment and is masked out; the other 31 bits are
    // the length. The bytes 80 00 00 1C thus give 28. A request is taken to fit in a single
    // fragment.
    const size_t length =
        (size_t(marker[0] & 0x7F) << 24) | (size_t(marker[1]) << 16) | (size_t(marker[2]) << 8) | marker[3];
    std::string body(length, '\0');
    // The whole record is read even though only its header gets decoded. Argument bytes left in
    // the stream would otherwise be taken for the next marker.
    socket.read_exact(body.data(), length);
    XRPC_Memory_Stream_Input in(body.data(), body.data() + body.size());
    xrpc_header header = {};
    XDR_xrpc_header(in.input_coder(), &header);
    return header;
}

TEST(One_Way_Calls, ReturnAsSoonAsTheRequestIsWritten)
{
    // The stubs write into the first end. The second is read by the test itself, so nobody sends a
    // reply.
    int descriptors[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, descriptors), 0);
    // Should a stub wait for a reply anyway, its read fails instead of hanging.
    timeval limit = {5, 0};
    setsockopt(descriptors[0], SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    {
        Fd_TCP_Socket socket(descriptors[0]);
        XRPC_TCP_Client_Connection connection(&socket);
        // Three stubs of different interfaces share one connection, since a stub adds only its
        // call ids and hash to what it sends.
        IPC_VRManager::IVRManager_client_stub vrm(&connection);
        IPC_SC::Application_Management_client_stub sc(&connection);
        IPC_Pemtor_Notify::PemtorNotify_client_stub notify(&connection);
        // These calls must return although no request has been read yet; the small records wait in
        // the socket's buffer.
        vrm.DropSession(1);
        sc.prepare_for_clean_install();
        notify.upload_log_request(LA_ALL);

        // Each row is the call id and the interface hash in the order of the calls above, and the
        // headers are read back in that same order.
        const ESL_UINT32 expected[][2] = {{0x0701010B, 0xA2B36455}, {0x00030117, 0xD82DB5DE}, {0x5C010104, 0x22114866}};
        for (const auto& [call_id, hash] : expected)
        {
            const xrpc_header header = read_request(descriptors[1]);
            EXPECT_EQ(header.call_id, call_id);
            EXPECT_EQ(header.hash, hash);
        }
    }
    // The socket and the connection using this descriptor went out of scope with the inner block,
    // so nothing uses it when it is closed.
    close(descriptors[0]);
    close(descriptors[1]);
}

// A call id and hash to send as they are, with the status that the server's error reply must
// carry.
struct Error_Case
{
    ESL_UINT32 call_id;
    ESL_UINT32 hash;
    reply_status status;
};

TEST_F(Interfaces, CallsTheServerCannotServeGetTheirErrorStatus)
{
    // Each row breaks one step of the lookup: a hash that is off by one, module 0x10 which the
    // pair does not serve, interface 2 where the module ends at 1, the unassigned member 9, the
    // unused slot 0, and member 5 just past the last one.
    const Error_Case cases[] = {
        {0x5B010001, 0x9AA63D1B, reply_status::INVALID_HASH},
        {0x10010001, 0x9AA63D1A, reply_status::INVALID_MODULE},
        {0x07020001, 0xA2B36455, reply_status::INVALID_INTERFACE},
        {0x00030009, 0xD82DB5DE, reply_status::INVALID_MEMBER},
        {0x5C010000, 0x22114866, reply_status::INVALID_MEMBER},
        {0x5C010005, 0x22114866, reply_status::INVALID_MEMBER},
    };
    for (const Error_Case& c : cases)
    {
        // The call id is attached to failures inside the loop, since the checks themselves show
        // only the status.
        SCOPED_TRACE(testing::Message() << std::hex << c.call_id);
        try
        {
            // With flags of 0 the call waits for a reply, which is how the error status gets back.
            // The rows share one connection, so it must stay usable after each refusal.
            pair.connection()->call(static_cast<ESL_INT32>(c.call_id), c.hash, nullptr, XDR_void, nullptr, XDR_void, 0);
            // This is reached only when the call did not throw, which would otherwise pass
            // unnoticed.
            ADD_FAILURE() << "no error";
        }
        catch (const XRPC_Selector_Error& error)
        {
            EXPECT_EQ(error.status(), static_cast<ESL_INT32>(c.status));
        }
    }
    // A login request cut short after its first word.
    ESL_INT32 word = 1;
    // Id and hash are right this time, so the dispatcher gets as far as decoding. One word is 4
    // bytes, too few for a login record with its name and password, and the answer is GARBAGE_ARG.
    try
    {
        pair.connection()->call(static_cast<ESL_INT32>(IPC_Pemtor::Pemtor::call_id_login),
                                IPC_Pemtor::Pemtor::interface_hash, nullptr, XDR_void, &word, XDR_int32, 0);
        ADD_FAILURE() << "no error";
    }
    catch (const XRPC_Selector_Error& error)
    {
        EXPECT_EQ(error.status(), static_cast<ESL_INT32>(reply_status::GARBAGE_ARG));
    }
}

// Counts the bytes the client connection reads.
class Counting_Socket : public XRPC_TCP_Socket
{
public:
    // The wrapped socket is only borrowed: it is not released here and must outlive this object.
    explicit Counting_Socket(XRPC_TCP_Socket* socket) : socket_(socket) {}
    size_t read(void* destination, size_t n) override
    {
        // A read may return fewer bytes than asked for, so the count grows by what was received
        // and not by n.
        const size_t got = socket_->read(destination, n);
        read_bytes += got;
        return got;
    }
    void read_exact(void* destination, size_t n) override
    {
        socket_->read_exact(destination, n);
        // Counting after the call means that a read which throws adds nothing.
        read_bytes += n;
    }
    void write(const void* source, size_t n) override { socket_->write(source, n); }

    size_t read_bytes = 0;

private:
    XRPC_TCP_Socket* socket_;
};

TEST_F(Interfaces, FailedOneWayCallsGetNoReply)
{
    // A second client connection is laid over the pair's socket so that its reads pass through the
    // counter. The fixture's own connection stays idle in this test, as both would read from the
    // same stream.
    Counting_Socket counting(pair.client_socket());
    XRPC_TCP_Client_Connection connection(&counting);
    // Member 5 does not exist; sent one-way, the dispatcher stays silent.
    connection.call(0x5C010105, IPC_Pemtor_Notify::PemtorNotify::interface_hash, nullptr, XDR_void, nullptr, XDR_void,
                    XRPC_Client_Connection::ONE_WAY);
    // Here the member exists but the hash of 0 is wrong, so the call fails at a different step
    // than the one above.
    connection.call(0x5C010102, 0, nullptr, XDR_void, nullptr, XDR_void, XRPC_Client_Connection::ONE_WAY);
    IPC_Pemtor::Pemtor_client_stub stub(&connection);
    // The ping waits for its reply, and a reply to one of the failed calls would come earlier in
    // the stream. It would have been read by now and counted.
    stub.ping();
    // The ping's reply alone: its marker, xid, message type and status.
    EXPECT_EQ(counting.read_bytes, 16u);
}

} // namespace
