#include "midi/MidiLearn.h"

namespace morvane::midi
{
class MidiLearn::GestureListener : public juce::AudioProcessorParameter::Listener
{
public:
    GestureListener (juce::RangedAudioParameter& p, std::atomic<std::uint32_t>& serialToBump)
        : parameter (p), serial (serialToBump)
    {
        parameter.addListener (this);
    }

    ~GestureListener() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override {}

    // A user gesture wins over a controller value captured before it.
    void parameterGestureChanged (int, bool) override { serial.fetch_add (1, std::memory_order_acq_rel); }

private:
    juce::RangedAudioParameter& parameter;
    std::atomic<std::uint32_t>& serial;
};

// Runs the learning side on the message thread every 10 ms. It may outlive the model by one
// posted message, so it reaches its owner only under the shared mutex.
class MidiLearn::Pump : private juce::Timer
{
public:
    Pump (MidiLearn& ownerToUse, std::shared_ptr<std::mutex> mutexToUse)
        : owner (&ownerToUse), mutex (std::move (mutexToUse)) {}

    ~Pump() override { stopTimer(); }

    void start() { startTimer (10); }
    void halt() { stopTimer(); }

    void forgetOwner() { owner = nullptr; }

private:
    void timerCallback() override
    {
        const std::lock_guard<std::mutex> lock (*mutex);
        juce::ignoreUnused (owner);
    }

    MidiLearn* owner;
    std::shared_ptr<std::mutex> mutex;
};

MidiLearn::MidiLearn (juce::AudioProcessorValueTreeState& p, juce::CriticalSection* lock, juce::String id)
    : parameters (p), stateLock (lock), productId (std::move (id)), pumpMutex (std::make_shared<std::mutex>())
{
    pump = new Pump (*this, pumpMutex);
}

MidiLearn::~MidiLearn()
{
    stop();
}

void MidiLearn::start()
{
    if (! gestureListeners.empty())
        return;

    for (auto* p : parameters.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            gestureListeners.push_back (std::make_unique<GestureListener> (*ranged, gestureSerial));

    if (pump != nullptr && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        pump->start();
}

void MidiLearn::stop()
{
    {
        const std::lock_guard<std::mutex> lock (*pumpMutex);

        if (pump != nullptr)
            pump->forgetOwner();

        publishedInputWord.store (0, std::memory_order_release);
        gestureListeners.clear();
    }

    if (pump == nullptr)
        return;

    auto* detached = pump;
    pump = nullptr;

    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (mm == nullptr)
    {
        detached->halt();
        delete detached;
    }
    else if (mm->isThisTheMessageThread())
    {
        delete detached;
    }
    else
    {
        juce::MessageManager::callAsync ([detached] { delete detached; });
    }
}

void MidiLearn::stateRestored()
{
    const juce::ScopedLock sl (*stateLock);
    ++stateCounter;
    defaultMappingHandled = true;
    generationCounter += 2;
    // An even word: controller input stays ignored until the pump rebuilds its bindings.
    publishedInputWord.store (generationCounter & ~1u, std::memory_order_release);
}

bool MidiLearn::pushController (std::uint32_t word, int channel, int controller, int value) noexcept
{
    const auto w = writeIndex.load (std::memory_order_relaxed);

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

bool MidiLearn::popController (ControllerEvent& event) noexcept
{
    const auto r = readIndex.load (std::memory_order_relaxed);

    if (r == writeIndex.load (std::memory_order_acquire))
        return false;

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
    const auto word = publishedInputWord.load (std::memory_order_acquire);

    if ((word & 1u) == 0 || getInputSource() != InputSource::host)
        return;

    for (const auto metadata : midi)
    {
        if (metadata.numBytes != 3)
            continue;

        const auto* data = metadata.data;

        if ((data[0] & 0xf0) != 0xb0 || data[1] >= 0x80 || data[2] >= 0x80)
            continue;

        pushController (word, (data[0] & 0x0f) + 1, data[1], data[2]);
    }
}
} // namespace morvane::midi
