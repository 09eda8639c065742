#include "esl/esl_settings_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "esl/esl_exception.h"

namespace {

// Closes the descriptor however the read ends.
struct Descriptor
{
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Overwrites a buffer that held what was read, however the read ends: the
// file may hold a secret.
struct Wiped_Buffer
{
    char bytes[4096];
    ~Wiped_Buffer() { ::explicit_bzero(bytes, sizeof bytes); }
};

const char* const too_large = "Larger than 1 MiB, the most a settings file may hold";

// What stands at the path in place of a plain file.
const char* kind_of(mode_t mode)
{
    if (S_ISFIFO(mode))
        return "a named pipe (FIFO)";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "of an unknown kind";
}

// The path as the user can find it: a relative one is taken from the working
// folder, which the message would not say.
std::string shown_path(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    char* folder = ::getcwd(nullptr, 0);
    std::string shown = folder ? std::string(folder) + "/" + path : path;
    std::free(folder);
    return shown;
}

// Appends to text, which may hold a secret. Where the text must grow, it is
// moved into a larger buffer here and the old one overwritten: the string's
// own growth would free the old copy as it stands. Doubling keeps the copies
// few; it never grows past bound, the most the read takes.
void append_wiping(std::string& text, const char* bytes, size_t count, size_t bound)
{
    if (text.capacity() - text.size() < count)
    {
        std::string larger;
        larger.reserve(std::min(std::max(2 * text.capacity(), text.size() + count), bound));
        larger.append(text);
        ::explicit_bzero(text.data(), text.size());
        text.swap(larger);
    }
    text.append(bytes, count);
}

} // namespace

ESL_Settings_File::ESL_Settings_File(const char* path) : path_(path ? path : "")
{
    // A file that appears between the open and the look after it (another
    // process renames it into place) is opened again, a few times at most.
    for (int looks = 1;; ++looks)
    {
        // Without O_NONBLOCK the open of a named pipe waits for a writer, for ever.
        const Descriptor file{::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
        if (file.fd >= 0)
            read_from(file.fd);
        else if (errno != ENOENT)
            refuse(std::strerror(errno));
        else if (refuse_missing())
        {
            if (looks < max_looks)
                continue;
            refuse(std::strerror(ENOENT));
        }
        break;
    }
}

void ESL_Settings_File::read_from(int fd)
{
    struct stat status;
    if (::fstat(fd, &status) != 0)
        return refuse(std::strerror(errno));
    if (S_ISDIR(status.st_mode))
        return refuse(std::strerror(EISDIR));
    if (!S_ISREG(status.st_mode))
        return refuse(std::string("Not a regular file: ") + kind_of(status.st_mode));
    if (status.st_size > static_cast<off_t>(max_bytes))
        return refuse(too_large);
    // A file that grows while it is read (or one that tells no size, as
    // those under /proc) goes past this.
    text_.reserve(static_cast<size_t>(status.st_size));
    Wiped_Buffer buffer;
    for (;;)
    {
        // One byte past the bound tells a file that grew since fstat.
        const size_t room = max_bytes + 1 - text_.size();
        const ssize_t count = ::read(fd, buffer.bytes, std::min(sizeof buffer.bytes, room));
        if (count > 0)
        {
            append_wiping(text_, buffer.bytes, static_cast<size_t>(count), max_bytes + 1);
            if (text_.size() > max_bytes)
                return refuse(too_large);
        }
        else if (count == 0)
        {
            state_ = State::read;
            return;
        }
        else if (errno != EINTR)
        {
            return refuse(std::strerror(errno));
        }
    }
}

void ESL_Settings_File::refuse(const std::string& problem)
{
    state_ = State::refused;
    wipe();
    problem_ = problem;
}

// The open found nothing; only when nothing stands at the path either is the
// file absent. A link to nothing is a mistake to tell, not a file to do without:
// taken for none, it would silently replace what the user set up. True, with
// nothing decided, when what stands there now could be opened: it appeared
// after the open.
bool ESL_Settings_File::refuse_missing()
{
    struct stat status;
    if (::lstat(path_.c_str(), &status) != 0)
    {
        const int reason = errno;
        refuse(std::strerror(reason));
        if (reason == ENOENT)
            state_ = State::absent;
        return false;
    }
    if (!S_ISLNK(status.st_mode) || ::stat(path_.c_str(), &status) == 0)
        return true;
    char target[PATH_MAX];
    const ssize_t length = ::readlink(path_.c_str(), target, sizeof target - 1);
    if (length < 0)
        refuse(std::strerror(ENOENT));
    else
        refuse("A symbolic link to '" + std::string(target, static_cast<size_t>(length)) + "', which does not exist");
    return false;
}

void ESL_Settings_File::require(const char* what) const
{
    if (!read())
        throw ESL_Exception("Cannot read %s '%s': %s", what, shown_path(path_).c_str(), problem_.c_str());
}

void ESL_Settings_File::wipe()
{
    ::explicit_bzero(text_.data(), text_.size());
    text_.clear();
}
