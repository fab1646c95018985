#pragma once

#include <array>

#include <juce_dsp/juce_dsp.h>

namespace tesk
{
// Three bands from two Linkwitz-Riley crossovers. The low band also passes the upper crossover's
// all-pass, so the three bands share one phase response and sum back to a flat magnitude.
class MultibandSplit
{
public:
    enum Role { lowPass1, highPass1, lowPass2, highPass2, allPass2 };

    void prepare (double sampleRate, int maxBlock);
    void setCrossovers (float f1, float f2) noexcept;
    void reset() noexcept;
    void snapToZero() noexcept;

    // One sample of one channel into its low, mid and high bands.
    void split (int channel, float x, float& low, float& mid, float& high) noexcept
    {
        const auto rest = ottSplit[highPass1].processSample (channel, x);
        low = ottSplit[allPass2].processSample (channel, ottSplit[lowPass1].processSample (channel, x));
        mid = ottSplit[lowPass2].processSample (channel, rest);
        high = ottSplit[highPass2].processSample (channel, rest);
    }

    std::array<juce::dsp::LinkwitzRileyFilter<float>, 5> ottSplit;
};
} // namespace tesk
