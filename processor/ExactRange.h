#pragma once

#include <juce_core/juce_core.h>

namespace tesk
{
// The range of a float parameter, skewed like JUCE's own so that centre sits at normalised 0.5
// (linear for a centre of 0 or below), whose normalised form always maps back to the same value:
// for every value v the range can produce, convertFrom0to1 (convertTo0to1 (v)) == v. A parameter
// keeps its value in its own units, and a value read back from a saved state is then saved again
// digit for digit instead of drifting through the normalised round trip.
juce::NormalisableRange<float> makeExactRange (float min, float max, float centre);
} // namespace tesk
