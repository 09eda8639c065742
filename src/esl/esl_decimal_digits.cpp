#include "esl/esl_decimal_digits.h"

#include <bit>
#include <cstring>

#include "esl/esl_types.h"

namespace {

// The digits come from repeated decimal splitting over a fixed big integer:
// the integer part is divided by ten digit by digit, the fraction multiplied
// by ten, so every digit is exact and nothing is allocated.
class Big_Number
{
public:
    explicit Big_Number(ESL_UINT64 value = 0)
    {
        words_[0] = ESL_UINT32(value);
        words_[1] = ESL_UINT32(value >> 32);
        size_ = 2;
        trim();
    }

    bool is_zero() const { return size_ == 0; }

    void shift_left(int bits)
    {
        const int word_shift = bits / 32;
        const int bit_shift = bits % 32;
        ESL_UINT32 shifted[kWords] = {};
        for (int i = 0; i < size_; ++i)
        {
            const ESL_UINT64 part = ESL_UINT64(words_[i]) << bit_shift;
            shifted[i + word_shift] |= ESL_UINT32(part);
            if (i + word_shift + 1 < kWords)
                shifted[i + word_shift + 1] |= ESL_UINT32(part >> 32);
        }
        std::memcpy(words_, shifted, sizeof words_);
        size_ = size_ == 0 ? 0 : size_ + word_shift + 1;
        if (size_ > kWords)
            size_ = kWords;
        trim();
    }

    // Divides by ten; returns the remainder (the lowest decimal digit).
    int divide_by_ten()
    {
        ESL_UINT64 remainder = 0;
        for (int i = size_ - 1; i >= 0; --i)
        {
            const ESL_UINT64 current = (remainder << 32) | words_[i];
            words_[i] = ESL_UINT32(current / 10);
            remainder = current % 10;
        }
        trim();
        return int(remainder);
    }

    // Multiplies by ten, a number below 2^bits; returns the digit that moves
    // above 2^bits and keeps the rest.
    int multiply_by_ten_split(int bits)
    {
        ESL_UINT64 carry = 0;
        for (int i = 0; i < size_; ++i)
        {
            const ESL_UINT64 current = ESL_UINT64(words_[i]) * 10 + carry;
            words_[i] = ESL_UINT32(current);
            carry = current >> 32;
        }
        if (carry != 0)
            words_[size_++] = ESL_UINT32(carry);
        const int word = bits / 32;
        const int shift = bits % 32;
        ESL_UINT64 high = word < size_ ? words_[word] : 0;
        if (word + 1 < size_)
            high |= ESL_UINT64(words_[word + 1]) << 32;
        const int digit = int((high >> shift) & 0xF);
        if (word < size_)
        {
            words_[word] &= (ESL_UINT32(1) << shift) - 1;
            size_ = word + 1;
        }
        trim();
        return digit;
    }

private:
    void trim()
    {
        while (size_ > 0 && words_[size_ - 1] == 0)
            --size_;
    }

    // 2^1024 for the largest integer part, 1074 fraction bits for the smallest
    // denormal, and room for one multiplication by ten.
    static constexpr int kWords = 36;
    ESL_UINT32 words_[kWords] = {};
    int size_ = 0;
};

} // namespace

ESL_Decimal_Digits::ESL_Decimal_Digits(double value)
{
    expand(value);
}

void ESL_Decimal_Digits::append(int digit)
{
    if (count_ < max_significant + 1)
        digits_[count_++] = char('0' + digit);
    else if (digit != 0)
        more_ = true;
}

void ESL_Decimal_Digits::expand(double value)
{
    const ESL_UINT64 bits = std::bit_cast<ESL_UINT64>(value);
    const int biased_exponent = int((bits >> 52) & 0x7FF);
    ESL_UINT64 mantissa = bits & ((ESL_UINT64(1) << 52) - 1);
    int exponent = -1074;
    if (biased_exponent != 0)
    {
        mantissa |= ESL_UINT64(1) << 52;
        exponent = biased_exponent - 1075;
    }
    if (mantissa == 0)
        return;

    Big_Number integer_part;
    Big_Number fraction;
    int fraction_bits = 0;
    if (exponent >= 0)
    {
        integer_part = Big_Number(mantissa);
        integer_part.shift_left(exponent);
    }
    else
    {
        fraction_bits = -exponent;
        if (fraction_bits < 64)
        {
            integer_part = Big_Number(mantissa >> fraction_bits);
            fraction = Big_Number(mantissa & ((ESL_UINT64(1) << fraction_bits) - 1));
        }
        else
            fraction = Big_Number(mantissa);
    }

    // The integer part yields its digits lowest first.
    char reversed[320];
    int integer_digits = 0;
    while (!integer_part.is_zero())
        reversed[integer_digits++] = char('0' + integer_part.divide_by_ten());
    for (int i = integer_digits - 1; i >= 0; --i)
        append(reversed[i] - '0');
    exponent_ = integer_digits;

    while (!fraction.is_zero() && count_ < max_significant + 1)
    {
        const int digit = fraction.multiply_by_ten_split(fraction_bits);
        if (count_ == 0 && digit == 0)
            --exponent_;
        else
            append(digit);
    }
    if (!fraction.is_zero())
        more_ = true;
}

// Ties go to the even digit, as the C library does for exactly representable halves.
void ESL_Decimal_Digits::round_to(int wanted)
{
    if (wanted >= count_)
        return;
    if (wanted < 0)
    {
        count_ = 0;
        exponent_ = 0;
        more_ = false;
        return;
    }
    const char next = digits_[wanted];
    bool up = next > '5';
    if (next == '5')
    {
        bool beyond_half = more_;
        for (int i = wanted + 1; i < count_ && !beyond_half; ++i)
            beyond_half = digits_[i] != '0';
        const bool last_odd = wanted > 0 && (digits_[wanted - 1] - '0') % 2 == 1;
        up = beyond_half || last_odd;
    }
    count_ = wanted;
    more_ = false;
    if (!up)
        return;
    int i = wanted - 1;
    while (i >= 0 && digits_[i] == '9')
        digits_[i--] = '0';
    if (i >= 0)
    {
        ++digits_[i];
        return;
    }
    // 9.99 became 10.0: one more leading digit.
    digits_[0] = '1';
    if (count_ == 0)
        count_ = 1;
    ++exponent_;
}
