// Where the program's own Unix sockets live: a folder that only this user may
// enter, and socket names made path-safe from outside text such as a login.
#pragma once

#include "esl/esl_socket_path.h"
#include "esl/esl_string.h"

class Private_Socket_Path
{
public:
    static constexpr size_t max_path_length = ESL_Socket_Path::max_length;

    // $XDG_RUNTIME_DIR/pemtor when that variable holds an absolute path,
    // otherwise pemtor-<uid> in $TMPDIR (when absolute) or /tmp.
    static ESL_String default_folder();
    // Creates the folder with mode 0700, or takes an existing real folder
    // owned by this user and closed to others (ESL_Private_Folder). Throws
    // ESL_Exception naming the folder and the reason otherwise.
    static void make_private_folder(const char* folder);
    // "pemtor.sock." and the login with every byte outside [A-Za-z0-9._-]
    // written as %XX: no separators, never "." or "..", and two logins never
    // share a name.
    static ESL_String socket_name(const char* login);
    // Makes the folder (the default one when none is given) private and joins
    // it with the login's socket name. Throws ESL_Exception when the folder
    // cannot be made private, or when the path does not fit a Unix socket
    // address or cannot travel as a database driver option (';' or blanks at
    // its ends).
    static ESL_String for_login(const char* login, const char* folder = nullptr);
    // Throws ESL_Exception when the path is empty or longer than
    // max_path_length, with ESL_Socket_Path's words for it.
    static void check_length(const char* path);
};
