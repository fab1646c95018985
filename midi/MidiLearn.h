#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

namespace morvane::midi
{
// Maps hardware controller messages to parameters. The audio thread only appends captured
// controller messages to a lock-free ring; everything else happens on the message thread.
class MidiLearn
{
public:
    static constexpr std::uint32_t kRingSize = 1024;

    enum class InputSource : std::int32_t
    {
        host = 0,
        device = 1
    };

    struct ControllerEvent
    {
        std::uint32_t generation = 0;
        std::uint8_t channel = 1;
        std::uint8_t controller = 0;
        std::uint8_t value = 0;
        std::uint32_t gestureSerial = 0;
    };

    MidiLearn (juce::AudioProcessorValueTreeState& parameters, juce::CriticalSection* stateLock, juce::String productId);
    ~MidiLearn();

    void start();
    void stop();
    void stateRestored();

    // Audio thread: appends the host's 3-byte controller messages while learning listens to the host.
    void captureFromHost (const juce::MidiBuffer& midi) noexcept;

    std::uint32_t getPublishedInputWord() const noexcept { return publishedInputWord.load (std::memory_order_acquire); }
    std::uint32_t getGestureSerial() const noexcept { return gestureSerial.load (std::memory_order_acquire); }
    InputSource getInputSource() const noexcept { return static_cast<InputSource> (inputSource.load (std::memory_order_acquire)); }
    std::uint32_t getNumPending() const noexcept;
    const juce::String& getStatusText() const noexcept { return statusText; }
    const juce::String& getProductId() const noexcept { return productId; }

    // Producer side of the ring, shared by the host capture and the device callback.
    bool pushController (std::uint32_t word, int channel, int controller, int value) noexcept;
    // Consumer side, for the pump: takes the oldest pending entry.
    bool popController (ControllerEvent& event) noexcept;

    void setInputWordForTesting (std::uint32_t word) noexcept { publishedInputWord.store (word, std::memory_order_release); }
    void setInputSourceForTesting (InputSource source) noexcept { inputSource.store (static_cast<std::int32_t> (source), std::memory_order_release); }

private:
    class GestureListener;
    class Pump;

    juce::AudioProcessorValueTreeState& parameters;
    juce::CriticalSection* stateLock;
    juce::String productId;

    std::atomic<std::int32_t> inputSource { static_cast<std::int32_t> (InputSource::host) };
    std::array<ControllerEvent, kRingSize> ring {};
    alignas (64) std::atomic<std::uint32_t> writeIndex { 0 };
    alignas (64) std::atomic<std::uint32_t> readIndex { 0 };
    alignas (64) std::atomic<std::uint32_t> publishedInputWord { 0 };
    std::atomic<std::uint32_t> gestureSerial { 0 };

    std::uint32_t generationCounter = 0;
    std::uint32_t stateCounter = 0;
    bool defaultMappingHandled = false;
    juce::String statusText { "Nothing received" };

    std::vector<std::unique_ptr<GestureListener>> gestureListeners;
    Pump* pump = nullptr;
    std::shared_ptr<std::mutex> pumpMutex;

    JUCE_DECLARE_NON_COPYABLE (MidiLearn)
};
} // namespace morvane::midi
