/*
 * Serves one channel end: the stream pulls request bytes through read, pushes reply bytes through
 * write and takes its memory through allocate and deallocate. A request goes through handle_input
 * until that returns 0, then process_message, then handle_output while a reply remains.
 * handle_input and process_message turn the exceptions they catch into negative results, which
 * tell the caller to drop the end. The reference count decides the lifetime, and the last release
 * runs the destructor.
 */
#include "qjnet/rpc/qjn_lftp_xrpc_client.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"
#include "esl/esl_exception.h"
#include "net/socket_error.h"
#include "qjnet/channels/qjn_socket_ptr.h"
#include "qjnet/tunnel/qjn_tunnel_budget.h"
#include "qjnet/rpc/xrpc_upcall_context.h"
#include "xrpc/xrpc_async_stream.h"
#include "xrpc/xrpc_server_dispatcher.h"

ESL_DEBUG_GROUP(xrpc_tp_qjn_srv)

namespace {

// Log lines name memory by the low bits of its address.
unsigned low_bits(const void* p)
{
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p));
}

} // namespace

// The first chunk is left to allocate_first_chunk, so that a refusal reaches a caller who already
// holds a reference and can clean up with release. A constructor that threw would skip the
// destructor and its socket_->destroy().
qjn_lftp_xrpc_client::qjn_lftp_xrpc_client(QJN_Socket_Ptr* socket, const t_qjn_pool_id& id,
                                           const std::vector<const XRPC_Module_Def*>& modules, void* user_value)
    : references_(1), id_(id), state_(S_IDLE), socket_(socket),
      stream_(std::make_unique<XRPC_Async_Stream>(this, this)), dispatcher_(std::make_unique<XRPC_Server_Dispatcher>()),
      mem_size_(0), budget_(socket->tunnel_budget()), user_value_(user_value)
{
    for (const XRPC_Module_Def* module : modules)
        dispatcher_->register_module(module);
}

qjn_lftp_xrpc_client::~qjn_lftp_xrpc_client()
{
    // Members die in reverse order of declaration, so without these resets budget_ would be gone
    // before stream_, whose chunks come back through deallocate and are refunded there.
    dispatcher_.reset();
    stream_.reset();
    // Closing would report the end's last event to a pool entry that is gone.
    socket_->set_event_pool(t_qjn_pool_id{}, nullptr);
    socket_->destroy();
}

void qjn_lftp_xrpc_client::allocate_first_chunk()
{
    stream_->alloc_chunk(first_chunk);
}

void qjn_lftp_xrpc_client::add_ref()
{
    references_.fetch_add(1, std::memory_order_relaxed);
}

void qjn_lftp_xrpc_client::release()
{
    // The release half publishes this thread's writes, and the acquire half makes them visible to
    // the thread that drops the last reference before it runs the destructor.
    if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

ssize_t qjn_lftp_xrpc_client::handle_input()
{
    ESL_DEBUG_PRINT(4, "%d, handle_input()\n", id_.handle_id);
    ssize_t result;
    try
    {
        result = stream_->receive();
    }
    catch (const ESL_Exception& e)
    {
        // The memory cap refused a chunk: only this end goes.
        ESL_DEBUG_PRINT(1, "%d, handle_input() exception %s\n", id_.handle_id, e.message());
        return -ENOMEM;
    }
    if (result < 0)
        ESL_DEBUG_PRINT(3, "%d, handle_input() error %d (%s)\n", id_.handle_id, int(-result),
                        std::strerror(int(-result)));
    return result;
}

ssize_t qjn_lftp_xrpc_client::handle_output()
{
    ESL_DEBUG_PRINT(4, "%d, handle_output()\n", id_.handle_id);
    const ssize_t result = stream_->send();
    if (result < 0)
        ESL_DEBUG_PRINT(3, "%d, handle_output() error %d (%s)\n", id_.handle_id, int(-result),
                        std::strerror(int(-result)));
    return result;
}

int qjn_lftp_xrpc_client::process_message()
{
    ESL_DEBUG_PRINT(4, "%d, process_message()\n", id_.handle_id);
    t_xrpc_upcall_context* context = t_xrpc_upcall_context::current();
    context->kind = t_xrpc_upcall_context::KIND_QJN_CHANNEL;
    context->handle_id = id_.handle_id;
    context->user_value = user_value_;
    try
    {
        dispatcher_->dispatch(stream_.get(), nullptr);
        // A writing stream still holds the reply, so it must not be reset here; the caller sends
        // it with handle_output.
        if (stream_->is_writing())
            return 1;
        stream_->reset();
        return 0;
    }
    catch (const Socket_Error& e)
    {
        ESL_DEBUG_PRINT(2, "%d, process_message() exception %s\n", id_.handle_id, e.message());
    }
    catch (const ESL_Exception& e)
    {
        ESL_DEBUG_PRINT(0, "%d, unexpected exception\n", id_.handle_id);
        ESL_DEBUG_PRINT(1, "%d, process_message() exception %s\n", id_.handle_id, e.message());
    }
    catch (...)
    {
        ESL_DEBUG_PRINT(0, "%d, unexpected exception\n", id_.handle_id);
    }
    // All three catch blocks end up here, so a failed request costs this end but not the worker's
    // thread.
    socket_->close();
    return -1;
}

bool qjn_lftp_xrpc_client::has_more_data()
{
    return socket_->has_input();
}

void qjn_lftp_xrpc_client::close_socket()
{
    socket_->close();
}

ssize_t qjn_lftp_xrpc_client::read(void* destination, size_t n)
{
    ESL_DEBUG_PRINT(4, "%d, read(0x%08x, %u)\n", id_.handle_id, low_bits(destination), unsigned(n));
    return socket_->recv_nonblocking(destination, n);
}

ssize_t qjn_lftp_xrpc_client::write(const void* source, size_t n)
{
    ESL_DEBUG_PRINT(4, "%d, write(0x%08x, %u)\n", id_.handle_id, low_bits(source), unsigned(n));
    const int result = socket_->send_nonblocking(source, n);
    // A held channel takes nothing yet; to the stream 0 would mean closed.
    return result == 0 ? -EAGAIN : result;
}

void* qjn_lftp_xrpc_client::allocate(size_t size)
{
    // Subtracting instead of adding keeps the sum from wrapping, and the first test keeps the
    // subtraction from going below zero. With 33554000 bytes held, a request for 432 still passes
    // and one for 433 is refused.
    if (size > memory_cap || mem_size_ > memory_cap - size)
    {
        ESL_DEBUG_PRINT(1, "%d, too much memory requested %u (%u)\n", id_.handle_id,
                        unsigned(size > memory_cap ? size : mem_size_ + size), unsigned(memory_cap));
        return nullptr;
    }
    // Charged only after the end's own cap has agreed, so a refusal there leaves the budget
    // untouched. If malloc then fails, the charge is refunded and mem_size_ stays as it was.
    if (budget_ && !budget_->charge(size))
    {
        ESL_DEBUG_PRINT(1, "%d, the tunnel's channels hold too much memory %llu (%llu)\n", id_.handle_id,
                        static_cast<unsigned long long>(budget_->in_use() + size),
                        static_cast<unsigned long long>(budget_->limit()));
        return nullptr;
    }
    void* block = std::malloc(size);
    if (block)
        mem_size_ += size;
    else if (budget_)
        budget_->refund(size);
    ESL_DEBUG_PRINT(4, "%d, alloc %u -> 0x%08x\n", id_.handle_id, unsigned(size), low_bits(block));
    return block;
}

void qjn_lftp_xrpc_client::deallocate(void* chunk, size_t size)
{
    ESL_DEBUG_PRINT(4, "%d, free(0x%08x, %u)\n", id_.handle_id, low_bits(chunk), unsigned(size));
    ESL_ASSERT(mem_size_ >= size);
    mem_size_ -= size;
    if (budget_)
        budget_->refund(size);
    std::free(chunk);
}
