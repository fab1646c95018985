#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Every number the editor shows for a parameter: its unit from the id, its decimals from the
// magnitude, Hz to kHz and ms to s, the words "Off" and "Flat", and a true minus sign.
namespace tesk::ui::format
{
// A formatted value: the number or word, and its unit (may be empty).
struct Shown
{
    juce::String value;
    juce::String unit;

    // "90°" and "4.0:1" take no space before the unit; everything else one.
    juce::String joined() const;
};

// U+2212, and the degree sign of phase units.
const juce::String& minusSign();
const juce::String& degreeSign();

juce::String withMinusSign (const juce::String& text);
// The other way, for typed text: every U+2212 becomes "-".
juce::String withPlainMinus (const juce::String& text);
// x with exactly that many decimals (nearest integer, halves to even, for none); never "-0".
juce::String fixed (float x, int decimals);

Shown percent (float fraction);
Shown hertzOrOff (float x, float threshold);
Shown tilt (float x);
Shown frequency (float hertz);
Shown duration (float seconds);
Shown wholeOrTenth (float x, const juce::String& unit);

// The name of a modulation destination index; "None" outside the table.
juce::String targetName (int index);

juce::String unitFor (const juce::RangedAudioParameter& parameter);
// Shown as a percentage: no unit and a continuous range within -1..2.
bool isFraction (const juce::RangedAudioParameter& parameter);
juce::String parameterText (const juce::RangedAudioParameter& parameter, float value);
} // namespace tesk::ui::format
