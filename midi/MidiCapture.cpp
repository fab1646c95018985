/*
 * Moves controller messages from the thread that receives MIDI to the learning side through a ring
 * that needs no lock. One of two capture methods runs, chosen by the input source, and it stamps
 * each accepted message with the generation word it read. The ring relies on one producer and one
 * consumer: the producer alone moves writeIndex and the consumer alone moves readIndex.
 */
#include "midi/MidiLearn.h"

#include "midi/MidiLearnInternal.h"

namespace morvane::midi
{
namespace
{
// Masking the low four bits accepts every channel: 0xB0 and 0xBF both pass, while a note-on such
// as 0x90 fails.
bool isControlChange (const juce::uint8* data, int numBytes) noexcept
{
    return numBytes == 3 && (data[0] & 0xf0) == 0xb0 && data[1] < 0x80 && data[2] < 0x80;
}
} // namespace

//==============================================================================
bool MidiLearn::openInputDevice (const juce::String& deviceIdentifier)
{
    return deviceInput != nullptr && deviceInput->open (deviceIdentifier);
}

void MidiLearn::closeInputDevice()
{
    if (deviceInput != nullptr)
        deviceInput->close();
}

bool MidiLearn::pushController (std::uint32_t word, int channel, int controller, int value) noexcept
{
    const auto w = writeIndex.load (std::memory_order_relaxed);

    // A full ring turns the new message away and keeps the older ones, so the producer never waits
    // or overwrites an unread entry.
    if (w - readIndex.load (std::memory_order_acquire) >= kRingSize)
        return false;

    auto& entry = ring[w % kRingSize];
    entry.generation = word;
    entry.channel = static_cast<std::uint8_t> (channel);
    entry.controller = static_cast<std::uint8_t> (controller);
    entry.value = static_cast<std::uint8_t> (value);
    entry.gestureSerial = gestureSerial.load (std::memory_order_acquire);

    writeIndex.store (w + 1, std::memory_order_release);
    return true;
}

bool MidiLearn::popController (Event& event) noexcept
{
    const auto r = readIndex.load (std::memory_order_relaxed);

    if (r == writeIndex.load (std::memory_order_acquire))
        return false;

    // The entry is copied out before readIndex moves, because from then on the producer may reuse
    // the slot.
    event = ring[r % kRingSize];
    readIndex.store (r + 1, std::memory_order_release);
    return true;
}

std::uint32_t MidiLearn::getNumPending() const noexcept
{
    return writeIndex.load (std::memory_order_acquire) - readIndex.load (std::memory_order_acquire);
}

void MidiLearn::captureFromHost (const juce::MidiBuffer& midi) noexcept
{
    const auto word = generation.load (std::memory_order_acquire);

    if ((word & 1u) == 0 || getInputSource() != InputSource::host)
        return;

    for (const auto metadata : midi)
    {
        const auto* data = metadata.data;

        if (isControlChange (data, metadata.numBytes))
            pushController (word, (data[0] & 0x0f) + 1, data[1], data[2]);
    }
}

void MidiLearn::captureFromDevice (const juce::MidiMessage& message) noexcept
{
    if (getInputSource() != InputSource::device)
        return;

    const auto word = generation.load (std::memory_order_acquire);
    const auto* data = message.getRawData();

    if ((word & 1u) != 0 && isControlChange (data, message.getRawDataSize()))
        pushController (word, (data[0] & 0x0f) + 1, data[1], data[2]);
}
} // namespace morvane::midi
