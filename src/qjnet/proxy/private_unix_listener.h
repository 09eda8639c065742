// A listening Unix-domain socket that only this user's own processes may use:
// the socket file is created with mode 0600 before listen(), every accepted
// connection is checked with SO_PEERCRED, and only the file made here is
// ever removed.
#pragma once

#include <sys/types.h>

#include "esl/esl_string.h"

class Private_Unix_Listener
{
public:
    static constexpr int backlog = 10;

    // Removes a stale socket of this user's at the path, then binds and
    // listens. Throws ESL_Exception for a path that does not fit a Unix socket
    // address (it is never cut), for any other file at the path, and when
    // bind() or listen() fails.
    explicit Private_Unix_Listener(const char* path);
    // Closes the socket and removes its file if it is still the one made here.
    ~Private_Unix_Listener();
    Private_Unix_Listener(const Private_Unix_Listener&) = delete;
    Private_Unix_Listener& operator=(const Private_Unix_Listener&) = delete;

    int descriptor() const { return fd_; }
    const ESL_String& path() const { return path_; }
    // The next connection, non-blocking and close-on-exec; -1 when accept()
    // failed or the peer runs as another user (its connection is closed).
    int accept_own();

    // Whether the process at the other end of a connected Unix socket runs as
    // this process's effective user.
    static bool peer_is_own_user(int descriptor);
    // Non-blocking, close-on-exec, SO_REUSEADDR.
    static void prepare_descriptor(int descriptor);

private:
    void remove_stale_socket();
    void bind_and_listen();
    void remove_own_socket_file();
    [[noreturn]] void fail_bind(int error);

    ESL_String path_;
    int fd_ = -1;
    // The socket file made by bind(), told apart from anything put there later.
    dev_t device_ = 0;
    ino_t inode_ = 0;
};
