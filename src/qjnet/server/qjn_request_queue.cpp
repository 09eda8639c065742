/*
 * Carries requests from other threads to the server's thread and the answers back, under one mutex
 * that is also the condition senders wait on. A request gets its serial on entry, process() takes
 * it from the front, and send() picks out the answer with that serial. After close() nothing
 * enters the queue.
 */
#include "qjnet/server/qjn_request_queue.h"

#include <cerrno>
#include <mutex>

#include "esl/esl_assert.h"
#include "qjnet/server/qjn_handle.h"

const intptr_t QJN_Request_Queue::closed_answer = -ENOTCONN;

int QJN_Request_Queue::append(t_extern_req& request, bool wake)
{
    // Serials run from 1 to 0x7FFFFFFF: the request that gets 0x7FFFFFFF sets the counter back to
    // 0, so the next gets 1 and the signed counter never overflows.
    request.serial = ++last_serial_;
    if (last_serial_ == 0x7FFFFFFF)
        last_serial_ = 0;
    int serial = request.serial;
    requests_.push_back(std::move(request));
    pending_.store(true, std::memory_order_release);
    if (wake)
        wake_();
    return serial;
}

bool QJN_Request_Queue::post(t_extern_req request, bool wake)
{
    std::lock_guard<ESL_Thread_Condition> guard(condition_);
    if (closed_)
    {
        give_up(request);
        return false;
    }
    append(request, wake);
    return true;
}

// The answer comes from process() or close(), so a call on the thread that runs process() would
// wait for itself.
intptr_t QJN_Request_Queue::send(t_extern_req request)
{
    std::lock_guard<ESL_Thread_Condition> guard(condition_);
    if (closed_)
    {
        give_up(request);
        return closed_answer;
    }
    int serial = append(request, true);
    for (;;)
    {
        for (auto it = answers_.begin(); it != answers_.end(); ++it)
        {
            if (it->serial != serial)
                continue;
            intptr_t result = it->result;
            answers_.erase(it);
            return result;
        }
        condition_.wait();
    }
}

void QJN_Request_Queue::process(const std::function<bool(t_extern_req&, intptr_t&)>& carry_out)
{
    if (!pending())
        return;
    std::lock_guard<ESL_Thread_Condition> guard(condition_);
    bool answered = false;
    while (!requests_.empty())
    {
        t_extern_req request = std::move(requests_.front());
        requests_.pop_front();
        intptr_t result = 0;
        // The request is already moved out of the deque, so others may append while carry_out runs
        // without the mutex.
        condition_.unlock();
        bool has_answer = carry_out(request, result);
        condition_.lock();
        if (has_answer)
        {
            answers_.push_back({request.serial, request.code, result});
            answered = true;
        }
    }
    if (answered)
        condition_.broadcast();
    pending_.store(false, std::memory_order_release);
}

void QJN_Request_Queue::close()
{
    std::lock_guard<ESL_Thread_Condition> guard(condition_);
    closed_ = true;
    for (t_extern_req& request : requests_)
    {
        give_up(request);
        answers_.push_back({request.serial, request.code, closed_answer});
    }
    requests_.clear();
    pending_.store(false, std::memory_order_release);
    condition_.broadcast();
}

void QJN_Request_Queue::give_up(t_extern_req& request)
{
    if (request.handle)
    {
        // Whoever added the handle gave its reference away.
        request.handle->shutdown();
        request.handle->release();
        // With the pointer cleared, a second call finds nothing to release.
        request.handle = nullptr;
    }
}
