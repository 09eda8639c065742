#include "qjnet/tls/tls_pin_store.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "esl/esl_private_folder.h"
#include "esl/esl_settings_file.h"

namespace {

// Beside the pins: held while the file is read, merged and replaced.
const char* const lock_suffix = ".lock";

// Each line is "<address> <fingerprint>"; anything else is skipped.
bool split_line(const std::string& line, std::string& address, std::string& fingerprint)
{
    size_t blank = line.find(' ');
    if (blank == std::string::npos || blank == 0 || blank + 1 >= line.size())
        return false;
    address = line.substr(0, blank);
    fingerprint = line.substr(blank + 1);
    return fingerprint.find(' ') == std::string::npos;
}

// Appends the file's contents; false, with the reason, when something stands
// at the path but cannot be read whole (a file that is not there holds no pins).
bool read_file(const char* path, std::string& contents, std::string* problem = nullptr)
{
    const ESL_Settings_File file(path);
    if (file.absent())
        return true;
    if (!file.read())
    {
        if (problem)
            *problem = file.problem();
        return false;
    }
    contents.append(file.text());
    return true;
}

struct Pin
{
    std::string address;
    std::string fingerprint;
};

std::vector<Pin> parse_pins(const std::string& contents)
{
    std::vector<Pin> pins;
    size_t start = 0;
    while (start < contents.size())
    {
        size_t end = contents.find('\n', start);
        if (end == std::string::npos)
            end = contents.size();
        Pin pin;
        if (split_line(contents.substr(start, end - start), pin.address, pin.fingerprint))
            pins.push_back(pin);
        start = end + 1;
    }
    return pins;
}

// The pins of the file, with the new one at the end.
std::string contents_with(const std::string& old_contents, const char* address, const char* fingerprint)
{
    std::string result;
    for (const Pin& pin : parse_pins(old_contents))
        result += pin.address + " " + pin.fingerprint + "\n";
    result += std::string(address) + " " + fingerprint + "\n";
    return result;
}

bool find_pin(const std::string& contents, const char* address, ESL_String& fingerprint)
{
    for (const Pin& pin : parse_pins(contents))
    {
        if (pin.address == address)
        {
            fingerprint = pin.fingerprint.c_str();
            return true;
        }
    }
    return false;
}

// Creates the missing folders of the path, each mode 0700, under folders that
// others cannot write to; the last one must be private, since whoever could
// write to it could pin a certificate of theirs.
bool make_folders(const std::string& folder, ESL_String& error)
{
    const std::string problem = ESL_Private_Folder::make_with_parents(folder.c_str());
    if (!problem.empty())
        error = ESL_String::formatted("the pin folder %s", problem.c_str());
    return problem.empty();
}

bool write_all(int fd, const std::string& contents)
{
    size_t done = 0;
    while (done < contents.size())
    {
        ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Tunnels verify on several server threads and several viewers may run: each
// store takes the lock on a file of its own open, which excludes the others
// in this process as in any other. -1 with the reason in error when it
// cannot be had.
int lock_pins(const std::string& path, ESL_String& error)
{
    const std::string lock = path + lock_suffix;
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, S_IRUSR | S_IWUSR);
    if (fd >= 0)
    {
        int locked;
        while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR)
            ;
        if (locked == 0)
            return fd;
        const int reason = errno;
        ::close(fd);
        errno = reason;
    }
    error = ESL_String::formatted("cannot lock '%s': %s", lock.c_str(), std::strerror(errno));
    return -1;
}

// Written under a name of its own (mkostemp makes it 0600) and renamed over
// the file: readers see the old pins or the new, never a part.
bool replace_file(const std::string& path, const std::string& contents, ESL_String& error)
{
    std::string temporary = path + ".XXXXXX";
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
    {
        error = ESL_String::formatted("cannot write '%s': %s", temporary.c_str(), std::strerror(errno));
        return false;
    }
    bool written = write_all(fd, contents) && ::fsync(fd) == 0;
    int saved_errno = errno;
    ::close(fd);
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0)
    {
        error =
            ESL_String::formatted("cannot write '%s': %s", path.c_str(), std::strerror(written ? errno : saved_errno));
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace

TLS_Pin_Store::TLS_Pin_Store(const ESL_String& folder) : folder_(folder) {}

ESL_String TLS_Pin_Store::path() const
{
    return ESL_String::formatted("%s/%s", folder_.c_str(), file_name);
}

// Pins that went bad after the start's check (TLS_Settings::load_config) may
// still be meant to hold the address's pin: taken for none, they would let an
// anonymous peer or a first certificate through where one is pinned.
TLS_Pin_Store::Lookup TLS_Pin_Store::lookup(const char* address, ESL_String& fingerprint, ESL_String& problem) const
{
    // A folder that others could write to, or move away, proves nothing,
    // neither that a certificate is known nor that none is: whoever removed
    // the file or the folder would otherwise have the address taken for one
    // never pinned. No folder means nothing was ever pinned only where no one
    // else could have moved it away.
    struct stat folder_status;
    const bool no_folder = ::lstat(folder_.c_str(), &folder_status) != 0 && errno == ENOENT;
    const std::string folder_problem =
        no_folder ? ESL_Private_Folder::problem_above(folder_.c_str()) : ESL_Private_Folder::problem(folder_.c_str());
    if (!folder_problem.empty())
    {
        problem = ESL_String::formatted("the pin folder %s", folder_problem.c_str());
        return Lookup::unreadable;
    }
    if (no_folder)
        return Lookup::none;
    const ESL_Settings_File file(path().c_str());
    if (file.absent())
        return Lookup::none;
    if (!file.read())
    {
        problem = file.problem().c_str();
        return Lookup::unreadable;
    }
    return find_pin(file.text(), address, fingerprint) ? Lookup::found : Lookup::none;
}

// The file is read again under the lock, so that what another process
// stored meanwhile is kept; pins that cannot be read are not written over.
bool TLS_Pin_Store::store(const char* address, const char* fingerprint, ESL_String& pinned, ESL_String& error) const
{
    if (!make_folders(folder_.c_str(), error))
        return false;
    const std::string file = path().c_str();
    const int lock = lock_pins(file, error);
    if (lock < 0)
        return false;
    std::string contents;
    std::string problem;
    bool stored = read_file(file.c_str(), contents, &problem);
    if (!stored)
        error = ESL_String::formatted("cannot read '%s': %s", file.c_str(), problem.c_str());
    else if (!find_pin(contents, address, pinned))
    {
        const std::string updated = contents_with(contents, address, fingerprint);
        // A file the reader refuses would lose every pin in it, not just the new one.
        if (updated.size() > ESL_Settings_File::max_bytes)
        {
            stored = false;
            error = ESL_String::formatted("the certificate pins '%s' would grow to %zu bytes, past the %zu bytes a "
                                          "settings file may hold",
                                          file.c_str(), updated.size(), ESL_Settings_File::max_bytes);
        }
        else
            stored = replace_file(file, updated, error);
        if (stored)
            pinned = fingerprint;
    }
    ::close(lock);
    return stored;
}
