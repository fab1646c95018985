#pragma once

#include <array>
#include <cstdint>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

// Carries notes between the on-screen keyboard's state (message thread) and the audio thread,
// both ways, without locks.
class KeyboardBridge : public juce::MidiKeyboardState::Listener,
                       private juce::Timer
{
public:
    struct NoteEvent
    {
        std::uint8_t channel = 1;
        std::uint8_t note = 0;
        std::uint8_t velocity = 0;
        bool on = false;
    };

    static constexpr int kQueueSize = 512;
    // Room for a host block of about 6,000 short events plus a full keyboard queue.
    static constexpr int kReservedMidiBytes = 65536;

    explicit KeyboardBridge (juce::MidiKeyboardState& state);
    ~KeyboardBridge() override;

    void handleNoteOn (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity) override;

    // Audio thread: the block's merged MIDI and the two queue ends it owns.
    void prepare();
    juce::MidiBuffer& getMergedMidi() noexcept { return mergedMidi; }
    void pushToEditor (NoteEvent event) noexcept { pushNoteEvent (toEditor, toEditorEvents, event); }
    void drainToAudio (juce::MidiBuffer& destination) noexcept;
    // Whether the host's events and a full keyboard queue fit the merge buffer as reserved.
    bool canMerge (const juce::MidiBuffer& host) const noexcept;

    // Message thread: shows host notes on the keyboard; called by the timer.
    void timerCallback() override;

    int getNumWaitingForAudio() const noexcept { return toAudio.getNumReady(); }
    int getNumWaitingForEditor() const noexcept { return toEditor.getNumReady(); }

private:
    static void pushNoteEvent (juce::AbstractFifo& fifo, std::array<NoteEvent, kQueueSize>& storage, NoteEvent event) noexcept;

    juce::MidiKeyboardState* keyboardState;
    juce::MidiBuffer mergedMidi;
    juce::AbstractFifo toAudio { kQueueSize };
    juce::AbstractFifo toEditor { kQueueSize };
    std::array<NoteEvent, kQueueSize> toAudioEvents {};
    std::array<NoteEvent, kQueueSize> toEditorEvents {};
    bool echoing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyboardBridge)
};
