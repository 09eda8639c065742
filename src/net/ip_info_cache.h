// The process-wide IP mode, which decides the address family of new sockets.
// Its creation also makes the %p address conversions available to the formatter.
#pragma once

#include <atomic>

enum IP_Mode
{
    IP_MODE_IPV4_ONLY = 0,
    IP_MODE_DUAL = 1,
    IP_MODE_IPV6_ONLY = 2,
};

class IP_Info_Cache
{
public:
    // Starts in "IPv4 only", the mode this program always runs in.
    IP_Info_Cache();
    IP_Info_Cache(const IP_Info_Cache&) = delete;
    IP_Info_Cache& operator=(const IP_Info_Cache&) = delete;

    int mode() const { return mode_.load(std::memory_order_relaxed); }
    // Only tests switch modes, to reach the IPv6 paths.
    void set_mode(int mode) { mode_.store(mode, std::memory_order_relaxed); }

    static const char* mode_name(int mode);

private:
    std::atomic<int> mode_;
};

// The mode, creating the cache (and registering the conversions) on first use.
int get_ip_mode();
