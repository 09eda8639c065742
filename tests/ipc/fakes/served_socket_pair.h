// A dispatcher that serves the given modules in its own thread over one end
// of a socket pair, and a client connection over the other end, so tests can
// run generated stubs against generated skeletons.
#pragma once

#include <initializer_list>
#include <memory>
#include <thread>
#include <vector>

#include "xrpc/fakes/fd_tcp_socket.h"
#include "xrpc/xrpc_module_def.h"
#include "xrpc/xrpc_tcp_client_connection.h"

class Served_Socket_Pair
{
public:
    explicit Served_Socket_Pair(std::initializer_list<const XRPC_Module_Def*> modules);
    // Closes the client side, which ends the serving thread, and joins it.
    ~Served_Socket_Pair();
    Served_Socket_Pair(const Served_Socket_Pair&) = delete;
    Served_Socket_Pair& operator=(const Served_Socket_Pair&) = delete;

    XRPC_TCP_Client_Connection* connection() { return connection_.get(); }
    Fd_TCP_Socket* client_socket() { return socket_.get(); }
    int client_descriptor() const { return descriptors_[0]; }

private:
    static void serve(int descriptor, std::vector<const XRPC_Module_Def*> modules);

    int descriptors_[2] = {-1, -1};
    std::thread server_;
    std::unique_ptr<Fd_TCP_Socket> socket_;
    std::unique_ptr<XRPC_TCP_Client_Connection> connection_;
};
