// A software form of the x87 extended format: a 64-bit significand, the
// exponent range of the 80-bit format (subnormals included), round to nearest
// with ties to even, for every target whose long double is something else.
//
// Every operation rounds once, to 64 bits, exactly as the x87 unit does at
// 64-bit precision control: +, -, *, /, square root, and the conversions.
// Conversions from integers up to 64 bits and from double and float are
// exact; ToDouble and ToFloat round once from the 64-bit value, as a store
// from an x87 register to memory does. Acos and Sin are correctly rounded to
// 64 bits (the x87 unit's own are not, so those two may differ from it in the
// last place). Comparisons follow IEEE: a NaN compares unequal to everything.
//
// The arithmetic is MPFR's at precision 64, on a significand stored in the
// value itself: nothing is allocated and nothing is kept between operations.
#pragma once

#include <cstdint>

class TSoftExtended {
public:
    // The kinds of value; the sign is kept apart, so there are signed zeros,
    // infinities and NaNs.
    enum class TKind : std::uint8_t { Zero, Regular, Infinite, NaN };

    constexpr TSoftExtended() = default;
    TSoftExtended(int X) : TSoftExtended(static_cast<long long>(X)) {}
    TSoftExtended(long X) : TSoftExtended(static_cast<long long>(X)) {}
    TSoftExtended(long long X);
    TSoftExtended(unsigned X) : TSoftExtended(static_cast<long long>(X)) {}
    TSoftExtended(double X);
    TSoftExtended(float X) : TSoftExtended(static_cast<double>(X)) {}
    // A long double taken to 64 bits (exact when it has no more significant
    // bits, as every constant of the geometry is written).
    explicit TSoftExtended(long double X);

    // The parts: for a regular value, |value| = Significand * 2^(Exponent - 64)
    // with the top bit of Significand set.
    TKind Kind() const { return KindOf; }
    bool Negative() const { return NegativeOf; }
    std::uint64_t Significand() const { return SignificandOf; }
    std::int32_t Exponent() const { return ExponentOf; }

    // A value from its parts, as Kind, Negative, Significand and Exponent give
    // them; a regular value must have the top bit of its significand set.
    static TSoftExtended FromParts(TKind Kind, bool Negative, std::uint64_t Significand,
                                   std::int32_t Exponent);

    friend TSoftExtended operator+(const TSoftExtended& A, const TSoftExtended& B);
    friend TSoftExtended operator-(const TSoftExtended& A, const TSoftExtended& B);
    friend TSoftExtended operator*(const TSoftExtended& A, const TSoftExtended& B);
    friend TSoftExtended operator/(const TSoftExtended& A, const TSoftExtended& B);
    friend TSoftExtended operator-(const TSoftExtended& A);

    friend bool operator==(const TSoftExtended& A, const TSoftExtended& B);
    friend bool operator!=(const TSoftExtended& A, const TSoftExtended& B) { return !(A == B); }
    friend bool operator<(const TSoftExtended& A, const TSoftExtended& B);
    friend bool operator<=(const TSoftExtended& A, const TSoftExtended& B);
    friend bool operator>(const TSoftExtended& A, const TSoftExtended& B) { return B < A; }
    friend bool operator>=(const TSoftExtended& A, const TSoftExtended& B) { return B <= A; }

    TSoftExtended& operator+=(const TSoftExtended& B) { return *this = *this + B; }
    TSoftExtended& operator-=(const TSoftExtended& B) { return *this = *this - B; }
    TSoftExtended& operator*=(const TSoftExtended& B) { return *this = *this * B; }
    TSoftExtended& operator/=(const TSoftExtended& B) { return *this = *this / B; }

private:
    std::uint64_t SignificandOf = 0;
    std::int32_t ExponentOf = 0;
    TKind KindOf = TKind::Zero;
    bool NegativeOf = false;
};

TSoftExtended Sqrt(const TSoftExtended& X);
TSoftExtended Abs(const TSoftExtended& X);
TSoftExtended Ceil(const TSoftExtended& X);
TSoftExtended Acos(const TSoftExtended& X);
TSoftExtended Sin(const TSoftExtended& X);
double ToDouble(const TSoftExtended& X);
float ToFloat(const TSoftExtended& X);
// Truncated towards zero; the value must be within the 64-bit range.
std::int64_t ToInt64(const TSoftExtended& X);
bool IsNaN(const TSoftExtended& X);
