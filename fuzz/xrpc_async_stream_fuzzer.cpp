// Feeds arbitrary bytes to the asynchronous stream as a connection's input,
// in short reads whose length the first byte chooses, and serves every
// request that completes through the dispatcher and the echo module, as the
// RPC server over channels does. Every reply must leave as one last fragment.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "echo_module.h"
#include "esl/esl_exception.h"
#include "fakes/counting_allocator.h"
#include "fakes/scripted_async_io.h"
#include "xrpc/xrpc_async_stream.h"
#include "xrpc/xrpc_server_dispatcher.h"

namespace {

// The server's per-connection cap, smaller so that refusals happen often.
constexpr size_t memory_cap = 1u << 20;

void check_reply(const std::vector<unsigned char>& wire)
{
    if (wire.size() < 8 || xdr_load_be32(wire.data()) != (0x80000000u | (wire.size() - 4)))
        __builtin_trap();
}

// Sends the reply out; false when the connection would be closed.
bool send_reply(XRPC_Async_Stream& stream, Scripted_Async_IO& io)
{
    io.clear_output();
    ssize_t r;
    while ((r = stream.send()) > 0)
    {}
    if (r < 0)
        return false;
    check_reply(io.output());
    return true;
}

// One request; false when the connection would be closed.
bool serve_one(XRPC_Async_Stream& stream, XRPC_Server_Dispatcher& dispatcher, Scripted_Async_IO& io)
{
    ssize_t r;
    while ((r = stream.receive()) > 0)
    {}
    if (r < 0)
        return false;
    dispatcher.dispatch(&stream, nullptr);
    if (!stream.is_writing())
    {
        stream.reset();
        return true;
    }
    return send_reply(stream, io);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t max_read = data[0] % 16 + 1;
    Scripted_Async_IO io(std::vector<unsigned char>(data + 1, data + size), max_read);
    // The peer closes after its last byte, so every run ends.
    io.set_end_of_input(0);
    io.set_max_write(data[0] / 16 + 1);
    Counting_Allocator allocator(memory_cap);
    XRPC_Async_Stream stream(&io, &allocator);
    XRPC_Server_Dispatcher dispatcher(&echo_module);
    try
    {
        stream.alloc_chunk(2000);
        while (serve_one(stream, dispatcher, io))
        {}
    }
    catch (const ESL_Exception&)
    {
        // The server closes a connection whose request it cannot handle.
    }
    return 0;
}
