#include "peer_process.h"

#include <filesystem>

namespace {

// Loopback addresses this test program's peers may take.
constexpr int first_host = 100;
constexpr int last_host = 139;

} // namespace

Peer_Process::Peer_Process() : data_("pemtor-peer-")
{
    if (data_.path().empty() || database_.port() == 0)
        return;
    for (const char* name : {"users.json", "PEMTOR.ini"})
        std::filesystem::copy_file(std::string(PEMTOR_TESTPEER_DATA) + "/" + name, data_.path() + "/" + name);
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
