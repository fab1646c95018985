#pragma once

#include <functional>
#include <set>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "pavra3/ui/TooltipCardLookAndFeel.h"

namespace pavra3::ui
{
// The editor's tooltips as cards. The base window polls and shows what getTipFor returns; the
// waiting is done here: a rest before a new tip, a shorter one right after a card, a longer one
// for a tip already seen, and quiet after a press, drag or wheel turn.
class TooltipCardWindow : public juce::TooltipWindow
{
public:
    struct Pacing
    {
        int restDelayMs = 850;
        int quickDelayMs = 400;
        int seenDelayMs = 1800;
        int pressQuietMs = 1200;
        int quickWindowMs = 900;
        float restTolerance = 3.0f;
        float moveTolerance = 10.0f;
        juce::String currentKey;
        juce::String suppressedKey;
        juce::uint32 lastChangeMs = 0;
        juce::uint32 quietUntilMs = 0;
        juce::uint32 hiddenAtMs = 0;
        juce::Point<float> restPosition;
        juce::Point<float> shownPosition;
        bool showing = false;
        bool recentlyHidden = false;
        int shownKind = 0;
        std::set<juce::String> seenKeys;

        static constexpr size_t kMostSeenKeys = 1024;

        void hide (juce::uint32 now);
        void suppress (juce::uint32 now, const juce::String& key);
        // What is due for the tip under the mouse: 0 nothing, 1 a new tip, 2 one seen before.
        // mayRelease false keeps a rested tip waiting without counting it as shown.
        int advance (juce::uint32 now, juce::Point<float> mouse, bool buttonHeld, const juce::String& key,
                     bool mayRelease = true);
        bool isQuietAt (juce::uint32 now) const;
    };

    struct Watch : public juce::MouseListener
    {
        explicit Watch (TooltipCardWindow& w) : window (w) {}
        void mouseDown (const juce::MouseEvent& e) override { window.dismissFor (e); }
        void mouseDrag (const juce::MouseEvent& e) override { window.dismissFor (e); }
        void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails&) override { window.dismissFor (e); }

        TooltipCardWindow& window;
    };

    // Where the time, the mouse and the base window's own test for a tip come from: the
    // desktop's and the base window's unless replaced.
    struct Inputs
    {
        std::function<juce::uint32()> now;
        std::function<juce::Point<float>()> mouse;
        std::function<bool()> buttonHeld;
        std::function<juce::String (juce::Component&)> baseTip;
        std::function<bool()> atLastPress;
    };

    enum HintMode
    {
        plainCard = 0,
        cardWithHint = 1,
        cardWithoutDetail = 2
    };

    static constexpr int kShortestRestDelayMs = 100;

    TooltipCardWindow (juce::Component* parent, int restDelayMs);
    ~TooltipCardWindow() override;

    void setTipsEnabled (bool enabled);
    bool tipsEnabled() const noexcept { return tooltipsEnabled; }

    juce::String getTipFor (juce::Component& component) override;

    juce::String hintText (juce::Component& component, const juce::String& rawTip, int mode) const;
    void dismissFor (const juce::MouseEvent& e);

    static juce::String tipKey (const juce::Component& component, const juce::String& rawTip);
    static std::vector<detail::Avoid> avoidOnFace (juce::Component& parent, const juce::Component* card,
                                                   juce::Rectangle<int> anchorArea);
    static juce::String hintNote();

    void setInputs (Inputs newInputs);
    void setHintsLeft (int count) noexcept { hintsLeft = juce::jmax (count, 0); }
    int getHintsLeft() const noexcept { return hintsLeft; }
    const Pacing& getPacing() const noexcept { return pacing; }
    TooltipCardLookAndFeel& getLook() noexcept { return look; }
    const juce::String& getCardText() const noexcept { return cardText; }

    // Called each time a card is given the tooltips-off note.
    std::function<void()> onHintShown;

private:
    std::optional<TooltipCardLookAndFeel::Anchor> anchorFor (const juce::String& tip, juce::Point<int> mouse);
    std::optional<juce::Colour> colourFor();
    static juce::String tooltipOf (juce::Component& component);

    TooltipCardLookAndFeel look;
    Watch watch { *this };
    Pacing pacing;
    juce::Component::SafePointer<juce::Component> tipComponent;
    juce::String cardText;
    juce::String cardKey;
    juce::String cardTip;
    int hintMode = plainCard;
    bool wasVisible = false;
    bool tooltipsEnabled = true;
    int hintsLeft = 0;
    Inputs inputs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TooltipCardWindow)
};
} // namespace pavra3::ui
