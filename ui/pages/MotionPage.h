#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/frame/PagePlate.h"
#include "ui/glass/GlassShape.h"
#include "ui/obj/Animated.h"
#include "ui/obj/KnobA.h"
#include "ui/obj/SwitchKey.h"
#include "ui/obj/WordTabs.h"

class TeskAudioProcessor;

namespace tesk::ui::pages
{
// The page of what moves a sound over time: three views (the four envelopes, the four LFOs, and
// the matrix of 48 routes shown eight at a time). Every envelope and LFO control is built once and
// only the chosen one's are visible; the matrix rows re-read the stored routes whenever they may
// have changed elsewhere (a preset load, an undo). Message thread only.
class MotionPage : public frame::PagePlate
{
public:
    enum View : int { Envelopes = 0, Lfos = 1, Matrix = 2 };
    static constexpr int kRows = 8;
    static constexpr int kRoutePages = 6;
    static constexpr int kSources = 25;

    // A word that opens a menu: the chosen entry, or a dim placeholder while there is none.
    class MenuWord : public juce::Component,
                     public juce::SettableTooltipClient
    {
    public:
        explicit MenuWord (juce::Rectangle<int> rect) : designRect (rect) {}

        void paint (juce::Graphics&) override;
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;

        // The text drawn before the menu arrow.
        juce::String shownText() const { return label.isEmpty() ? placeholder : label; }

        const juce::Rectangle<int> designRect;
        juce::String label, placeholder;
        bool hovered = false;
        std::function<void()> onOpen;
    };

    struct Control
    {
        std::unique_ptr<juce::Component> widget;
        juce::Rectangle<int> rect;
    };
    using ControlList = std::vector<Control>;

    struct Row
    {
        std::unique_ptr<MenuWord> source, target, clear;
        std::unique_ptr<obj::KnobA> depth;
    };

    explicit MotionPage (TeskAudioProcessor& processor);
    ~MotionPage() override;

    // The route tabs: "1–8", "9–16" … "41–48".
    static juce::StringArray routePageWords();
    // The shown names of the route sources, "None" first, in the order of the stored ids.
    static const juce::StringArray& sourceNames();

    static obj::KnobA::Spec knob (const juce::String& id, const juce::String& label, obj::KnobA::Size size, int cx, int top,
                                  const juce::String& tooltip);
    // Seconds shown as a duration; typed seconds or "ms", refused outside min..max.
    static obj::KnobA::Spec timeKnob (obj::KnobA::Spec spec, float min, float max);
    // A bipolar curve, "Even" at the middle, "Slow" to the left and "Fast" to the right.
    static obj::KnobA::Spec curveKnob (obj::KnobA::Spec spec);

    void setView (int v);
    int getView() const noexcept { return view; }
    void refreshLfoRate();
    // What the editor's timer runs while the page shows.
    void refresh();

    // The matrix rows.
    void buildRow (int r);
    void bindDepth (int r);
    void pickSource (int r);
    void pickTarget (int r);
    juce::PopupMenu sourceMenu (int r) const;
    juce::PopupMenu targetMenu (int r) const;
    // A menu's answer: its item id, 0 when dismissed.
    void sourceChosen (int r, int result);
    void targetChosen (int r, int result);
    void commitRoute (int r);
    void clearRoute (int r);
    void refreshRoutes();
    int routePage() const noexcept { return routeTabs.getSelected(); }
    int slotOf (int r) const noexcept { return routePage() * kRows + r; }

    void pageShown() override;
    bool tick (float elapsedMs) override;
    void finishAnimations() override;
    void setKnobsLit (bool lit) override;
    juce::Component* glassView() override;

    void resized() override;
    void paint (juce::Graphics&) override;

    obj::WordTabs& viewStrip() noexcept { return viewTabs; }
    obj::WordTabs& envelopeStrip() noexcept { return envTabs; }
    obj::WordTabs& lfoStrip() noexcept { return lfoTabs; }
    obj::WordTabs& routeStrip() noexcept { return routeTabs; }
    const ControlList& envelopeControls (int i) const { return envelopes[static_cast<size_t> (juce::jlimit (0, 3, i))]; }
    const ControlList& lfoControls (int i) const { return lfos[static_cast<size_t> (juce::jlimit (0, 3, i))]; }
    // The widget of that list bound to the parameter id, null when none.
    static juce::Component* find (const ControlList& list, const juce::String& paramId);
    const Row& row (int r) const { return rows[static_cast<size_t> (juce::jlimit (0, kRows - 1, r))]; }
    int sourceOf (int r) const { return sourceIndex[static_cast<size_t> (juce::jlimit (0, kRows - 1, r))]; }
    int targetOf (int r) const { return targetIndex[static_cast<size_t> (juce::jlimit (0, kRows - 1, r))]; }
    glass::GlassShape& getShape() noexcept { return shape; }

    bool knobsLit = true;

private:
    void buildEnvelope (int i);
    void buildLfo (int i);
    obj::KnobA& add (ControlList& list, const obj::KnobA::Spec& spec);
    obj::KnobA& add (ControlList& list, obj::KnobA::Spec&& spec);
    obj::SwitchKey& add (ControlList& list, obj::SwitchKey::Spec spec);
    void place (juce::Component& c, juce::Rectangle<int> design);
    juce::Rectangle<int> onPage (juce::Rectangle<int> design) const;
    std::unique_ptr<MenuWord> makeWord (juce::Rectangle<int> rect, const juce::String& placeholder, const char* tooltip,
                                        std::function<void()> onOpen);

    TeskAudioProcessor& processor;
    obj::WordTabs viewTabs, envTabs, lfoTabs, routeTabs;
    std::array<ControlList, 4> envelopes, lfos;
    std::array<Row, kRows> rows;
    std::array<int, kRows> sourceIndex {};
    std::array<int, kRows> targetIndex {};
    // What the last re-read found: whether each row held a stored route, and the routes element
    // itself (a preset load or a restored state puts a new one in place).
    std::array<bool, kRows> rowStored {};
    juce::ValueTree shownRoutes;
    std::vector<obj::KnobA*> knobs;
    std::vector<obj::Animated*> animated;
    glass::GlassShape shape;
    int view = Envelopes;
    int boundRoutePage = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MotionPage)
};
} // namespace tesk::ui::pages
