#pragma once

#include <functional>
#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

#include "pavra3/ui/ValueSteps.h"

namespace pavra3::ui
{
// Applies wheel and key steps to one parameter and groups a burst of them into one host change
// gesture: it opens with the first step and ends once no step has come for 400 ms, so a host
// records one automation edit per burst. Message thread only.
class GestureCoalescer
{
public:
    GestureCoalescer();
    ~GestureCoalescer();

    GestureCoalescer (const GestureCoalescer&) = delete;
    GestureCoalescer& operator= (const GestureCoalescer&) = delete;

    // Binds the parameter the steps go to; a different one ends the open gesture.
    void setParameter (juce::RangedAudioParameter* parameter);
    // Runs before each burst opens its gesture (an undo transaction, preparing the editor).
    void setCallback (std::function<void()> beforeGesture);
    void step (int steps, const StepSpec& spec, bool fine);
    // Ends the open gesture now.
    void flush();
    // Keeps an open gesture alive without a step (a wheel movement too small for one).
    void touch();

    bool isGestureOpen() const noexcept { return state->gestureOpen; }

    // Shared, so that a handle destroyed from inside one of its own calls leaves the running
    // call a living state to return to.
    class State : public juce::Timer,
                  public std::enable_shared_from_this<State>
    {
    public:
        ~State() override;
        void timerCallback() override;

        void endGesture();
        void finishPendingEnd();

        juce::RangedAudioParameter* parameter = nullptr;
        juce::RangedAudioParameter* gestureParameter = nullptr;
        std::function<void()> beforeGesture;
        juce::uint32 idleMs = 400;
        int callDepth = 0;
        bool enabled = true;
        bool gestureOpen = false;
        bool endPending = false;
        juce::uint64 generation = 0;
        juce::uint32 lastChangeMs = 0;

    private:
        void closeOpenGesture();
    };

private:
    std::shared_ptr<State> state;
};
} // namespace pavra3::ui
