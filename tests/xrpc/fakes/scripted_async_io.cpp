/*
 * Plays a scripted peer without any socket: reads consume the input from a moving position, and
 * writes collect in the output unless told to block or fail.
 */
#include "fakes/scripted_async_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

Scripted_Async_IO::Scripted_Async_IO(std::vector<unsigned char> input, size_t max_read)
    : input_(std::move(input)), max_read_(max_read), end_of_input_(-EAGAIN)
{}

void Scripted_Async_IO::add_input(const std::vector<unsigned char>& bytes)
{
    input_.insert(input_.end(), bytes.begin(), bytes.end());
}

ssize_t Scripted_Async_IO::read(void* destination, size_t n)
{
    // Recorded before the end-of-input check, so reads that get no data are listed too.
    read_requests_.push_back(n);
    if (unread() == 0)
        return end_of_input_;
    // With n 4, a read cap of 3 and 5 bytes unread, 3 are handed out and 2 stay.
    const size_t count = std::min({n, max_read_, unread()});
    std::memcpy(destination, input_.data() + position_, count);
    position_ += count;
    return static_cast<ssize_t>(count);
}

ssize_t Scripted_Async_IO::write(const void* source, size_t n)
{
    if (write_fails_)
        return write_result_;
    if (blocked_writes_ > 0)
    {
        --blocked_writes_;
        return -EAGAIN;
    }
    const size_t count = std::min(n, max_write_);
    const unsigned char* from = static_cast<const unsigned char*>(source);
    output_.insert(output_.end(), from, from + count);
    return static_cast<ssize_t>(count);
}
