// The one check for folders that hold what only this user may read
// (recordings, logs, TLS pins, sockets): a real folder, not a symbolic link,
// owned by this user and closed to group and others.
#pragma once

#include <string>

class ESL_Private_Folder
{
public:
    // Empty when the folder passes; otherwise why not, naming the folder.
    static std::string problem(const char* path);
    // Creates the folder with mode 0700 when it is missing (its parent must
    // exist), then checks it as problem() does. An existing folder is never
    // changed: one that others could use may already hold their files.
    static std::string make(const char* path);
};
