#pragma once

#include <algorithm>
#include <array>

#include <emmintrin.h>

#include "engine/filters/Ladder.h"
#include "engine/filters/LogCosh.h"
#include "engine/filters/Svf.h"
#include "engine/VectorTanh.h"

namespace tesk
{
// A voice filter's left and right sections share their coefficients, so both run in one SSE
// register (lanes 0 and 1): every lane does the scalar section's operations in the same order,
// and the pair renders what two scalar sections render, to the bit.
namespace stereoSections
{
inline __m128 loadPair (const float* left, const float* right, int s) noexcept
{
    return _mm_unpacklo_ps (_mm_load_ss (left + s), _mm_load_ss (right + s));
}

inline void storePair (float* left, float* right, int s, __m128 v) noexcept
{
    _mm_store_ss (left + s, v);
    _mm_store_ss (right + s, _mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1)));
}

inline __m128 pairOf (float a, float b) noexcept { return _mm_setr_ps (a, b, 0.0f, 0.0f); }

inline float lane (__m128 v, int index) noexcept
{
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, v);
    return lanes[index];
}

// One state of a stereo pair as lanes 0 and 1, and back.
template <typename Section>
__m128 pairStates (const std::array<Section, 2>& sections, float Section::*state) noexcept
{
    return pairOf (sections[0].*state, sections[1].*state);
}

template <typename Section>
void storePairStates (std::array<Section, 2>& sections, float Section::*state, __m128 lanes) noexcept
{
    for (int c = 0; c < 2; ++c)
        sections[static_cast<size_t> (c)].*state = lane (lanes, c);
}

// Svf::processMorph, lane by lane.
struct SvfLanes
{
    __m128 g, k, a1, ga1, twoG, lowWeight, bandWeight, highWeight;

    SvfLanes() = default;
    explicit SvfLanes (const Svf& f) noexcept : SvfLanes (f, f) {}

    // Lanes 0 and 1 with the first section's coefficients, 2 and 3 with the second's.
    SvfLanes (const Svf& f, const Svf& h) noexcept
        : g (halves (f.g, h.g)), k (halves (f.k, h.k)), a1 (halves (f.a1, h.a1)), ga1 (halves (f.ga1, h.ga1)),
          twoG (halves (f.twoG, h.twoG)), lowWeight (halves (f.lowWeight, h.lowWeight)),
          bandWeight (halves (f.bandWeight, h.bandWeight)), highWeight (halves (f.highWeight, h.highWeight))
    {
    }

    static __m128 halves (float first, float second) noexcept { return _mm_setr_ps (first, first, second, second); }

    // lowOnly: the morph at 0, where the weights 1, 0, 0 give low plus exact zeros.
    template <bool lowOnly>
    __m128 step (__m128 x, __m128& s1, __m128& s2) const noexcept
    {
        const auto band = _mm_add_ps (_mm_mul_ps (ga1, _mm_sub_ps (x, s2)), _mm_mul_ps (a1, s1));
        const auto low = _mm_add_ps (s2, _mm_mul_ps (g, band));
        s1 = _mm_sub_ps (_mm_add_ps (band, band), s1); // 2 band to the bit, without a multiply
        s2 = _mm_add_ps (s2, _mm_mul_ps (twoG, band));

        if constexpr (lowOnly)
            return low;

        const auto high = _mm_sub_ps (_mm_sub_ps (x, _mm_mul_ps (k, band)), low);
        return _mm_add_ps (_mm_add_ps (_mm_mul_ps (lowWeight, low), _mm_mul_ps (bandWeight, band)),
                           _mm_mul_ps (highWeight, high));
    }
};

template <bool twoStages, bool lowOnly>
void runSvf (std::array<Svf, 2>& sections, float* left, float* right, int count, float wet) noexcept
{
    const SvfLanes f (sections[0]);
    auto a1 = pairStates (sections, &Svf::stage1State1);
    auto a2 = pairStates (sections, &Svf::stage1State2);
    auto b1 = pairStates (sections, &Svf::stage2State1);
    auto b2 = pairStates (sections, &Svf::stage2State2);
    const auto w = _mm_set1_ps (wet);

    for (int s = 0; s < count; ++s)
    {
        const auto x = loadPair (left, right, s);
        auto y = f.template step<lowOnly> (x, a1, a2);

        if constexpr (twoStages)
            y = f.template step<lowOnly> (y, b1, b2);

        storePair (left, right, s, _mm_add_ps (x, _mm_mul_ps (_mm_sub_ps (y, x), w)));
    }

    storePairStates (sections, &Svf::stage1State1, a1);
    storePairStates (sections, &Svf::stage1State2, a2);
    storePairStates (sections, &Svf::stage2State1, b1);
    storePairStates (sections, &Svf::stage2State2, b2);
}

// The ladder's four-pole loop, lane by lane: lanes 0 and 1 with one voice's coefficients, 2 and
// 3 with another's (the same voice for a stereo pair alone).
struct LadderLanes
{
    __m128 G, c1, c2, c3, c4, k, loopScale, w;
    __m128 s1, s2, s3, s4;

    void setCoefficients (const Ladder& p, const Ladder& q, float pWet, float qWet) noexcept
    {
        const auto pOneMinusG = 1.0f - p.G;
        const auto qOneMinusG = 1.0f - q.G;
        G = SvfLanes::halves (p.G, q.G);
        c1 = SvfLanes::halves (p.G * p.G * p.G * pOneMinusG, q.G * q.G * q.G * qOneMinusG);
        c2 = SvfLanes::halves (p.G * p.G * pOneMinusG, q.G * q.G * qOneMinusG);
        c3 = SvfLanes::halves (p.G * pOneMinusG, q.G * qOneMinusG);
        c4 = SvfLanes::halves (pOneMinusG, qOneMinusG);
        k = SvfLanes::halves (p.k, q.k);
        loopScale = SvfLanes::halves (p.loopScale, q.loopScale);
        w = SvfLanes::halves (pWet, qWet);
    }

    __m128 onePole (__m128 v, __m128& state) const noexcept
    {
        const auto t = _mm_mul_ps (_mm_sub_ps (v, state), G);
        const auto y = _mm_add_ps (t, state);
        state = _mm_add_ps (y, t);
        return y;
    }

    // x the driven input, dry the sample before the filter; returns the mixed output.
    __m128 step (__m128 x, __m128 dry) noexcept
    {
        const auto estimate = _mm_add_ps (_mm_add_ps (_mm_add_ps (_mm_mul_ps (c1, s1), _mm_mul_ps (c2, s2)), _mm_mul_ps (c3, s3)),
                                          _mm_mul_ps (c4, s4));
        const auto u = vectorTanh::tanh (_mm_mul_ps (_mm_sub_ps (x, _mm_mul_ps (k, estimate)), loopScale));
        const auto y = onePole (onePole (onePole (onePole (u, s1), s2), s3), s4);
        return _mm_add_ps (dry, _mm_mul_ps (_mm_sub_ps (y, dry), w));
    }
};

// The ladder's drive stage depends on the input alone, not on the loop, so it runs over a run of
// samples first (one channel at a time, every sample free of the one before); the four-pole loop
// then runs both channels in one register. count is at most kLadderRun.
constexpr int kLadderRun = 64;

// The log cosh of a whole run of driven inputs, room for a last lane group past the run's end.
using LadderLogCosh = double[kLadderRun + 3];

// One anti-aliased drive sample from its input and log cosh and the previous sample's.
inline float drivenSample (double d, double input, double previousInput, double current, double previousLogCosh) noexcept
{
    const auto delta = input - previousInput;
    return static_cast<float> (std::abs (delta) > kAdaaSameInput ? (current - previousLogCosh) / (d * d * delta)
                                                                 : std::tanh (d * (input + previousInput) * 0.5) / d);
}

// A lane whose input barely moved takes the scalar tanh instead of the quotient beside it.
inline void redoUnmoved (int moved, int lanes, double d, const float* in, const double* logCosh, float* out) noexcept
{
    for (int i = 0; i < lanes; ++i)
        if ((moved & (1 << i)) == 0)
            out[i] = drivenSample (d, in[i], in[i - 1], logCosh[i], logCosh[i - 1]);
}

// Ladder::drive for a run whose log coshes are taken (logCosh[s] of driveGain × in[s]). From the
// second sample on, a sample's previous input and log cosh are the run's own, so the quotients go
// two at a time.
inline void driveAntiAliased (Ladder& section, const float* in, int n, const double* logCosh, float* out) noexcept
{
    const double d = section.driveGain;
    out[0] = drivenSample (d, in[0], section.previousInput, logCosh[0], section.previousLogCosh);

    const auto dd = _mm_set1_pd (d * d);
    const auto magnitude = _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffff));
    const auto same = _mm_set1_pd (kAdaaSameInput);
    const auto pairAt = [in] (int s) { return _mm_cvtps_pd (_mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (in + s)))); };
    int s = 1;

    for (; s + 2 <= n; s += 2)
    {
        const auto delta = _mm_sub_pd (pairAt (s), pairAt (s - 1));
        const auto quotient = _mm_div_pd (_mm_sub_pd (_mm_loadu_pd (logCosh + s), _mm_loadu_pd (logCosh + s - 1)), _mm_mul_pd (dd, delta));
        _mm_storel_pi (reinterpret_cast<__m64*> (out + s), _mm_cvtpd_ps (quotient));

        const auto moved = _mm_movemask_pd (_mm_cmpgt_pd (_mm_and_pd (delta, magnitude), same));
        if (moved != 3)
            redoUnmoved (moved, 2, d, in + s, logCosh + s, out + s);
    }

    for (; s < n; ++s)
        out[s] = drivenSample (d, in[s], in[s - 1], logCosh[s], logCosh[s - 1]);

    section.previousInput = in[n - 1];
    section.previousLogCosh = logCosh[n - 1];
}

// Whether the stage changes what the loop is fed; where it does not, driveLadder only keeps the
// previous input and its driven buffers are left alone.
constexpr bool drives (Ladder::DriveStage stage) noexcept
{
    return stage == Ladder::DriveStage::antiAliased || stage == Ladder::DriveStage::plain;
}

template <Ladder::DriveStage stage>
void driveLadder (std::array<Ladder, 2>& sections, const float* left, const float* right, int n, float* drivenLeft,
                  float* drivenRight) noexcept
{
    const float* inputs[2] { left, right };
    float* driven[2] { drivenLeft, drivenRight };

    for (int c = 0; c < 2; ++c)
    {
        auto& section = sections[static_cast<size_t> (c)];
        const auto* in = inputs[c];
        auto* out = driven[c];

        if constexpr (stage == Ladder::DriveStage::antiAliased)
        {
            // The log cosh of the whole run two samples at a time.
            const double d = section.driveGain;
            alignas (32) LadderLogCosh logCosh;

            for (int s = 0; s < n; s += 2)
            {
                const auto v = _mm_setr_pd (d * static_cast<double> (in[s]), d * static_cast<double> (in[std::min (s + 1, n - 1)]));
                _mm_store_pd (logCosh + s, logCoshLanes::logCosh (v));
            }

            driveAntiAliased (section, in, n, logCosh, out);
        }
        else if constexpr (stage == Ladder::DriveStage::plain)
        {
            for (int s = 0; s < n; ++s)
                out[s] = section.drive<stage> (in[s]);
        }
        else if constexpr (stage == Ladder::DriveStage::trackOnly)
            section.previousInput = in[n - 1];
    }
}

template <Ladder::DriveStage stage>
void runLadder (std::array<Ladder, 2>& sections, float* left, float* right, int count, float wet) noexcept
{
    float drivenLeft[kLadderRun], drivenRight[kLadderRun];

    for (int start = 0; start < count; start += kLadderRun)
    {
        const auto n = std::min (kLadderRun, count - start);
        driveLadder<stage> (sections, left + start, right + start, n, drivenLeft, drivenRight);

        LadderLanes lanes;
        lanes.setCoefficients (sections[0], sections[0], wet, wet);
        lanes.s1 = pairStates (sections, &Ladder::s1);
        lanes.s2 = pairStates (sections, &Ladder::s2);
        lanes.s3 = pairStates (sections, &Ladder::s3);
        lanes.s4 = pairStates (sections, &Ladder::s4);

        const auto* inLeft = drives (stage) ? drivenLeft : left + start;
        const auto* inRight = drives (stage) ? drivenRight : right + start;

        for (int s = 0; s < n; ++s)
            storePair (left + start, right + start, s,
                       lanes.step (loadPair (inLeft, inRight, s), loadPair (left + start, right + start, s)));

        storePairStates (sections, &Ladder::s1, lanes.s1);
        storePairStates (sections, &Ladder::s2, lanes.s2);
        storePairStates (sections, &Ladder::s3, lanes.s3);
        storePairStates (sections, &Ladder::s4, lanes.s4);
    }
}
} // namespace stereoSections
} // namespace tesk
