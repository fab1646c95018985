#pragma once

#include <cmath>
#include <cstring>

#include <immintrin.h>

#include "engine/WideLanes.h"
#include "engine/oscillators/Wavetable.h"
#include "engine/oscillators/WavetableLanes.h"

namespace tesk
{
// The phase bends whose last step adds a multiple of a sine of the phase (the Bend, Formant and
// Mirror warps, the formant spread alone), two lanes to a register.
//
// The sound is made with libm's sine. A polynomial that keeps within 3e-16 of it stands in for it
// wherever it cannot matter: each step after the sine (a product, a sum, the wrap, the frame
// index and the float fraction the read takes) never moves down as the sine moves up, so when
// both ends of a band around the polynomial's value, far wider than its distance from libm's,
// give the same wrap, frame index and fraction bits, libm's value gives them too, and the low
// end's read is that read to the bit. Where the ends differ (about one read in ten thousand), or
// a value is out of range or not a number, the lane takes the exact bend.
namespace sineBend
{
// Between the polynomial and libm, under 3e-16 over every argument the bends make.
constexpr double kBand = 1.0e-14;
constexpr double kLargestArgument = 13.0; // above 4 pi, well inside what the reduction holds

// The Bend warp's term, scale * sine / 2 pi, takes the band's ends times the reciprocal instead:
// that moves an end's quotient by one part in 2^53 at most, while libm's sine, even after the
// products' rounding, sits over 9e-15 |scale| inside either end, so each end stays on its side of
// the exact division's value (every rounding is monotone). That holds while scale * band is far
// from the subnormals and scale * sine cannot overflow; a zero scale gives the division's zeros.
constexpr double kReciprocalOfTwoPi = 1.0 / 6.283185307179586;

inline bool reciprocalHolds (double scale) noexcept
{
    const auto magnitude = std::abs (scale);
    return magnitude == 0.0 || (magnitude >= 0x1.0p-900 && magnitude <= 0x1.0p900);
}

// sin (x) for |x| <= kLargestArgument: the argument reduced by quarter turns, then the sine or
// the cosine polynomial of the remainder.
[[gnu::always_inline]] inline __m128d polynomialSine (__m128d x) noexcept
{
    const auto q = _mm_cvtpd_epi32 (_mm_mul_pd (x, _mm_set1_pd (0.63661977236758134308)));
    const auto quarters = _mm_cvtepi32_pd (q);
    const auto r = _mm_sub_pd (_mm_sub_pd (x, _mm_mul_pd (quarters, _mm_set1_pd (1.57079632673412561417e+00))),
                               _mm_mul_pd (quarters, _mm_set1_pd (6.07710050650619224932e-11)));
    const auto z = _mm_mul_pd (r, r);

    auto ps = _mm_add_pd (_mm_set1_pd (-2.50507602534068634195e-08), _mm_mul_pd (z, _mm_set1_pd (1.58969099521155010221e-10)));
    ps = _mm_add_pd (_mm_set1_pd (2.75573137070700676789e-06), _mm_mul_pd (z, ps));
    ps = _mm_add_pd (_mm_set1_pd (-1.98412698298579493134e-04), _mm_mul_pd (z, ps));
    ps = _mm_add_pd (_mm_set1_pd (8.33333333332248946124e-03), _mm_mul_pd (z, ps));
    ps = _mm_add_pd (_mm_set1_pd (-1.66666666666666324348e-01), _mm_mul_pd (z, ps));
    const auto sine = _mm_add_pd (r, _mm_mul_pd (_mm_mul_pd (z, r), ps));

    auto pc = _mm_add_pd (_mm_set1_pd (2.08757232129817482790e-09), _mm_mul_pd (z, _mm_set1_pd (-1.13596475577881948265e-11)));
    pc = _mm_add_pd (_mm_set1_pd (-2.75573143513906633035e-07), _mm_mul_pd (z, pc));
    pc = _mm_add_pd (_mm_set1_pd (2.48015872894767294178e-05), _mm_mul_pd (z, pc));
    pc = _mm_add_pd (_mm_set1_pd (-1.38888888888741095749e-03), _mm_mul_pd (z, pc));
    pc = _mm_add_pd (_mm_set1_pd (4.16666666666666019037e-02), _mm_mul_pd (z, pc));
    const auto cosine = _mm_add_pd (_mm_sub_pd (_mm_set1_pd (1.0), _mm_mul_pd (_mm_set1_pd (0.5), z)), _mm_mul_pd (z, _mm_mul_pd (z, pc)));

    // Odd quarters take the cosine; the second half turn the sign.
    const auto q64 = _mm_unpacklo_epi32 (q, q);
    const auto odd = _mm_castsi128_pd (_mm_cmpeq_epi32 (_mm_and_si128 (q64, _mm_set1_epi32 (1)), _mm_set1_epi32 (1)));
    const auto v = _mm_or_pd (_mm_and_pd (odd, cosine), _mm_andnot_pd (odd, sine));
    return _mm_xor_pd (v, _mm_castsi128_pd (_mm_slli_epi64 (_mm_and_si128 (q64, _mm_set1_epi32 (2)), 62)));
}

// What the read makes of a bent phase: the wrap's whole part, the frame index before its mask
// and the fraction (two floats), as WavetableLanes::wrap and framePositions make them.
struct ReadPoint
{
    __m128d phase;
    __m128d whole;
    __m128i index;
    __m128 fraction;
};

// -limit <= x <= limit, false for a NaN.
inline __m128d within (__m128d x, __m128d limit) noexcept
{
    return _mm_and_pd (_mm_cmple_pd (x, limit), _mm_cmpge_pd (x, _mm_sub_pd (_mm_setzero_pd(), limit)));
}

inline ReadPoint readPoint (__m128d bent) noexcept
{
    auto whole = _mm_cvtepi32_pd (_mm_cvttpd_epi32 (bent));
    whole = _mm_sub_pd (whole, _mm_and_pd (_mm_cmpgt_pd (whole, bent), _mm_set1_pd (1.0)));
    const auto phase = _mm_sub_pd (bent, whole);
    const auto position = _mm_mul_pd (phase, _mm_set1_pd (static_cast<double> (Wavetable::kFrameSize)));
    const auto index = _mm_cvttpd_epi32 (position);
    return { phase, whole, index, _mm_cvtpd_ps (_mm_sub_pd (position, _mm_cvtepi32_pd (index))) };
}

// Bit 0 and 1 set for the lanes whose two read points are the same read (the index and fraction
// registers hold the two lanes in their low half).
inline int sameRead (const ReadPoint& a, const ReadPoint& b) noexcept
{
    const auto whole = _mm_movemask_pd (_mm_cmpeq_pd (a.whole, b.whole));
    const auto index = _mm_movemask_ps (_mm_castsi128_ps (_mm_cmpeq_epi32 (a.index, b.index)));
    const auto fraction = _mm_movemask_ps (_mm_castsi128_ps (_mm_cmpeq_epi32 (_mm_castps_si128 (a.fraction),
                                                                                _mm_castps_si128 (b.fraction))));
    return whole & index & fraction;
}

// The same three steps on four lanes in one register, operation for operation.
// Kept inline: called, its registers would go through memory every sample.
TESK_WIDE [[gnu::always_inline]] inline __m256d polynomialSineWide (__m256d x) noexcept
{
    const auto q = _mm256_cvtpd_epi32 (_mm256_mul_pd (x, _mm256_set1_pd (0.63661977236758134308)));
    const auto quarters = _mm256_cvtepi32_pd (q);
    const auto r = _mm256_sub_pd (_mm256_sub_pd (x, _mm256_mul_pd (quarters, _mm256_set1_pd (1.57079632673412561417e+00))),
                                  _mm256_mul_pd (quarters, _mm256_set1_pd (6.07710050650619224932e-11)));
    const auto z = _mm256_mul_pd (r, r);

    auto ps = _mm256_add_pd (_mm256_set1_pd (-2.50507602534068634195e-08), _mm256_mul_pd (z, _mm256_set1_pd (1.58969099521155010221e-10)));
    ps = _mm256_add_pd (_mm256_set1_pd (2.75573137070700676789e-06), _mm256_mul_pd (z, ps));
    ps = _mm256_add_pd (_mm256_set1_pd (-1.98412698298579493134e-04), _mm256_mul_pd (z, ps));
    ps = _mm256_add_pd (_mm256_set1_pd (8.33333333332248946124e-03), _mm256_mul_pd (z, ps));
    ps = _mm256_add_pd (_mm256_set1_pd (-1.66666666666666324348e-01), _mm256_mul_pd (z, ps));
    const auto sine = _mm256_add_pd (r, _mm256_mul_pd (_mm256_mul_pd (z, r), ps));

    auto pc = _mm256_add_pd (_mm256_set1_pd (2.08757232129817482790e-09), _mm256_mul_pd (z, _mm256_set1_pd (-1.13596475577881948265e-11)));
    pc = _mm256_add_pd (_mm256_set1_pd (-2.75573143513906633035e-07), _mm256_mul_pd (z, pc));
    pc = _mm256_add_pd (_mm256_set1_pd (2.48015872894767294178e-05), _mm256_mul_pd (z, pc));
    pc = _mm256_add_pd (_mm256_set1_pd (-1.38888888888741095749e-03), _mm256_mul_pd (z, pc));
    pc = _mm256_add_pd (_mm256_set1_pd (4.16666666666666019037e-02), _mm256_mul_pd (z, pc));
    const auto cosine = _mm256_add_pd (_mm256_sub_pd (_mm256_set1_pd (1.0), _mm256_mul_pd (_mm256_set1_pd (0.5), z)), _mm256_mul_pd (z, _mm256_mul_pd (z, pc)));

    const auto q64 = _mm256_cvtepi32_epi64 (q);
    const auto odd = _mm256_castsi256_pd (_mm256_cmpeq_epi64 (_mm256_and_si256 (q64, _mm256_set1_epi64x (1)), _mm256_set1_epi64x (1)));
    const auto v = _mm256_blendv_pd (sine, cosine, odd);
    return _mm256_xor_pd (v, _mm256_castsi256_pd (_mm256_slli_epi64 (_mm256_and_si256 (q64, _mm256_set1_epi64x (2)), 62)));
}

struct ReadPointWide
{
    __m256d phase;
    __m256d whole;
    __m128i index;
    __m128 fraction;
};

TESK_WIDE inline __m256d withinWide (__m256d x, __m256d limit) noexcept
{
    return _mm256_cmp_pd (_mm256_andnot_pd (_mm256_set1_pd (-0.0), x), limit, _CMP_LE_OS);
}

// A scale no larger than this, under an argument of at least 2 pi, keeps both bent ends within
// kLargestArgument whenever the sine's argument is: the phase is then under 2.1 and the term
// under 8.1 either way.
constexpr double kLargestScale = 8.0;

TESK_WIDE inline ReadPointWide readPointWide (__m256d bent) noexcept
{
    auto whole = _mm256_cvtepi32_pd (_mm256_cvttpd_epi32 (bent));
    whole = _mm256_sub_pd (whole, _mm256_and_pd (_mm256_cmp_pd (whole, bent, _CMP_GT_OS), _mm256_set1_pd (1.0)));
    const auto phase = _mm256_sub_pd (bent, whole);
    const auto position = _mm256_mul_pd (phase, _mm256_set1_pd (static_cast<double> (Wavetable::kFrameSize)));
    const auto index = _mm256_cvttpd_epi32 (position);
    return { phase, whole, index, _mm256_cvtpd_ps (_mm256_sub_pd (position, _mm256_cvtepi32_pd (index))) };
}

TESK_WIDE inline int sameReadWide (const ReadPointWide& a, const ReadPointWide& b) noexcept
{
    const auto whole = _mm256_movemask_pd (_mm256_cmp_pd (a.whole, b.whole, _CMP_EQ_OQ));
    const auto index = _mm_movemask_ps (_mm_castsi128_ps (_mm_cmpeq_epi32 (a.index, b.index)));
    const auto fraction = _mm_movemask_ps (_mm_castsi128_ps (_mm_cmpeq_epi32 (_mm_castps_si128 (a.fraction),
                                                                                _mm_castps_si128 (b.fraction))));
    return whole & index & fraction;
}
} // namespace sineBend

// phi + scale * sin (argument * phi), wrapped, with the product divided by 2 pi when divided is
// set. exact (phi, lane, sample) is the bend as the one-lane loop makes it, with libm's sine;
// `sineAt`, when set, says per sample whether the sine is wanted at all (else exact bends it).
template <bool divided, typename Exact, typename SineAt>
struct SineBend : WavetableLanes::BlockBend
{
    static constexpr bool kBendsLone = true;

    double argument;
    double scale[WavetableLanes::kWidth];
    Exact exact;
    SineAt sineAt;

    void bendRun (double (*phi)[WavetableLanes::kWidth], int samples, int first, int active) const noexcept
    {
        bool byReciprocal = divided;
        for (int i = 0; i < WavetableLanes::kWidth; ++i)
            byReciprocal = byReciprocal && sineBend::reciprocalHolds (scale[i]);

        const bool wide = wideLanes::available();

        if (wide && active == 2 && oneScale (active))
            bendPacked<2> (phi, samples, first, byReciprocal);
        else if (wide && active == 3 && oneScale (active))
            bendPacked<3> (phi, samples, first, byReciprocal);
        else if (wide && scalesBounded())
        {
            if (byReciprocal)
                bendRunWide<true, true> (phi, samples, first, active);
            else
                bendRunWide<false, true> (phi, samples, first, active);
        }
        else if (wide && byReciprocal)
            bendRunWide<true, false> (phi, samples, first, active);
        else if (wide)
            bendRunWide<false, false> (phi, samples, first, active);
        else if (scalesBounded())
            bendNarrow<true> (phi, samples, first, active, byReciprocal);
        else
            bendNarrow<false> (phi, samples, first, active, byReciprocal);
    }

    template <bool bounded>
    void bendNarrow (double (*phi)[WavetableLanes::kWidth], int samples, int first, int active, bool byReciprocal) const noexcept
    {
        if (active < WavetableLanes::kWidth && byReciprocal)
            bendPackedNarrow<true, bounded> (phi, samples, first, active);
        else if (active < WavetableLanes::kWidth)
            bendPackedNarrow<false, bounded> (phi, samples, first, active);
        else if (byReciprocal)
            bendRunNarrow<true, bounded> (phi, samples, first, active);
        else
            bendRunNarrow<false, bounded> (phi, samples, first, active);
    }

    // The lanes the polynomial could not settle take the exact bend.
    void settle (double* lanes, const double* before, int same, int sample, int active) const noexcept
    {
        for (int left = ((1 << active) - 1) & ~same; left != 0; left &= left - 1)
        {
            const int i = __builtin_ctz (static_cast<unsigned> (left));
            lanes[i] = exact (before[i], i, sample);
        }
    }

    // settle() over packed slots: slot `c` onward holds lane slot % active of sample slot / active.
    void settlePacked (double* at, const double* before, int here, int same, int c, int first, int active) const noexcept
    {
        for (int left = ((1 << here) - 1) & ~same; left != 0; left &= left - 1)
        {
            const int i = __builtin_ctz (static_cast<unsigned> (left));
            const int slot = c + i;
            at[i] = exact (before[i], slot % active, first + slot / active);
        }
    }

    // False where the sample takes no sine: each active lane is bent exactly.
    bool wantsSine (double* lanes, int sample, int active) const noexcept
    {
        if (sineAt (sample))
            return true;

        for (int i = 0; i < active; ++i)
            lanes[i] = exact (lanes[i], i, sample);
        return false;
    }

    template <int active>
    void bendPacked (double (*phi)[WavetableLanes::kWidth], int samples, int first, bool byReciprocal) const noexcept
    {
        if (scalesBounded())
        {
            if (byReciprocal)
                bendPackedWide<true, true, active> (phi, samples, first);
            else
                bendPackedWide<false, true, active> (phi, samples, first);
        }
        else if (byReciprocal)
            bendPackedWide<true, false, active> (phi, samples, first);
        else
            bendPackedWide<false, false, active> (phi, samples, first);
    }

    // Whether the active lanes share one scale, to the bit.
    bool oneScale (int active) const noexcept
    {
        for (int i = 1; i < active; ++i)
            if (std::memcmp (scale + i, scale, sizeof (double)) != 0)
                return false;
        return true;
    }

    // Whether every lane's bent ends stay in range where its sine's argument does.
    bool scalesBounded() const noexcept
    {
        bool small = std::abs (argument) >= 6.283185307179586;
        for (int i = 0; i < WavetableLanes::kWidth; ++i)
            small = small && std::abs (scale[i]) <= sineBend::kLargestScale;
        return small;
    }

    // The lanes whose argument and both bent ends are in range; with bounded the ends follow.
    template <bool bounded>
    TESK_WIDE static int inRangeWide (__m256d x, __m256d lowBent, __m256d highBent) noexcept
    {
        const auto largest = _mm256_set1_pd (sineBend::kLargestArgument);
        auto in = sineBend::withinWide (x, largest);

        if constexpr (! bounded)
            in = _mm256_and_pd (in, _mm256_and_pd (sineBend::withinWide (lowBent, largest),
                                                   sineBend::withinWide (highBent, largest)));
        else
        {
            static_cast<void> (lowBent);
            static_cast<void> (highBent);
        }

        return _mm256_movemask_pd (in);
    }

    // inRangeWide() on two lanes.
    template <bool bounded>
    static int inRangeNarrow (__m128d x, __m128d lowBent, __m128d highBent) noexcept
    {
        const auto largest = _mm_set1_pd (sineBend::kLargestArgument);
        auto in = sineBend::within (x, largest);

        if constexpr (! bounded)
            in = _mm_and_pd (in, _mm_and_pd (sineBend::within (lowBent, largest), sineBend::within (highBent, largest)));
        else
        {
            static_cast<void> (lowBent);
            static_cast<void> (highBent);
        }

        return _mm_movemask_pd (in);
    }

    template <bool byReciprocal, bool bounded>
    void bendRunNarrow (double (*phi)[WavetableLanes::kWidth], int samples, int first, int active) const noexcept
    {
        constexpr int width = WavetableLanes::kWidth;

        for (int s = 0; s < samples; ++s)
        {
            auto* lanes = phi[s];

            if (! wantsSine (lanes, first + s, active))
                continue;

            alignas (16) double before[width];
            std::memcpy (before, lanes, sizeof (before));
            int same = 0;

            for (int half = 0; half < width; half += 2)
                same |= bracketNarrow<byReciprocal, bounded> (lanes + half, _mm_loadu_pd (scale + half)) << half;

            settle (lanes, before, same, first + s, active);
        }
    }

    // bendRunNarrow() of a part-filled group: its active lanes packed sample after sample, two to
    // a register, each slot with its lane's scale, so that no register bends a lane past `active`.
    // Those lanes keep their phases: nothing adds their reads in.
    template <bool byReciprocal, bool bounded>
    void bendPackedNarrow (double (*phi)[WavetableLanes::kWidth], int samples, int first, int active) const noexcept
    {
        if (active == 1)
            bendPackedNarrow<byReciprocal, bounded, 1> (phi, samples, first);
        else if (active == 2)
            bendPackedNarrow<byReciprocal, bounded, 2> (phi, samples, first);
        else
            bendPackedNarrow<byReciprocal, bounded, 3> (phi, samples, first);
    }

    template <bool byReciprocal, bool bounded, int active>
    void bendPackedNarrow (double (*phi)[WavetableLanes::kWidth], int samples, int first) const noexcept
    {
        constexpr int most = WavetableLanes::BlockBend::kSamples * (WavetableLanes::kWidth - 1) + 2;
        alignas (16) double packed[most];
        alignas (16) double scales[most];
        alignas (16) double before[2];
        int count = 0;

        for (int s = 0; s < samples; ++s)
        {
            for (int i = 0; i < active; ++i, ++count)
            {
                packed[count] = phi[s][i];
                scales[count] = scale[i];
            }
        }

        packed[count] = packed[count - 1];
        scales[count] = scales[count - 1];

        for (int c = 0; c < count; c += 2)
        {
            const int here = std::min (2, count - c);
            int wanted = 0;

            for (int i = 0; i < here; ++i)
                wanted |= sineAt (first + (c + i) / active) ? 1 << i : 0;

            _mm_store_pd (before, _mm_load_pd (packed + c));
            const int same = bracketNarrow<byReciprocal, bounded> (packed + c, _mm_load_pd (scales + c)) & wanted;

            settlePacked (packed + c, before, here, same, c, first, active);
        }

        for (int s = 0, n = 0; s < samples; ++s)
            for (int i = 0; i < active; ++i)
                phi[s][i] = packed[n++];
    }

    // Lane 0's read phases phi[sample], four samples to a register, for the eight-float form
    // alone: every slot takes the lane's scale, and a sample the polynomial cannot settle, or that
    // takes no sine, takes the exact bend.
    TESK_WIDE void bendLone (double* phi, int samples, int first) const noexcept
    {
        const bool byReciprocal = divided && sineBend::reciprocalHolds (scale[0]);

        if (scalesBounded())
        {
            if (byReciprocal)
                bendLoneWide<true, true> (phi, samples, first);
            else
                bendLoneWide<false, true> (phi, samples, first);
        }
        else if (byReciprocal)
            bendLoneWide<true, false> (phi, samples, first);
        else
            bendLoneWide<false, false> (phi, samples, first);
    }

    template <bool byReciprocal, bool bounded>
    TESK_WIDE void bendLoneWide (double* phi, int samples, int first) const noexcept
    {
        constexpr int width = WavetableLanes::kWidth;
        const auto m = _mm256_set1_pd (scale[0]);

        for (int s = 0; s < samples; s += width)
        {
            auto* lanes = phi + s;
            const int here = std::min (width, samples - s);
            int wanted = 0;

            for (int i = 0; i < here; ++i)
                wanted |= sineAt (first + s + i) ? 1 << i : 0;

            alignas (32) double before[width];
            const int same = bracketWide<byReciprocal, bounded, true> (lanes, before, m) & wanted;

            for (int left = ((1 << here) - 1) & ~same; left != 0; left &= left - 1)
            {
                const int i = __builtin_ctz (static_cast<unsigned> (left));
                lanes[i] = exact (before[i], 0, first + s + i);
            }
        }
    }

    // A part-filled group under one scale: its active lanes packed sample after sample, four to a
    // register, as bendLoneWide() packs a lone lane, instead of a register a sample with copies of
    // the last lane. The lanes past `active` take the last lane's bent phase, as their copies would.
    template <bool byReciprocal, bool bounded, int active>
    TESK_WIDE void bendPackedWide (double (*phi)[WavetableLanes::kWidth], int samples, int first) const noexcept
    {
        constexpr int width = WavetableLanes::kWidth;
        alignas (32) double packed[WavetableLanes::BlockBend::kSamples * (width - 1) + width];
        alignas (32) double before[width];
        const auto m = _mm256_set1_pd (scale[0]);
        int count = 0;

        for (int s = 0; s < samples; ++s)
            for (int i = 0; i < active; ++i)
                packed[count++] = phi[s][i];

        for (int pad = count; pad % width != 0; ++pad)
            packed[pad] = packed[count - 1];

        for (int c = 0; c < count; c += width)
        {
            const int here = std::min (width, count - c);
            int wanted = 0;

            for (int i = 0; i < here; ++i)
                wanted |= sineAt (first + (c + i) / active) ? 1 << i : 0;

            const int same = bracketWide<byReciprocal, bounded, true> (packed + c, before, m) & wanted;

            settlePacked (packed + c, before, here, same, c, first, active);
        }

        for (int s = 0, n = 0; s < samples; ++s)
        {
            for (int i = 0; i < active; ++i)
                phi[s][i] = packed[n++];
            for (int i = active; i < width; ++i)
                phi[s][i] = phi[s][active - 1];
        }
    }

    // termWide() on two lanes.
    template <bool byReciprocal>
    static __m128d termNarrow (__m128d scaleLanes, __m128d sine) noexcept
    {
        const auto product = _mm_mul_pd (scaleLanes, sine);
        if constexpr (! divided)
            return product;
        else if constexpr (byReciprocal)
            return _mm_mul_pd (product, _mm_set1_pd (sineBend::kReciprocalOfTwoPi));
        else
            return _mm_div_pd (product, _mm_set1_pd (6.283185307179586));
    }

    // bracketWide() on two aligned lanes, without keeping the unbent phases.
    template <bool byReciprocal, bool bounded>
    [[gnu::always_inline]] inline int bracketNarrow (double* at, __m128d m) const noexcept
    {
        const auto band = _mm_set1_pd (sineBend::kBand);
        const auto p = _mm_load_pd (at);
        const auto x = _mm_mul_pd (p, _mm_set1_pd (argument));
        const auto sine = sineBend::polynomialSine (x);
        const auto lowBent = _mm_add_pd (p, termNarrow<byReciprocal> (m, _mm_sub_pd (sine, band)));
        const auto highBent = _mm_add_pd (p, termNarrow<byReciprocal> (m, _mm_add_pd (sine, band)));
        const auto low = sineBend::readPoint (lowBent);
        const auto in = inRangeNarrow<bounded> (x, lowBent, highBent);
        _mm_store_pd (at, low.phase);
        return sineBend::sameRead (low, sineBend::readPoint (highBent)) & in;
    }

    // scale times the sine, over 2 pi for the Bend warp.
    template <bool byReciprocal>
    TESK_WIDE static __m256d termWide (__m256d scaleLanes, __m256d sine) noexcept
    {
        const auto product = _mm256_mul_pd (scaleLanes, sine);
        if constexpr (! divided)
            return product;
        else if constexpr (byReciprocal)
            return _mm256_mul_pd (product, _mm256_set1_pd (sineBend::kReciprocalOfTwoPi));
        else
            return _mm256_div_pd (product, _mm256_set1_pd (6.283185307179586));
    }

    // One register of the bracket: the four phases at `at` keep the low end's bent phase (their
    // unbent values go to `before`); the lanes whose two ends make the same read, in range, come
    // back. Kept inline, as the sine is.
    template <bool byReciprocal, bool bounded, bool aligned>
    TESK_WIDE [[gnu::always_inline]] inline int bracketWide (double* at, double* before, __m256d m) const noexcept
    {
        const auto band = _mm256_set1_pd (sineBend::kBand);
        const auto p = aligned ? _mm256_load_pd (at) : _mm256_loadu_pd (at);
        _mm256_store_pd (before, p);

        const auto x = _mm256_mul_pd (p, _mm256_set1_pd (argument));
        const auto sine = sineBend::polynomialSineWide (x);
        const auto lowBent = _mm256_add_pd (p, termWide<byReciprocal> (m, _mm256_sub_pd (sine, band)));
        const auto highBent = _mm256_add_pd (p, termWide<byReciprocal> (m, _mm256_add_pd (sine, band)));
        const auto low = sineBend::readPointWide (lowBent);
        const auto inRange = inRangeWide<bounded> (x, lowBent, highBent);

        if constexpr (aligned)
            _mm256_store_pd (at, low.phase);
        else
            _mm256_storeu_pd (at, low.phase);

        return sineBend::sameReadWide (low, sineBend::readPointWide (highBent)) & inRange;
    }

    template <bool byReciprocal, bool bounded>
    TESK_WIDE void bendRunWide (double (*phi)[WavetableLanes::kWidth], int samples, int first, int active) const noexcept
    {
        constexpr int width = WavetableLanes::kWidth;
        const auto m = _mm256_loadu_pd (scale);

        for (int s = 0; s < samples; ++s)
        {
            auto* lanes = phi[s];

            if (! wantsSine (lanes, first + s, active))
                continue;

            alignas (32) double before[width];
            settle (lanes, before, bracketWide<byReciprocal, bounded, false> (lanes, before, m), first + s, active);
        }
    }
};

template <bool divided, typename Exact, typename SineAt>
SineBend<divided, Exact, SineAt> makeSineBend (double argument, const double (&scale)[WavetableLanes::kWidth],
                                                Exact exact, SineAt sineAt)
{
    SineBend<divided, Exact, SineAt> bend { {}, argument, {}, exact, sineAt };
    for (int i = 0; i < WavetableLanes::kWidth; ++i)
        bend.scale[i] = scale[i];
    return bend;
}
} // namespace tesk
