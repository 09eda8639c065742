/*
 * Looks for leftover copies of a secret by scanning this process's own memory as the kernel shows
 * it. The writable mappings are listed first, then read piecemeal into one buffer, and each
 * bufferful goes to a callback that may end the scan. The secret's class supplies that callback:
 * it compares bytes in masked form, using a table filled once in its constructor to skip positions
 * where no piece can start. The same search also serves a plain buffer.
 */
#include "common/process_memory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <random>
#include <sstream>

std::vector<Memory_Range> writable_memory(const std::string& name)
{
    std::vector<Memory_Range> ranges;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
    {
        std::istringstream fields(line);
        std::string range, permissions, offset, device, inode, path;
        fields >> range >> permissions >> offset >> device >> inode >> path;
        const uintptr_t start = std::stoull(range.substr(0, range.find('-')), nullptr, 16);
        const uintptr_t end = std::stoull(range.substr(range.find('-') + 1), nullptr, 16);
        // An empty name takes anonymous mappings too, whose path stays empty here; exactly 1 GiB
        // still passes.
        if (permissions.compare(0, 2, "rw") == 0 && end - start <= (uintptr_t{1} << 30) &&
            (name.empty() || path == name))
            ranges.push_back({start, end});
    }
    return ranges;
}

bool any_memory_chunk(const std::vector<Memory_Range>& ranges, size_t overlap,
                      const std::function<bool(uintptr_t address, const char* bytes, size_t size)>& visit)
{
    const int memory = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    if (memory < 0)
    {
        ADD_FAILURE() << "/proc/self/mem: " << ::strerror(errno);
        return false;
    }
    constexpr size_t chunk = size_t{1} << 20;
    std::vector<char> seen(chunk + overlap);
    bool found = false;
    for (const Memory_Range& range : ranges)
    {
        for (uintptr_t at = range.start; at < range.end && !found; at += chunk)
        {
            // With an overlap of 16, a 1.5 MiB range is read as 1 MiB + 16 bytes, then as the last
            // 0.5 MiB. A failed read gives up this range only, and the next one is still tried.
            const size_t wanted = std::min<uintptr_t>(chunk + overlap, range.end - at);
            const ssize_t got = ::pread(memory, seen.data(), wanted, static_cast<off_t>(at));
            if (got <= 0)
                break;
            found = visit(at, seen.data(), static_cast<size_t>(got));
        }
    }
    ::explicit_bzero(seen.data(), seen.size());
    ::close(memory);
    return found;
}

namespace {

constexpr unsigned char secret_mask = 0x5a;

} // namespace

Masked_Secret::Masked_Secret(size_t length, size_t piece) : masked_(length), piece_(piece)
{
    // Piece starts run from 0 to length - piece, so a difference of 63 just fills the 64 bits of a
    // starts_ entry.
    EXPECT_TRUE(piece > 0 && piece <= length && length - piece < 64) << "one bit per piece";
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    // The array holds 62 characters and a NUL, so the last index to pick is 61.
    std::uniform_int_distribution<size_t> pick(0, sizeof alphabet - 2);
    for (unsigned char& c : masked_)
        c = static_cast<unsigned char>(alphabet[pick(random)] ^ secret_mask);
    for (size_t from = 0; from + piece_ <= length; ++from)
        starts_[masked_[from] ^ secret_mask] |= uint64_t{1} << from;
}

char Masked_Secret::clear(size_t i) const
{
    return static_cast<char>(masked_.at(i) ^ secret_mask);
}

bool Masked_Secret::piece_at(const unsigned char* bytes, size_t size, size_t from, size_t width) const
{
    if (size < piece_ * width)
        return false;
    for (size_t i = 0; i < piece_; ++i)
    {
        // The byte read is masked, not the secret unmasked, so the comparison makes no clear copy.
        // In UTF-16LE each of these characters is followed by a zero byte.
        if ((bytes[i * width] ^ secret_mask) != masked_[from + i] || (width == 2 && bytes[i * width + 1] != 0))
            return false;
    }
    return true;
}

std::string Masked_Secret::find_piece(const char* text, size_t size, size_t* at) const
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    for (*at = 0; *at < size; ++*at)
    {
        // Takes the set bits lowest first: 0b10100 gives from 2, then 4. With pieces of 8, from 2
        // is reported as characters 3 to 10.
        for (uint64_t pieces = starts_[bytes[*at]]; pieces != 0; pieces &= pieces - 1)
        {
            const size_t from = static_cast<size_t>(__builtin_ctzll(pieces));
            for (const size_t width : {1, 2})
            {
                if (piece_at(bytes + *at, size - *at, from, width))
                    return (width == 1 ? "UTF-8" : "UTF-16LE") + std::string(" characters ") +
                           std::to_string(from + 1) + " to " + std::to_string(from + piece_);
            }
        }
    }
    return std::string();
}

std::string Masked_Secret::piece_in(const char* bytes, size_t size) const
{
    size_t at = 0;
    const std::string piece = find_piece(bytes, size, &at);
    return piece.empty() ? piece : piece + " at offset " + std::to_string(at);
}

std::string Masked_Secret::piece_in(const std::vector<Memory_Range>& ranges) const
{
    std::string found;
    // Twice the piece, since a UTF-16LE copy takes two bytes per character and must fit whole when
    // it starts at a chunk's last byte.
    any_memory_chunk(ranges, 2 * piece_, [&](uintptr_t address, const char* bytes, size_t size) {
        size_t at = 0;
        const std::string piece = find_piece(bytes, size, &at);
        if (!piece.empty())
        {
            std::ostringstream where;
            where << piece << " at 0x" << std::hex << address + at;
            found = where.str();
        }
        return !found.empty();
    });
    return found;
}
