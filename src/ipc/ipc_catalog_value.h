// A zeroed, suitably aligned value of one catalog type, freed with its coder:
// what tests and fuzzers decode into and encode from.
#pragma once

#include <cstddef>
#include <cstring>
#include <vector>

#include "ipc/ipc_catalog_entry.h"
#include "xrpc/xdr_stream_free.h"

class IPC_Catalog_Value
{
public:
    explicit IPC_Catalog_Value(const IPC_Catalog_Entry& entry)
        : entry_(entry), storage_((entry.size + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t))
    {
        std::memset(storage_.data(), 0, storage_.size() * sizeof(std::max_align_t));
    }
    ~IPC_Catalog_Value() { XDR_Free(get(), entry_.coder); }
    IPC_Catalog_Value(const IPC_Catalog_Value&) = delete;
    IPC_Catalog_Value& operator=(const IPC_Catalog_Value&) = delete;

    void* get() { return storage_.data(); }
    const IPC_Catalog_Entry& entry() const { return entry_; }

private:
    const IPC_Catalog_Entry& entry_;
    std::vector<std::max_align_t> storage_;
};
