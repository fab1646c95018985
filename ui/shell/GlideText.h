#pragma once

#include <optional>

#include <juce_core/juce_core.h>

namespace tesk::ui
{
// A typed Glide time in seconds: "off"; a plain number with "ms" or "s" after it (spaces allowed
// between); or a bare number, in seconds up to 5 and in milliseconds above. None for anything that
// is not such a number, or a time outside 0 to 5 s.
std::optional<float> parseGlideTime (const juce::String& typed);
} // namespace tesk::ui
