/*
 * Turns base-rate stereo frames into pairs at twice the rate and back, running two chains of
 * all-pass stages side by side in one SIMD register. The constructor has makePath lay out each
 * design as per-stage coefficients, masks and zeroed states, and pickRunner stores the loop that
 * fits its stage counts. upFrames and downFrames filter through that stored pointer, and endBlock
 * clears tiny leftovers between blocks. States carry over from call to call, so frames must arrive
 * in order and one object serves one stereo stream.
 */
#include "engine/effects/StereoHalfBand.h"

#include <algorithm>
#include <vector>

#include <emmintrin.h>

#include <juce_dsp/juce_dsp.h>

namespace tesk
{
StereoHalfBand::StereoHalfBand()
    // The library's maximum-quality first stage: transition 0.05 and -90 dB up, 0.06 and -75 dB down.
    : upPath (makePath (0.05f, -90.0f)), downPath (makePath (0.06f, -75.0f))
{
}

StereoHalfBand::Path StereoHalfBand::makePath (float transitionWidth, float stopbandDb)
{
    const auto design = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (transitionWidth, stopbandDb);

    // The library's order: every direct-path section, then the delayed path's past its pure delay;
    // the first half (rounded up) runs on the even samples, the rest on the odd ones.
    std::vector<float> coefficients;
    for (int i = 0; i < design.directPath.size(); ++i)
        coefficients.push_back (design.directPath.getObjectPointer (i)->coefficients[0]);
    for (int i = 1; i < design.delayedPath.size(); ++i)
        coefficients.push_back (design.delayedPath.getObjectPointer (i)->coefficients[0]);

    // Seven coefficients give 4 even and 3 odd stages: indices 0 to 3 are the even chain, 4 to 6
    // the odd one. The even chain is therefore never the shorter, and only odd lanes ever need
    // passing by.
    const auto oddStages = coefficients.size() / 2;
    const auto evenStages = coefficients.size() - oddStages;

    Path path {};
    jassert (evenStages <= Path::maxStages);
    // All bits set, which is a NaN as a float, so this may only be used as a bit mask and never in
    // arithmetic.
    const auto pass = _mm_castsi128_ps (_mm_set1_epi32 (-1));
    const auto run = _mm_setzero_ps();
    for (std::size_t n = 0; n < std::min (evenStages, Path::maxStages); ++n)
    {
        const auto even = coefficients[n];
        const auto hasOdd = n < oddStages;
        const auto odd = hasOdd ? coefficients[evenStages + n] : 0.0f;
        path.alpha[n] = _mm_setr_ps (even, odd, even, odd);
        // The unpack interleaves to { run, pass, run, pass }, which holds back just the two odd
        // lanes.
        path.keep[n] = hasOdd ? run : _mm_unpacklo_ps (run, pass);
        path.state[n] = _mm_setzero_ps();
        path.stages = n + 1;
        if (hasOdd)
            path.sharedStages = n + 1;
    }
    pickRunner (path);
    return path;
}

template <std::size_t stages, std::size_t sharedStages>
void StereoHalfBand::runFixed (Path& path, __m128* x, int frames) noexcept
{
    // Local copies let the compiler keep the states in registers; worked on through path, they
    // might alias x and need storing at each sample. They have to be written back after the loop.
    __m128 alpha[stages], keep[stages], state[stages];
    for (std::size_t n = 0; n < stages; ++n)
    {
        alpha[n] = path.alpha[n];
        keep[n] = path.keep[n];
        state[n] = path.state[n];
    }

    for (int i = 0; i < frames; ++i)
    {
        auto v = x[i];
#pragma GCC unroll 16
        for (std::size_t n = 0; n < sharedStages; ++n)
        {
            // One first-order all-pass step with a single state: out = a * v + s, then s = v - a *
            // out. The new state needs the finished output, so the order matters.
            const auto out = _mm_add_ps (_mm_mul_ps (alpha[n], v), state[n]);
            state[n] = _mm_sub_ps (v, _mm_mul_ps (alpha[n], out));
            v = out;
        }
#pragma GCC unroll 16
        for (std::size_t n = sharedStages; n < stages; ++n)
        {
            const auto out = _mm_add_ps (_mm_mul_ps (alpha[n], v), state[n]);
            const auto next = _mm_sub_ps (v, _mm_mul_ps (alpha[n], out));
            // Where keep is set, the lane retains its old state and, below, its input, so the
            // missing stage acts as a plain wire.
            state[n] = _mm_or_ps (_mm_and_ps (keep[n], state[n]), _mm_andnot_ps (keep[n], next));
            v = _mm_or_ps (_mm_and_ps (keep[n], v), _mm_andnot_ps (keep[n], out));
        }
        x[i] = v;
    }

    for (std::size_t n = 0; n < stages; ++n)
        path.state[n] = state[n];
}

void StereoHalfBand::runAny (Path& path, __m128* x, int frames) noexcept
{
    for (int i = 0; i < frames; ++i)
        x[i] = run (path, x[i]);
}

// The designs in use have three or four stages a path; others take the general loop.
void StereoHalfBand::pickRunner (Path& path) noexcept
{
    // The general loop is the default, so the pointer is valid for whatever counts a design
    // yields. A fixed runner must match both counts exactly, as it reads them from its template
    // arguments and not from path.
    path.runFrames = runAny;
    if (path.stages == 3 && path.sharedStages == 3)
        path.runFrames = runFixed<3, 3>;
    else if (path.stages == 4 && path.sharedStages == 3)
        path.runFrames = runFixed<4, 3>;
    else if (path.stages == 4 && path.sharedStages == 4)
        path.runFrames = runFixed<4, 4>;
    else if (path.stages == 5 && path.sharedStages == 4)
        path.runFrames = runFixed<5, 4>;
}

void StereoHalfBand::upFrames (const float* left, const float* right, int frames, __m128* out) noexcept
{
    // Both paths take the same base-rate sample; out then serves as input and output of the
    // in-place filter.
    for (int i = 0; i < frames; ++i)
        out[i] = _mm_setr_ps (left[i], left[i], right[i], right[i]);
    upPath.runFrames (upPath, out, frames);
}

void StereoHalfBand::downFrames (__m128* pairs, int frames, float* left, float* right) noexcept
{
    downPath.runFrames (downPath, pairs, frames);
    for (int i = 0; i < frames; ++i)
    {
        alignas (16) float lanes[4];
        _mm_store_ps (lanes, pairs[i]);
        // The even path's output is averaged with the odd path's from one frame earlier, which
        // supplies the pure delay makePath left out. The delay is shared with down(), so both
        // forms can continue the same stream.
        left[i] = (delayed[0] + lanes[0]) * 0.5f;
        right[i] = (delayed[1] + lanes[2]) * 0.5f;
        delayed[0] = lanes[1];
        delayed[1] = lanes[3];
    }
}

void StereoHalfBand::snap (Path& path) noexcept
{
    const auto limit = _mm_set1_ps (1.0e-8f);
    const auto negative = _mm_set1_ps (-1.0e-8f);
    for (std::size_t n = 0; n < path.stages; ++n)
    {
        const auto s = path.state[n];
        // The comparison mask keeps a state only if it lies strictly outside ±1e-8. A NaN fails
        // both comparisons and so becomes zero too.
        path.state[n] = _mm_and_ps (s, _mm_or_ps (_mm_cmplt_ps (s, negative), _mm_cmpgt_ps (s, limit)));
    }
}

void StereoHalfBand::endBlock() noexcept
{
    snap (upPath);
    snap (downPath);
}
} // namespace tesk
