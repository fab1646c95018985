#pragma once

#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

class TeskAudioProcessor;

namespace tesk::ui
{
// The header's tag that names the active tuning (nothing for 12-TET, "MTS-ESP" while a master
// runs, else the scale), and where Scala scales and keyboard maps are loaded or reset. A file
// that cannot be used changes nothing and shows a notice for six seconds.
class TuningTag : public juce::Component,
                  public juce::SettableTooltipClient,
                  private juce::Timer
{
public:
    static constexpr juce::int64 kMaxFileBytes = 65536;
    static constexpr juce::uint32 kNoticeMs = 6000;

    explicit TuningTag (TeskAudioProcessor& processor);
    ~TuningTag() override;

    // Appends the tuning section: used by the tag's own menu and by the options menu.
    void addMenuItems (juce::PopupMenu& menu);

    // Opens the file chooser for a scale or a keyboard map.
    void choose (bool keyboardMap);

    // Loads a chosen file; answers the refusal reason, empty when the tuning was applied.
    juce::String load (const juce::File& file);

    // Back to equal temperament when a tuning is loaded.
    void reset();

    // Re-reads the tuning block; runs every 250 ms and after every load and reset.
    void refresh();

    const juce::String& getText() const noexcept { return text; }
    bool isShowingNotice() const noexcept { return showingNotice; }

    // The millisecond clock the notice expires by (tests replace it).
    std::function<juce::uint32()> clock = [] { return juce::Time::getMillisecondCounter(); };

    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    void timerCallback() override;
    void refuse (const juce::String& reason);

    TeskAudioProcessor* processor;
    juce::String text;
    juce::String notice;
    bool showingNotice = false;
    juce::uint32 noticeExpiry = 0;
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TuningTag)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TuningTag)
};
} // namespace tesk::ui
