// The one check for folders that hold what only this user may read
// (recordings, logs, TLS pins, sockets): a real folder, not a symbolic link,
// owned by this user and closed to group and others, that no one else can
// move away either: every folder above it is this user's or root's and closed
// to writing by group and others, unless it is sticky (as /tmp is).
#pragma once

#include <string>

class ESL_Private_Folder
{
public:
    // Empty when the folder passes; otherwise why not, naming the folder and,
    // for a folder above it, that one too.
    static std::string problem(const char* path);
    // Empty when no one but this user or root could move away what stands, or
    // would stand, at path: every folder above it up to "/", along the path as
    // given and along the real path of the nearest one that exists, is owned
    // by this user or root and writable by neither group nor others unless
    // sticky. A symbolic link on the way counts as the folder it leads to;
    // the folder holding it is checked as one above. A link that leads
    // nowhere, or that belongs to another user (who may point it elsewhere),
    // fails. Folders above that do not exist are skipped: whoever removed one
    // wrote to the folder above it, which is checked. Otherwise why not,
    // naming the path and the folder.
    static std::string problem_above(const char* path);
    // Creates the folder with mode 0700 when it is missing (its parent must
    // exist, and the folders above must pass), then checks it as problem()
    // does. An existing folder is never changed: one that others could use may
    // already hold their files. *not_made, when given, tells whether the
    // folder failed only for want of being made: the folders above passed,
    // and mkdir failed where nothing stands or where what stands is neither a
    // folder nor a link. Any other failure is a refusal of what is there.
    static std::string make(const char* path, bool* not_made = nullptr);
};
