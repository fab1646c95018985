/*
 * Joins a family prefix, an unpadded number and a suffix: oscParamId (2, "Level") gives
 * "osc2Level" and modDepthParamId (7) gives "mod7Depth". Numbers are not checked.
 */
#include "processor/ParameterIds.h"

juce::String oscParamId (int number, const char* suffix) { return "osc" + juce::String (number) + suffix; }
juce::String fltParamId (int number, const char* suffix) { return "flt" + juce::String (number) + suffix; }
juce::String envParamId (int number, const char* suffix) { return "env" + juce::String (number) + suffix; }
juce::String lfoParamId (int number, const char* suffix) { return "lfo" + juce::String (number) + suffix; }
juce::String modDepthParamId (int slot) { return "mod" + juce::String (slot) + "Depth"; }
