// N worker threads in the leader/followers pattern: one worker at a time, the
// leader, waits for an event in handle_events; it hands the leadership on
// before processing the event. Subclasses supply the events.
#pragma once

#include <atomic>

#include "esl/esl_pointer_vector.h"
#include "esl/esl_sync.h"

class ESL_LF_Thread_Pool_Manager
{
public:
    // The workers' threads exist from here and wait for start().
    explicit ESL_LF_Thread_Pool_Manager(unsigned thread_count);
    // Any remaining workers must not have been started (or stop() ran).
    virtual ~ESL_LF_Thread_Pool_Manager();
    ESL_LF_Thread_Pool_Manager(const ESL_LF_Thread_Pool_Manager&) = delete;
    ESL_LF_Thread_Pool_Manager& operator=(const ESL_LF_Thread_Pool_Manager&) = delete;

    void start();
    // Stops, joins and deletes every worker; a second call only sets the flag
    // and calls on_stop again.
    void stop();
    // The leader calls it once per event it has taken, before processing it.
    void promote_new_leader();
    // Instead of promote_new_leader, when no other event waits: the leader
    // keeps the leadership while it processes its event and leads on after
    // it, so that no follower wakes only to wait in its place. Until it is
    // done, promote_deferred hands the leadership on after all.
    void keep_leadership();
    // Any thread, when an event comes that nobody waits for: promotes a new
    // leader if the leader kept the leadership through its processing.
    void promote_deferred();

    // Set by stop(); handle_events watches it to end its waiting.
    bool stop_requested() const { return stopping_.load(std::memory_order_acquire) != 0; }

    // The name every worker thread carries.
    static constexpr const char* worker_name = "lftp_worker";

protected:
    // Waits for one event, calls promote_new_leader once it has taken it,
    // processes it and returns; a negative result ends the calling worker.
    virtual int handle_events(unsigned worker_index) = 0;
    // Called by stop() before the workers are stopped: wakes a waiting leader.
    virtual void on_stop() {}

private:
    class Worker;

    void run_worker(Worker& worker);
    int lead(unsigned worker_index);
    void pass_on_failed_leadership(unsigned worker_index);

    ESL_Thread_Condition condition_;
    // Guarded by condition_; leader_index_ is valid while leader_present_.
    bool leader_present_;
    unsigned leader_index_;
    // The leader processes its event still leading (keep_leadership).
    bool leader_processing_ = false;
    ESL_Pointer_Vector<Worker> workers_;
    std::atomic<int> stopping_;
};
