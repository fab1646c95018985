#pragma once

#include <algorithm>
#include <type_traits>

#include <emmintrin.h>

#include "engine/oscillators/FrameRead.h"
#include "engine/oscillators/Unison.h"
#include "engine/oscillators/Wavetable.h"
#include "engine/oscillators/WideFrameRead.h"

namespace tesk
{
// Four unison lanes of a wavetable oscillator side by side in SSE2 registers: phases in two
// double pairs, the cubic or linear read in four floats. Each lane does the very operations of the
// one-lane loop in the same order, and the lanes add into the outputs one after another as the
// one-lane loop does, so the sound is the same to the bit.
struct WavetableLanes
{
    static constexpr int kWidth = 4;

    const float* frameA[kWidth];
    const float* frameB[kWidth];
    // Frame A's cubic terms (Wavetable::cubicTerms), or null: then the cubic is worked out as read.
    const float* termsA[kWidth] {};
    // Frame B's, where frame A's are there.
    const float* termsB[kWidth] {};
    float weight[kWidth];
    float leftGain[kWidth];
    float rightGain[kWidth];
    double increment[kWidth];
    double offset[kWidth]; // the oscillator's phase plus the lane's spread, cycles
    float formantDepth[kWidth];
    int active = kWidth;

    // What render() does to the read phases when nothing bends them.
    struct Straight
    {
    };

    // A bend that takes a run of samples at once, as bendRun (phi, samples, firstSample, active)
    // on the read phases phi[sample][lane] of the active lanes, rather than one phase at a time.
    struct BlockBend
    {
        static constexpr int kSamples = 32;
        // Set where the bend also takes a lone lane's run, four samples to a register, as
        // bendLone (phi, samples, firstSample) on phi[sample].
        static constexpr bool kBendsLone = false;
    };

    // Four rows of four floats from at[0] to at[3] as four columns, a register each. The rows'
    // halves load straight into place two to a register, so that a column is one shuffle.
    static void columns (const float* const* at, __m128& first, __m128& second, __m128& third, __m128& fourth) noexcept
    {
        const auto halves = [] (const float* a, const float* b) {
            return _mm_loadh_pi (_mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (a))),
                                 reinterpret_cast<const __m64*> (b));
        };
        const auto low01 = halves (at[0], at[1]);
        const auto low23 = halves (at[2], at[3]);
        const auto high01 = halves (at[0] + 2, at[1] + 2);
        const auto high23 = halves (at[2] + 2, at[3] + 2);
        first = _mm_shuffle_ps (low01, low23, _MM_SHUFFLE (2, 0, 2, 0));
        second = _mm_shuffle_ps (low01, low23, _MM_SHUFFLE (3, 1, 3, 1));
        third = _mm_shuffle_ps (high01, high23, _MM_SHUFFLE (2, 0, 2, 0));
        fourth = _mm_shuffle_ps (high01, high23, _MM_SHUFFLE (3, 1, 3, 1));
    }

    // The frame points y[k-1] to y[k+2] of four lanes, one register each, at frame indexes k in
    // 0..kFrameSize-1: the frames' wrap copies make each lane's four points one row.
    static void gather (const float* const* frames, const int* k, __m128& ym1, __m128& y0, __m128& y1, __m128& y2) noexcept
    {
        static_assert (Wavetable::kFrameLead >= 1 && Wavetable::kFrameTail >= 2);
        const float* at[kWidth];

        for (int i = 0; i < kWidth; ++i)
            at[i] = frames[i] + k[i] - 1;

        columns (at, ym1, y0, y1, y2);
    }

    // Frame indexes of four read positions in samples. A phase of exactly 1 (a wrap's rounding)
    // reads as 0, as the masked one-lane read does; a NaN phase reads inside the frame too.
    static __m128i frameIndexes (__m128i kLow, __m128i kHigh) noexcept
    {
        return _mm_and_si128 (_mm_unpacklo_epi64 (kLow, kHigh), _mm_set1_epi32 (Wavetable::kFrameMask));
    }

    // The frame points of one lane at four samples' frame indexes k[s][lane], sample after sample
    // in each register.
    static void gatherLane (const float* frame, const int (*k)[kWidth], int lane, __m128& ym1, __m128& y0, __m128& y1,
                            __m128& y2) noexcept
    {
        const float* at[kWidth];

        for (int s = 0; s < kWidth; ++s)
            at[s] = frame + k[s][lane] - 1;

        columns (at, ym1, y0, y1, y2);
    }

    // A frame's cubic terms (Wavetable::cubicTerms) at four frame indexes k, turned as gather()
    // turns the points: y[0] and each coefficient in a register.
    static void gatherTerms (const float* terms, const int* k, __m128& y0, __m128& c1, __m128& c2, __m128& c3) noexcept
    {
        constexpr int n = Wavetable::kCubicTermCount;
        const float* at[kWidth];

        for (int i = 0; i < kWidth; ++i)
            at[i] = terms + n * k[i];

        columns (at, y0, c1, c2, c3);
    }

    // gatherTerms() of the four lanes' own frames at their indexes k, as gather() takes points.
    static void gatherTermsOf (const float* const* terms, const int* k, __m128& y0, __m128& c1, __m128& c2,
                               __m128& c3) noexcept
    {
        constexpr int n = Wavetable::kCubicTermCount;
        const float* at[kWidth];

        for (int i = 0; i < kWidth; ++i)
            at[i] = terms[i] + n * k[i];

        columns (at, y0, c1, c2, c3);
    }

    // gatherTerms() at one lane's four samples' frame indexes k[s][lane] times stride (see
    // samplePositions), as gatherLane().
    template <int stride = 1>
    static void gatherLaneTerms (const float* terms, const int (*k)[kWidth], int lane, __m128& y0, __m128& c1,
                                 __m128& c2, __m128& c3) noexcept
    {
        constexpr int n = Wavetable::kCubicTermCount / stride;
        static_assert (n * stride == Wavetable::kCubicTermCount);
        const float* at[kWidth];

        for (int s = 0; s < kWidth; ++s)
            at[s] = terms + n * k[s][lane];

        columns (at, y0, c1, c2, c3);
    }

    // The cubic's last steps, as cubicPoint takes them.
    static __m128 cubicFromTerms (__m128 y0, __m128 c1, __m128 c2, __m128 c3, __m128 t) noexcept
    {
        return _mm_add_ps (_mm_mul_ps (_mm_add_ps (_mm_mul_ps (_mm_add_ps (_mm_mul_ps (c3, t), c2), t), c1), t), y0);
    }

    template <FrameRead mode>
    static __m128 read (const float* const* frames, const int* k, __m128 t) noexcept
    {
        __m128 ym1, y0, y1, y2;
        gather (frames, k, ym1, y0, y1, y2);
        return point<mode> (ym1, y0, y1, y2, t);
    }

    // The read's arithmetic on four points at once.
    template <FrameRead mode>
    static __m128 point (__m128 ym1, __m128 y0, __m128 y1, __m128 y2, __m128 t) noexcept
    {
        if constexpr (mode == FrameRead::linear)
        {
            static_cast<void> (ym1);
            static_cast<void> (y2);
            return _mm_add_ps (y0, _mm_mul_ps (_mm_sub_ps (y1, y0), t));
        }
        else
        {
            // cubicPoint, term for term.
            const auto half = _mm_set1_ps (0.5f);
            const auto c1 = _mm_mul_ps (half, _mm_sub_ps (y1, ym1));
            const auto c2 = _mm_sub_ps (_mm_add_ps (_mm_sub_ps (ym1, _mm_mul_ps (_mm_set1_ps (2.5f), y0)),
                                                    _mm_mul_ps (_mm_set1_ps (2.0f), y1)),
                                        _mm_mul_ps (half, y2));
            const auto c3 = _mm_add_ps (_mm_mul_ps (half, _mm_sub_ps (y2, ym1)),
                                        _mm_mul_ps (_mm_set1_ps (1.5f), _mm_sub_ps (y0, y1)));
            return cubicFromTerms (y0, c1, c2, c3, t);
        }
    }

    // read() of frame A, blended toward frame B by w when blend is set.
    template <FrameRead mode, bool blend>
    static __m128 readBetween (const float* const* a, const float* const* b, const int* k, __m128 t, __m128 w) noexcept
    {
        auto y = read<mode> (a, k, t);

        if constexpr (blend)
        {
            y = _mm_add_ps (y, _mm_mul_ps (_mm_sub_ps (read<mode> (b, k, t), y), w));
        }
        else
        {
            static_cast<void> (b);
            static_cast<void> (w);
        }

        return y;
    }

    // wrapPhase for values well inside the int range, which every read phase is.
    static __m128d wrap (__m128d x) noexcept
    {
        auto whole = _mm_cvtepi32_pd (_mm_cvttpd_epi32 (x));
        whole = _mm_sub_pd (whole, _mm_and_pd (_mm_cmpgt_pd (whole, x), _mm_set1_pd (1.0)));
        return _mm_sub_pd (x, whole);
    }

    // Whether the read phases of the coming samples can skip their wrap: with the phases, the
    // offsets and the increments all at least 0 and small, offset + phase stays at least 0, so the
    // wrap takes off a whole number of cycles, which is a whole number of frames; the frame index
    // it leaves is the same once masked and the fraction is the same to the bit.
    bool readsUnwrapped (const double* phases) const noexcept
    {
        bool small = true;

        for (int i = 0; i < kWidth; ++i)
            small = small && readsUnwrapped (phases[i], offset[i], increment[i]);

        return small;
    }

    static bool readsUnwrapped (double phase, double offset, double increment) noexcept
    {
        constexpr double limit = 65536.0;
        return phase >= 0.0 && phase < limit && offset >= 0.0 && offset < limit && increment >= 0.0 && increment < limit;
    }

    // Four read phases in cycles as frame indexes k (times stride, see samplePositions) and the
    // fractions between k and k + 1.
    template <int stride = 1>
    static __m128 framePositions (__m128d phiLow, __m128d phiHigh, int* k) noexcept
    {
        const auto frameSize = _mm_set1_pd (static_cast<double> (Wavetable::kFrameSize));
        return samplePositions<stride> (_mm_mul_pd (phiLow, frameSize), _mm_mul_pd (phiHigh, frameSize), k);
    }

    // framePositions() of read phases already in samples. The indexes are stored times stride, a
    // power of two, so that a read of a table with stride floats per index needs no multiply.
    template <int stride = 1>
    static __m128 samplePositions (__m128d positionLow, __m128d positionHigh, int* k) noexcept
    {
        __m128 tLow, tHigh;
        samplePositions<stride> (positionLow, positionHigh, k, tLow, tHigh);
        return _mm_movelh_ps (tLow, tHigh);
    }

    // samplePositions() with the fractions of lanes 0 and 1 in tLow's first two floats and those
    // of lanes 2 and 3 in tHigh's, the rest 0.
    template <int stride = 1>
    static void samplePositions (__m128d positionLow, __m128d positionHigh, int* k, __m128& tLow, __m128& tHigh) noexcept
    {
        constexpr int shift = stride == 1 ? 0 : stride == 2 ? 1 : stride == 4 ? 2 : -1;
        static_assert (shift >= 0);
        const auto kLow = _mm_cvttpd_epi32 (positionLow);
        const auto kHigh = _mm_cvttpd_epi32 (positionHigh);
        tLow = _mm_cvtpd_ps (_mm_sub_pd (positionLow, _mm_cvtepi32_pd (kLow)));
        tHigh = _mm_cvtpd_ps (_mm_sub_pd (positionHigh, _mm_cvtepi32_pd (kHigh)));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (k), _mm_slli_epi32 (frameIndexes (kLow, kHigh), shift));
    }

    // One lane on its own, four samples at a time: the phase steps on in double one sample after
    // another as in the one-lane loop, and the four reads and the blend run side by side. termsA,
    // where not null, holds frame A's cubic terms.
    template <FrameRead mode, bool withFm, bool blend>
    static void renderOne (double& phase, const float* frameA, const float* frameB, const float* termsA, float weight,
                           float gainLeft, float gainRight, double increment, double offset, float* left, float* right,
                           int count, const float* fm, float fmDepth) noexcept
    {
        if (! withFm && readsUnwrapped (phase, offset, increment))
            renderOne<mode, withFm, blend, false> (phase, frameA, frameB, termsA, weight, gainLeft, gainRight, increment,
                                                   offset, left, right, count, fm, fmDepth);
        else
            renderOne<mode, withFm, blend, true> (phase, frameA, frameB, termsA, weight, gainLeft, gainRight, increment,
                                                  offset, left, right, count, fm, fmDepth);
    }

    // wrapped: whether the read phases take their wrap (see readsUnwrapped).
    template <FrameRead mode, bool withFm, bool blend, bool wrapped>
    static void renderOne (double& phase, const float* frameA, const float* frameB, const float* termsA, float weight,
                           float gainLeft, float gainRight, double increment, double offset, float* left, float* right,
                           int count, const float* fm, float fmDepth) noexcept
    {
        const float* framesA[kWidth] = { frameA, frameA, frameA, frameA };
        const bool fromTerms = mode == FrameRead::cubic && termsA != nullptr;
        const float* framesB[kWidth] = { frameB, frameB, frameB, frameB };
        const auto offsets = _mm_set1_pd (offset);
        const auto gainL = _mm_set1_ps (gainLeft);
        const auto gainR = _mm_set1_ps (gainRight);
        const auto w = _mm_set1_ps (weight);
        alignas (16) int k[kWidth];
        auto p = phase;

        int j = 0;

        for (; j + kWidth <= count; j += kWidth)
        {
            const auto p1 = advancePhase (p, increment);
            const auto p2 = advancePhase (p1, increment);
            const auto p3 = advancePhase (p2, increment);
            auto phiLow = _mm_add_pd (offsets, _mm_setr_pd (p, p1));
            auto phiHigh = _mm_add_pd (offsets, _mm_setr_pd (p2, p3));
            p = advancePhase (p3, increment);

            if constexpr (wrapped)
            {
                phiLow = wrap (phiLow);
                phiHigh = wrap (phiHigh);
            }

            if constexpr (withFm)
            {
                const auto bend = _mm_mul_ps (_mm_set1_ps (fmDepth), _mm_loadu_ps (fm + j));
                phiLow = wrap (_mm_add_pd (phiLow, _mm_cvtps_pd (bend)));
                phiHigh = wrap (_mm_add_pd (phiHigh, _mm_cvtps_pd (_mm_movehl_ps (bend, bend))));
            }

            const auto t = framePositions (phiLow, phiHigh, k);
            __m128 y;

            if (fromTerms)
            {
                __m128 y0, c1, c2, c3;
                gatherTerms (termsA, k, y0, c1, c2, c3);
                y = cubicFromTerms (y0, c1, c2, c3, t);
            }
            else
            {
                y = read<mode> (framesA, k, t);
            }

            if constexpr (blend)
                y = _mm_add_ps (y, _mm_mul_ps (_mm_sub_ps (read<mode> (framesB, k, t), y), w));

            _mm_storeu_ps (left + j, _mm_add_ps (_mm_loadu_ps (left + j), _mm_mul_ps (y, gainL)));
            _mm_storeu_ps (right + j, _mm_add_ps (_mm_loadu_ps (right + j), _mm_mul_ps (y, gainR)));
        }

        for (; j < count; ++j)
        {
            auto phi = wrapPhase (offset + p);

            if constexpr (withFm)
                phi = wrapPhase (phi + static_cast<double> (fmDepth * fm[j]));

            float y;
            if constexpr (blend)
                y = readBetweenFrames<mode> (frameA, frameB, weight, phi * static_cast<double> (Wavetable::kFrameSize));
            else
                y = readFrame<mode> (frameA, phi * static_cast<double> (Wavetable::kFrameSize));

            left[j] += y * gainLeft;
            right[j] += y * gainRight;
            p = advancePhase (p, increment);
        }

        phase = p;
    }

    // Renders count samples into left and right and steps the four phases on. A phase bend other
    // than Straight is called as phaseBend (phi, lane, sample) on each active lane's read phase
    // after the FM, one lane after another, and returns the phase to read at: the scalar warps
    // and the formant spread, called as the one-lane loop calls them.
    template <FrameRead mode, bool withFm, bool blend, typename PhaseBend = Straight>
    void render (double* phases, float* left, float* right, int count, const float* fm, float fmDepth,
                 const PhaseBend& phaseBend = {}) const noexcept
    {
        if constexpr (std::is_same_v<PhaseBend, Straight>)
        {
            const int fours = count - count % kWidth;
            renderFours<mode, withFm, blend> (phases, left, right, fours, fm, fmDepth);
            left += fours;
            right += fours;
            count -= fours;
            fm = withFm ? fm + fours : fm;

            if (count == 0)
                return;
        }

        alignas (16) int k[kWidth];
        const auto w = _mm_loadu_ps (weight);
        const bool fromTerms = mode == FrameRead::cubic && termsA[0] != nullptr;
        const bool fromTermsB = fromTerms && termsB[0] != nullptr;

        const auto readAt = [&] (__m128d phiLow, __m128d phiHigh) {
            const auto t = framePositions (phiLow, phiHigh, k);

            if (! fromTerms)
                return readBetween<mode, blend> (frameA, frameB, k, t, w);

            __m128 y0, c1, c2, c3;
            gatherTermsOf (termsA, k, y0, c1, c2, c3);
            auto y = cubicFromTerms (y0, c1, c2, c3, t);

            if constexpr (blend)
            {
                __m128 b;

                if (fromTermsB)
                {
                    gatherTermsOf (termsB, k, y0, c1, c2, c3);
                    b = cubicFromTerms (y0, c1, c2, c3, t);
                }
                else
                {
                    b = read<FrameRead::cubic> (frameB, k, t);
                }

                y = _mm_add_ps (y, _mm_mul_ps (_mm_sub_ps (b, y), w));
            }
            else
            {
                static_cast<void> (fromTermsB);
            }

            return y;
        };

        renderLanes<withFm> (phases, left, right, count, fm, fmDepth, phaseBend, readAt);
    }

    // render() with nothing bending the phases, for a count that is a multiple of four. The four
    // samples' reads are turned lane by lane rather than sample by sample, so that a read leaves
    // one lane's four outputs in order and only the fractions need turning; the products and
    // sums are those of renderLanes, and lanes past `active` are not read at all.
    template <FrameRead mode, bool withFm, bool blend>
    void renderFours (double* phases, float* left, float* right, int count, const float* fm, float fmDepth) const noexcept
    {
        if (! withFm && readsUnwrapped (phases))
            renderFours<mode, withFm, blend, false> (phases, left, right, count, fm, fmDepth);
        else
            renderFours<mode, withFm, blend, true> (phases, left, right, count, fm, fmDepth);
    }

    // wrapped: whether the read phases take their wrap (see readsUnwrapped).
    template <FrameRead mode, bool withFm, bool blend, bool wrapped>
    void renderFours (double* phases, float* left, float* right, int count, const float* fm, float fmDepth) const noexcept
    {
        if constexpr (mode == FrameRead::cubic)
        {
            if (termsA[0] != nullptr)
            {
                renderFours<mode, withFm, blend, wrapped, true> (phases, left, right, count, fm, fmDepth);
                return;
            }
        }

        renderFours<mode, withFm, blend, wrapped, false> (phases, left, right, count, fm, fmDepth);
    }

    // fromTerms: frame A is read from its cubic terms; where frame B is not read, the indexes are
    // made as the terms' offsets.
    template <FrameRead mode, bool withFm, bool blend, bool wrapped, bool fromTerms>
    void renderFours (double* phases, float* left, float* right, int count, const float* fm, float fmDepth) const noexcept
    {
        // The next four samples' frame indexes and fractions are made ahead of this four's
        // reads: their phase steps then wait on one another while the reads run, and the reads
        // take each index straight from memory. Unwrapped, the phases step on in samples rather
        // than cycles: times the frame size, a power of two, every sum and compare is the same to
        // the bit, and the read positions need no multiply.
        const auto scale = _mm_set1_pd (wrapped ? 1.0 : static_cast<double> (Wavetable::kFrameSize));
        const auto toSamples = [&scale] (__m128d x) { return wrapped ? x : _mm_mul_pd (x, scale); };
        auto phaseLow = toSamples (_mm_loadu_pd (phases));
        auto phaseHigh = toSamples (_mm_loadu_pd (phases + 2));
        const auto offsetLow = toSamples (_mm_loadu_pd (offset));
        const auto offsetHigh = toSamples (_mm_loadu_pd (offset + 2));
        const auto incrementLow = toSamples (_mm_loadu_pd (increment));
        const auto incrementHigh = toSamples (_mm_loadu_pd (increment + 2));
        const auto one = scale; // a cycle
        alignas (16) int k[2][kWidth][kWidth];
        __m128 t[2][kWidth];
        const Broadcasts gains (*this);
        constexpr int stride = fromTerms && ! blend ? Wavetable::kCubicTermCount : 1;

        const auto positions = [&] (int j, int (*kOut)[kWidth], __m128* tOut) {
            __m128 tLow[kWidth], tHigh[kWidth];

            for (int s = 0; s < kWidth; ++s)
            {
                auto phiLow = _mm_add_pd (offsetLow, phaseLow);
                auto phiHigh = _mm_add_pd (offsetHigh, phaseHigh);

                if constexpr (wrapped)
                {
                    phiLow = wrap (phiLow);
                    phiHigh = wrap (phiHigh);
                }

                if constexpr (withFm)
                {
                    const auto bend = _mm_set1_pd (static_cast<double> (fmDepth * fm[j + s]));
                    phiLow = wrap (_mm_add_pd (phiLow, bend));
                    phiHigh = wrap (_mm_add_pd (phiHigh, bend));
                }
                else
                {
                    static_cast<void> (j);
                    static_cast<void> (fm);
                    static_cast<void> (fmDepth);
                }

                if constexpr (wrapped)
                {
                    const auto frameSize = _mm_set1_pd (static_cast<double> (Wavetable::kFrameSize));
                    phiLow = _mm_mul_pd (phiLow, frameSize);
                    phiHigh = _mm_mul_pd (phiHigh, frameSize);
                }

                samplePositions<stride> (phiLow, phiHigh, kOut[s], tLow[s], tHigh[s]);

                phaseLow = _mm_add_pd (phaseLow, incrementLow);
                phaseHigh = _mm_add_pd (phaseHigh, incrementHigh);
                phaseLow = _mm_sub_pd (phaseLow, _mm_and_pd (_mm_cmpge_pd (phaseLow, one), one));
                phaseHigh = _mm_sub_pd (phaseHigh, _mm_and_pd (_mm_cmpge_pd (phaseHigh, one), one));
            }

            // Each lane's four fractions in one register, from the halves as they came.
            const auto low01 = _mm_unpacklo_ps (tLow[0], tLow[1]);
            const auto low23 = _mm_unpacklo_ps (tLow[2], tLow[3]);
            const auto high01 = _mm_unpacklo_ps (tHigh[0], tHigh[1]);
            const auto high23 = _mm_unpacklo_ps (tHigh[2], tHigh[3]);
            tOut[0] = _mm_movelh_ps (low01, low23);
            tOut[1] = _mm_movehl_ps (low23, low01);
            tOut[2] = _mm_movelh_ps (high01, high23);
            tOut[3] = _mm_movehl_ps (high23, high01);
        };

        if (count > 0)
            positions (0, k[0], t[0]);

        for (int j = 0, half = 0; j < count; j += kWidth, half ^= 1)
        {
            if (j + kWidth < count)
                positions (j + kWidth, k[half ^ 1], t[half ^ 1]);

            addFours<mode, blend, fromTerms, stride> (left + j, right + j, k[half], t[half], gains);
        }

        const auto toCycles = [] (__m128d x) {
            return wrapped ? x : _mm_mul_pd (x, _mm_set1_pd (1.0 / static_cast<double> (Wavetable::kFrameSize)));
        };
        _mm_storeu_pd (phases, toCycles (phaseLow));
        _mm_storeu_pd (phases + 2, toCycles (phaseHigh));
    }

    // Each lane's gains and blend weight in all four floats, made once per render.
    struct Broadcasts
    {
        __m128 left[kWidth], right[kWidth], weight[kWidth];

        explicit Broadcasts (const WavetableLanes& lanes) noexcept
        {
            for (int i = 0; i < kWidth; ++i)
            {
                left[i] = _mm_set1_ps (lanes.leftGain[i]);
                right[i] = _mm_set1_ps (lanes.rightGain[i]);
                weight[i] = _mm_set1_ps (lanes.weight[i]);
            }
        }
    };

    // Four samples of the active lanes at frame indexes k[s][lane] and fractions t[s], added into
    // the outputs lane after lane. fromTerms reads frame A's cubic terms from termsA instead of
    // working them out from the frame's points; k holds the indexes times stride.
    template <FrameRead mode, bool blend, bool fromTerms = false, int stride = 1>
    void addFours (float* left, float* right, const int (*k)[kWidth], const __m128* t, const Broadcasts& gains) const noexcept
    {
        static_assert (! fromTerms || mode == FrameRead::cubic);
        static_assert (stride == 1 || (fromTerms && ! blend));
        const auto* tLanes = t;
        auto sumL = _mm_loadu_ps (left);
        auto sumR = _mm_loadu_ps (right);

        for (int i = 0; i < active; ++i)
        {
            __m128 y;

            if constexpr (fromTerms)
            {
                __m128 y0, c1, c2, c3;
                gatherLaneTerms<stride> (termsA[i], k, i, y0, c1, c2, c3);
                y = cubicFromTerms (y0, c1, c2, c3, tLanes[i]);
            }
            else
            {
                __m128 ym1, y0, y1, y2;
                gatherLane (frameA[i], k, i, ym1, y0, y1, y2);
                y = point<mode> (ym1, y0, y1, y2, tLanes[i]);
            }

            if constexpr (blend)
            {
                __m128 ym1, y0, y1, y2;
                gatherLane (frameB[i], k, i, ym1, y0, y1, y2);
                const auto b = point<mode> (ym1, y0, y1, y2, tLanes[i]);
                y = _mm_add_ps (y, _mm_mul_ps (_mm_sub_ps (b, y), gains.weight[i]));
            }

            sumL = _mm_add_ps (sumL, _mm_mul_ps (y, gains.left[i]));
            sumR = _mm_add_ps (sumR, _mm_mul_ps (y, gains.right[i]));
        }

        _mm_storeu_ps (left, sumL);
        _mm_storeu_ps (right, sumR);
    }

    // The "Sync" warp: each lane reads its frames here at m times its read phase and those of
    // atT at t times it, and crossfades the two by d, as the one-lane loop does.
    template <FrameRead mode, bool withFm>
    void renderSync (const WavetableLanes& atT, double m, double t, float d, double* phases, float* left, float* right,
                     int count, const float* fm, float fmDepth) const noexcept
    {
        alignas (16) int kM[kWidth];
        alignas (16) int kT[kWidth];
        const auto wM = _mm_loadu_ps (weight);
        const auto wT = _mm_loadu_ps (atT.weight);
        const auto timesM = _mm_set1_pd (m);
        const auto timesT = _mm_set1_pd (t);
        const auto crossfade = _mm_set1_ps (d);

        const auto readAt = [&] (__m128d phiLow, __m128d phiHigh) {
            const auto fM = framePositions (wrap (_mm_mul_pd (phiLow, timesM)), wrap (_mm_mul_pd (phiHigh, timesM)), kM);
            const auto fT = framePositions (wrap (_mm_mul_pd (phiLow, timesT)), wrap (_mm_mul_pd (phiHigh, timesT)), kT);
            const auto yM = readBetween<mode, true> (frameA, frameB, kM, fM, wM);
            const auto yT = readBetween<mode, true> (atT.frameA, atT.frameB, kT, fT, wT);
            return _mm_add_ps (yM, _mm_mul_ps (_mm_sub_ps (yT, yM), crossfade));
        };

        renderLanes<withFm> (phases, left, right, count, fm, fmDepth, Straight {}, readAt);
    }

    // The loop of render() and renderSync(): readAt (phiLow, phiHigh) gives the four lanes'
    // outputs at their read phases, before the gains.
    template <bool withFm, typename PhaseBend, typename Reader>
    void renderLanes (double* phases, float* left, float* right, int count, const float* fm, float fmDepth,
                      const PhaseBend& phaseBend, const Reader& readLanes) const noexcept
    {
        auto phaseLow = _mm_loadu_pd (phases);
        auto phaseHigh = _mm_loadu_pd (phases + 2);
        const auto offsetLow = _mm_loadu_pd (offset);
        const auto offsetHigh = _mm_loadu_pd (offset + 2);
        const auto incrementLow = _mm_loadu_pd (increment);
        const auto incrementHigh = _mm_loadu_pd (increment + 2);
        const auto one = _mm_set1_pd (1.0);
        const auto gainL = _mm_loadu_ps (leftGain);
        const auto gainR = _mm_loadu_ps (rightGain);

        alignas (16) float outL[kWidth], outR[kWidth];
        static_cast<void> (phaseBend);

        // One sample's read phases of all four lanes, bent; the phases step on.
        const auto readPhases = [&] (int j, __m128d& phiLow, __m128d& phiHigh) {
            phiLow = wrap (_mm_add_pd (offsetLow, phaseLow));
            phiHigh = wrap (_mm_add_pd (offsetHigh, phaseHigh));

            if constexpr (withFm)
            {
                const auto bend = _mm_set1_pd (static_cast<double> (fmDepth * fm[j]));
                phiLow = wrap (_mm_add_pd (phiLow, bend));
                phiHigh = wrap (_mm_add_pd (phiHigh, bend));
            }
            else
            {
                static_cast<void> (j);
            }

            if constexpr (! std::is_same_v<PhaseBend, Straight> && ! std::is_base_of_v<BlockBend, PhaseBend>)
            {
                alignas (16) double phi[kWidth];
                _mm_store_pd (phi, phiLow);
                _mm_store_pd (phi + 2, phiHigh);

                for (int i = 0; i < active; ++i)
                    phi[i] = phaseBend (phi[i], i, j);

                phiLow = _mm_load_pd (phi);
                phiHigh = _mm_load_pd (phi + 2);
            }

            phaseLow = _mm_add_pd (phaseLow, incrementLow);
            phaseHigh = _mm_add_pd (phaseHigh, incrementHigh);
            phaseLow = _mm_sub_pd (phaseLow, _mm_and_pd (_mm_cmpge_pd (phaseLow, one), one));
            phaseHigh = _mm_sub_pd (phaseHigh, _mm_and_pd (_mm_cmpge_pd (phaseHigh, one), one));
        };

        // The four lanes' outputs at these read phases, times the gains.
        const auto readAt = [&] (__m128d phiLow, __m128d phiHigh, __m128& yl, __m128& yr) {
            const auto y = readLanes (phiLow, phiHigh);
            yl = _mm_mul_ps (y, gainL);
            yr = _mm_mul_ps (y, gainR);
        };

        const auto step = [&] (int j, __m128& yl, __m128& yr) {
            __m128d phiLow, phiHigh;
            readPhases (j, phiLow, phiHigh);
            readAt (phiLow, phiHigh, yl, yr);
        };

        // Four samples at a time, turned so that each register holds one lane's four samples: the
        // lanes then add into the outputs one after another, as in the one-lane loop.
        const auto addLanes = [this] (float* out, __m128 (&rows)[kWidth]) {
            _MM_TRANSPOSE4_PS (rows[0], rows[1], rows[2], rows[3]);
            auto sum = _mm_loadu_ps (out);
            for (int i = 0; i < active; ++i)
                sum = _mm_add_ps (sum, rows[i]);
            _mm_storeu_ps (out, sum);
        };

        // One sample's outputs added in, lane after lane.
        const auto addOne = [&] (int j, __m128 yl, __m128 yr) {
            _mm_store_ps (outL, yl);
            _mm_store_ps (outR, yr);

            auto l = left[j];
            auto r = right[j];
            for (int i = 0; i < active; ++i)
            {
                l += outL[i];
                r += outR[i];
            }
            left[j] = l;
            right[j] = r;
        };

        int j = 0;

        if constexpr (std::is_base_of_v<BlockBend, PhaseBend>)
        {
            // The read phases of a run of samples first, then their bends all together, then the
            // reads: the phases step on as before, whatever the bends make of them.
            alignas (16) double phi[BlockBend::kSamples][kWidth];

            while (j < count)
            {
                const int run = std::min (BlockBend::kSamples, count - j);

                for (int s = 0; s < run; ++s)
                {
                    __m128d phiLow, phiHigh;
                    readPhases (j + s, phiLow, phiHigh);
                    _mm_store_pd (phi[s], phiLow);
                    _mm_store_pd (phi[s] + 2, phiHigh);
                }

                phaseBend.bendRun (phi, run, j, active);

                int s = 0;

                for (; s + kWidth <= run; s += kWidth)
                {
                    __m128 rowsL[kWidth], rowsR[kWidth];

                    for (int q = 0; q < kWidth; ++q)
                        readAt (_mm_load_pd (phi[s + q]), _mm_load_pd (phi[s + q] + 2), rowsL[q], rowsR[q]);

                    addLanes (left + j + s, rowsL);
                    addLanes (right + j + s, rowsR);
                }

                for (; s < run; ++s)
                {
                    __m128 yl, yr;
                    readAt (_mm_load_pd (phi[s]), _mm_load_pd (phi[s] + 2), yl, yr);
                    addOne (j + s, yl, yr);
                }

                j += run;
            }
        }
        else
        {
            for (; j + kWidth <= count; j += kWidth)
            {
                __m128 rowsL[kWidth], rowsR[kWidth];

                for (int s = 0; s < kWidth; ++s)
                    step (j + s, rowsL[s], rowsR[s]);

                addLanes (left + j, rowsL);
                addLanes (right + j, rowsR);
            }

            for (; j < count; ++j)
            {
                __m128 yl, yr;
                step (j, yl, yr);
                addOne (j, yl, yr);
            }
        }

        _mm_storeu_pd (phases, phaseLow);
        _mm_storeu_pd (phases + 2, phaseHigh);
    }
    //==============================================================================
    // The eight-float forms of render() and renderOne(), sample for sample the same bits.

    // render() eight samples at a time: the four phases step on in one register, and then each
    // read takes two samples of the four lanes at once.
    template <FrameRead mode, bool withFm, bool blend>
    TESK_WIDE void renderWide (double* phases, float* left, float* right, int count, const float* fm, float fmDepth) const noexcept
    {
        if (! withFm && readsUnwrapped (phases))
            renderWide<mode, withFm, blend, false> (phases, left, right, count, fm, fmDepth);
        else
            renderWide<mode, withFm, blend, true> (phases, left, right, count, fm, fmDepth);
    }

    // wrapped: whether the read phases take their wrap (see readsUnwrapped).
    template <FrameRead mode, bool withFm, bool blend, bool wrapped>
    TESK_WIDE void renderWide (double* phases, float* left, float* right, int count, const float* fm, float fmDepth) const noexcept
    {
        if constexpr (mode == FrameRead::cubic)
        {
            if (termsA[0] != nullptr && (! blend || termsB[0] != nullptr))
            {
                renderWide<mode, withFm, blend, wrapped, true> (phases, left, right, count, fm, fmDepth);
                return;
            }
        }

        renderWide<mode, withFm, blend, wrapped, false> (phases, left, right, count, fm, fmDepth);
    }

    // fromTerms: whether the reads take the frames' cubic terms (termsA, and termsB to blend).
    // Unwrapped phases step on in samples, which spares each sample its scaling.
    template <FrameRead mode, bool withFm, bool blend, bool wrapped, bool fromTerms>
    TESK_WIDE void renderWide (double* phases, float* left, float* right, int count, const float* fm, float fmDepth) const noexcept
    {
        constexpr int block = 8;
        constexpr bool inSamples = ! wrapped && ! withFm;
        constexpr int shift = fromTerms ? wideRead::kTermsShift : 0;
        constexpr int stride = fromTerms ? 1 : Wavetable::kCubicTermCount;
        const auto frameSize = _mm256_set1_pd (static_cast<double> (Wavetable::kFrameSize));
        auto phase = _mm256_loadu_pd (phases);
        auto offsets = _mm256_loadu_pd (offset);
        auto increments = _mm256_loadu_pd (increment);
        alignas (16) int k[block][kWidth];
        __m128 t[block];

        if constexpr (inSamples)
        {
            phase = _mm256_mul_pd (phase, frameSize);
            offsets = _mm256_mul_pd (offsets, frameSize);
            increments = _mm256_mul_pd (increments, frameSize);
        }

        int j = 0;

        for (; j + block <= count; j += block)
        {
            if constexpr (inSamples)
            {
                // Steps that pass no frame's end are plain sums, which spares the chain from
                // sample to sample its compare and select. The steps never shrink, so the last
                // tells for all eight; a block that passes the end steps on as below.
                __m256d p[block + 1];
                p[0] = phase;

                for (int s = 0; s < block; ++s)
                    p[s + 1] = _mm256_add_pd (p[s], increments);

                if (_mm256_movemask_pd (_mm256_cmp_pd (p[block], frameSize, _CMP_GE_OS)) == 0)
                {
                    for (int s = 0; s < block; ++s)
                        t[s] = wideRead::samplePositions<shift> (_mm256_add_pd (offsets, p[s]), k[s]);

                    phase = p[block];
                    wideRead::keepInMemory (k);

                    if constexpr (blend)
                        addBlendedEights<fromTerms ? FrameRead::cubic : mode, fromTerms, stride> (left + j, right + j, k, t);
                    else
                        addEights<fromTerms ? FrameRead::cubic : mode, fromTerms, stride> (left + j, right + j, k, t);

                    continue;
                }
            }

            for (int s = 0; s < block; ++s)
            {
                auto phi = _mm256_add_pd (offsets, phase);

                if constexpr (inSamples)
                {
                    t[s] = wideRead::samplePositions<shift> (phi, k[s]);
                    phase = wideRead::advanceInSamples (phase, increments);
                }
                else
                {
                    if constexpr (wrapped)
                        phi = wideRead::wrap (phi);

                    if constexpr (withFm)
                        phi = wideRead::wrap (_mm256_add_pd (phi, _mm256_set1_pd (static_cast<double> (fmDepth * fm[j + s]))));

                    t[s] = wideRead::framePositions<shift> (phi, k[s]);
                    phase = wideRead::advance (phase, increments);
                }
            }

            wideRead::keepInMemory (k);

            if constexpr (blend)
                addBlendedEights<fromTerms ? FrameRead::cubic : mode, fromTerms, stride> (left + j, right + j, k, t);
            else
                addEights<fromTerms ? FrameRead::cubic : mode, fromTerms, stride> (left + j, right + j, k, t);
        }

        if constexpr (inSamples)
            phase = _mm256_mul_pd (phase, _mm256_set1_pd (1.0 / static_cast<double> (Wavetable::kFrameSize)));

        _mm256_storeu_pd (phases, phase);

        if (j < count)
            render<mode, withFm, blend> (phases, left + j, right + j, count - j, withFm ? fm + j : fm, fmDepth);
    }

    // render() of a group whose read phases a BlockBend bends: each run's phases step on as in
    // renderWide(), the bend takes them all, and the reads go eight samples at a time; the last
    // few samples read as render() reads them.
    template <FrameRead mode, bool withFm, bool blend, typename PhaseBend>
    TESK_WIDE void renderBentWide (double* phases, float* left, float* right, int count, const float* fm,
                                   float fmDepth, const PhaseBend& phaseBend) const noexcept
    {
        constexpr int block = 8;
        constexpr int most = BlockBend::kSamples;
        auto phase = _mm256_loadu_pd (phases);
        const auto offsets = _mm256_loadu_pd (offset);
        const auto increments = _mm256_loadu_pd (increment);
        const auto w = _mm_loadu_ps (weight);
        const auto gainL = _mm_loadu_ps (leftGain);
        const auto gainR = _mm_loadu_ps (rightGain);
        alignas (32) double phi[most][kWidth];
        alignas (16) int k[most][kWidth];
        __m128 t[most];
        const bool fromTerms = mode == FrameRead::cubic && termsA[0] != nullptr;
        const bool fromTermsB = fromTerms && termsB[0] != nullptr;

        for (int j = 0; j < count;)
        {
            const int run = std::min (most, count - j);

            for (int s = 0; s < run; ++s)
            {
                auto p = wideRead::wrap (_mm256_add_pd (offsets, phase));

                if constexpr (withFm)
                    p = wideRead::wrap (_mm256_add_pd (p, _mm256_set1_pd (static_cast<double> (fmDepth * fm[j + s]))));

                _mm256_store_pd (phi[s], p);
                phase = wideRead::advance (phase, increments);
            }

            phaseBend.bendRun (phi, run, j, active);

            int s = 0;

            for (; s + block <= run; s += block)
            {
                for (int q = s; q < s + block; ++q)
                    t[q] = wideRead::framePositions (_mm256_load_pd (phi[q]), k[q]);

                if constexpr (blend)
                {
                    if (fromTermsB)
                        addBlendedEights<FrameRead::cubic, true> (left + j + s, right + j + s, k + s, t + s);
                    else
                        addBlendedEights<mode> (left + j + s, right + j + s, k + s, t + s);
                }
                else if (fromTerms)
                {
                    addEights<FrameRead::cubic, true> (left + j + s, right + j + s, k + s, t + s);
                }
                else
                {
                    addEights<mode> (left + j + s, right + j + s, k + s, t + s);
                }
            }

            for (; s < run; ++s)
            {
                const auto y = readBetween<mode, blend> (frameA, frameB, k[s],
                                                         framePositions (_mm_load_pd (phi[s]), _mm_load_pd (phi[s] + 2), k[s]), w);
                alignas (16) float outL[kWidth], outR[kWidth];
                _mm_store_ps (outL, _mm_mul_ps (y, gainL));
                _mm_store_ps (outR, _mm_mul_ps (y, gainR));

                auto l = left[j + s];
                auto r = right[j + s];
                for (int i = 0; i < active; ++i)
                {
                    l += outL[i];
                    r += outR[i];
                }
                left[j + s] = l;
                right[j + s] = r;
            }

            j += run;
        }

        _mm256_storeu_pd (phases, phase);
    }

    // renderBentWide() of a group with one active lane: its samples side by side instead of its
    // lane and three copies, the phases stepping on one after another as in renderOneWide() and
    // the bend taking four samples to a register. Each sample's read and sum are the one lane's.
    template <FrameRead mode, bool withFm, bool blend, typename PhaseBend>
    TESK_WIDE void renderLoneBentWide (double& phase, float* left, float* right, int count, const float* fm,
                                       float fmDepth, const PhaseBend& phaseBend) const noexcept
    {
        constexpr int block = 8;
        constexpr int most = BlockBend::kSamples;
        const float* framesA[kWidth] = { frameA[0], frameA[0], frameA[0], frameA[0] };
        const float* framesB[kWidth] = { frameB[0], frameB[0], frameB[0], frameB[0] };
        const float* termsOfA[kWidth] = { termsA[0], termsA[0], termsA[0], termsA[0] };
        const float* termsOfB[kWidth] = { termsB[0], termsB[0], termsB[0], termsB[0] };
        const bool fromTerms = mode == FrameRead::cubic && termsA[0] != nullptr;
        const bool fromTermsB = fromTerms && termsB[0] != nullptr;
        const auto offsets = _mm256_set1_pd (offset[0]);
        const auto gainL = _mm256_set1_ps (leftGain[0]);
        const auto gainR = _mm256_set1_ps (rightGain[0]);
        const auto w = _mm256_set1_ps (weight[0]);
        const auto u = increment[0];
        // Past the run the slots hold zeros, read and never added in.
        alignas (32) double raw[most + block] {};
        alignas (32) double phi[most + block] {};
        alignas (16) float bends[most + block] {};
        alignas (16) int k[block];
        alignas (32) float outL[block], outR[block];
        auto p = phase;

        for (int j = 0; j < count;)
        {
            const int run = std::min (most, count - j);

            for (int s = 0; s < run; ++s)
            {
                raw[s] = p;
                p = advanceBySelect (p, u);

                if constexpr (withFm)
                    bends[s] = fmDepth * fm[j + s];
            }

            for (int s = 0; s < run; s += kWidth)
            {
                auto x = wideRead::wrap (_mm256_add_pd (offsets, _mm256_load_pd (raw + s)));

                if constexpr (withFm)
                    x = wideRead::wrap (_mm256_add_pd (x, _mm256_cvtps_pd (_mm_load_ps (bends + s))));

                _mm256_store_pd (phi + s, x);
            }

            phaseBend.bendLone (phi, run, j);

            for (int s = 0; s < run; s += block)
            {
                const auto t = _mm256_set_m128 (wideRead::framePositions (_mm256_load_pd (phi + s + kWidth), k + kWidth),
                                                wideRead::framePositions (_mm256_load_pd (phi + s), k));
                auto y = loneRead<mode> (framesA, termsOfA, fromTerms, k, t);

                if constexpr (blend)
                {
                    const auto b = loneRead<mode> (framesB, termsOfB, fromTermsB, k, t);
                    y = _mm256_add_ps (y, _mm256_mul_ps (_mm256_sub_ps (b, y), w));
                }
                else
                {
                    static_cast<void> (framesB);
                    static_cast<void> (termsOfB);
                    static_cast<void> (fromTermsB);
                    static_cast<void> (w);
                }

                float* l = left + j + s;
                float* r = right + j + s;

                if (s + block <= run)
                {
                    _mm256_storeu_ps (l, _mm256_add_ps (_mm256_loadu_ps (l), _mm256_mul_ps (y, gainL)));
                    _mm256_storeu_ps (r, _mm256_add_ps (_mm256_loadu_ps (r), _mm256_mul_ps (y, gainR)));
                }
                else
                {
                    _mm256_store_ps (outL, _mm256_mul_ps (y, gainL));
                    _mm256_store_ps (outR, _mm256_mul_ps (y, gainR));

                    for (int i = 0; i < run - s; ++i)
                    {
                        l[i] += outL[i];
                        r[i] += outR[i];
                    }
                }
            }

            j += run;
        }

        phase = p;
    }

    // Eight reads of one frame at the indexes k and fractions t, from its cubic terms where
    // fromTerms is set.
    template <FrameRead mode>
    TESK_WIDE [[gnu::always_inline]] static __m256 loneRead (const float* const* frames, const float* const* terms,
                                                             bool fromTerms, const int* k, __m256 t) noexcept
    {
        if (mode == FrameRead::cubic && fromTerms)
        {
            __m256 y0, c1, c2, c3;
            wideRead::gatherTerms (terms, k, terms, k + kWidth, y0, c1, c2, c3);
            return wideRead::cubicFromTerms (y0, c1, c2, c3, t);
        }

        __m256 ym1, y0, y1, y2;
        wideRead::gather (frames, k, frames, k + kWidth, ym1, y0, y1, y2);
        return wideRead::point<mode> (ym1, y0, y1, y2, t);
    }

    // One frame, eight samples: each read register holds samples s and s + 4 of the four lanes,
    // so that one turn leaves each lane's eight samples in order in one register; the gains
    // multiply after the turn, lane by lane, as the same products. fromTerms reads the cubic's
    // terms from termsA instead of working them out from the frame's points.
    template <FrameRead mode, bool fromTerms = false, int stride = Wavetable::kCubicTermCount>
    TESK_WIDE void addEights (float* left, float* right, const int (*k)[kWidth], const __m128* t) const noexcept
    {
        static_assert (! fromTerms || mode == FrameRead::cubic);
        __m256 rows[kWidth];

        for (int s = 0; s < kWidth; ++s)
        {
            const auto ts = _mm256_set_m128 (t[s + kWidth], t[s]);

            if constexpr (fromTerms)
            {
                __m256 y0, c1, c2, c3;
                wideRead::gatherTerms<stride> (termsA, k[s], termsA, k[s + kWidth], y0, c1, c2, c3);
                rows[s] = wideRead::cubicFromTerms (y0, c1, c2, c3, ts);
            }
            else
            {
                __m256 ym1, y0, y1, y2;
                wideRead::gather (frameA, k[s], frameA, k[s + kWidth], ym1, y0, y1, y2);
                rows[s] = wideRead::point<mode> (ym1, y0, y1, y2, ts);
            }
        }

        wideRead::transposeHalves (rows[0], rows[1], rows[2], rows[3]);
        auto sumL = _mm256_loadu_ps (left);
        auto sumR = _mm256_loadu_ps (right);
        for (int i = 0; i < active; ++i)
        {
            sumL = _mm256_add_ps (sumL, _mm256_mul_ps (rows[i], _mm256_set1_ps (leftGain[i])));
            sumR = _mm256_add_ps (sumR, _mm256_mul_ps (rows[i], _mm256_set1_ps (rightGain[i])));
        }
        _mm256_storeu_ps (left, sumL);
        _mm256_storeu_ps (right, sumR);
    }

    // Frame A's reads of four lanes at two samples' indexes (the low half at kLow, the high half
    // at kHigh) and fractions, blended toward frame B's by the lanes' weights, as readBetween does.
    // fromTerms reads both frames' cubic terms from termsA and termsB.
    template <FrameRead mode, bool fromTerms = false, int stride = Wavetable::kCubicTermCount>
    TESK_WIDE [[gnu::always_inline]] __m256 blendedEight (const int* kLow, const int* kHigh, __m256 at) const noexcept
    {
        static_assert (! fromTerms || mode == FrameRead::cubic);
        __m256 a, b;

        if constexpr (fromTerms)
        {
            __m256 y0, c1, c2, c3;
            wideRead::gatherTerms<stride> (termsA, kLow, termsA, kHigh, y0, c1, c2, c3);
            a = wideRead::cubicFromTerms (y0, c1, c2, c3, at);
            wideRead::gatherTerms<stride> (termsB, kLow, termsB, kHigh, y0, c1, c2, c3);
            b = wideRead::cubicFromTerms (y0, c1, c2, c3, at);
        }
        else
        {
            __m256 ym1, y0, y1, y2;
            wideRead::gather (frameA, kLow, frameA, kHigh, ym1, y0, y1, y2);
            a = wideRead::point<mode> (ym1, y0, y1, y2, at);
            wideRead::gather (frameB, kLow, frameB, kHigh, ym1, y0, y1, y2);
            b = wideRead::point<mode> (ym1, y0, y1, y2, at);
        }

        return _mm256_add_ps (a, _mm256_mul_ps (_mm256_sub_ps (b, a), _mm256_broadcast_ps (reinterpret_cast<const __m128*> (weight))));
    }

    // Rows of samples s and s + 4 of the four lanes, turned lane by lane and added in with the
    // gains, lane after lane, as in addEights.
    TESK_WIDE [[gnu::always_inline]] void addRows (float* left, float* right, __m256 (&rows)[kWidth]) const noexcept
    {
        wideRead::transposeHalves (rows[0], rows[1], rows[2], rows[3]);
        auto sumL = _mm256_loadu_ps (left);
        auto sumR = _mm256_loadu_ps (right);
        for (int i = 0; i < active; ++i)
        {
            sumL = _mm256_add_ps (sumL, _mm256_mul_ps (rows[i], _mm256_set1_ps (leftGain[i])));
            sumR = _mm256_add_ps (sumR, _mm256_mul_ps (rows[i], _mm256_set1_ps (rightGain[i])));
        }
        _mm256_storeu_ps (left, sumL);
        _mm256_storeu_ps (right, sumR);
    }

    // Two frames, eight samples, laid out as in addEights: frame A's and frame B's reads of
    // samples s and s + 4 blend in one register each, lane for lane the products and sums of
    // readBetween().
    template <FrameRead mode, bool fromTerms = false, int stride = Wavetable::kCubicTermCount>
    TESK_WIDE [[gnu::always_inline]] void addBlendedEights (float* left, float* right, const int (*k)[kWidth],
                                                           const __m128* t) const noexcept
    {
        __m256 rows[kWidth];

        for (int s = 0; s < kWidth; ++s)
            rows[s] = blendedEight<mode, fromTerms, stride> (k[s], k[s + kWidth], _mm256_set_m128 (t[s + kWidth], t[s]));

        addRows (left, right, rows);
    }

    // renderSync() eight samples at a time: the phases step on as in renderWide(), and the two
    // reads and their crossfade take samples s and s + 4 of the four lanes in one register.
    template <FrameRead mode, bool withFm>
    TESK_WIDE void renderSyncWide (const WavetableLanes& atT, double m, double t, float d, double* phases, float* left,
                                   float* right, int count, const float* fm, float fmDepth) const noexcept
    {
        constexpr int block = 8;
        auto phase = _mm256_loadu_pd (phases);
        const auto offsets = _mm256_loadu_pd (offset);
        const auto increments = _mm256_loadu_pd (increment);
        const auto timesM = _mm256_set1_pd (m);
        const auto timesT = _mm256_set1_pd (t);
        const auto crossfade = _mm256_set1_ps (d);
        alignas (16) int kM[block][kWidth];
        alignas (16) int kT[block][kWidth];
        __m128 tM[block], tT[block];

        int j = 0;

        for (; j + block <= count; j += block)
        {
            for (int s = 0; s < block; ++s)
            {
                auto phi = wideRead::wrap (_mm256_add_pd (offsets, phase));

                if constexpr (withFm)
                    phi = wideRead::wrap (_mm256_add_pd (phi, _mm256_set1_pd (static_cast<double> (fmDepth * fm[j + s]))));

                tM[s] = wideRead::framePositions (wideRead::wrap (_mm256_mul_pd (phi, timesM)), kM[s]);
                tT[s] = wideRead::framePositions (wideRead::wrap (_mm256_mul_pd (phi, timesT)), kT[s]);
                phase = wideRead::advance (phase, increments);
            }

            __m256 rows[kWidth];

            for (int s = 0; s < kWidth; ++s)
            {
                const auto yM = blendedEight<mode> (kM[s], kM[s + kWidth], _mm256_set_m128 (tM[s + kWidth], tM[s]));
                const auto yT = atT.blendedEight<mode> (kT[s], kT[s + kWidth], _mm256_set_m128 (tT[s + kWidth], tT[s]));
                rows[s] = _mm256_add_ps (yM, _mm256_mul_ps (_mm256_sub_ps (yT, yM), crossfade));
            }

            addRows (left + j, right + j, rows);
        }

        _mm256_storeu_pd (phases, phase);

        if (j < count)
            renderSync<mode, withFm> (atT, m, t, d, phases, left + j, right + j, count - j, withFm ? fm + j : fm, fmDepth);
    }

    // advancePhase's value to the bit (x - 0 is x) as a select, which keeps the compare off the
    // sample-to-sample chain.
    static double advanceBySelect (double phase, double increment) noexcept
    {
        const auto x = phase + increment;
        return x >= 1.0 ? x - 1.0 : x;
    }

    // renderOne() eight samples at a time; termsA and termsB, where not null, hold the frames'
    // cubic terms.
    template <FrameRead mode, bool withFm, bool blend>
    TESK_WIDE static void renderOneWide (double& phase, const float* frameA, const float* frameB, const float* termsA,
                                         const float* termsB, float weight, float gainLeft, float gainRight, double increment, double offset,
                                         float* left, float* right, int count, const float* fm, float fmDepth) noexcept
    {
        constexpr int block = 8;
        const float* framesA[kWidth] = { frameA, frameA, frameA, frameA };
        const float* framesB[kWidth] = { frameB, frameB, frameB, frameB };
        const float* termsOfA[kWidth] = { termsA, termsA, termsA, termsA };
        const float* termsOfB[kWidth] = { termsB, termsB, termsB, termsB };
        const bool fromTerms = mode == FrameRead::cubic && termsA != nullptr;
        const bool fromTermsB = fromTerms && termsB != nullptr;
        const auto offsets = _mm256_set1_pd (offset);
        const auto gainL = _mm256_set1_ps (gainLeft);
        const auto gainR = _mm256_set1_ps (gainRight);
        const auto w = _mm256_set1_ps (weight);
        alignas (16) int k[block];
        auto p = phase;

        int j = 0;

        for (; j + block <= count; j += block)
        {
            // Built in registers: a wide load of eight scalar stores would stall on the forwarding.
            const auto p1 = advanceBySelect (p, increment);
            const auto p2 = advanceBySelect (p1, increment);
            const auto p3 = advanceBySelect (p2, increment);
            const auto p4 = advanceBySelect (p3, increment);
            const auto p5 = advanceBySelect (p4, increment);
            const auto p6 = advanceBySelect (p5, increment);
            const auto p7 = advanceBySelect (p6, increment);
            auto phiLow = wideRead::wrap (_mm256_add_pd (offsets, _mm256_setr_pd (p, p1, p2, p3)));
            auto phiHigh = wideRead::wrap (_mm256_add_pd (offsets, _mm256_setr_pd (p4, p5, p6, p7)));
            p = advanceBySelect (p7, increment);

            if constexpr (withFm)
            {
                const auto bend = _mm256_mul_ps (_mm256_set1_ps (fmDepth), _mm256_loadu_ps (fm + j));
                phiLow = wideRead::wrap (_mm256_add_pd (phiLow, _mm256_cvtps_pd (_mm256_castps256_ps128 (bend))));
                phiHigh = wideRead::wrap (_mm256_add_pd (phiHigh, _mm256_cvtps_pd (_mm256_extractf128_ps (bend, 1))));
            }

            const auto tLow = wideRead::framePositions (phiLow, k);
            const auto tHigh = wideRead::framePositions (phiHigh, k + kWidth);
            const auto t = _mm256_set_m128 (tHigh, tLow);
            wideRead::keepInMemory (k);

            __m256 y;

            if (fromTerms)
            {
                __m256 y0, c1, c2, c3;
                wideRead::gatherTerms (termsOfA, k, termsOfA, k + kWidth, y0, c1, c2, c3);
                y = wideRead::cubicFromTerms (y0, c1, c2, c3, t);
            }
            else
            {
                __m256 ym1, y0, y1, y2;
                wideRead::gather (framesA, k, framesA, k + kWidth, ym1, y0, y1, y2);
                y = wideRead::point<mode> (ym1, y0, y1, y2, t);
            }

            if constexpr (blend)
            {
                __m256 b;

                if (fromTermsB)
                {
                    __m256 y0, c1, c2, c3;
                    wideRead::gatherTerms (termsOfB, k, termsOfB, k + kWidth, y0, c1, c2, c3);
                    b = wideRead::cubicFromTerms (y0, c1, c2, c3, t);
                }
                else
                {
                    __m256 ym1, y0, y1, y2;
                    wideRead::gather (framesB, k, framesB, k + kWidth, ym1, y0, y1, y2);
                    b = wideRead::point<mode> (ym1, y0, y1, y2, t);
                }

                y = _mm256_add_ps (y, _mm256_mul_ps (_mm256_sub_ps (b, y), w));
            }
            else
            {
                static_cast<void> (framesB);
                static_cast<void> (termsOfB);
                static_cast<void> (fromTermsB);
                static_cast<void> (w);
            }

            _mm256_storeu_ps (left + j, _mm256_add_ps (_mm256_loadu_ps (left + j), _mm256_mul_ps (y, gainL)));
            _mm256_storeu_ps (right + j, _mm256_add_ps (_mm256_loadu_ps (right + j), _mm256_mul_ps (y, gainR)));
        }

        phase = p;

        if (j < count)
            renderOne<mode, withFm, blend> (phase, frameA, frameB, termsA, weight, gainLeft, gainRight, increment, offset,
                                            left + j, right + j, count - j, withFm ? fm + j : fm, fmDepth);
    }
};
} // namespace tesk
