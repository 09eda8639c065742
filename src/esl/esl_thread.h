// A named thread of the program's own: the system thread exists from the
// constructor, runs the body execute() after start(), and stops cooperatively.
#pragma once

#include <functional>
#include <pthread.h>

#include "esl/esl_sync.h"

struct ESL_Thread_Record;

class ESL_Thread
{
public:
    enum State
    {
        ts_waiting = 0,
        ts_running = 1,
        ts_stopping = 2,
        ts_stopped = 3
    };

    static constexpr size_t max_name_length = 15;
    // The byte signal_stop_hook writes to the stop pipe.
    static constexpr unsigned char stop_byte = 0xEB;

    // Creates the stop pipe and the system thread, which waits for start().
    // Throws ESL_Exception when either cannot be created. Names are cut to 15 characters.
    explicit ESL_Thread(const char* name);
    // A started thread must have stopped first; a stopped one not yet joined is joined here.
    virtual ~ESL_Thread();
    ESL_Thread(const ESL_Thread&) = delete;
    ESL_Thread& operator=(const ESL_Thread&) = delete;

    void start();
    // Asks the body to end; never waits for it.
    void stop();
    void stop_and_join();
    void join();
    void stop_join_and_delete();
    // The object deletes itself once its body has returned; the caller must
    // not touch it afterwards. Allowed on a running thread, or by the thread itself.
    void detach_and_stop();

    bool is_stopping();
    // Not for self-deleting threads, which may be gone by the time it is asked.
    bool is_stopped();

    const char* name() const { return name_; }
    pthread_t id() const { return id_; }
    // The body adds it to its poll set; it becomes readable when a stop is requested.
    int stop_pipe_fd() const { return stop_pipe_[0]; }

    // Real-time (SCHED_FIFO) priority of this thread.
    void set_priority(int priority);
    int get_priority();
    static int min_priority();
    static int max_priority();

    // For tests: runs on every new thread just before its first look at its
    // state (before it registers with the manager), so a test can hold a
    // thread there and make a stop or a shut-down come first. An empty
    // function removes it. Returns once no thread runs the hook it replaced,
    // so whatever that hook refers to may go then; the caller must have let
    // the threads that hook holds go first.
    static void set_first_look_hook(std::function<void(ESL_Thread&)> hook);

protected:
    virtual void execute() = 0;
    // Wakes the body: a byte on the stop pipe for poll loops, and SIGCONT,
    // which interrupts a blocking call. Also runs when the stop comes before
    // the body ever ran, so a subclass releases here whatever others may be
    // waiting on, not only at the end of execute().
    virtual void signal_stop_hook();

private:
    static void* thread_entry(void* arg);
    static void prepare_signals();
    void open_stop_pipe();
    void run();
    void run_first_look_hook();
    void run_body();
    void finish();
    void request_stop();
    void join_system_thread();
    void assert_joinable();

    ESL_Thread_Condition condition_;
    pthread_t id_;
    char name_[max_name_length + 1];
    State state_;
    int stop_pipe_[2];
    bool auto_delete_;
    bool joined_;
    // stop() calls still running; a self-deleting thread waits for them to
    // return before it deletes itself.
    int stops_in_progress_;
    // This thread in the manager's list of live threads.
    ESL_Thread_Record* record_;
};
