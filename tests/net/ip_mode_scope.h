// Switches the process-wide IP mode for one test and puts it back after, so
// tests can reach the IPv6 paths of a program that runs IPv4 only.
#pragma once

#include "esl/esl_singleton.h"
#include "net/ip_info_cache.h"

class IP_Mode_Scope
{
public:
    explicit IP_Mode_Scope(int mode) : saved_(get_ip_mode()) { cache()->set_mode(mode); }
    ~IP_Mode_Scope() { cache()->set_mode(saved_); }
    IP_Mode_Scope(const IP_Mode_Scope&) = delete;
    IP_Mode_Scope& operator=(const IP_Mode_Scope&) = delete;

private:
    static IP_Info_Cache* cache() { return ESL_Singleton<IP_Info_Cache>::instance(); }

    int saved_;
};
