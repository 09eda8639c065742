// The handle counts that a main server, its handshake server and their tunnel
// acceptors share: socket handles (tunnels and TCP channel ends), tunnels and
// in-memory channel ends. Reference-counted; the counts are atomic.
#pragma once

#include <atomic>

#include "qjnet/server/qjn_ref_count_base.h"

class QJN_handle_counters : public QJN_ref_count_base
{
public:
    QJN_handle_counters() = default;

    std::atomic<ESL_INT64> socket_handles{0};
    std::atomic<ESL_INT64> tunnels{0};
    std::atomic<ESL_INT64> mem_ends{0};
};
