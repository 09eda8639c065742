/*
 * Turns the command line into a Testpeer_Options, one argument at a time from left to right. parse
 * sorts each name into a flag, an option with a value or an unknown one; for the second kind
 * value_of takes the next argument and parse_valued stores it, through parse_number where it is a
 * number. A new option with a value has to be added to takes_value, parse_valued and the help text
 * alike.
 */
#include "testpeer_options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Accepts a whole decimal number from low to high, both included, and leaves *value alone
// otherwise.
bool parse_number(const char* text, long low, long high, int* value)
{
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(text, &end, 10);
    // Each test catches a different input: errno a number too large for long, end == text one
    // without digits, and *end a tail, so "80x" fails at the x. With the range 0 to 65535, "70000"
    // parses but is refused as too high.
    if (errno != 0 || end == text || *end != '\0' || number < low || number > high)
        return false;
    *value = static_cast<int>(number);
    return true;
}

// The value of an option that takes one; null when it is missing.
const char* value_of(int argc, const char* const* argv, int* index)
{
    if (*index + 1 >= argc)
        return nullptr;
    // Moves the caller's loop index onto the value, so the loop does not read it as an option. The
    // value is not looked at: "--data --anonymous" names a folder "--anonymous".
    return argv[++*index];
}

// Returns false for a bad number and also for a name it does not know. parse calls it only for
// names takes_value accepts, and each of those has a branch here, so there false means a bad
// value. Text values are stored unchecked. The listening ports may be 0, for any free port, but
// the database port starts at 1 because it is one to connect to. The time-outs start at 1 ms, so
// the listener's -1 for no limit cannot be given here.
bool parse_valued(const std::string& name, const char* value, Testpeer_Options* options)
{
    if (name == "--listen")
        options->listen_address = value;
    else if (name == "--data")
        options->data_folder = value;
    else if (name == "--mysql-socket")
        options->mysql_socket = value;
    else if (name == "--mysql-host")
        options->mysql_host = value;
    else if (name == "--cert")
        options->cert_file = value;
    else if (name == "--key")
        options->key_file = value;
    else if (name == "--tunnel-port")
        return parse_number(value, 0, 65535, &options->tunnel_port);
    else if (name == "--version-port")
        return parse_number(value, 0, 65535, &options->version_port);
    else if (name == "--mysql-port")
        return parse_number(value, 1, 65535, &options->mysql_port);
    else if (name == "--block-size")
        return parse_number(value, 1, 16 << 20, &options->block_size);
    else if (name == "--version-connections")
        return parse_number(value, 1, 4096, &options->version_connections);
    else if (name == "--version-idle-timeout")
        return parse_number(value, 1, 3600000, &options->version_idle_timeout_ms);
    else if (name == "--version-request-timeout")
        return parse_number(value, 1, 3600000, &options->version_request_timeout_ms);
    else
        return false;
    return true;
}

bool takes_value(const std::string& name)
{
    static const char* const valued[] = {"--listen",
                                         "--data",
                                         "--mysql-socket",
                                         "--mysql-host",
                                         "--tunnel-port",
                                         "--version-port",
                                         "--mysql-port",
                                         "--block-size",
                                         "--cert",
                                         "--key",
                                         "--version-connections",
                                         "--version-idle-timeout",
                                         "--version-request-timeout"};
    // Names must match in full: "--data=dir" is not found and ends up as an unknown option.
    for (const char* option : valued)
        if (name == option)
            return true;
    return false;
}

} // namespace

// Starts at 1 to skip the program's name. A repeated option overwrites the earlier value. On
// failure the options read so far stay stored, and *error is written only then.
bool Testpeer_Options::parse(int argc, const char* const* argv, Testpeer_Options* options, std::string* error)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string name = argv[i];
        if (name == "--help" || name == "-h")
        {
            // Only sets the flag and reads on, so a bad option after --help still makes parse
            // fail. Acting on the flag is left to the caller.
            options->help = true;
        }
        else if (name == "--anonymous")
        {
            options->anonymous = true;
        }
        else if (takes_value(name))
        {
            const char* value = value_of(argc, argv, &i);
            if (!value)
            {
                *error = "option " + name + " needs a value";
                return false;
            }
            if (!parse_valued(name, value, options))
            {
                *error = "bad value for " + name + ": " + value;
                return false;
            }
        }
        else
        {
            *error = "unknown option " + name;
            return false;
        }
    }
    return true;
}

// Returns a string literal, which lives as long as the program and must not be freed. The defaults
// in it are typed by hand and have to follow the initializers in Testpeer_Options.
const char* Testpeer_Options::help_text()
{
    return "Usage: pemtor-testpeer [OPTION]...\n"
           "Plays the QJ system for the Pemtor viewer's tests and demo.\n"
           "\n"
           "  --listen ADDR        address to listen on (default 127.0.0.1)\n"
           "  --tunnel-port N      TLS tunnel port (default 7505; 0: any free port)\n"
           "  --version-port N     plain-TCP version check port (default 7100; 0: any free port)\n"
           "  --data DIR           data folder: users.json, PEMTOR.ini, recordings/ (default .)\n"
           "  --mysql-socket PATH  the MariaDB server's Unix socket, for the peer's own account\n"
           "  --mysql-host ADDR    the MariaDB server's TCP address (default 127.0.0.1)\n"
           "  --mysql-port N       the MariaDB server's TCP port that \"port:3306\" relays to (default 3306)\n"
           "  --anonymous          run the tunnel without a certificate (anonymous TLS)\n"
           "  --cert FILE          present this certificate chain (PEM) instead of the self-made one\n"
           "  --key FILE           the private key of --cert (default: read from the --cert file)\n"
           "  --block-size N       the file service's block size in bytes (default 65536)\n"
           "  --version-connections N     version check connections served at once (default 64);\n"
           "                              at the limit the least recently active one is closed\n"
           "  --version-idle-timeout MS   close a silent version check connection after MS ms (default 10000)\n"
           "  --version-request-timeout MS  close a version check connection whose request is not complete\n"
           "                              MS ms after its first byte (default 10000)\n"
           "  --help               show this text\n"
           "\n"
           "Once ready it prints one line and reads commands from standard input:\n"
           "  ini-update VIEWER          tell the viewer that PEMTOR.ini changed\n"
           "  upload-log VIEWER AMOUNT   ask for logs: LA_NONE, LA_CURRENT, LA_DUMPS or LA_ALL\n"
           "  forced-logout VIEWER       log the viewer's user out\n"
           "  user-deleted VIEWER        tell the viewer its user was deleted\n"
           "  quit                       stop\n"
           "VIEWER is the viewer's hop name on its tunnel, such as pemtor:unknown_user.\n";
}
