#include "fakes/async_rpc_server.h"

#include <poll.h>
#include <sys/socket.h>

#include "esl/esl_exception.h"

Async_RPC_Server::Async_RPC_Server(int fd, const XRPC_Module_Def* module)
    : fd_(fd), io_(fd), allocator_(memory_cap), stream_(&io_, &allocator_), dispatcher_(module)
{
    stream_.alloc_chunk(2000);
}

Async_RPC_Server::~Async_RPC_Server()
{
    if (thread_.joinable())
        thread_.join();
}

void Async_RPC_Server::start()
{
    thread_ = std::thread([this] { run(); });
}

long Async_RPC_Server::join()
{
    thread_.join();
    return result_;
}

bool Async_RPC_Server::wait_for(short events)
{
    pollfd p{fd_, events, 0};
    return ::poll(&p, 1, -1) >= 0;
}

void Async_RPC_Server::run()
{
    while ((result_ = serve_one()) == 0)
    {}
    ::shutdown(fd_, SHUT_RDWR);
}

// One request: read it, dispatch it, write the reply if there is one. A
// request that cannot be taken in or served ends the connection, as the
// server over channels does.
long Async_RPC_Server::serve_one()
{
    try
    {
        ssize_t r;
        while ((r = stream_.receive()) > 0)
            wait_for(POLLIN);
        if (r < 0)
            return r;
        dispatcher_.dispatch(&stream_, nullptr);
        if (!stream_.is_writing())
        {
            stream_.reset();
            return 0;
        }
        while ((r = stream_.send()) > 0)
            wait_for(POLLOUT);
        return r;
    }
    catch (const ESL_Exception&)
    {
        return 1;
    }
}
