/*
 * Checks how an undo guard is found from a parameter tree, and how its flags track the undo
 * history through edits, undos, redos and a state restore. Edits and steps go straight to the
 * UndoManager; the guard then begins a transaction before its flags are read. The table's rows
 * share one processor, so each row continues from the history the previous one left and their
 * order matters.
 */
#include <gtest/gtest.h>

#include "tests/support/BareProcessor.h"

#include "pavra3/GuardedUndo.h"
#include "processor/TeskAudioProcessor.h"

namespace
{
// A processor of someone else's: it keeps no guard.
class PlainProcessor : public tesk::test::BareProcessor
{
public:
    PlainProcessor()
        : tesk::test::BareProcessor ("Plain"),
          parameters (*this, &undoManager, "PARAMETERS",
                      { std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "x", 1 }, "X", 0.0f, 1.0f, 0.5f) })
    {
    }

    // Must stay above parameters, which is constructed with its address: members are built in
    // declaration order and destroyed in reverse.
    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState parameters;
};

TEST (GuardedUndo, FoundOnlyThroughAProcessorThatOwnsOne)
{
    PlainProcessor plain;
    EXPECT_EQ (morvane::findGuardedUndo (plain.parameters), nullptr);

    TeskAudioProcessor processor;
    EXPECT_EQ (morvane::findGuardedUndo (processor.parameters), &processor.guardedUndo);
}

TEST (GuardedUndo, FlagsFollowTheHistoryAndClearOnStateRestore)
{
    TeskAudioProcessor processor;
    auto& guard = processor.guardedUndo;
    auto& history = processor.undoManager;
    // A ValueTree is a handle to shared data, so edits made through this copy change the
    // processor's own state.
    auto tree = processor.parameters.state;
    constexpr int none = 0, canUndo = morvane::GuardedUndo::kCanUndo, canRedo = morvane::GuardedUndo::kCanRedo;

    enum class Action { edit, stepBack, stepForward };

    struct Step
    {
        const char* what;
        std::vector<Action> actions;
        // The complete expected mask, so a flag set by mistake fails as surely as a missing one.
        int flags;
    };

    // Two edits make two transactions. Undoing one leaves one on each side, so both flags are set;
    // undoing the other leaves only redo, and two redos leave only undo.
    const Step steps[] = {
        { "fresh", {}, none },
        { "one edit", { Action::edit }, canUndo },
        { "a second transaction", { Action::edit }, canUndo },
        { "one undone", { Action::stepBack }, canUndo | canRedo },
        { "both undone", { Action::stepBack }, canRedo },
        { "both redone", { Action::stepForward, Action::stepForward }, canUndo },
    };

    int counter = 0;
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);

        for (const auto action : step.actions)
        {
            // The incremented counter gives the property a new value each time; setting an equal
            // value would record nothing to undo.
            if (action == Action::edit)
                tree.setProperty ("probe", ++counter, &history);
            else if (action == Action::stepBack)
                ASSERT_TRUE (history.undo());
            else
                ASSERT_TRUE (history.redo());
        }

        // The counter's parity picks the call, so both ways of beginning a transaction are
        // covered: the first edit gets the named one, and the rows with the counter at 0 or 2 get
        // the plain one.
        if (counter % 2 == 0)
            guard.beginNewTransaction();
        else
            guard.beginNamedTransaction ("Probe " + juce::String (counter));

        EXPECT_EQ (guard.getFlags(), step.flags);
    }

    // A third edit is made and undone, leaving two transactions behind and one ahead. Both flags
    // are then set, so the restore has both to clear.
    tree.setProperty ("probe", ++counter, &history);
    guard.beginNewTransaction();
    history.undo();
    guard.beginNewTransaction();
    ASSERT_EQ (guard.getFlags(), canUndo | canRedo);

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));

    // Read with no new transaction begun, so the restore itself has to update the flags as well as
    // empty the history.
    EXPECT_EQ (guard.getFlags(), none);
    EXPECT_FALSE (history.canUndo());
    EXPECT_FALSE (history.canRedo());
}
} // namespace
