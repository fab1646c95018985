#pragma once

#include <memory>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/frame/PagePlate.h"
#include "ui/obj/Animated.h"
#include "ui/obj/IndexDial.h"
#include "ui/obj/KnobA.h"
#include "ui/obj/SlideSelector.h"
#include "ui/obj/SwitchKey.h"
#include "ui/obj/WordTabs.h"

class TeskAudioProcessor;

namespace tesk::ui::pages::output
{
// A page of word tabs over a few views of controls, each control built once and kept with the
// design rectangle it reported, only the chosen view's controls visible. The Output and Voice
// pages are built this way; each says what its refresh does. Message thread only.
class ViewedPage : public frame::PagePlate
{
public:
    struct Entry
    {
        std::unique_ptr<juce::Component> widget;
        juce::Rectangle<int> rect;
    };

    ViewedPage (TeskAudioProcessor& processor, const juce::String& title, int viewCount, juce::StringArray words,
                juce::Rectangle<int> tabsRect, const juce::String& tabsTooltip);
    ~ViewedPage() override;

    // Captions and dimming from the parameters as they are now.
    virtual void refresh() = 0;

    void setView (int view);
    int getShownView() const noexcept { return shownView; }
    obj::WordTabs& getTabs() noexcept { return tabs; }
    const std::vector<Entry>& controlsOf (int view) const;
    // The control bound to that parameter id, in whichever view; null when none.
    juce::Component* find (const juce::String& paramId) const;
    template <typename W>
    W* findAs (const juce::String& paramId) const { return dynamic_cast<W*> (find (paramId)); }

    void pageShown() override { refresh(); }
    bool tick (float elapsedMs) override;
    void finishAnimations() override;
    void setKnobsLit (bool lit) override;
    void resized() override;

    // A design rectangle in the page's pixels, at least 1 px wide and high.
    juce::Rectangle<int> onPage (juce::Rectangle<int> design) const;

protected:
    obj::SwitchKey& add (int view, obj::SwitchKey::Spec spec);
    obj::KnobA& add (int view, obj::KnobA::Spec spec);
    obj::SlideSelector& add (int view, obj::SlideSelector::Spec spec);
    obj::IndexDial& addDial (int view, obj::IndexDial::Spec spec);
    void addEntry (int view, std::unique_ptr<juce::Component> widget, juce::Rectangle<int> rect);

    // Dims every control of the view when off (alpha 0.6, knobs and dials inactive).
    void dimView (int view, bool on);
    // A caption in the page's caption face, left-aligned in its design rectangle.
    void drawCaption (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> design,
                      juce::uint32 colour = 0xFFC4CAD3u, float size = 12.0f) const;

    TeskAudioProcessor& processor;
    obj::WordTabs tabs;
    std::vector<std::vector<Entry>> views;
    std::vector<obj::Animated*> animated;
    std::vector<obj::KnobA*> knobs;
    int shownView = 0;
    // Whether a selector's change refreshes the page.
    bool selectorsRefresh = true;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ViewedPage)
};
} // namespace tesk::ui::pages::output
