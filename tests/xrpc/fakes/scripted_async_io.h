// A non-blocking transport fake for the asynchronous stream: serves scripted
// input in reads no longer than a chosen size and then reports would-block
// (or a close, or an error); takes output in writes no longer than a chosen
// size, with would-block answers where the test asks for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "xrpc/xrpc_async_io.h"

class Scripted_Async_IO : public XRPC_Async_IO
{
public:
    explicit Scripted_Async_IO(std::vector<unsigned char> input = {}, size_t max_read = SIZE_MAX);

    void add_input(const std::vector<unsigned char>& bytes);
    // What a read returns once the input is used up: -EAGAIN unless set.
    void set_end_of_input(ssize_t result) { end_of_input_ = result; }
    void set_max_write(size_t n) { max_write_ = n; }
    // The next n writes answer -EAGAIN.
    void block_writes(size_t n) { blocked_writes_ = n; }
    // Every later write returns result (0: the peer has closed).
    void set_write_result(ssize_t result)
    {
        write_result_ = result;
        write_fails_ = true;
    }

    ssize_t read(void* destination, size_t n) override;
    ssize_t write(const void* source, size_t n) override;

    const std::vector<unsigned char>& output() const { return output_; }
    void clear_output() { output_.clear(); }
    // The size each read asked for, in order.
    const std::vector<size_t>& read_requests() const { return read_requests_; }
    size_t unread() const { return input_.size() - position_; }

private:
    std::vector<unsigned char> input_;
    size_t position_ = 0;
    size_t max_read_;
    ssize_t end_of_input_;
    size_t max_write_ = SIZE_MAX;
    size_t blocked_writes_ = 0;
    ssize_t write_result_ = 0;
    bool write_fails_ = false;
    std::vector<unsigned char> output_;
    std::vector<size_t> read_requests_;
};
