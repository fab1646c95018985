#pragma once

#include <array>
#include <memory>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

#include "ui/frame/PagePlate.h"
#include "ui/glass/GlassFilter.h"
#include "ui/obj/Animated.h"
#include "ui/obj/IndexDial.h"
#include "ui/obj/KnobA.h"
#include "ui/obj/SlideSelector.h"
#include "ui/obj/SwitchKey.h"
#include "ui/obj/WordTabs.h"

class TeskAudioProcessor;

namespace tesk::ui::pages
{
// The two voice filters: tabs choose which one the plate shows, and of that filter only the
// controls of its model family (SVF, Ladder, Comb and Formant share one set, the Glass resonator
// has its own). The routing selector and, for Split, the balance sit beside the tabs.
class FilterPage : public frame::PagePlate
{
    TeskAudioProcessor& processor;

public:
    explicit FilterPage (TeskAudioProcessor& processor);
    ~FilterPage() override;

    struct FilterControls
    {
        std::unique_ptr<obj::SwitchKey> onKey, followsNoteKey;
        std::unique_ptr<obj::IndexDial> modelDial;
        std::unique_ptr<obj::SlideSelector> slopeSelector;
        std::vector<std::unique_ptr<obj::KnobA>> knobs;
        std::vector<obj::KnobA*> otherModelKnobs, glassKnobs;
    };

    static obj::KnobA::Spec secondary (const juce::String& paramId, const char* label, int x, int y, const char* tooltip);

    // The model of filter 0 or 1, as its index in SVF, Ladder, Comb, Formant, Glass.
    int modelIndex (int filter) const;
    void showFilter (int index);
    void refresh();

    int getShownFilter() const noexcept { return shownFilter; }
    const FilterControls& controlsOf (int filter) const { return filters[static_cast<size_t> (juce::jlimit (0, 1, filter))]; }
    // The filter's knob on "flt" + N + suffix, or null.
    obj::KnobA* findKnob (int filter, const juce::String& suffix) const;

    void pageShown() override { refresh(); }
    bool tick (float elapsedMs) override;
    void finishAnimations() override;
    void setKnobsLit (bool lit) override;
    juce::Component* glassView() override { return &glass; }

    void resized() override;
    void paint (juce::Graphics& g) override;

    obj::WordTabs tabs;
    std::unique_ptr<obj::SlideSelector> routingSelector;
    std::unique_ptr<obj::KnobA> balanceKnob;

private:
    void build (int filter);
    obj::KnobA& addKnob (FilterControls& controls, obj::KnobA::Spec spec, bool forGlass, bool forOthers);
    juce::Rectangle<int> onPlate (juce::Rectangle<int> design) const;

    std::unique_ptr<juce::ParameterAttachment> routingAttachment;
    std::array<FilterControls, 2> filters;
    std::vector<obj::Animated*> animated;

public:
    glass::GlassFilter glass;

private:
    std::array<std::unique_ptr<juce::ParameterAttachment>, 2> modelAttachments;
    int shownFilter = 0;
    bool built = false; // callbacks that fire while the page is still being built wait for it
};
} // namespace tesk::ui::pages
