// A listening Unix-domain socket that only this user's own processes may use:
// the socket file is created with mode 0600 before listen(), every accepted
// connection is checked with SO_PEERCRED, and only the file made here is
// ever removed. Several processes may ask for the same path (two viewers of
// one login): each listens at a path of its own.
#pragma once

#include <sys/types.h>

#include "esl/esl_string.h"

class Private_Unix_Listener
{
public:
    static constexpr int backlog = 10;
    // The paths tried: the one asked for, then the same with ".2" up to this.
    static constexpr int max_instances = 64;

    // Binds and listens at the first free one of the paths tried (path()
    // tells which). A path is free when nothing is there, or a socket of this
    // user's that refuses connections, left by an earlier run: it is removed.
    // A socket that accepts a connection is live and is passed over. Throws
    // ESL_Exception for a path that does not fit a Unix socket address (it is
    // never cut), for any other file at a path, when every path is live, and
    // when bind() or listen() fails.
    explicit Private_Unix_Listener(const char* path);
    // Removes its socket file if it is still the one made here, then closes.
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

    // Whether a socket at the path accepts a connection.
    static bool answers(const char* path);

private:
    // Binds at the path unless a live socket holds it; false then.
    bool take_path(const ESL_String& path);
    // Removes a socket of this user's that no longer answers; false when it
    // is live.
    bool remove_if_stale(const ESL_String& path);
    // Takes the first free path under the folder's lock.
    void bind_and_listen(const char* path);
    void listen_here();
    void remove_own_socket_file();
    [[noreturn]] static void fail_bind(const ESL_String& path, int error);

    ESL_String path_;
    int fd_ = -1;
    // The socket file made by bind(), told apart from anything put there later.
    dev_t device_ = 0;
    ino_t inode_ = 0;
};
