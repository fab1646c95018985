#pragma once

#include <atomic>

#include <juce_audio_processors/juce_audio_processors.h>

namespace morvane
{
// Opens undo transactions under the processor's state lock, so that a control's gesture never
// interleaves with a patch or state load running under the same lock.
class GuardedUndo
{
public:
    static constexpr int kCanUndo = 1;
    static constexpr int kCanRedo = 2;

    GuardedUndo (juce::UndoManager* managerToUse, juce::CriticalSection* lockToUse) noexcept
        : manager (managerToUse), lock (lockToUse) {}

    void beginNewTransaction();
    void beginNamedTransaction (const juce::String& name);

    // Written under the lock; a stale read is harmless.
    int getFlags() const noexcept { return flags.load (std::memory_order_relaxed); }
    void clearFlags() noexcept { flags.store (0, std::memory_order_relaxed); }

private:
    void refreshFlags() noexcept;

    juce::UndoManager* manager;
    juce::CriticalSection* lock;
    std::atomic<int> flags { 0 };
};

class GuardedUndoOwner
{
public:
    virtual ~GuardedUndoOwner() = default;
    virtual GuardedUndo& getGuardedUndo() = 0;
};

// The guard of the processor that owns the tree, or null when that processor keeps none.
GuardedUndo* findGuardedUndo (juce::AudioProcessorValueTreeState& tree);
} // namespace morvane
