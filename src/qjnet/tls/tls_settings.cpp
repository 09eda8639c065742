/*
 * Fills a settings object from defaults and the [Net] section, and keeps one process-wide copy
 * behind a mutex with a map of peer names beside it. load_config changes just the object it is
 * called on; the values become process-wide when set_current stores that object. current returns a
 * copy, so a later change does not reach a caller that already has one. The peer names live
 * outside the settings object, so set_current leaves them as they are.
 */
#include "qjnet/tls/tls_settings.h"

#include <map>
#include <mutex>
#include <string>

#include "esl/esl_ini_file.h"
#include "esl/esl_os.h"
#include "esl/esl_settings_file.h"
#include "esl/esl_singleton.h"
#include "esl/esl_sync.h"
#include "qjnet/tls/tls_pin_store.h"

namespace {

// The process-wide copy, closed by the object manager with the strings it holds.
struct TLS_Settings_Holder
{
    ESL_Thread_Mutex mutex;
    TLS_Settings settings;
    std::map<std::string, std::string> peer_names;
};

TLS_Settings_Holder& holder()
{
    return *ESL_Singleton<TLS_Settings_Holder>::instance();
}

// Trims before testing for emptiness, so a key holding nothing but blanks counts as missing.
ESL_String trimmed_value(const ESL_INI_File_Section& section, const char* key, bool& present)
{
    ESL_String value = section.entries().get_value(key);
    value.trim();
    present = !value.empty();
    return value;
}

void take_text(const ESL_INI_File_Section& section, const char* key, ESL_String& target)
{
    bool present = false;
    ESL_String value = trimmed_value(section, key, present);
    if (present)
        target = value;
}

void take_flag(const ESL_INI_File_Section& section, const char* key, bool& target)
{
    bool present = false;
    ESL_String value = trimmed_value(section, key, present);
    // A value that is present but not "1" switches the flag off: "true" or "yes" clears a flag
    // that was on.
    if (present)
        target = value.compare("1") == 0;
}

} // namespace

TLS_Settings::TLS_Settings()
{
    const std::string home = ESL_OS::home_folder();
    // Without a home folder the path is relative, "./.Yorvel/QJ Settings", and so depends on the
    // working directory.
    settings_folder = ESL_String::formatted("%s/.Yorvel/QJ Settings", home.empty() ? "." : home.c_str());
}

void TLS_Settings::load_config(const ESL_INI_File& config)
{
    // Pins that are quietly ignored would leave the connection trusting
    // what they were meant to refuse.
    const ESL_Settings_File pins(TLS_Pin_Store(settings_folder).path().c_str());
    // Comes before the search for [Net], so the pins are checked even when that section is
    // missing, and a throw leaves every value of this object unchanged.
    if (!pins.absent())
        pins.require("the certificate pins");
    const ESL_INI_File_Section* net = config.find_section("Net");
    if (!net)
        return;
    take_text(*net, ca_file_key, ca_file);
    take_text(*net, cert_file_key, cert_file);
    take_text(*net, key_file_key, key_file);
    take_flag(*net, allow_anonymous_key, allow_anonymous);
}

TLS_Settings TLS_Settings::current()
{
    TLS_Settings_Holder& h = holder();
    std::lock_guard<ESL_Thread_Mutex> guard(h.mutex);
    return h.settings;
}

void TLS_Settings::set_current(const TLS_Settings& settings)
{
    TLS_Settings_Holder& h = holder();
    std::lock_guard<ESL_Thread_Mutex> guard(h.mutex);
    h.settings = settings;
}

// Lasts until the next set_current, which replaces the folder together with the other settings.
void TLS_Settings::set_settings_folder(const char* folder)
{
    TLS_Settings_Holder& h = holder();
    std::lock_guard<ESL_Thread_Mutex> guard(h.mutex);
    h.settings.settings_folder = folder;
}

void TLS_Settings::set_peer_name(const char* ip_text, const char* name)
{
    TLS_Settings_Holder& h = holder();
    std::lock_guard<ESL_Thread_Mutex> guard(h.mutex);
    // A null name works like an empty one; erasing an address that has no entry does nothing.
    if (name && *name)
        h.peer_names[ip_text] = name;
    else
        h.peer_names.erase(ip_text);
}

ESL_String TLS_Settings::peer_name(const char* ip_text)
{
    TLS_Settings_Holder& h = holder();
    std::lock_guard<ESL_Thread_Mutex> guard(h.mutex);
    auto found = h.peer_names.find(ip_text);
    // The result is built before the guard releases the mutex, so no other thread can erase the
    // entry while its text is being read.
    return ESL_String(found == h.peer_names.end() ? ip_text : found->second.c_str());
}
