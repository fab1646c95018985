#pragma once

#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

namespace tesk::ui
{
// One pointer drag on a parameter becomes exactly one host change gesture. A host may call back
// into the control from inside begin, set or end: the depth and closing flags defer a close until
// the outer call returns, and the shared state outlives an owner destroyed meanwhile.
// Message thread only.
class PointerGesture
{
public:
    PointerGesture();
    ~PointerGesture();

    PointerGesture (const PointerGesture&) = delete;
    PointerGesture& operator= (const PointerGesture&) = delete;

    // Applies one drag value, in the parameter's plain units, opening the gesture first if needed.
    void step (juce::RangedAudioParameter& parameter, float value);
    // Closes the open gesture (at once, or when the host call in progress returns).
    void end();

    bool isOpen() const noexcept { return state->open; }

    struct State
    {
        juce::RangedAudioParameter* parameter = nullptr;
        int depth = 0;
        bool open = false;
        bool closing = false;
        bool disabled = false;
    };

private:
    std::shared_ptr<State> state;
};
} // namespace tesk::ui
