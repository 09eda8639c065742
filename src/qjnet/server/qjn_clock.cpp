/*
 * Reads the time through an atomic function pointer, so the source can be swapped while other
 * threads ask for the time.
 */
#include "qjnet/server/qjn_clock.h"

#include <atomic>

#include "net/ms_clock.h"

namespace {

std::atomic<QJN_Clock::Source> clock_source{nullptr};

} // namespace

ESL_INT64 QJN_Clock::now_ms()
{
    Source source = clock_source.load(std::memory_order_acquire);
    return source ? source() : get_ms_clock();
}

void QJN_Clock::set_source(Source source)
{
    clock_source.store(source, std::memory_order_release);
}
