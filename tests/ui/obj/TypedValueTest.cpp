/*
 * Checks how typed text becomes a parameter value and how a plain entry opens, commits, resets and
 * refuses. Two table tests push strings through the parsers, one with a real parameter as context
 * and one with range, percent flag and off value spelled out. The other two build a Rig, call the
 * entry's mouse and key handlers directly, and read the result back from the flt1Cutoff parameter.
 */
#include <gtest/gtest.h>

#include "processor/TeskAudioProcessor.h"
#include "tests/support/GestureCounter.h"
#include "tests/support/PointerEvents.h"
#include "tests/ui/obj/InteractionTestHost.h"
#include "ui/obj/ParseTyped.h"
#include "ui/obj/PlainValueEntry.h"
#include "ui/obj/ValueText.h"

namespace
{
using tesk::test::leftButton;
using tesk::test::mouseAt;
using tesk::ui::PlainValueEntry;
namespace format = tesk::ui::format;

// The degree sign and the true minus sign in the tables take several bytes each in UTF-8. Naming
// the encoding makes each one character, whereas juce::String expects plain ASCII from a bare char
// pointer.
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

// The same wording scales differently per parameter: "250 ms" gives 250 for dlyTimeL, but "300ms"
// gives 0.3 for env1Release, which is held in seconds. A bare phase counts as degrees, so 90 / 360
// gives 0.25. For flt1Reso a bare "50" is a percentage, while "0.5" and "1" are taken as
// fractions.
TEST (TypedValue, TheDefaultParserReadsEachParameterInItsOwnUnits)
{
    TeskAudioProcessor processor;
    const struct
    {
        const char* id;
        const char* text;
        std::optional<float> expected;
    } cases[] = {
        { "flt1Cutoff", "2k", 2000.0f },
        { "flt1Cutoff", "2 kHz", 2000.0f },
        { "flt1Cutoff", "440hz", 440.0f },
        { "flt1Cutoff", "440", 440.0f },
        { "flt1Cutoff", "1.5e3", 1500.0f },
        { "flt1Cutoff", "2 k Hz", std::nullopt },
        { "flt1Cutoff", "a1b2", std::nullopt },
        { "dlyTimeL", "0.25s", 250.0f },
        { "dlyTimeL", "250", 250.0f },
        { "dlyTimeL", "250 ms", 250.0f },
        { "env1Release", "300ms", 0.3f },
        { "env1Release", "0.3 s", 0.3f },
        { "env1Release", "0.3", 0.3f },
        { "flt1Reso", "50", 0.5f },
        { "flt1Reso", "50%", 0.5f },
        { "flt1Reso", "0.5", 0.5f },
        { "flt1Reso", "1", 1.0f },
        { "osc1Pan", "-25%", -0.25f },
        { "osc1Phase", "90\xc2\xb0", 0.25f },
        { "osc1Phase", "90", 0.25f },
        { "drvOutGain", "\xe2\x88\x92" "3 dB", -3.0f },
        { "drvOutGain", "-3", -3.0f },
        { "osc1Fine", "7 ct", 7.0f },
        { "cmpRatio", "4:1", 4.0f },
        { "bassMonoHz", "OFF", 0.0f },
        { "lfo2Fade", "off", 0.0f },
        { "flt1Cutoff", "off", std::nullopt },
        { "flt1Reso", "", std::nullopt },
        { "flt1Reso", "half", std::nullopt },
    };
    for (const auto& c : cases)
    {
        const auto value = PlainValueEntry::parseValue (*processor.parameters.getParameter (c.id), utf8 (c.text));
        // A mismatch ends the test here, because the comparison below dereferences both optionals
        // and needs them filled together.
        ASSERT_EQ (value.has_value(), c.expected.has_value()) << c.id << " \"" << c.text << '"';
        if (value.has_value())
        {
            EXPECT_NEAR (*value, *c.expected, 1e-5f) << c.id << " \"" << c.text << '"';
        }
    }
}

TEST (TypedValue, KnobParsersTakeNumbersWithUnitsAndWordsOnly)
{
    // With this value "off" is refused like any other word. Passing 0.0f instead makes "Flat" and
    // "0 off" parse to 0.
    const auto noOff = format::kNoOffValue;
    const struct
    {
        const char* what;
        const char* text;
        // Bounds are in the result's unit, and a value outside them is refused, not clamped: "101"
        // with the percent flag would be 1.01, above hi = 1.
        float lo, hi;
        bool percent;
        float off;
        std::optional<float> expected;
    } cases[] = {
        { "percent", "50", 0, 1, true, noOff, 0.5f },
        { "percent sign", "50%", 0, 1, true, noOff, 0.5f },
        { "fraction", "0.5", 0, 1, true, noOff, 0.5f },
        { "one is a fraction", "1", 0, 1, true, noOff, 1.0f },
        { "above the range", "101", 0, 1, true, noOff, std::nullopt },
        { "below the range", "-5", 0, 1, true, noOff, std::nullopt },
        { "no digits", "abc", 0, 1, true, noOff, std::nullopt },
        { "off without an off value", "off", 0, 1, true, noOff, std::nullopt },
        { "dark", "Dark 30", -1, 1, true, noOff, -0.3f },
        { "bright", "bright 30%", -1, 1, true, noOff, 0.3f },
        { "flat", "Flat", -1, 1, true, 0.0f, 0.0f },
        { "0 off", "0 off", 0, 1, false, 0.0f, 0.0f },
        { "kilo", "2k", 20, 20000, false, noOff, 2000.0f },
        { "kHz", "2.5 kHz", 20, 20000, false, noOff, 2500.0f },
        { "Hz", "440 Hz", 20, 20000, false, noOff, 440.0f },
        { "just above", "20001", 20, 20000, false, noOff, std::nullopt },
        { "within the tolerance", "20000.00005", 20, 20000, false, noOff, 20000.0f },
        { "ms into seconds", "300ms", 0, 5, false, noOff, 0.3f },
        { "seconds", "0.3 s", 0, 5, false, noOff, 0.3f },
        { "decibels with the minus sign", "\xe2\x88\x92" "6 dB", -60, 12, false, noOff, -6.0f },
        { "a plus sign", "+3", -60, 12, false, noOff, 3.0f },
        { "an exponent is a number", "1e3", 20, 20000, false, noOff, 1000.0f },
        // Letters inside a number are no number with a unit.
        { "letters between digits", "a1b2", 0, 100, false, noOff, std::nullopt },
        { "a trailing word", "12abc", 0, 100, false, noOff, std::nullopt },
        { "two numbers", "1 2", 0, 100, false, noOff, std::nullopt },
        { "a stray exponent", "1e", 0, 100, false, noOff, std::nullopt },
        { "a unit before the number", "hz 440", 20, 20000, false, noOff, std::nullopt },
        { "a comma decimal", "0,5", 0, 1, true, noOff, std::nullopt },
        { "empty", "  ", 0, 1, true, noOff, std::nullopt },
    };
    for (const auto& c : cases)
    {
        const auto value = format::parseTyped (utf8 (c.text), c.lo, c.hi, c.percent, c.off);
        ASSERT_EQ (value.has_value(), c.expected.has_value()) << c.what;
        if (value.has_value())
        {
            // Floats near 20000 lie about 0.002 apart, so this tolerance demands exactly 20000 for
            // "20000.00005".
            EXPECT_NEAR (*value, *c.expected, 1e-6f) << c.what;
        }
    }

    EXPECT_EQ (format::parsePercent ("50"), 0.5f);
    EXPECT_EQ (format::parsePercent ("off"), std::nullopt);
}

// Member order matters: counter, parameter and entry all refer to processor, so it comes first and
// is destroyed last. The entry is declared after the host and therefore goes before the parent
// that shows it.
struct Rig
{
    Rig()
    {
        host.setBounds (0, 0, 300, 100);
        host.addAndMakeVisible (entry);
        entry.setBounds (10, 10, 120, 24);
    }
    float value() const { return parameter.convertFrom0to1 (parameter.getValue()); }

    TeskAudioProcessor processor;
    tesk::test::GestureCounter counter { processor };
    tesk::test::InteractionTestHost host;
    juce::RangedAudioParameter& parameter = *processor.parameters.getParameter ("flt1Cutoff");
    PlainValueEntry entry { parameter, "Cutoff", &processor.getGuardedUndo() };
};

TEST (TypedValue, TypingWaitsForTheEditorToReleaseTypedNotes)
{
    Rig rig;
    EXPECT_TRUE (rig.entry.getTooltip().endsWith (": click or Return to type an exact value"));
    EXPECT_EQ (rig.entry.formatValue (2000.0f), "2.00 kHz");

    // The host's answer decides whether typing may start. A refusal leaves the entry closed but
    // still counts as a request, and the Return key below asks again, bringing noteReleases to 2.
    rig.host.releaseAnswer = false;
    rig.entry.mouseDown (mouseAt (rig.entry, { 5, 5 }, leftButton()));
    EXPECT_FALSE (rig.entry.isTyping());
    EXPECT_EQ (rig.host.noteReleases, 1);

    rig.host.releaseAnswer = true;
    EXPECT_TRUE (rig.entry.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (rig.entry.isTyping());
    EXPECT_EQ (rig.host.noteReleases, 2);
    EXPECT_EQ (rig.entry.getTextEditor().getText(), "20.0 kHz");

    rig.entry.getTextEditor().setText ("2k", true);
    EXPECT_TRUE (rig.entry.commitTyped());
    EXPECT_NEAR (rig.value(), 2000.0f, 0.01f);

    rig.entry.startTyping();
    // An exponent without digits is no number, so the commit fails and the editor's tooltip states
    // the accepted range.
    rig.entry.getTextEditor().setText ("2e", true);
    EXPECT_FALSE (rig.entry.commitTyped());
    EXPECT_EQ (rig.entry.getTextEditor().getTooltip(), "Invalid value. Enter 20.0 Hz to 20.0 kHz");
    rig.entry.cancelTyping();
}

TEST (TypedValue, CtrlClickResetsArrowsStepOtherModifiersPass)
{
    Rig rig;
    rig.entry.feel = {};
    // The first ratio is one semitone, so a single Up from 440 Hz should land on 440 * 2^(1/12),
    // about 466.16 Hz. The second is a tenth of a semitone.
    rig.entry.feel.stepSpec = { pavra3::ui::StepSpec::kRatioGrid, std::pow (2.0, 1.0 / 12.0), std::pow (2.0, 1.0 / 120.0), 440.0 };
    rig.parameter.setValueNotifyingHost (rig.parameter.convertTo0to1 (440.0f));

    EXPECT_TRUE (rig.entry.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_NEAR (rig.value(), 466.16f, 0.05f);
    // Returning false leaves the key to other handlers, so a modified arrow or a letter must not
    // be reported as taken.
    EXPECT_FALSE (rig.entry.keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::altModifier, 0)));
    EXPECT_FALSE (rig.entry.keyPressed (juce::KeyPress ('a')));
    rig.entry.endGesture();

    rig.entry.mouseDown (mouseAt (rig.entry, { 5, 5 }, leftButton (juce::ModifierKeys::ctrlModifier)));
    EXPECT_FALSE (rig.entry.isTyping());
    EXPECT_EQ (rig.value(), 20000.0f) << "the default";

    // Gated as its owner gates it: while another control holds an interaction it neither types
    // nor steps.
    rig.entry.interactionGate = [&rig] { return tesk::ui::interactionAllowed (rig.entry); };
    const tesk::ui::ScopedInteraction busy (rig.entry);
    // Down is the telling key here: the value sits at the top of the range, where an Up could not
    // raise it anyway. The key is still reported as taken, and the unchanged 20000 below shows
    // that no step was made.
    EXPECT_TRUE (rig.entry.keyPressed (juce::KeyPress (juce::KeyPress::downKey))) << "taken, but refused";
    rig.entry.mouseDown (mouseAt (rig.entry, { 5, 5 }, leftButton()));
    EXPECT_FALSE (rig.entry.isTyping());
    EXPECT_EQ (rig.value(), 20000.0f);
}
} // namespace
