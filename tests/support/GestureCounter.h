#pragma once

#include <functional>
#include <map>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

// Listens to a processor as a host does and counts the change gestures and value changes of
// each parameter, with the times the gestures ended.
namespace tesk::test
{
class GestureCounter : private juce::AudioProcessorListener
{
public:
    explicit GestureCounter (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~GestureCounter() override { processor.removeListener (this); }

    GestureCounter (const GestureCounter&) = delete;
    GestureCounter& operator= (const GestureCounter&) = delete;

    struct Counts
    {
        int begins = 0;
        int ends = 0;
        int changes = 0;
        int changesOutsideGesture = 0;
        std::vector<juce::uint32> endTimes;
    };

    const Counts& of (const juce::AudioProcessorParameter& p) { return counts[p.getParameterIndex()]; }
    int open (const juce::AudioProcessorParameter& p) { return of (p).begins - of (p).ends; }

    // Runs inside a host notification: the place where a misbehaving host calls back.
    std::function<void (int index, bool begin)> onGesture;
    std::function<void (int index)> onChange;

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        auto& c = counts[index];
        ++c.changes;
        if (c.begins == c.ends)
            ++c.changesOutsideGesture;
        if (onChange)
            onChange (index);
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        ++counts[index].begins;
        if (onGesture)
            onGesture (index, true);
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        ++counts[index].ends;
        counts[index].endTimes.push_back (juce::Time::getMillisecondCounter());
        if (onGesture)
            onGesture (index, false);
    }

    juce::AudioProcessor& processor;
    std::map<int, Counts> counts;
};

// Lets the message loop run (timers fire) for the given time.
inline void runFor (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}
} // namespace tesk::test
