#pragma once

#include <array>
#include <memory>

#include "ui/frame/MacroRow.h"
#include "ui/frame/PagePlate.h"
#include "ui/glass/LensView.h"
#include "ui/obj/KnobA.h"

class TeskAudioProcessor;

namespace tesk::ui::glass
{
// The Play page: the live lens large in the middle of the body and the four macro knobs around
// it, two on each side. While it is current the frame hides the glass window, the sill and the
// macro row, whose names and routes the page reads.
class GlassPage : public frame::PagePlate
{
public:
    static constexpr int kMacros = 4;

    GlassPage (TeskAudioProcessor& processor, frame::MacroRow& macros);
    ~GlassPage() override;

    obj::KnobA::Spec macroSpec (int i) const;
    // Captions and the not-in-use look of unrouted macros, brought up to date; repaints only changes.
    void refreshMacros();

    bool hidesGlassLens() const override { return false; }
    bool hidesGlassWindow() const override { return true; }
    bool hidesSill() const override { return false; }
    juce::Rectangle<int> plateBounds (const frame::Layout& l) const override { return l.plate; }

    void pageShown() override;
    void pageHidden() override {}
    bool tick (float elapsedMs) override;
    void finishAnimations() override;
    void setKnobsLit (bool lit) override;
    juce::Component* glassView() override { return nullptr; }

    void resized() override;
    void paint (juce::Graphics&) override {}

    LensView& getLens() noexcept { return lens; }
    // What setKnobsLit last passed on.
    bool knobsLit = true;
    obj::KnobA& getKnob (int i) noexcept { return *knobs[static_cast<size_t> (juce::jlimit (0, kMacros - 1, i))]; }

    // The lens's design rectangle: a 528 px square centred on (640, 408).
    static juce::Rectangle<int> lensRect() { return { 376, 144, 528, 528 }; }

private:
    TeskAudioProcessor& processor;
    frame::MacroRow& macroRow;
    LensView lens;
    std::array<std::unique_ptr<obj::KnobA>, kMacros> knobs;
    std::array<bool, kMacros> routed { true, true, true, true };
};
} // namespace tesk::ui::glass
