#include "geometry/SoftExtended.h"

#include <climits>
#include <cstdint>
// MPFR's intmax_t functions need <cstdint> first.
#define MPFR_USE_INTMAX_T 1
#include <mpfr.h>

// Each operation views its operands as MPFR numbers over copies of their
// significands (MPFR's custom interface: no allocation), computes the result
// at precision 64 into a local significand with the x87 exponent range in
// force, rounds it into the subnormal range where it falls there, and stores
// the parts back into a plain value.

// The 64-bit significand fills one limb of a 64-bit GMP, or two of a 32-bit one
// (WebAssembly's), the low half first as GMP orders limbs.
static_assert(GMP_NAIL_BITS == 0 && (GMP_NUMB_BITS == 64 || GMP_NUMB_BITS == 32) &&
                  sizeof(mp_limb_t) * CHAR_BIT == GMP_NUMB_BITS,
              "the software extended form keeps its significand in 64-bit or 32-bit limbs");

namespace {

constexpr mpfr_prec_t Precision = 64;
constexpr int LimbBits = GMP_NUMB_BITS;
constexpr int LimbCount = 64 / LimbBits;

// The x87 80-bit format's range in MPFR's terms (a value is 0.1xxx * 2^e):
// the largest finite value is just below 2^16384, the smallest normal one is
// 2^-16382 and the smallest subnormal one 2^-16445 = 0.1 * 2^-16444.
constexpr mpfr_exp_t MinExponent = -16444;
constexpr mpfr_exp_t MaxExponent = 16384;

// An MPFR number over a significand of its own.
struct TNumber {
    mp_limb_t Limbs[LimbCount] = {};
    mpfr_t M;

    TNumber() { mpfr_custom_init_set(M, MPFR_ZERO_KIND, 0, Precision, Limbs); }
    explicit TNumber(const TSoftExtended& X) {
        for (int i = 0; i < LimbCount; ++i)
            Limbs[i] = static_cast<mp_limb_t>(X.Significand() >> (i * LimbBits));
        int Kind = MPFR_ZERO_KIND;
        switch (X.Kind()) {
            case TSoftExtended::TKind::Zero:
                Kind = MPFR_ZERO_KIND;
                break;
            case TSoftExtended::TKind::Regular:
                Kind = MPFR_REGULAR_KIND;
                break;
            case TSoftExtended::TKind::Infinite:
                Kind = MPFR_INF_KIND;
                break;
            case TSoftExtended::TKind::NaN:
                Kind = MPFR_NAN_KIND;
                break;
        }
        mpfr_custom_init_set(M, X.Negative() ? -Kind : Kind, X.Exponent(), Precision, Limbs);
    }
    TNumber(const TNumber&) = delete;
    TNumber& operator=(const TNumber&) = delete;

    TSoftExtended Value() const {
        const int Kind = mpfr_custom_get_kind(M);
        const bool Negative = Kind < 0;
        switch (Negative ? -Kind : Kind) {
            case MPFR_REGULAR_KIND: {
                const auto* L = static_cast<const mp_limb_t*>(mpfr_custom_get_significand(M));
                std::uint64_t Significand = 0;
                for (int i = 0; i < LimbCount; ++i)
                    Significand |= static_cast<std::uint64_t>(L[i]) << (i * LimbBits);
                return TSoftExtended::FromParts(TSoftExtended::TKind::Regular, Negative,
                                                Significand,
                                                static_cast<std::int32_t>(mpfr_custom_get_exp(M)));
            }
            case MPFR_INF_KIND:
                return TSoftExtended::FromParts(TSoftExtended::TKind::Infinite, Negative, 0, 0);
            case MPFR_NAN_KIND:
                return TSoftExtended::FromParts(TSoftExtended::TKind::NaN, Negative, 0, 0);
            default:
                return TSoftExtended::FromParts(TSoftExtended::TKind::Zero, Negative, 0, 0);
        }
    }
};

// The x87 exponent range while it lives, the caller's range restored after.
class TX87Range {
public:
    TX87Range() : MinBefore(mpfr_get_emin()), MaxBefore(mpfr_get_emax()) {
        mpfr_set_emin(MinExponent);
        mpfr_set_emax(MaxExponent);
    }
    ~TX87Range() {
        mpfr_set_emin(MinBefore);
        mpfr_set_emax(MaxBefore);
    }
    TX87Range(const TX87Range&) = delete;
    TX87Range& operator=(const TX87Range&) = delete;

private:
    mpfr_exp_t MinBefore;
    mpfr_exp_t MaxBefore;
};

// R := Op(operands) rounded to 64 bits within the x87 range. Op returns MPFR's
// ternary value (the sign of the rounding error), which the rounding into the
// subnormal range needs to avoid rounding twice. A result whose exponent lies
// well inside the range is the same in any range wider than the x87 one, so
// Op first runs in MPFR's own (far wider) range, and again with the x87 range
// in force only when its result comes near either end.
template <class TOp>
TSoftExtended Rounded(TOp Op) {
    {
        TNumber R;
        Op(R.M);
        if (!mpfr_regular_p(R.M) ||
            (mpfr_get_exp(R.M) > MinExponent + Precision && mpfr_get_exp(R.M) <= MaxExponent))
            return R.Value();
    }
    const TX87Range Range;
    TNumber R;
    int Ternary = Op(R.M);
    Ternary = mpfr_check_range(R.M, Ternary, MPFR_RNDN);
    mpfr_subnormalize(R.M, Ternary, MPFR_RNDN);
    return R.Value();
}

}  // namespace

TSoftExtended::TSoftExtended(long long X) {
    *this =
        Rounded([X](mpfr_ptr R) { return mpfr_set_sj(R, static_cast<intmax_t>(X), MPFR_RNDN); });
}

TSoftExtended::TSoftExtended(double X) {
    *this = Rounded([X](mpfr_ptr R) { return mpfr_set_d(R, X, MPFR_RNDN); });
}

TSoftExtended::TSoftExtended(long double X) {
    *this = Rounded([X](mpfr_ptr R) { return mpfr_set_ld(R, X, MPFR_RNDN); });
}

TSoftExtended TSoftExtended::FromParts(TKind Kind, bool Negative, std::uint64_t Significand,
                                       std::int32_t Exponent) {
    TSoftExtended X;
    X.KindOf = Kind;
    X.NegativeOf = Negative;
    X.SignificandOf = Kind == TKind::Regular ? Significand : 0;
    X.ExponentOf = Kind == TKind::Regular ? Exponent : 0;
    return X;
}

TSoftExtended operator+(const TSoftExtended& A, const TSoftExtended& B) {
    const TNumber a(A), b(B);
    return Rounded([&](mpfr_ptr R) { return mpfr_add(R, a.M, b.M, MPFR_RNDN); });
}

TSoftExtended operator-(const TSoftExtended& A, const TSoftExtended& B) {
    const TNumber a(A), b(B);
    return Rounded([&](mpfr_ptr R) { return mpfr_sub(R, a.M, b.M, MPFR_RNDN); });
}

TSoftExtended operator*(const TSoftExtended& A, const TSoftExtended& B) {
    const TNumber a(A), b(B);
    return Rounded([&](mpfr_ptr R) { return mpfr_mul(R, a.M, b.M, MPFR_RNDN); });
}

TSoftExtended operator/(const TSoftExtended& A, const TSoftExtended& B) {
    const TNumber a(A), b(B);
    return Rounded([&](mpfr_ptr R) { return mpfr_div(R, a.M, b.M, MPFR_RNDN); });
}

TSoftExtended operator-(const TSoftExtended& A) {
    return TSoftExtended::FromParts(A.Kind(), !A.Negative(), A.Significand(), A.Exponent());
}

bool operator==(const TSoftExtended& A, const TSoftExtended& B) {
    const TNumber a(A), b(B);
    return mpfr_equal_p(a.M, b.M) != 0;
}

bool operator<(const TSoftExtended& A, const TSoftExtended& B) {
    const TNumber a(A), b(B);
    return mpfr_less_p(a.M, b.M) != 0;
}

bool operator<=(const TSoftExtended& A, const TSoftExtended& B) {
    const TNumber a(A), b(B);
    return mpfr_lessequal_p(a.M, b.M) != 0;
}

TSoftExtended Sqrt(const TSoftExtended& X) {
    const TNumber x(X);
    return Rounded([&](mpfr_ptr R) { return mpfr_sqrt(R, x.M, MPFR_RNDN); });
}

TSoftExtended Abs(const TSoftExtended& X) {
    return TSoftExtended::FromParts(X.Kind(), false, X.Significand(), X.Exponent());
}

TSoftExtended Ceil(const TSoftExtended& X) {
    const TNumber x(X);
    return Rounded([&](mpfr_ptr R) { return mpfr_rint_ceil(R, x.M, MPFR_RNDN); });
}

TSoftExtended Acos(const TSoftExtended& X) {
    const TNumber x(X);
    return Rounded([&](mpfr_ptr R) { return mpfr_acos(R, x.M, MPFR_RNDN); });
}

TSoftExtended Sin(const TSoftExtended& X) {
    const TNumber x(X);
    return Rounded([&](mpfr_ptr R) { return mpfr_sin(R, x.M, MPFR_RNDN); });
}

double ToDouble(const TSoftExtended& X) {
    // One rounding to 53 bits, subnormals and overflow to infinity included.
    const TNumber x(X);
    return mpfr_get_d(x.M, MPFR_RNDN);
}

float ToFloat(const TSoftExtended& X) {
    const TNumber x(X);
    return mpfr_get_flt(x.M, MPFR_RNDN);
}

std::int64_t ToInt64(const TSoftExtended& X) {
    const TNumber x(X);
    return static_cast<std::int64_t>(mpfr_get_sj(x.M, MPFR_RNDZ));
}

bool IsNaN(const TSoftExtended& X) {
    return X.Kind() == TSoftExtended::TKind::NaN;
}
