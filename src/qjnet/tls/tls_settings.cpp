#include "qjnet/tls/tls_settings.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "esl/esl_exception.h"
#include "esl/esl_ini_file.h"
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
    if (present)
        target = value.compare("1") == 0;
}

// Closes the descriptor however the read ends.
struct Descriptor
{
    int fd;
    ~Descriptor() { ::close(fd); }
};

// Appends what is left to read; false, with errno set, on a read error.
bool append_rest(int fd, std::string& text)
{
    char buffer[4096];
    for (;;)
    {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count > 0)
            text.append(buffer, static_cast<size_t>(count));
        else if (count == 0)
            return true;
        else if (errno != EINTR)
            return false;
    }
}

// The path as the user can find it: a relative one is taken from the working
// folder, which the message would not say.
std::string shown_path(const char* path)
{
    if (path[0] == '/')
        return path;
    char* folder = ::getcwd(nullptr, 0);
    std::string shown = folder ? std::string(folder) + "/" + path : std::string(path);
    std::free(folder);
    return shown;
}

// Reads the whole file into text; false when it does not exist. Throws when
// it exists but cannot be read whole: settings or pins that are quietly
// ignored would leave the connection trusting what they were meant to refuse.
bool read_whole_file(const char* path, const char* what, std::string& text)
{
    const Descriptor file{::open(path, O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0 && errno == ENOENT)
        return false;
    struct stat status;
    if (file.fd >= 0 && ::fstat(file.fd, &status) == 0)
    {
        if (S_ISREG(status.st_mode) && append_rest(file.fd, text))
            return true;
        if (S_ISDIR(status.st_mode))
            errno = EISDIR;
        else if (!S_ISREG(status.st_mode))
            errno = EINVAL;
    }
    const int reason = errno;
    throw ESL_Exception("Cannot read %s '%s': %s", what, shown_path(path).c_str(), std::strerror(reason));
}

// Throws as read_whole_file does; a missing file is an error only when required.
void check_readable(const char* path, const char* what, bool required)
{
    std::string ignored;
    if (!read_whole_file(path, what, ignored) && required)
        throw ESL_Exception("Cannot read %s '%s': %s", what, shown_path(path).c_str(), std::strerror(ENOENT));
}

} // namespace

TLS_Settings::TLS_Settings()
{
    const char* home = std::getenv("HOME");
    settings_folder = ESL_String::formatted("%s/.Yorvel/QJ Settings", home && *home ? home : ".");
}

void TLS_Settings::load_config(const char* path)
{
    check_readable(TLS_Pin_Store(settings_folder).path().c_str(), "the certificate pins", false);
    std::string text;
    if (!read_whole_file(path, "the settings file", text))
        return;
    ESL_INI_File file;
    file.load(text.data(), text.size(), ESL_INI_File::LEADING_KEYS_WITHOUT_HEADERS);
    const ESL_INI_File_Section* net = file.find_section("Net");
    if (!net)
        return;
    take_text(*net, ca_file_key, ca_file);
    take_text(*net, cert_file_key, cert_file);
    take_text(*net, key_file_key, key_file);
    take_flag(*net, allow_anonymous_key, allow_anonymous);
    if (!ca_file.empty())
        check_readable(ca_file.c_str(), "the CA file", true);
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
    return ESL_String(found == h.peer_names.end() ? ip_text : found->second.c_str());
}
