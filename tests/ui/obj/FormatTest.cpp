/*
 * Checks the text a user sees for numbers, modulation targets and parameter values. The first two
 * tests call the formatters directly, while the last goes through a real processor, so it also
 * covers how a parameter is matched to its unit. Results are turned into plain strings in which
 * the minus sign is spelled out and, for unjoined results, the value and unit are split by a bar.
 * A wrong sign, a lost zero or a misplaced unit then shows up in the failure message.
 */
#include <gtest/gtest.h>

#include <functional>

#include "processor/TeskAudioProcessor.h"
#include "ui/obj/Format.h"

namespace
{
namespace format = tesk::ui::format;

// The texts as the user reads them, with the true minus sign written out.
std::string text (const juce::String& s)
{
    // The three bytes are the UTF-8 form of U+2212. An ASCII hyphen is not replaced, so a
    // formatter that used one would fail the comparison.
    return s.replace (juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92")), "(minus)").toStdString();
}

std::string text (const format::Shown& s)
{
    // The bar stays even when the unit is empty, so "Off|" shows that no unit was returned.
    return text (s.value) + "|" + text (s.unit);
}

juce::RangedAudioParameter& parameter (TeskAudioProcessor& processor, const char* id)
{
    auto* p = processor.parameters.getParameter (id);
    EXPECT_NE (p, nullptr) << id;
    return *p;
}

TEST (ValueFormat, NumbersTheirSignsAndUnits)
{
    // Each row holds a function instead of a finished text, so the formatter runs inside the loop
    // and its result is reported under the row's label.
    struct Case
    {
        const char* what;
        std::function<std::string()> made;
        const char* expected;
    };
    // The rows sit on either side of each change of precision or unit, which depends on the
    // rounded number and not the raw one. 9.994 Hz fits two decimals as 9.99, but 9.996 would
    // become 10.00, so it drops to 10.0. In the same way 999.6 Hz turns into 1.00 kHz and 0.9996
    // s, or 999.6 ms, into 1.00 s. Halves go to the even digit, so 0.125 is 12 % and not 13 %. A
    // negative value that rounds to zero loses its sign.
    const Case cases[] = {
        { "fixed -0.004, 2", [] { return text (format::fixed (-0.004f, 2)); }, "0.00" },
        { "fixed -0, 1", [] { return text (format::fixed (-0.0f, 1)); }, "0.0" },
        { "fixed -0.4, 0", [] { return text (format::fixed (-0.4f, 0)); }, "0" },
        { "fixed -1.5, 1", [] { return text (format::fixed (-1.5f, 1)); }, "(minus)1.5" },
        { "fixed 2.5, 0 (halves to even)", [] { return text (format::fixed (2.5f, 0)); }, "2" },
        { "fixed 3.5, 0", [] { return text (format::fixed (3.5f, 0)); }, "4" },
        { "fixed 3, 2 keeps zeros", [] { return text (format::fixed (3.0f, 2)); }, "3.00" },
        { "percent 0.125", [] { return text (format::percent (0.125f)); }, "12|%" },
        { "percent -0.5", [] { return text (format::percent (-0.5f)); }, "(minus)50|%" },
        { "percent -0.004", [] { return text (format::percent (-0.004f)); }, "0|%" },
        { "frequency 9.994", [] { return text (format::frequency (9.994f)); }, "9.99|Hz" },
        { "frequency 9.996", [] { return text (format::frequency (9.996f)); }, "10.0|Hz" },
        { "frequency 99.96", [] { return text (format::frequency (99.96f)); }, "100|Hz" },
        { "frequency 999.4", [] { return text (format::frequency (999.4f)); }, "999|Hz" },
        { "frequency 999.6", [] { return text (format::frequency (999.6f)); }, "1.00|kHz" },
        { "frequency 9996", [] { return text (format::frequency (9996.0f)); }, "10.0|kHz" },
        { "frequency 12000", [] { return text (format::frequency (12000.0f)); }, "12.0|kHz" },
        { "frequency -440", [] { return text (format::frequency (-440.0f)); }, "(minus)440|Hz" },
        { "duration 0.00004", [] { return text (format::duration (0.00004f)); }, "0|ms" },
        { "duration -0.00004", [] { return text (format::duration (-0.00004f)); }, "0|ms" },
        { "duration 0.005", [] { return text (format::duration (0.005f)); }, "5.0|ms" },
        { "duration 0.0123", [] { return text (format::duration (0.0123f)); }, "12|ms" },
        { "duration 0.9996", [] { return text (format::duration (0.9996f)); }, "1.00|s" },
        { "duration 1.5", [] { return text (format::duration (1.5f)); }, "1.50|s" },
        { "duration 12.3", [] { return text (format::duration (12.3f)); }, "12.3|s" },
        { "hertzOrOff 19.9", [] { return text (format::hertzOrOff (19.9f, 20.0f)); }, "Off|" },
        { "hertzOrOff 20", [] { return text (format::hertzOrOff (20.0f, 20.0f)); }, "20|Hz" },
        { "tilt 0.004", [] { return text (format::tilt (0.004f)); }, "Flat|" },
        { "tilt -0.3", [] { return text (format::tilt (-0.3f)); }, "Dark 30|%" },
        { "tilt 0.5", [] { return text (format::tilt (0.5f)); }, "Bright 50|%" },
        { "wholeOrTenth 2.004", [] { return text (format::wholeOrTenth (2.004f, "st")); }, "2|st" },
        { "wholeOrTenth -2.5", [] { return text (format::wholeOrTenth (-2.5f, "ct")); }, "(minus)2.5|ct" },
        { "joined degrees", [] { return text (format::Shown { "90", juce::String (juce::CharPointer_UTF8 ("\xc2\xb0")) }.joined()); }, "90\xc2\xb0" },
        { "joined ratio", [] { return text (format::Shown { "4.0", ":1" }.joined()); }, "4.0:1" },
        { "joined dB", [] { return text (format::Shown { "3.0", "dB" }.joined()); }, "3.0 dB" },
        { "joined no unit", [] { return text (format::Shown { "Off", {} }.joined()); }, "Off" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.made(), c.expected) << c.what;
}

// Target indices are one flat range, so a name follows from where a block starts and the position
// inside it. Moving a block shifts the names of all later ones.
TEST (ValueFormat, ModulationTargetNames)
{
    // Rows take the edges of the blocks. "Sample Start" at 11 and 35 puts twelve targets on each
    // oscillator, so 16 is position 4 of Osc 2. Mod depths start at 81, so slot n is 80 + n and
    // slot 48 is 128. Index 0 is a real target, which is why "None" is tested with -1 and with
    // 129, one past the end.
    const std::pair<int, const char*> cases[] = {
        { 0, "Osc 1 Level" },          { 11, "Osc 1 Sample Start" }, { 16, "Osc 2 Table Position" },
        { 35, "Osc 3 Sample Start" },  { 36, "Filter 1 Cutoff" },     { 53, "Filter 2 Glass Shimmer" },
        { 54, "Env 1 Attack" },        { 69, "Env 4 Release" },       { 70, "LFO 1 Rate" },
        { 73, "LFO 4 Rate" },          { 76, "Noise Color" },         { 80, "Pitch Env Amount" },
        { 81, "Mod 1 Depth" },         { 128, "Mod 48 Depth" },       { -1, "None" },
        { 129, "None" },
    };
    for (const auto& [index, name] : cases)
        EXPECT_EQ (format::targetName (index).toStdString(), name) << index;
}

TEST (ValueFormat, UnitsAndTextsOfTheInstrumentsParameters)
{
    // The real parameter set is used because the unit rules work on actual ids and ranges.
    TeskAudioProcessor processor;

    struct Case
    {
        const char* id;
        // The parameter's own unit, which may differ from the one in the text: an attack is held
        // in "s" but 0.005 reads "5.0 ms". An empty unit can still give a text in percent.
        const char* unit;
        // In the parameter's own range, not normalised to 0..1: a cutoff is given as 2000, not as
        // a knob position.
        float value;
        const char* text;
    };
    // Times come in two scales: 350 for a delay is already milliseconds, while 0.18 for the glide
    // is seconds and reads 180 ms. Phases are fractions of a turn, so 0.25 reads as 90 degrees. A
    // few parameters have a word at the low end, such as "Off" for a bass mono frequency of 19.9
    // or an LFO fade of 0.0004. Choice parameters show the name of the entry at that index.
    const Case cases[] = {
        { "flt1Cutoff", "Hz", 2000.0f, "2.00 kHz" },
        { "noiseFiltFreq", "Hz", 440.0f, "440 Hz" },
        { "lfo1RateHz", "Hz", 2.0f, "2.00 Hz" },
        { "dlyHp", "Hz", 120.0f, "120 Hz" },
        { "choRate", "Hz", 0.4f, "0.40 Hz" },
        { "bassMonoHz", "Hz", 19.9f, "Off" },
        { "drvLowKeep", "Hz", 90.0f, "90 Hz" },
        { "eqMidFreq", "Hz", 900.0f, "900 Hz" },           // "MidFreq" before "Gain"-like rules
        { "drvOutGain", "dB", -1.5f, "(minus)1.5 dB" },
        { "flt1Drive", "dB", 6.0f, "6.0 dB" },
        { "cmpThreshold", "dB", -18.0f, "(minus)18.0 dB" },
        { "osc1Fine", "ct", -7.0f, "(minus)7 ct" },
        { "osc2UniDetune", "ct", 12.5f, "12.5 ct" },
        { "masterTune", "ct", 0.0f, "0 ct" },
        { "dlyTimeL", "ms", 350.0f, "350 ms" },
        { "cmpRelease", "ms", 1500.0f, "1.50 s" },
        { "revPreDelay", "ms", 0.0f, "0 ms" },
        { "env1Attack", "s", 0.005f, "5.0 ms" },
        { "env2Release", "s", 2.5f, "2.50 s" },
        { "revDecay", "s", 12.0f, "12.0 s" },
        { "glideTime", "s", 0.18f, "180 ms" },
        { "lfo1Fade", "s", 0.0004f, "Off" },
        { "lfo2Fade", "s", 0.8f, "800 ms" },
        { "osc1Oct", "oct", -2.0f, "(minus)2 oct" },
        { "osc1Semi", "st", 7.0f, "7 st" },
        { "bendRange", "st", 2.0f, "2 st" },
        { "osc3AnaSync", "st", 12.3f, "12.3 st" },
        { "pEnvAmt", "st", -24.0f, "(minus)24 st" },
        { "osc1Phase", "\xc2\xb0", 0.25f, "90\xc2\xb0" },
        { "lfo1StereoPhase", "\xc2\xb0", 0.5f, "180\xc2\xb0" },
        { "cmpRatio", ":1", 4.0f, "4.0:1" },
        { "flt1Reso", "", 0.5f, "50 %" },
        { "osc1Pan", "", -0.25f, "(minus)25 %" },
        { "revWidth", "", 1.5f, "150 %" },
        { "utlWidth", "", 2.0f, "200 %" },
        { "polyMax", "", 16.0f, "16" },
        { "osc1Engine", "", 1.0f, "Analog" },
        { "fltRouting", "", 2.0f, "Split" },
    };

    for (const auto& c : cases)
    {
        auto& p = parameter (processor, c.id);
        // toStdString returns UTF-8, so the degree sign compares equal to the two bytes written in
        // the table.
        EXPECT_EQ (format::unitFor (p).toStdString(), c.unit) << c.id;
        EXPECT_EQ (text (format::parameterText (p, c.value)), c.text) << c.id;
    }

    // A fraction needs both an empty unit and a continuous range. polyMax has no unit but moves in
    // steps, so it reads "16" and not as a percentage.
    EXPECT_TRUE (format::isFraction (parameter (processor, "flt1Reso")));
    EXPECT_FALSE (format::isFraction (parameter (processor, "polyMax"))) << "a stepped range";
    EXPECT_FALSE (format::isFraction (parameter (processor, "flt1Cutoff"))) << "it has a unit";
}
} // namespace
