/*
 * Implements the server side of two RPC interfaces with canned answers, so tests can check what
 * arrived and on which channel end. The factories at the end return whichever servants an
 * Installed_Channel_Servants object has put into two file-wide pointers, so that object must exist
 * before a server asks for one. Calls may run on several workers, so recorded state is guarded by
 * each servant's condition, which serves as both lock and signal. The gate and the rendezvous hold
 * calls back on purpose, with time limits so that a failing test still ends.
 */
#include "fakes/channel_rpc_servants.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <mutex>

#include "esl/esl_os.h"
#include "qjnet/rpc/xrpc_upcall_context.h"

using namespace IPC_File_Transfer_io;

namespace {

Channel_File_Servant* file_servant = nullptr;
Channel_Notify_Servant* notify_servant = nullptr;

using Lock = std::lock_guard<ESL_Thread_Condition>;

timespec deadline_after(int ms)
{
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    // The milliseconds below a full second may push the nanoseconds past one second, so the carry
    // goes into tv_sec. With 1500 ms and tv_nsec at 700000000, ns is 1200000000: tv_sec grows by 1
    // + 1 and tv_nsec becomes 200000000.
    const long long ns = deadline.tv_nsec + (long long)(ms % 1000) * 1000000LL;
    deadline.tv_sec += ms / 1000 + time_t(ns / 1000000000LL);
    deadline.tv_nsec = long(ns % 1000000000LL);
    return deadline;
}

// A block owned by the record, as a decoder would have allocated it.
char* owned_block(size_t length)
{
    // At least one byte is requested, so an empty block still has an allocation behind it.
    return static_cast<char*>(ESL_OS::alloc(std::max<size_t>(length, 1)));
}

} // namespace

void Test_Gate::open()
{
    Lock lock(condition_);
    // Nothing sets this back to false, so later callers go straight through.
    open_ = true;
    condition_.broadcast();
}

void Test_Gate::pass()
{
    const timespec deadline = deadline_after(kHangBoundMs);
    Lock lock(condition_);
    ++waiting_;
    // Wakes wait_waiting, which sleeps on the same condition until enough callers have been
    // counted.
    condition_.broadcast();
    while (!open_ && condition_.wait_until(deadline))
    {}
    --waiting_;
}

bool Test_Gate::wait_waiting(int count, int timeout_ms)
{
    const timespec deadline = deadline_after(timeout_ms);
    Lock lock(condition_);
    // After a timeout the count is compared once more, because the last caller may have arrived
    // just as the wait ran out.
    while (waiting_ < count)
        if (!condition_.wait_until(deadline))
            return waiting_ >= count;
    return true;
}

void Channel_File_Servant::note_call()
{
    Lock lock(condition_);
    // The upcall context belongs to the call being served, so this has to run on the worker inside
    // the call.
    last_handle_id_ = t_xrpc_upcall_context::current()->handle_id;
}

void Channel_File_Servant::Open(t_open_result* result, t_open* argument)
{
    note_call();
    result->ok = true;
    result->file = {7, 8};
}

void Channel_File_Servant::OpenAsync(t_open_async* argument)
{
    // note_call takes and frees the same lock, so it comes before the lock below and not under it.
    note_call();
    Lock lock(condition_);
    async_tags_.push_back(argument->tag_a);
}

void Channel_File_Servant::BlockRecv(t_recv_block* result, t_file*)
{
    note_call();
    // The wait uses the gate's own condition, so other calls to this servant can still record and
    // finish meanwhile.
    gate.pass();
    result->ok = true;
    result->data.length = 4;
    result->data.data = owned_block(4);
    std::memcpy(result->data.data, "late", 4);
}

void Channel_File_Servant::BlockRecvEx(t_recv_block* result, t_file_size* argument)
{
    note_call();
    // A negative size counts as 0 and gives an empty block.
    const size_t size = size_t(std::max(argument->size, 0));
    result->ok = true;
    result->data.length = ESL_UINT32(size);
    result->data.data = owned_block(size);
    // The pattern lets the receiver find lost or shifted bytes: byte 9 is 279 & 0xFF, which is 23.
    for (size_t i = 0; i < size; ++i)
        result->data.data[i] = char((i * 31) & 0xFF);
}

bool Channel_File_Servant::BlockSend(t_send_block* argument)
{
    note_call();
    Lock lock(condition_);
    sent_.assign(argument->data.data ? argument->data.data : "", argument->data.length);
    return argument->file.handle == 7;
}

void Channel_File_Servant::GetLength(t_length* result, t_file*)
{
    note_call();
    result->ok = meet();
    result->length = 123456;
}

void Channel_File_Servant::OpenByID(t_open_result* result, t_file_id_descr*)
{
    note_call();
    result->ok = true;
    result->file = {7, 9};
}

void Channel_File_Servant::set_rendezvous(int count)
{
    Lock lock(condition_);
    rendezvous_ = count;
}

// Only callers served in parallel meet; each waits at most kHangBound.
bool Channel_File_Servant::meet()
{
    const timespec deadline = deadline_after(kHangBoundMs);
    Lock lock(condition_);
    if (rendezvous_ == 0)
        return true;
    // arrived_ only grows. With a rendezvous of 2, the first caller sleeps, the second wakes it
    // and both return true; callers after that pass at once. A caller left alone returns false at
    // the deadline, which GetLength reports as ok.
    ++arrived_;
    condition_.broadcast();
    while (arrived_ < rendezvous_ && condition_.wait_until(deadline))
    {}
    return arrived_ >= rendezvous_;
}

std::vector<int> Channel_File_Servant::async_tags()
{
    Lock lock(condition_);
    return async_tags_;
}

std::string Channel_File_Servant::sent()
{
    Lock lock(condition_);
    return sent_;
}

int Channel_File_Servant::last_handle_id()
{
    Lock lock(condition_);
    return last_handle_id_;
}

void Channel_Notify_Servant::note(const std::string& call)
{
    Lock lock(condition_);
    calls_.push_back(call);
    handle_ids_.push_back(t_xrpc_upcall_context::current()->handle_id);
    // Wakes wait_calls. The call and its handle id are added under one lock, so equal positions in
    // the two lists belong together.
    condition_.broadcast();
}

void Channel_Notify_Servant::notify(IPC_Pemtor_Notify::CLNT_UI_Pemtor_Notification* argument)
{
    // For a deleted profile the id is what a test needs, so it replaces the type number: id 7 is
    // noted as "profile 7".
    if (argument->_Type == UI_PMTM_CALLRECPROFILE_DELETED)
        note("profile " + std::to_string(argument->ProfileID.dbID));
    else
        note("notify " + std::to_string(int(argument->_Type)));
}

void Channel_Notify_Servant::upload_log_request(ELogAmount argument)
{
    note("log " + std::to_string(int(argument)));
}

std::vector<std::string> Channel_Notify_Servant::calls()
{
    Lock lock(condition_);
    return calls_;
}

bool Channel_Notify_Servant::wait_calls(size_t count, int timeout_ms)
{
    const timespec deadline = deadline_after(timeout_ms);
    Lock lock(condition_);
    while (calls_.size() < count)
        if (!condition_.wait_until(deadline))
            return calls_.size() >= count;
    return true;
}

std::vector<int> Channel_Notify_Servant::handle_ids()
{
    Lock lock(condition_);
    return handle_ids_;
}

Installed_Channel_Servants::Installed_Channel_Servants(Channel_File_Servant* file, Channel_Notify_Servant* notify)
{
    // The servants stay owned by the test and must outlive each server that obtained them. There
    // is one slot per interface, so a nested installation would replace the outer one.
    file_servant = file;
    notify_servant = notify;
}

Installed_Channel_Servants::~Installed_Channel_Servants()
{
    file_servant = nullptr;
    notify_servant = nullptr;
}

// The generated tables name these factories; the program that serves an
// interface defines its own.
XRPC_Interface* IPC_File_Transfer_io::IFileRW::create_server(XRPC_Server_Dispatcher*)
{
    return file_servant;
}

XRPC_Interface* IPC_Pemtor_Notify::PemtorNotify::create_server(XRPC_Server_Dispatcher*)
{
    return notify_servant;
}
