/*
 * Builds the lens and the four macro knobs, and keeps the knobs in step with the captions and
 * routes held by the macro row. The row is read, never changed, and must outlive the page because
 * the knobs' text functions point to it. The tick drives the lens animation, while refreshMacros
 * must be called when names or routes change.
 */
#include "ui/glass/GlassPage.h"

#include "processor/TeskAudioProcessor.h"
#include "ui/obj/ParseTyped.h"
#include "ui/pages/PlaceOnPlate.h"

namespace tesk::ui::glass
{
GlassPage::GlassPage (TeskAudioProcessor& processorToUse, frame::MacroRow& macros)
    : processor (processorToUse), macroRow (macros), lens (processorToUse)
{
    setVisible (false);
    setTitle ("Play");
    // Clicks on the empty page fall through to whatever lies behind it; the lens and knobs still
    // receive theirs.
    setInterceptsMouseClicks (false, true);
    addAndMakeVisible (lens);

    for (int i = 0; i < kMacros; ++i)
    {
        auto& knob = knobs[static_cast<size_t> (i)];
        knob = std::make_unique<obj::KnobA> (processor.parameters, macroSpec (i));
        addAndMakeVisible (*knob);
    }

    refreshMacros();
}

GlassPage::~GlassPage()
{
    for (auto k = knobs.rbegin(); k != knobs.rend(); ++k)
        k->reset();
}

obj::KnobA::Spec GlassPage::macroSpec (int i) const
{
    const auto number = juce::String (i + 1);
    // Even i goes left and odd i right, with the first two on the upper row: macro 3 (i = 2) sits
    // at (128, 454). Both columns are 440 px from the centre line at x = 640.
    const auto x = i % 2 == 0 ? 128 : 1008;
    const auto y = i < 2 ? 220 : 454;

    obj::KnobA::Spec spec;
    spec.paramId = "macro" + number;
    spec.label = macroRow.caption (i);
    spec.tooltip = "Macro " + number
                   + "\nOne knob that moves everything the sound routes to it, 0 to 100 %. Names come from the preset; "
                     "route it on the Motion page.";
    spec.size = obj::KnobA::Size::Hero;
    spec.grooveRect = { x, y, 144, 144 };
    spec.knobRect = { x + 16, y + 16, 112, 112 };
    spec.labelRect = { x - 38, y - 26, 220, 16 };
    spec.valueRect = { x - 38, y + 154, 220, 16 };
    spec.labelFontSize = 14.0f;
    spec.labelColour = 0xFFC4CAD3;
    spec.dragPixels = 260.0f;
    spec.valueGlow = 0.7f;

    // Asked at every call: a route added since the last refresh reads as a percentage at once.
    auto* row = &macroRow;
    spec.text = [row, i] (float value) -> format::Shown
    {
        if (row->isRouted (i))
            return format::percent (value);
        return { "Not assigned", {} };
    };
    spec.parse = [] (const juce::String& text) { return format::parsePercent (text); };
    return spec;
}

void GlassPage::refreshMacros()
{
    for (int i = 0; i < kMacros; ++i)
    {
        auto& k = *knobs[static_cast<size_t> (i)];
        const auto idx = static_cast<size_t> (i);

        const auto caption = macroRow.caption (i);
        if (caption != k.getSpec().label)
            k.setLabel (caption);

        // The knob's value is unchanged when a route comes or goes, but its text isn't, so the
        // value label needs its own repaint.
        const auto r = macroRow.isRouted (i);
        if (r != routed[idx])
        {
            routed[idx] = r;
            k.valueText.repaint();
        }

        // Tested apart from routed, which starts out true without regard to the knob's own inert
        // flag.
        if (k.inert != ! r)
        {
            k.inert = ! r;
            k.repaint();
        }
    }
}

void GlassPage::pageShown()
{
    lens.repaint();
}

bool GlassPage::tick (float elapsedMs)
{
    // Repaints only when the lens reports a change; the return value is false either way.
    if (lens.advance (elapsedMs))
        lens.repaint();
    return false;
}

void GlassPage::finishAnimations()
{
    lens.settle();
}

void GlassPage::setKnobsLit (bool lit)
{
    knobsLit = lit;
    for (auto& k : knobs)
        k->setSounding (lit);
}

void GlassPage::resized()
{
    pages::placeOnPlate (*this, lens, lensRect());
    for (auto& k : knobs)
        pages::placeOnPlate (*this, *k, k->designBounds);
}
} // namespace tesk::ui::glass
