// The test peer's command line: where it listens, where its data and the
// database server are, and how its tunnel and file service behave.
#pragma once

#include <string>

struct Testpeer_Options
{
    std::string listen_address = "127.0.0.1";
    int tunnel_port = 7505;
    int version_port = 7100;
    std::string data_folder = ".";
    std::string mysql_socket;
    std::string mysql_host = "127.0.0.1";
    int mysql_port = 3306;
    bool anonymous = false;
    // A certificate chain and its key (PEM) to present instead of the
    // self-made certificate, e.g. one issued for another host name.
    std::string cert_file;
    std::string key_file;
    int block_size = 65536;
    // The version check's connections served at once, how long one may stay
    // silent before it is closed, and how long one request may take from its
    // first byte.
    int version_connections = 64;
    int version_idle_timeout_ms = 10000;
    int version_request_timeout_ms = 10000;
    bool help = false;

    // Fills options from argv; false with error set on an unknown option or
    // a bad value.
    static bool parse(int argc, const char* const* argv, Testpeer_Options* options, std::string* error);
    static const char* help_text();
};
