/*
 * Sets up and tunes the five filters that split() runs for each sample. prepare gives each filter
 * its type, and setCrossovers then places two of them at the lower corner and three at the upper.
 * The all-pass must follow the upper corner, or the low band would fall out of phase with the
 * other two.
 */
#include "engine/effects/MultibandSplit.h"

#include <algorithm>

namespace tesk
{
void MultibandSplit::prepare (double sampleRate, int maxBlock)
{
    using Type = juce::dsp::LinkwitzRileyFilterType;
    const juce::dsp::ProcessSpec spec { sampleRate, static_cast<juce::uint32> (std::max (1, maxBlock)), 2 };
    // Listed in the order of the Role enum, which indexes the filters everywhere else.
    const Type types[] { Type::lowpass, Type::highpass, Type::lowpass, Type::highpass, Type::allpass };

    for (size_t i = 0; i < ottSplit.size(); ++i)
    {
        ottSplit[i].prepare (spec);
        ottSplit[i].setType (types[i]);
    }
}

void MultibandSplit::setCrossovers (float f1, float f2) noexcept
{
    const auto low = std::clamp (f1, 20.0f, 20000.0f);
    // The upper corner stays at least 20 Hz above the lower: 100 and 110 Hz become 100 and 120 Hz.
    const auto high = f2 < low + 20.0f ? low + 20.0f : std::min (f2, 20000.0f);

    ottSplit[lowPass1].setCutoffFrequency (low);
    ottSplit[highPass1].setCutoffFrequency (low);
    ottSplit[lowPass2].setCutoffFrequency (high);
    ottSplit[highPass2].setCutoffFrequency (high);
    ottSplit[allPass2].setCutoffFrequency (high);
}

void MultibandSplit::reset() noexcept
{
    for (auto& f : ottSplit)
        f.reset();
}

void MultibandSplit::snapToZero() noexcept
{
    for (auto& f : ottSplit)
        f.snapToZero();
}
} // namespace tesk
