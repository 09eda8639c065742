// Throughput of one channel through the tunnel on loopback against the same
// bytes over a bare TLS connection with the same suite, both written 4 KiB at
// a time, in interleaved runs of one process (the machine may be shared: the
// median ratio and its spread are printed with the load); the tunnel both
// with spinning in the process's own mode (ESL_SPIN, else the default) and
// with it off, in turns; then the CPU the idle servers use.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

#include "esl/esl_exception.h"
#include "esl/esl_object_manager.h"
#include "qjnet/channels/qjn_routing_local_resolver.h"
#include "qjnet/channels/qjn_socket_ptr.h"
#include "qjnet/server/qjn_srv.h"
#include "qjnet/tls/ssl_tcp_socket.h"
#include "spin_sides.h"
#include "test_pki.h"
#include "tls_loopback.h"
#include "tunnel_test_support.h"

namespace {

constexpr size_t total_bytes = 40u * 1024 * 1024;
constexpr size_t write_size = 4096;
// Even, so that each side comes first as often (see bench::median).
constexpr int runs_count = 6;
constexpr double target_ratio = 0.5;

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// What one transfer cost besides its wall time: CPU, thread switches and of
// those the waits (voluntary switches: hand-offs between threads, each of
// which waits for a processor when the machine is busy; the rest are
// preemptions, which grow with the load).
struct Cost
{
    double cpu = 0;
    double switches = 0;
    double waits = 0;
};

Cost cost_so_far()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return {static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6,
            static_cast<double>(usage.ru_nvcsw + usage.ru_nivcsw), static_cast<double>(usage.ru_nvcsw)};
}

template <class Transfer>
double measured(Transfer transfer, std::vector<Cost>& costs)
{
    const Cost before = cost_so_far();
    const double seconds = transfer();
    const Cost after = cost_so_far();
    costs.push_back({after.cpu - before.cpu, after.switches - before.switches, after.waits - before.waits});
    return seconds;
}

double median_of(const std::vector<Cost>& costs, double Cost::*field)
{
    std::vector<double> values;
    for (const Cost& cost : costs)
        values.push_back(cost.*field);
    return bench::median(values);
}

// Wall time, throughput and what a MiB cost in CPU and thread switches.
void print_side(const char* name, const std::vector<double>& runs, const std::vector<Cost>& costs, double mb)
{
    const double cpu = median_of(costs, &Cost::cpu);
    const double switches = median_of(costs, &Cost::switches);
    const double waits = median_of(costs, &Cost::waits);
    std::printf("%s %.3f s, %.1f MiB/s, %.2f s CPU (%.2f ms/MiB), %.0f thread switches (%.1f/MiB, waits %.1f/MiB)\n",
                name, bench::median(runs), mb / bench::median(runs), cpu, cpu * 1000 / mb, switches, switches / mb,
                waits / mb);
}

void wait_ready(SSL_TCP_Socket& socket, bool writing)
{
    bool want_write = writing ? !socket.write_wants_read() : socket.read_wants_write();
    pollfd fd = {socket.handle(), static_cast<short>(want_write ? POLLOUT : POLLIN), 0};
    poll(&fd, 1, 1000);
}

// Seconds for total_bytes over a bare TLS pair; negative on failure.
double bare_tls_seconds(const char** suite)
{
    Loopback_Listener listener;
    int client_fd = -1;
    int server_fd = -1;
    if (!listener.connect_pair(client_fd, server_fd))
        return -1;
    SSL_TCP_Socket client(client_fd, false);
    SSL_TCP_Socket server(server_fd, true);
    std::vector<char> chunk(write_size, 'b');
    std::atomic<bool> failed{false};
    const auto start = std::chrono::steady_clock::now();
    std::thread reader([&] {
        std::vector<char> buffer(16384);
        size_t received = 0;
        while (received < total_bytes && !failed)
        {
            int n = server.read(buffer.data(), buffer.size());
            if (n > 0)
                received += static_cast<size_t>(n);
            else if (n == -EAGAIN)
                wait_ready(server, false);
            else
                failed = true;
        }
    });
    for (size_t sent = 0; sent < total_bytes && !failed;)
    {
        int n = client.write(chunk.data(), chunk.size());
        if (n > 0)
            sent += static_cast<size_t>(n);
        else if (n == -EAGAIN)
            wait_ready(client, true);
        else
            failed = true;
    }
    reader.join();
    *suite = client.cipher_name();
    return failed ? -1 : seconds_since(start);
}

// Seconds for total_bytes over one channel of a tunnel pair; negative on failure.
double tunnel_seconds(QJN_Socket_Ptr* from, QJN_Socket_Ptr* to)
{
    std::vector<char> chunk(write_size, 't');
    std::atomic<bool> failed{false};
    const auto start = std::chrono::steady_clock::now();
    std::thread reader([&] {
        std::vector<char> buffer(16384);
        size_t received = 0;
        try
        {
            while (received < total_bytes)
                received += to->recv(buffer.data(), buffer.size());
        }
        catch (const ESL_Exception&)
        {
            failed = true;
        }
    });
    try
    {
        for (size_t sent = 0; sent < total_bytes; sent += write_size)
            from->send(chunk.data(), chunk.size());
    }
    catch (const ESL_Exception&)
    {
        failed = true;
        to->close();
    }
    reader.join();
    return failed ? -1 : seconds_since(start);
}

// Each run's seconds and costs: bare TLS, the tunnel spinning in the
// process's own mode and the tunnel with spinning off.
struct Runs
{
    std::vector<double> bare;
    std::vector<double> spin;
    std::vector<double> off;
    std::vector<Cost> bare_costs;
    std::vector<Cost> spin_costs;
    std::vector<Cost> off_costs;
};

void print_ratio_to_bare(const char* side, const std::vector<double>& ratios, bool with_target)
{
    std::printf("ratio tunnel/bare TLS, spin %s: %.2f (runs %.2f-%.2f)", side, bench::median(ratios),
                *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
    if (with_target)
        std::printf(", target >= %.1f: %s", target_ratio, bench::verdict(bench::median(ratios), target_ratio).c_str());
    std::printf("\n");
}

// One bare copy and the tunnel's two sides per run, the sides' order taking
// turns so that neither always follows the bare copy; false after a failure.
bool measure(QJN_Socket_Ptr* from, QJN_Socket_Ptr* to, bench::SpinSides& sides, const char** suite, Runs& runs)
{
    for (int run = 0; run < runs_count; ++run)
    {
        sides.restore();
        const double bare = measured([&] { return bare_tls_seconds(suite); }, runs.bare_costs);
        runs.bare.push_back(bare);
        for (const bool spinning : {run % 2 == 0, run % 2 != 0})
        {
            sides.use(spinning);
            const double tunnel = bare > 0 ? measured([&] { return tunnel_seconds(from, to); },
                                                      spinning ? runs.spin_costs : runs.off_costs)
                                           : -1;
            (spinning ? runs.spin : runs.off).push_back(tunnel);
            if (tunnel <= 0)
            {
                std::fprintf(stderr, "tunnel_bench: a transfer failed (bare %.3f, tunnel %.3f, spin %s)\n", bare,
                             tunnel, sides.name(spinning));
                return false;
            }
        }
    }
    sides.restore();
    return true;
}

void print_runs(const Runs& runs, const bench::SpinSides& sides, const char* suite)
{
    const double mb = total_bytes / (1024.0 * 1024.0);
    double load[3] = {};
    getloadavg(load, 3);
    std::printf("suite %s, %zu-byte writes, %.0f MiB each way, medians of %d interleaved runs, load %.1f\n", suite,
                write_size, mb, runs_count, load[0]);
    print_side("bare TLS:         ", runs.bare, runs.bare_costs, mb);
    std::string spin_name = std::string("tunnel, spin ") + sides.name(true) + ":";
    spin_name.resize(18, ' ');
    print_side(spin_name.c_str(), runs.spin, runs.spin_costs, mb);
    print_side("tunnel, spin off: ", runs.off, runs.off_costs, mb);
    print_ratio_to_bare(sides.name(true), bench::quotients(runs.bare, runs.spin), true);
    print_ratio_to_bare("off", bench::quotients(runs.bare, runs.off), false);
    sides.printRatio("tunnel", bench::quotients(runs.off, runs.spin));
}

} // namespace

int main()
{
    std::signal(SIGPIPE, SIG_IGN);
    ESL_Object_Manager::init();
    int status = 1;
    {
        Test_PKI pki;
        if (!pki.ok)
        {
            std::fprintf(stderr, "tunnel_bench: the openssl tool could not make a certificate\n");
            return 1;
        }
        use_test_identity(pki);
        Collecting_RPC_Server peer_rpc;
        Collecting_RPC_Server viewer_rpc;
        constexpr int app = 20;
        auto parse = [](const char* name) { return std::string(name) == "AT_FILE_MANAGER" ? app : -1; };
        auto peer = std::make_unique<QJN_Srv>("qj:system", 10, &peer_rpc, QJN_address_resolver(), 60000, 250000,
                                              std::make_unique<QJN_routing_local_resolver>(parse, app, false));
        ESL_UINT16 port = free_loopback_port();
        peer->new_QJN_tunnel_acceptor_safe(port, 10);
        auto viewer = std::make_unique<QJN_Srv>("pemtor:bench", 10, &viewer_rpc, QJN_address_resolver(), 60000, 250000);
        QJN_Socket_Ptr* from = nullptr;
        QJN_Socket_Ptr* to = nullptr;
        if (viewer->new_QJN_tunnel_safe("qj:0", IP_Addr::v4(0x7F000001, port), 5000, nullptr) >= 0 &&
            viewer->open_qjn_socket("no-buffer;qj:0;app:AT_FILE_MANAGER", from) >= 0)
        {
            from->send("x", 1);
            to = peer_rpc.next_socket();
        }
        char first = 0;
        if (to)
            to->recv_exact(&first, 1);

        bench::SpinSides sides;
        sides.printMode();
        const char* suite = "?";
        Runs runs;
        if (to && measure(from, to, sides, &suite, runs))
        {
            print_runs(runs, sides, suite);
            const double cpu_before = cost_so_far().cpu;
            std::this_thread::sleep_for(std::chrono::seconds(3));
            const double idle_cpu = cost_so_far().cpu - cpu_before;
            std::printf("idle, spin %s: 4 server threads, 1 tunnel, 1 channel: %.3f s CPU in 3 s (%.2f%%)\n",
                        sides.name(true), idle_cpu, idle_cpu / 3.0 * 100.0);
            status = 0;
        }
        if (from)
            from->destroy();
        viewer.reset();
        peer.reset();
    }
    ESL_Object_Manager::term();
    return status;
}
