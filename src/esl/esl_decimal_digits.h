// The exact decimal digits of a double, kept up to a fixed number of
// significant digits, and their rounding to nearest with ties to even: the
// digit source of the formatter's floating-point conversions.
#pragma once

class ESL_Decimal_Digits
{
public:
    static constexpr int max_significant = 80;

    // The value must be finite and not negative.
    explicit ESL_Decimal_Digits(double value);

    // Rounds to `wanted` significant digits (at most max_significant): 0
    // rounds at the first digit, below 0 gives zero.
    void round_to(int wanted);

    // The value is 0.d0d1d2... times 10^exponent(); at(i) is di, '0' beyond
    // the digits held.
    char at(int i) const { return i >= 0 && i < count_ ? digits_[i] : '0'; }
    int exponent() const { return exponent_; }
    bool is_zero() const { return count_ == 0; }

private:
    void append(int digit);
    void expand(double value);

    // One digit beyond the kept ones decides the rounding, with more_ for the rest.
    char digits_[max_significant + 1];
    int count_ = 0;
    int exponent_ = 0;
    bool more_ = false; // non-zero digits follow those held
};
