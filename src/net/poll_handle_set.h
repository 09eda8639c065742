// The poll() form of IO_Handle_Set, woken from other threads through a
// self-pipe. Removals only mark entries; each wait compacts the array once.
#pragma once

#include <cstddef>
#include <memory>
#include <poll.h>
#include <vector>

#include "esl/esl_sync.h"
#include "net/io_handle_set.h"

class Poll_Handle_Set : public IO_Handle_Set
{
public:
    // Room for the wake-up pipe and expected_count descriptors; throws
    // ESL_Exception when the pipe cannot be made.
    explicit Poll_Handle_Set(size_t expected_count);
    ~Poll_Handle_Set() override;
    Poll_Handle_Set(const Poll_Handle_Set&) = delete;
    Poll_Handle_Set& operator=(const Poll_Handle_Set&) = delete;

    int add(int descriptor, unsigned long mask) override;
    int remove(int descriptor) override;
    int clear() override;
    int modify(int descriptor, unsigned long mask) override;
    int modify(int descriptor, unsigned long set_mask, unsigned long clear_mask) override;
    unsigned long io_mask(int descriptor) override;
    int wait(int timeout_ms) override;
    int signal() override;
    bool next() override;
    int curr() override;
    unsigned long curr_io_mask() override;
    unsigned long curr_io_watch_mask() override;
    int modify_curr(unsigned long mask) override;
    int modify_curr(unsigned long set_mask, unsigned long clear_mask) override;

    // Entries held, the pipe and marked ones included, and the room for them.
    size_t size();
    size_t capacity();

private:
    // Index of the first live entry for the descriptor after the pipe, or 0.
    size_t find(int descriptor) const;
    void purge_deleted();
    int poll_snapshot(int timeout_ms);
    void drain_pipe();
    bool move_to_next_ready();
    void mark_deleted(size_t index);
    void set_watch(size_t index, unsigned long mask);

    ESL_Thread_Mutex mutex_;
    int pipe_read_;
    int pipe_write_;
    std::vector<pollfd> entries_;
    // What poll() works on while the mutex is released, so that other
    // threads' modify() never touches memory the kernel is reading.
    std::vector<pollfd> polled_;
    size_t growth_step_;
    size_t current_;
    size_t ready_;
    size_t deleted_;
};

// A new poll set with room for expected_count descriptors.
std::unique_ptr<IO_Handle_Set> create_poll_handle_set(size_t expected_count);
