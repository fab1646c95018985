#pragma once

#include <juce_graphics/juce_graphics.h>

#include "ui/obj/KnobA.h"

// Where the pages' two common knob shapes sit, in design px: the big knob at the plate's left and
// the secondary knobs in the columns beside it. The Filter, Drive and Output pages share them.
namespace tesk::ui::pages
{
struct KnobGeometry
{
    juce::Rectangle<int> groove, knob, value, label;

    // Puts the rectangles into a knob description, centred texts and all.
    obj::KnobA::Spec& applyTo (obj::KnobA::Spec& spec) const
    {
        spec.grooveRect = groove;
        spec.knobRect = knob;
        spec.valueRect = value;
        spec.labelRect = label;
        spec.valueJustification = juce::Justification::horizontallyCentred;
        spec.labelJustification = juce::Justification::horizontallyCentred;
        return spec;
    }
};

// The big knob, its groove's top at top: a 144 px groove at x 672, the large value under it.
inline KnobGeometry heroGeometry (int top)
{
    return { { 672, top, 144, 144 }, { 688, top + 16, 112, 112 }, { 648, top + 152, 192, 32 }, { 648, top + 186, 192, 14 } };
}

// A secondary knob centred on x with its groove's top at y; the value and label lines are
// textWidth wide, centred under it.
inline KnobGeometry secondaryGeometry (int x, int y, int textWidth = 96)
{
    return { { x - 36, y, 72, 72 },
             { x - 28, y + 8, 56, 56 },
             { x - textWidth / 2, y + 74, textWidth, 16 },
             { x - textWidth / 2, y + 92, textWidth, 14 } };
}

inline constexpr float kHeroDragPixels = 300.0f;
inline constexpr float kSecondaryDragPixels = 200.0f;
inline constexpr float kHeroTickRadius = 86.0f;
} // namespace tesk::ui::pages
