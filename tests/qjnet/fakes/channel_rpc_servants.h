// Servants for the RPC-over-channel tests: the file service and the
// notification interface. Each notes what arrived and on which channel end
// (from its upcall context); the generated factories hand out the servant a
// test installed. Calls may come from several workers at once.
#pragma once

#include <string>
#include <vector>

#include "common/wait_until.h"
#include "esl/esl_sync.h"
#include "ipc/file_rw.h"
#include "ipc/pemtor_notify.h"

// Holds callers until opened (or for at most kHangBound, so a broken test ends).
class Test_Gate
{
public:
    void open();
    void pass();
    // Waits up to timeout_ms until count callers are inside pass.
    bool wait_waiting(int count, int timeout_ms = kHangBoundMs);

private:
    ESL_Thread_Condition condition_;
    bool open_ = false;
    int waiting_ = 0;
};

class Channel_File_Servant : public IPC_File_Transfer_io::IFileRW
{
public:
    void release() override {}
    void Open(IPC_File_Transfer_io::t_open_result* result, IPC_File_Transfer_io::t_open* argument) override;
    bool Close(IPC_File_Transfer_io::t_file* argument) override { return true; }
    // One-way: notes tag_a.
    void OpenAsync(IPC_File_Transfer_io::t_open_async* argument) override;
    void CloseAsync(IPC_File_Transfer_io::t_close_async* argument) override {}
    // Waits at the gate, then answers "late".
    void BlockRecv(IPC_File_Transfer_io::t_recv_block* result, IPC_File_Transfer_io::t_file* argument) override;
    // A block of the asked size: byte i is i * 31 mod 256.
    void BlockRecvEx(IPC_File_Transfer_io::t_recv_block* result, IPC_File_Transfer_io::t_file_size* argument) override;
    // Keeps the data; true for handle 7.
    bool BlockSend(IPC_File_Transfer_io::t_send_block* argument) override;
    // Length 123456, after the rendezvous when one is set; ok tells
    // whether the rendezvous was met.
    void GetLength(IPC_File_Transfer_io::t_length* result, IPC_File_Transfer_io::t_file* argument) override;
    void OpenByID(IPC_File_Transfer_io::t_open_result* result,
                  IPC_File_Transfer_io::t_file_id_descr* argument) override;

    // GetLength callers wait here until this many are inside at once.
    void set_rendezvous(int count);
    std::vector<int> async_tags();
    std::string sent();
    int last_handle_id();

    Test_Gate gate;

private:
    void note_call();
    bool meet();

    ESL_Thread_Condition condition_;
    std::vector<int> async_tags_;
    std::string sent_;
    int last_handle_id_ = -1;
    int rendezvous_ = 0;
    int arrived_ = 0;
};

class Channel_Notify_Servant : public IPC_Pemtor_Notify::PemtorNotify
{
public:
    void release() override {}
    void ping() override { note("ping"); }
    void notify(IPC_Pemtor_Notify::CLNT_UI_Pemtor_Notification* argument) override;
    void ini_file_update() override { note("ini"); }
    void upload_log_request(ELogAmount argument) override;

    // The calls in arrival order, such as "ping", "ini", "log 2", "profile 7".
    std::vector<std::string> calls();
    // Waits up to timeout_ms for count calls.
    bool wait_calls(size_t count, int timeout_ms = 30000);
    std::vector<int> handle_ids();

private:
    void note(const std::string& call);

    ESL_Thread_Condition condition_;
    std::vector<std::string> calls_;
    std::vector<int> handle_ids_;
};

// Installs the servants for the generated factories while in scope.
class Installed_Channel_Servants
{
public:
    Installed_Channel_Servants(Channel_File_Servant* file, Channel_Notify_Servant* notify);
    ~Installed_Channel_Servants();
    Installed_Channel_Servants(const Installed_Channel_Servants&) = delete;
    Installed_Channel_Servants& operator=(const Installed_Channel_Servants&) = delete;
};
