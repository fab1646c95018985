#pragma once

#include <functional>
#include <optional>

#include <juce_audio_processors/juce_audio_processors.h>

#include "ui/obj/Format.h"
#include "ui/obj/KnobA.h"

namespace tesk::ui::pages::source
{
// How an oscillator knob shows its value and reads a typed one.
enum class Kind : int
{
    Percent = 0,
    Whole = 1,
    Choice = 2,
    Semitones = 3,
    Cents = 4,
    Pan = 5,
    Degrees = 6
};

// The value text and typed entry of a knob of that kind on the parameter. A range that starts
// below 0 makes whole numbers, semitones and cents signed.
std::function<format::Shown (float)> valueTextFor (Kind kind, const juce::RangedAudioParameter& parameter);
std::function<std::optional<float> (const juce::String&)> typedEntryFor (Kind kind,
                                                                         const juce::RangedAudioParameter& parameter);

// The whole description of an oscillator knob: the hero geometry for Hero (x and y unused), the
// secondary geometry centred on x otherwise, with the kind's text, entry and detent.
obj::KnobA::Spec oscKnobSpec (const juce::AudioProcessorValueTreeState& tree, const juce::String& paramId,
                              const juce::String& label, obj::KnobA::Size size, int x, int y, Kind kind,
                              const juce::String& tooltip);
} // namespace tesk::ui::pages::source
