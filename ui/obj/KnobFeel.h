#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "pavra3/ui/Feel.h"

namespace tesk::ui::obj
{
// The feel of a knob for its parameter: semitone steps for frequencies, decibel steps with a
// whole-decibel grid and a 0 dB detent for levels, cent steps for tuning, ratio steps for ratios
// and positive times, travel fractions for the rest. The reset returns to the parameter's default.
pavra3::ui::Feel knobFeelFor (const juce::RangedAudioParameter& parameter);

// The help sentence under a knob's title, naming the reset click that works in this host:
// "Click to type a value. Wheel steps, Shift is fine, Ctrl-click resets." (Alt-click in Pro Tools).
juce::String valueTextHelp();
} // namespace tesk::ui::obj
