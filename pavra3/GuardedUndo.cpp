#include "pavra3/GuardedUndo.h"

namespace morvane
{
void GuardedUndo::beginNewTransaction()
{
    const juce::ScopedLock sl (*lock);
    manager->beginNewTransaction();
    refreshFlags();
}

void GuardedUndo::beginNamedTransaction (const juce::String& name)
{
    const juce::ScopedLock sl (*lock);
    manager->beginNewTransaction (name);
    refreshFlags();
}

void GuardedUndo::refreshFlags() noexcept
{
    // JUCE keeps the transaction list private; its undo and redo queries say the same thing.
    flags.store ((manager->canUndo() ? kCanUndo : 0) | (manager->canRedo() ? kCanRedo : 0),
                 std::memory_order_relaxed);
}

GuardedUndo* findGuardedUndo (juce::AudioProcessorValueTreeState& tree)
{
    if (auto* owner = dynamic_cast<GuardedUndoOwner*> (&tree.processor))
        return &owner->getGuardedUndo();

    return nullptr;
}
} // namespace morvane
