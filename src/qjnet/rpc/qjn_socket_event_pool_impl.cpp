/*
 * Gathers events for each channel end and hands out the ready ends in the order they were queued.
 * add_event and modify queue an entry once a pending event is watched or is the close, which
 * counts unwatched. take_ready clears just the events it returns, so the others wait for a later
 * modify. wait_ready takes nothing, and the take_ready after it may still come back empty.
 */
#include "qjnet/rpc/qjn_socket_event_pool_impl.h"

#include <mutex>

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"

ESL_DEBUG_GROUP(xrpc_tp_qjn_srv)

namespace {

constexpr size_t initial_capacity = 16;

} // namespace

QJN_Socket_Event_Pool::~QJN_Socket_Event_Pool() = default;

ESL_String QJN_Socket_Event_Pool::id_text(const t_qjn_pool_id& id)
{
    return ESL_String::formatted("%d.%d", int(id.idx), id.handle_id);
}

QJN_Socket_Event_Pool::Entry* QJN_Socket_Event_Pool::entry_of(const t_qjn_pool_id& id)
{
    return id.idx < events_.size() ? events_[id.idx].get() : nullptr;
}

bool QJN_Socket_Event_Pool::is_ready(const Entry& entry)
{
    return (entry.pending & (entry.watched | EVENT_CLOSED)) != 0;
}

bool QJN_Socket_Event_Pool::queue_if_ready(Entry& entry)
{
    if (entry.queued || !is_ready(entry))
        return false;
    // Read before the insert, because only the step from empty to non-empty asks for a wake-up.
    const bool was_empty = ready_.empty();
    entry.link = ready_.insert(ready_.end(), &entry);
    entry.queued = true;
    return was_empty;
}

void QJN_Socket_Event_Pool::wake_after(std::unique_lock<ESL_Thread_Condition>& guard)
{
    // Decided while the lock still guards both fields; the hook itself runs after the unlock.
    const bool unattended = waiting_ == 0 && !stopping_;
    guard.unlock();
    condition_.signal();
    if (unattended && unattended_hook_)
        unattended_hook_();
}

void QJN_Socket_Event_Pool::unqueue(Entry& entry)
{
    // link is a valid iterator only while queued is set.
    if (!entry.queued)
        return;
    ready_.erase(entry.link);
    entry.queued = false;
}

void QJN_Socket_Event_Pool::add_event(const t_qjn_pool_id& id, int mask)
{
    std::unique_lock<ESL_Thread_Condition> guard(condition_);
    Entry* entry = entry_of(id);
    if (!entry)
        return;
    // Slots are reused: if slot 3 passed from handle 7 to handle 9, a late event for 3.7 stops
    // here instead of marking 3.9.
    if (entry->id.handle_id != id.handle_id)
    {
        ESL_DEBUG_PRINT(1, "event_pool, invalid handle_id %d for idx %d (should be %d)\n", id.handle_id, int(id.idx),
                        entry->id.handle_id);
        return;
    }
    entry->pending |= mask;
    if (queue_if_ready(*entry))
        wake_after(guard);
}

t_qjn_pool_id QJN_Socket_Event_Pool::add_entry(int handle_id)
{
    std::lock_guard<ESL_Thread_Condition> guard(condition_);
    if (events_.capacity() == 0)
        events_.reserve(initial_capacity);
    size_t slot = 0;
    while (slot < events_.size() && events_[slot])
        ++slot;
    // Growing the vector moves the owning pointers but not the entries, so the raw pointers in
    // ready_ stay good.
    if (slot == events_.size())
        events_.emplace_back();
    auto entry = std::make_unique<Entry>();
    entry->id.idx = ESL_UINT32(slot);
    entry->id.handle_id = handle_id;
    events_[slot] = std::move(entry);
    return events_[slot]->id;
}

void QJN_Socket_Event_Pool::modify(const t_qjn_pool_id& id, int watched)
{
    std::unique_lock<ESL_Thread_Condition> guard(condition_);
    Entry* entry = entry_of(id);
    ESL_ASSERT(entry);
    ESL_ASSERT(entry->id.handle_id == id.handle_id);
    entry->watched = watched;
    // With EVENT_INPUT already pending, a change of watched from 0 to 1 queues the entry here
    // without a new event.
    if (queue_if_ready(*entry))
        wake_after(guard);
}

bool QJN_Socket_Event_Pool::remove_entry(const t_qjn_pool_id& id)
{
    std::lock_guard<ESL_Thread_Condition> guard(condition_);
    Entry* entry = entry_of(id);
    if (!entry || entry->id.handle_id != id.handle_id)
    {
        ESL_DEBUG_PRINT(1, "Possible leak. Invalid handle_id %x for idx %d (should be %x)\n",
                        unsigned(entry ? entry->id.handle_id : -1), int(id.idx), unsigned(id.handle_id));
        return false;
    }
    // Must precede the reset, since ready_ holds a raw pointer to the entry.
    unqueue(*entry);
    events_[id.idx].reset();
    return true;
}

QJN_Socket_Event_Pool::Ready QJN_Socket_Event_Pool::take_ready()
{
    std::lock_guard<ESL_Thread_Condition> guard(condition_);
    while (!ready_.empty())
    {
        Entry& entry = *ready_.front();
        unqueue(entry);
        // modify may have narrowed watched since the entry was queued, so nothing may be left to
        // report. With pending 3 and watched 2, this returns 2 and leaves 1 pending.
        const int events = entry.pending & (entry.watched | EVENT_CLOSED);
        if (events == 0)
            continue;
        entry.pending &= ~events;
        return Ready{entry.id, events};
    }
    return Ready{};
}

bool QJN_Socket_Event_Pool::has_ready()
{
    std::lock_guard<ESL_Thread_Condition> guard(condition_);
    return !ready_.empty();
}

void QJN_Socket_Event_Pool::wait_ready()
{
    std::lock_guard<ESL_Thread_Condition> guard(condition_);
    ++waiting_;
    // Tested again after each wake-up, as another thread may have emptied the list.
    while (ready_.empty() && !stopping_)
        condition_.wait();
    --waiting_;
}

void QJN_Socket_Event_Pool::stop()
{
    std::lock_guard<ESL_Thread_Condition> guard(condition_);
    stopping_ = true;
    condition_.broadcast();
}

bool QJN_Socket_Event_Pool::stopping()
{
    std::lock_guard<ESL_Thread_Condition> guard(condition_);
    return stopping_;
}
