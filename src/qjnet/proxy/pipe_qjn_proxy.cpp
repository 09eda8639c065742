#include "qjnet/proxy/pipe_qjn_proxy.h"

#include <cerrno>
#include <mutex>

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"
#include "esl/esl_exception.h"
#include "qjnet/server/qjn_net_settings.h"
#include "qjnet/channels/qjn_socket_ptr.h"
#include "qjnet/server/qjn_srv.h"

ESL_DEBUG_GROUP(pipe2qjn)

namespace {

constexpr size_t expected_descriptors = 6;
constexpr size_t expected_relays = 5;
constexpr size_t first_events_step = 16;

ESL_String mask_text(int mask)
{
    ESL_String text("[");
    if (mask & QJN_Socket_Event_Pool_Base::EVENT_INPUT)
        text.append("I");
    if (mask & QJN_Socket_Event_Pool_Base::EVENT_OUTPUT)
        text.append("O");
    if (mask & QJN_Socket_Event_Pool_Base::EVENT_CLOSED)
        text.append("E");
    text.append("]");
    return text;
}

} // namespace

PipeQJN_Proxy::PipeQJN_Proxy(QJN_Server* server, const char* destination, const char* socket_path)
    : ESL_Thread(""), server_(server), destination_(destination), listener_(socket_path),
      poll_set_(expected_descriptors), relays_(expected_relays)
{
    pending_events_.reserve(first_events_step);
    poll_set_.add(listener_.descriptor(), IO_Handle_Set::IO_INPUT);
    start();
}

PipeQJN_Proxy::~PipeQJN_Proxy()
{
    stop_and_join();
    relays_.clear();
}

size_t PipeQJN_Proxy::relay_count()
{
    return relay_count_.load(std::memory_order_acquire);
}

void PipeQJN_Proxy::add_event(const t_qjn_pool_id& id, int mask)
{
    ESL_DEBUG_PRINT(4, "qjn socket %u.%d add_event <- %s\n", unsigned(id.idx), id.handle_id, mask_text(mask).c_str());
    {
        std::lock_guard<ESL_Thread_Mutex> lock(mutex_);
        pending_events_.push_back(Pending_Event{id, mask});
    }
    poll_set_.signal();
}

void PipeQJN_Proxy::signal_stop_hook()
{
    ESL_DEBUG_PRINT(1, "signal_stop_hook\n");
    poll_set_.signal();
}

void PipeQJN_Proxy::execute()
{
    while (!is_stopping())
    {
        const int ready = poll_set_.wait(-1);
        if (is_stopping())
            break;
        if (process_qjn_events() > 0)
            serve_channel_events();
        if (ready > 0)
            serve_ready_descriptors();
    }
    // A stop may overtake the last bytes a local program wrote as it hung up.
    for (auto it = relays_.begin(); !it.done(); it.next())
        it->value_->relay_rest_to_channel();
}

int PipeQJN_Proxy::process_qjn_events()
{
    std::lock_guard<ESL_Thread_Mutex> lock(mutex_);
    int moved = 0;
    for (const Pending_Event& event : pending_events_)
    {
        PipeCtx* relay = relays_.find(int(event.id.idx));
        const ESL_String id_text = ESL_String::formatted("%u.%d", unsigned(event.id.idx), event.id.handle_id);
        if (!relay)
        {
            ESL_DEBUG_PRINT(0, "add_event, id:%s not present in the channels set\n", id_text.c_str());
        }
        else if (relay->pool_id().handle_id != event.id.handle_id)
        {
            ESL_DEBUG_PRINT(0, "add_event, incorrect pool_id:%s\n", id_text.c_str());
        }
        else
        {
            relay->add_events(event.mask);
            ++moved;
        }
    }
    pending_events_.clear();
    return moved;
}

void PipeQJN_Proxy::serve_channel_events()
{
    // Ending a relay changes the map, so the walk goes over a copy of the keys.
    std::vector<int> descriptors;
    for (auto it = relays_.begin(); !it.done(); it.next())
        descriptors.push_back(it.key());
    for (const int descriptor : descriptors)
    {
        PipeCtx* relay = relays_.find(descriptor);
        const int events = relay->take_events();
        if (events & EVENT_CLOSED)
        {
            // What the service sent before it closed (such as the reason
            // for refusing a login) still reaches the local program.
            ESL_DEBUG_PRINT(2, "Session %s, QJN channel canceled\n", relay->name().c_str());
            if (!relay_from_channel(*relay))
                end_relay(*relay);
        }
        else if (events & EVENT_INPUT)
        {
            ESL_DEBUG_PRINT(2, "Session %s, QJN socket input\n", relay->name().c_str());
            if (!relay_from_channel(*relay))
                end_relay(*relay);
        }
    }
}

void PipeQJN_Proxy::serve_ready_descriptors()
{
    do
    {
        const int descriptor = poll_set_.curr();
        const unsigned long mask = poll_set_.curr_io_mask();
        if (descriptor < 0 || mask == 0)
            continue;
        if (descriptor == listener_.descriptor())
            handle_unix_socket_connected();
        else
            handle_relay_descriptor(descriptor, mask);
    } while (poll_set_.next());
}

void PipeQJN_Proxy::handle_unix_socket_connected()
{
    const int descriptor = listener_.accept_own();
    if (descriptor < 0)
        return;
    PipeCtx* relay = new PipeCtx(descriptor);
    ESL_DEBUG_PRINT(2, "Unix socket %d associated with channel:%s\n", descriptor, relay->name().c_str());
    open_channel(relay);
}

void PipeQJN_Proxy::open_channel(PipeCtx* relay)
{
    const ESL_String address = ESL_String::formatted("no-buffer;%s", destination_.c_str());
    QJN_Socket_Ptr* end = nullptr;
    const int result = server_->open_qjn_socket(address.c_str(), end);
    if (result < 0 || !end)
    {
        ESL_DEBUG_PRINT(0, "Failed to establish connection to %s, error: %d\n", address.c_str(), result);
        ESL_DEBUG_PRINT(2, "failed to establish new channel\n");
        delete relay;
        return;
    }
    relay->attach(end, this);
    poll_set_.add(relay->descriptor(), IO_Handle_Set::IO_INPUT);
    relays_.bind(relay->descriptor(), relay);
    relay_count_.store(relays_.size(), std::memory_order_release);
    // The service may speak first: what arrived before the end was attached
    // raised no event here.
    if (!relay_from_channel(*relay))
        end_relay(*relay);
}

void PipeQJN_Proxy::handle_relay_descriptor(int descriptor, unsigned long mask)
{
    PipeCtx* relay = relays_.find(descriptor);
    ESL_ASSERT(relay);
    // Input first: what the local program wrote before it hung up still goes
    // to the channel, and the end of the data shows as a read of 0 bytes.
    if (mask & IO_Handle_Set::IO_INPUT)
    {
        const int moved = relay->relay_to_channel();
        if (moved == 0 || (moved < 0 && moved != -EAGAIN))
        {
            end_relay(*relay);
            return;
        }
    }
    else if (mask & IO_Handle_Set::IO_ERROR)
    {
        end_relay(*relay);
        return;
    }
    if ((mask & IO_Handle_Set::IO_OUTPUT) && !relay_from_channel(*relay))
        end_relay(*relay);
}

// Channel input is read again whenever the buffer has room, so nothing is
// left in the end once the peer's window was full and no new event will come.
bool PipeQJN_Proxy::relay_from_channel(PipeCtx& relay)
{
    for (;;)
    {
        const int filled = relay.fill_from_channel();
        if (relay.flush_to_local() < 0)
            return false;
        if (filled < 0)
        {
            // The channel is gone and empty: the relay ends once the local
            // program has what was left.
            if (!relay.has_pending_output())
                return false;
            poll_set_.modify(relay.descriptor(), IO_Handle_Set::IO_OUTPUT);
            return true;
        }
        if (relay.has_pending_output())
        {
            poll_set_.modify(relay.descriptor(), IO_Handle_Set::IO_INPUT | IO_Handle_Set::IO_OUTPUT);
            return true;
        }
        // Input that arrives after this look raises its own event. A read
        // that took something goes round once more: the channel may be gone
        // by now, which only a read shows.
        if (filled == 0 && !relay.channel_has_input())
        {
            poll_set_.modify(relay.descriptor(), IO_Handle_Set::IO_INPUT);
            return true;
        }
    }
}

void PipeQJN_Proxy::end_relay(PipeCtx& relay)
{
    const int descriptor = relay.descriptor();
    ESL_DEBUG_PRINT(2, "Session %s closed\n", relay.name().c_str());
    poll_set_.remove(descriptor);
    relays_.remove(descriptor);
    relay_count_.store(relays_.size(), std::memory_order_release);
}

PipeQJN_Proxy* pipe2qjn_proxy_create(const char* destination, const char* socket_path)
{
    ESL_DEBUG_PRINT(1, "pipe2qjn_proxy_create, %s, %s\n", destination, socket_path);
    QJN_Srv* server = QJN_Net_Settings::current_server();
    if (!server)
        throw ESL_Exception("No network server for the proxy to %s", destination);
    return new PipeQJN_Proxy(server, destination, socket_path);
}

PipeQJN_Proxy* pipe2qjn_proxy_try_create(const char* destination, const char* socket_path)
{
    try
    {
        return pipe2qjn_proxy_create(destination, socket_path);
    }
    catch (const ESL_Exception& e)
    {
        ESL_DEBUG_PRINT(0, "pipe2qjn_proxy_create failed, %s\n", e.message());
        return nullptr;
    }
}

void pipe2qjn_proxy_close(PipeQJN_Proxy* proxy)
{
    ESL_DEBUG_PRINT(1, "pipe2qjn_proxy_close, 0x%lx\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(proxy)));
    delete proxy;
}
