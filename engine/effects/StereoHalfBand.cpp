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

    const auto oddStages = coefficients.size() / 2;
    const auto evenStages = coefficients.size() - oddStages;

    Path path {};
    jassert (evenStages <= Path::maxStages);
    const auto pass = _mm_castsi128_ps (_mm_set1_epi32 (-1));
    const auto run = _mm_setzero_ps();
    for (std::size_t n = 0; n < std::min (evenStages, Path::maxStages); ++n)
    {
        const auto even = coefficients[n];
        const auto hasOdd = n < oddStages;
        const auto odd = hasOdd ? coefficients[evenStages + n] : 0.0f;
        path.alpha[n] = _mm_setr_ps (even, odd, even, odd);
        path.keep[n] = hasOdd ? run : _mm_unpacklo_ps (run, pass);
        path.state[n] = _mm_setzero_ps();
        path.stages = n + 1;
        if (hasOdd)
            path.sharedStages = n + 1;
    }
    return path;
}

void StereoHalfBand::snap (Path& path) noexcept
{
    const auto limit = _mm_set1_ps (1.0e-8f);
    const auto negative = _mm_set1_ps (-1.0e-8f);
    for (std::size_t n = 0; n < path.stages; ++n)
    {
        const auto s = path.state[n];
        path.state[n] = _mm_and_ps (s, _mm_or_ps (_mm_cmplt_ps (s, negative), _mm_cmpgt_ps (s, limit)));
    }
}

void StereoHalfBand::endBlock() noexcept
{
    snap (upPath);
    snap (downPath);
}
} // namespace tesk
