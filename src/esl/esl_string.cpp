/*
 * Implements a copy-on-write string: a string holds one reference to a descriptor, which owns a
 * separately allocated text block, and copying a string only raises the count. Code that changes
 * text first gets a descriptor of its own, through make_private, reserve or clear, then writes in
 * place and keeps length and terminating zero in step. Empty strings can share one static
 * descriptor that needs no allocation. Formatting writes straight into the text block, and
 * grow_format_block replaces that block when it is full.
 */
#include "esl/esl_string.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>

#include "esl/esl_assert.h"
#include "esl/esl_exception.h"
#include "esl/esl_formatter.h"
#include "esl/esl_string_manager.h"

namespace {

// An empty string that is formatted into starts with room for this much.
constexpr size_t FIRST_FORMAT_CAPACITY = 63;
// Read at once from a file whose size the system does not report.
constexpr size_t UNSIZED_FILE_READ = 4096;
// Beyond this, capacity | 7 and the block sizes derived from it could wrap.
constexpr size_t MAX_CAPACITY = SIZE_MAX / 2;

// Rounds up so that capacity plus the terminating zero fills a multiple of 8 bytes: 5 gives 7, 8
// gives 15, 63 stays 63.
size_t capacity_for(size_t n)
{
    if (n > MAX_CAPACITY)
        throw ESL_Out_Of_Memory();
    return n | 7;
}

char* alloc_text_block(size_t capacity)
{
    return static_cast<char*>(ESL_String_Manager::alloc_block(capacity + 1));
}

// The capacity must be the one the block was allocated with, since the block size is worked out
// from it again.
void free_text_block(char* block, size_t capacity)
{
    ESL_String_Manager::free_block(block, capacity + 1);
}

// The formatter's output buffer, with the descriptor it writes into.
struct Format_Buffer
{
    // Must stay the first member: grow_format_block gets a pointer to it and casts that back to
    // the whole Format_Buffer.
    esl_output_buffer out;
    void* descriptor;
};

} // namespace

alignas(8) static char null_string_buffer_[8];
// Two references from the start, so releasing every real reference never frees it.
constinit ESL_String::Descriptor ESL_String::null_string_descriptor_{null_string_buffer_, {2}, 0, 1};

// Allocates nothing and so cannot fail, which lets the default and move constructors be noexcept.
ESL_String::Descriptor* ESL_String::acquire_empty() noexcept
{
    null_string_descriptor_.ref_count_.fetch_add(1, std::memory_order_relaxed);
    return &null_string_descriptor_;
}

// Returns a descriptor carrying one reference for the caller. The block fits the larger of length
// and capacity, so length 5 with capacity 20 gets capacity 23; when both are 0 the shared empty
// descriptor is returned.
ESL_String::Descriptor* ESL_String::make_descriptor(const char* bytes, size_t length, size_t capacity)
{
    static_assert(sizeof(Descriptor) == 32, "descriptors are pooled as 32-byte blocks");
    const size_t m = std::max(length, capacity);
    if (m == 0)
        return acquire_empty();

    Descriptor* desc = new_private_descriptor(capacity_for(m));
    if (length)
        std::memcpy(desc->data_, bytes, length);
    desc->data_[length] = '\0';
    desc->length_ = length;
    return desc;
}

// Expects a capacity already rounded by capacity_for. Descriptor and text are two blocks, so the
// first is given back if allocating the second throws.
ESL_String::Descriptor* ESL_String::new_private_descriptor(size_t block_capacity)
{
    void* desc_block = ESL_String_Manager::alloc_block(sizeof(Descriptor));
    char* text;
    try
    {
        text = alloc_text_block(block_capacity);
    }
    catch (...)
    {
        ESL_String_Manager::free_block(desc_block, sizeof(Descriptor));
        throw;
    }
    text[0] = '\0';
    return new (desc_block) Descriptor{text, {1}, 0, block_capacity};
}

// Only the caller that takes the count from 1 to 0 frees. The text block goes first, because its
// address and capacity are read from the descriptor.
void ESL_String::release(Descriptor* desc)
{
    if (desc->ref_count_.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    ESL_ASSERT(desc != &null_string_descriptor_);
    free_text_block(desc->data_, desc->capacity_);
    desc->~Descriptor();
    ESL_String_Manager::free_block(desc, sizeof(Descriptor));
}

ESL_String::ESL_String() noexcept : data_(acquire_empty()) {}

// A null text counts as empty, but the capacity asked for is still allocated.
ESL_String::ESL_String(const char* text, size_t capacity)
    : data_(make_descriptor(text, text ? std::strlen(text) : 0, capacity))
{}

ESL_String::ESL_String(const char* bytes, size_t length, size_t capacity)
    : data_(make_descriptor(bytes, bytes ? length : 0, capacity))
{}

// Never the shared empty string: the caller asked for a block of its own.
ESL_String::ESL_String(size_t capacity) : data_(new_private_descriptor(capacity_for(capacity))) {}

// Takes the bytes up to the first zero or size, whichever comes first, so the buffer needs no
// terminator.
ESL_String ESL_String::from_buffer(const char* buffer, size_t size)
{
    return ESL_String(buffer, buffer ? ::strnlen(buffer, size) : 0, 0);
}

ESL_String ESL_String::formatted(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ESL_String result;
    try
    {
        result.vformat(format, args);
    }
    catch (...)
    {
        va_end(args);
        throw;
    }
    va_end(args);
    return result;
}

ESL_String ESL_String::vformatted(const char* format, va_list args)
{
    ESL_String result;
    result.vformat(format, args);
    return result;
}

ESL_String::ESL_String(const ESL_String& other) noexcept : data_(other.data_)
{
    data_->ref_count_.fetch_add(1, std::memory_order_relaxed);
}

// The source is left as a valid empty string, since its destructor will still release a
// descriptor.
ESL_String::ESL_String(ESL_String&& other) noexcept : data_(other.data_)
{
    other.data_ = acquire_empty();
}

ESL_String& ESL_String::operator=(const ESL_String& other) noexcept
{
    if (data_ != other.data_)
    {
        other.data_->ref_count_.fetch_add(1, std::memory_order_relaxed);
        release(data_);
        data_ = other.data_;
    }
    return *this;
}

ESL_String& ESL_String::operator=(ESL_String&& other) noexcept
{
    // The old text moves into other and is released when other lets it go.
    if (this != &other)
        std::swap(data_, other.data_);
    return *this;
}

ESL_String::~ESL_String()
{
    release(data_);
}

int ESL_String::compare(const char* s) const
{
    return std::strcmp(c_str(), s ? s : "");
}

// Takes over the caller's reference to data. The new descriptor must be complete before the call,
// because the old text it may be copied from can be freed here.
void ESL_String::replace_descriptor(Descriptor* data)
{
    release(data_);
    data_ = data;
}

// Needed before any write in place, which would otherwise change the text of the other strings
// sharing the descriptor.
void ESL_String::make_private()
{
    if (!is_private())
        replace_descriptor(make_descriptor(data_->data_, data_->length_, data_->capacity_));
}

ESL_String& ESL_String::operator=(const char* text)
{
    assign(text, text ? std::strlen(text) : 0);
    return *this;
}

void ESL_String::assign(const char* bytes, size_t length)
{
    if (!bytes || length == 0)
    {
        reset();
        return;
    }
    // A block that is large enough is kept, so repeated assignments of short texts do not
    // allocate.
    if (is_private() && data_->capacity_ >= length)
    {
        // memmove: the source may lie inside this very block.
        std::memmove(data_->data_, bytes, length);
        data_->data_[length] = '\0';
        data_->length_ = length;
        return;
    }
    // The new copy is made before the old descriptor goes, for the same reason.
    replace_descriptor(make_descriptor(bytes, length, 0));
}

void ESL_String::append(const char* text)
{
    if (text && *text)
        append(text, std::strlen(text));
}

void ESL_String::append(const char* bytes, size_t length)
{
    if (!bytes || length == 0)
        return;
    // Appending a part of itself: the block may move while growing.
    const char* old_text = data_->data_;
    // std::less gives a defined order even for pointers into unrelated blocks, where a plain <
    // does not.
    const bool inside =
        !std::less<const char*>()(bytes, old_text) && std::less<const char*>()(bytes, old_text + data_->length_);
    // With the text "abcdef" and bytes pointing at "cd", the offset is 2, and the source is found
    // again at 2 in the new block.
    const size_t offset = inside ? size_t(bytes - old_text) : 0;

    const size_t old_length = data_->length_;
    reserve(old_length + length);
    if (inside)
        bytes = data_->data_ + offset;
    std::memmove(data_->data_ + old_length, bytes, length);
    data_->length_ = old_length + length;
    data_->data_[data_->length_] = '\0';
}

// Leaves the string with a block of its own for at least n bytes, keeping its text and never
// shrinking: reserve(64) on a capacity of 63 asks for 71.
void ESL_String::reserve(size_t n)
{
    const size_t wanted = capacity_for(n);
    if (is_private() && data_->capacity_ >= wanted)
        return;
    replace_descriptor(make_descriptor(data_->data_, data_->length_, std::max(wanted, data_->capacity_)));
}

void ESL_String::truncate(size_t n)
{
    if (data_->length_ == 0 || n >= data_->length_)
        return;
    make_private();
    data_->length_ = n;
    data_->data_[n] = '\0';
}

// Keeps the last n bytes: for "abcdef" and 2, "ef" moves to the front. An n of 0, or one not below
// the length, leaves the text as it is.
void ESL_String::keep_right(size_t n)
{
    const size_t length = data_->length_;
    if (n == 0 || n >= length)
        return;
    make_private();
    std::memmove(data_->data_, data_->data_ + (length - n), n);
    data_->length_ = n;
    data_->data_[n] = '\0';
}

void ESL_String::trim()
{
    // Read as signed 8-bit values, bytes from 0x80 up are negative and go too.
    auto is_blank = [](char c) { return static_cast<ESL_INT8>(c) <= 32; };
    const char* text = data_->data_;
    size_t begin = 0;
    size_t end = data_->length_;
    while (begin < end && is_blank(text[begin]))
        ++begin;
    while (end > begin && is_blank(text[end - 1]))
        --end;
    // Nothing to cut, so a shared text is not copied. For " ab " begin is 1 and end is 3; for an
    // all-blank text both equal the length and the result is empty.
    if (begin == 0 && end == data_->length_)
        return;

    make_private();
    std::memmove(data_->data_, data_->data_ + begin, end - begin);
    data_->length_ = end - begin;
    data_->data_[data_->length_] = '\0';
}

// Empties the text but keeps the capacity for reuse; reset gives the block up instead.
void ESL_String::clear()
{
    if (data_ == &null_string_descriptor_)
        return;
    if (!is_private())
    {
        // Other strings still use the old text, so this one gets a fresh block of the same
        // capacity.
        replace_descriptor(make_descriptor(nullptr, 0, data_->capacity_));
        return;
    }
    data_->length_ = 0;
    data_->data_[0] = '\0';
}

void ESL_String::reset()
{
    replace_descriptor(acquire_empty());
}

void ESL_String::format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    try
    {
        vformat(format, args);
    }
    catch (...)
    {
        va_end(args);
        throw;
    }
    va_end(args);
}

// The formatter filled the block: double it, keep what was written, go on behind it.
int ESL_String::grow_format_block(esl_output_buffer* buffer)
{
    Format_Buffer* format_buffer = reinterpret_cast<Format_Buffer*>(buffer);
    Descriptor* data = static_cast<Descriptor*>(format_buffer->descriptor);
    // The block is replaced under its descriptor, so no other string may be sharing it.
    ESL_ASSERT(data->ref_count_ == 1);

    const size_t old_capacity = data->capacity_;
    const size_t written = size_t(buffer->cur - data->data_);
    // Capacity 63 becomes 126 | 7 = 127, then 255. Nothing has changed yet if this or the
    // allocation throws, so the descriptor still owns its old block.
    const size_t new_capacity = capacity_for(old_capacity * 2);
    char* text = alloc_text_block(new_capacity);
    std::memcpy(text, data->data_, written);
    free_text_block(data->data_, old_capacity);
    data->data_ = text;
    data->capacity_ = new_capacity;
    buffer->cur = text + written;
    // The end lies one byte before the block's real end, which keeps room for the terminating
    // zero.
    buffer->end = text + new_capacity;
    return 0;
}

// Both branches leave a private block to write into. The old text is given up before the formatter
// runs, so the arguments must not point into it.
void ESL_String::vformat(const char* format_string, va_list args)
{
    ESL_ASSERT(format_string);
    if (data_ == &null_string_descriptor_)
        reserve(FIRST_FORMAT_CAPACITY);
    else
        clear();

    Format_Buffer buffer{{data_->data_, data_->data_ + data_->capacity_}, data_};
    int f_length;
    try
    {
        f_length = esl_vformatter(grow_format_block, &buffer.out, format_string, args);
    }
    catch (...)
    {
        // Out of memory while growing: leave a valid empty text behind.
        data_->data_[0] = '\0';
        throw;
    }
    ESL_ASSERT(f_length >= 0);
    ESL_ASSERT((size_t)f_length <= data_->capacity_);
    data_->length_ = size_t(f_length);
    data_->data_[f_length] = '\0';
}

// Changes only the ASCII letters, whatever the locale; other bytes, such as those of UTF-8
// sequences, stay as they are.
void ESL_String::to_lower()
{
    if (empty())
        return;
    make_private();
    char* const end = data_->data_ + data_->length_;
    for (char* p = data_->data_; p != end; ++p)
        if (*p >= 'A' && *p <= 'Z')
            *p = char(*p - 'A' + 'a');
}

void ESL_String::to_upper()
{
    if (empty())
        return;
    make_private();
    char* const end = data_->data_ + data_->length_;
    for (char* p = data_->data_; p != end; ++p)
        if (*p >= 'a' && *p <= 'z')
            *p = char(*p - 'a' + 'A');
}

// Replaces the text by the file's contents; on false the string is empty. The file is closed on
// each way out, also when reserving memory throws.
bool ESL_String::load_file(const char* file_name)
{
    ESL_ASSERT(file_name);
    clear();
    FILE* file = std::fopen(file_name, "rb");
    if (!file)
        return false;

    bool ok = false;
    try
    {
        ok = read_whole_file(file);
    }
    catch (...)
    {
        std::fclose(file);
        throw;
    }
    std::fclose(file);
    if (!ok)
    {
        data_->length_ = 0;
        // A failed seek comes before reserve, so the string may still be on the shared empty text,
        // whose buffer is left alone.
        if (data_ != &null_string_descriptor_)
            data_->data_[0] = '\0';
    }
    return ok;
}

// Reads the whole file, or up to 4096 bytes when the system does not report its size.
bool ESL_String::read_whole_file(std::FILE* file)
{
    if (std::fseek(file, 0, SEEK_END) != 0)
        return false;
    const long size = std::ftell(file);
    if (size < 0 || std::fseek(file, 0, SEEK_SET) != 0)
        return false;

    // Files such as those in /proc report size 0 although they have contents.
    const size_t wanted = size ? size_t(size) : UNSIZED_FILE_READ;
    reserve(wanted);
    const size_t got = std::fread(data_->data_, 1, wanted, file);
    // With a known size a short read is a failure; without one, any number of bytes is accepted.
    if (size && got != wanted)
        return false;
    // Fits because got is at most wanted and reserve left a byte beyond that.
    data_->data_[got] = '\0';
    // Contents after a zero byte do not count.
    data_->length_ = std::strlen(data_->data_);
    return true;
}
