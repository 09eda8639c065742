/*
 * Runs worker threads of which one at a time holds the leadership, while the others process events
 * or wait on condition_. Each thread enters run_worker through Worker::execute, takes a free
 * leadership under the lock and calls handle_events through lead with the lock released. The
 * handler hands the leadership on or keeps it through its processing, and run_worker reads the
 * outcome from the shared leader fields. stop wakes, joins and deletes the workers.
 */
#include "esl/esl_lf_thread_pool.h"

#include <exception>
#include <mutex>

#include "esl/esl_assert.h"
#include "esl/esl_exception.h"
#include "esl/esl_os.h"
#include "esl/esl_thread.h"

class ESL_LF_Thread_Pool_Manager::Worker : public ESL_Thread
{
public:
    Worker(ESL_LF_Thread_Pool_Manager& pool, unsigned index) : ESL_Thread(worker_name), pool_(pool), index_(index) {}

    unsigned index() const { return index_; }

protected:
    void execute() override { pool_.run_worker(*this); }

private:
    ESL_LF_Thread_Pool_Manager& pool_;
    const unsigned index_;
};

ESL_LF_Thread_Pool_Manager::ESL_LF_Thread_Pool_Manager(unsigned thread_count)
    : leader_present_(false), leader_index_(0), stopping_(0)
{
    ESL_ASSERT(thread_count);
    workers_.reserve(thread_count);
    for (unsigned i = 0; i < thread_count; ++i)
        workers_.push_back(new Worker(*this, i));
}

ESL_LF_Thread_Pool_Manager::~ESL_LF_Thread_Pool_Manager()
{
    workers_.clear();
}

void ESL_LF_Thread_Pool_Manager::start()
{
    for (size_t i = 0; i < workers_.size(); ++i)
        workers_[i]->start();
}

void ESL_LF_Thread_Pool_Manager::stop()
{
    // The flag and on_stop come first so that a leader waiting in handle_events can return; the
    // join below waits for it.
    stopping_.store(1, std::memory_order_release);
    on_stop();
    {
        // Under the lock no follower can stand between its is_stopping test and its wait, where it
        // would miss the broadcast. The joins follow after the release, because an ending worker
        // needs the lock to leave run_worker.
        std::lock_guard<ESL_Thread_Condition> guard(condition_);
        for (size_t i = 0; i < workers_.size(); ++i)
            workers_[i]->stop();
        condition_.broadcast();
    }
    for (size_t i = 0; i < workers_.size(); ++i)
        workers_[i]->join();
    workers_.clear();
}

void ESL_LF_Thread_Pool_Manager::promote_new_leader()
{
    std::lock_guard<ESL_Thread_Condition> guard(condition_);
    leader_processing_ = false;
    leader_present_ = false;
    condition_.signal();
}

void ESL_LF_Thread_Pool_Manager::keep_leadership()
{
    std::lock_guard<ESL_Thread_Condition> guard(condition_);
    leader_processing_ = true;
}

void ESL_LF_Thread_Pool_Manager::promote_deferred()
{
    std::lock_guard<ESL_Thread_Condition> guard(condition_);
    // Only a leadership kept through processing is taken away; a leader still waiting for its
    // event holds on to it.
    if (!leader_processing_)
        return;
    leader_processing_ = false;
    leader_present_ = false;
    condition_.signal();
}

void ESL_LF_Thread_Pool_Manager::run_worker(Worker& worker)
{
    std::lock_guard<ESL_Thread_Condition> guard(condition_);
    bool leading = false;
    for (;;)
    {
        if (worker.is_stopping())
            break;
        if (!leading)
        {
            if (leader_present_)
            {
                condition_.wait();
                // A woken follower tests everything again: the worker that promoted may have come
                // back and taken the leadership first, or stop may have run.
                continue;
            }
            leader_present_ = true;
            leader_index_ = worker.index();
        }
        // The guard expects to own the lock on leaving, so this unlock needs the lock call after
        // lead, which catches whatever the handler throws.
        condition_.unlock();
        const int result = lead(worker.index());
        condition_.lock();
        // A leader that kept the leadership through its event, and was not
        // relieved meanwhile, leads on.
        leading = leader_processing_ && leader_present_ && leader_index_ == worker.index();
        // Clears the mark so that promote_deferred leaves this leader alone while it waits for its
        // next event.
        if (leading)
            leader_processing_ = false;
        if (result < 0)
            break;
    }
    // A worker that ends while still leading frees the place; otherwise the followers would wait
    // on without a leader.
    if (leading)
    {
        leader_present_ = false;
        condition_.signal();
    }
}

// Runs without the pool's lock. An escaping exception must not leave the pool
// without a leader, so it is logged here and the worker goes on serving.
int ESL_LF_Thread_Pool_Manager::lead(unsigned worker_index)
{
    try
    {
        return handle_events(worker_index);
    }
    catch (const ESL_Exception& e)
    {
        ESL_OS::warn("ESL_LF_Thread_Pool_Manager, worker %u, ESL exception in handle_events() - '%s'\n", worker_index,
                     e.message());
    }
    catch (const std::exception& e)
    {
        ESL_OS::warn("ESL_LF_Thread_Pool_Manager, worker %u, std::exception in handle_events() - '%s'\n", worker_index,
                     e.what());
    }
    catch (...)
    {
        ESL_OS::warn("ESL_LF_Thread_Pool_Manager, worker %u, unexpected exception in handle_events()\n", worker_index);
    }
    pass_on_failed_leadership(worker_index);
    return 0;
}

// A handler that threw before promoting still holds the leadership; one that
// promoted first does not, and another worker may lead already.
void ESL_LF_Thread_Pool_Manager::pass_on_failed_leadership(unsigned worker_index)
{
    std::lock_guard<ESL_Thread_Condition> guard(condition_);
    // If worker 2 promoted before it threw and worker 0 leads now, 0 differs from 2 and worker 0
    // keeps its place.
    if (leader_present_ && leader_index_ == worker_index)
    {
        leader_processing_ = false;
        leader_present_ = false;
        condition_.signal();
    }
}
