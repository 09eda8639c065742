// The base library's 8-bit text type: one pointer to a shared, reference-counted
// descriptor, so a copy costs one atomic increment and changes copy on write.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdio>

#include "esl/esl_types.h"

struct esl_output_buffer;

class ESL_String
{
    // One per distinct text; its blocks come from the string manager.
    struct Descriptor
    {
        char* data_;                       // text block, always zero-terminated
        std::atomic<ESL_INT64> ref_count_; // changed only atomically
        size_t length_;                    // bytes before the terminator
        size_t capacity_;                  // text bytes the block holds, of the form n | 7
    };

public:
    // The shared empty string.
    ESL_String() noexcept;
    // A copy of the zero-terminated text (null counts as empty), with room for
    // at least capacity bytes.
    ESL_String(const char* text, size_t capacity = 0);
    // A copy of exactly length bytes, with room for at least capacity bytes.
    ESL_String(const char* bytes, size_t length, size_t capacity);
    // An empty string with a private block of capacity | 7 bytes.
    explicit ESL_String(size_t capacity);

    // A copy of a fixed-size buffer up to its first zero byte, or all of it.
    static ESL_String from_buffer(const char* buffer, size_t size);
    // The text produced by the base library's formatter (esl/esl_formatter.h).
    // A factory, not a constructor: (format, ...) would clash with (text).
    // Outside text is never a format: pass it as formatted("%s", text).
    static ESL_String formatted(const char* format, ...);
    static ESL_String vformatted(const char* format, va_list args);

    ESL_String(const ESL_String& other) noexcept;
    ESL_String(ESL_String&& other) noexcept;
    ESL_String& operator=(const ESL_String& other) noexcept;
    ESL_String& operator=(ESL_String&& other) noexcept;
    ~ESL_String();

    const char* c_str() const { return data_->data_; }
    size_t length() const { return data_->length_; }
    size_t capacity() const { return data_->capacity_; }
    bool empty() const { return data_->length_ == 0; }
    // How many strings share this descriptor (the shared empty one counts extra).
    ESL_INT64 ref_count() const { return data_->ref_count_.load(std::memory_order_acquire); }
    // strcmp of the text with s; null compares as the empty text.
    int compare(const char* s) const;

    ESL_String& operator=(const char* text);
    void assign(const char* bytes, size_t length);
    void append(const char* text);
    void append(const char* bytes, size_t length);
    // Makes the string private with room for at least n | 7 bytes.
    void reserve(size_t n);
    // Keeps the first n bytes.
    void truncate(size_t n);
    // Keeps the last n bytes when 0 < n < length; otherwise changes nothing.
    void keep_right(size_t n);
    // Drops leading and trailing bytes that read as signed 8-bit values up to 32:
    // blanks, control characters and every byte from 0x80 up.
    void trim();
    // Length 0, capacity kept.
    void clear();
    // Becomes the shared empty string.
    void reset();
    // Replaces the text with the formatted text; the block doubles as it fills.
    void format(const char* format, ...);
    void vformat(const char* format, va_list args);
    void to_lower();
    void to_upper();
    // Replaces the text with the file's contents up to its first zero byte;
    // false (and an empty string) when the file cannot be read whole.
    bool load_file(const char* file_name);

private:
    bool is_private() const { return data_->ref_count_.load(std::memory_order_acquire) == 1; }
    void make_private();
    void replace_descriptor(Descriptor* data);
    static int grow_format_block(esl_output_buffer* buffer);
    bool read_whole_file(std::FILE* file);

    static Descriptor* acquire_empty() noexcept;
    static Descriptor* make_descriptor(const char* bytes, size_t length, size_t capacity);
    // An empty descriptor of its own with a text block of that capacity.
    static Descriptor* new_private_descriptor(size_t block_capacity);
    static void release(Descriptor* desc);

    Descriptor* data_;

    static Descriptor null_string_descriptor_;
};

static_assert(sizeof(ESL_String) == sizeof(void*), "a string must fit wherever one pointer fits");
