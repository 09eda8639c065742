// The network server's tunnels in their handshake (pending and unfinished) and its keep-alive walk.
#include "qjnet/server/qjn_server.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "esl/esl_debug_group.h"
#include "qjnet/server/qjn_net_settings.h"
#include "qjnet/tunnel/qjn_tunnel.h"
#include "qjnet/qjn_log_pointer.h"

// Looks after tunnels that are not yet established and closes those that stay silent or unfinished
// too long. pending_ has its own mutex and owns a reference for each entry, while unfinished_ and
// the activity lists hold bare pointers to registered tunnels. keepalive first drops overdue
// handshakes, then walks each activity list from its oldest end and stops at the first tunnel that
// is not due. That shortcut depends on note_input and note_output moving a tunnel to the front
// whenever it is active.
ESL_DEBUG_GROUP(qjn_srv)

// ---- pending tunnels ---------------------------------------------------------------

QJN_tunnel* QJN_Server::find_pending_tunnel(const ESL_String& name)
{
    Guard guard(pending_mutex_);
    for (const auto& entry : pending_)
        if (entry.second->tunnel_name().compare(name.c_str()) == 0)
            return entry.second;
    return nullptr;
}

QJN_tunnel* QJN_Server::find_pending_tunnel(int handle_id)
{
    Guard guard(pending_mutex_);
    auto found = pending_.find(handle_id);
    return found == pending_.end() ? nullptr : found->second;
}

void QJN_Server::add_pending(QJN_tunnel* tunnel)
{
    Guard guard(pending_mutex_);
    // This reference belongs to the map; remove_pending or release_all_pending gives it back.
    tunnel->add_ref();
    pending_[tunnel->handle_id()] = tunnel;
}

bool QJN_Server::remove_pending(QJN_tunnel* tunnel)
{
    QJN_tunnel* removed = nullptr;
    {
        Guard guard(pending_mutex_);
        auto found = pending_.find(tunnel->handle_id());
        // The pointer must match as well as the id. A second removal of the same tunnel finds no
        // entry and returns false, so the map's reference is given up once.
        if (found == pending_.end() || found->second != tunnel)
            return false;
        removed = found->second;
        pending_.erase(found);
    }
    // Released after the guard has ended, because the last release may destroy the tunnel and that
    // should not run under pending_mutex_.
    removed->release();
    return true;
}

void QJN_Server::release_all_pending()
{
    std::map<int, QJN_tunnel*> pending;
    {
        Guard guard(pending_mutex_);
        // The swap empties the map in one step under the lock, so the releases can follow outside
        // it.
        pending.swap(pending_);
    }
    for (auto& entry : pending)
        entry.second->release();
}
// ---- keep-alive walk ---------------------------------------------------------------

void QJN_Server::close_overdue_handshakes()
{
    const int deadline_ms = QJN_Net_Settings::handshake_deadline_ms();
    // Works on a copy, since both branches below take tunnels out of unfinished_, the second one
    // through detach_handle.
    const std::vector<QJN_tunnel*> unfinished = unfinished_;
    for (QJN_tunnel* tunnel : unfinished)
    {
        if (!tunnel->awaiting_hello())
            std::erase(unfinished_, tunnel);
        else if (tunnel->handshake_overdue(deadline_ms))
        {
            ESL_DEBUG_PRINT(1, "Srv.0x%x, T.%d, no handshake and HELLO within %d ms, closing\n", low_32_bits(this),
                            tunnel->handle_id(), deadline_ms);
            close_handle_now(tunnel);
        }
    }
}

bool QJN_Server::close_oldest_unfinished()
{
    while (!unfinished_.empty())
    {
        // add_handle appends, so the front is the oldest. With A finished, B waiting and C
        // waiting, A just leaves the list, B is closed and C stays for the next call.
        QJN_tunnel* oldest = unfinished_.front();
        if (!oldest->awaiting_hello())
        {
            unfinished_.erase(unfinished_.begin());
            continue;
        }
        ESL_DEBUG_PRINT(1, "Srv.0x%x, T.%d, unfinished connection closed for a new one\n", low_32_bits(this),
                        oldest->handle_id());
        close_handle_now(oldest);
        return true;
    }
    return false;
}

void QJN_Server::keepalive()
{
    close_overdue_handshakes();
    log_activity("in_que", input_activity_);
    for (QJN_event_handle_check* h = input_activity_.back(); h;)
    {
        // The neighbour is fetched first, because closing the tunnel takes it out of the list and
        // may destroy it.
        QJN_event_handle_check* newer = input_activity_.prev(h);
        auto* tunnel = static_cast<QJN_tunnel*>(h);
        bool timed_out = false;
        if (tunnel->check_in(timed_out) < 0)
            close_handle_now(tunnel);
        // Tunnels further forward were active more recently. If the last one has timed out and the
        // one before it has not, the walk ends after two checks, however long the list is.
        if (!timed_out)
            break;
        h = newer;
    }
    log_activity("out_que", output_activity_);
    for (QJN_event_handle_check* h = output_activity_.back(); h;)
    {
        QJN_event_handle_check* newer = output_activity_.prev(h);
        auto* tunnel = static_cast<QJN_tunnel*>(h);
        bool due = false;
        if (tunnel->check_out(due) < 0)
            close_handle_now(tunnel);
        // The same shortcut for output: the walk goes on only while check_out reports a tunnel as
        // due.
        if (!due)
            break;
        h = newer;
    }
}

void QJN_Server::log_activity(const char* list_name, QJN_activity_list& list)
{
    // Tested up front so that the string of ids is not built when it would not be printed.
    if (!esl_debug_group().passes(4))
        return;
    ESL_String ids;
    for (QJN_event_handle_check* h = list.front(); h; h = list.next(h))
        ids = ESL_String::formatted("%sT.%d ", ids.c_str(), h->handle_id());
    ESL_DEBUG_PRINT(4, "Srv.0x%x, %s %s %s\n", low_32_bits(this), list_name, "keepalive", ids.c_str());
}

void QJN_Server::note_input(QJN_tunnel* tunnel)
{
    // The same test as in add_handle; without it the first input would put a tunnel that has no
    // timeout into the list.
    if (tunnel->input_timeout_ms() != -1)
        input_activity_.move_to_front(tunnel);
}

void QJN_Server::note_output(QJN_tunnel* tunnel)
{
    output_activity_.move_to_front(tunnel);
}
