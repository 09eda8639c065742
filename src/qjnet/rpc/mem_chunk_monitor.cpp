#include "qjnet/rpc/mem_chunk_monitor.h"

#include <atomic>
#include <mutex>

#include "esl/esl_assert.h"
#include "qjnet/rpc/mem_chunk_monitor_impl.h"

namespace {

// Recursive: the last release deletes the monitor, whose destructor clears
// the pointer under the same lock. A std mutex exists before any static
// constructor runs, unlike the base library's, which need the object manager.
std::recursive_mutex& creation_mutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

// Read by streams on any thread without the lock.
std::atomic<t_mem_chunk_monitor*> the_monitor{nullptr};

} // namespace

t_mem_chunk_monitor* t_mem_chunk_monitor::create()
{
    std::lock_guard<std::recursive_mutex> guard(creation_mutex());
    t_mem_chunk_monitor* monitor = the_monitor.load(std::memory_order_acquire);
    if (monitor)
    {
        monitor->add_ref();
        return monitor;
    }
    return new t_mem_chunk_monitor_impl;
}

t_mem_chunk_monitor* t_mem_chunk_monitor::instance()
{
    return the_monitor.load(std::memory_order_acquire);
}

ESL_INT64 t_mem_chunk_monitor::release()
{
    std::lock_guard<std::recursive_mutex> guard(creation_mutex());
    return QJN_ref_count_base::release();
}

t_mem_chunk_monitor::t_mem_chunk_monitor()
{
    std::lock_guard<std::recursive_mutex> guard(creation_mutex());
    ESL_ASSERT(the_monitor.load(std::memory_order_acquire) == nullptr);
    the_monitor.store(this, std::memory_order_release);
}

t_mem_chunk_monitor::~t_mem_chunk_monitor()
{
    std::lock_guard<std::recursive_mutex> guard(creation_mutex());
    the_monitor.store(nullptr, std::memory_order_release);
}
