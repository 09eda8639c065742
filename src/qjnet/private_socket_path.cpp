/*
 * Builds the path of a per-login Unix socket inside a folder closed to group and others. for_login
 * drives the rest: it picks the folder, creates or tightens it, appends the escaped login, then
 * checks the length and the characters. A failed step throws ESL_Exception, so a path that is
 * returned has passed them all. The path is checked after the folder work, so a rejected one can
 * still leave a new folder behind.
 */
#include "qjnet/private_socket_path.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "esl/esl_debug_group.h"
#include "esl/esl_exception.h"

ESL_DEBUG_GROUP(pipe2qjn)

namespace {

bool is_name_safe(unsigned char c)
{
    return std::isalnum(c) || c == '.' || c == '_' || c == '-';
}

// The folder is looked at through a descriptor opened without following
// links, so it cannot be swapped for a link between the check and the chmod.
void tighten_folder(const char* folder)
{
    const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        throw ESL_Exception("Socket folder %s cannot be opened, error %d", folder, errno);
    struct stat st = {};
    int error = ::fstat(fd, &st) == 0 ? 0 : errno;
    // An owner can change the mode back at any time, so a folder of another user is refused rather
    // than tightened.
    if (error == 0 && st.st_uid != ::geteuid()) {
        ::close(fd);
        throw ESL_Exception("Socket folder %s belongs to another user", folder);
    }
    // The mask picks the group and other bits: mode 0755 leaves 055 and is cut to 0700, while 0700
    // leaves 0 and is not touched.
    if (error == 0 && (st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0)
        error = errno;
    ::close(fd);
    if (error != 0)
        throw ESL_Exception("Socket folder %s cannot be made private, error %d", folder, error);
}

// The MySQL driver's option text separates options with ';' and trims blanks
// around values, so such a path would not reach it unchanged.
bool fits_driver_option(const ESL_String& path)
{
    const char* text = path.c_str();
    const size_t length = std::strlen(text);
    return std::strchr(text, ';') == nullptr && length > 0 && !std::isspace(static_cast<unsigned char>(text[0])) &&
           !std::isspace(static_cast<unsigned char>(text[length - 1]));
}

} // namespace

ESL_String Private_Socket_Path::default_folder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/')
        return ESL_String::formatted("%s/pemtor", runtime);
    return ESL_String::formatted("/tmp/pemtor-%u", unsigned(::geteuid()));
}

void Private_Socket_Path::make_private_folder(const char* folder)
{
    // EEXIST is accepted for a folder from an earlier run, but it also comes for a file or a link;
    // tighten_folder rejects those when it opens the path.
    if (::mkdir(folder, 0700) != 0 && errno != EEXIST)
        throw ESL_Exception("Socket folder %s cannot be created, error %d", folder, errno);
    tighten_folder(folder);
    ESL_DEBUG_PRINT(2, "Private socket folder %s ready\n", folder);
}

ESL_String Private_Socket_Path::socket_name(const char* login)
{
    ESL_String name("pemtor.sock.");
    // The '%' is itself escaped, so two logins do not share a name: a/b ends in a%2Fb, and a login
    // spelled a%2Fb ends in a%252Fb.
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(login); *c; ++c) {
        if (is_name_safe(*c))
            name.append(reinterpret_cast<const char*>(c), 1);
        else
            name.append(ESL_String::formatted("%%%02X", unsigned(*c)).c_str());
    }
    return name;
}

ESL_String Private_Socket_Path::for_login(const char* login, const char* folder)
{
    const ESL_String dir = folder ? ESL_String(folder) : default_folder();
    make_private_folder(dir.c_str());
    const ESL_String path = ESL_String::formatted("%s/%s", dir.c_str(), socket_name(login).c_str());
    check_length(path.c_str());
    if (!fits_driver_option(path))
        throw ESL_Exception("Socket path %s cannot be handed to the database driver", path.c_str());
    return path;
}

void Private_Socket_Path::check_length(const char* path)
{
    const size_t length = std::strlen(path);
    if (length == 0 || length > max_path_length)
        throw ESL_Exception("Socket path of %u characters does not fit a Unix socket address (at most %u)",
                            unsigned(length), unsigned(max_path_length));
}
