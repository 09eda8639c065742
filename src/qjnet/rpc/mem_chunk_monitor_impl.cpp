/*
 * Keeps one running byte total for all streams behind a mutex. The two allocation calls raise it
 * through a shared helper and always grant the request, while the free call lowers it but never
 * below zero. Each change is logged while the lock is still held, so the printed total is the one
 * that change produced.
 */
#include "qjnet/rpc/mem_chunk_monitor_impl.h"

#include <cstdint>
#include <mutex>

#include "esl/esl_debug_group.h"
#include "qjnet/rpc/mem_chunk_stream.h"

ESL_DEBUG_GROUP(memchunk)

namespace {

// Log lines name a stream by the low 32 bits of its address.
unsigned short_address(const void* p)
{
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p));
}

// The log formats use %lu, so the argument must be exactly unsigned long; where that type has 32
// bits, only the printed figure is cut, not the total.
unsigned long to_ulong(ESL_UINT64 value)
{
    return static_cast<unsigned long>(value);
}

} // namespace

// Takes no lock itself: the caller must already hold mutex_.
ESL_UINT64 t_mem_chunk_monitor_impl::add(size_t bytes)
{
    total_ += bytes;
    return total_;
}

bool t_mem_chunk_monitor_impl::reg_alloc(const mem_chunk_stream* stream, size_t bytes)
{
    std::lock_guard<ESL_Thread_Mutex> guard(mutex_);
    ESL_UINT64 total = add(bytes);
    // The stream raises its own allocated() only after this call returns, so bytes is added here
    // to print the coming figure.
    ESL_DEBUG_PRINT(2, "reg_alloc(0x%x, +%lu) -> %lu (common:%lu)\n", short_address(stream), to_ulong(bytes),
                    to_ulong(stream->allocated() + bytes), to_ulong(total));
    return true;
}

bool t_mem_chunk_monitor_impl::record_alloc(const mem_chunk_stream* stream, size_t bytes)
{
    std::lock_guard<ESL_Thread_Mutex> guard(mutex_);
    ESL_UINT64 total = add(bytes);
    ESL_DEBUG_PRINT(2, "record_alloc(0x%x, +%lu) -> %lu (common:%lu)\n", short_address(stream), to_ulong(bytes),
                    to_ulong(stream->allocated() + bytes), to_ulong(total));
    return true;
}

void t_mem_chunk_monitor_impl::reg_free(const mem_chunk_stream* stream, size_t bytes)
{
    std::lock_guard<ESL_Thread_Mutex> guard(mutex_);
    // Tested before subtracting because the total is unsigned: with 4096 held, freeing 8192 gives
    // 0 here.
    if (total_ < bytes)
    {
        // More given back than was taken: an accounting fault elsewhere. The
        // total stays usable rather than wrapping round.
        ESL_DEBUG_PRINT(0, "\n\n*********\n\n\n******* COMMON LIMIT RELEASE PROBLEM ******\n\n\n\n*******\n\n");
        ESL_DEBUG_PRINT(0, "reg_free (0x%x, -%lu) -> %lu (common:%lu)\n", short_address(stream), to_ulong(bytes),
                        to_ulong(stream->allocated()), to_ulong(total_));
        total_ = 0;
        return;
    }
    total_ -= bytes;
    ESL_DEBUG_PRINT(2, "reg_free (0x%x, -%lu) -> %lu (common:%lu)\n", short_address(stream), to_ulong(bytes),
                    to_ulong(stream->allocated()), to_ulong(total_));
}

ESL_UINT64 t_mem_chunk_monitor_impl::total() const
{
    std::lock_guard<ESL_Thread_Mutex> guard(mutex_);
    return total_;
}
