#include "esl/esl_private_folder.h"

#include <algorithm>
#include <cerrno>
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
// A relative path's first part lies in "."; the real path's walk goes on from
// there.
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

// The folders above path, nearest first and each once: those of the path as
// given, then those of the real path of the nearest one that exists, so that
// a link on the way cannot lead past the check.
std::vector<std::string> folders_above(const std::string& path)
{
    std::vector<std::string> folders;
    for (std::string folder = parent_of(path); !folder.empty(); folder = parent_of(folder))
        folders.push_back(folder);
    std::string real;
    for (const std::string& folder : folders)
    {
        if (char* resolved = ::realpath(folder.c_str(), nullptr))
        {
            real = resolved;
            std::free(resolved);
            break;
        }
    }
    for (; !real.empty(); real = parent_of(real))
        if (std::find(folders.begin(), folders.end(), real) == folders.end())
            folders.push_back(real);
    return folders;
}

// Why whoever may write to folder, which holds path, could move path away;
// empty when only this user or root could. stat, not lstat: a link's own mode
// means nothing, and the folder holding it is checked as well.
std::string problem_in(const std::string& path, const std::string& folder)
{
    // A link's target is checked along its real path, which a link that
    // leads nowhere has not; and a link of another user may be pointed
    // elsewhere by its owner at any time, even in a sticky folder.
    struct stat link = {};
    const bool is_link = ::lstat(folder.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
    if (is_link && link.st_uid != ::geteuid() && link.st_uid != root_uid)
        return quoted(path) + " lies in " + quoted(folder) + ", a symbolic link of another user (uid " +
               std::to_string(link.st_uid) + ")";
    struct stat info = {};
    if (::stat(folder.c_str(), &info) != 0)
    {
        if (is_link && (errno == ENOENT || errno == ENOTDIR))
            return quoted(path) + " lies in " + quoted(folder) + ", a symbolic link that leads nowhere";
        if (errno == ENOENT || errno == ENOTDIR)
            return std::string();
        return quoted(path) + " lies in " + quoted(folder) + ", which cannot be checked: " + std::strerror(errno);
    }
    if (info.st_uid != ::geteuid() && info.st_uid != root_uid)
        return quoted(path) + " lies in " + quoted(folder) + ", which belongs to another user (uid " +
               std::to_string(info.st_uid) + ")";
    // In a sticky folder only an entry's owner (and the folder's) may rename it.
    if ((info.st_mode & others_write_bits) != 0 && (info.st_mode & S_ISVTX) == 0)
        return quoted(path) + " lies in " + quoted(folder) + ", which group or others may write to (mode " +
               mode_text(info.st_mode) + ")";
    return std::string();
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

} // namespace

std::string ESL_Private_Folder::problem(const char* path)
{
    const std::string own = own_problem(path);
    return own.empty() ? problem_above(path) : own;
}

std::string ESL_Private_Folder::problem_above(const char* path)
{
    for (const std::string& folder : folders_above(path))
    {
        const std::string problem = problem_in(path, folder);
        if (!problem.empty())
            return problem;
    }
    return std::string();
}

// Nothing is made where others could move it away.
std::string ESL_Private_Folder::make(const char* path, bool* not_made)
{
    bool missing = false;
    std::string problem = problem_above(path);
    if (problem.empty())
    {
        if (::mkdir(path, private_mode) != 0 && errno != EEXIST)
        {
            missing = true;
            problem = quoted(path) + " cannot be created: " + std::strerror(errno);
        }
        else
            problem = own_problem(path, &missing);
    }
    if (not_made != nullptr)
        *not_made = missing;
    return problem;
}
