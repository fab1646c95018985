#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace morvane::midi
{
// Maps hardware controller messages to parameters. The audio thread only appends captured
// controller messages to a lock-free ring; a 10 ms pump on the message thread learns new
// mappings from them and applies mapped values, giving way to whatever the user is touching.
class MidiLearn
{
public:
    static constexpr std::uint32_t kRingSize = 1024;
    static constexpr int kMaxMappings = 512;
    static constexpr int kPumpIntervalMs = 10;
    static constexpr int kNumChannels = 16;
    static constexpr int kHighestMappableController = 119;
    static constexpr int kFineControllerOffset = 32;

    enum class InputSource : std::int32_t
    {
        host = 0,
        device = 1
    };

    struct Mapping
    {
        juce::String parameter;
        std::int32_t cc = -1;
        std::int32_t channel = 0; // 0 = any channel
        float min = 0.0f;
        float max = 1.0f;
        bool highResolution = false;
        bool toggle = false;

        bool isValid() const;
        bool operator== (const Mapping& other) const;
        bool operator!= (const Mapping& other) const { return ! operator== (other); }
    };

    // One ring slot, as captured on the audio thread.
    struct ControllerEvent
    {
        std::uint32_t generation = 0;
        std::uint8_t channel = 1;
        std::uint8_t controller = 0;
        std::uint8_t value = 0;
        std::uint32_t gestureSerial = 0;
    };

    using Event = ControllerEvent;

    MidiLearn (juce::AudioProcessorValueTreeState& parameters, juce::CriticalSection* stateLock, juce::String productId);
    ~MidiLearn();

    void start();
    void stop();
    void stateRestored();

    // One pump tick, exactly as the 10 ms timer runs it. Message thread.
    void pumpTick();

    // Learning. Message thread.
    void startLearning (const juce::String& parameterId);
    void cancelLearning();
    const juce::String& getStatusText() const noexcept { return status; }
    void setStatusText (const juce::String& text) { status = text; }
    const juce::String& getListeningParameter() const noexcept { return listeningParameter; }

    // Stored mappings: the "Controller" child of the parameter state.
    static juce::ValueTree writeMappings (const std::vector<Mapping>& mappings);
    static std::vector<Mapping> readMappings (const juce::ValueTree& tree);
    static bool isControllerTree (const juce::ValueTree& tree);
    static juce::String deviceOf (const juce::ValueTree& tree);

    bool isUsable (const Mapping& mapping) const;
    std::vector<Mapping> getMappings();
    bool setMapping (const Mapping& mapping);
    // Returns false when the parameter had no mapping.
    bool removeMapping (const juce::String& parameterId);
    void replaceControllerTree (juce::ValueTree newTree, bool keepDevice);

    // The default for new instances, kept in the shared settings.
    juce::String defaultKey() const;
    void applySavedDefault();
    bool hasSavedDefault() const;
    bool saveMappingsAsDefault();
    bool clearSavedDefault();

    // An optional MIDI input device that feeds the ring in place of the host. Message thread.
    bool openInputDevice (const juce::String& deviceIdentifier);
    void closeInputDevice();

    // Audio thread: appends the host's 3-byte controller messages while learning listens to the host.
    void captureFromHost (const juce::MidiBuffer& midi) noexcept;
    // The open device's MIDI thread: the same capture, while the device is the input source.
    void captureFromDevice (const juce::MidiMessage& message) noexcept;

    std::uint32_t getPublishedInputWord() const noexcept { return generation.load (std::memory_order_acquire); }
    std::uint32_t getGestureSerial() const noexcept { return gestureSerial.load (std::memory_order_acquire); }
    InputSource getInputSource() const noexcept { return static_cast<InputSource> (inputSource.load (std::memory_order_acquire)); }
    std::uint32_t getNumPending() const noexcept;
    const juce::String& getProductId() const noexcept { return productId; }
    juce::CriticalSection& getStateLock() const noexcept { return *stateLock; }
    juce::AudioProcessor& getProcessor() const noexcept { return parameters->processor; }

    // Producer side of the ring, shared by the host capture and the device callback.
    bool pushController (std::uint32_t word, int channel, int controller, int value) noexcept;
    // Consumer side, for the pump: takes the oldest pending entry.
    bool popController (Event& event) noexcept;

    void setInputWordForTesting (std::uint32_t word) noexcept { generation.store (word, std::memory_order_release); }
    void setInputSourceForTesting (InputSource source) noexcept { inputSource.store (static_cast<std::int32_t> (source), std::memory_order_release); }

private:
    class Gesture;
    class Pump;
    class DeviceInput;

    struct Binding
    {
        Mapping mapping;
        juce::RangedAudioParameter* target = nullptr;
        Gesture* gesture = nullptr;
        std::array<std::uint8_t, kNumChannels> msb {};
        std::array<std::uint8_t, kNumChannels> lsb {};
        std::array<std::uint8_t, kNumChannels> halvesSeen {};
        std::array<bool, kNumChannels> toggleLatch {};
        std::uint32_t serialSeen = 0;
        bool pending = false;
        float pendingValue = 0.0f;
        Event pendingEvent;
    };

    void runTick();
    void attachGestures();
    void rebuildBindings();
    void advanceGeneration (bool inputActive);
    void handleEvent (const Event& event);
    bool applyValue (juce::RangedAudioParameter& target, Gesture& gesture, float normalisedValue, const Event& event);
    juce::RangedAudioParameter* findParameter (const juce::String& id) const;
    juce::ValueTree currentControllerTree() const;

    juce::AudioProcessorValueTreeState* parameters;
    juce::CriticalSection* stateLock;
    juce::String productId;

    // Fields the audio thread touches.
    std::atomic<std::int32_t> inputSource { static_cast<std::int32_t> (InputSource::host) };
    std::array<Event, kRingSize> ring {};
    alignas (64) std::atomic<std::uint32_t> writeIndex { 0 };
    alignas (64) std::atomic<std::uint32_t> readIndex { 0 };
    alignas (64) std::atomic<std::uint32_t> generation { 0 };
    std::atomic<std::uint32_t> gestureSerial { 0 };

    // Message thread, under the state lock.
    std::uint32_t generationCounter = 0;
    std::int64_t stateCounter = 0;
    std::int64_t seenStateCounter = 0;
    bool defaultHandled = false;
    juce::ValueTree controllerTree;
    std::vector<Binding> bindings;
    std::vector<std::unique_ptr<Gesture>> gestures;
    std::map<const juce::RangedAudioParameter*, Gesture*> gestureOf;
    juce::String listeningParameter;
    juce::String status { "Nothing received" };

    std::atomic<bool> stopped { false };
    std::unique_ptr<DeviceInput> deviceInput;
    Pump* pump = nullptr;
    std::shared_ptr<std::mutex> pumpMutex;

    JUCE_DECLARE_NON_COPYABLE (MidiLearn)
};
} // namespace morvane::midi
