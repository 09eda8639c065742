/*
 * Provides servants with fixed, predictable behaviour, so that tests can check what crosses the
 * wire in both directions. Installed_Servants puts a test's servants into file-level pointers, and
 * the create_server factories at the end hand them to the dispatcher. A call then stores its
 * argument in the servant, fills the result with known values, or does both. Members that call
 * arrived() do so last, and a test waits for that in wait_for() before it reads what they stored.
 */
#include "fakes/test_servants.h"

#include <cstring>
#include <mutex>

#include "esl/esl_os.h"
#include "xrpc/xdr_stream_free.h"

using namespace IPC_File_Transfer_io;

namespace {

// Plain pointers without a lock: they must be set before a serving thread can read them and
// cleared after it is done. Null means that no such servant is installed.
File_RW_Servant* file_rw_servant = nullptr;
UI_Update_Servant* ui_update_servant = nullptr;
Pemtor_Servant* pemtor_servant = nullptr;
Pemtor_Notify_Servant* notify_servant = nullptr;
VR_Manager_Servant* vrm_servant = nullptr;
App_Management_Servant* sc_servant = nullptr;

// A block owned by a record, as a decoder would have allocated it.
char* owned_copy(const void* data, size_t length)
{
    // The extra byte holds a terminator, so the copy serves both as a C string and as counted data
    // whose length leaves the terminator out.
    char* copy = static_cast<char*>(ESL_OS::alloc(length + 1));
    std::memcpy(copy, data, length);
    copy[length] = '\0';
    return copy;
}

} // namespace

void One_Way_Arrivals::arrived()
{
    // Counting and signalling under the lock means that an arrival cannot slip in between a
    // waiter's test of count_ and its wait.
    std::lock_guard<ESL_Thread_Condition> lock(condition_);
    ++count_;
    condition_.signal();
}

void One_Way_Arrivals::wait_for(int count)
{
    std::lock_guard<ESL_Thread_Condition> lock(condition_);
    // The count is a running total: wait_for(2) after one arrival waits for one more, and returns
    // at once if two have already come. The loop tests again after each wake-up, since one arrival
    // may not be enough.
    while (count_ < count)
        condition_.wait();
}

int One_Way_Arrivals::count()
{
    std::lock_guard<ESL_Thread_Condition> lock(condition_);
    return count_;
}

// File service.
void File_RW_Servant::Open(t_open_result* result, t_open* argument)
{
    // A null name is stored as empty, because a std::string must not be assigned from a null
    // pointer.
    opened_path = argument->path.name ? argument->path.name : "";
    result->ok = argument->read;
    // The pair that Close() accepts.
    result->file = {7, 8};
}

bool File_RW_Servant::Close(t_file* argument)
{
    return argument->handle == 7 && argument->serial == 8;
}

void File_RW_Servant::OpenAsync(t_open_async* argument)
{
    // Stored before arrived(), whose lock makes the value visible to the test thread once
    // wait_for() returns. The other one-way members keep the same order.
    async_tag = argument->tag_a;
    one_way.arrived();
}

void File_RW_Servant::CloseAsync(t_close_async* argument)
{
    async_tag = argument->tag_c;
    one_way.arrived();
}

void File_RW_Servant::BlockRecv(t_recv_block* result, t_file*)
{
    result->ok = true;
    result->data.length = 3;
    result->data.data = owned_copy("abc", 3);
}

void File_RW_Servant::BlockRecvEx(t_recv_block* result, t_file_size* argument)
{
    // The requested size sets the length of the reply, so a test can ask for blocks as large as it
    // likes: 5 gives "xxxxx". A negative size would convert to a huge count and make the
    // constructor throw.
    const std::string block(static_cast<size_t>(argument->size), 'x');
    result->ok = true;
    result->data.length = static_cast<ESL_UINT32>(block.size());
    result->data.data = owned_copy(block.data(), block.size());
}

bool File_RW_Servant::BlockSend(t_send_block* argument)
{
    // Copied by length, so zero bytes inside the block survive.
    sent.assign(argument->data.data, argument->data.length);
    return argument->file.handle == 7;
}

void File_RW_Servant::GetLength(t_length* result, t_file*)
{
    result->ok = true;
    result->length = 123456;
}

void File_RW_Servant::OpenByID(t_open_result* result, t_file_id_descr* argument)
{
    // The id needs more than 32 bits; cut to 32 it would be 2 and fail the comparison.
    result->ok = argument->type == AT_VRM && argument->id == 0x100000002ll;
    // Serial 9 tells this file from the one Open() returns, and Close() answers false for it.
    result->file = {7, 9};
}

// Version check.
bool UI_Update_Servant::is_compatible(IPC_UI_Update::t_client_version* argument)
{
    return argument->version && std::strcmp(argument->version, "7.1") == 0;
}

void UI_Update_Servant::ReadFile(IPC_UI_Update::t_read_data* result, IPC_UI_Update::t_read_path* argument)
{
    // The path itself comes back as the file's content, which lets a test check argument and
    // result in one call. It must not be null.
    const size_t length = std::strlen(argument->path);
    result->ok = true;
    result->data.length = static_cast<ESL_UINT32>(length);
    result->data.data = owned_copy(argument->path, length);
}

// Client gate.
void Pemtor_Servant::login(t_login_result* result, t_login_info* argument)
{
    login_name = argument->Login;
    login_password = argument->Password;
    // Four different numbers, so that swapped ids or swapped halves show up in the test.
    result->ClientId = {3, 4};
    result->UrmId = {1, 2};
    result->LoginResult = Login_Ok;
    std::strcpy(result->QJSerialNumber, "12345");
}

void Pemtor_Servant::get_mysql_login(IPC_Pemtor::CLNT_UI_MySQL_Login* result)
{
    std::strcpy(result->Login, "recordings");
    std::strcpy(result->Password, "db-password");
}

bool Pemtor_Servant::subscribe_to_call_rec_profile_notification(CallRecProfileSubscribeRequest* argument)
{
    subscribed = argument->id;
    return argument->subscribe;
}

bool Pemtor_Servant::delete_recording(ESL_INT64 argument)
{
    deleted = argument;
    return argument > 0;
}

// Notifications.
Pemtor_Notify_Servant::~Pemtor_Notify_Servant()
{
    // The stored notifications own their memory, which the vector's destructor would not release.
    for (IPC_Pemtor_Notify::CLNT_UI_Pemtor_Notification& notification : notifications)
        XDR_Free(&notification, IPC_Pemtor_Notify::XDR_CLNT_UI_Pemtor_Notification);
}

void Pemtor_Notify_Servant::ping()
{
    ++pings;
    one_way.arrived();
}

void Pemtor_Notify_Servant::notify(IPC_Pemtor_Notify::CLNT_UI_Pemtor_Notification* argument)
{
    // The new slot is value-initialised and then takes over the argument's content, so the
    // notification outlives the call. The destructor above frees it.
    notifications.emplace_back();
    XRPC_move(&notifications.back(), argument);
    one_way.arrived();
}

void Pemtor_Notify_Servant::ini_file_update()
{
    ++ini_updates;
    one_way.arrived();
}

void Pemtor_Notify_Servant::upload_log_request(ELogAmount argument)
{
    log_requests.push_back(argument);
    one_way.arrived();
}

// Voice-recording manager.
void VR_Manager_Servant::processMsg(IPC_VRManager::TVRMessage* argument)
{
    message_kind = argument->body.kind;
    // The parties are read for kind 1 alone; with other kinds first_party_url keeps its earlier
    // value.
    if (argument->body.kind == 1)
        first_party_url = argument->body.parties.f0.f2.Url__;
    one_way.arrived();
}

void VR_Manager_Servant::setLastPacket(IPC_VRManager::TVRLastPacket* argument)
{
    last_packet_word = argument->f4;
    one_way.arrived();
}

void VR_Manager_Servant::setMaxMessageStorageSize(ESL_INT64 argument)
{
    storage_size = argument;
    one_way.arrived();
}

void VR_Manager_Servant::DropSession(ESL_INT32 argument)
{
    dropped = argument;
    one_way.arrived();
}

// Application management.
App_Management_Servant::App_Management_Servant()
{
    std::memset(&app_list, 0, sizeof app_list);
}

void App_Management_Servant::app_register(IPC_SC::t_app_reg_ver_info* argument)
{
    // Each member here reports its own number, directly or through noted_one_way(), so a call that
    // lands in the wrong member can be told from the right one.
    noted(1);
    registered_version = argument->ver.f1 ? argument->ver.f1 : "";
}

void App_Management_Servant::app_deregister(t_app_type argument)
{
    noted(2);
    last_scalar = argument;
}

void App_Management_Servant::set_app_status(IPC_SC::t_app_status_info* argument)
{
    noted(3);
    last_scalar = argument->status;
}

void App_Management_Servant::get_app_list(IPC_SC::t_app_reg_list* result)
{
    noted(4);
    // The list holds no pointers: a byte copy is a whole copy.
    std::memcpy(result, &app_list, sizeof app_list);
}

void App_Management_Servant::get_app_req_list(IPC_SC::t_app_req_list* result)
{
    noted(5);
    // One entry is set and the others stay as they arrived, so a shifted index becomes visible.
    result->required[AT_VRM] = true;
}

void App_Management_Servant::get_app_ver_list(IPC_SC::t_app_ver_list* result)
{
    noted(6);
    result->versions[AT_QUIB].f0 = owned_copy("quib", 4);
}

void App_Management_Servant::get_app_status_list(IPC_SC::t_app_status_list* result)
{
    noted(7);
    result->statuses[AT_SMS_GATE] = 9;
}

void App_Management_Servant::get_shell_command(IPC_SC::t_shell_command_request* result, t_app_type argument)
{
    noted(8);
    last_scalar = argument;
    result->command = owned_copy("restart", 7);
}

void App_Management_Servant::shutdown(t_stop_mode argument)
{
    noted(12);
    last_scalar = argument;
}

void App_Management_Servant::restart(t_stop_mode argument)
{
    noted(13);
    last_scalar = argument;
}

void App_Management_Servant::update_agent_done(bool argument)
{
    noted(14);
    last_scalar = argument;
}

void App_Management_Servant::noted_one_way(int member)
{
    // Noted before the arrival is signalled, so a test woken by wait_for() finds the member
    // already recorded.
    noted(member);
    one_way.arrived();
}

void App_Management_Servant::reboot_after_rollback()
{
    noted_one_way(15);
}
void App_Management_Servant::reboot_after_restore()
{
    noted_one_way(16);
}
void App_Management_Servant::reboot_after_patching()
{
    noted_one_way(17);
}
void App_Management_Servant::prepare_for_clean_install()
{
    noted_one_way(23);
}

void App_Management_Servant::get_qj_srv_addresses(IPC_SC::t_qj_srv_address_list* result)
{
    noted(22);
    IPC_Array<t_ip_address>& addresses = result->servers[8].addresses;
    addresses.count = 1;
    // Allocated with ESL_OS::alloc, as owned_copy() does, so that the result can be freed like a
    // decoded record. The block is cleared because just two of its fields are set below.
    addresses.elements = static_cast<t_ip_address*>(ESL_OS::alloc(sizeof(t_ip_address)));
    std::memset(addresses.elements, 0, sizeof(t_ip_address));
    addresses.elements[0].version = 4;
    addresses.elements[0].ip4 = 0x0A000001;
}

IPC_SC::e_app_srv_mode App_Management_Servant::get_app_service_mode(const char* argument)
{
    noted(24);
    // The mode is the length of the text, so "ab" gives 2 and shows that the argument arrived
    // whole. A null argument is not allowed.
    return static_cast<IPC_SC::e_app_srv_mode>(std::strlen(argument));
}

void App_Management_Servant::get_app_service_states(IPC_SC::t_app_service_list* result,
                                                    IPC_SC::t_app_service_list* argument)
{
    noted(25);
    // Hands the argument's services back, each state raised by one.
    *result = argument->services.count ? *argument : *result;
    // After the assignment both records point at the same elements. Clearing the argument leaves
    // the result as their one owner; otherwise the block would be freed twice. With no services
    // the result keeps what it held.
    std::memset(argument, 0, sizeof *argument);
    for (ESL_UINT32 i = 0; i < result->services.count; ++i)
        ++result->services.elements[i].state;
}

Installed_Servants::Installed_Servants(File_RW_Servant* file_rw, UI_Update_Servant* ui_update, Pemtor_Servant* pemtor,
                                       Pemtor_Notify_Servant* notify, VR_Manager_Servant* vrm,
                                       App_Management_Servant* sc)
{
    // One set can be installed at a time: a second object replaces these pointers, and its
    // destructor clears them without restoring the first set.
    file_rw_servant = file_rw;
    ui_update_servant = ui_update;
    pemtor_servant = pemtor;
    notify_servant = notify;
    vrm_servant = vrm;
    sc_servant = sc;
}

Installed_Servants::~Installed_Servants()
{
    // The servants belong to the test and may be destroyed next; a factory called later then
    // returns null and not a dangling pointer.
    file_rw_servant = nullptr;
    ui_update_servant = nullptr;
    pemtor_servant = nullptr;
    notify_servant = nullptr;
    vrm_servant = nullptr;
    sc_servant = nullptr;
}

// The generated tables name these factories; the program that serves an
// interface defines its own.
XRPC_Interface* IPC_File_Transfer_io::IFileRW::create_server(XRPC_Server_Dispatcher*)
{
    // Hands out the test's own object and not a new one, so what a call stores in it can be read
    // by the test afterwards. The factories below work the same way.
    return file_rw_servant;
}
XRPC_Interface* IPC_UI_Update::UI_Update::create_server(XRPC_Server_Dispatcher*)
{
    return ui_update_servant;
}
XRPC_Interface* IPC_Pemtor::Pemtor::create_server(XRPC_Server_Dispatcher*)
{
    return pemtor_servant;
}
XRPC_Interface* IPC_Pemtor_Notify::PemtorNotify::create_server(XRPC_Server_Dispatcher*)
{
    return notify_servant;
}
XRPC_Interface* IPC_VRManager::IVRManager::create_server(XRPC_Server_Dispatcher*)
{
    return vrm_servant;
}
XRPC_Interface* IPC_SC::Application_Management::create_server(XRPC_Server_Dispatcher*)
{
    return sc_servant;
}
