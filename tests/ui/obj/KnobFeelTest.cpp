/*
 * Checks how knobs respond to wheel steps, fine moves and detents on the instrument's real
 * parameters. knobFeelFor derives these settings from a parameter alone, so the first test
 * compares its result with a table covering each kind of parameter. The last test passes the
 * derived step settings to applyStepSpec and checks the values the user ends up with.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "processor/TeskAudioProcessor.h"
#include "ui/obj/KnobFeel.h"

namespace
{
using pavra3::ui::StepSpec;
using tesk::ui::obj::knobFeelFor;

// Reports an unknown id by name. EXPECT is used because ASSERT works only in functions that return
// void.
juce::RangedAudioParameter& parameter (TeskAudioProcessor& processor, const char* id)
{
    auto* p = processor.parameters.getParameter (id);
    EXPECT_NE (p, nullptr) << id;
    return *p;
}

// Frequency steps are ratios: a semitone multiplies by about 1.0595, and ten fine steps of about
// 1.0058 make up one semitone.
const double semitone = std::pow (2.0, 1.0 / 12.0);
const double tenthSemitone = std::pow (2.0, 1.0 / 120.0);

TEST (KnobFeel, RowsOnTheInstrumentsParameters)
{
    TeskAudioProcessor processor;

    // The mode decides what the steps mean: in mode 1 they are added in the parameter's units, in
    // mode 2 they multiply, and in mode 0 they are fractions of the travel. The origin anchors the
    // grid the steps land on. A grid or detent width of 0 means that there is none.
    struct Row
    {
        const char* id;
        int mode;
        double coarse, fine, origin, dragFine, grid, detentWidth;
    };
    const Row rows[] = {
        // stepped parameters move by whole units, and as fast with the fine modifier
        { "polyMax", 1, 1, 1, 0, 1, 0, 0 },
        { "osc1Semi", 1, 1, 1, 0, 1, 0, 0 },
        { "osc1Engine", 1, 1, 1, 0, 1, 0, 0 },
        { "fltRouting", 1, 1, 1, 0, 1, 0, 0 },
        // frequencies by semitones around 440 Hz
        { "flt1Cutoff", 2, semitone, tenthSemitone, 440, 0.1, 0, 0 },
        { "noiseFiltFreq", 2, semitone, tenthSemitone, 440, 0.1, 0, 0 },
        { "eqMidFreq", 2, semitone, tenthSemitone, 440, 0.1, 0, 0 },
        { "lfo3RateHz", 2, semitone, tenthSemitone, 440, 0.1, 0, 0 },
        { "dlyHp", 2, semitone, tenthSemitone, 440, 0.1, 0, 0 },
        { "dlyLp", 2, semitone, tenthSemitone, 440, 0.1, 0, 0 },
        // output levels by half decibels, other levels and drives by decibels; 0 dB detent
        { "outGain", 1, 0.5, 0.1, 0, 0.1, 1, 0.35 },
        { "utlGain", 1, 0.5, 0.1, 0, 0.1, 1, 0.35 },
        { "drvOutGain", 1, 0.5, 0.1, 0, 0.1, 1, 0.35 },
        { "eqLowGain", 1, 1, 0.1, 0, 0.1, 1, 0.35 },
        { "cmpThreshold", 1, 1, 0.1, 0, 0.1, 1, 0.35 },
        { "drvDrive", 1, 1, 0.1, 0, 0.1, 1, 0.35 },
        { "flt2Drive", 1, 1, 0.1, 0, 0.1, 1, 0.35 },
        { "clipDrive", 1, 1, 0.1, 0, 0.1, 1, 0.35 },
        // tuning by 10 and 1 cents
        { "osc1Fine", 1, 10, 1, 0, 0.1, 0, 0 },
        { "osc2UniDetune", 1, 10, 1, 0, 0.1, 0, 0 },
        { "masterTune", 1, 10, 1, 0, 0.1, 0, 0 },
        // ratios
        { "cmpRatio", 2, 1.12, 1.025, 1, 0.1, 0, 0 },
        // times and rates whose range stays above zero
        { "env1Decay", 2, 1.1, 1.02, 1, 0.1, 0, 0 },
        { "env4Release", 2, 1.1, 1.02, 1, 0.1, 0, 0 },
        { "revDecay", 2, 1.1, 1.02, 1, 0.1, 0, 0 },
        { "pEnvDecay", 2, 1.1, 1.02, 1, 0.1, 0, 0 },
        { "cmpAttack", 2, 1.1, 1.02, 1, 0.1, 0, 0 },
        { "cmpRelease", 2, 1.1, 1.02, 1, 0.1, 0, 0 },
        { "dlyTimeR", 2, 1.1, 1.02, 1, 0.1, 0, 0 },
        { "choRate", 2, 1.1, 1.02, 1, 0.1, 0, 0 },
        // times that reach zero have no ratio grid: travel fractions
        { "env1Attack", 0, 0.05, 0.01, 0, 0.1, 0, 0 },
        { "env1Delay", 0, 0.05, 0.01, 0, 0.1, 0, 0 },
        { "revPreDelay", 0, 0.05, 0.01, 0, 0.1, 0, 0 },
        { "glideTime", 0, 0.05, 0.01, 0, 0.1, 0, 0 },
        { "flt1Reso", 0, 0.05, 0.01, 0, 0.1, 0, 0 },
        { "macro2", 0, 0.05, 0.01, 0, 0.1, 0, 0 },
    };

    for (const auto& row : rows)
    {
        auto& p = parameter (processor, row.id);
        const auto feel = knobFeelFor (p);
        EXPECT_EQ (feel.stepSpec.mode, row.mode) << row.id;
        // The steps are exact double constants, so the tolerance can be tiny. The default value
        // further down passes through float conversions and needs a wider one.
        EXPECT_NEAR (feel.stepSpec.coarseStep, row.coarse, 1e-12) << row.id;
        EXPECT_NEAR (feel.stepSpec.fineStep, row.fine, 1e-12) << row.id;
        EXPECT_EQ (feel.stepSpec.origin, row.origin) << row.id;
        EXPECT_EQ (feel.dragFineFactor, row.dragFine) << row.id;
        EXPECT_EQ (feel.snapInterval, row.grid) << row.id;
        EXPECT_EQ (feel.detentWidth, row.detentWidth) << row.id;
        // The detent value, snap tolerance and reset setting are the same for every row, so they
        // are checked here and not listed in the table.
        EXPECT_EQ (feel.detentValue, 0.0) << row.id;
        EXPECT_EQ (feel.snapTolerance, 0.15) << row.id;
        EXPECT_TRUE (feel.resetEnabled) << row.id;
        EXPECT_NEAR (feel.defaultValue, p.convertFrom0to1 (p.getDefaultValue()), 1e-4) << row.id;
    }
}

TEST (KnobFeel, TheHelpNamesTheResetKeyThatWorksHere)
{
    // The expected text names Ctrl, which is JUCE's command modifier on Windows and Linux; on
    // macOS that is Cmd.
    EXPECT_EQ (tesk::ui::obj::valueTextHelp(), "Click to type a value. Wheel steps, Shift is fine, Ctrl-click resets.");
}

TEST (KnobFeel, StepsLandWhereAMusicianExpects)
{
    TeskAudioProcessor processor;
    // Takes and returns values in the parameter's own units. The direction is 1 for up and -1 for
    // down, and the parameter's range supplies the limits.
    const auto step = [&] (const char* id, double from, int direction, bool fine)
    {
        auto& p = parameter (processor, id);
        const auto& range = p.getNormalisableRange();
        return pavra3::ui::applyStepSpec (from, direction, knobFeelFor (p).stepSpec, fine, range.start, range.end);
    };

    EXPECT_NEAR (step ("flt1Cutoff", 440.0, 1, false), 466.16, 0.01);
    EXPECT_NEAR (step ("flt1Cutoff", 440.0, 1, true), 442.55, 0.01);
    // The grid is anchored at 440 and not at the current value, so from 450 a step goes to the
    // neighbouring semitone, 466.16 or 440, and not to 450 times a semitone.
    EXPECT_NEAR (step ("flt1Cutoff", 450.0, 1, false), 466.16, 0.01) << "between semitones: the next one up";
    EXPECT_NEAR (step ("flt1Cutoff", 450.0, -1, false), 440.0, 0.01);
    // The next semitone above 19990 would be about 21096, which lies beyond the end of the range.
    EXPECT_EQ (step ("flt1Cutoff", 19990.0, 1, false), 20000.0) << "clamped to the range";
    // Added steps use a grid as well: 0.4 dB goes up to 1 and not to 1.4, and below 3 cents goes
    // to 10 and not to 13.
    EXPECT_NEAR (step ("eqLowGain", 0.4, 1, false), 1.0, 1e-9);
    EXPECT_NEAR (step ("eqLowGain", 3.0, -1, true), 2.9, 1e-9);
    EXPECT_NEAR (step ("osc1Fine", 3.0, 1, false), 10.0, 1e-9);
    EXPECT_EQ (step ("polyMax", 16.0, 1, false), 17.0);
    EXPECT_EQ (step ("polyMax", 16.0, 1, true), 17.0) << "a stepped parameter ignores the fine flag";
    // Travel fractions snap to multiples of 0.05, so 0.52 reaches 0.55 or 0.50 depending on the
    // direction.
    EXPECT_NEAR (step ("flt1Reso", 0.52, 1, false), 0.55, 1e-9);
    EXPECT_NEAR (step ("flt1Reso", 0.52, -1, false), 0.50, 1e-9);
    // A value already on the grid must move a full step; rounding up to the nearest multiple would
    // leave it stuck at 0.50.
    EXPECT_NEAR (step ("flt1Reso", 0.50, 1, false), 0.55, 1e-9);
}
} // namespace
