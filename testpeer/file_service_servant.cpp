/*
 * Serves files from the peer's data folder to a viewer, one remote call at a time. An open call
 * turns a path or an id into a file name, and the handle and serial it returns must accompany
 * every later block, length or close call. Calls pass the login check before they touch a file,
 * and the configured faults are applied on the way. The mutex guards the table of open files and
 * the streams' positions, and is taken after a stall so that a sleeping call does not block
 * others.
 */
#include "file_service_servant.h"

#include <sys/stat.h>

#include <cstring>

#include "esl/esl_os.h"
#include "ipc/file_transfer.h"
#include "peer_context.h"
#include "viewer_notifier.h"
#include "qjnet/rpc/xrpc_upcall_context.h"

using namespace IPC_File_Transfer_io;

namespace {

// The largest block one call may ask for.
constexpr size_t kMaxBlock = 16u << 20;

// Accepts regular files only, so a folder with a recording's name does not count.
bool exists(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The last part of the name the viewer gave, so an upload stays inside the
// uploads folder; empty when nothing usable is left.
std::string plain_name(const char* name)
{
    if (!name)
        return std::string();
    // "logs/a.log" gives "a.log", while "logs/" gives an empty name, which path_for refuses.
    const char* slash = std::strrchr(name, '/');
    const std::string base = slash ? slash + 1 : name;
    return base == "." || base == ".." ? std::string() : base;
}

} // namespace

std::string File_Service_Servant::path_for(const t_path& path, bool read) const
{
    // An empty result makes open refuse. Reading is limited to the one ini file, so uploads cannot
    // be read back through a path.
    const std::string& folder = context_->options.data_folder;
    if (read)
        return path.type == IO_INI && path.name && std::strcmp(path.name, "PEMTOR.ini") == 0 ? folder + "/PEMTOR.ini"
                                                                                             : std::string();
    const std::string name = plain_name(path.name);
    if (name.empty())
        return std::string();
    // The result of mkdir is ignored because the folder usually exists already; if it could not be
    // made, opening the file in it fails.
    const std::string uploads = folder + "/uploads";
    ::mkdir(uploads.c_str(), 0700);
    return uploads + "/" + name;
}

void File_Service_Servant::open(const std::string& path, bool read, t_open_result* result)
{
    context_->faults.stall();
    // Taken before the path is looked at, so an open that would fail anyway also uses up the
    // fault.
    const bool refused = context_->faults.take_refuse_open();
    std::lock_guard<ESL_Thread_Mutex> lock(mutex_);
    result->ok = !refused && !path.empty() && files_.open(path, read, &result->file.handle, &result->file.serial);
    std::printf("file service: %s %s: %s\n", read ? "read" : "write", path.c_str(), result->ok ? "opened" : "refused");
    std::fflush(stdout);
}

void File_Service_Servant::Open(t_open_result* result, t_open* argument)
{
    // Checked first: naming an upload makes the uploads folder.
    if (!context_->logins.admit_current_call("IFileRW::Open"))
    {
        result->ok = false;
        return;
    }
    open(path_for(argument->path, argument->read), argument->read, result);
}

void File_Service_Servant::OpenByID(t_open_result* result, t_file_id_descr* argument)
{
    if (!context_->logins.admit_current_call("IFileRW::OpenByID"))
    {
        result->ok = false;
        return;
    }
    std::string path;
    if (argument->type == recording_type)
    {
        const std::string stem =
            context_->options.data_folder + "/recordings/" + std::to_string(static_cast<long long>(argument->id));
        // The .rrtp file wins when both exist. With neither, or with another type, the path stays
        // empty and open refuses it.
        path = exists(stem + ".rrtp") ? stem + ".rrtp" : exists(stem + ".chat") ? stem + ".chat" : std::string();
    }
    open(path, true, result);
}

bool File_Service_Servant::Close(t_file* argument)
{
    context_->faults.stall();
    if (!context_->logins.admit_current_call("IFileRW::Close"))
        return false;
    std::lock_guard<ESL_Thread_Mutex> lock(mutex_);
    return files_.close(argument->handle, argument->serial);
}

void File_Service_Servant::read_block(const t_file& file, size_t size, t_recv_block* result)
{
    context_->faults.stall();
    if (!context_->logins.admit_current_call("IFileRW::BlockRecv"))
    {
        result->ok = false;
        return;
    }
    if (context_->faults.take_drop_at_block() && context_->notifier)
    {
        std::printf("file service: dropping the reader's tunnel\n");
        std::fflush(stdout);
        // The mutex is not yet held here, so waiting for the tunnel to go does not hold up calls
        // that need it.
        const int channel = t_xrpc_upcall_context::current()->handle_id;
        // The session ends with the tunnel: the viewer may sign in again at once.
        context_->logins.logged_out(channel);
        context_->notifier->drop_tunnel_and_wait(channel);
        result->ok = false;
        return;
    }
    std::lock_guard<ESL_Thread_Mutex> lock(mutex_);
    FILE* stream = files_.find(file.handle, file.serial);
    // The size is checked before the allocation, so a request above 16 MiB reserves no memory.
    result->ok = stream != nullptr && size <= kMaxBlock;
    if (!result->ok)
        return;
    // An empty block where data should come, as a failing file system gives.
    if (context_->faults.take_empty_block())
        size = 0;
    // The extra byte keeps the request above zero when the block is empty.
    char* data = static_cast<char*>(ESL_OS::alloc(size + 1));
    const size_t n = std::fread(data, 1, size, stream);
    // A short read is no error. With blocks of 4, a file of 10 bytes gives 4, 4, 2 and then 0
    // bytes, each with ok set.
    result->ok = !std::ferror(stream);
    result->data.length = static_cast<ESL_UINT32>(n);
    result->data.data = data;
}

void File_Service_Servant::BlockRecv(t_recv_block* result, t_file* argument)
{
    read_block(*argument, static_cast<size_t>(context_->options.block_size), result);
}

void File_Service_Servant::BlockRecvEx(t_recv_block* result, t_file_size* argument)
{
    // Refused before the cast, which would turn -1 into the largest size_t.
    if (argument->size < 0)
    {
        result->ok = false;
        return;
    }
    read_block(argument->file, static_cast<size_t>(argument->size), result);
}

bool File_Service_Servant::BlockSend(t_send_block* argument)
{
    context_->faults.stall();
    if (!context_->logins.admit_current_call("IFileRW::BlockSend"))
        return false;
    const bool refused = context_->faults.take_refuse_send();
    std::lock_guard<ESL_Thread_Mutex> lock(mutex_);
    FILE* stream = files_.find(argument->file.handle, argument->file.serial);
    // The flush makes a write error show in this answer rather than in a later call.
    const bool stored = !refused && stream &&
                        std::fwrite(argument->data.data, 1, argument->data.length, stream) == argument->data.length &&
                        std::fflush(stream) == 0;
    std::printf("file service: block send %u bytes: %s\n", static_cast<unsigned>(argument->data.length),
                stored ? "stored" : "refused");
    std::fflush(stdout);
    return stored;
}

void File_Service_Servant::GetLength(t_length* result, t_file* argument)
{
    context_->faults.stall();
    if (!context_->logins.admit_current_call("IFileRW::GetLength"))
    {
        result->ok = false;
        return;
    }
    std::lock_guard<ESL_Thread_Mutex> lock(mutex_);
    FILE* stream = files_.find(argument->handle, argument->serial);
    struct stat info;
    // The length is a signed 32-bit field, so a file above 2147483647 bytes is refused instead of
    // reported with a wrong length.
    result->ok = stream && ::fstat(::fileno(stream), &info) == 0 && info.st_size <= 0x7FFFFFFF;
    result->length = result->ok ? static_cast<ESL_INT32>(info.st_size) : 0;
}

XRPC_Interface* IFileRW::create_server(XRPC_Server_Dispatcher*)
{
    const auto* context = static_cast<const Peer_Context*>(t_xrpc_upcall_context::current()->user_value);
    return context ? new File_Service_Servant(context) : nullptr;
}
