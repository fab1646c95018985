/*
 * Carries notes both ways through two fixed-size queues. The listener callbacks queue keys played
 * on screen and drainToAudio empties them into a block's MIDI, while pushToEditor queues notes for
 * the screen and a timer replays them into the keyboard state. That replay triggers the same
 * listener callbacks, so the echoing flag keeps replayed notes from going back to the audio side.
 * Each queue relies on having one writing and one reading thread.
 */
#include "processor/KeyboardBridge.h"

namespace
{
std::uint8_t clampChannel (int channel) noexcept
{
    return static_cast<std::uint8_t> (juce::jlimit (1, 16, channel));
}
} // namespace

KeyboardBridge::KeyboardBridge (juce::MidiKeyboardState& state)
    : keyboardState (&state)
{
    keyboardState->addListener (this);

    // A JUCE timer needs the message manager; without one, notes for the screen wait until
    // timerCallback is called directly.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        startTimer (33);
}

KeyboardBridge::~KeyboardBridge()
{
    stopTimer();
    keyboardState->removeListener (this);
}

void KeyboardBridge::pushNoteEvent (juce::AbstractFifo& fifo, std::array<NoteEvent, kQueueSize>& storage, NoteEvent event) noexcept
{
    // AbstractFifo keeps one slot free, so a queue of 512 holds 511 events. When it is full both
    // blocks are empty and the event is dropped instead of waited for; otherwise the slot becomes
    // readable when scope ends, after the store.
    const auto scope = fifo.write (1);

    if (scope.blockSize1 > 0)
        storage[static_cast<size_t> (scope.startIndex1)] = event;
    else if (scope.blockSize2 > 0)
        storage[static_cast<size_t> (scope.startIndex2)] = event;
}

void KeyboardBridge::handleNoteOn (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity)
{
    if (echoing)
        return;

    // A MIDI note-on with velocity 0 means note-off, so the floor is 1: 0.001 scales to 0.127,
    // rounds to 0 and is sent as 1.
    const auto v = juce::jlimit (1, 127, juce::roundToInt (velocity * 127.0f));
    pushNoteEvent (toAudio, toAudioEvents, { clampChannel (midiChannel), static_cast<std::uint8_t> (midiNoteNumber), static_cast<std::uint8_t> (v), true });
}

void KeyboardBridge::handleNoteOff (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity)
{
    if (echoing)
        return;

    const auto v = juce::jlimit (0, 127, juce::roundToInt (velocity * 127.0f));
    pushNoteEvent (toAudio, toAudioEvents, { clampChannel (midiChannel), static_cast<std::uint8_t> (midiNoteNumber), static_cast<std::uint8_t> (v), false });
}

void KeyboardBridge::prepare()
{
    mergedMidi.ensureSize (kReservedMidiBytes);
    mergedMidi.clear();
}

void KeyboardBridge::drainToAudio (juce::MidiBuffer& destination) noexcept
{
    const auto ready = toAudio.getNumReady();
    if (ready <= 0)
        return;

    // The waiting events can wrap round the array: 4 of them starting at slot 510 come as 510 to
    // 511, then 0 to 1, so the first range must be added first to keep their order.
    const auto scope = toAudio.read (ready);

    const auto addRange = [&] (int start, int size)
    {
        for (int i = start; i < start + size; ++i)
        {
            const auto& e = toAudioEvents[static_cast<size_t> (i)];
            const auto channel = juce::jlimit (1, 16, static_cast<int> (e.channel));
            const auto note = e.note & 0x7f;
            const auto velocity = static_cast<juce::uint8> (juce::jlimit (0, 127, static_cast<int> (e.velocity)));

            destination.addEvent (e.on ? juce::MidiMessage::noteOn (channel, note, velocity)
                                       : juce::MidiMessage::noteOff (channel, note, velocity),
                                  0);
        }
    };

    addRange (scope.startIndex1, scope.blockSize1);
    addRange (scope.startIndex2, scope.blockSize2);
}

bool KeyboardBridge::canMerge (const juce::MidiBuffer& host) const noexcept
{
    // A buffer's event: its sample position, its size and up to three bytes of a note.
    constexpr int bytesPerKeyboardEvent = static_cast<int> (sizeof (juce::int32) + sizeof (juce::uint16)) + 3;
    // The keyboard's share is 512 x 9 = 4608 bytes, which leaves room for up to 60928 bytes of
    // host events.
    return host.data.size() + kQueueSize * bytesPerKeyboardEvent <= kReservedMidiBytes;
}

void KeyboardBridge::timerCallback()
{
    const auto ready = toEditor.getNumReady();
    if (ready <= 0)
        return;

    const auto scope = toEditor.read (ready);
    // processNextMidiEvent calls the listeners before it returns, so the flag has to cover both
    // ranges. It is a plain bool, so the note handlers must run on this same thread.
    echoing = true;

    const auto showRange = [&] (int start, int size)
    {
        for (int i = start; i < start + size; ++i)
        {
            const auto& e = toEditorEvents[static_cast<size_t> (i)];
            // Channels 0 and 1 both give index 0, and 16 or more gives 15; a note-on for channel 3
            // gets status 0x92.
            const auto channelIndex = e.channel == 0 ? 0 : juce::jmin (static_cast<int> (e.channel), 16) - 1;
            const auto note = static_cast<juce::uint8> (e.note & 0x7f);
            const auto velocity = static_cast<juce::uint8> (e.velocity >= 128 ? 127 : e.velocity);
            const auto status = static_cast<juce::uint8> ((e.on ? 0x90 : 0x80) | channelIndex);

            keyboardState->processNextMidiEvent (juce::MidiMessage (status, note, velocity));
        }
    };

    showRange (scope.startIndex1, scope.blockSize1);
    showRange (scope.startIndex2, scope.blockSize2);
    echoing = false;
}
