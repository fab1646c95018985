/*
 * Gathers up to four noise sources' settings and state into aligned arrays, one column per voice,
 * then advances them together with SSE. Each run draws white noise lane by lane in scalar code,
 * then colours, optionally filters and scales it four lanes at a time, and finally transposes the
 * results so each voice's samples are added to its own left and right buffers. Generator state
 * goes back to the sources after each run, while colour and filter memory stays in registers until
 * the end.
 */
#pragma once

#include <algorithm>
#include <immintrin.h>

#include "engine/oscillators/NoiseOscillator.h"

namespace tesk
{
// Up to four voices' noise sources side by side, one to a float lane. Each lane draws its own
// stream and runs its colour and filter as NoiseOscillator::render() does, operation for
// operation, so each voice hears the same bits; the four filters' chains overlap instead of
// following one another.
struct NoiseLanes
{
    // Tied to the four floats of an __m128 and to the 4x4 transpose, so it cannot change without
    // rewriting the intrinsics.
    static constexpr int kWidth = 4;
    // A multiple of kWidth, so only the last, shorter run can leave samples for the scalar tail.
    static constexpr int kRun = 32; // samples drawn at once

    // Renders the first `active` (1 to 4) sources, each into its own outputs. Every one is
    // audible (its level above NoiseOscillator::kSilentLevel), and all are filtered or none is.
    template <bool filtered>
    static void render (NoiseOscillator* const* sources, const NoiseSettings* const* settings, float* const* left,
                        float* const* right, int active, int count, const double* sampleRate,
                        const double* noteFrequency) noexcept
    {
        NoiseOscillator spare[kWidth];
        NoiseOscillator* lane[kWidth];
        alignas (16) float dark[kWidth], bright[kWidth], gain[kWidth], lowPassed[kWidth], previous[kWidth];
        alignas (16) float g[kWidth], k[kWidth], a1[kWidth], ga1[kWidth], twoG[kWidth];
        alignas (16) float lowWeight[kWidth], bandWeight[kWidth], highWeight[kWidth], state1[kWidth], state2[kWidth];

        // Lanes past the last one run a copy of it and are never written back.
        for (int i = 0; i < kWidth; ++i)
        {
            // With active = 2, lanes 2 and 3 both take source 1, so every lane holds valid
            // settings and state.
            const int source = std::min (i, active - 1);
            const auto& s = *settings[source];
            spare[i] = *sources[source];
            lane[i] = i < active ? sources[i] : &spare[i];
            auto& noise = *lane[i];

            // Must come before the coefficients are copied out below, or the lanes would run with
            // the filter's earlier values.
            if constexpr (filtered)
                noise.setFilter (s, sampleRate[source], noteFrequency[source]);

            dark[i] = NoiseOscillator::darkWeight (s.colour);
            bright[i] = NoiseOscillator::brightWeight (s.colour);
            gain[i] = NoiseOscillator::gainFor (s.level);
            lowPassed[i] = noise.lowPassed;
            previous[i] = noise.previousWhite;
            state1[i] = noise.filterState1;
            state2[i] = noise.filterState2;
            g[i] = noise.filter.g;
            k[i] = noise.filter.k;
            a1[i] = noise.filter.a1;
            ga1[i] = noise.filter.ga1;
            twoG[i] = noise.filter.twoG;
            lowWeight[i] = noise.filter.lowWeight;
            bandWeight[i] = noise.filter.bandWeight;
            highWeight[i] = noise.filter.highWeight;
        }

        const auto darkV = _mm_load_ps (dark), brightV = _mm_load_ps (bright), gainV = _mm_load_ps (gain);
        const auto gV = _mm_load_ps (g), kV = _mm_load_ps (k), a1V = _mm_load_ps (a1), ga1V = _mm_load_ps (ga1);
        const auto twoGV = _mm_load_ps (twoG), lowV = _mm_load_ps (lowWeight), bandV = _mm_load_ps (bandWeight);
        const auto highV = _mm_load_ps (highWeight);
        const auto tenth = _mm_set1_ps (0.1f), three = _mm_set1_ps (3.0f), two = _mm_set1_ps (2.0f);
        auto lp = _mm_load_ps (lowPassed);
        auto prev = _mm_load_ps (previous);
        auto s1 = _mm_load_ps (state1);
        auto s2 = _mm_load_ps (state2);
        // Each row is four floats, 16 bytes, so every row keeps the alignment that _mm_load_ps and
        // _mm_store_ps require.
        alignas (16) float white[kRun][kWidth];
        alignas (16) float out[kRun][kWidth];

        // A count of 70 gives runs of 32, 32 and 6.
        for (int start = 0; start < count; start += kRun)
        {
            const int run = std::min (kRun, count - start);

            for (int i = 0; i < kWidth; ++i)
            {
                // Exactly `run` values are drawn and the state is stored back, so the next run, or
                // the next call, continues the stream without a gap or repeat.
                SplitMix64 stream (lane[i]->state);
                for (int j = 0; j < run; ++j)
                    white[j][i] = stream.nextNoise();
                lane[i]->state = stream.state;
            }

            for (int j = 0; j < run; ++j)
            {
                const auto w = _mm_load_ps (white[j]);
                lp = _mm_add_ps (lp, _mm_mul_ps (_mm_sub_ps (w, lp), tenth));
                // Weights of zero leave white noise; dark = 1 alone gives 3 * lp, and bright = 1
                // alone gives the difference w - prev. Shortening (w - prev) - w to -prev could
                // round differently and break the bit match.
                auto y = _mm_add_ps (_mm_add_ps (w, _mm_mul_ps (_mm_sub_ps (_mm_mul_ps (three, lp), w), darkV)),
                                     _mm_mul_ps (_mm_sub_ps (_mm_sub_ps (w, prev), w), brightV));
                prev = w;

                if constexpr (filtered)
                {
                    // Svf::processMorph() term for term.
                    const auto band = _mm_add_ps (_mm_mul_ps (ga1V, _mm_sub_ps (y, s2)), _mm_mul_ps (a1V, s1));
                    // Uses s2 as the previous sample left it, so it has to stay ahead of the s2
                    // update; band likewise needs both old states.
                    const auto low = _mm_add_ps (s2, _mm_mul_ps (gV, band));
                    s1 = _mm_sub_ps (_mm_mul_ps (two, band), s1);
                    s2 = _mm_add_ps (s2, _mm_mul_ps (twoGV, band));
                    const auto high = _mm_sub_ps (_mm_sub_ps (y, _mm_mul_ps (kV, band)), low);
                    y = _mm_add_ps (_mm_add_ps (_mm_mul_ps (lowV, low), _mm_mul_ps (bandV, band)), _mm_mul_ps (highV, high));
                }

                _mm_store_ps (out[j], _mm_mul_ps (y, gainV));
            }

            int j = 0;
            // Rows of `out` hold one instant for four voices; after the transpose, rows[i] holds
            // four successive samples of voice i. A run of 6 does j = 0..3 here and leaves 4 and 5
            // to the loop below.
            for (; j + kWidth <= run; j += kWidth)
            {
                auto r0 = _mm_load_ps (out[j]);
                auto r1 = _mm_load_ps (out[j + 1]);
                auto r2 = _mm_load_ps (out[j + 2]);
                auto r3 = _mm_load_ps (out[j + 3]);
                _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
                const __m128 rows[kWidth] = { r0, r1, r2, r3 };

                for (int i = 0; i < active; ++i)
                {
                    float* l = left[i] + start + j;
                    float* r = right[i] + start + j;
                    // Adds to what the buffer already holds, the same signal on both sides; the
                    // unaligned forms let `start + j` begin at any float address.
                    _mm_storeu_ps (l, _mm_add_ps (_mm_loadu_ps (l), rows[i]));
                    _mm_storeu_ps (r, _mm_add_ps (_mm_loadu_ps (r), rows[i]));
                }
            }

            for (; j < run; ++j)
            {
                for (int i = 0; i < active; ++i)
                {
                    left[i][start + j] += out[j][i];
                    right[i][start + j] += out[j][i];
                }
            }
        }

        _mm_store_ps (lowPassed, lp);
        _mm_store_ps (previous, prev);
        _mm_store_ps (state1, s1);
        _mm_store_ps (state2, s2);

        // Stops at `active`, so the source that was copied into the spare lanes is stored once,
        // from its own lane.
        for (int i = 0; i < active; ++i)
        {
            lane[i]->lowPassed = lowPassed[i];
            lane[i]->previousWhite = previous[i];

            if constexpr (filtered)
            {
                lane[i]->filterState1 = state1[i];
                lane[i]->filterState2 = state2[i];
            }
        }
    }
};
} // namespace tesk
