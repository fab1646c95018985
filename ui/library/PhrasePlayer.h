#pragma once

#include <array>
#include <functional>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

namespace tesk::ui::library
{
struct PhraseNote
{
    int note = 60;
    double start = 0.0;  // beats from the phrase start
    double length = 0.0; // beats
    float velocity = 0.8f;
};

inline constexpr double kPhraseBeatSeconds = 0.6;
inline constexpr int kPhraseChannel = 1;
inline constexpr int kPhraseStepMs = 5;

// The short line each sound type is auditioned with; "Lead" and unknown types share one.
std::vector<PhraseNote> phraseFor (const juce::String& type);

// Plays a phrase into the keyboard state, one step per call of step (the Library's 5 ms timer).
// The keys are shared with the player: a key already down when the phrase reaches it is left to
// whoever holds it, and a phrase note the player presses again is not released under them.
// Message thread only, as the keyboard state's other writers are.
class PhrasePlayer : private juce::MidiKeyboardState::Listener
{
public:
    enum NoteState : int
    {
        waiting = 0,
        sounding = 1,
        done = 2
    };

    explicit PhrasePlayer (juce::MidiKeyboardState& keyboard, std::function<double()> nowMs = {});
    ~PhrasePlayer() override;

    void play (const juce::String& type);
    // Returns false once the phrase has ended (or when none plays): the caller stops its timer.
    bool step();
    void stop();

    bool isPlaying() const noexcept { return playing; }
    const std::vector<PhraseNote>& notes() const noexcept { return phraseNotes; }
    const std::vector<int>& states() const noexcept { return phraseStates; }

    static double highResolutionMs();

private:
    void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float velocity) override;

    void release (size_t index);

    juce::MidiKeyboardState& keyboard;
    std::function<double()> clock;
    std::vector<PhraseNote> phraseNotes;
    std::vector<int> phraseStates;
    std::vector<bool> owned; // this phrase pressed the key itself
    std::array<bool, 128> pressedByOthers {};
    double phraseStartMs = 0.0;
    bool playing = false;
    bool sending = false;

    JUCE_DECLARE_NON_COPYABLE (PhrasePlayer)
};
} // namespace tesk::ui::library
