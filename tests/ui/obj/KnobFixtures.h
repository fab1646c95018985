/*
 * Builds a complete knob description for one of four sizes, so that a test needs only a parameter
 * id, a label and a corner. Each rectangle is an offset from that corner, and a caller may still
 * change the returned spec before it makes a knob from it.
 */
#pragma once

#include "ui/obj/Format.h"
#include "ui/obj/KnobA.h"
#include "ui/obj/ParseTyped.h"

// The pages' four knob geometries, as knob descriptions placed with their groove's corner at (x, y).
namespace tesk::test
{
using tesk::ui::obj::KnobA;

inline KnobA::Spec knobSpec (KnobA::Size size, const char* id, const char* label, int x, int y)
{
    KnobA::Spec s;
    s.paramId = id;
    s.label = label;
    s.tooltip = juce::String (label) + "\nA knob of the tests.";
    s.size = size;
    s.text = [] (float v) { return tesk::ui::format::percent (v); };
    s.parse = [] (const juce::String& t) { return tesk::ui::format::parsePercent (t); };

    // A size without a case here would keep the rectangles that Spec starts with.
    switch (size)
    {
        case KnobA::Size::Hero:
            s.grooveRect = { x, y, 144, 144 };
            s.knobRect = { x + 16, y + 16, 112, 112 };
            // Centred under the groove, with 24 px over on each side: 24 + 144 + 24 = 192.
            s.valueRect = { x - 24, y + 152, 192, 32 };
            s.labelRect = { x - 24, y + 186, 192, 14 };
            s.bigValue = true;
            s.dragPixels = 300.0f;
            s.tickRadius = 86.0f;
            break;
        case KnobA::Size::Macro:
            s.grooveRect = { x, y, 96, 96 };
            s.knobRect = { x + 8, y + 8, 80, 80 };
            s.valueRect = { x - 12, y + 98, 120, 16 };
            s.labelRect = { x - 12, y + 116, 120, 14 };
            s.dragPixels = 220.0f;
            break;
        // Sets no dragPixels, so this size keeps the drag distance that Spec starts with.
        case KnobA::Size::Secondary:
            s.grooveRect = { x, y, 72, 72 };
            s.knobRect = { x + 8, y + 8, 56, 56 };
            s.valueRect = { x - 12, y + 74, 96, 16 };
            s.labelRect = { x - 12, y + 92, 96, 14 };
            break;
        case KnobA::Size::Small:
            s.grooveRect = { x, y, 54, 54 };
            s.knobRect = { x + 7, y + 7, 40, 40 };
            // Beside the 54 px groove with a 6 px gap, not under it, hence the left justification.
            s.valueRect = { x + 60, y + 8, 96, 16 };
            s.labelRect = { x + 60, y + 26, 96, 14 };
            s.valueJustification = juce::Justification::left;
            s.labelJustification = juce::Justification::left;
            s.dragPixels = 160.0f;
            break;
    }

    return s;
}
} // namespace tesk::test
