#pragma once

#include <functional>

#include <juce_core/juce_core.h>

// The unit a float parameter's value text shows. It is derived from the id rather than stored, so
// a new parameter picks up its unit from its name.
enum class UnitKind : int
{
    hertz = 0,
    decibels = 1,
    cents = 2,
    seconds = 3,
    milliseconds = 4,
    plain = 5
};

UnitKind unitKindOf (const juce::String& parameterId);

// The value-to-text function a float parameter hands to hosts. The length argument is ignored.
std::function<juce::String (float, int)> makeValueText (const juce::String& parameterId);
