// The peer program as a process: under a flood of idle version check
// connections it keeps its threads within the connection limit, lives, and
// still answers; it starts whatever the user's own TLS files are, and a file
// it is told to read but cannot stops it with a line.
#include <gtest/gtest.h>

#include <QHostAddress>
#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "child_process.h"
#include "common/proc_file.h"
#include "common/temp_folder.h"
#include "common/wait_until.h"
#include "ipc/version_check.h"
#include "net/ip_addr.h"
#include "net/tcp_socket.h"
#include "peer_certificate.h"
#include "qjnet/tls/tls_pin_store.h"
#include "support/io/socket_device.h"
#include "xrpc/xrpc_tcp_client_connection.h"

namespace {

// The peer's arguments with its data in the folder, any free ports and the
// options given.
Child_Process::Options peer_options(const Temp_Folder& data, const std::vector<std::string>& more)
{
    std::filesystem::copy_file(PEMTOR_TESTPEER_DATA "/users.json", data.path() + "/users.json");
    Child_Process::Options options;
    options.arguments = {"--tunnel-port", "0", "--version-port", "0", "--data", data.path()};
    options.arguments.insert(options.arguments.end(), more.begin(), more.end());
    return options;
}

int threads_of(pid_t pid)
{
    std::istringstream status(proc_file_text("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Threads:", 0) == 0)
            return std::stoi(line.substr(8));
    return -1;
}

TEST(Peer_Program, LivesAndAnswersPastThreeHundredIdleVersionConnections)
{
    constexpr int limit = 8;
    Temp_Folder data("testpeer-program-");
    ASSERT_FALSE(data.path().empty());
    Child_Process peer(PEMTOR_TESTPEER_PROGRAM,
                       peer_options(data, {"--anonymous", "--version-connections", std::to_string(limit)}));
    std::smatch port;
    const std::string ready = peer.wait_for_line("pemtor-testpeer ready");
    ASSERT_TRUE(std::regex_search(ready, port, std::regex("version-port=([0-9]+)"))) << ready;
    const auto version_port = static_cast<ESL_UINT16>(std::stoi(port[1]));
    // The start-up is complete at the ready line: every thread of an idle
    // peer is counted here.
    const int threads_before = threads_of(peer.pid());

    const IP_Addr loopback = IP_Addr::v4(0x7F000001, 0);
    std::vector<std::unique_ptr<TCP_Socket>> idle;
    for (int i = 0; i < 300; ++i)
    {
        idle.push_back(std::make_unique<TCP_Socket>(0, &loopback));
        idle.back()->open(0x7F000001, version_port, kHangBoundMs);
    }
    SocketDevice device;
    ASSERT_TRUE(device.connect(QHostAddress::LocalHost, version_port));
    XRPC_TCP_Client_Connection connection(&device);
    IPC_UI_Update::UI_Update_client_stub stub(&connection);
    IPC_UI_Update::t_client_version version = {const_cast<char*>("7.1")};
    EXPECT_TRUE(stub.is_compatible(&version));
    EXPECT_LE(threads_of(peer.pid()), threads_before + limit);
    EXPECT_TRUE(peer.running());
}

// A serving peer uses no pins: a pin file that cannot be read in its HOME
// (a folder in its place) keeps it from nothing, with a certificate or
// without.
TEST(Peer_Program, StartsWhenTheUsersPinFileCannotBeRead)
{
    Temp_Folder home("testpeer-home-");
    ASSERT_FALSE(home.path().empty());
    ASSERT_TRUE(std::filesystem::create_directories(home.path() + "/.Yorvel/QJ Settings/" + TLS_Pin_Store::file_name));
    for (const std::vector<std::string>& mode : {std::vector<std::string>{"--anonymous"}, std::vector<std::string>{}})
    {
        Temp_Folder data("testpeer-program-");
        ASSERT_FALSE(data.path().empty());
        Child_Process::Options options = peer_options(data, mode);
        options.environment["HOME"] = home.path();
        Child_Process peer(PEMTOR_TESTPEER_PROGRAM, options);
        EXPECT_NE(peer.wait_for_line("pemtor-testpeer ready"), "") << (mode.empty() ? "certificate" : mode[0]);
    }
}

struct Unreadable_File
{
    const char* name;
    // Makes the fault in the data folder; the arguments name files there as %d.
    void (*make)(const std::string& data);
    std::vector<std::string> arguments;
    const char* line; // %d: the data folder
};

// Its own certificate and key in the data folder, as cert.pem and key.pem.
void make_identity(const std::string& data)
{
    std::string cert;
    std::string key;
    Peer_Certificate::ensure(data, &cert, &key);
    std::filesystem::rename(cert, data + "/cert.pem");
    std::filesystem::rename(key, data + "/key.pem");
}

void make_pipe(const std::string& path)
{
    std::filesystem::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
}

// Every file the peer reads by a name from its options is read whole as a
// settings file is: one it cannot read (a pipe would hang it before the ready
// line) stops it at once with a line that names the file and the reason.
TEST(Peer_Program, AFileItIsToldToReadButCannotStopsItWithALine)
{
    const std::vector<std::string> identity = {"--cert", "%d/cert.pem", "--key", "%d/key.pem"};
    const Unreadable_File files[] = {
        {"the certificate is a named pipe",
         [](const std::string& data) {
             make_identity(data);
             make_pipe(data + "/cert.pem");
         },
         identity,
         "pemtor-testpeer: Cannot read the certificate file '%d/cert.pem': Not a regular file: a named pipe (FIFO)"},
        {"the key is a named pipe",
         [](const std::string& data) {
             make_identity(data);
             make_pipe(data + "/key.pem");
         },
         identity,
         "pemtor-testpeer: Cannot read the private key file '%d/key.pem': Not a regular file: a named pipe (FIFO)"},
        {"the certificate holding the key is a named pipe",
         [](const std::string& data) { make_pipe(data + "/cert.pem"); },
         {"--cert", "%d/cert.pem"},
         "pemtor-testpeer: Cannot read the certificate file '%d/cert.pem': Not a regular file: a named pipe (FIFO)"},
        {"the key is a folder",
         [](const std::string& data) {
             make_identity(data);
             std::filesystem::remove(data + "/key.pem");
             std::filesystem::create_directory(data + "/key.pem");
         },
         identity, "pemtor-testpeer: Cannot read the private key file '%d/key.pem': Is a directory"},
        {"the users are a named pipe",
         [](const std::string& data) { make_pipe(data + "/users.json"); },
         {"--anonymous"},
         "pemtor-testpeer: Cannot read the users file '%d/users.json': Not a regular file: a named pipe (FIFO)"},
    };
    for (const Unreadable_File& file : files)
    {
        SCOPED_TRACE(file.name);
        Temp_Folder data("testpeer-program-");
        ASSERT_FALSE(data.path().empty());
        Child_Process::Options options = peer_options(data, {});
        file.make(data.path());
        const auto with_folder = [&](std::string text) {
            for (size_t at = text.find("%d"); at != std::string::npos; at = text.find("%d", at + data.path().size()))
                text.replace(at, 2, data.path());
            return text;
        };
        for (const std::string& argument : file.arguments)
            options.arguments.push_back(with_folder(argument));
        // The peer says why on its standard error.
        options.arguments.insert(options.arguments.begin(), {"-c", "exec \"$0\" \"$@\" 2>&1", PEMTOR_TESTPEER_PROGRAM});
        Child_Process peer("/bin/sh", options);
        EXPECT_EQ(peer.wait_for_line("pemtor-testpeer"), with_folder(file.line));
        EXPECT_EQ(peer.wait_for_exit(), 1);
    }
}

} // namespace
