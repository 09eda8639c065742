/*
 * Prepares a private copy of the peer's data, then tries one loopback address after another until
 * a peer prints its ready line. Questions to the database go round the peer: each runs the mariadb
 * client on the private server's socket, and the two counters turn its text into a number.
 */
#include "peer_process.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace {

// Loopback addresses this test program's peers may take.
constexpr int first_host = 100;
constexpr int last_host = 139;

} // namespace

Peer_Process::Peer_Process(const std::function<void(const std::string& data_folder)>& adjust_data)
    : data_("pemtor-peer-")
{
    // This return leaves process_ null, so command() and output() may be used only once ready() is
    // true.
    if (data_.path().empty() || database_.port() == 0)
        return;
    for (const char* name : {"users.json", "PEMTOR.ini"})
        std::filesystem::copy_file(std::string(PEMTOR_TESTPEER_DATA) + "/" + name, data_.path() + "/" + name);
    if (adjust_data)
        adjust_data(data_.path());
    // Each try replaces the process before it; if all 40 addresses fail, ready_ stays false and
    // address_ empty.
    for (int host = first_host; host <= last_host && !ready_; ++host)
        start("127.0.0." + std::to_string(host));
}

// A peer whose address is taken ends at once, without its ready line.
void Peer_Process::start(const std::string& address)
{
    Child_Process::Options options;
    options.arguments = {"--listen",       address,
                         "--data",         data_.path(),
                         "--mysql-socket", database_.socket(),
                         "--mysql-port",   std::to_string(database_.port())};
    process_ = std::make_unique<Child_Process>(PEMTOR_TESTPEER_PROGRAM, options);
    ready_ = process_->started() && !process_->wait_for_line("pemtor-testpeer ready").empty();
    if (ready_)
        address_ = address;
}

std::string Peer_Process::ask_database(const std::string& statement) const
{
    const passwd* me = ::getpwuid(::geteuid());
    if (!me)
        return "no user";
    // The statements are the tests' own constants.
    const std::string command = "mariadb --no-defaults --socket='" + database_.socket() + "' --user='" + me->pw_name +
                                "' --batch --skip-column-names -e \"" + statement + "\" 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return "popen failed";
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    ::pclose(pipe);
    // Without the last newline "0\n" compares as "0", and a statement that yields no rows gives an
    // empty string.
    while (!output.empty() && output.back() == '\n')
        output.pop_back();
    return output;
}

namespace {

// Only plain digits count: "12" gives 12, while an empty answer or an error text gives -1. The
// number must fit an int, or std::stoi throws.
int number_or_failure(const std::string& text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos ? std::stoi(text) : -1;
}

} // namespace

int Peer_Process::viewer_connections() const
{
    return number_or_failure(
        ask_database("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE USER = 'pemtor_viewer'"));
}

// The server's counter only grows while it runs, so a test compares values from before and after.
int Peer_Process::aborted_connections() const
{
    return number_or_failure(ask_database(
        "SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME = 'ABORTED_CLIENTS'"));
}
