// Feeds arbitrary bytes to every generated protocol decoder: the first two
// bytes pick the type, the rest is decoded. Whatever decodes must encode
// again to bytes that decode to the same encoding; whatever fails must free
// cleanly.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "esl/esl_exception.h"
#include "ipc/ipc_catalog.h"
#include "ipc/ipc_catalog_choice.h"
#include "ipc/ipc_catalog_value.h"
#include "xrpc/xrpc_memory_stream_input.h"
#include "xrpc/xrpc_memory_stream_output.h"

namespace {

std::vector<const IPC_Catalog_Entry*> every_entry()
{
    std::vector<const IPC_Catalog_Entry*> entries;
    for (size_t t = 0; t < ipc_catalog_count; ++t)
        for (size_t e = 0; e < ipc_catalog[t].count; ++e)
            entries.push_back(&ipc_catalog[t].entries[e]);
    return entries;
}

using Value = IPC_Catalog_Value;

bool decode(const IPC_Catalog_Entry& entry, const unsigned char* data, size_t size, Value* value)
{
    XRPC_Memory_Stream_Input in(data, data + size);
    try
    {
        entry.coder(in.input_coder(), value->get());
    }
    catch (const XRPC_XDR_Error&)
    {
        return false;
    }
    return true;
}

// Never longer than the bytes it came from: texts with embedded zero bytes
// and bools only shrink.
std::vector<unsigned char> encode(const IPC_Catalog_Entry& entry, Value* value, size_t capacity)
{
    std::vector<unsigned char> buffer(capacity);
    XRPC_Memory_Stream_Output out(buffer.data(), buffer.data() + buffer.size());
    entry.coder(out.output_coder(), value->get());
    buffer.resize(out.used());
    return buffer;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::vector<const IPC_Catalog_Entry*> entries = every_entry();
    if (size < IPC_CATALOG_CHOICE_BYTES || entries.empty())
        return 0;
    const IPC_Catalog_Entry& entry = *entries[IPC_catalog_choice(data, entries.size())];
    data += IPC_CATALOG_CHOICE_BYTES;
    size -= IPC_CATALOG_CHOICE_BYTES;
    Value first(entry);
    if (!decode(entry, data, size, &first))
        return 0;
    const std::vector<unsigned char> once = encode(entry, &first, size);
    Value second(entry);
    if (!decode(entry, once.data(), once.size(), &second))
        __builtin_trap();
    if (encode(entry, &second, once.size()) != once)
        __builtin_trap();
    return 0;
}
