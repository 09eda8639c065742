// A network server stand-in for the channel ends and the address code: it
// records what they ask of it and holds the handles they register.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "qjnet/server/qjn_server_host.h"

class Fake_Server_Host : public QJN_server_host
{
public:
    // Releases the handles still registered.
    ~Fake_Server_Host() override;

    void add_event(int descriptor, unsigned long mask) override;
    void remove_event(int descriptor, unsigned long mask) override;
    void close_handle(int handle_id) override;
    void touch(int) override { ++touches; }
    ESL_String own_hop() override { return hop; }
    int add_handle(QJN_handle* handle, bool activate) override;
    // Shuts the handle down, drops and releases it.
    void close_handle_now(QJN_handle* handle) override;
    bool close_oldest_unfinished() override { return false; }
    void note_input(QJN_tunnel*) override { ++inputs_noted; }
    void note_output(QJN_tunnel*) override { ++outputs_noted; }
    // Refuses every channel the peer opens, like a server without a local resolver.
    QJN_delivery_handle* new_QJN_local_req(const ESL_String&, QJN_channel_ctx*) override { return nullptr; }
    void defer(std::function<void()> work) override;
    QJN_tunnel* find_tunnel(const ESL_String& name) override;
    QJN_handle* find_handle(int handle_id) override;
    QJN_tcp_local* find_tcp_local(const IP_Addr& local, const IP_Addr& peer) override;
    void print_connections_report() override { ++reports; }
    XRPC_QJN_Server* rpc_server() override { return rpc; }
    bool give_to_rpc_server(QJN_mem_local* end) override;
    const QJN_address_resolver& address_resolver() const override { return resolver; }
    size_t buffer_size() const override { return buffer_limit; }

    // Runs the deferred work, as the loop does after a step.
    void run_deferred();
    std::vector<int> closed_ids();
    // Whether the descriptor's watch was last changed to include mask (true) or exclude it.
    bool watching(int descriptor, unsigned long mask);

    std::map<std::string, QJN_tunnel*> tunnels;
    std::vector<QJN_handle*> handles;
    XRPC_QJN_Server* rpc = nullptr;
    QJN_address_resolver resolver;
    size_t buffer_limit = 250000;
    int reports = 0;
    ESL_String hop;
    std::atomic<int> touches{0};
    int inputs_noted = 0;
    int outputs_noted = 0;
    int add_result = 0;

private:
    std::mutex mutex_;
    std::vector<int> closed_;
    std::map<std::pair<int, unsigned long>, bool> watched_;
    std::vector<std::function<void()>> deferred_;
};
