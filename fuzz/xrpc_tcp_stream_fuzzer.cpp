// Feeds arbitrary bytes to the record-marked reader as a stream of records,
// in short reads whose length the first byte chooses, decoding each record
// and skipping to the next. Records that decode are sent again through a
// record-marked writer and must read back unchanged.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "esl/esl_exception.h"
#include "fakes/scripted_tcp_socket.h"
#include "xdr_sample_record.h"
#include "xrpc/xdr_stream_free.h"
#include "xrpc/xrpc_memory_stream_output.h"
#include "xrpc/xrpc_tcp_stream.h"

namespace {

// A record never encodes larger than the bytes it was decoded from.
std::vector<unsigned char> encode_plain(Sample_Record* record, size_t capacity)
{
    std::vector<unsigned char> buffer(capacity);
    XRPC_Memory_Stream_Output out(buffer.data(), buffer.data() + buffer.size());
    XDR_Sample_Record(out.output_coder(), record);
    buffer.resize(out.used());
    return buffer;
}

// Through a writer, one byte at a time back through a reader, and encoded plain.
std::vector<unsigned char> resend(Sample_Record* record, size_t capacity)
{
    Scripted_TCP_Socket wire;
    XRPC_TCP_Stream writer(&wire);
    XDR_Sample_Record(writer.output_coder(), record);
    writer.end_of_record();

    std::vector<unsigned char> bytes;
    for (const std::vector<unsigned char>& w : wire.writes())
        bytes.insert(bytes.end(), w.begin(), w.end());
    Scripted_TCP_Socket back(bytes, 1);
    XRPC_TCP_Stream reader(&back);
    Sample_Record again{};
    XDR_Sample_Record(reader.input_coder(), &again);
    std::vector<unsigned char> plain = encode_plain(&again, capacity);
    XDR_Free(&again, XDR_Sample_Record);
    return plain;
}

void check_resend(Sample_Record* record, size_t capacity)
{
    if (resend(record, capacity) != encode_plain(record, capacity))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t max_read = data[0] % 16 + 1;
    Scripted_TCP_Socket socket(std::vector<unsigned char>(data + 1, data + size), max_read);
    XRPC_TCP_Stream stream(&socket);
    // Each turn reads at least one marker, so the socket runs dry in the end.
    for (;;)
    {
        Sample_Record record{};
        try
        {
            stream.skip_record();
            XDR_Sample_Record(stream.input_coder(), &record);
            check_resend(&record, size);
        }
        catch (const XRPC_XDR_Error&)
        {}
        catch (const XRPC_Communication_Error&)
        {
            XDR_Free(&record, XDR_Sample_Record);
            break;
        }
        XDR_Free(&record, XDR_Sample_Record);
    }
    return 0;
}
