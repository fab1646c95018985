#pragma once

#include <limits>
#include <optional>

#include <juce_core/juce_core.h>

// The text-to-value functions of the pages' knobs.
namespace tesk::ui::format
{
inline constexpr float kNoOffValue = std::numeric_limits<float>::quiet_NaN();

// A typed number with an optional unit ("2k", "2 kHz", "300ms", "-3 dB", "50%", "90°"), the words
// "off", "flat" and "0 off" for the off value, and "Dark"/"Bright" before a tilt. In percent mode
// a number above 1 or one with "%" is a percentage. None for anything else, or outside [lo, hi].
std::optional<float> parseTyped (const juce::String& text, float lo, float hi, bool percent,
                                 float offValue = kNoOffValue);

// A percentage knob's parse: 0 to 1, "50", "50%" and "0.5" alike.
std::optional<float> parsePercent (const juce::String& text);
} // namespace tesk::ui::format
