/*
 * Runs real calls between two threads of one process. The constructor makes a socket pair, starts
 * a thread that dispatches calls on end 1 and builds the client connection on end 0. The
 * destructor ends that thread by shutting down the client end, and closes both descriptors after
 * the join.
 */
#include "fakes/served_socket_pair.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

#include "esl/esl_exception.h"
#include "xrpc/xrpc_server_dispatcher.h"
#include "xrpc/xrpc_tcp_stream.h"

Served_Socket_Pair::Served_Socket_Pair(std::initializer_list<const XRPC_Module_Def*> modules)
{
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, descriptors_) != 0)
        throw ESL_Exception("socketpair failed");
    // The thread gets its own vector, because the initializer list's array does not outlive the
    // constructor call.
    server_ = std::thread(serve, descriptors_[1], std::vector<const XRPC_Module_Def*>(modules));
    socket_ = std::make_unique<Fd_TCP_Socket>(descriptors_[0]);
    connection_ = std::make_unique<XRPC_TCP_Client_Connection>(socket_.get());
}

Served_Socket_Pair::~Served_Socket_Pair()
{
    shutdown(descriptors_[0], SHUT_RDWR);
    server_.join();
    // Closed after the join: earlier, the thread could still be using descriptor 1, whose number
    // might already be reused.
    close(descriptors_[0]);
    close(descriptors_[1]);
}

void Served_Socket_Pair::serve(int descriptor, std::vector<const XRPC_Module_Def*> modules)
{
    Fd_TCP_Socket socket(descriptor);
    XRPC_TCP_Stream stream(&socket);
    XRPC_Server_Dispatcher dispatcher;
    for (const XRPC_Module_Def* module : modules)
        dispatcher.register_module(module);
    for (;;)
    {
        try
        {
            dispatcher.dispatch(&stream, nullptr);
        }
        catch (const XRPC_Communication_Error&)
        {
            return;
        }
        catch (const ESL_Exception& error)
        {
            // A servant's failure ends that call only, as in the real server.
            std::fprintf(stderr, "Served_Socket_Pair: %s\n", error.message());
        }
    }
}
