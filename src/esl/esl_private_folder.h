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
    // would stand, at path. The way to it is resolved one name at a time from
    // "/" (a relative path from the working folder), following each symbolic
    // link met at any depth, and everything passed is checked: each folder is
    // owned by this user or root and writable by neither group nor others
    // unless sticky; each link is owned by this user or root (its owner may
    // point it elsewhere at any time) and leads somewhere, and the folder
    // holding it passes. A loop, or more than 40 links, fails. A missing name
    // of the path as given ends the walk: whoever removed it wrote to the
    // folder above it, which passed; so does something that is no folder, of
    // this user or root, in the way. Otherwise why not, naming the path and
    // what failed.
    static std::string problem_above(const char* path);
    // Creates the folder with mode 0700 when it is missing (its parent must
    // exist, and the folders above must pass), then checks it as problem()
    // does. An existing folder is never changed: one that others could use may
    // already hold their files. *not_made, when given, tells whether the
    // folder failed only for want of being made: the folders above passed,
    // and its place is known to hold nothing of ours: a name above it is
    // missing or no folder, or mkdir failed and lstat finds nothing there (no
    // right to create it) or finds neither a folder nor a link. Any other
    // failure (a folder above that cannot be searched, an error that proves
    // nothing) is a refusal of what may be there.
    static std::string make(const char* path, bool* not_made = nullptr);
    // As make(), making the missing folders above it first, each as make()
    // makes it (0700, checked), under the first one that stands.
    static std::string make_with_parents(const char* path, bool* not_made = nullptr);
};
