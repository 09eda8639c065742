/*
 * Turns units and bytes from a raw stream into host values. Owned texts, blocks and arrays share
 * one path: read the length, test it against the caller's maximum, the rest of the record and the
 * block limit, charge the allowance, allocate if the caller supplied no block, then fill it. A
 * refusal throws partway through the record, so fields decoded earlier remain for the free pass to
 * release.
 */
#include "xrpc/xdr_stream_input.h"

#include <cstring>

#include "esl/esl_os.h"
#include "xrpc/xdr_stream_raw_input.h"
#include "xrpc/xrpc_errors.h"

namespace {

constexpr size_t max_array_block = 0xFFFFFFFFu;

} // namespace

ESL_UINT32 XDR_StreamInput::get_u_int32()
{
    return static_cast<ESL_UINT32>(raw_->get_int32());
}

// A whole unit is consumed and its high bits are dropped without a range check: 0x000001FF decodes
// as -1 here.
void XDR_StreamInput::XDR_char(ESL_INT8* value)
{
    *value = static_cast<ESL_INT8>(raw_->get_int32());
}

void XDR_StreamInput::XDR_u_char(ESL_UINT8* value)
{
    *value = static_cast<ESL_UINT8>(raw_->get_int32());
}

void XDR_StreamInput::XDR_short(ESL_INT16* value)
{
    *value = static_cast<ESL_INT16>(raw_->get_int32());
}

void XDR_StreamInput::XDR_u_short(ESL_UINT16* value)
{
    *value = static_cast<ESL_UINT16>(raw_->get_int32());
}

void XDR_StreamInput::XDR_int32(ESL_INT32* value)
{
    *value = raw_->get_int32();
}

void XDR_StreamInput::XDR_u_int32(ESL_UINT32* value)
{
    *value = get_u_int32();
}

void XDR_StreamInput::XDR_hyper(ESL_INT64* value)
{
    ESL_UINT64 v;
    XDR_u_hyper(&v);
    *value = static_cast<ESL_INT64>(v);
}

void XDR_StreamInput::XDR_u_hyper(ESL_UINT64* value)
{
    // Two separate statements fix the order, since the operands of | may be evaluated either way
    // round. Units 1 and 2 give 0x100000002.
    const ESL_UINT64 high = get_u_int32();
    const ESL_UINT64 low = get_u_int32();
    *value = high << 32 | low;
}

void XDR_StreamInput::XDR_bool(bool* value)
{
    *value = raw_->get_int32() != 0;
}

void XDR_StreamInput::check_wire_size(const char* where, size_t wire_bytes) const
{
    // A stream that cannot know its length reports SIZE_MAX, which lets this test pass; a short
    // record then shows up only when the bytes are read.
    const size_t left = raw_->bytes_left_in_record();
    if (wire_bytes > left)
        throw_stream_underflow(where, wire_bytes, left);
}

void XDR_StreamInput::check_block_size(const char* where, size_t block_bytes) const
{
    const size_t limit = raw_->max_block_size();
    if (block_bytes > limit)
        throw_invalid_size(where, block_bytes, limit);
}

void* XDR_StreamInput::allocate(const char* where, size_t bytes)
{
    // Charges add up over the whole record, so many small blocks can exhaust the allowance too.
    // The error reports the full allowance, not what remained of it.
    if (!raw_->charge_allocation(bytes))
        throw_invalid_size(where, bytes, raw_->allocation_allowance());
    return ESL_OS::alloc(bytes);
}

void XDR_StreamInput::XDR_string(char** text, ESL_UINT32 maximum)
{
    static const char where[] = "XDR_StreamInput::XDR_string";
    const ESL_UINT32 length = get_u_int32();
    if (length > maximum)
        throw_invalid_size(where, length, maximum);
    // Widened before adding, so with a 64-bit size_t a length of 0xFFFFFFFF does not wrap to an
    // empty block. A text of 5 bytes needs a block of 6 but takes 8 on the wire after its length.
    const size_t block = size_t(length) + 1;
    check_wire_size(where, size_t(length) + xdr_padding(length));
    check_block_size(where, block);
    if (!*text)
    {
        // Zeroed, so the text stays terminated even when the read fails halfway.
        *text = static_cast<char*>(allocate(where, block));
        std::memset(*text, 0, block);
    }
    (*text)[length] = '\0';
    XDR_opaque(*text, length);
}

void XDR_StreamInput::XDR_fixedstring(char* buffer, ESL_UINT32 capacity)
{
    const ESL_UINT32 length = get_u_int32();
    // Equality is refused as well, because the terminator needs a byte: a capacity of 8 accepts at
    // most 7.
    if (length >= capacity)
        throw_invalid_size("XDR_StreamInput::XDR_fixedstring", length, capacity);
    buffer[length] = '\0';
    XDR_opaque(buffer, length);
}

void XDR_StreamInput::XDR_bytes(char** data, ESL_UINT32* length, ESL_UINT32 maximum)
{
    static const char where[] = "XDR_StreamInput::XDR_bytes";
    const ESL_UINT32 n = get_u_int32();
    if (n > maximum)
        throw_invalid_size(where, n, maximum);
    check_wire_size(where, size_t(n) + xdr_padding(n));
    check_block_size(where, n);
    // An empty block stays null, as counted arrays do: receivers test the
    // pointer for "no data".
    if (!*data && n > 0)
        *data = static_cast<char*>(allocate(where, n));
    // Set only once the block exists, so a refused length never pairs with a null block.
    *length = n;
    // With n equal to 0 this returns before touching the pointer, which may be null.
    XDR_opaque(*data, n);
}

void XDR_StreamInput::XDR_opaque(void* data, ESL_UINT32 length)
{
    if (length == 0)
        return;
    raw_->get_bytes(data, length);
    if (const size_t padding = xdr_padding(length))
    {
        // Padding is read to keep the stream on a unit boundary; its value is not checked.
        unsigned char skipped[XDR_UNIT];
        raw_->get_bytes(skipped, padding);
    }
}

void XDR_StreamInput::XDR_array(void** elements, ESL_UINT32* count, ESL_UINT32 maximum, ESL_UINT32 element_size,
                                XDR_Proc coder, ESL_UINT32 min_wire_size)
{
    static const char where[] = "XDR_StreamInput::XDR_array";
    // Until the block exists the count must not promise elements that the
    // free pass would then walk.
    if (!*elements)
        *count = 0;
    const ESL_UINT32 n = get_u_int32();
    if (n == 0)
    {
        *count = 0;
        // A block the caller supplied stays in place, now with a count of 0.
        return;
    }
    if (n > maximum)
        throw_invalid_size(where, n, maximum);
    const size_t block = size_t(n) * element_size;
    if (block > max_array_block)
        throw_invalid_size(where, n, maximum);
    // A count the rest of the record cannot carry, even at the element's
    // smallest wire size, is a wrong size, not a short read.
    const size_t smallest = min_wire_size > 0 ? min_wire_size : 1;
    const size_t left = raw_->bytes_left_in_record();
    // With 40 bytes left and a smallest element of 8, a count of 6 needs 48 and is refused,
    // reporting a limit of 5.
    if (size_t(n) * smallest > left)
        throw_invalid_size(where, n, left / smallest);
    check_block_size(where, block);
    if (!*elements)
    {
        *elements = allocate(where, block);
        std::memset(*elements, 0, block);
    }
    *count = n;
    char* element = static_cast<char*>(*elements);
    // The count is already set, so if a coder throws midway the free pass visits the whole block;
    // in a block allocated here, the untouched elements are still zero.
    for (ESL_UINT32 i = 0; i < n; ++i, element += element_size)
        coder(this, element);
}
