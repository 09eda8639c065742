/*
 * Turns the channel end's non-blocking calls into blocking reads and writes with bounded waits. A
 * call takes io_mutex_, checks that no earlier call has failed, then repeats three steps: forget
 * the noted events, try the end, sleep until add_event notes a new one. The network thread only
 * sets bits and wakes the sleeper; the caller moves the bytes itself. An error of the end or a
 * time-out goes through fail, which marks the adapter invalid for good and throws.
 */
#include "qjnet/rpc/xrpc_qjn_socket_adapter.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>
#include <mutex>

#include "esl/esl_debug_group.h"
#include "qjnet/channels/qjn_socket_ptr.h"
#include "xrpc/xrpc_errors.h"

ESL_DEBUG_GROUP(qjn_client)

namespace {

using Guard = std::lock_guard<ESL_Thread_Mutex>;

constexpr const char* read_name = "XRPC_QJN_Socket_Adapter::read";
constexpr const char* read_exact_name = "XRPC_QJN_Socket_Adapter::read_exact";
constexpr const char* write_name = "XRPC_QJN_Socket_Adapter::write";

timespec deadline_after(int ms)
{
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += ms / 1000;
    deadline.tv_nsec += long(ms % 1000) * 1000000L;
    // A timespec needs tv_nsec below one billion: 1500 ms after 10.7 s gives 11 s and 1200000000
    // ns, which becomes 12 s and 200000000 ns.
    if (deadline.tv_nsec >= 1000000000L)
    {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    return deadline;
}

// The end counts in int, so a larger request is cut here; the callers' loops or the shorter
// returned count cover the rest.
size_t clipped(size_t n)
{
    return std::min<size_t>(n, INT_MAX);
}

} // namespace

XRPC_QJN_Socket_Adapter::XRPC_QJN_Socket_Adapter(QJN_Socket_Ptr* socket, int peer_timeout_ms)
    : socket_(socket), valid_(true), peer_timeout_ms_(peer_timeout_ms), events_(0)
{
    t_qjn_pool_id id;
    id.handle_id = socket->qjn_handle();
    socket_->set_event_pool(id, this);
}

XRPC_QJN_Socket_Adapter::~XRPC_QJN_Socket_Adapter()
{
    // Taken under the end's mutex: no event is on its way here afterwards.
    socket_->set_event_pool(t_qjn_pool_id{}, nullptr);
}

size_t XRPC_QJN_Socket_Adapter::read(void* destination, size_t n)
{
    Guard guard(io_mutex_);
    check_valid(read_name);
    return read_some(read_name, destination, n);
}

void XRPC_QJN_Socket_Adapter::read_exact(void* destination, size_t n)
{
    Guard guard(io_mutex_);
    check_valid(read_exact_name);
    char* next = static_cast<char*>(destination);
    for (size_t left = n; left > 0;)
    {
        const size_t count = read_some(read_exact_name, next, left);
        next += count;
        left -= count;
    }
}

void XRPC_QJN_Socket_Adapter::write(const void* source, size_t n)
{
    Guard guard(io_mutex_);
    check_valid(write_name);
    const char* next = static_cast<const char*>(source);
    for (size_t left = n; left > 0;)
    {
        // Cleared before the attempt, not after: an event that comes between a refused send and
        // the wait stays noted, so the wait returns at once instead of running to the time-out.
        forget_events();
        const int taken = socket_->send_nonblocking(next, clipped(left));
        if (taken < 0)
            fail(write_name, -taken);
        next += taken;
        left -= size_t(taken);
        if (left > 0 && !wait_for(EVENT_OUTPUT | EVENT_CLOSED))
        {
            ESL_DEBUG_PRINT(1, "M.%d, the peer took nothing for %d ms, closing the channel\n", socket_->qjn_handle(),
                            peer_timeout_ms_.load());
            socket_->close();
            fail(write_name, ETIMEDOUT);
        }
    }
}

size_t XRPC_QJN_Socket_Adapter::read_some(const char* where, void* destination, size_t n)
{
    if (n == 0)
        return 0;
    for (;;)
    {
        forget_events();
        const int count = socket_->recv_nonblocking(destination, clipped(n));
        if (count > 0)
            return size_t(count);
        // A count of 0 is reported as ENOTCONN and other negative counts as their error code; only
        // -EAGAIN leads to a wait.
        if (count != -EAGAIN)
            fail(where, count < 0 ? -count : ENOTCONN);
        if (!wait_for(EVENT_INPUT | EVENT_CLOSED))
        {
            ESL_DEBUG_PRINT(1, "M.%d, no answer for %d ms, closing the channel\n", socket_->qjn_handle(),
                            peer_timeout_ms_.load());
            socket_->close();
            fail(where, ETIMEDOUT);
        }
    }
}

void XRPC_QJN_Socket_Adapter::mark_sensitive()
{
    socket_->mark_sensitive();
}

bool XRPC_QJN_Socket_Adapter::is_valid()
{
    Guard guard(validity_mutex_);
    return valid_;
}

// Called for every delivery: a waiter is woken only by events it has not seen
// yet, and after the lock is let go, so it does not wake only to wait for it.
void XRPC_QJN_Socket_Adapter::add_event(const t_qjn_pool_id& id, int mask)
{
    std::unique_lock<ESL_Thread_Condition> guard(events_condition_);
    if ((events_ & mask) == mask)
        return;
    events_ |= mask;
    guard.unlock();
    events_condition_.broadcast();
}

void XRPC_QJN_Socket_Adapter::forget_events()
{
    std::lock_guard<ESL_Thread_Condition> guard(events_condition_);
    events_ = 0;
}

bool XRPC_QJN_Socket_Adapter::wait_for(int mask)
{
    // Set once per wait, so wake-ups for events outside the mask do not extend it. The next wait
    // gets a fresh deadline, so a slow but steady peer is not cut off.
    const timespec deadline = deadline_after(peer_timeout_ms_);
    std::lock_guard<ESL_Thread_Condition> guard(events_condition_);
    // A spin first: an answer or returned window usually comes soon.
    for (ESL_Spin_Then_Wait waiter(events_condition_); (events_ & mask) == 0;)
    {
        // An event may be noted just as the time runs out, so the mask is looked at once more.
        if (!waiter.wait_until(deadline))
            return (events_ & mask) != 0;
    }
    return true;
}

void XRPC_QJN_Socket_Adapter::fail(const char* where, int code)
{
    {
        // A mutex of its own lets is_valid answer while a read or write holds io_mutex_ through a
        // long wait.
        Guard guard(validity_mutex_);
        valid_ = false;
    }
    throw_comm_error(where, code);
}

void XRPC_QJN_Socket_Adapter::check_valid(const char* where)
{
    if (!is_valid())
        throw_comm_error(where, ENOTCONN);
}
