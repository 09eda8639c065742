// A channel end for server tests without a tunnel: the test feeds its input
// (bytes, or an endless run of full-size non-final record fragments) and
// reads what the server wrote. It reports its events like a real end.
#pragma once

#include <memory>
#include <string>

#include "esl/esl_sync.h"
#include "qjnet/channels/qjn_socket_ptr.h"

class Scripted_Socket : public QJN_Socket_Ptr
{
public:
    explicit Scripted_Socket(int handle_id) : handle_id_(handle_id) {}

    // Appends input and reports it.
    void feed(const std::string& bytes);
    // From now on input never ends: 1 MiB fragments, none of them the last.
    void feed_endless_fragments();
    // Like the peer closing the channel.
    void close_by_peer();
    // The budget of the tunnel that would carry the end; none by default.
    void set_tunnel_budget(std::shared_ptr<QJN_tunnel_budget> budget) { budget_ = std::move(budget); }

    bool destroyed();
    bool closed();
    std::string output();
    size_t consumed();

    int send(const void* data, size_t length) override;
    size_t recv(void* buffer, size_t size) override;
    void recv_exact(void* buffer, size_t size) override;
    int recv_nonblocking(void* buffer, size_t size) override;
    int send_nonblocking(const void* data, size_t length) override;
    void destroy() override;
    void close() override;
    void set_event_pool(const t_qjn_pool_id& id, QJN_Socket_Event_Pool_Base* pool) override;
    int qjn_handle() override { return handle_id_; }
    ESL_String pool_key_text() override;
    bool has_input() override;
    bool output_above_watermark() override { return false; }
    std::shared_ptr<QJN_tunnel_budget> tunnel_budget() override { return budget_; }

private:
    void post(int mask);
    size_t read_endless(char* buffer, size_t size);

    const int handle_id_;
    ESL_Thread_Mutex mutex_;
    std::string input_;
    bool endless_ = false;
    size_t consumed_ = 0;
    std::string output_;
    bool closed_ = false;
    bool destroyed_ = false;
    t_qjn_pool_id id_;
    QJN_Socket_Event_Pool_Base* pool_ = nullptr;
    std::shared_ptr<QJN_tunnel_budget> budget_;
};
