// Where a dash pattern stands after a length: std::fmod(sum, period) for a sum of at least 0, bit
// for bit, without fmod's long division or a call for the common case. The remainder fmod returns
// is exact, so once the quotient is right, sum - quotient x period rounded once is that very
// remainder; a quotient one off leaves the result below 0 or at least the period, and then fmod
// itself decides. So any estimate of the quotient gives fmod's result, and the estimate is made
// by a multiplication by the period's inverse. The product quotient x period is exact while the
// quotient is small enough (the period being m x 2^e with m odd, while quotient x m fits the 53
// bits of a double), and then a subtraction rounds the difference once; beyond it a fused
// multiply-add does.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

struct DashWrap {
    double period;
    double inverse;  // 1 / period
    double exact;  // the largest quotient whose product with the period is exact (0: none known)
};

inline DashWrap DashWrapOf(double period)
{
    DashWrap w{period, 1 / period, 0};
    if (std::isnormal(period) && period > 0) {
        uint64_t m = (std::bit_cast<uint64_t>(period) & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
        m >>= std::countr_zero(m);
        w.exact = double(((uint64_t{1} << 53) - 1) / m);
    }
    return w;
}

inline double DashWrapSum(const DashWrap& w, double sum)
{
    if (sum < w.period) return sum;
    const double estimate = sum * w.inverse;
    const double q = estimate < 0x1p52 ? double(int64_t(estimate)) : std::floor(estimate);  // at least 0
    const double r = q <= w.exact ? sum - q * w.period : std::fma(-q, w.period, sum);
    if (r >= 0 && !std::signbit(r) && r < w.period) return r;
    return std::fmod(sum, w.period);
}

// The multiples of the period that a sum phase + step, the phase within [0, period), lies above:
// quotient x period and the next, the quotient estimated from the step alone, so that they can be
// had before the phase is known (NaN where the products would not be exact).
struct DashWrapStep {
    double below, above;
};

inline DashWrapStep DashWrapStepOf(const DashWrap& w, double step)
{
    const double estimate = step * w.inverse;
    const double q = estimate < 0x1p52 ? double(int64_t(estimate)) : NAN;  // at least 0
    if (!(q + 1 <= w.exact)) return {NAN, NAN};
    return {q * w.period, (q + 1) * w.period};
}

// DashWrapSum(w, phase + step): the sum less whichever multiple leaves it within the period,
// that being fmod's exact remainder when the quotient was one of the two; else fmod's way. The
// phase waits on one addition, one subtraction and a choice, nothing longer.
inline double DashWrapAfter(const DashWrap& w, double phase, double step, DashWrapStep m)
{
    const double sum = phase + step;
    const double r1 = sum - m.below, r2 = sum - m.above;
#if defined(__SSE2__)
    // Chosen by a mask: which one it is follows the phase, so a branch would be missed half the time.
    const __m128d first = _mm_set_sd(r1), second = _mm_set_sd(r2);
    const __m128d within = _mm_cmplt_sd(first, _mm_set_sd(w.period));
    const double r = _mm_cvtsd_f64(_mm_or_pd(_mm_and_pd(within, first), _mm_andnot_pd(within, second)));
#else
    const double r = r1 < w.period ? r1 : r2;
#endif
    if (r >= 0 && !std::signbit(r) && r < w.period) [[likely]]
        return r;
    return DashWrapSum(w, sum);
}
