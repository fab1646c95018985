#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "midi/MidiLearn.h"

// The helpers behind MidiLearn, shared by the files that define its members. Nothing outside
// midi/ includes this.
namespace morvane::midi
{
namespace detail
{
// Data entry (6, 38), data increment and decrement and the parameter-number controllers.
inline bool isParameterNumberController (int cc) noexcept
{
    return cc == 6 || cc == 38 || (cc >= 96 && cc <= 101);
}
} // namespace detail

//==============================================================================
class MidiLearn::Gesture : public juce::AudioProcessorParameter::Listener
{
public:
    Gesture (MidiLearn& ownerToUse, juce::RangedAudioParameter& parameter) : owner (ownerToUse), target (parameter)
    {
        target.addListener (this);
    }

    ~Gesture() override { target.removeListener (this); }

    void parameterValueChanged (int, float) override {}

    // Hosts and editors report gestures on any thread; the pump reads these fields on its own.
    void parameterGestureChanged (int, bool starting) override
    {
        if (applyingThread.load (std::memory_order_acquire) == juce::Thread::getCurrentThreadId())
            return;

        if (starting)
            active.store (true, std::memory_order_release);

        lastSerial.store (owner.gestureSerial.fetch_add (1, std::memory_order_acq_rel) + 1, std::memory_order_release);

        if (! starting)
            active.store (false, std::memory_order_release);
    }

    MidiLearn& owner;
    juce::RangedAudioParameter& target;
    std::atomic<bool> active { false };
    std::atomic<std::uint32_t> lastSerial { 0 };
    std::atomic<juce::Thread::ThreadID> applyingThread { nullptr };

    JUCE_DECLARE_NON_COPYABLE (Gesture)
};

// Runs the learning side on the message thread every 10 ms. It may outlive the model by one
// posted message, so it reaches its owner only under the shared mutex.
class MidiLearn::Pump : private juce::Timer
{
public:
    Pump (MidiLearn& ownerToUse, std::shared_ptr<std::mutex> mutexToUse)
        : owner (&ownerToUse), mutex (std::move (mutexToUse)) {}

    ~Pump() override { stopTimer(); }

    void start() { startTimer (kPumpIntervalMs); }
    void halt() { stopTimer(); }

    // Only with the mutex held.
    void forgetOwner() noexcept { owner = nullptr; }

    void tick()
    {
        const std::lock_guard<std::mutex> lock (*mutex);

        if (owner != nullptr)
            owner->runTick();
    }

private:
    void timerCallback() override { tick(); }

    MidiLearn* owner;
    std::shared_ptr<std::mutex> mutex;
};

class MidiLearn::DeviceInput : public juce::MidiInputCallback
{
public:
    explicit DeviceInput (MidiLearn& ownerToUse) : owner (ownerToUse) {}
    ~DeviceInput() override { close(); }

    bool open (const juce::String& identifier)
    {
        close();
        device = juce::MidiInput::openDevice (identifier, this);

        if (device == nullptr)
            return false;

        // From here the device is the ring's one producer; the block callback stands aside.
        owner.inputSource.store (static_cast<std::int32_t> (InputSource::device), std::memory_order_release);
        device->start();
        return true;
    }

    void close()
    {
        if (device != nullptr)
        {
            device->stop();
            device.reset();
        }

        owner.inputSource.store (static_cast<std::int32_t> (InputSource::host), std::memory_order_release);
    }

    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
    {
        owner.captureFromDevice (message);
    }

private:
    MidiLearn& owner;
    std::unique_ptr<juce::MidiInput> device;
};
} // namespace morvane::midi
