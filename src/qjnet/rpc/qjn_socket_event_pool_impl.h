// The event pool of the RPC server over channels: channel ends report their
// events into it from the network thread, and the leading worker takes the
// ends that are ready, one at a time, from its ready list.
#pragma once

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "esl/esl_string.h"
#include "esl/esl_sync.h"
#include "qjnet/rpc/qjn_socket_event_pool.h"

class QJN_Socket_Event_Pool : public QJN_Socket_Event_Pool_Base
{
public:
    // An end with events to handle; none when handle_id is -1.
    struct Ready
    {
        t_qjn_pool_id id;
        int events = 0;
    };

    QJN_Socket_Event_Pool() = default;
    ~QJN_Socket_Event_Pool() override;
    QJN_Socket_Event_Pool(const QJN_Socket_Event_Pool&) = delete;
    QJN_Socket_Event_Pool& operator=(const QJN_Socket_Event_Pool&) = delete;

    // Any thread: notes events of the end, queueing it once it is ready.
    void add_event(const t_qjn_pool_id& id, int mask) override;

    // A new entry for the handle, watching nothing, in the first free slot.
    t_qjn_pool_id add_entry(int handle_id);
    // Sets what the entry watches; it is queued when it is now ready.
    void modify(const t_qjn_pool_id& id, int watched);
    // Forgets the entry; false (logged) when the slot holds another handle.
    bool remove_entry(const t_qjn_pool_id& id);

    // The next ready end, its taken events cleared from the pending ones.
    Ready take_ready();
    // Waits while nothing is ready and no stop was requested.
    void wait_ready();
    // Whether an end is ready now.
    bool has_ready();
    // Called, without the pool's lock, when an end becomes ready while no
    // thread waits in wait_ready. Set before the pool is in use.
    void set_unattended_hook(std::function<void()> hook) { unattended_hook_ = std::move(hook); }
    // Wakes every waiter for good.
    void stop();
    bool stopping();

    static ESL_String id_text(const t_qjn_pool_id& id);

private:
    struct Entry
    {
        t_qjn_pool_id id;
        int pending = 0;
        int watched = 0;
        bool queued = false;
        std::list<Entry*>::iterator link;
    };

    Entry* entry_of(const t_qjn_pool_id& id);
    static bool is_ready(const Entry& entry);
    // True when the entry made the ready list non-empty: a waiter is to be woken.
    bool queue_if_ready(Entry& entry);
    // Wakes the waiting worker after letting the lock go, so that it does not
    // wake only to wait for the lock; calls the unattended hook when none waits.
    void wake_after(std::unique_lock<ESL_Thread_Condition>& guard);
    void unqueue(Entry& entry);

    // Its own mutex guards every field.
    ESL_Thread_Condition condition_;
    std::vector<std::unique_ptr<Entry>> events_;
    std::list<Entry*> ready_;
    bool stopping_ = false;
    // Threads in wait_ready.
    int waiting_ = 0;
    std::function<void()> unattended_hook_;
};
