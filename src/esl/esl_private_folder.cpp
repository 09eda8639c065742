#include "esl/esl_private_folder.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr mode_t private_mode = S_IRWXU;
constexpr mode_t others_bits = S_IRWXG | S_IRWXO;
constexpr mode_t others_write_bits = S_IWGRP | S_IWOTH;
constexpr uid_t root_uid = 0;

std::string quoted(const std::string& path)
{
    return "'" + path + "'";
}

std::string mode_text(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", unsigned(mode & 07777));
    return text;
}

// The folder that holds path as it is written; empty above "/" and above ".".
std::string parent_of(const std::string& path)
{
    const size_t end = path.find_last_not_of('/');
    if (end == std::string::npos)
        return std::string();
    const size_t slash = path.rfind('/', end);
    if (slash == std::string::npos)
        return path.compare(0, end + 1, ".") == 0 ? std::string() : std::string(".");
    const size_t keep = path.find_last_not_of('/', slash);
    return keep == std::string::npos ? std::string("/") : path.substr(0, keep + 1);
}

// As many links as the kernel follows in one path; more is a loop or a chain
// no one set up on purpose.
constexpr int max_links = 40;

// One name still to be passed on the way, and the symbolic link whose target
// it belongs to (empty for a name of the path as given).
struct Step
{
    std::string name;
    std::string link;
};

// Pushes the names of path so that the first comes out first.
void push_names(std::vector<Step>& steps, const std::string& path, const std::string& link)
{
    std::vector<Step> names;
    for (size_t start = 0; start < path.size();)
    {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start && path.compare(start, end - start, ".") != 0)
            names.push_back({path.substr(start, end - start), link});
        start = end + 1;
    }
    steps.insert(steps.end(), names.rbegin(), names.rend());
}

std::string joined(const std::string& folder, const std::string& name)
{
    return folder == "/" ? folder + name : folder + "/" + name;
}

// Why whoever may write to what was passed on the way could move path away;
// empty when only this user or root could.
std::string problem_of(const std::string& path, const std::string& entry, const struct stat& info)
{
    if (info.st_uid != ::geteuid() && info.st_uid != root_uid)
        return quoted(path) + " lies in " + quoted(entry) +
               (S_ISLNK(info.st_mode) ? ", a symbolic link of another user (uid "
                                      : ", which belongs to another user (uid ") +
               std::to_string(info.st_uid) + ")";
    // In a sticky folder only an entry's owner (and the folder's) may rename it.
    if (S_ISDIR(info.st_mode) && (info.st_mode & others_write_bits) != 0 && (info.st_mode & S_ISVTX) == 0)
        return quoted(path) + " lies in " + quoted(entry) + ", which group or others may write to (mode " +
               mode_text(info.st_mode) + ")";
    return std::string();
}

// How the way to path ends: every folder on it stands and passes, or a name
// of the path as given is missing there, or what stands in the way is no
// folder (and only this user or root could have put it there).
enum class Way
{
    stands,
    missing,
    blocked
};

// Resolves the folders above path one name at a time, as the kernel does,
// from "/" (or the working folder), and checks everything passed: each folder,
// each symbolic link (its owner; its target is resolved the same way, at any
// depth) and so the folder holding each. Nothing is taken from behind a link
// unchecked: another user's link, or one that leads nowhere, may be pointed
// elsewhere. Empty when it all passes, otherwise why not.
std::string walk_above(const std::string& path, Way* way, std::string* in_the_way = nullptr)
{
    *way = Way::stands;
    const std::string parent = parent_of(path);
    if (parent.empty())
        return std::string();
    std::vector<Step> steps;
    push_names(steps, parent, std::string());
    if (path[0] != '/')
    {
        char* working = ::getcwd(nullptr, 0);
        if (working == nullptr)
            return quoted(path) + " lies in the working folder, which cannot be checked: " + std::strerror(errno);
        push_names(steps, working, std::string());
        std::free(working);
    }
    std::string folder = "/";
    struct stat info = {};
    if (::lstat(folder.c_str(), &info) != 0)
        return quoted(path) + " lies in '/', which cannot be checked: " + std::strerror(errno);
    std::string problem = problem_of(path, folder, info);
    int links = 0;
    while (problem.empty() && !steps.empty())
    {
        const Step step = steps.back();
        steps.pop_back();
        if (step.name == "..")
        {
            // Every folder above the current one was passed on the way down.
            folder = parent_of(folder).empty() ? folder : parent_of(folder);
            continue;
        }
        const std::string entry = joined(folder, step.name);
        if (::lstat(entry.c_str(), &info) != 0)
        {
            if (errno != ENOENT)
                return quoted(path) + " lies in " + quoted(entry) +
                       ", which cannot be checked: " + std::strerror(errno);
            if (!step.link.empty())
                return quoted(path) + " lies in " + quoted(step.link) + ", a symbolic link that leads nowhere";
            *way = Way::missing;
            return std::string();
        }
        problem = problem_of(path, entry, info);
        if (!problem.empty())
            break;
        if (S_ISLNK(info.st_mode))
        {
            if (++links > max_links)
                return quoted(path) + " lies in " + quoted(entry) + ", one of more than " + std::to_string(max_links) +
                       " symbolic links in a row (a loop?)";
            char target[PATH_MAX];
            const ssize_t length = ::readlink(entry.c_str(), target, sizeof target);
            if (length <= 0 || static_cast<size_t>(length) >= sizeof target)
                return quoted(path) + " lies in " + quoted(entry) +
                       ", a symbolic link that cannot be read: " + std::strerror(length < 0 ? errno : ENAMETOOLONG);
            const std::string to(target, static_cast<size_t>(length));
            push_names(steps, to, entry);
            if (to[0] == '/')
                folder = "/";
        }
        else if (S_ISDIR(info.st_mode))
            folder = entry;
        else
        {
            *way = Way::blocked;
            if (in_the_way != nullptr)
                *in_the_way = entry;
            return std::string();
        }
    }
    return problem;
}

// The folder itself: lstat, so that a link is seen as the link and never
// followed. *not_a_folder tells when what stands there is neither a folder
// nor a link: nothing of this user's can be kept in it.
std::string own_problem(const char* path, bool* not_a_folder = nullptr)
{
    struct stat info = {};
    if (::lstat(path, &info) != 0)
        return quoted(path) + " cannot be used: " + std::strerror(errno);
    if (S_ISLNK(info.st_mode))
        return quoted(path) + " is a symbolic link";
    if (!S_ISDIR(info.st_mode))
    {
        if (not_a_folder != nullptr)
            *not_a_folder = true;
        return quoted(path) + " is not a folder";
    }
    if (info.st_uid != ::geteuid())
        return quoted(path) + " belongs to another user (uid " + std::to_string(info.st_uid) + ")";
    if ((info.st_mode & others_bits) != 0)
        return quoted(path) + " is open to group or others (mode " + mode_text(info.st_mode) + ")";
    return std::string();
}

// Nothing is made where others could move it away. A failed mkdir proves the
// folder cannot be made only where nothing stands: a folder that cannot be
// searched, or an error that proves nothing, may hide one that holds the pins.
// *way tells how the way to it ended.
std::string make_in(const char* path, bool* not_made, Way* way)
{
    bool missing = false;
    std::string in_the_way;
    std::string problem = walk_above(path, way, &in_the_way);
    if (problem.empty() && *way == Way::blocked)
    {
        missing = true;
        problem = quoted(path) + " cannot be created: " + quoted(in_the_way) + " is not a folder";
    }
    else if (problem.empty())
    {
        if (::mkdir(path, private_mode) == 0 || errno == EEXIST)
            problem = own_problem(path, &missing);
        else
        {
            const int reason = errno;
            struct stat info = {};
            const int looked = ::lstat(path, &info) == 0 ? 0 : errno;
            if (*way == Way::missing || looked == ENOENT)
            {
                missing = true;
                problem = quoted(path) + " cannot be created: " + std::strerror(reason);
            }
            else if (looked == 0)
                problem = own_problem(path, &missing);
            else
                problem = quoted(path) + " cannot be checked: " + std::strerror(looked);
        }
    }
    if (not_made != nullptr)
        *not_made = missing;
    return problem;
}

} // namespace

// The way first: what stands at the end of a way that fails says nothing.
std::string ESL_Private_Folder::problem(const char* path)
{
    const std::string above = problem_above(path);
    return above.empty() ? own_problem(path) : above;
}

std::string ESL_Private_Folder::problem_above(const char* path)
{
    Way way;
    return walk_above(path ? path : "", &way);
}

std::string ESL_Private_Folder::make(const char* path, bool* not_made)
{
    Way way;
    return make_in(path, not_made, &way);
}

// Only where a name above is missing is the parent made, and the folder tried
// again.
std::string ESL_Private_Folder::make_with_parents(const char* path, bool* not_made)
{
    Way way;
    const std::string problem = make_in(path, not_made, &way);
    const std::string parent = parent_of(path);
    if (way != Way::missing || parent.empty() || parent == path)
        return problem;
    const std::string above = make_with_parents(parent.c_str(), not_made);
    return above.empty() ? make(path, not_made) : above;
}
