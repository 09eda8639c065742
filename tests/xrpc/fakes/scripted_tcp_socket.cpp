#include "fakes/scripted_tcp_socket.h"

#include <algorithm>
#include <cstring>

#include "esl/esl_exception.h"

Scripted_TCP_Socket::Scripted_TCP_Socket(std::vector<unsigned char> input, size_t max_read)
    : input_(std::move(input)), max_read_(max_read)
{}

void Scripted_TCP_Socket::add_input(const std::vector<unsigned char>& bytes)
{
    input_.insert(input_.end(), bytes.begin(), bytes.end());
}

// Like a real socket at the end of its stream: a read never returns 0.
size_t Scripted_TCP_Socket::read(void* destination, size_t n)
{
    ++reads_;
    if (unread() == 0)
        throw XRPC_Communication_Error("Scripted_TCP_Socket::read");
    const size_t count = std::min({n, max_read_, unread()});
    std::memcpy(destination, input_.data() + position_, count);
    position_ += count;
    return count;
}

void Scripted_TCP_Socket::read_exact(void* destination, size_t n)
{
    unsigned char* to = static_cast<unsigned char*>(destination);
    for (size_t done = 0; done < n;)
        done += read(to + done, n - done);
}

void Scripted_TCP_Socket::write(const void* source, size_t n)
{
    if (fail_writes_)
        throw XRPC_Communication_Error("Scripted_TCP_Socket::write");
    const unsigned char* from = static_cast<const unsigned char*>(source);
    writes_.emplace_back(from, from + n);
}
