/*
 * Writes fill the tail chunk and reads drain the head, with a new chunk linked as soon as the tail
 * is full and a drained head freed or rewound at once. So the chain always has at least one chunk,
 * the tail always has room, and an unread count of zero in the head means the whole queue is
 * empty. The monitor is asked before a chunk is added and told when one is freed.
 */
#include "qjnet/rpc/mem_chunk_stream.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "esl/esl_assert.h"
#include "esl/esl_os.h"
#include "net/socket_error.h"
#include "qjnet/rpc/mem_chunk_monitor.h"
#include "xrpc/xrpc_wipe.h"

// Unread bytes lie in buffer_ from read_pos_ up to write_pos_, and read_pos_ <= write_pos_ <=
// capacity_ holds throughout. With capacity 8, read 3 and write 5, there are 2 bytes unread and 3
// of room; the 3 already read are not reused until the chunk is rewound.
struct mem_chunk_stream::Chunk
{
    Chunk* next_;
    char* buffer_;
    size_t capacity_;
    size_t read_pos_;
    size_t write_pos_;

    size_t unread() const { return write_pos_ - read_pos_; }
    size_t room() const { return capacity_ - write_pos_; }
};

mem_chunk_stream::mem_chunk_stream(size_t chunk_size)
    : monitor_(t_mem_chunk_monitor::instance()), head_(nullptr), tail_(nullptr), chunk_size_(chunk_size), size_(0),
      allocated_(0)
{
    t_mem_chunk_monitor* instance_ = monitor_;
    ESL_ASSERT(instance_);
    ESL_ASSERT(chunk_size_ > 0);
    monitor_->attach(this);
    if (!monitor_->reg_alloc(this, chunk_size_))
    {
        // The destructor does not run when a constructor throws, so the attach is undone here.
        monitor_->detach(this);
        throw Socket_Error(ENOTCONN, "Declined to allocate mem_chunk(%lu)", static_cast<unsigned long>(chunk_size_));
    }
    head_ = tail_ = new_chunk();
    allocated_ = chunk_size_;
}

mem_chunk_stream::~mem_chunk_stream()
{
    while (Chunk* chunk = head_)
    {
        head_ = chunk->next_;
        free_chunk(chunk);
    }
    monitor_->detach(this);
}

// The chunk header and its buffer in one block.
mem_chunk_stream::Chunk* mem_chunk_stream::new_chunk()
{
    Chunk* chunk = static_cast<Chunk*>(ESL_OS::alloc(sizeof(Chunk) + chunk_size_));
    chunk->next_ = nullptr;
    // chunk + 1 is the first byte past the header, so one free releases both.
    chunk->buffer_ = reinterpret_cast<char*>(chunk + 1);
    chunk->capacity_ = chunk_size_;
    chunk->read_pos_ = 0;
    chunk->write_pos_ = 0;
    return chunk;
}

void mem_chunk_stream::append_chunk()
{
    Chunk* chunk = new_chunk();
    ESL_ASSERT(!tail_->next_);
    tail_->next_ = chunk;
    tail_ = chunk;
    allocated_ += chunk_size_;
}

int mem_chunk_stream::write(const void* data, size_t length)
{
    // The result is an int: callers never queue 2 GiB at once.
    ESL_ASSERT(length <= static_cast<size_t>(INT_MAX));
    const char* bytes = static_cast<const char*>(data);
    size_t left = length;
    bool refused = false;
    // Each pass copies at least one byte because the tail has room on entry. With empty 4-byte
    // chunks, writing 10 bytes copies 4, 4 and 2 and appends two chunks; writing exactly 4 still
    // appends one, left empty.
    while (left > 0 && !refused)
    {
        size_t n = std::min(left, tail_->room());
        std::memcpy(tail_->buffer_ + tail_->write_pos_, bytes, n);
        tail_->write_pos_ += n;
        size_ += n;
        bytes += n;
        left -= n;
        if (tail_->room() == 0)
        {
            // The tail always keeps room for one more byte, so a chunk is
            // added even when the monitor objects; the write stops there.
            refused = !monitor_->record_alloc(this, chunk_size_);
            append_chunk();
        }
    }
    return refused ? -1 : static_cast<int>(length);
}

size_t mem_chunk_stream::read(void* buffer, size_t length)
{
    return take(static_cast<char*>(buffer), length, false);
}

size_t mem_chunk_stream::consume(size_t length)
{
    return take(nullptr, length, false);
}

size_t mem_chunk_stream::consume_wiping(size_t length)
{
    return take(nullptr, length, true);
}

// Shared by read and both consume calls; a null destination skips the copy. The copy must come
// before the wipe, and both before read_pos_ moves, since they locate the run by it.
size_t mem_chunk_stream::take(char* destination, size_t length, bool wipe)
{
    size_t taken = 0;
    while (taken < length)
    {
        size_t run = head_->unread();
        // Chunks between head and tail are full, so an empty head can only be the sole chunk, and
        // nothing is left to take.
        if (run == 0)
            break;
        size_t n = std::min(run, length - taken);
        if (destination)
            std::memcpy(destination + taken, head_->buffer_ + head_->read_pos_, n);
        if (wipe)
            xrpc_wipe(head_->buffer_ + head_->read_pos_, n);
        head_->read_pos_ += n;
        size_ -= n;
        taken += n;
        if (head_->unread() == 0)
            drop_empty_head();
    }
    return taken;
}

// An emptied head is freed when another chunk follows; the only chunk is
// rewound instead, so the chain is never empty.
void mem_chunk_stream::drop_empty_head()
{
    Chunk* chunk = head_;
    if (!chunk->next_)
    {
        // The wipe runs up to write_pos_, which also covers bytes read earlier, so it must precede
        // the reset that loses that extent.
        if (wipe_.load(std::memory_order_relaxed))
            xrpc_wipe(chunk->buffer_, chunk->write_pos_);
        chunk->read_pos_ = chunk->write_pos_ = 0;
        return;
    }
    head_ = chunk->next_;
    free_chunk(chunk);
}

void mem_chunk_stream::free_chunk(Chunk* chunk)
{
    if (wipe_.load(std::memory_order_relaxed))
        xrpc_wipe(chunk->buffer_, chunk->write_pos_);
    // Lowered before the monitor is told, so its log shows what the stream still holds; capacity_
    // is read before the block is freed.
    allocated_ -= chunk->capacity_;
    monitor_->reg_free(this, chunk->capacity_);
    ESL_OS::free(chunk);
}

const char* mem_chunk_stream::peek(size_t& contiguous) const
{
    contiguous = head_->unread();
    return head_->buffer_ + head_->read_pos_;
}

size_t mem_chunk_stream::copy_front(void* buffer, size_t length) const
{
    char* destination = static_cast<char*>(buffer);
    size_t copied = 0;
    // A request longer than the queue ends at the null next_, and an empty tail just adds 0 bytes.
    for (const Chunk* chunk = head_; chunk && copied < length; chunk = chunk->next_)
    {
        const size_t n = std::min(chunk->unread(), length - copied);
        std::memcpy(destination + copied, chunk->buffer_ + chunk->read_pos_, n);
        copied += n;
    }
    return copied;
}
