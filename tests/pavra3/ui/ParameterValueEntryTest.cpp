/*
 * Drives the value entry as a user would, by typing, keys, wheel and clicks, and checks what
 * reaches the parameter, the undo history and the host's gesture count. Number parsing is tested
 * first, on its own, because typed text depends on it. The entry tests build a Rig that ties a
 * real processor parameter to an entry, with a counter watching the same processor. Typed text
 * goes in through the editor and the message loop, then is committed or cancelled. Undo steps can
 * be counted only after the parameter tree has been flushed.
 */
#include <gtest/gtest.h>

#include "pavra3/ui/ParameterValueEntry.h"
#include "pavra3/ui/ParseNumber.h"
#include "processor/TeskAudioProcessor.h"
#include "tests/support/GestureCounter.h"
#include "tests/support/PointerEvents.h"

namespace
{
using pavra3::ui::ParameterValueEntry;
using pavra3::ui::parseNumber;
using tesk::test::leftButton;
using tesk::test::mouseAt;

// The unit is optional and its case is ignored, but once the unit and outer spaces are gone the
// whole text must be one decimal number. So "440 kHz" fails with unit "Hz", because the "k" is
// left over. A value must also fit a float: 1e39 is a valid double but lies above the float limit
// of about 3.4e38, and 1e400 overflows even a double.
TEST (ParseNumber, NumbersWithTheirUnitAndNothingElse)
{
    const struct
    {
        const char* text;
        const char* unit;
        std::optional<float> expected;
    } cases[] = {
        { "440 hz", "Hz", 440.0f },  { "440Hz", "Hz", 440.0f },  { "  440  ", "Hz", 440.0f },
        { "440", "", 440.0f },        { "-3.5", "", -3.5f },       { "+2", "", 2.0f },
        { ".5", "", 0.5f },           { "5.", "", 5.0f },          { "1e3", "", 1000.0f },
        { "2.5E-1", "", 0.25f },      { "Hz", "Hz", std::nullopt }, { "440 kHz", "Hz", std::nullopt },
        { "12abc", "", std::nullopt }, { "inf", "", std::nullopt }, { "nan", "", std::nullopt },
        { "0x10", "", std::nullopt }, { "1e", "", std::nullopt },  { "1 000", "", std::nullopt },
        { "1,5", "", std::nullopt },  { "", "", std::nullopt },    { "-", "", std::nullopt },
        { "1e39", "", std::nullopt }, { "1e400", "", std::nullopt }, { "z", "Hz", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ (parseNumber (c.text, c.unit), c.expected) << '"' << c.text << "\" with \"" << c.unit << '"';
}

// Each test makes its own Rig, so no value, undo step or gesture count carries over from one test
// to the next.
struct Rig
{
    Rig()
    {
        entry.setBounds (0, 0, 120, 40);
        // Building the processor may leave steps behind; the tests count from zero.
        processor.undoManager.clearUndoHistory();
    }

    // The parameter stores 0 to 1, so it is turned back into milliseconds before comparing.
    float value() const { return parameter.convertFrom0to1 (parameter.getValue()); }
    void type (const juce::String& text)
    {
        entry.beginTyping();
        edit (text);
    }
    // The editor tells of a change through the message loop.
    void edit (const juce::String& text)
    {
        entry.getTextEditor().setText (text, true);
        tesk::test::runFor (5);
    }
    // Sets a starting value in milliseconds that leaves no undo step. The flush has to come before
    // the clearing: a value still waiting in the tree would otherwise be recorded later and be
    // counted as a step of the test. No gesture is opened either, so the begin and end counts stay
    // as they were.
    void setPlain (float v)
    {
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (v));
        processor.parameters.copyState();
        processor.undoManager.clearUndoHistory();
    }
    int undoSteps()
    {
        processor.parameters.copyState(); // the tree records values for undo as it flushes them
        return processor.undoManager.getUndoDescriptions().size();
    }

    // The order of these members matters. The entry is built last from the processor, its
    // parameter and its undo, and is destroyed first, while everything it refers to still exists.
    TeskAudioProcessor processor;
    tesk::test::GestureCounter counter { processor };
    juce::RangedAudioParameter& parameter = *processor.parameters.getParameter ("dlyTimeL"); // 1 to 2000 ms
    ParameterValueEntry entry { parameter, "Time", "Delay time", &processor.getGuardedUndo() };
};

TEST (ParameterValueEntry, ATypedValueIsOneUndoStepAndOneGesture)
{
    Rig rig;
    rig.type ("250");
    EXPECT_TRUE (rig.entry.commitTyped());
    EXPECT_FALSE (rig.entry.isTyping());
    EXPECT_NEAR (rig.value(), 250.0f, 1e-3f);
    EXPECT_EQ (rig.undoSteps(), 1);

    rig.type ("2000"); // the range end is accepted
    EXPECT_TRUE (rig.entry.commitTyped());
    EXPECT_EQ (rig.undoSteps(), 2);
    EXPECT_EQ (rig.counter.of (rig.parameter).begins, 2);
    EXPECT_EQ (rig.counter.of (rig.parameter).ends, 2);

    // Takes back only the second commit, from 2000 to 250, which shows that the two values did not
    // merge into one step.
    rig.processor.undoManager.undo();
    EXPECT_NEAR (rig.value(), 250.0f, 1e-3f);

    // Committing succeeds and closes the field, yet no gesture is opened, so a host would not
    // record an edit that changed nothing.
    rig.entry.beginTyping(); // the text as shown, committed unchanged
    EXPECT_TRUE (rig.entry.commitTyped());
    EXPECT_EQ (rig.counter.of (rig.parameter).begins, 2) << "nothing written";
}

TEST (ParameterValueEntry, RefusedTextKeepsTheFieldOpenWithTheRange)
{
    Rig rig;
    const auto before = rig.value();
    // The range is 1 to 2000, so the first two are numbers just outside it; the others are no
    // numbers at all. Both kinds are refused in the same way.
    for (const auto* text : { "2000.5", "0", "a1b2", "1e3x", "" })
    {
        rig.type (text);
        EXPECT_FALSE (rig.entry.commitTyped()) << text;
        EXPECT_TRUE (rig.entry.isTyping()) << text;
        EXPECT_TRUE (rig.entry.isInvalid()) << text;
        rig.entry.cancelTyping();
    }
    // Compared exactly, since a refused text must not write even a rounded copy of the old value.
    EXPECT_EQ (rig.value(), before);

    rig.type ("5000");
    rig.entry.commitTyped();
    const auto message = rig.entry.getTextEditor().getTooltip();
    EXPECT_TRUE (message.startsWith ("Invalid value. Enter ")) << message;
    EXPECT_EQ (message, "Invalid value. Enter " + rig.entry.formatValue (1.0f) + " to " + rig.entry.formatValue (2000.0f));
    EXPECT_EQ (rig.entry.getDescription(), message);

    rig.edit ("500");
    // The same text that was refused before counts as new once 500 has stood in between, and is
    // not judged until the next commit.
    rig.edit ("5000");
    EXPECT_FALSE (rig.entry.isInvalid()) << "editing clears the error";
    rig.entry.commitTyped();
    rig.edit ("5000");
    EXPECT_TRUE (rig.entry.isInvalid()) << "the refused text unchanged: still refused";
    rig.edit ("500");
    EXPECT_FALSE (rig.entry.isInvalid()) << "editing clears the error";
    EXPECT_EQ (rig.entry.getTextEditor().getTooltip(), rig.entry.getTooltip());

    rig.edit ("oops");
    rig.entry.commitTyped();
    // Called directly, as the entry is in no window that could take the focus away.
    rig.entry.getTextEditor().onFocusLost();
    EXPECT_FALSE (rig.entry.isTyping()) << "leaving the field drops a refused text";
    EXPECT_EQ (rig.value(), before);
    EXPECT_EQ (rig.counter.of (rig.parameter).begins, 0);
}

TEST (ParameterValueEntry, StepBurstsAreNamedUndoStepsAndWheelIsIgnoredWhileTyping)
{
    Rig rig;
    // Up moves by 10 and Shift with Up by 1, so the two presses below go from 100 to 110 to 111.
    // Ctrl with Up is not taken and adds nothing.
    rig.entry.feel.stepSpec = { pavra3::ui::StepSpec::kFixedGrid, 10.0, 1.0, 0.0 };
    rig.setPlain (100.0f);

    EXPECT_TRUE (rig.entry.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_TRUE (rig.entry.keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (rig.entry.keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_NEAR (rig.value(), 111.0f, 1e-2f);
    // Both steps belong to one open gesture. Ending it here closes the burst, which is why two key
    // presses give one undo step.
    rig.entry.endGesture();
    EXPECT_EQ (rig.undoSteps(), 1);
    EXPECT_EQ (rig.processor.undoManager.getUndoDescriptions()[0], "Adjust value");
    EXPECT_EQ (rig.counter.of (rig.parameter).begins, 1);
    EXPECT_EQ (rig.counter.of (rig.parameter).ends, 1);

    rig.type ("300");
    rig.entry.mouseWheelMove (mouseAt (rig.entry, { 10, 10 }, {}, 123456), tesk::test::notch());
    EXPECT_NEAR (rig.value(), 111.0f, 1e-2f) << "no wheel steps while typing";
    rig.entry.cancelTyping();
    rig.entry.mouseWheelMove (mouseAt (rig.entry, { 10, 10 }, {}, 123999), tesk::test::notch (-0.42f));
    // The coarse step goes to the next grid line below: from 111 that is 110, not 101.
    EXPECT_NEAR (rig.value(), 110.0f, 1e-2f);
    rig.entry.mouseExit (mouseAt (rig.entry, { 10, 10 }, {}));
    EXPECT_EQ (rig.counter.open (rig.parameter), 0) << "the mouse leaving ends the burst";
}

TEST (ParameterValueEntry, TheResetClickNeedsExactlyTheResetModifier)
{
    Rig rig;
    rig.setPlain (900.0f);
    rig.entry.mouseDown (mouseAt (rig.entry, { 10, 10 }, leftButton (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier)));
    EXPECT_TRUE (rig.entry.isTyping()) << "another modifier as well: typing";
    EXPECT_NEAR (rig.value(), 900.0f, 1e-2f);

    // The reset click also works while the field is open: it drops the typing and writes the
    // default.
    rig.entry.mouseDown (mouseAt (rig.entry, { 10, 10 }, leftButton (juce::ModifierKeys::ctrlModifier)));
    EXPECT_FALSE (rig.entry.isTyping());
    EXPECT_NEAR (rig.value(), 350.0f, 1e-2f) << "the default";
    EXPECT_EQ (rig.undoSteps(), 1);

    rig.entry.mouseDown (mouseAt (rig.entry, { 10, 10 }, leftButton (juce::ModifierKeys::ctrlModifier)));
    EXPECT_EQ (rig.counter.of (rig.parameter).begins, 1) << "already at the default: nothing written";
}

TEST (ParameterValueEntry, GatesAndDisablingStopEverything)
{
    Rig rig;
    bool open = false;
    int prepared = 0;
    // Reads the flag at each call, so the test can open the gate later without setting the
    // callback again.
    rig.entry.interactionGate = [&] { return open; };
    rig.entry.beforeInteraction = [&] { ++prepared; };

    rig.entry.beginTyping();
    rig.entry.keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_FALSE (rig.entry.isTyping());
    EXPECT_EQ (rig.counter.of (rig.parameter).changes, 0);

    open = true;
    rig.type ("123");
    EXPECT_TRUE (rig.entry.isTyping());
    EXPECT_GT (prepared, 0);
    rig.entry.setEnabled (false);
    EXPECT_FALSE (rig.entry.isTyping()) << "disabling cancels typing";
    // With the typing cancelled, Return has nothing to commit, so the 123 never reaches the
    // parameter.
    EXPECT_FALSE (rig.entry.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (rig.counter.of (rig.parameter).changes, 0);
}

TEST (ParameterValueEntry, ConvertersAndDestructionMidBurst)
{
    auto rig = std::make_unique<Rig>();
    // The two converters must agree: the text shown ends in " ms", so the parser has to accept
    // that unit, or a value committed as shown would be refused.
    rig->entry.setConverters ([] (float v) { return juce::String (v, 1) + " ms"; },
                              [] (const juce::String& t) { return parseNumber (t, "ms"); });
    rig->type ("300 ms");
    EXPECT_TRUE (rig->entry.commitTyped());
    EXPECT_NEAR (rig->value(), 300.0f, 1e-2f);

    // A second entry on the same parameter, without an undo manager, so that it can be destroyed
    // while the Rig's counter lives on to see the gesture close.
    auto entry = std::make_unique<ParameterValueEntry> (rig->parameter, "Time", "", nullptr);
    entry->keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_EQ (rig->counter.open (rig->parameter), 1);
    entry.reset();
    EXPECT_EQ (rig->counter.open (rig->parameter), 0) << "destroying the entry ends its burst";
}
} // namespace
