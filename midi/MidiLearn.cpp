#include "midi/MidiLearn.h"

#include "midi/MidiLearnInternal.h"

namespace morvane::midi
{
//==============================================================================
MidiLearn::MidiLearn (juce::AudioProcessorValueTreeState& p, juce::CriticalSection* lock, juce::String id)
    : parameters (&p), stateLock (lock), productId (std::move (id)), pumpMutex (std::make_shared<std::mutex>())
{
    deviceInput = std::make_unique<DeviceInput> (*this);
    pump = new Pump (*this, pumpMutex);
}

MidiLearn::~MidiLearn()
{
    stop();
}

void MidiLearn::start()
{
    if (! gestures.empty())
        return;

    attachGestures();

    if (pump != nullptr && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        pump->start();
}

void MidiLearn::stop()
{
    {
        const std::lock_guard<std::mutex> lock (*pumpMutex);

        if (pump != nullptr)
            pump->forgetOwner();

        stopped.store (true, std::memory_order_release);
        generation.store (0, std::memory_order_release);

        if (deviceInput != nullptr)
            deviceInput->close();

        for (auto& binding : bindings)
            binding.gesture = nullptr;

        gestureOf.clear();
        gestures.clear();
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

void MidiLearn::attachGestures()
{
    if (! gestures.empty() || stopped.load (std::memory_order_acquire))
        return;

    for (auto* p : parameters->processor.getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            gestures.push_back (std::make_unique<Gesture> (*this, *ranged));
            gestureOf[ranged] = gestures.back().get();
        }
    }
}

void MidiLearn::advanceGeneration (bool inputActive)
{
    generationCounter += 2;

    if (generationCounter == 0)
        generationCounter = 2;

    generation.store (generationCounter | (inputActive ? 1u : 0u), std::memory_order_release);
}

void MidiLearn::stateRestored()
{
    const juce::ScopedLock sl (*stateLock);
    ++stateCounter;
    defaultHandled = true;
    // Bit 0 clear: controller input stays ignored until the pump rebuilds from the new state.
    advanceGeneration (false);
}
} // namespace morvane::midi
