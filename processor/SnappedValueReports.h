#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

namespace tesk
{
// Tells the host what a stepped parameter (a switch, a choice, a whole number) holds after a
// write between its steps. The parameter keeps the nearest step, but a host keeps its own copy of
// what it wrote, and JUCE's VST3 wrapper passes nothing back from inside the host's call; a host
// that read its copy before a save would read the instrument's step after the restore. A listener
// notices such a write on whatever thread made it (one atomic store), and the message thread
// reports the step a moment later, as a change to the value the parameter already has. Only in a
// plug-in: elsewhere nobody keeps such copies.
class SnappedValueReports : private juce::AudioProcessorParameter::Listener,
                            private juce::Timer
{
public:
    explicit SnappedValueReports (juce::AudioProcessor& processor);
    ~SnappedValueReports() override;

    // Reports every snapped write now; the timer does the same.
    void reportNow();

private:
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void timerCallback() override { reportNow(); }

    // The stepped parameters, in the processor's order.
    std::vector<juce::AudioProcessorParameter*> parameters;
    std::unique_ptr<std::atomic<bool>[]> due;
    std::atomic<bool> anyDue { false };

    JUCE_DECLARE_NON_COPYABLE (SnappedValueReports)
};
} // namespace tesk
