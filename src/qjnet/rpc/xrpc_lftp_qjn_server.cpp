#include "qjnet/rpc/xrpc_lftp_qjn_server.h"

#include <cerrno>
#include <cstdint>
#include <mutex>

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"
#include "esl/esl_exception.h"
#include "qjnet/rpc/qjn_lftp_xrpc_client.h"
#include "qjnet/channels/qjn_socket_ptr.h"

ESL_DEBUG_GROUP(xrpc_tp_qjn_srv)

namespace {

constexpr size_t initial_modules = 16;

// Log lines name objects by the low bits of their address.
unsigned low_bits(const void* p)
{
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p));
}

using Guard = std::lock_guard<ESL_Thread_Mutex>;

} // namespace

XRPC_LFTP_QJN_Server::XRPC_LFTP_QJN_Server(unsigned threads, unsigned max_conn,
                                           const std::vector<const XRPC_Module_Def*>& modules, void* user_value)
    : ESL_LF_Thread_Pool_Manager(threads), user_value_(user_value), handlers_(size_t(max_conn) + 1)
{
    ESL_DEBUG_PRINT(2, "0x%08x, threads: %u, max_conn: %u\n", low_bits(this), threads, max_conn);
    modules_.reserve(initial_modules);
    for (const XRPC_Module_Def* module : modules)
        register_module(module);
    pool_.set_unattended_hook([this] { promote_deferred(); });
    start();
}

XRPC_LFTP_QJN_Server::~XRPC_LFTP_QJN_Server()
{
    ESL_DEBUG_PRINT(3, "0x%08x, stopping threads\n", low_bits(this));
    stop();
    ESL_DEBUG_PRINT(3, " |- done\n");
    for (auto& [handle_id, handler] : handlers_)
    {
        pool_.remove_entry(handler->pool_id());
        handler->release();
    }
    handlers_.clear();
    modules_.clear();
}

int XRPC_LFTP_QJN_Server::register_module(const XRPC_Module_Def* definition)
{
    Guard guard(mutex_);
    modules_.push_back(definition);
    return 0;
}

int XRPC_LFTP_QJN_Server::add_socket(QJN_Socket_Ptr* socket)
{
    Guard guard(mutex_);
    const int handle_id = socket->qjn_handle();
    const t_qjn_pool_id id = pool_.add_entry(handle_id);
    socket->set_event_pool(id, &pool_);
    auto* handler = new qjn_lftp_xrpc_client(socket, id, modules_, user_value_);
    try
    {
        handler->allocate_first_chunk();
    }
    catch (const ESL_Exception& e)
    {
        ESL_DEBUG_PRINT(0, "%d, add_socket() exception %s\n", handle_id, e.message());
        pool_.remove_entry(id);
        handler->release();
        return -ENOMEM;
    }
    handlers_.emplace(handle_id, handler);
    // Input or the close may have come before the end joined the pool, when
    // no event could tell of it: the first read finds out.
    pool_.add_event(id, QJN_Socket_Event_Pool::EVENT_INPUT);
    pool_.modify(id, QJN_Socket_Event_Pool::EVENT_INPUT);
    return 0;
}

void XRPC_LFTP_QJN_Server::shutdown_socket(int handle_id)
{
    ESL_DEBUG_PRINT(3, "shutdown_socket(%d)\n", handle_id);
    qjn_lftp_xrpc_client* handler = nullptr;
    {
        Guard guard(mutex_);
        handler = find_handler(handle_id);
        if (!handler)
        {
            ESL_DEBUG_PRINT(1, "shutdown_socket(%d) - NOT FOUND on server\n", handle_id);
            return;
        }
        handler->add_ref();
    }
    handler->close_socket();
    handler->release();
}

size_t XRPC_LFTP_QJN_Server::handler_count()
{
    Guard guard(mutex_);
    return handlers_.size();
}

void XRPC_LFTP_QJN_Server::on_stop()
{
    pool_.stop();
}

qjn_lftp_xrpc_client* XRPC_LFTP_QJN_Server::find_handler(int handle_id)
{
    const auto found = handlers_.find(handle_id);
    return found == handlers_.end() ? nullptr : found->second;
}

int XRPC_LFTP_QJN_Server::handle_events(unsigned worker_index)
{
    ESL_DEBUG_PRINT(3, "enter handle_events()\n");
    std::unique_lock<ESL_Thread_Mutex> lock(mutex_);
    while (!stop_requested())
    {
        const QJN_Socket_Event_Pool::Ready ready = pool_.take_ready();
        if (ready.events == 0)
        {
            lock.unlock();
            pool_.wait_ready();
            lock.lock();
            ESL_DEBUG_PRINT(4, "wait returned\n");
            continue;
        }
        if (handle_ready(ready))
        {
            // The request went out of the lock with its handler.
            lock.release();
            return 0;
        }
    }
    ESL_DEBUG_PRINT(3, "stop_requested(), exiting...\n");
    return -1;
}

// Runs with the server mutex held once; when it returns true the request has
// been processed and the mutex is already released.
bool XRPC_LFTP_QJN_Server::handle_ready(const QJN_Socket_Event_Pool::Ready& ready)
{
    ESL_DEBUG_PRINT(4, "%s, events 0x%x\n", QJN_Socket_Event_Pool::id_text(ready.id).c_str(), ready.events);
    qjn_lftp_xrpc_client* handler = find_handler(ready.id.handle_id);
    ESL_ASSERT(handler);
    int events = ready.events;
    if (events & QJN_Socket_Event_Pool::EVENT_CLOSED)
    {
        if (!serve_before_close(handler))
            return false;
        events = QJN_Socket_Event_Pool::EVENT_INPUT;
    }
    ESL_ASSERT(!qjn_lftp_xrpc_client::is_busy(handler->state()));
    if (events & QJN_Socket_Event_Pool::EVENT_INPUT)
    {
        const ssize_t result = handler->handle_input();
        // A request cut short by the close never completes.
        if (result < 0 || (result > 0 && handler->peer_closed() && !handler->has_more_data()))
        {
            remove_handler(handler);
            return false;
        }
        if (result == 0)
        {
            handler->set_state(qjn_lftp_xrpc_client::S_BUSY);
            handler->add_ref();
            pool_.modify(ready.id, 0);
            // The worker that read the request serves it. A follower takes
            // over only when another end is ready now or becomes ready before
            // the request is done (the pool's unattended hook): one wake-up
            // per request saved. Marked first, so that an end that becomes
            // ready after the look finds the mark.
            keep_leadership();
            if (pool_.has_ready())
                promote_new_leader();
            mutex_.unlock();
            process_request(handler);
            return true;
        }
        // After the close no event tells of the bytes still to read.
        if (handler->peer_closed())
            pool_.add_event(ready.id, QJN_Socket_Event_Pool::EVENT_INPUT);
    }
    if (events & QJN_Socket_Event_Pool::EVENT_OUTPUT)
        handle_output(handler);
    return false;
}

// Requests the peer sent before it closed (one-way notifications, say) are
// served first; finish_request brings the close back after them. False when
// there is nothing to read now: a worker is busy with the end, or the end
// went.
bool XRPC_LFTP_QJN_Server::serve_before_close(qjn_lftp_xrpc_client* handler)
{
    handler->set_peer_closed();
    if (qjn_lftp_xrpc_client::is_busy(handler->state()))
        return false;
    if (handler->has_more_data())
        return true;
    handler->set_state(qjn_lftp_xrpc_client::S_DEAD);
    remove_handler(handler);
    return false;
}

void XRPC_LFTP_QJN_Server::handle_output(qjn_lftp_xrpc_client* handler)
{
    const ssize_t result = handler->handle_output();
    if (result < 0)
        remove_handler(handler);
    else
        pool_.modify(handler->pool_id(),
                     result == 0 ? QJN_Socket_Event_Pool::EVENT_INPUT : QJN_Socket_Event_Pool::EVENT_OUTPUT);
}

void XRPC_LFTP_QJN_Server::process_request(qjn_lftp_xrpc_client* handler)
{
    ESL_DEBUG_PRINT(4, "process_message(%s, 0x%08x)\n", QJN_Socket_Event_Pool::id_text(handler->pool_id()).c_str(),
                    low_bits(handler));
    const int processed = handler->process_message();
    {
        Guard guard(mutex_);
        finish_request(handler, processed);
    }
    handler->release();
}

void XRPC_LFTP_QJN_Server::finish_request(qjn_lftp_xrpc_client* handler, int processed)
{
    if (!qjn_lftp_xrpc_client::is_busy(handler->state()))
    {
        ESL_DEBUG_PRINT(3, "S_DEAD during process_message()\n");
        return;
    }
    handler->set_state(qjn_lftp_xrpc_client::S_IDLE);
    if (processed < 0)
    {
        remove_handler(handler);
        return;
    }
    int watched = QJN_Socket_Event_Pool::EVENT_INPUT;
    if (processed > 0)
    {
        const ssize_t result = handler->handle_output();
        if (result < 0)
        {
            remove_handler(handler);
            return;
        }
        if (result > 0)
            watched = QJN_Socket_Event_Pool::EVENT_OUTPUT;
    }
    // Bytes that were already buffered raise no new event, nor does a close
    // that was put off for the requests before it.
    if (handler->has_more_data())
        pool_.add_event(handler->pool_id(), QJN_Socket_Event_Pool::EVENT_INPUT);
    else if (handler->peer_closed())
        pool_.add_event(handler->pool_id(), QJN_Socket_Event_Pool::EVENT_CLOSED);
    pool_.modify(handler->pool_id(), watched);
}

void XRPC_LFTP_QJN_Server::remove_handler(qjn_lftp_xrpc_client* handler)
{
    pool_.remove_entry(handler->pool_id());
    handlers_.erase(handler->pool_id().handle_id);
    // The last release closes the end, which takes the tunnel's lock.
    mutex_.unlock();
    handler->release();
    mutex_.lock();
}

XRPC_LFTP_QJN_Server* xrpc_lftp_qjn_server_create(unsigned threads, unsigned max_conn,
                                                  const XRPC_Module_Def* const* modules)
{
    std::vector<const XRPC_Module_Def*> list;
    for (; modules && *modules; ++modules)
        list.push_back(*modules);
    return new XRPC_LFTP_QJN_Server(threads, max_conn, list);
}
