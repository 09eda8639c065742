#include "qjnet/proxy/private_unix_listener.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "esl/esl_debug_group.h"
#include "esl/esl_exception.h"
#include "qjnet/proxy/private_socket_path.h"

ESL_DEBUG_GROUP(pipe2qjn)

namespace {

sockaddr_un address_of(const ESL_String& path, socklen_t* length)
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.length() + 1);
    *length = socklen_t(offsetof(sockaddr_un, sun_path) + path.length() + 1);
    return address;
}

bool same_file(const struct stat& first, const struct stat& second)
{
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

} // namespace

Private_Unix_Listener::Private_Unix_Listener(const char* path)
{
    Private_Socket_Path::check_length(path);
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        throw ESL_Exception("Unix socket cannot be created, error %d", errno);
    try
    {
        prepare_descriptor(fd_);
        bind_and_listen(path);
    }
    catch (...)
    {
        remove_own_socket_file();
        release_lock();
        ::close(fd_);
        throw;
    }
    ESL_DEBUG_PRINT(2, "Listener created at %s\n", path_.c_str());
}

// While the lock is held no other process takes the socket for stale: the
// files removed first are surely this one's.
Private_Unix_Listener::~Private_Unix_Listener()
{
    remove_own_socket_file();
    release_lock();
    ::close(fd_);
}

void Private_Unix_Listener::remove_own_socket_file()
{
    struct stat st = {};
    if (inode_ != 0)
    {
        if (::lstat(path_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_dev == device_ && st.st_ino == inode_)
            ::unlink(path_.c_str());
    }
    else if (bound_)
    {
        // bind() made the file but it could not be examined: under our lock
        // no other listener can have put one there since.
        ::unlink(path_.c_str());
    }
}

// Unlinked while still held, so that whoever opened the file meanwhile finds
// the name gone once the lock is theirs (take_lock).
void Private_Unix_Listener::release_lock()
{
    if (lock_fd_ < 0)
        return;
    struct stat held = {};
    struct stat named = {};
    if (::fstat(lock_fd_, &held) == 0 && ::lstat(lock_path_.c_str(), &named) == 0 && same_file(held, named))
        ::unlink(lock_path_.c_str());
    ::close(lock_fd_);
    lock_fd_ = -1;
}

ESL_String Private_Unix_Listener::lock_path(const char* path)
{
    const std::string text(path);
    const size_t name = text.rfind('/') + 1; // 0 when there is no folder part
    return ESL_String::formatted("%s.%s.lock", text.substr(0, name).c_str(), text.substr(name).c_str());
}

void Private_Unix_Listener::bind_and_listen(const char* path)
{
    for (int instance = 1; instance <= max_instances; ++instance)
    {
        const ESL_String candidate = instance == 1 ? ESL_String(path) : ESL_String::formatted("%s.%d", path, instance);
        Private_Socket_Path::check_length(candidate.c_str());
        if (take_path(candidate))
        {
            listen_here();
            return;
        }
    }
    throw ESL_Exception("Socket path %s and the %d after it are all in use", path, max_instances - 1);
}

bool Private_Unix_Listener::take_path(const ESL_String& path)
{
    if (!take_lock(path))
    {
        ESL_DEBUG_PRINT(2, "Socket %s is live: left alone\n", path.c_str());
        return false;
    }
    remove_stale_socket(path);
    socklen_t length = 0;
    const sockaddr_un address = address_of(path, &length);
    // The mode set on the socket before bind() is the file's mode from its
    // first moment, whatever the umask.
    if (::fchmod(fd_, 0600) != 0)
        fail_bind(path, errno);
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), length) != 0)
    {
        // Made meanwhile by a process that does not take the lock.
        if (errno == EADDRINUSE)
        {
            release_lock();
            return false;
        }
        fail_bind(path, errno);
    }
    path_ = path;
    bound_ = true;
    struct stat st = {};
    if (::lstat(path_.c_str(), &st) != 0)
        fail_bind(path_, errno);
    device_ = st.st_dev;
    inode_ = st.st_ino;
    if ((st.st_mode & 0777) != 0600 && ::chmod(path_.c_str(), 0600) != 0)
        fail_bind(path_, errno);
    return true;
}

bool Private_Unix_Listener::take_lock(const ESL_String& path)
{
    const ESL_String lock = lock_path(path.c_str());
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        throw ESL_Exception("Socket lock %s cannot be opened: %s", lock.c_str(), std::strerror(errno));
    struct stat held = {};
    if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) || held.st_uid != ::geteuid())
    {
        ::close(fd);
        throw ESL_Exception("Socket lock %s is taken by a file that is not our lock", lock.c_str());
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
    {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return false;
        throw ESL_Exception("Socket lock %s cannot be taken: %s", lock.c_str(), std::strerror(error));
    }
    // A holder that ended between open() and flock() unlinked the file it
    // held: that lock guards nothing, and the path is just being freed.
    struct stat named = {};
    if (::lstat(lock.c_str(), &named) != 0 || !same_file(held, named))
    {
        ::close(fd);
        return false;
    }
    lock_fd_ = fd;
    lock_path_ = lock;
    return true;
}

// Only a socket of this user's is taken for a leftover of an earlier run; any
// other file at the path is left alone and the listener is refused.
void Private_Unix_Listener::remove_stale_socket(const ESL_String& path)
{
    struct stat st = {};
    if (::lstat(path.c_str(), &st) != 0)
    {
        if (errno == ENOENT)
            return;
        throw ESL_Exception("Socket path %s cannot be examined: %s", path.c_str(), std::strerror(errno));
    }
    if (!S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid())
        throw ESL_Exception("Socket path %s is taken by a file that is not our socket", path.c_str());
    if (::unlink(path.c_str()) != 0)
        throw ESL_Exception("Stale socket %s cannot be removed: %s", path.c_str(), std::strerror(errno));
    ESL_DEBUG_PRINT(2, "Stale socket %s removed\n", path.c_str());
}

void Private_Unix_Listener::listen_here()
{
    if (::listen(fd_, backlog) != 0)
    {
        const int error = errno;
        ESL_DEBUG_PRINT(0, "::listen listener failed with error %d\n", error);
        throw ESL_Exception("::listen listener failed with error %d", error);
    }
}

void Private_Unix_Listener::fail_bind(const ESL_String& path, int error)
{
    ESL_DEBUG_PRINT(0, "Bind listener failed with error %d\n", error);
    throw ESL_Exception("Socket %s cannot be made: %s", path.c_str(), std::strerror(error));
}

int Private_Unix_Listener::accept_own()
{
    const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
    {
        ESL_DEBUG_PRINT(1, "unix socket accept failed with %d\n", errno);
        return -1;
    }
    if (!peer_is_own_user(fd))
    {
        ::close(fd);
        return -1;
    }
    prepare_descriptor(fd);
    return fd;
}

bool Private_Unix_Listener::peer_is_own_user(int descriptor)
{
    ucred credentials = {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
    {
        ESL_DEBUG_PRINT(0, "unix socket peer credentials unavailable, error %d\n", errno);
        return false;
    }
    if (credentials.uid != ::geteuid())
    {
        ESL_DEBUG_PRINT(0, "unix socket connection from uid %u (pid %d) refused\n", unsigned(credentials.uid),
                        int(credentials.pid));
        return false;
    }
    return true;
}

void Private_Unix_Listener::prepare_descriptor(int descriptor)
{
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags >= 0)
        ::fcntl(descriptor, F_SETFL, flags | O_NONBLOCK);
    ::fcntl(descriptor, F_SETFD, FD_CLOEXEC);
    const int on = 1;
    ::setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
}
