#include "engine/voice/Arpeggiator.h"

#include <algorithm>
#include <cmath>

#include "engine/Random.h"
#include "engine/modulation/TempoDivisions.h"

namespace tesk
{
namespace
{
constexpr std::uint64_t kProbabilitySalt = 2633;
constexpr std::uint64_t kRandomModeSalt = 2635;
// Probabilities this close to 1 play every step without a draw.
constexpr float kAlwaysPlays = 0.999f;
constexpr double kMinTempo = 20.0;
constexpr int kMinGateSamples = 16;
constexpr int kMaxOctaves = 4;
constexpr int kMaxNote = 127;
// A MidiBuffer stores each event as its position, its size and its bytes.
constexpr int kNoteEventBytes = static_cast<int> (sizeof (std::int32_t) + sizeof (std::uint16_t)) + 3;

bool isNoteOn (const juce::MidiMessageMetadata& event) noexcept
{
    return (event.data[0] & 0xf0) == 0x90 && event.data[2] != 0;
}

bool isAllNotesOff (const juce::MidiMessageMetadata& event) noexcept
{
    return event.numBytes >= 3 && (event.data[0] & 0xf0) == 0xb0 && (event.data[1] == 120 || event.data[1] == 123);
}
} // namespace

bool isArpNoteEvent (const juce::MidiMessageMetadata& event) noexcept
{
    if (event.numBytes < 3)
        return false;

    const auto status = event.data[0] & 0xf0;
    return status == 0x80 || status == 0x90;
}

//==============================================================================
ArpEvents::Iterator::Iterator (const juce::MidiBuffer& input, const juce::MidiBuffer& own, int leadingCount,
                               bool withInputNotes) noexcept
    : in (input.cbegin()), inEnd (input.cend()), mine (own.cbegin()), mineEnd (own.cend()),
      leading (leadingCount), inputNotes (withInputNotes)
{
    settle();
}

ArpEvents::Iterator& ArpEvents::Iterator::operator++() noexcept
{
    if (fromInput)
    {
        ++in;
    }
    else
    {
        ++mine;
        if (leading > 0)
            --leading;
    }

    settle();
    return *this;
}

// At equal positions the input goes first: the arpeggio's events at a sample follow what the host
// sent for it, as if they had been added after it.
void ArpEvents::Iterator::settle() noexcept
{
    if (! inputNotes)
        while (in != inEnd && isArpNoteEvent (*in))
            ++in;

    if (leading > 0 && mine != mineEnd)
        fromInput = false;
    else if (in == inEnd)
        fromInput = false;
    else if (mine == mineEnd)
        fromInput = true;
    else
        fromInput = (*in).samplePosition <= (*mine).samplePosition;
}

//==============================================================================
void Arpeggiator::prepare (double newSampleRate, juce::MidiBuffer& output)
{
    sampleRate = newSampleRate;
    seed = 1;
    heldCount = 0;
    latchedCount = 0;
    keysDown = 0;
    stepCounter = 0;
    samplesToNextStep = 0.0;
    soundingCount = 0;
    active = false;
    passedCount.fill (0);
    leadingEvents = 0;

    output.ensureSize (static_cast<size_t> (kOutputBytes));
    output.clear();
    capacityBytes = kOutputBytes;
}

ArpEvents Arpeggiator::process (const juce::MidiBuffer& input, juce::MidiBuffer& output, int numSamples, double bpm,
                                const ArpSettings& settings) noexcept
{
    output.clear();
    leadingEvents = 0;

    if (! settings.on)
    {
        if (active)
            stop (output);

        trackPassedNotes (input);
        return { input, output, leadingEvents, true };
    }

    if (! active)
    {
        releasePassedNotes (output);
        active = true;
    }

    // Written so that a tempo that is not a number falls back to the slowest tempo too.
    const auto tempo = bpm >= kMinTempo ? bpm : kMinTempo;
    const auto stepLength = sampleRate * 60.0 / tempo * tempoDivisionBeats (settings.rateIndex);

    run (input, output, numSamples, stepLength, settings);
    return { input, output, leadingEvents, false };
}

void Arpeggiator::stop (juce::MidiBuffer& output) noexcept
{
    releaseNotes (output, 0);

    for (int i = 0; i < soundingCount; ++i)
        addNoteOff (output, 1, sounding[static_cast<size_t> (i)].note, 0);

    // All of it at the block start, before this block's own input.
    leadingEvents = output.getNumEvents();

    soundingCount = 0;
    heldCount = 0;
    latchedCount = 0;
    keysDown = 0;
    stepCounter = 0;
    samplesToNextStep = 0.0;
    active = false;
}

void Arpeggiator::trackPassedNotes (const juce::MidiBuffer& input) noexcept
{
    for (const auto event : input)
    {
        if (isAllNotesOff (event))
        {
            passedCount.fill (0);
            continue;
        }

        if (! isArpNoteEvent (event))
            continue;

        const auto note = static_cast<size_t> (event.data[1] & 0x7f);
        auto& count = passedCount[note];

        if (isNoteOn (event))
        {
            if (count < kMaxPassedPerNote)
                ++count;
            passedChannel[note] = static_cast<std::uint8_t> ((event.data[0] & 0x0f) + 1);
        }
        else if (count > 0)
        {
            --count;
        }
    }
}

// Voices started before the arpeggio was switched on are released, as the arpeggio's own notes
// are when it is switched off: the keys' own note-offs will not reach the voices any more. A key
// pressed twice is released twice, so that the engine's list of held keys empties too.
void Arpeggiator::releasePassedNotes (juce::MidiBuffer& output) noexcept
{
    for (int note = 0; note < 128; ++note)
        if (passedCount[static_cast<size_t> (note)] > 0)
            addNoteOff (output, passedChannel[static_cast<size_t> (note)], note, 0);

    int repeats = 0;
    for (int note = 0; note < 128; ++note)
        for (int r = 1; r < passedCount[static_cast<size_t> (note)] && repeats < kMaxPassedPerNote; ++r, ++repeats)
            addNoteOff (output, passedChannel[static_cast<size_t> (note)], note, 0);

    leadingEvents = output.getNumEvents();
    passedCount.fill (0);
}

//==============================================================================
// Input notes change the chord at their own positions; between them the step clock, the note-offs
// and the block end decide where the next stop is.
void Arpeggiator::run (const juce::MidiBuffer& input, juce::MidiBuffer& output, int numSamples, double stepLength,
                       const ArpSettings& settings) noexcept
{
    const auto last = std::max (numSamples, 0);
    const auto clampPosition = [last] (int position) { return std::clamp (position, 0, last); };

    auto next = input.cbegin();
    const auto end = input.cend();
    int p = 0;

    for (;;)
    {
        const bool wasIdle = activeCount (settings) == 0 && soundingCount == 0;

        for (; next != end && clampPosition ((*next).samplePosition) <= p; ++next)
            takeInput (*next, settings);

        // A chord played into silence starts at once, not after what was left of the last step.
        if (wasIdle && activeCount (settings) > 0)
            samplesToNextStep = 0.0;

        if (p >= last)
            break;

        const auto nextInput = next != end ? clampPosition ((*next).samplePosition) : last;

        // Nothing held and nothing sounding: the step clock stands still.
        if (activeCount (settings) == 0 && soundingCount == 0)
        {
            p = nextInput;
            continue;
        }

        releaseNotes (output, p);

        if (samplesToNextStep < 1.0)
        {
            if (activeCount (settings) > 0)
                chooseStep (output, p, settings, stepLength);

            auto duration = stepLength;
            if (settings.swing > 0.0f)
                duration *= stepCounter % 2 == 0 ? 1.0 + static_cast<double> (settings.swing) / 2.0
                                                 : 1.0 - static_cast<double> (settings.swing) / 2.0;

            ++stepCounter;
            samplesToNextStep += std::max (duration, 1.0);
        }

        auto until = std::min (nextInput, p + static_cast<int> (std::min (samplesToNextStep, static_cast<double> (last - p))));

        for (int i = 0; i < soundingCount; ++i)
            until = std::min (until, p + sounding[static_cast<size_t> (i)].samplesLeft);

        const auto advance = until - p;
        p = until;
        samplesToNextStep -= advance;

        for (int i = 0; i < soundingCount; ++i)
            sounding[static_cast<size_t> (i)].samplesLeft -= advance;
    }
}

void Arpeggiator::takeInput (const juce::MidiMessageMetadata& event, const ArpSettings& settings) noexcept
{
    if (! isArpNoteEvent (event))
        return;

    const auto note = event.data[1] & 0x7f;

    if (isNoteOn (event))
    {
        ++keysDown;

        // The first key of a new hand replaces the latched chord.
        if (settings.latch && keysDown == 1)
            latchedCount = 0;

        const HeldNote entry { note, static_cast<float> (event.data[2] & 0x7f) / 127.0f };

        if (settings.latch && latchedCount < kMaxNotes)
            latched[static_cast<size_t> (latchedCount++)] = entry;

        if (heldCount < kMaxNotes)
            held[static_cast<size_t> (heldCount++)] = entry;

        return;
    }

    keysDown = std::max (0, keysDown - 1);

    for (int i = 0; i < heldCount; ++i)
    {
        if (held[static_cast<size_t> (i)].note == note)
        {
            std::copy (held.begin() + i + 1, held.begin() + heldCount, held.begin() + i);
            --heldCount;
            return;
        }
    }
}

//==============================================================================
void Arpeggiator::chooseStep (juce::MidiBuffer& output, int position, const ArpSettings& settings,
                              double stepLength) noexcept
{
    const auto n = activeCount (settings);
    if (n == 0)
        return;

    if (settings.probability < kAlwaysPlays)
    {
        SplitMix64 stream (hashSeed (seed, kProbabilitySalt, stepCounter));
        if (settings.probability < stream.nextUniform())
            return;
    }

    const auto* notes = activeNotes (settings);
    const auto m = std::clamp (settings.octaves, 1, kMaxOctaves) * n;
    const auto c = stepCounter;

    stepPosition = position;
    gateLength = std::max (kMinGateSamples,
                           static_cast<int> (std::min (static_cast<double> (settings.gate) * stepLength, 1.0e9)));

    const auto asPressed = [notes, n] (int k) {
        const auto& entry = notes[k % n];
        return HeldNote { entry.note + 12 * (k / n), entry.velocity };
    };

    HeldNote chosen;

    switch (static_cast<ArpMode> (settings.mode))
    {
        case ArpMode::up:
            chosen = orderedNote (c % m, m, n, notes, true);
            break;

        case ArpMode::down:
            chosen = orderedNote (c % m, m, n, notes, false);
            break;

        case ArpMode::upDown:
        {
            // Turns round at either end without playing the end note twice.
            const auto k = std::max (1, 2 * m - 2);
            const auto b = c % k;
            chosen = orderedNote (b < m ? b : k - b, m, n, notes, true);
            break;
        }

        case ArpMode::asPlayed:
            chosen = asPressed (c % m);
            break;

        case ArpMode::random:
        {
            SplitMix64 stream (hashSeed (seed, kRandomModeSalt, c));
            chosen = asPressed (static_cast<int> (stream.next() % static_cast<std::uint64_t> (m)));
            break;
        }

        case ArpMode::chord:
        default:
            for (int i = 0; i < n; ++i)
                emitNoteOn (output, notes[i].note, notes[i].velocity);
            return;
    }

    emitNoteOn (output, chosen.note, chosen.velocity);
}

Arpeggiator::HeldNote Arpeggiator::orderedNote (int d, int m, int n, const HeldNote* notes, bool ascending) const noexcept
{
    std::array<HeldNote, kMaxNotes> sorted {};
    std::copy (notes, notes + n, sorted.begin());

    // Stable, so that equal keys keep the order they were pressed in.
    for (int i = 1; i < n; ++i)
        for (int j = i; j > 0 && sorted[static_cast<size_t> (j - 1)].note > sorted[static_cast<size_t> (j)].note; --j)
            std::swap (sorted[static_cast<size_t> (j - 1)], sorted[static_cast<size_t> (j)]);

    if (ascending)
    {
        const auto& entry = sorted[static_cast<size_t> (d % n)];
        return { entry.note + 12 * (d / n), entry.velocity };
    }

    // From the highest note of the top octave down.
    const auto octaves = m / n;
    const auto& entry = sorted[static_cast<size_t> (n - 1 - d % n)];
    return { entry.note + 12 * (octaves - 1 - d / n), entry.velocity };
}

// A note is played only when there is room for its note-off and for those of every note already
// sounding: a note that could not be released would sound for ever.
void Arpeggiator::emitNoteOn (juce::MidiBuffer& output, int note, float velocity) noexcept
{
    if (note > kMaxNote || soundingCount >= kMaxSounding || ! fits (output, soundingCount + 2))
        return;

    const auto byte = std::clamp (static_cast<int> (std::lround (velocity * 127.0f)), 1, 127);
    const juce::uint8 bytes[] { 0x90, static_cast<juce::uint8> (note), static_cast<juce::uint8> (byte) };
    output.addEvent (bytes, 3, stepPosition);

    sounding[static_cast<size_t> (soundingCount++)] = { note, gateLength };
}

void Arpeggiator::releaseNotes (juce::MidiBuffer& output, int position) noexcept
{
    for (int i = 0; i < soundingCount;)
    {
        auto& entry = sounding[static_cast<size_t> (i)];

        if (entry.samplesLeft < 1)
        {
            addNoteOff (output, 1, entry.note, std::max (position, 0));
            entry = sounding[static_cast<size_t> (--soundingCount)];
        }
        else
        {
            ++i;
        }
    }
}

bool Arpeggiator::fits (const juce::MidiBuffer& output, int events) const noexcept
{
    return output.data.size() + events * kNoteEventBytes <= capacityBytes;
}

void Arpeggiator::addNoteOff (juce::MidiBuffer& output, int channel, int note, int position) noexcept
{
    // Room for every note-off was kept when its note was played.
    jassert (fits (output, 1));
    if (! fits (output, 1))
        return;

    const juce::uint8 bytes[] { static_cast<juce::uint8> (0x80 | ((channel - 1) & 0x0f)), static_cast<juce::uint8> (note), 0 };
    output.addEvent (bytes, 3, position);
}
} // namespace tesk
