#pragma once

#include <functional>

#include <juce_audio_utils/juce_audio_utils.h>

namespace tesk::ui
{
// The editor's piano: C2 to C7 filling its width with white keys, black keys centred on the seams,
// and the octave the computer's typing keys play. With key art the key bed draws the keys and this
// component only takes input; without it, it draws plain keys of its own.
class TeskKeyboard : public juce::MidiKeyboardComponent,
                     public juce::SettableTooltipClient
{
public:
    static constexpr int kLowestNote = 36;
    static constexpr int kHighestNote = 96;
    static constexpr int kTypingKeys = 17;

    TeskKeyboard (juce::MidiKeyboardState& keyState, Orientation keyOrientation);
    ~TeskKeyboard() override;

    // Run after every change of the typing octave.
    std::function<void()> onOctaveChange;

    // Moves the typing octave, kept so that all typing keys stay within the range; notes held by
    // typing keys are released first.
    void shiftOctave (int delta);
    int getTypingOctave() const noexcept { return typingOctave; }
    int lowestTypingOctave() const noexcept;
    int highestTypingOctave() const noexcept;

    bool drawsPlainKeys() const noexcept { return plainKeys; }
    // Repaints when the flag changes.
    void setDrawsPlainKeys (bool shouldDraw);

    static bool isBlackKey (int note) noexcept;

    void paint (juce::Graphics& g) override;
    void resized() override;
    juce::Range<float> getKeyPosition (int midiNoteNumber, float whiteWidth) const override;
    void drawWhiteNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour lineColour, juce::Colour textColour) override;
    void drawBlackNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour noteFillColour) override;

private:
    juce::MidiKeyboardState& keyboardState;
    bool plainKeys = true;
    int typingOctave = 5;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TeskKeyboard)
};
} // namespace tesk::ui
