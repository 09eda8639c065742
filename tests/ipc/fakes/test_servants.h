// Servants of the protocol's interfaces for stub-against-skeleton tests:
// each remembers what its calls brought and answers from fixed rules. The
// generated servant factories hand out the servant a test installed with
// Installed_Servants. One-way calls are awaited through arrivals, since no
// reply tells the caller that they got there.
#pragma once

#include <string>
#include <vector>

#include "esl/esl_sync.h"
#include "ipc/file_rw.h"
#include "ipc/pemtor.h"
#include "ipc/pemtor_notify.h"
#include "ipc/version_check.h"
#include "ipc/vrm.h"

// Counts the one-way calls that arrived and wakes whoever waits for them.
class One_Way_Arrivals
{
public:
    void arrived();
    void wait_for(int count);
    int count();

private:
    ESL_Thread_Condition condition_;
    int count_ = 0;
};

class File_RW_Servant : public IPC_File_Transfer_io::IFileRW
{
public:
    void release() override {}
    // Opens for reading only; the file is always {7, 8}.
    void Open(IPC_File_Transfer_io::t_open_result* result, IPC_File_Transfer_io::t_open* argument) override;
    bool Close(IPC_File_Transfer_io::t_file* argument) override;
    void OpenAsync(IPC_File_Transfer_io::t_open_async* argument) override;
    void CloseAsync(IPC_File_Transfer_io::t_close_async* argument) override;
    // The block is "abc".
    void BlockRecv(IPC_File_Transfer_io::t_recv_block* result, IPC_File_Transfer_io::t_file* argument) override;
    // A block of the asked size, filled with 'x'.
    void BlockRecvEx(IPC_File_Transfer_io::t_recv_block* result, IPC_File_Transfer_io::t_file_size* argument) override;
    bool BlockSend(IPC_File_Transfer_io::t_send_block* argument) override;
    void GetLength(IPC_File_Transfer_io::t_length* result, IPC_File_Transfer_io::t_file* argument) override;
    void OpenByID(IPC_File_Transfer_io::t_open_result* result,
                  IPC_File_Transfer_io::t_file_id_descr* argument) override;

    std::string opened_path;
    std::string sent;
    ESL_INT32 async_tag = 0;
    One_Way_Arrivals one_way;
};

class UI_Update_Servant : public IPC_UI_Update::UI_Update
{
public:
    void release() override {}
    // Only "7.1" is compatible.
    bool is_compatible(IPC_UI_Update::t_client_version* argument) override;
    // Answers with the path's text as the data.
    void ReadFile(IPC_UI_Update::t_read_data* result, IPC_UI_Update::t_read_path* argument) override;
};

class Pemtor_Servant : public IPC_Pemtor::Pemtor
{
public:
    void release() override {}
    void ping() override { ++pings; }
    void login(t_login_result* result, t_login_info* argument) override;
    void logout(TID* argument) override { logged_out = *argument; }
    void get_mysql_login(IPC_Pemtor::CLNT_UI_MySQL_Login* result) override;
    bool subscribe_to_user_notification() override { return true; }
    bool subscribe_to_call_rec_profile_notification(CallRecProfileSubscribeRequest* argument) override;
    bool add_notify_chan(t_tcp_cookie* argument) override { return argument->peer_port_ == 7505; }
    bool delete_recording(ESL_INT64 argument) override;

    int pings = 0;
    std::string login_name;
    std::string login_password;
    TID logged_out = {0, 0};
    DB_ID subscribed = {0, 0};
    ESL_INT64 deleted = 0;
};

class Pemtor_Notify_Servant : public IPC_Pemtor_Notify::PemtorNotify
{
public:
    ~Pemtor_Notify_Servant() override;
    void release() override {}
    void ping() override;
    // Takes every notification over, as the viewer does.
    void notify(IPC_Pemtor_Notify::CLNT_UI_Pemtor_Notification* argument) override;
    void ini_file_update() override;
    void upload_log_request(ELogAmount argument) override;

    int pings = 0;
    int ini_updates = 0;
    std::vector<ELogAmount> log_requests;
    std::vector<IPC_Pemtor_Notify::CLNT_UI_Pemtor_Notification> notifications;
    One_Way_Arrivals one_way;
};

class VR_Manager_Servant : public IPC_VRManager::IVRManager
{
public:
    void release() override {}
    void processMsg(IPC_VRManager::TVRMessage* argument) override;
    void setLastPacket(IPC_VRManager::TVRLastPacket* argument) override;
    // Only recording 77 exists.
    bool removeRecording(ESL_INT64 argument) override { return argument == 77; }
    ESL_INT32 getActiveSessions() override { return 3; }
    void getVRMid(DB_ID* result) override { *result = {9, -10}; }
    ESL_INT64 getMaxMessageStorageSize() override { return 0x123456789ll; }
    void setMaxMessageStorageSize(ESL_INT64 argument) override;
    void DropSession(ESL_INT32 argument) override;

    ESL_INT32 message_kind = -1;
    std::string first_party_url;
    ESL_UINT16 last_packet_word = 0;
    ESL_INT64 storage_size = 0;
    ESL_INT32 dropped = 0;
    One_Way_Arrivals one_way;
};

// Application management: every call is noted by its member number; the
// application list is whatever the test put into app_list.
class App_Management_Servant : public IPC_SC::Application_Management
{
public:
    App_Management_Servant();
    void release() override {}
    void app_register(IPC_SC::t_app_reg_ver_info* argument) override;
    void app_deregister(t_app_type argument) override;
    void set_app_status(IPC_SC::t_app_status_info* argument) override;
    void get_app_list(IPC_SC::t_app_reg_list* result) override;
    void get_app_req_list(IPC_SC::t_app_req_list* result) override;
    void get_app_ver_list(IPC_SC::t_app_ver_list* result) override;
    void get_app_status_list(IPC_SC::t_app_status_list* result) override;
    void get_shell_command(IPC_SC::t_shell_command_request* result, t_app_type argument) override;
    void shutdown_for_restore() override { noted(10); }
    void update_restart() override { noted(11); }
    void shutdown(t_stop_mode argument) override;
    void restart(t_stop_mode argument) override;
    void update_agent_done(bool argument) override;
    void reboot_after_rollback() override;
    void reboot_after_restore() override;
    void reboot_after_patching() override;
    void shutdown_for_rollback() override { noted(18); }
    bool shutdown_for_rollback_complete() override { return noted(19), true; }
    bool shutdown_for_restore_complete() override { return noted(20), false; }
    void force_disk_checking() override { noted(21); }
    void get_qj_srv_addresses(IPC_SC::t_qj_srv_address_list* result) override;
    void prepare_for_clean_install() override;
    IPC_SC::e_app_srv_mode get_app_service_mode(const char* argument) override;
    void get_app_service_states(IPC_SC::t_app_service_list* result, IPC_SC::t_app_service_list* argument) override;

    // Members called, in order; the argument of the last one that had a scalar.
    std::vector<int> members;
    ESL_INT32 last_scalar = 0;
    std::string registered_version;
    IPC_SC::t_app_reg_list app_list;
    One_Way_Arrivals one_way;

private:
    void noted(int member) { members.push_back(member); }
    void noted_one_way(int member);
};

// Installs servants for the generated factories while in scope; an
// interface without one gets no servant.
class Installed_Servants
{
public:
    Installed_Servants(File_RW_Servant* file_rw, UI_Update_Servant* ui_update, Pemtor_Servant* pemtor,
                       Pemtor_Notify_Servant* notify, VR_Manager_Servant* vrm, App_Management_Servant* sc);
    ~Installed_Servants();
    Installed_Servants(const Installed_Servants&) = delete;
    Installed_Servants& operator=(const Installed_Servants&) = delete;
};
