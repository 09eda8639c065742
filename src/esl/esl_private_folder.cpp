#include "esl/esl_private_folder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t private_mode = S_IRWXU;
constexpr mode_t others_bits = S_IRWXG | S_IRWXO;

std::string quoted(const char* path)
{
    return std::string("'") + path + "'";
}

std::string mode_text(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", unsigned(mode & 07777));
    return text;
}

} // namespace

// lstat, so that a link is seen as the link and never followed.
std::string ESL_Private_Folder::problem(const char* path)
{
    struct stat info = {};
    if (::lstat(path, &info) != 0)
        return quoted(path) + " cannot be used: " + std::strerror(errno);
    if (S_ISLNK(info.st_mode))
        return quoted(path) + " is a symbolic link";
    if (!S_ISDIR(info.st_mode))
        return quoted(path) + " is not a folder";
    if (info.st_uid != ::geteuid())
        return quoted(path) + " belongs to another user (uid " + std::to_string(info.st_uid) + ")";
    if ((info.st_mode & others_bits) != 0)
        return quoted(path) + " is open to group or others (mode " + mode_text(info.st_mode) + ")";
    return std::string();
}

std::string ESL_Private_Folder::make(const char* path)
{
    if (::mkdir(path, private_mode) != 0 && errno != EEXIST)
        return quoted(path) + " cannot be created: " + std::strerror(errno);
    return problem(path);
}
