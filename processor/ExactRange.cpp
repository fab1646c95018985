#include "processor/ExactRange.h"

#include <cmath>
#include <cstring>

namespace tesk
{
namespace
{
// JUCE's own mapping, step for step in single precision, so that every value a host's normalised
// value gives is the one it gave before this range existed.
float fromProportion (float start, float end, float skew, float proportion) noexcept
{
    if (! juce::approximatelyEqual (skew, 1.0f) && proportion > 0.0f)
        proportion = std::exp (std::log (proportion) / skew);
    return start + (end - start) * proportion;
}

float floatFromBits (std::uint32_t bits) noexcept
{
    float value = 0.0f;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

std::uint32_t bitsFromFloat (float value) noexcept
{
    std::uint32_t bits = 0;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

constexpr std::uint32_t kNeighbourSteps = 4;

float toProportion (float start, float end, float skew, float value) noexcept
{
    if (! (value > start))
        return 0.0f;
    if (value >= end)
        return 1.0f;

    const auto linear = (value - start) / (end - start);
    const auto guess = juce::approximatelyEqual (skew, 1.0f) ? linear : std::pow (linear, skew);
    const auto maps = [&] (float proportion) { return fromProportion (start, end, skew, proportion) == value; };

    if (maps (guess))
        return guess;

    // JUCE's inverse misses by a rounding step or two; try the neighbours, nearest first.
    const auto guessBits = bitsFromFloat (guess);
    for (std::uint32_t step = 1; step <= kNeighbourSteps; ++step)
    {
        if (maps (floatFromBits (guessBits + step)))
            return floatFromBits (guessBits + step);
        if (guessBits >= step && maps (floatFromBits (guessBits - step)))
            return floatFromBits (guessBits - step);
    }

    // Otherwise the smallest proportion that maps to the value or above. Positive floats order
    // like their bit patterns, so this halves integers.
    auto low = bitsFromFloat (0.0f);
    auto high = bitsFromFloat (1.0f);
    while (low < high)
    {
        const auto middle = low + (high - low) / 2;
        if (fromProportion (start, end, skew, floatFromBits (middle)) < value)
            low = middle + 1;
        else
            high = middle;
    }

    // A value between two that the range produces (a typed or hand-written one) keeps the guess.
    return maps (floatFromBits (low)) ? floatFromBits (low) : guess;
}
} // namespace

juce::NormalisableRange<float> makeExactRange (float min, float max, float centre)
{
    juce::NormalisableRange<float> shape (min, max);
    if (centre > 0.0f)
        shape.setSkewForCentre (centre);

    const auto skew = shape.skew;
    juce::NormalisableRange<float> range (
        min, max,
        [skew] (float start, float end, float proportion) { return fromProportion (start, end, skew, proportion); },
        [skew] (float start, float end, float value) { return toProportion (start, end, skew, value); });

    // Not used by the conversions above; kept for whatever reads a range's shape.
    range.skew = skew;
    return range;
}
} // namespace tesk
