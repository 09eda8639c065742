// The queue through which other threads reach a network server: requests are
// appended under the request mutex and carried out in order on the server's
// thread; a synchronous caller waits for the answer with its serial.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>

#include "esl/esl_string.h"
#include "esl/esl_sync.h"
#include "net/ip_addr.h"

class QJN_handle;

// What another thread asks of a server.
enum QJN_request_code
{
    eec_add_handle = 0,
    eec_close_handle = 1,
    eec_has_handle = 2,
    eec_close_carrying_tunnel = 3,
    eec_open_qjn_socket = 4,
    eec_set_tunnel_name_no_rsp = 5,
    eec_set_my_hop = 6,
    eec_get_peer_endpoint = 7,
    eec_report = 8,
    eec_touch = 9
};

// One request. Only the fields of its code are used; an add request holds a
// reference on its handle until the server takes it over.
struct t_extern_req
{
    int serial = 0;
    int code = 0;
    int handle_id = -1;
    ESL_String text;
    QJN_handle* handle = nullptr;
    bool activate = false;
    IP_Addr* endpoint = nullptr; // out, for eec_get_peer_endpoint
};

struct t_extern_rsp
{
    int serial;
    int code;
    intptr_t result;
};

class QJN_Request_Queue
{
public:
    // The answer a closed queue gives (negated ENOTCONN).
    static const intptr_t closed_answer;

    // wake makes the server thread look at the queue; called with the
    // request mutex held.
    explicit QJN_Request_Queue(std::function<void()> wake) : wake_(std::move(wake)) {}
    QJN_Request_Queue(const QJN_Request_Queue&) = delete;
    QJN_Request_Queue& operator=(const QJN_Request_Queue&) = delete;

    // Appends the request; false (the request given up) once the queue is
    // closed. Without wake the server carries it out on its next pass.
    bool post(t_extern_req request, bool wake = true);
    // Appends it and waits for its answer; closed_answer once the queue is closed.
    intptr_t send(t_extern_req request);

    bool pending() const { return pending_.load(std::memory_order_acquire); }
    // Server thread: carries out every queued request (also those appended
    // meanwhile) with the request mutex released; carry_out returns whether
    // the request has an answer and sets it.
    void process(const std::function<bool(t_extern_req&, intptr_t&)>& carry_out);
    // Answers every queued request with closed_answer after giving up its
    // argument, and refuses later ones the same way.
    void close();

    // Gives up what a request holds (an add request's handle reference).
    static void give_up(t_extern_req& request);

private:
    int append(t_extern_req& request, bool wake);

    std::function<void()> wake_;
    ESL_Thread_Condition condition_;
    std::deque<t_extern_req> requests_;
    std::deque<t_extern_rsp> answers_;
    int last_serial_ = 0;
    bool closed_ = false;
    std::atomic<bool> pending_{false};
};
