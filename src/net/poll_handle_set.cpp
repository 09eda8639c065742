/*
 * Keeps an array of poll() entries whose first element is the read end of a pipe, so index 0
 * doubles as "not found" and "no current entry". A wait drops marked entries, polls a copy with
 * the mutex released, stores the results and stands on the first ready entry; next() walks on from
 * there. Other threads may add, remove or change entries meanwhile, which reaches poll() at the
 * following wait, and signal() ends the present one. The mutex has to be recursive, because
 * modify() calls modify_curr() while holding it.
 */
#include "net/poll_handle_set.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"
#include "esl/esl_exception.h"

ESL_DEBUG_GROUP(poll_hs)

namespace {

typedef std::lock_guard<ESL_Thread_Mutex> Guard;

const size_t k_initial_growth_step = 16;
const unsigned char k_wake_byte = 0xEB;

// IO_ERROR has no event to ask for: poll() reports errors and hang-ups unasked.
short events_of(unsigned long mask)
{
    short events = 0;
    if (mask & IO_Handle_Set::IO_INPUT)
        events |= POLLIN;
    if (mask & IO_Handle_Set::IO_OUTPUT)
        events |= POLLOUT;
    return events;
}

// Serves both for results and for the watched events; the latter come from events_of() and so
// yield input and output alone.
unsigned long mask_of(short events)
{
    unsigned long mask = 0;
    if (events & POLLIN)
        mask |= IO_Handle_Set::IO_INPUT;
    if (events & POLLOUT)
        mask |= IO_Handle_Set::IO_OUTPUT;
    if (events & (POLLERR | POLLHUP | POLLNVAL))
        mask |= IO_Handle_Set::IO_ERROR;
    return mask;
}

} // namespace

Poll_Handle_Set::Poll_Handle_Set(size_t expected_count)
    : growth_step_(k_initial_growth_step), current_(0), ready_(0), deleted_(0)
{
    // Both ends are non-blocking: drain_pipe() reads until nothing is left, which would hang on a
    // blocking pipe, and signal() must not stall on a full pipe while it holds the mutex.
    int ends[2];
    if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) < 0)
    {
        // Saved at once, since logging may change errno.
        const int error = errno;
        ESL_DEBUG_PRINT(0, "pipe() failed, error %d (%s)\n", error, strerror(error));
        throw ESL_Exception("pipe() failed");
    }
    pipe_read_ = ends[0];
    pipe_write_ = ends[1];
    entries_.reserve(expected_count + 1);
    // The pipe has to be the first entry and stay there; find(), clear() and the purge start
    // behind it.
    entries_.push_back(pollfd{pipe_read_, POLLIN, 0});
}

// Closes the pipe alone. The descriptors that were added belong to the callers and stay open.
Poll_Handle_Set::~Poll_Handle_Set()
{
    ::close(pipe_read_);
    ::close(pipe_write_);
}

int Poll_Handle_Set::add(int descriptor, unsigned long mask)
{
    Guard guard(mutex_);
    ESL_DEBUG_PRINT(3, "add(%d, 0x%08lx)\n", descriptor, mask);
    // Grows by a step that doubles, 16, then 32, then 64: from a full array of 4 the room goes to
    // at least 20, then to at least 52. Duplicates are not looked for; find() meets the earlier
    // entry.
    if (entries_.size() == entries_.capacity())
    {
        entries_.reserve(entries_.capacity() + growth_step_);
        growth_step_ *= 2;
    }
    entries_.push_back(pollfd{descriptor, events_of(mask), 0});
    return 0;
}

size_t Poll_Handle_Set::find(int descriptor) const
{
    // Marked entries hold -1, so a negative descriptor would match one of them.
    if (descriptor < 0)
        return 0;
    for (size_t i = 1; i < entries_.size(); ++i)
        if (entries_[i].fd == descriptor)
            return i;
    return 0;
}

// Keeps the entry in place so that indexes, current_ among them, stay valid during a walk. With
// its results cleared the walk skips it, and if it was the current one, curr() gives -1 while
// next() still goes on from its position. Call it once per entry, or deleted_ no longer matches
// the array.
void Poll_Handle_Set::mark_deleted(size_t index)
{
    entries_[index].fd = -1;
    entries_[index].events = 0;
    entries_[index].revents = 0;
    ++deleted_;
}

int Poll_Handle_Set::remove(int descriptor)
{
    Guard guard(mutex_);
    ESL_DEBUG_PRINT(3, "remove(%d)\n", descriptor);
    const size_t index = find(descriptor);
    if (index == 0)
        ESL_DEBUG_PRINT(1, "remove, %d not found\n", descriptor);
    else
        mark_deleted(index);
    return 0;
}

int Poll_Handle_Set::clear()
{
    Guard guard(mutex_);
    ESL_DEBUG_PRINT(3, "clear()\n");
    // Skips entries already marked, which must not be counted twice, and leaves the pipe so that
    // signal() still works.
    for (size_t i = 1; i < entries_.size(); ++i)
        if (entries_[i].fd >= 0)
            mark_deleted(i);
    return 0;
}

// Changes the entry but not the copy a running poll() works on, so a thread already waiting needs
// a signal() to take the new mask up.
void Poll_Handle_Set::set_watch(size_t index, unsigned long mask)
{
    entries_[index].events = events_of(mask);
}

int Poll_Handle_Set::modify(int descriptor, unsigned long mask)
{
    Guard guard(mutex_);
    const size_t index = find(descriptor);
    // The test for 0 is needed because "not found" and "no current entry" are both 0 and would
    // compare equal.
    if (index != 0 && index == current_)
        return modify_curr(mask);
    ESL_DEBUG_PRINT(4, "modify(%d, 0x%08lx)\n", descriptor, mask);
    if (index == 0)
        ESL_DEBUG_PRINT(1, "modify, %d not found\n", descriptor);
    else
        set_watch(index, mask);
    return 0;
}

int Poll_Handle_Set::modify(int descriptor, unsigned long set_mask, unsigned long clear_mask)
{
    Guard guard(mutex_);
    const size_t index = find(descriptor);
    if (index != 0 && index == current_)
        return modify_curr(set_mask, clear_mask);
    ESL_DEBUG_PRINT(4, "modify(%d, 0x%08lx, 0x%08lx)\n", descriptor, set_mask, clear_mask);
    if (index == 0)
        ESL_DEBUG_PRINT(1, "modify, %d not found\n", descriptor);
    else
        set_watch(index, (mask_of(entries_[index].events) | set_mask) & ~clear_mask);
    return 0;
}

unsigned long Poll_Handle_Set::io_mask(int descriptor)
{
    Guard guard(mutex_);
    ESL_DEBUG_PRINT(4, "io_mask(%d)\n", descriptor);
    const size_t index = find(descriptor);
    if (index == 0)
    {
        ESL_DEBUG_PRINT(1, "io_mask, %d not found\n", descriptor);
        return 0;
    }
    return mask_of(entries_[index].revents);
}

// Moves the later entries forward, so indexes change; wait() calls it just before it resets
// current_. The count of entries dropped must match deleted_, which the assertion checks.
void Poll_Handle_Set::purge_deleted()
{
    if (!deleted_)
        return;
    ESL_DEBUG_PRINT(4, "purge %zu deleted\n", deleted_);
    const auto first_deleted =
        std::remove_if(entries_.begin() + 1, entries_.end(), [](const pollfd& entry) { return entry.fd < 0; });
    deleted_ -= size_t(entries_.end() - first_deleted);
    entries_.erase(first_deleted, entries_.end());
    ESL_ASSERT(!deleted_);
}

// Polls a copy of the entries with the mutex released, then hands the
// results to the entries that still hold the same descriptor: an entry
// removed meanwhile reports nothing. Called and returns with the mutex held.
int Poll_Handle_Set::poll_snapshot(int timeout_ms)
{
    // Between here and the second lock, others may append or mark entries but the array is not
    // compacted, so position i means the same in both arrays. This relies on one thread waiting at
    // a time, and on the mutex being held just once, or unlock() would not let others in.
    polled_.assign(entries_.begin(), entries_.end());
    mutex_.unlock();
    const int ready = ::poll(polled_.data(), polled_.size(), timeout_ms);
    // Kept across lock(), which may change errno before wait() reads it.
    const int error = errno;
    mutex_.lock();
    if (ready <= 0)
    {
        errno = error;
        return ready;
    }
    for (size_t i = 0; i < polled_.size(); ++i)
        if (entries_[i].fd == polled_[i].fd)
            entries_[i].revents = polled_[i].revents;
    return ready;
}

int Poll_Handle_Set::wait(int timeout_ms)
{
    Guard guard(mutex_);
    ESL_DEBUG_PRINT(4, "wait\n");
    purge_deleted();
    current_ = 0;
    ready_ = 0;
    for (pollfd& entry : entries_)
        entry.revents = 0;

    // The count includes the pipe and entries removed during the poll. If too high, it does no
    // harm to the walk, which stops at the end of the array.
    const int ready = poll_snapshot(timeout_ms);
    if (ready < 0)
        return -errno;
    if (ready == 0)
    {
        ESL_ASSERT(timeout_ms >= 0);
        return -ETIMEDOUT;
    }
    // The pipe is taken off the count, so a signal on its own returns 0 with no current entry,
    // distinct from -ETIMEDOUT. With the pipe and two sockets ready, the result is 2.
    if (entries_[0].revents)
    {
        ESL_DEBUG_PRINT(4, "wait, notify received\n");
        drain_pipe();
        entries_[0].revents = 0;
        ready_ = size_t(ready) - 1;
        if (ready > 1)
            move_to_next_ready();
        return ready - 1;
    }
    ready_ = size_t(ready);
    move_to_next_ready();
    return ready;
}

void Poll_Handle_Set::drain_pipe()
{
    // Reads up to 64 bytes at a time until the pipe is empty, so several signals cost one wake-up.
    unsigned char bytes[64];
    while (::read(pipe_read_, bytes, sizeof bytes) > 0)
    {}
}

bool Poll_Handle_Set::move_to_next_ready()
{
    // ready_ counts the entries still to visit and spares a scan of the rest once it is 0. After a
    // wait with 2 ready it is 1, the first next() makes it 0, and the second returns false. The
    // end resets current_, so curr() then gives -1.
    if (ready_ != 0)
    {
        --ready_;
        for (size_t i = current_ + 1; i < entries_.size(); ++i)
            if (entries_[i].revents)
            {
                current_ = i;
                return true;
            }
    }
    current_ = 0;
    ready_ = 0;
    return false;
}

int Poll_Handle_Set::signal()
{
    Guard guard(mutex_);
    ESL_DEBUG_PRINT(4, "signal()\n");
    // Gives 1 when the byte was written and -1 when not, for example on a full pipe, where a
    // wake-up is pending anyway. The mutex is free during poll(), so this does not wait for the
    // waiter.
    return int(::write(pipe_write_, &k_wake_byte, 1));
}

bool Poll_Handle_Set::next()
{
    Guard guard(mutex_);
    return move_to_next_ready();
}

int Poll_Handle_Set::curr()
{
    Guard guard(mutex_);
    return current_ ? entries_[current_].fd : -1;
}

unsigned long Poll_Handle_Set::curr_io_mask()
{
    Guard guard(mutex_);
    return current_ ? mask_of(entries_[current_].revents) : 0;
}

unsigned long Poll_Handle_Set::curr_io_watch_mask()
{
    Guard guard(mutex_);
    return current_ ? mask_of(entries_[current_].events) : 0;
}

int Poll_Handle_Set::modify_curr(unsigned long mask)
{
    Guard guard(mutex_);
    if (!current_)
        return 0;
    ESL_DEBUG_PRINT(4, "modify_curr(%d, 0x%08lx)\n", entries_[current_].fd, mask);
    set_watch(current_, mask);
    return 0;
}

int Poll_Handle_Set::modify_curr(unsigned long set_mask, unsigned long clear_mask)
{
    Guard guard(mutex_);
    if (!current_)
        return 0;
    ESL_DEBUG_PRINT(4, "modify_curr(%d, 0x%08lx, 0x%08lx)\n", entries_[current_].fd, set_mask, clear_mask);
    set_watch(current_, (mask_of(entries_[current_].events) | set_mask) & ~clear_mask);
    return 0;
}

size_t Poll_Handle_Set::size()
{
    Guard guard(mutex_);
    return entries_.size();
}

size_t Poll_Handle_Set::capacity()
{
    Guard guard(mutex_);
    return entries_.capacity();
}

std::unique_ptr<IO_Handle_Set> create_poll_handle_set(size_t expected_count)
{
    return std::make_unique<Poll_Handle_Set>(expected_count);
}
