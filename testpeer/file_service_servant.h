// The QJ system's file service ("app:AT_FILE_MANAGER") over the peer's data
// folder: recordings and chat transcripts by id (type 49), "PEMTOR.ini" by
// path, and log uploads into the folder's "uploads", read and written in
// blocks of the chosen size; nothing for a tunnel that has not logged in.
#pragma once

#include <mutex>
#include <string>

#include "esl/esl_sync.h"
#include "ipc/file_rw.h"
#include "open_files.h"

struct Peer_Context;

class File_Service_Servant : public IPC_File_Transfer_io::IFileRW
{
public:
    // The kind of stored file that recordings and transcripts are (AT_VRM).
    static constexpr ESL_INT32 recording_type = 49;

    explicit File_Service_Servant(const Peer_Context* context) : context_(context) {}

    // Each channel's dispatcher makes its own and releases it.
    void release() override { delete this; }
    void Open(IPC_File_Transfer_io::t_open_result* result, IPC_File_Transfer_io::t_open* argument) override;
    bool Close(IPC_File_Transfer_io::t_file* argument) override;
    void OpenAsync(IPC_File_Transfer_io::t_open_async* argument) override {}
    void CloseAsync(IPC_File_Transfer_io::t_close_async* argument) override {}
    void BlockRecv(IPC_File_Transfer_io::t_recv_block* result, IPC_File_Transfer_io::t_file* argument) override;
    void BlockRecvEx(IPC_File_Transfer_io::t_recv_block* result, IPC_File_Transfer_io::t_file_size* argument) override;
    bool BlockSend(IPC_File_Transfer_io::t_send_block* argument) override;
    void GetLength(IPC_File_Transfer_io::t_length* result, IPC_File_Transfer_io::t_file* argument) override;
    void OpenByID(IPC_File_Transfer_io::t_open_result* result,
                  IPC_File_Transfer_io::t_file_id_descr* argument) override;

private:
    // The file a path of the viewer names; empty when the peer serves none.
    std::string path_for(const t_path& path, bool read) const;
    void open(const std::string& path, bool read, IPC_File_Transfer_io::t_open_result* result);
    void read_block(const IPC_File_Transfer_io::t_file& file, size_t size, IPC_File_Transfer_io::t_recv_block* result);

    const Peer_Context* context_;
    ESL_Thread_Mutex mutex_;
    Open_Files files_;
};
