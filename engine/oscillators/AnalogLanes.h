/*
 * Renders up to four oscillator lanes together and adds them into the left and right buffers. The
 * caller fills the member arrays for all four lanes, sets active, and passes four phases and four
 * sync phases, which are loaded at the start and stored back at the end. renderWide() takes whole
 * blocks of eight samples in 256-bit registers and leaves the rest to render(), which takes blocks
 * of four and then single samples. Both add the lanes in index order, because float sums depend on
 * the order.
 */
#pragma once

#include <immintrin.h>

#include "engine/WideLanes.h"
#include "engine/oscillators/FrameRead.h"
#include "engine/oscillators/WavetableLanes.h"
#include "engine/oscillators/WideFrameRead.h"

namespace tesk
{
// Four unison lanes of the analog oscillator side by side, phases in double registers and the
// reads in floats. Each lane does the very operations of the one-lane loop in the same order,
// and the lanes add into the outputs one after another, so the sound is the same to the bit.
//
// Regions 0 and 1 blend frame A toward frame B by the morph. Region 2 reads frame A (the saw) at
// the phase and again a pulse width on, and morphs toward their difference. Under sync each lane
// restarts whenever its master's phase wraps.
struct AnalogLanes
{
    static constexpr int kWidth = WavetableLanes::kWidth;

    // One pointer per lane, since lanes at different pitches may read different mip levels.
    const float* frameA[kWidth];
    const float* frameB[kWidth];
    float leftGain[kWidth];
    float rightGain[kWidth];
    double increment[kWidth];
    double master[kWidth]; // the sync master's increment
    double offset[kWidth];
    float morph = 0.0f;
    double width = 0.5;
    // Lanes from this index on are still computed but not added, so their entries must hold
    // readable frames too.
    int active = kWidth;

    // Adds into the outputs rather than overwriting them. Four sync phases are loaded and stored
    // even without sync, so the array must exist in either case. fm is read only with withFm and
    // needs count samples then.
    template <int region, bool withFm, bool sync>
    void render (double* phases, double* syncPhases, float* left, float* right, int count, const float* fm,
                 float fmDepth) const noexcept
    {
        auto phaseLow = _mm_loadu_pd (phases);
        auto phaseHigh = _mm_loadu_pd (phases + 2);
        auto syncLow = _mm_loadu_pd (syncPhases);
        auto syncHigh = _mm_loadu_pd (syncPhases + 2);
        const auto offsetLow = _mm_loadu_pd (offset);
        const auto offsetHigh = _mm_loadu_pd (offset + 2);
        const auto incrementLow = _mm_loadu_pd (increment);
        const auto incrementHigh = _mm_loadu_pd (increment + 2);
        const auto masterLow = _mm_loadu_pd (master);
        const auto masterHigh = _mm_loadu_pd (master + 2);
        const auto widths = _mm_set1_pd (width);
        const auto one = _mm_set1_pd (1.0);
        const auto m = _mm_set1_ps (morph);
        const auto gainL = _mm_loadu_ps (leftGain);
        const auto gainR = _mm_loadu_ps (rightGain);
        alignas (16) int k[kWidth];
        alignas (16) int kPulse[kWidth];
        // Some instantiations do not use these; the casts keep them from warning.
        static_cast<void> (masterLow);
        static_cast<void> (masterHigh);
        static_cast<void> (widths);

        // Subtracts 1 or 0 through the compare mask: 1.25 becomes 0.25. That is enough for sums
        // below 2, such as a phase under 1 plus an increment of at most 1.
        const auto wrapOnce = [one] (__m128d x) { return _mm_sub_pd (x, _mm_and_pd (_mm_cmpge_pd (x, one), one)); };

        // One sample of the four lanes, before the gains; the phases step on.
        const auto step = [&] (int j) {
            // The offset goes into the read phase alone. The running phase stays free of it, so a
            // sync restart at 0 starts each lane from its own offset.
            auto phiLow = WavetableLanes::wrap (_mm_add_pd (offsetLow, phaseLow));
            auto phiHigh = WavetableLanes::wrap (_mm_add_pd (offsetHigh, phaseHigh));

            if constexpr (withFm)
            {
                // The product is taken in float and then widened; multiplying in double would
                // round differently from the other paths.
                const auto bend = _mm_set1_pd (static_cast<double> (fmDepth * fm[j]));
                phiLow = WavetableLanes::wrap (_mm_add_pd (phiLow, bend));
                phiHigh = WavetableLanes::wrap (_mm_add_pd (phiHigh, bend));
            }
            else
            {
                static_cast<void> (j);
            }

            // k receives the frame index of each lane, and t holds the fractions between frame
            // points.
            const auto t = WavetableLanes::framePositions (phiLow, phiHigh, k);
            const auto a = WavetableLanes::read<FrameRead::cubic> (frameA, k, t);
            __m128 y;

            if constexpr (region == 2)
            {
                const auto tPulse = WavetableLanes::framePositions (wrapOnce (_mm_add_pd (phiLow, widths)),
                                                                    wrapOnce (_mm_add_pd (phiHigh, widths)), kPulse);
                // Saw minus the same saw a pulse width on. Both reads use frameA, so frameB plays
                // no part in this region.
                const auto pulse = _mm_sub_ps (a, WavetableLanes::read<FrameRead::cubic> (frameA, kPulse, tPulse));
                y = _mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (pulse, a), m));
            }
            else
            {
                const auto b = WavetableLanes::read<FrameRead::cubic> (frameB, k, t);
                y = _mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (b, a), m));
            }

            // The step comes after the reads, so sample j sounds at the phase it started with.
            phaseLow = wrapOnce (_mm_add_pd (phaseLow, incrementLow));
            phaseHigh = wrapOnce (_mm_add_pd (phaseHigh, incrementHigh));

            if constexpr (sync)
            {
                syncLow = _mm_add_pd (syncLow, masterLow);
                syncHigh = _mm_add_pd (syncHigh, masterHigh);
                const auto wrappedLow = _mm_cmpge_pd (syncLow, one);
                const auto wrappedHigh = _mm_cmpge_pd (syncHigh, one);
                // A select built from masks: lanes whose master reached 1 take the wrapped value,
                // and the others keep their bits as they are.
                syncLow = _mm_or_pd (_mm_and_pd (wrappedLow, WavetableLanes::wrap (syncLow)), _mm_andnot_pd (wrappedLow, syncLow));
                syncHigh = _mm_or_pd (_mm_and_pd (wrappedHigh, WavetableLanes::wrap (syncHigh)),
                                      _mm_andnot_pd (wrappedHigh, syncHigh));
                // Clears the phase to exactly 0 where the master wrapped. This must follow the
                // ordinary step above, or the restarted lane would start one increment late.
                phaseLow = _mm_andnot_pd (wrappedLow, phaseLow);
                phaseHigh = _mm_andnot_pd (wrappedHigh, phaseHigh);
            }

            return y;
        };

        int j = 0;

        // Four samples at a time, turned so that each register holds one lane's four samples.
        for (; j + kWidth <= count; j += kWidth)
        {
            __m128 rowsL[kWidth], rowsR[kWidth];

            // Each pass yields one sample of four lanes; the steps must run in sample order
            // because they move the captured phases.
            for (int s = 0; s < kWidth; ++s)
            {
                const auto y = step (j + s);
                rowsL[s] = _mm_mul_ps (y, gainL);
                rowsR[s] = _mm_mul_ps (y, gainR);
            }

            addLanes (left + j, rowsL);
            addLanes (right + j, rowsR);
        }

        // The last one to three samples cannot fill a transposed block, so the lanes are spilled
        // to memory and added one by one in the same order.
        for (; j < count; ++j)
        {
            alignas (16) float outL[kWidth], outR[kWidth];
            const auto y = step (j);
            _mm_store_ps (outL, _mm_mul_ps (y, gainL));
            _mm_store_ps (outR, _mm_mul_ps (y, gainR));

            auto l = left[j];
            auto r = right[j];
            for (int i = 0; i < active; ++i)
            {
                l += outL[i];
                r += outR[i];
            }
            left[j] = l;
            right[j] = r;
        }

        // Stored back so that the next block carries on where this one ended.
        _mm_storeu_pd (phases, phaseLow);
        _mm_storeu_pd (phases + 2, phaseHigh);
        _mm_storeu_pd (syncPhases, syncLow);
        _mm_storeu_pd (syncPhases + 2, syncHigh);
    }

    // render() eight samples at a time: the four phases step on in one register, and each read
    // register holds one sample's two reads of the four lanes, the first in its low half.
    template <int region, bool withFm, bool sync>
    TESK_WIDE void renderWide (double* phases, double* syncPhases, float* left, float* right, int count,
                               const float* fm, float fmDepth) const noexcept
    {
        // Positions for eight samples are worked out first; the reads then follow in two halves of
        // four, because four rows are what one transpose takes.
        constexpr int block = 2 * kWidth;
        auto phase = _mm256_loadu_pd (phases);
        auto syncPhase = _mm256_loadu_pd (syncPhases);
        const auto offsets = _mm256_loadu_pd (offset);
        const auto increments = _mm256_loadu_pd (increment);
        const auto masters = _mm256_loadu_pd (master);
        const auto widths = _mm256_set1_pd (width);
        const auto one = _mm256_set1_pd (1.0);
        // Left gains in the low half and right gains in the high half, so one multiply serves both
        // channels.
        const auto gains = _mm256_set_m128 (_mm_loadu_ps (rightGain), _mm_loadu_ps (leftGain));
        const auto m = _mm_set1_ps (morph);
        // The pulse takes its second read from the saw again, at the shifted positions in kSecond.
        const float* const* second = region == 2 ? frameA : frameB;
        alignas (16) int k[block][kWidth];
        alignas (16) int kSecond[block][kWidth];
        __m128 t[block];
        __m128 tSecond[block];
        static_cast<void> (masters);
        static_cast<void> (widths);

        int j = 0;

        for (; j + block <= count; j += block)
        {
            for (int s = 0; s < block; ++s)
            {
                auto phi = wideRead::wrap (_mm256_add_pd (offsets, phase));

                if constexpr (withFm)
                    phi = wideRead::wrap (_mm256_add_pd (phi, _mm256_set1_pd (static_cast<double> (fmDepth * fm[j + s]))));

                t[s] = wideRead::framePositions (phi, k[s]);

                if constexpr (region == 2)
                {
                    auto psi = _mm256_add_pd (phi, widths);
                    // One conditional subtract is enough as long as the wrapped phase is below 1
                    // and the width at most 1.
                    psi = _mm256_sub_pd (psi, _mm256_and_pd (_mm256_cmp_pd (psi, one, _CMP_GE_OS), one));
                    tSecond[s] = wideRead::framePositions (psi, kSecond[s]);
                }

                phase = wideRead::advance (phase, increments);

                if constexpr (sync)
                {
                    syncPhase = _mm256_add_pd (syncPhase, masters);
                    const auto wrapped = _mm256_cmp_pd (syncPhase, one, _CMP_GE_OS);
                    // The blend makes the same choice as the mask select in render().
                    syncPhase = _mm256_blendv_pd (syncPhase, wideRead::wrap (syncPhase), wrapped);
                    phase = _mm256_andnot_pd (wrapped, phase);
                }
            }

            for (int half = 0; half < block; half += kWidth)
            {
                __m256 rows[kWidth];

                for (int s = 0; s < kWidth; ++s)
                {
                    __m256 ym1, y0, y1, y2;
                    const int q = half + s;
                    // The low half reads frame A at k; the high half reads the second frame, at
                    // the pulse positions in region 2 and at the same k otherwise.
                    wideRead::gather (frameA, k[q], second, region == 2 ? kSecond[q] : k[q], ym1, y0, y1, y2);
                    const auto both = wideRead::point<FrameRead::cubic> (ym1, y0, y1, y2,
                                                                         _mm256_set_m128 (region == 2 ? tSecond[q] : t[q], t[q]));
                    const auto a = _mm256_castps256_ps128 (both);
                    const auto b = _mm256_extractf128_ps (both, 1);
                    __m128 y;

                    // Here a - b is the pulse, since b is the saw a width on.
                    if constexpr (region == 2)
                        y = _mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (_mm_sub_ps (a, b), a), m));
                    else
                        y = _mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (b, a), m));

                    // y is doubled into both halves: the low one becomes left, the high one right.
                    rows[s] = _mm256_mul_ps (_mm256_set_m128 (y, y), gains);
                }

                // Afterwards rows[i] holds lane i's four samples, left in the low half and right
                // in the high half.
                wideRead::transposeHalves (rows[0], rows[1], rows[2], rows[3]);
                float* l = left + j + half;
                float* r = right + j + half;
                // The first argument fills the high half, so r comes before l here and in the
                // store below.
                auto sum = _mm256_loadu2_m128 (r, l);
                for (int i = 0; i < active; ++i)
                    sum = _mm256_add_ps (sum, rows[i]);
                _mm256_storeu2_m128 (r, l, sum);
            }
        }

        // This has to come before the call below, because render() loads its starting phases from
        // these arrays.
        _mm256_storeu_pd (phases, phase);
        _mm256_storeu_pd (syncPhases, syncPhase);

        // One to seven samples are left. fm moves on only with withFm, as it may be null
        // otherwise.
        if (j < count)
            render<region, withFm, sync> (phases, syncPhases, left + j, right + j, count - j, withFm ? fm + j : fm, fmDepth);
    }

private:
    void addLanes (float* out, __m128 (&rows)[kWidth]) const noexcept
    {
        // Turns rows of one sample by four lanes into rows of one lane by four samples, so that
        // whole lanes can be added in order.
        _MM_TRANSPOSE4_PS (rows[0], rows[1], rows[2], rows[3]);
        auto sum = _mm_loadu_ps (out);
        for (int i = 0; i < active; ++i)
            sum = _mm_add_ps (sum, rows[i]);
        _mm_storeu_ps (out, sum);
    }
};
} // namespace tesk
