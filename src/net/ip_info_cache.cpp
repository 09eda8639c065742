#include "net/ip_info_cache.h"

#include <mutex>

#include "esl/esl_os.h"
#include "esl/esl_singleton.h"
#include "net/ip_addr_formats.h"

namespace {

// The formatter's table outlives the cache: a cache made again after an
// object manager restart must not register the letters twice.
std::once_flag g_formats_registered;

} // namespace

IP_Info_Cache::IP_Info_Cache() : mode_(IP_MODE_IPV4_ONLY)
{
    std::call_once(g_formats_registered, register_ip_addr_formats);
    ESL_OS::warn("IP mode set to %s\n", mode_name(mode_));
}

const char* IP_Info_Cache::mode_name(int mode)
{
    switch (mode)
    {
    case IP_MODE_IPV4_ONLY: return "IPv4 only";
    case IP_MODE_DUAL: return "dual IPv4/IPv6";
    case IP_MODE_IPV6_ONLY: return "IPv6 only";
    default: return "unknown";
    }
}

int get_ip_mode()
{
    return ESL_Singleton<IP_Info_Cache>::instance()->mode();
}
