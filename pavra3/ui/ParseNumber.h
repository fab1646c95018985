#pragma once

#include <optional>

#include <juce_core/juce_core.h>

namespace pavra3::ui
{
// The whole text as a plain decimal number: an optional sign, digits with an optional point and
// an optional exponent, read the same in every locale. Nothing else: no hex, no "inf" or "nan",
// no spaces, no trailing characters.
std::optional<double> parseDecimal (const juce::String& text);

// The length of the longest start of the text that reads as such a number; 0 when none does.
int decimalPrefixLength (const juce::String& text);

// A typed value: surrounding spaces dropped, then the unit when the text ends with it (any
// case), then the rest must be a finite decimal number within the float range.
std::optional<float> parseNumber (const juce::String& text, const juce::String& unit);
} // namespace pavra3::ui
