/*
 * Works out where the Unix socket for a login lives and makes sure its folder is ready. for_login
 * joins the folder and the escaped login, and leaves the folder and length rules to
 * ESL_Private_Folder and ESL_Socket_Path. Those helpers answer with a problem text, empty on
 * success, which is turned into an ESL_Exception here.
 */
#include "qjnet/proxy/private_socket_path.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "esl/esl_debug_group.h"
#include "esl/esl_exception.h"
#include "esl/esl_private_folder.h"
#include "esl/esl_socket_path.h"

ESL_DEBUG_GROUP(pipe2qjn)

namespace {

// The parameter is unsigned because isalnum is undefined for negative values other than EOF, which
// bytes above 127 can become as plain char.
bool is_name_safe(unsigned char c)
{
    return std::isalnum(c) || c == '.' || c == '_' || c == '-';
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
    const char* temporary = std::getenv("TMPDIR");
    // An unset, empty or relative TMPDIR gives way to /tmp. The user id keeps users apart in a
    // shared place: id 1000 gets /tmp/pemtor-1000.
    if (!temporary || temporary[0] != '/')
        temporary = "/tmp";
    return ESL_String::formatted("%s/pemtor-%u", temporary, unsigned(::geteuid()));
}

void Private_Socket_Path::make_private_folder(const char* folder)
{
    const std::string problem = ESL_Private_Folder::make(folder);
    if (!problem.empty())
        throw ESL_Exception("Socket folder %s", problem.c_str());
    ESL_DEBUG_PRINT(2, "Private socket folder %s ready\n", folder);
}

ESL_String Private_Socket_Path::socket_name(const char* login)
{
    ESL_String name("pemtor.sock.");
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(login); *c; ++c)
    {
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
    // A ';' or a blank in the login is already escaped, as %3B or %20, so only the folder part can
    // fail this test.
    if (!fits_driver_option(path))
        throw ESL_Exception("Socket path %s cannot be handed to the database driver", path.c_str());
    return path;
}

void Private_Socket_Path::check_length(const char* path)
{
    const std::string problem = ESL_Socket_Path::length_problem(path);
    if (!problem.empty())
        throw ESL_Exception("%s", problem.c_str());
}
