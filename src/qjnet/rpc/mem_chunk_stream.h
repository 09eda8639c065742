// A byte queue in a chain of fixed-size chunks: grows without moving stored
// bytes and hands out its first contiguous run for writing to a socket. Every
// chunk is accounted with the process-wide chunk monitor. Not locked: its
// owner guards it.
#pragma once

#include <atomic>
#include <cstddef>

class t_mem_chunk_monitor;

class mem_chunk_stream
{
public:
    // Needs the process-wide monitor (fatal when there is none); throws
    // Socket_Error (ENOTCONN) when the monitor declines the first chunk.
    explicit mem_chunk_stream(size_t chunk_size);
    ~mem_chunk_stream();
    mem_chunk_stream(const mem_chunk_stream&) = delete;
    mem_chunk_stream& operator=(const mem_chunk_stream&) = delete;

    // Appends the bytes; returns length, or -1 when the monitor refused a
    // further chunk (the bytes copied up to then stay queued).
    int write(const void* data, size_t length);
    // Copies and removes up to length bytes; returns the count.
    size_t read(void* buffer, size_t length);
    // Removes up to length bytes without copying; returns the count.
    size_t consume(size_t length);
    // The same, zeroing the removed bytes in place: they held a secret.
    size_t consume_wiping(size_t length);
    // The first unread byte and the unread bytes after it in the same chunk
    // (0 when empty); removes nothing.
    const char* peek(size_t& contiguous) const;
    // Copies up to length unread bytes from the front, across chunks, and
    // removes nothing; returns the count.
    size_t copy_front(void* buffer, size_t length) const;

    // From now on every chunk is wiped when emptied or freed: the bytes
    // queued have held a secret. Any thread may call it.
    void wipe_when_done() { wipe_.store(true, std::memory_order_relaxed); }

    size_t size() const { return size_; }
    size_t allocated() const { return allocated_; }
    size_t chunk_size() const { return chunk_size_; }

private:
    struct Chunk;

    Chunk* new_chunk();
    void append_chunk();
    size_t take(char* destination, size_t length, bool wipe);
    void drop_empty_head();
    void free_chunk(Chunk* chunk);

    t_mem_chunk_monitor* monitor_;
    Chunk* head_;
    Chunk* tail_;
    size_t chunk_size_;
    size_t size_;
    size_t allocated_;
    std::atomic<bool> wipe_{false};
};
