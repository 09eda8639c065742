/*
 * Measures a socket path in bytes and words the reason when it is empty or too long.
 */
#include "esl/esl_socket_path.h"

#include <cstring>
#include <sys/un.h>

// Stops the build where the system's sun_path has another size than the header assumes.
static_assert(ESL_Socket_Path::max_length == sizeof(sockaddr_un::sun_path) - 1);

std::string ESL_Socket_Path::length_problem(const char* path, size_t max)
{
    const size_t length = std::strlen(path);
    if (length == 0)
        return "Socket path is empty";
    if (length <= max)
        return std::string();
    return "Socket path '" + std::string(path) + "' is too long for a Unix socket: " + std::to_string(length) +
           " bytes, at most " + std::to_string(max);
}
