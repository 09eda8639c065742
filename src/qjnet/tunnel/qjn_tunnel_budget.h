// The bytes that one tunnel's channels may hold together in undelivered input
// and unfinished RPC records, so that a peer cannot exhaust the process by
// spreading its data over many channels. Shared with the RPC handlers of the
// tunnel's channels, which may outlive it; any thread.
#pragma once

#include <atomic>
#include <cstddef>

class QJN_tunnel_budget
{
public:
    explicit QJN_tunnel_budget(size_t limit) : limit_(limit) {}
    QJN_tunnel_budget(const QJN_tunnel_budget&) = delete;
    QJN_tunnel_budget& operator=(const QJN_tunnel_budget&) = delete;

    // Takes the bytes; false, taking nothing, when they would pass the limit.
    bool charge(size_t bytes);
    void refund(size_t bytes);
    size_t in_use() const { return used_.load(std::memory_order_relaxed); }
    size_t limit() const { return limit_; }

private:
    const size_t limit_;
    std::atomic<size_t> used_{0};
};
