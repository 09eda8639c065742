// The standard chunk-memory monitor: keeps the running total of chunk bytes
// of all streams and grants every request.
#pragma once

#include "esl/esl_sync.h"
#include "qjnet/rpc/mem_chunk_monitor.h"

class t_mem_chunk_monitor_impl : public t_mem_chunk_monitor
{
public:
    // Limits kept for the configuration; no operation consults them.
    static constexpr ESL_UINT64 default_limit = 10000000;

    t_mem_chunk_monitor_impl() = default;

    bool reg_alloc(const mem_chunk_stream* stream, size_t bytes) override;
    void reg_free(const mem_chunk_stream* stream, size_t bytes) override;
    bool record_alloc(const mem_chunk_stream* stream, size_t bytes) override;
    void attach(const mem_chunk_stream*) override {}
    void detach(const mem_chunk_stream*) override {}

    ESL_UINT64 total() const;

private:
    ESL_UINT64 add(size_t bytes);

    mutable ESL_Thread_Mutex mutex_;
    [[maybe_unused]] ESL_UINT64 soft_limit_ = default_limit;
    [[maybe_unused]] ESL_UINT64 hard_limit_ = default_limit;
    ESL_UINT64 total_ = 0;
};
