// A socket fake for the record-marked stream: serves scripted input in reads
// no longer than a chosen size (1 gives one byte per read) and keeps each
// write apart, so tests see exactly how fragments went out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "xrpc/xrpc_tcp_socket.h"

class Scripted_TCP_Socket : public XRPC_TCP_Socket
{
public:
    explicit Scripted_TCP_Socket(std::vector<unsigned char> input = {}, size_t max_read = SIZE_MAX);

    void add_input(const std::vector<unsigned char>& bytes);
    // Makes later writes throw, as a broken connection does, or work again.
    void fail_writes(bool fail) { fail_writes_ = fail; }

    size_t read(void* destination, size_t n) override;
    void read_exact(void* destination, size_t n) override;
    void write(const void* source, size_t n) override;

    const std::vector<std::vector<unsigned char>>& writes() const { return writes_; }
    size_t reads() const { return reads_; }
    size_t unread() const { return input_.size() - position_; }

private:
    std::vector<unsigned char> input_;
    size_t position_ = 0;
    size_t max_read_;
    size_t reads_ = 0;
    bool fail_writes_ = false;
    std::vector<std::vector<unsigned char>> writes_;
};
