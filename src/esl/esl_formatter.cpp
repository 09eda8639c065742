/*
 * Formats printf-style text into a caller's buffer, which a callback empties or ends when it is
 * full. The string and stdio entry points are thin wrappers that set up such a buffer and call
 * esl_vformatter. There a Formatter walks the format, parses each % sequence into a Conversion and
 * passes it to a put function, and every character goes through one Output_Sink. A false result
 * from any step ends the walk, while the sink alone knows the count and whether the result is -1.
 * All conversions read through a pointer to one va_list, so each must take exactly its own
 * arguments, in order. The table of %p extensions is the only state that calls share.
 */
#include "esl/esl_formatter.h"

#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "esl/esl_decimal_digits.h"
#include "esl/esl_os.h"

namespace {

// ---------------------------------------------------------------------------
// The %p extension table: one slot per ASCII letter, A to Z then a to z.
// Filled at start-up and read by every formatting thread, hence atomics.

constexpr int kExtensionCount = 52;
// Every slot starts out null, which means no extension for that letter.
std::atomic<esl_vformatter_extension> g_extensions[kExtensionCount];

// Upper case takes slots 0 to 25 and lower case 26 to 51, so 'c' is 26 + 2 = 28. Anything but an
// ASCII letter gives -1, which callers must test before indexing.
int extension_index(int letter)
{
    if (letter >= 'A' && letter <= 'Z')
        return letter - 'A';
    if (letter >= 'a' && letter <= 'z')
        return 26 + letter - 'a';
    return -1;
}

esl_vformatter_extension find_extension(int letter)
{
    const int index = extension_index(letter);
    // The acquire load pairs with the exchange in esl_register_vformatter_extension: a thread that
    // sees the function also sees what was set up before it was registered.
    return index < 0 ? nullptr : g_extensions[index].load(std::memory_order_acquire);
}

// ---------------------------------------------------------------------------
// Where the characters go: the caller's buffer, refilled through its callback.

class Output_Sink
{
public:
    Output_Sink(esl_flush_callback flush, esl_output_buffer* buffer) : flush_(flush), buffer_(buffer) {}

    // Adds one character; false means that formatting must end. Room is made only when a further
    // character arrives, so text that exactly fills the buffer never calls the callback.
    bool put(char c)
    {
        if (buffer_->cur >= buffer_->end && !make_room())
            return false;
        if (count_ == INT_MAX)
        {
            // The count could no longer be reported.
            asked_to_stop_ = true;
            return false;
        }
        *buffer_->cur++ = c;
        ++count_;
        return true;
    }

    bool put_text(const char* text, size_t length)
    {
        for (size_t i = 0; i < length; ++i)
            if (!put(text[i]))
                return false;
        return true;
    }

    bool put_repeated(char c, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            if (!put(c))
                return false;
        return true;
    }

    int count() const { return count_; }
    // -1 only when the callback stopped the output or the count reached its limit. A walk that
    // ends for another reason, such as a full buffer without a callback, reports the characters
    // written so far.
    int result() const { return asked_to_stop_ ? -1 : count_; }

private:
    bool make_room()
    {
        if (!flush_)
            return false;
        // A callback that answers 0 without making room would have us write
        // past the end: take it as a stop.
        if (flush_(buffer_) != 0 || buffer_->cur >= buffer_->end)
        {
            asked_to_stop_ = true;
            return false;
        }
        return true;
    }

    esl_flush_callback flush_;
    esl_output_buffer* buffer_;
    int count_ = 0;
    bool asked_to_stop_ = false;
};

// ---------------------------------------------------------------------------
// One parsed conversion: flags, width, precision, length and letter.

enum class Length_Modifier
{
    normal,
    half,
    // Chosen by l, ll, q and z alike.
    word64
};

struct Conversion
{
    bool left = false;
    bool plus = false;
    bool space = false;
    bool alternate = false;
    bool zero = false;
    // Wider than int because a '*' width of INT_MIN becomes INT_MAX + 1.
    size_t width = 0;
    int precision = -1; // -1: none given
    Length_Modifier length = Length_Modifier::normal;
};

// Saturates instead of overflowing on absurd widths.
int read_decimal(const char*& f)
{
    int value = 0;
    // With a 32-bit int the limit is 214748363: times ten plus 9 gives 2147483639, which still
    // fits. Any larger value becomes INT_MAX and stays there, while the remaining digits are still
    // consumed, so parsing goes on at the right character.
    for (; *f >= '0' && *f <= '9'; ++f)
        value = value > (INT_MAX - 9) / 10 ? INT_MAX : value * 10 + (*f - '0');
    return value;
}

void read_flags(const char*& f, Conversion& conv)
{
    // Flags may come in any order and repeat. A leading zero is taken here and never reaches the
    // width: "%08d" sets zero and leaves width 8.
    for (;; ++f)
    {
        switch (*f)
        {
        case '-': conv.left = true; break;
        case '+': conv.plus = true; break;
        case ' ': conv.space = true; break;
        case '#': conv.alternate = true; break;
        case '0': conv.zero = true; break;
        default: return;
        }
    }
}

void read_width(const char*& f, Conversion& conv, va_list* args)
{
    if (*f == '*')
    {
        ++f;
        const int width = va_arg(*args, int);
        // A negative '*' width means left-aligned with the absolute value. INT_MIN has no positive
        // int counterpart, so it is not negated but converted separately.
        if (width < 0)
        {
            conv.left = true;
            conv.width = width == INT_MIN ? size_t(INT_MAX) + 1 : size_t(-width);
        }
        else
            conv.width = size_t(width);
    }
    else
        conv.width = size_t(read_decimal(f));
}

void read_precision(const char*& f, Conversion& conv, va_list* args)
{
    if (*f != '.')
        return;
    // A point without digits gives precision 0, since read_decimal returns 0 when it finds none.
    ++f;
    if (*f == '*')
    {
        ++f;
        const int precision = va_arg(*args, int);
        // A negative '*' precision becomes 0 and not -1, so it differs from giving no precision:
        // "%.*s" with -1 prints no text.
        conv.precision = precision < 0 ? 0 : precision;
    }
    else
        conv.precision = read_decimal(f);
}

void read_length(const char*& f, Conversion& conv)
{
    switch (*f)
    {
    case 'q':
    case 'z':
        conv.length = Length_Modifier::word64;
        ++f;
        break;
    case 'l':
        conv.length = Length_Modifier::word64;
        ++f;
        if (*f == 'l')
            ++f;
        break;
    case 'h':
        conv.length = Length_Modifier::half;
        ++f;
        break;
    default: break;
    }
}

// ---------------------------------------------------------------------------
// Field layout: [blanks] prefix [zeros from width] [zeros from precision] body [blanks]

bool put_field(Output_Sink& out, const Conversion& conv, const char* prefix, size_t prefix_length, size_t leading_zeros,
               const char* body, size_t body_length, bool zero_pad)
{
    // "%05d" with -42 has prefix "-" and body "42", so the length is 3 and the padding 2. The
    // zeros go after the prefix, giving "-0042". Left alignment cancels zero padding, because
    // zeros behind the number would change its value.
    const size_t length = prefix_length + leading_zeros + body_length;
    const size_t padding = conv.width > length ? conv.width - length : 0;
    const bool pad_with_zeros = zero_pad && !conv.left;
    if (!conv.left && !pad_with_zeros && !out.put_repeated(' ', padding))
        return false;
    if (!out.put_text(prefix, prefix_length))
        return false;
    if (pad_with_zeros && !out.put_repeated('0', padding))
        return false;
    if (!out.put_repeated('0', leading_zeros) || !out.put_text(body, body_length))
        return false;
    return !conv.left || out.put_repeated(' ', padding);
}

// Texts of the address forms and extensions: cut to the precision, padded with blanks.
bool put_cut_text(Output_Sink& out, const Conversion& conv, const char* text, size_t length)
{
    if (conv.precision >= 0 && length > size_t(conv.precision))
        length = size_t(conv.precision);
    return put_field(out, conv, "", 0, 0, text, length, false);
}

// ---------------------------------------------------------------------------
// Integers

ESL_INT64 fetch_signed(Length_Modifier length, va_list* args)
{
    switch (length)
    {
    // Variable arguments arrive promoted to int, so a short must be read as int and then narrowed.
    case Length_Modifier::half: return short(va_arg(*args, int));
    case Length_Modifier::word64: return va_arg(*args, long long);
    default: return va_arg(*args, int);
    }
}

ESL_UINT64 fetch_unsigned(Length_Modifier length, va_list* args)
{
    switch (length)
    {
    case Length_Modifier::half: return static_cast<unsigned short>(va_arg(*args, unsigned));
    case Length_Modifier::word64: return va_arg(*args, unsigned long long);
    default: return va_arg(*args, unsigned);
    }
}

// Writes the digits right-aligned ending at `end`; returns where they start.
char* integer_digits(ESL_UINT64 value, unsigned base, bool upper, char* end)
{
    const char* digit_chars = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char* p = end;
    // The value 0 writes no digit and returns `end`. Callers that want a "0" add it themselves,
    // which lets put_integer print nothing for precision 0.
    while (value != 0)
    {
        *--p = digit_chars[value % base];
        value /= base;
    }
    return p;
}

bool put_integer(Output_Sink& out, const Conversion& conv, char conversion, va_list* args)
{
    const bool is_signed = conversion == 'd' || conversion == 'i';
    bool negative = false;
    ESL_UINT64 magnitude;
    if (is_signed)
    {
        const ESL_INT64 value = fetch_signed(conv.length, args);
        negative = value < 0;
        // Negating as unsigned also works for the lowest 64-bit value, whose magnitude 2^63 does
        // not fit the signed type.
        magnitude = negative ? 0 - ESL_UINT64(value) : ESL_UINT64(value);
    }
    else
        magnitude = fetch_unsigned(conv.length, args);

    const unsigned base = conversion == 'o' ? 8 : (conversion == 'x' || conversion == 'X') ? 16 : 10;
    // The longest case is a 64-bit value in octal, 22 digits.
    char buffer[24];
    char* const end = buffer + sizeof buffer;
    char* digits = integer_digits(magnitude, base, conversion == 'X', end);
    // Precision 0 prints nothing for the value 0, as in standard printf.
    if (magnitude == 0 && conv.precision != 0)
        *--digits = '0';
    const size_t digit_count = size_t(end - digits);

    size_t leading_zeros =
        conv.precision > 0 && size_t(conv.precision) > digit_count ? size_t(conv.precision) - digit_count : 0;
    // The octal '#' form promises a leading zero but adds one only when none is there: 8 gives
    // "010", 0 stays "0", and 0 with precision 0 gives "0" instead of nothing.
    if (conversion == 'o' && conv.alternate && leading_zeros == 0 && (digit_count == 0 || digits[0] != '0'))
        leading_zeros = 1;

    // Two characters are enough: a sign is written only for d and i, and 0x only for x and X.
    char prefix[2];
    size_t prefix_length = 0;
    if (is_signed && (negative || conv.plus || conv.space))
        prefix[prefix_length++] = negative ? '-' : conv.plus ? '+' : ' ';
    if ((conversion == 'x' || conversion == 'X') && conv.alternate && magnitude != 0)
    {
        prefix[prefix_length++] = '0';
        prefix[prefix_length++] = conversion;
    }
    // A precision decides the digits, so zero padding gives way to it.
    return put_field(out, conv, prefix, prefix_length, leading_zeros, digits, digit_count,
                     conv.zero && conv.precision < 0);
}

// Stores the characters produced so far, padding included, through the caller's pointer. A null
// pointer is skipped, but its argument is still consumed so that the next conversion reads the
// right one.
bool store_count(const Conversion& conv, int count, va_list* args)
{
    switch (conv.length)
    {
    case Length_Modifier::half:
        if (short* target = va_arg(*args, short*))
            *target = short(count);
        break;
    case Length_Modifier::word64:
        if (long long* target = va_arg(*args, long long*))
            *target = count;
        break;
    default:
        if (int* target = va_arg(*args, int*))
            *target = count;
        break;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Floating point

constexpr int kMaxSignificant = ESL_Decimal_Digits::max_significant;

// Brings a digit count into the range round_to takes, -1 to 80. Callers add in long long because a
// precision of INT_MAX plus the exponent would overflow int. Digits beyond the 80th print as '0'.
int capped(long long significant)
{
    return significant > kMaxSignificant ? kMaxSignificant : int(significant < -1 ? -1 : significant);
}

// The text of a rounded decimal in fixed or exponent form, produced on the
// fly so that large widths and precisions need no buffer.
struct Float_Layout
{
    const ESL_Decimal_Digits* decimal;
    bool exponent_form;
    char exponent_char;
    int fraction_digits;
    bool point;
    int exponent10; // of the first digit, for the exponent form

    // Must match what put writes character for character: put_float works out the padding from it
    // before anything is written.
    size_t length() const
    {
        size_t n = size_t(fraction_digits) + (point ? 1 : 0);
        if (exponent_form)
            return n + 1 + 2 + exponent_digits();
        // A value below one still prints a single '0' before the point.
        return n + size_t(decimal->exponent() > 0 ? decimal->exponent() : 1);
    }

    bool put(Output_Sink& out) const { return exponent_form ? put_exponent_form(out) : put_fixed_form(out); }

private:
    size_t exponent_digits() const
    {
        const int e = exponent10 < 0 ? -exponent10 : exponent10;
        return e >= 100 ? 3 : 2;
    }

    bool put_fixed_form(Output_Sink& out) const
    {
        const ESL_Decimal_Digits& d = *decimal;
        if (d.exponent() <= 0)
        {
            if (!out.put('0'))
                return false;
        }
        else
        {
            for (int i = 0; i < d.exponent(); ++i)
                if (!out.put(d.at(i)))
                    return false;
        }
        if (point && !out.put('.'))
            return false;
        for (int j = 0; j < fraction_digits; ++j)
            if (!out.put(d.at(d.exponent() + j)))
                return false;
        return true;
    }

    bool put_exponent_form(Output_Sink& out) const
    {
        const ESL_Decimal_Digits& d = *decimal;
        if (!out.put(d.at(0)) || (point && !out.put('.')))
            return false;
        for (int j = 1; j <= fraction_digits; ++j)
            if (!out.put(d.at(j)))
                return false;
        // Letter, sign and at most three digits, as a double's decimal exponent lies between -324
        // and 308.
        char tail[6];
        char* const end = tail + sizeof tail;
        const int e = exponent10 < 0 ? -exponent10 : exponent10;
        char* p = integer_digits(ESL_UINT64(e), 10, false, end);
        // The exponent has at least two digits. For 0 integer_digits writes none, and this loop
        // supplies both zeros.
        while (end - p < 2)
            *--p = '0';
        *--p = exponent10 < 0 ? '-' : '+';
        *--p = exponent_char;
        return out.put_text(p, size_t(end - p));
    }
};

int exponent_of(const ESL_Decimal_Digits& d)
{
    // The digits stand for 0.d0d1..., so the exponent of the first digit is one less: 123 is 0.123
    // times 10^3 and gives 2. Zero has no first digit and counts as 0.
    return d.is_zero() ? 0 : d.exponent() - 1;
}

// Trailing zeros that %g drops from the fraction.
int trimmed_fraction(const Float_Layout& layout)
{
    const ESL_Decimal_Digits& d = *layout.decimal;
    int n = layout.fraction_digits;
    // Index of the first digit after the point: in exponent form only d0 stands before it, in
    // fixed form the whole integer part does.
    const int first = layout.exponent_form ? 1 : d.exponent();
    while (n > 0 && d.at(first + n - 1) == '0')
        --n;
    return n;
}

Float_Layout layout_float(ESL_Decimal_Digits& d, const Conversion& conv, char conversion)
{
    const int precision = conv.precision < 0 ? 6 : conv.precision;
    Float_Layout layout{&d, false, conversion == 'E' || conversion == 'G' ? 'E' : 'e', precision, false, 0};
    switch (conversion)
    {
    // Digits before the point plus the precision give the significant digits to keep. 0.0001 with
    // "%.2f" has exponent -3, so -3 + 2 = -1 and the value becomes zero, printed as "0.00".
    case 'f': d.round_to(capped((long long)d.exponent() + precision)); break;
    case 'e':
    case 'E':
        d.round_to(capped((long long)precision + 1));
        layout.exponent_form = true;
        // Read after rounding, which can carry into a new digit: 9.99 with "%.1e" becomes 1.0e+01.
        layout.exponent10 = exponent_of(d);
        break;
    default:
    {
        const int significant = precision == 0 ? 1 : precision;
        d.round_to(capped(significant));
        // The form is chosen from the rounded value: 999999.5 with "%g" rounds to 1000000, whose
        // exponent 6 is not below the 6 significant digits, so it prints "1e+06".
        const int exponent = exponent_of(d);
        layout.exponent_form = exponent < -4 || exponent >= significant;
        layout.exponent10 = exponent;
        // In fixed form the digits before the point use up part of the significant ones: 100 with
        // "%g" leaves 6 - 1 - 2 = 3 fraction digits, which trimming then removes. A negative
        // exponent adds places, so 0.0001 starts with 9 and is trimmed to 4.
        layout.fraction_digits = layout.exponent_form ? significant - 1 : significant - 1 - exponent;
        if (!conv.alternate)
            layout.fraction_digits = trimmed_fraction(layout);
        break;
    }
    }
    layout.point = layout.fraction_digits > 0 || conv.alternate;
    return layout;
}

bool put_float(Output_Sink& out, const Conversion& conv, char conversion, va_list* args)
{
    const double value = va_arg(*args, double);
    // The sign bit rather than a comparison with 0, so that negative zero keeps its minus.
    const bool negative = std::signbit(value);
    char sign[1] = {};
    size_t sign_length = 0;
    if (negative || conv.plus || conv.space)
        sign[sign_length++] = negative ? '-' : conv.plus ? '+' : ' ';

    const bool upper = conversion == 'E' || conversion == 'G';
    // Must come before the digits are made, as ESL_Decimal_Digits takes finite values only. These
    // words are padded with blanks even when the zero flag is set.
    if (std::isnan(value) || std::isinf(value))
    {
        const char* text = std::isnan(value) ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
        return put_field(out, conv, sign, sign_length, 0, text, 3, false);
    }

    ESL_Decimal_Digits d(negative ? -value : value);
    const Float_Layout layout = layout_float(d, conv, conversion);
    // The same layout as put_field, repeated here because the body is produced digit by digit and
    // never exists as one text.
    const size_t length = sign_length + layout.length();
    const size_t padding = conv.width > length ? conv.width - length : 0;
    const bool pad_with_zeros = conv.zero && !conv.left;
    if (!conv.left && !pad_with_zeros && !out.put_repeated(' ', padding))
        return false;
    if (!out.put_text(sign, sign_length))
        return false;
    if (pad_with_zeros && !out.put_repeated('0', padding))
        return false;
    if (!layout.put(out))
        return false;
    return !conv.left || out.put_repeated(' ', padding);
}

// ---------------------------------------------------------------------------
// Characters and strings

bool put_char(Output_Sink& out, const Conversion& conv, va_list* args)
{
    const char c = char(va_arg(*args, int));
    // Passed with a length of 1, so a zero character is written like any other. The precision has
    // no effect.
    return put_field(out, conv, "", 0, 0, &c, 1, false);
}

bool put_string(Output_Sink& out, const Conversion& conv, va_list* args)
{
    const char* text = va_arg(*args, const char*);
    if (!text)
        text = "(null)";
    // With a precision the text need not be terminated: never look beyond it.
    const size_t length = conv.precision >= 0 ? strnlen(text, size_t(conv.precision)) : std::strlen(text);
    // The precision has already limited the length; it cuts the "(null)" text too, so "%.3s" with
    // null prints "(nu".
    return put_field(out, conv, "", 0, 0, text, length, false);
}

// ---------------------------------------------------------------------------
// The %p forms

size_t format_dotted(const unsigned char* bytes, char* out)
{
    // Writes at most 15 characters and no terminator; the caller works with the returned length.
    char* p = out;
    for (int i = 0; i < 4; ++i)
    {
        if (i > 0)
            *p++ = '.';
        char digits[4];
        char* const end = digits + sizeof digits;
        char* start = integer_digits(bytes[i], 10, false, end);
        if (start == end)
            *--start = '0';
        while (start < end)
            *p++ = *start++;
    }
    return size_t(p - out);
}

size_t format_ipv4(ESL_UINT32 host_order, char* out)
{
    // The most significant byte comes first: 0x7F000001 gives 127.0.0.1.
    const unsigned char bytes[4] = {(unsigned char)(host_order >> 24), (unsigned char)(host_order >> 16),
                                    (unsigned char)(host_order >> 8), (unsigned char)host_order};
    return format_dotted(bytes, out);
}

// Longest run of two or more zero groups, the first of equal ones; -1 when none.
int longest_zero_run(const ESL_UINT16* groups, int& run_length)
{
    int best = -1;
    run_length = 0;
    for (int i = 0; i < 8;)
    {
        if (groups[i] != 0)
        {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && groups[j] == 0)
            ++j;
        // The strict comparison keeps the earlier of two equal runs. A single zero group is not
        // counted, so it prints as "0".
        if (j - i >= 2 && j - i > run_length)
        {
            best = i;
            run_length = j - i;
        }
        i = j;
    }
    return best;
}

size_t format_ipv6(const unsigned char* bytes, bool mapped_prefix, char* out)
{
    ESL_UINT16 groups[8];
    // The address is in network order, high byte first in each group, so this works on any host.
    for (int i = 0; i < 8; ++i)
        groups[i] = ESL_UINT16((bytes[2 * i] << 8) | bytes[2 * i + 1]);

    const bool first_five_zero = !(groups[0] | groups[1] | groups[2] | groups[3] | groups[4]);
    char* p = out;
    if (first_five_zero && groups[5] == 0xFFFF)
    {
        if (mapped_prefix)
        {
            std::memcpy(p, "::ffff:", 7);
            p += 7;
        }
        return size_t(p - out) + format_dotted(bytes + 12, p);
    }
    // "::" and "::1" also begin with six zero groups but are not written as IPv4 addresses; they
    // go on to the general form below.
    const bool loopback_or_any = groups[6] == 0 && groups[7] <= 1;
    if (first_five_zero && groups[5] == 0 && !loopback_or_any)
    {
        *p++ = ':';
        *p++ = ':';
        return 2 + format_dotted(bytes + 12, p);
    }

    int run_length;
    const int run = longest_zero_run(groups, run_length);
    for (int i = 0; i < 8;)
    {
        if (i == run)
        {
            *p++ = ':';
            *p++ = ':';
            i += run_length;
            continue;
        }
        // The "::" already separates the group after a run, so no further colon goes there.
        // Without a run, run is -1 and run_length 0, and neither comparison with i can match.
        if (i > 0 && i != run + run_length)
            *p++ = ':';
        char digits[4];
        char* const end = digits + sizeof digits;
        char* start = integer_digits(groups[i], 16, false, end);
        if (start == end)
            *--start = '0';
        while (start < end)
            *p++ = *start++;
        ++i;
    }
    return size_t(p - out);
}

bool put_pointer_form(Output_Sink& out, const Conversion& conv, char form, va_list* args)
{
    // The longest built-in text is a full IPv6 address with 39 characters.
    char text[48];
    switch (form)
    {
    case 'a':
    case 'A':
    {
        ESL_UINT32 value = va_arg(*args, unsigned);
        if (form == 'A')
            value = __builtin_bswap32(value);
        return put_cut_text(out, conv, text, format_ipv4(value, text));
    }
    case 'b':
    case 'B':
    {
        const unsigned char* bytes = va_arg(*args, const unsigned char*);
        if (!bytes)
            return put_cut_text(out, conv, "(null)", 6);
        return put_cut_text(out, conv, text, format_ipv6(bytes, form == 'B', text));
    }
    case 'p':
    {
        char* const end = text + sizeof text;
        char* digits = integer_digits(ESL_UINT64(uintptr_t(va_arg(*args, void*))), 16, false, end);
        if (digits == end)
            *--digits = '0';
        // Plain hex without 0x; width and precision are ignored, and null prints "0".
        return out.put_text(digits, size_t(end - digits));
    }
    default: break;
    }

    // The argument is taken before the lookup, so an unknown letter still consumes it and later
    // conversions stay in step. The letters handled above never get here, so an extension
    // registered for one of them is not called.
    const void* value = va_arg(*args, const void*);
    const esl_vformatter_extension extension = find_extension((unsigned char)form);
    if (!extension)
        return out.put_text("bogus %p", 8);
    char work[ESL_VFORMATTER_WORK_SIZE];
    // Passes the size of the work area in and takes the length of the result out. The text is read
    // from the returned pointer, and null counts as an empty text that is still padded to the
    // width.
    size_t length = sizeof work;
    const char* result = extension(value, work, &length);
    return put_cut_text(out, conv, result ? result : "", result ? length : 0);
}

// ---------------------------------------------------------------------------
// The engine

class Formatter
{
public:
    Formatter(esl_flush_callback flush, esl_output_buffer* buffer, va_list* args) : out_(flush, buffer), args_(args) {}

    int run(const char* f)
    {
        while (*f)
        {
            if (*f != '%')
            {
                if (!out_.put(*f++))
                    break;
                continue;
            }
            ++f;
            if (!convert(f))
                break;
        }
        return out_.result();
    }

private:
    // Handles one conversion; false ends the formatting.
    bool convert(const char*& f)
    {
        Conversion conv;
        // The common case: a lower-case letter at once means no flags,
        // width or precision.
        if (!(*f >= 'a' && *f <= 'z'))
        {
            read_flags(f, conv);
            read_width(f, conv, args_);
            read_precision(f, conv, args_);
        }
        // Runs on both paths, because the length letters are lower case too: "%ld" skips the flags
        // and width and comes straight here.
        read_length(f, conv);

        const char conversion = *f;
        if (conversion == '\0')
            return out_.put('%'); // a lone % at the end of the format
        // Only after the check for the end of the format; stepping over the terminator would send
        // the loop in run past the end of the string.
        ++f;
        switch (conversion)
        {
        case 'd':
        case 'i':
        case 'u':
        case 'o':
        case 'x':
        case 'X': return put_integer(out_, conv, conversion, args_);
        case 'c': return put_char(out_, conv, args_);
        case 's': return put_string(out_, conv, args_);
        case 'f':
        case 'e':
        case 'E':
        case 'g':
        case 'G': return put_float(out_, conv, conversion, args_);
        case 'n': return store_count(conv, out_.count(), args_);
        case '%': return out_.put('%');
        case 'p':
        {
            // The character after %p is always taken as its form, even when it is not a letter.
            // With none left, formatting ends without output for it, and the result is the count
            // so far.
            const char form = *f;
            if (form == '\0')
                return false;
            ++f;
            return put_pointer_form(out_, conv, form, args_);
        }
        // An unknown conversion is echoed without its flags and width, and takes no argument.
        default: return out_.put('%') && out_.put(conversion);
        }
    }

    Output_Sink out_;
    va_list* args_;
};

int stop_when_full(esl_output_buffer*)
{
    return 1;
}

// The stdio staging buffer: its record comes first so the flush callback can
// find the stream.
struct Stream_Staging
{
    esl_output_buffer buffer;
    FILE* stream;
    char data[512];
};

bool write_staged(Stream_Staging& staging)
{
    const size_t pending = size_t(staging.buffer.cur - staging.data);
    // cur goes back to the start even when the write fails; the pending size must therefore be
    // taken first.
    staging.buffer.cur = staging.data;
    return std::fwrite(staging.data, 1, pending, staging.stream) == pending;
}

int flush_to_stream(esl_output_buffer* buffer)
{
    Stream_Staging& staging = *reinterpret_cast<Stream_Staging*>(buffer);
    return write_staged(staging) ? 0 : 1;
}

} // namespace

int esl_vformatter(esl_flush_callback flush, esl_output_buffer* buffer, const char* format, va_list args)
{
    // On some platforms va_list is an array type, and a parameter of that type is really a
    // pointer, so &args would not be a va_list*. The local copy has the true type, and its address
    // lets all helpers advance the same list.
    va_list copy;
    va_copy(copy, args);
    Formatter formatter(flush, buffer, &copy);
    const int result = formatter.run(format);
    va_end(copy);
    return result;
}

int esl_vsnprintf(char* destination, size_t size, const char* format, va_list args)
{
    // Nothing is written for size 0, not even a terminator.
    if (size == 0)
        return 0;
    // The last byte is kept back for the terminator, so writing it below stays inside the
    // destination.
    esl_output_buffer buffer{destination, destination + size - 1};
    const int result = esl_vformatter(stop_when_full, &buffer, format, args);
    *buffer.cur = '\0';
    if (result >= 0)
        return result;
    // Text that was cut returns the size of the buffer, not the length it would have needed:
    // "hello" into 4 bytes leaves "hel" and returns 4. A result equal to the size therefore means
    // cut.
    return size > size_t(INT_MAX) ? INT_MAX : int(size);
}

int esl_snprintf(char* destination, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = esl_vsnprintf(destination, size, format, args);
    va_end(args);
    return result;
}

int esl_vfprintf(FILE* stream, const char* format, va_list args)
{
    Stream_Staging staging;
    staging.buffer = esl_output_buffer{staging.data, staging.data + sizeof staging.data};
    staging.stream = stream;
    const int result = esl_vformatter(flush_to_stream, &staging.buffer, format, args);
    if (result < 0)
        return -1;
    // The formatter leaves the last part in the staging buffer, so it is written here. After a
    // failure, blocks written earlier stay in the stream.
    return write_staged(staging) ? result : -1;
}

int esl_fprintf(FILE* stream, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = esl_vfprintf(stream, format, args);
    va_end(args);
    return result;
}

void esl_register_vformatter_extension(char letter, esl_vformatter_extension function)
{
    const int index = extension_index((unsigned char)letter);
    if (index < 0)
    {
        ESL_OS::warn("Attempt to register bogus %d vformatter extension\n", int((unsigned char)letter));
        return;
    }
    esl_vformatter_extension expected = nullptr;
    // Only an empty slot is filled: the first registration stays in force, and a later one for the
    // same letter just warns, even with the same function.
    if (!g_extensions[index].compare_exchange_strong(expected, function, std::memory_order_acq_rel))
        ESL_OS::warn("Extension '%c' already registered\n", letter);
}
