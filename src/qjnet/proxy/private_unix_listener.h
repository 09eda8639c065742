// A listening Unix-domain socket that only this user's own processes may use:
// the socket file is created with mode 0600 before listen(), every accepted
// connection is checked with SO_PEERCRED, and only the file made here is
// ever removed. Several processes may ask for the same path (two viewers of
// one login): each listens at a path of its own. The listener holds a lock
// beside its socket for as long as it lives, so that another tells a live
// socket from a stale one without connecting: a connection to the database
// proxy would open a relay to the database.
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
    // tells which). A path is free when its lock (lock_path()) can be taken:
    // nothing is there then, or a socket of this user's left by a run that
    // ended, which is removed. A path whose lock is held is live and is
    // passed over. Throws ESL_Exception for a path that does not fit a Unix
    // socket address (it is never cut), for any other file at a path or in
    // place of its lock, when every path is live, and when bind() or
    // listen() fails.
    explicit Private_Unix_Listener(const char* path);
    // Removes its socket file and its lock file if they are still the ones
    // made here, then closes.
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

    // The lock held by the listener at the socket path: a hidden file beside
    // it (".<name>.lock"), a name no socket path of Private_Socket_Path has.
    static ESL_String lock_path(const char* path);

private:
    // Binds at the path unless a live listener holds it; false then.
    bool take_path(const ESL_String& path);
    // Takes the path's lock without waiting; false when another holds it.
    bool take_lock(const ESL_String& path);
    // Removes a socket of this user's left at the path; its lock is ours.
    static void remove_stale_socket(const ESL_String& path);
    // Takes the first free path under the folder's lock.
    void bind_and_listen(const char* path);
    void listen_here();
    void remove_own_socket_file();
    void release_lock();
    [[noreturn]] static void fail_bind(const ESL_String& path, int error);

    ESL_String path_;
    int fd_ = -1;
    // The socket file made by bind(), told apart from anything put there later.
    dev_t device_ = 0;
    ino_t inode_ = 0;
    // Set once bind() made the file, before its identity is known.
    bool bound_ = false;
    ESL_String lock_path_;
    int lock_fd_ = -1;
};
