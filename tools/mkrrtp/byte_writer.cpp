/*
 * Builds wider integers out of single-byte appends, with the byte order fixed when the writer is
 * constructed.
 */
#include "mkrrtp/byte_writer.h"

void ByteWriter::u16(uint16_t value)
{
    if (_bigEndian)
    {
        u8(static_cast<uint8_t>(value >> 8));
        u8(static_cast<uint8_t>(value));
    }
    else
    {
        u8(static_cast<uint8_t>(value));
        u8(static_cast<uint8_t>(value >> 8));
    }
}

void ByteWriter::u32(uint32_t value)
{
    if (_bigEndian)
    {
        u16(static_cast<uint16_t>(value >> 16));
        u16(static_cast<uint16_t>(value));
    }
    else
    {
        u16(static_cast<uint16_t>(value));
        u16(static_cast<uint16_t>(value >> 16));
    }
}

// Big-endian whatever order a writer uses. Both bytes must already exist, as the buffer is neither
// grown nor checked.
void ByteWriter::put16At(std::vector<uint8_t>& buffer, size_t offset, uint16_t value)
{
    buffer[offset] = static_cast<uint8_t>(value >> 8);
    buffer[offset + 1] = static_cast<uint8_t>(value);
}
