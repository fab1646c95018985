#pragma once

#include <functional>
#include <optional>

#include "ui/pages/OutputPage.h"

namespace tesk::ui::pages
{
// The arpeggiator and how notes become voices: Arp (its power on the tab) and Voicing. While the
// arpeggiator is off every Arp control is dimmed. Voice mode, glide time and chord glide are the
// frame's performance controls, not this page's.
class VoicePage : public output::ViewedPage
{
public:
    static constexpr int kArp = 0, kVoicing = 1;

    explicit VoicePage (TeskAudioProcessor& processor);
    ~VoicePage() override;

    void refresh() override;
    void paint (juce::Graphics&) override;

    // A secondary knob at (x, y) with the Filter page's geometry, showing and typing a percentage.
    static obj::KnobA::Spec secondary (const char* paramId, const char* label, int x, int y, const char* tooltip);
    static obj::IndexDial::Spec patternSpec();

    // The Rate knob's text and typed entry over the rate's choice texts; typed spaces are ignored.
    static std::function<format::Shown (float)> choiceText (juce::StringArray choices);
    static std::function<std::optional<float> (const juce::String&)> choiceMatch (juce::StringArray choices);
    // Cents with a plus sign above 0.05.
    static format::Shown tuneText (float cents);

private:
    void build();

    juce::String shownLegatoCaption;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VoicePage)
};
} // namespace tesk::ui::pages
