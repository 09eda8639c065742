#include "esl/esl_file_debug_device.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

#include "esl/esl_formatter.h"
#include "esl/esl_os.h"

namespace {

// A device holds the file alone only while it empties it; a holder that
// keeps it this long is something other than a log device.
constexpr std::chrono::seconds shared_lock_bound{10};
constexpr std::chrono::milliseconds shared_lock_retry{5};

// flock has no time-out, so the shared lock is tried until the bound. An
// opener can find the file held alone by a device emptying it, or in the
// moment that device turns its lock into a shared one, which is not atomic.
// Returns 0 or the errno of the last try.
int take_shared_lock(int fd)
{
    const auto deadline = std::chrono::steady_clock::now() + shared_lock_bound;
    for (;;)
    {
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0)
            return 0;
        const int error = errno;
        if (error == EINTR)
            continue;
        if (error != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline)
            return error;
        std::this_thread::sleep_for(shared_lock_retry);
    }
}

} // namespace

ESL_File_Debug_Device::ESL_File_Debug_Device(FILE* stream) : stream_(stream), owns_stream_(false), enabled_(true)
{
    ESL_OS::warn("ESL_File_Debug_Device created for standard device\n");
}

ESL_File_Debug_Device::ESL_File_Debug_Device(const char* path, bool append)
    : stream_(open_log_file(path, append)), owns_stream_(true), enabled_(true)
{
    ESL_OS::warn("ESL_File_Debug_Device created for '%s'\n", path);
}

ESL_File_Debug_Device::~ESL_File_Debug_Device()
{
    // Qualified: a derived device has already been destroyed down to this class.
    ESL_File_Debug_Device::close();
}

// open() rather than fopen(): fopen creates files with the umask's mode,
// and a log must not be readable by other users.
//
// Each device holds a shared lock on its file while it has it open. A file
// is emptied only when this open can lock it alone: two programs started in
// the same second under one log name share the file, and neither empties it
// under the other. Every write appends, so their lines never overwrite each
// other.
FILE* ESL_File_Debug_Device::open_log_file(const char* path, bool append)
{
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC | O_APPEND, 0600);
    if (fd < 0)
        return nullptr;
    if (!append && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::ftruncate(fd, 0) != 0)
        ESL_OS::warn("ESL_File_Debug_Device could not empty '%s'; appending\n", path);
    // Without the lock the device still writes, and says so: not opening would
    // lose every line for certain, writing loses them only if a later start
    // empties the file. Where the file system has no locks, no start can
    // take the lock that emptying needs either.
    const int error = take_shared_lock(fd);
    if (error == EWOULDBLOCK)
        ESL_OS::warn("ESL_File_Debug_Device: another program has held '%s' alone for %d s; writing without a lock, "
                     "so a later start may empty the file\n",
                     path, int(shared_lock_bound.count()));
    else if (error != 0)
        ESL_OS::warn("ESL_File_Debug_Device could not lock '%s' (%s); writing without a lock\n", path,
                     std::strerror(error));
    FILE* stream = ::fdopen(fd, "a");
    if (!stream)
        ::close(fd);
    return stream;
}

void ESL_File_Debug_Device::lock(int)
{
    mutex_.lock();
}

void ESL_File_Debug_Device::flush_and_unlock()
{
    if (stream_)
        std::fflush(stream_);
    mutex_.unlock();
}

void ESL_File_Debug_Device::vprintf(const char* format, va_list args)
{
    if (stream_)
        esl_vfprintf(stream_, format, args);
}

bool ESL_File_Debug_Device::is_enabled()
{
    return stream_ && enabled_.load(std::memory_order_relaxed);
}

void ESL_File_Debug_Device::set_enabled(bool enabled)
{
    enabled_.store(enabled, std::memory_order_relaxed);
}

void ESL_File_Debug_Device::on_stop() {}

bool ESL_File_Debug_Device::valid() const
{
    return stream_ != nullptr;
}

bool ESL_File_Debug_Device::close()
{
    if (!stream_)
        return true;
    const bool flushed = std::fflush(stream_) == 0;
    const bool closed = !owns_stream_ || std::fclose(stream_) == 0;
    stream_ = nullptr;
    return flushed && closed;
}
