#pragma once

#include <juce_core/juce_core.h>

// Ids of the repeating parameter families; the layout, the engine binding and the editor must all
// build the same strings.
juce::String oscParamId (int number, const char* suffix);
juce::String fltParamId (int number, const char* suffix);
juce::String envParamId (int number, const char* suffix);
juce::String lfoParamId (int number, const char* suffix);
juce::String modDepthParamId (int slot);
