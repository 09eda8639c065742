/*
 * Keeps a shared byte count under a fixed limit without a lock.
 */
#include "qjnet/tunnel/qjn_tunnel_budget.h"

#include "esl/esl_assert.h"

// Comparing with limit_ - bytes avoids overflow: limit 100 and 70 used admit 30 but refuse 31. A
// failed exchange reloads used, so the limit is checked again.
bool QJN_tunnel_budget::charge(size_t bytes)
{
    size_t used = used_.load(std::memory_order_relaxed);
    do
    {
        if (bytes > limit_ || used > limit_ - bytes)
            return false;
    } while (!used_.compare_exchange_weak(used, used + bytes, std::memory_order_relaxed));
    return true;
}

void QJN_tunnel_budget::refund(size_t bytes)
{
    const size_t before = used_.fetch_sub(bytes, std::memory_order_relaxed);
    ESL_ASSERT(before >= bytes);
}
