#pragma once

#include "ui/frame/MacroRow.h"
#include "ui/frame/PagePlate.h"

class TeskAudioProcessor;

namespace tesk::ui::glass
{
// The Play page: the whole body between the rail and the key bed, with no glass window and no sill
// around it. It reads the frame's macro row for the macros it shows.
class GlassPage : public frame::PagePlate
{
public:
    GlassPage (TeskAudioProcessor& processorToUse, frame::MacroRow& macros) : processor (processorToUse), macroRow (macros)
    {
        setVisible (false);
        setTitle ("Play");
        setInterceptsMouseClicks (false, true);
    }

    bool hidesGlassWindow() const override { return true; }
    juce::Rectangle<int> plateBounds (const frame::Layout& l) const override { return l.plate; }

    void pageShown() override {}
    bool tick (float) override { return false; }
    void finishAnimations() override {}
    void setKnobsLit (bool lit) override { knobsLit = lit; }

    // After a sound change: the macros' names and values are read again.
    void refreshMacros() { macroRow.refresh(); }

    bool knobsLit = true;

private:
    TeskAudioProcessor& processor;
    frame::MacroRow& macroRow;
};
} // namespace tesk::ui::glass
