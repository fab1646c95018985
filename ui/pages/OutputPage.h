#pragma once

#include <array>

#include "ui/obj/KnobA.h"
#include "ui/pages/output/ViewedPage.h"

namespace tesk::ui::pages
{
// The hero knob of the Output and Voice pages, at the plate's left.
obj::KnobA::Spec mainKnobSpec (const char* paramId, const char* label, const char* tooltip);
// A secondary knob centred on x in the row at 196, as on the Filter page.
obj::KnobA::Spec secondaryKnobSpec (const char* paramId, const char* label, int x, const char* tooltip);

// The end of the chain and the two extra sources: Main (soft clip, the load governor, output
// level and quality), Sub and Noise, the last two with power marks on their tabs. While Main is
// shown the page polls the engine's governor stage and refreshes when it changes.
class OutputPage : public output::ViewedPage
{
public:
    static constexpr int kMain = 0, kSub = 1, kNoise = 2;

    explicit OutputPage (TeskAudioProcessor& processor);
    ~OutputPage() override;

    void refresh() override;
    bool tick (float elapsedMs) override;
    void paint (juce::Graphics&) override;

    // Plain value of the parameter above one half; false for an id that is not in the layout.
    bool switchOn (const char* paramId) const;
    // The Auto governor key's caption for an engine stage (kept within 0..3).
    static juce::String governorCaption (int stage);

    int getLastGovernorStage() const noexcept { return lastGovernorStage; }

private:
    void build();
    int engineStage() const;

    int lastGovernorStage = -1;
    float governorPollMs = 0.0f;
    // The status lines last drawn under the Soft clip and Auto governor keys.
    std::array<juce::String, 2> shownKeyCaptions;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputPage)
};
} // namespace tesk::ui::pages
