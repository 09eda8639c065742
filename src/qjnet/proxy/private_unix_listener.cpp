#include "qjnet/proxy/private_unix_listener.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "esl/esl_debug_group.h"
#include "esl/esl_exception.h"
#include "qjnet/proxy/private_socket_path.h"

ESL_DEBUG_GROUP(pipe2qjn)

Private_Unix_Listener::Private_Unix_Listener(const char* path) : path_(path)
{
    Private_Socket_Path::check_length(path);
    remove_stale_socket();
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        throw ESL_Exception("Unix socket cannot be created, error %d", errno);
    try
    {
        prepare_descriptor(fd_);
        bind_and_listen();
    }
    catch (...)
    {
        ::close(fd_);
        remove_own_socket_file();
        throw;
    }
    ESL_DEBUG_PRINT(2, "Listener created\n");
}

Private_Unix_Listener::~Private_Unix_Listener()
{
    ::close(fd_);
    remove_own_socket_file();
}

void Private_Unix_Listener::remove_own_socket_file()
{
    struct stat st = {};
    if (inode_ != 0 && ::lstat(path_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_dev == device_ &&
        st.st_ino == inode_)
        ::unlink(path_.c_str());
}

// Only a socket of this user's is taken for a leftover of an earlier run; any
// other file at the path is left alone and the listener is refused.
void Private_Unix_Listener::remove_stale_socket()
{
    struct stat st = {};
    if (::lstat(path_.c_str(), &st) != 0)
    {
        if (errno == ENOENT)
            return;
        throw ESL_Exception("Socket path %s cannot be examined: %s", path_.c_str(), std::strerror(errno));
    }
    if (!S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid())
        throw ESL_Exception("Socket path %s is taken by a file that is not our socket", path_.c_str());
    if (::unlink(path_.c_str()) != 0)
        throw ESL_Exception("Stale socket %s cannot be removed: %s", path_.c_str(), std::strerror(errno));
    ESL_DEBUG_PRINT(2, "Stale socket %s removed\n", path_.c_str());
}

void Private_Unix_Listener::bind_and_listen()
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path_.c_str(), path_.length() + 1);
    const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + path_.length() + 1);
    // The mode set on the socket before bind() is the file's mode from its
    // first moment, whatever the umask.
    if (::fchmod(fd_, 0600) != 0 || ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), length) != 0)
        fail_bind(errno);
    struct stat st = {};
    if (::lstat(path_.c_str(), &st) != 0)
        fail_bind(errno);
    device_ = st.st_dev;
    inode_ = st.st_ino;
    if ((st.st_mode & 0777) != 0600 && ::chmod(path_.c_str(), 0600) != 0)
        fail_bind(errno);
    if (::listen(fd_, backlog) != 0)
    {
        const int error = errno;
        ESL_DEBUG_PRINT(0, "::listen listener failed with error %d\n", error);
        throw ESL_Exception("::listen listener failed with error %d", error);
    }
}

void Private_Unix_Listener::fail_bind(int error)
{
    ESL_DEBUG_PRINT(0, "Bind listener failed with error %d\n", error);
    throw ESL_Exception("Socket %s cannot be made: %s", path_.c_str(), std::strerror(error));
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
