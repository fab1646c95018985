#pragma once

#include <functional>

#include "ui/obj/Format.h"
#include "ui/obj/PlainValueEntry.h"

namespace tesk::ui::obj
{
// The value under a knob: its number and unit in two sizes and colours (or the big layout of the
// performance knobs), an underline while hovered or focused, and the exact-value box underneath.
class ValueText : public tesk::ui::PlainValueEntry
{
public:
    ValueText (juce::RangedAudioParameter& shownParameter, morvane::GuardedUndo* undoGuard);

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The knob's text for a value; without one the entry's own text is shown.
    std::function<format::Shown (float)> shown;
    float valueSize = 13.0f;
    float unitSize = 11.0f;
    bool big = false;
    juce::uint32 valueColour = 0xFFF2F5F8u;
    juce::uint32 unitColour = 0xFF828A96u;

    // Where the text was last drawn, for the underline (and for tests).
    float textX = 0.0f;
    float textWidth = 0.0f;
};
} // namespace tesk::ui::obj
