#pragma once

#include <array>
#include <cstdint>

#include <juce_audio_basics/juce_audio_basics.h>

namespace tesk
{
// Taken from the parameters once per block.
struct ArpSettings
{
    bool on = false;
    int mode = 0; // an ArpMode; unknown values play the chord
    int octaves = 1;
    int rateIndex = 11; // a tempo division, "1/16"
    float gate = 0.6f;
    float swing = 0.0f;
    bool latch = false;
    float probability = 1.0f;
};

enum class ArpMode : int
{
    up = 0,
    down = 1,
    upDown = 2,
    asPlayed = 3,
    random = 4,
    chord = 5
};

// A note event as the arpeggiator reads it: three bytes, note-on or note-off on any channel.
bool isArpNoteEvent (const juce::MidiMessageMetadata& event) noexcept;

// What the voices see in one block: the arpeggiator's own events merged in time order with the
// block's input, from which the notes are left out while the arpeggio takes them. Nothing is
// copied, so however much MIDI a host sends, none of it has to fit in the arpeggiator's buffer.
class ArpEvents
{
public:
    struct End
    {
    };

    class Iterator
    {
    public:
        Iterator (const juce::MidiBuffer& input, const juce::MidiBuffer& own, int leading, bool inputNotes) noexcept;

        juce::MidiMessageMetadata operator*() const noexcept { return fromInput ? *in : *mine; }
        Iterator& operator++() noexcept;
        bool operator!= (End) const noexcept { return in != inEnd || mine != mineEnd; }

    private:
        void settle() noexcept;

        juce::MidiBufferIterator in, inEnd, mine, mineEnd;
        int leading = 0;
        bool inputNotes = true;
        bool fromInput = false;
    };

    ArpEvents (const juce::MidiBuffer& inputEvents, const juce::MidiBuffer& ownEvents, int leadingCount,
               bool withInputNotes) noexcept
        : input (inputEvents), own (ownEvents), leading (leadingCount), inputNotes (withInputNotes)
    {
    }

    Iterator begin() const noexcept { return { input, own, leading, inputNotes }; }
    End end() const noexcept { return {}; }

private:
    const juce::MidiBuffer& input;
    const juce::MidiBuffer& own;
    int leading;      // own events that come before everything: releases owed from before this block
    bool inputNotes; // the input's notes reach the voices (the arpeggio is off)
};

// Sits between the block's MIDI and the voices. While it is on, the keys pressed are the chord it
// plays and only its own notes reach the voices; everything else passes at its own position.
// Notes are read and played sample-accurately, so the result does not depend on the block size.
class Arpeggiator
{
public:
    static constexpr int kMaxNotes = 16;
    static constexpr int kMaxSounding = 32;
    // The own-event buffer. It starts a block with at most 160 releases, and a note that would not
    // leave room for the releases of everything sounding is not played, so no note-off is ever
    // lost and the buffer never grows on the audio thread.
    static constexpr int kOutputBytes = 32768;

    // Sizes the output buffer (which allocates) and clears everything without sending note-offs.
    void prepare (double newSampleRate, juce::MidiBuffer& output);

    // Once per block, before any voice renders. The result refers to input and output.
    ArpEvents process (const juce::MidiBuffer& input, juce::MidiBuffer& output, int numSamples, double bpm,
                       const ArpSettings& settings) noexcept;

    int currentStep() const noexcept { return stepCounter; }

private:
    struct HeldNote
    {
        int note = 0;
        float velocity = 0.0f;
    };

    struct SoundingNote
    {
        int note = 0;
        int samplesLeft = 0;
    };

    void stop (juce::MidiBuffer& output) noexcept;
    void trackPassedNotes (const juce::MidiBuffer& input) noexcept;
    void releasePassedNotes (juce::MidiBuffer& output) noexcept;
    void run (const juce::MidiBuffer& input, juce::MidiBuffer& output, int numSamples, double stepLength,
              const ArpSettings& settings) noexcept;
    void takeInput (const juce::MidiMessageMetadata& event, const ArpSettings& settings) noexcept;

    void chooseStep (juce::MidiBuffer& output, int position, const ArpSettings& settings, double stepLength) noexcept;
    HeldNote orderedNote (int d, int m, int n, const HeldNote* notes, bool ascending) const noexcept;
    void emitNoteOn (juce::MidiBuffer& output, int note, float velocity) noexcept;
    void releaseNotes (juce::MidiBuffer& output, int position) noexcept;

    bool fits (const juce::MidiBuffer& output, int events) const noexcept;
    void addNoteOff (juce::MidiBuffer& output, int channel, int note, int position) noexcept;

    int activeCount (const ArpSettings& settings) const noexcept { return settings.latch ? latchedCount : heldCount; }
    const HeldNote* activeNotes (const ArpSettings& settings) const noexcept
    {
        return settings.latch ? latched.data() : held.data();
    }

    double sampleRate = 48000.0;
    std::uint64_t seed = 1;
    int capacityBytes = 0;

    std::array<HeldNote, kMaxNotes> held {};
    int heldCount = 0;
    std::array<HeldNote, kMaxNotes> latched {};
    int latchedCount = 0;
    int keysDown = 0;

    int stepCounter = 0;
    // Fractional, so that steps keep the tempo exactly where a step is not a whole number of samples.
    double samplesToNextStep = 0.0;

    std::array<SoundingNote, kMaxSounding> sounding {};
    int soundingCount = 0;
    bool active = false;

    // The step being played.
    int stepPosition = 0;
    int gateLength = 0;

    // Keys that reached the voices while the arpeggio was off and have not been released: their
    // note-offs would never come once it is on. Counted up to the engine's own held-note limit.
    static constexpr int kMaxPassedPerNote = 32;
    std::array<std::uint8_t, 128> passedCount {};
    std::array<std::uint8_t, 128> passedChannel {};

    // Own events at the start of the output that come before the input's.
    int leadingEvents = 0;
};
} // namespace tesk
