#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/frame/PagePlate.h"
#include "ui/glass/GlassWave.h"
#include "ui/obj/Animated.h"
#include "ui/obj/KnobA.h"
#include "ui/obj/SlideSelector.h"
#include "ui/obj/SwitchKey.h"
#include "ui/obj/WordTabs.h"
#include "ui/pages/source/SampleLoader.h"
#include "ui/pages/source/SourceKnobs.h"

class TeskAudioProcessor;

namespace tesk::ui::pages
{
// The page of the three oscillators: tabs choose the oscillator and its view (Sound, Unison,
// Pitch); each oscillator has its own controls for every engine, built once, and only the shown
// oscillator's controls of the chosen view and its engine are visible. Samples are dropped on the
// page or loaded with its Load word; reading one runs on a worker while the page says so.
// Message thread only.
class SourcePage : public frame::PagePlate,
                   public juce::FileDragAndDropTarget
{
public:
    using Kind = source::Kind;
    class TablePicker;

    // A clickable word of the page.
    class ActWord : public juce::Component,
                    public juce::SettableTooltipClient
    {
    public:
        ActWord (juce::String word, juce::Rectangle<int> rect);

        void paint (juce::Graphics&) override;
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;

        const juce::String text;
        const juce::Rectangle<int> designRect;
        bool hover = false;
        std::function<void()> onClick;
    };

    struct Control
    {
        std::unique_ptr<juce::Component> widget;
        juce::Rectangle<int> rect;
        int view = 0;
        int engine = -1;
    };

    struct OscControls
    {
        std::vector<Control> controls;
        TablePicker* picker = nullptr;
    };

    explicit SourcePage (TeskAudioProcessor& processor);
    ~SourcePage() override;

    void pageShown() override { refresh(); }
    bool tick (float elapsedMs) override;
    void finishAnimations() override;
    void setKnobsLit (bool lit) override;
    juce::Component* glassView() override { return &wave; }

    void resized() override;
    void paint (juce::Graphics&) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    void updateVisibility();
    void syncOsc();
    void refresh();
    int currentEngine() const;

    // Starts reading a file into the shown oscillator; it is installed when read.
    void loadSample (const juce::String& path);
    void openChooser();
    void clearSample();

    int shownOsc() const noexcept { return oscTabs.getSelected(); }
    const OscControls& controlsOf (int osc) const { return oscs[static_cast<size_t> (juce::jlimit (0, 2, osc))]; }
    // The shown oscillator's widget of that parameter suffix (or action word), null when none.
    juce::Component* find (int osc, const juce::String& suffixOrWord) const;
    const source::SampleLoader& getLoader() const noexcept { return loader; }

    // The status words of the Sample view and their colour, as paint draws them.
    juce::String sampleStatus (juce::Colour& colour) const;

    // What the editor last told the knobs.
    bool knobsLit = true;

    obj::KnobA::Spec knob (int osc, const char* suffix, const char* label, obj::KnobA::Size size, int x, int y,
                           Kind kind, const char* tooltip) const;

private:
    void build (int osc);
    obj::SlideSelector& add (int osc, int view, int engine, obj::SlideSelector::Spec spec);
    obj::SwitchKey& add (int osc, int view, int engine, obj::SwitchKey::Spec spec);
    obj::KnobA& add (int osc, int view, int engine, const obj::KnobA::Spec& spec);
    obj::KnobA& add (int osc, int view, int engine, obj::KnobA::Spec&& spec);
    void addControl (int osc, std::unique_ptr<juce::Component> widget, juce::Rectangle<int> rect, int view, int engine);
    void sampleReady (source::PreparedSample prepared);
    void switchToSample (int osc);
    void tellHostStateChanged();
    juce::Rectangle<int> onPage (juce::Rectangle<int> design) const;
    void syncLoading();

    TeskAudioProcessor& processor;
    obj::WordTabs oscTabs;
    obj::WordTabs viewTabs;
    std::array<OscControls, 3> oscs;
    std::vector<obj::Animated*> animated;
    std::vector<obj::KnobA*> knobs;
    glass::GlassWave wave;
    std::unique_ptr<juce::FileChooser> chooser;
    int lastEngine = -1;
    source::SampleLoader loader;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SourcePage)
};
} // namespace tesk::ui::pages
