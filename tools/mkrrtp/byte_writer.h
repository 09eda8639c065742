// Appends network-order (or chosen-order) integers and byte runs to a buffer;
// shared by the header builders so none of them does its own byte shuffling.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

class ByteWriter
{
public:
    explicit ByteWriter(std::vector<uint8_t>& buffer, bool bigEndian = true) : _buffer(buffer), _bigEndian(bigEndian) {}

    void u8(uint8_t value) { _buffer.push_back(value); }
    void u16(uint16_t value);
    void u32(uint32_t value);
    void bytes(const std::vector<uint8_t>& data) { _buffer.insert(_buffer.end(), data.begin(), data.end()); }
    void text(std::string_view data) { _buffer.insert(_buffer.end(), data.begin(), data.end()); }
    // Writes a 16-bit big-endian value over two bytes already written.
    static void put16At(std::vector<uint8_t>& buffer, size_t offset, uint16_t value);

private:
    std::vector<uint8_t>& _buffer;
    bool _bigEndian;
};
