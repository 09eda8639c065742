// This process's own memory read through /proc/self/mem, which no allocator or
// sanitizer stands between: freed memory, the sanitizers' quarantine and the
// stack below its pointer are read as they are, for tests that look for
// copies of a secret left behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct Memory_Range
{
    uintptr_t start = 0;
    uintptr_t end = 0;
};

// The writable mappings, or only the one of that name (such as "[stack]").
// Mappings larger than 1 GiB are a sanitizer's shadow, not the heap, and are
// passed.
std::vector<Memory_Range> writable_memory(const std::string& name = std::string());

// Hands the ranges to visit in chunks of at most 1 MiB, each followed by up to
// overlap more bytes, so that nothing that long is cut at a chunk's end; a
// match that starts in those bytes is handed again with the next chunk. Ends
// at the first true from visit and returns it. The buffer is wiped afterwards.
bool any_memory_chunk(const std::vector<Memory_Range>& ranges, size_t overlap,
                      const std::function<bool(uintptr_t address, const char* bytes, size_t size)>& visit);

// A secret of random letters and digits that the test never holds in the
// clear: it is kept masked and unmasked only into the buffers the test hands
// on, so that a copy found in memory is one that the code under test left.
class Masked_Secret
{
public:
    // A copy is any run of piece consecutive characters of the secret: a
    // conversion or a saved register may hold only a part of it.
    Masked_Secret(size_t length, size_t piece);

    size_t size() const { return masked_.size(); }
    // One character in the clear: the test's own copy, if it made one of the
    // whole text, would be found as the code's.
    char clear(size_t i) const;

    // Which piece of the secret starts where, in UTF-8 or UTF-16LE: the first
    // found, its offset in bytes or its address in the ranges; empty when none
    // does.
    std::string piece_in(const char* bytes, size_t size) const;
    std::string piece_in(const std::vector<Memory_Range>& ranges) const;

private:
    bool piece_at(const unsigned char* bytes, size_t size, size_t from, size_t width) const;
    // The piece that starts first, and *at where; empty when none does.
    std::string find_piece(const char* bytes, size_t size, size_t* at) const;

    std::vector<unsigned char> masked_;
    size_t piece_;
    // Per byte value, the bits of the pieces that start with it.
    uint64_t starts_[256] = {};
};
