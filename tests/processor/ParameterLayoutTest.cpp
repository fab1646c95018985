/*
 * Holds the plug-in's parameters against a hand-kept table, row by row in host order, and checks
 * how their values turn into text. Each row fixes a parameter's id, name, version hint, kind and
 * default, and checkRow passes floats and choices on to checks of their own. Further tests pin the
 * totals per kind and unit, and the exact round trip of values through the normalised 0 to 1 form.
 * The last two cover value text, first from the formatter alone and then through the parameters.
 */
#include <gtest/gtest.h>

#include <map>

#include "processor/TeskAudioProcessor.h"
#include "processor/ValueText.h"
#include "tests/support/ParameterTable.h"

namespace
{
using tesk::test::ParameterKind;
using tesk::test::ParameterRow;
using tesk::test::ValueUnit;

// Tries the JUCE parameter classes in turn. An unexpected class records a failure and is still
// reported as boolean, so the calling loop can go on.
ParameterKind kindOf (juce::AudioProcessorParameter* p)
{
    if (dynamic_cast<juce::AudioParameterFloat*> (p) != nullptr)
        return ParameterKind::floating;
    if (dynamic_cast<juce::AudioParameterInt*> (p) != nullptr)
        return ParameterKind::integer;
    if (dynamic_cast<juce::AudioParameterChoice*> (p) != nullptr)
        return ParameterKind::choice;
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (p), nullptr) << "unexpected parameter class";
    return ParameterKind::boolean;
}

// Translates the processor's unit enum into the table's own, so that the two can be compared.
// Plain leaves the switch and shares the final return.
ValueUnit asTableUnit (UnitKind kind)
{
    switch (kind)
    {
        case UnitKind::hertz: return ValueUnit::hertz;
        case UnitKind::decibels: return ValueUnit::decibels;
        case UnitKind::cents: return ValueUnit::cents;
        case UnitKind::seconds: return ValueUnit::seconds;
        case UnitKind::milliseconds: return ValueUnit::milliseconds;
        case UnitKind::plain: break;
    }
    return ValueUnit::plain;
}

// Values near the ends of a skewed range do not survive normalising exactly; compare relative to
// the span.
void expectValueNear (float expected, float actual, float span)
{
    // The tolerance is a millionth of the span: 0.001 for a range 1000 wide.
    EXPECT_NEAR (expected, actual, span * 1.0e-6f);
}

void checkFloat (const ParameterRow& row, juce::AudioParameterFloat& p)
{
    const auto& range = p.getNormalisableRange();
    EXPECT_EQ (range.start, row.minValue);
    EXPECT_EQ (range.end, row.maxValue);
    EXPECT_EQ (range.interval, 0.0f);
    EXPECT_FALSE (range.symmetricSkew);

    const auto span = row.maxValue - row.minValue;
    // getDefaultValue returns the normalised default, so it is converted back before the
    // comparison. The cast to the base class is needed because AudioParameterFloat makes its
    // override private.
    expectValueNear (row.defaultValue, range.convertFrom0to1 (static_cast<juce::AudioProcessorParameter&> (p).getDefaultValue()), span);
    expectValueNear (row.defaultValue, p.get(), span);

    // A positive centre marks a skewed range, in which that value must sit at the middle of the
    // control, 0.5. A centre of zero means a linear range with skew 1.
    if (row.centre > 0.0f)
        EXPECT_NEAR (range.convertTo0to1 (row.centre), 0.5f, 1.0e-5f);
    else
        EXPECT_EQ (range.skew, 1.0f);

    EXPECT_EQ (asTableUnit (unitKindOf (row.id)), row.unit);
    // The value text already carries the unit, as in "999.9 Hz". A label as well could make a host
    // show it twice.
    EXPECT_EQ (p.getLabel(), juce::String());
}

void checkChoice (const ParameterRow& row, juce::AudioParameterChoice& p)
{
    EXPECT_EQ (p.choices.size(), row.numChoices);
    // Joining the choices compares their wording and order in one step. Order matters because a
    // choice parameter's value is an index into this list.
    EXPECT_EQ (p.choices.joinIntoString ("|"), juce::String (row.choices));
    EXPECT_EQ (p.getIndex(), static_cast<int> (row.defaultValue));
}

void checkRow (const ParameterRow& row, juce::AudioProcessorParameter* param)
{
    auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (param);
    // Fatal, because the next line dereferences the pointer. An ASSERT leaves just this helper, so
    // the caller goes on with the next row.
    ASSERT_NE (withId, nullptr);
    EXPECT_EQ (withId->paramID, juce::String (row.id));
    EXPECT_EQ (param->getName (1024), juce::String (row.name));
    EXPECT_EQ (param->getVersionHint(), row.versionHint);
    // Also fatal: the switch below casts by the row's kind and dereferences the result without a
    // null check.
    ASSERT_EQ (kindOf (param), row.kind);

    switch (row.kind)
    {
        case ParameterKind::floating:
            checkFloat (row, *dynamic_cast<juce::AudioParameterFloat*> (param));
            break;

        case ParameterKind::integer:
        {
            auto& p = *dynamic_cast<juce::AudioParameterInt*> (param);
            EXPECT_EQ (p.getRange().getStart(), static_cast<int> (row.minValue));
            EXPECT_EQ (p.getRange().getEnd(), static_cast<int> (row.maxValue));
            EXPECT_EQ (p.get(), static_cast<int> (row.defaultValue));
            break;
        }

        case ParameterKind::choice:
            checkChoice (row, *dynamic_cast<juce::AudioParameterChoice*> (param));
            break;

        case ParameterKind::boolean:
            EXPECT_EQ (dynamic_cast<juce::AudioParameterBool*> (param)->get(), row.defaultValue > 0.5f);
            break;
    }

    // Nothing has touched this processor yet, so each parameter must still stand at its default.
    EXPECT_EQ (param->getValue(), param->getDefaultValue());
    EXPECT_EQ (param->getCurrentValueAsText(), juce::String (row.defaultText));
}
} // namespace

TEST (ParameterLayout, FreshInstanceMatchesTheTableInHostOrder)
{
    TeskAudioProcessor processor;
    const auto& params = processor.getParameters();
    // The sizes must agree before the loop uses one index for both lists.
    ASSERT_EQ (static_cast<size_t> (params.size()), tesk::test::numParameters);

    for (size_t i = 0; i < tesk::test::numParameters; ++i)
    {
        const auto& row = tesk::test::parameterTable[i];
        SCOPED_TRACE (juce::String (static_cast<int> (i)) + " " + row.id);
        checkRow (row, params[static_cast<int> (i)]);
    }
}

TEST (ParameterLayout, KindAndUnitCountsAndTheVersionBoundary)
{
    TeskAudioProcessor processor;
    const auto& params = processor.getParameters();

    std::map<ParameterKind, int> kinds;
    std::map<UnitKind, int> units;
    for (auto* p : params)
    {
        ++kinds[kindOf (p)];
        // Units are counted for float parameters only, so the unit totals below add up to the 252
        // floats: 10 + 12 + 7 + 23 + 5 + 195.
        if (auto* f = dynamic_cast<juce::AudioParameterFloat*> (p))
            ++units[unitKindOf (f->paramID)];
    }

    EXPECT_EQ (kinds[ParameterKind::floating], 252);
    EXPECT_EQ (kinds[ParameterKind::integer], 15);
    EXPECT_EQ (kinds[ParameterKind::choice], 58);
    EXPECT_EQ (kinds[ParameterKind::boolean], 56);

    EXPECT_EQ (units[UnitKind::hertz], 10);
    EXPECT_EQ (units[UnitKind::decibels], 12);
    EXPECT_EQ (units[UnitKind::cents], 7);
    EXPECT_EQ (units[UnitKind::seconds], 23);
    EXPECT_EQ (units[UnitKind::milliseconds], 5);
    EXPECT_EQ (units[UnitKind::plain], 195);

    const auto idAt = [&params] (int i) { return dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i])->paramID; };
    // The four kinds add up to the same number: 252 + 15 + 58 + 56 = 381. Indices 357 and 358
    // stand on either side of the step from version hint 1 to 2.
    ASSERT_EQ (params.size(), 381);
    EXPECT_EQ (idAt (357), "governorOn");
    EXPECT_EQ (params[357]->getVersionHint(), 1);
    EXPECT_EQ (idAt (358), "drvOn");
    EXPECT_EQ (params[358]->getVersionHint(), 2);
    EXPECT_EQ (idAt (380), "lfo4Fade");
}

// A restore hands each parameter its saved value back through the normalised form: a value that a
// host can set must come out of that unchanged, or every save after a restore walks it.
TEST (ParameterLayout, EveryValueAHostCanSetSurvivesNormalising)
{
    TeskAudioProcessor processor;
    // A fixed seed gives the same values on each run, so a failure can be repeated.
    juce::Random random (31);

    for (auto* each : processor.getParameters())
    {
        const auto& parameter = dynamic_cast<const juce::RangedAudioParameter&> (*each);
        int drifted = 0;
        for (int i = 0; i < 2000; ++i)
        {
            // The random position is first turned into a real value, which applies the range's own
            // snapping. The next line sends that value through the normalised form and back and
            // compares exactly, since even a tiny error could add up over repeated saves.
            const auto value = parameter.convertFrom0to1 (random.nextFloat());
            if (parameter.convertFrom0to1 (parameter.convertTo0to1 (value)) != value)
                ++drifted;
        }
        // Reports one count per parameter instead of up to 2000 separate failures.
        EXPECT_EQ (drifted, 0) << parameter.paramID;
    }
}

TEST (ValueText, FormatsByUnitKind)
{
    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };

    // Times kept in seconds switch to milliseconds below 1 s and keep one decimal, so 0.005 reads
    // "5.0 ms". Parameters already in milliseconds drop the decimal from whole numbers: 350 reads
    // "350 ms", but 1234.5 reads "1234.5 ms".
    const Case cases[] = {
        { "flt1Cutoff", 1000.0f, "1.00 kHz" },      // kHz from exactly 1000
        { "flt1Cutoff", 999.9f, "999.9 Hz" },
        { "flt1Cutoff", 999.96f, "1000.0 Hz" },     // the switch looks at the unrounded value
        { "noiseFiltFreq", 20000.0f, "20.00 kHz" },
        { "lfo2RateHz", 0.01f, "0.0 Hz" },
        { "env1Attack", 0.005f, "5.0 ms" },
        { "env1Attack", 1.0f, "1.00 s" },
        { "env1Attack", 0.9996f, "999.6 ms" },
        { "revDecay", 20.0f, "20.00 s" },
        { "pEnvDecay", 0.001f, "1.0 ms" },
        { "dlyTimeL", 350.0f, "350 ms" },
        { "dlyTimeR", 1234.5f, "1234.5 ms" },
        { "cmpAttack", 0.1f, "0.1 ms" },            // milliseconds although it names an attack
        { "revPreDelay", 12.5f, "12.5 ms" },
        { "cmpRelease", 2000.0f, "2000 ms" },
        { "cmpThreshold", -18.0f, "-18.0 dB" },
        { "drvOutGain", -24.0f, "-24.0 dB" },
        { "osc3UniDetune", 12.34f, "12.3 ct" },
        { "masterTune", -100.0f, "-100.0 ct" },
        { "mod1Depth", -0.5f, "-0.50" },
        { "bassMonoHz", 120.0f, "120.00" },         // "Hz" in the id does not make it a frequency
        { "lfo1Fade", 0.8f, "0.80" },               // plain although an LFO parameter
        { "choRate", 8.0f, "8.00" },
    };

    // makeValueText picks the format from the id and returns a function, which is then called with
    // the value and a maximum text length.
    for (const auto& c : cases)
        EXPECT_EQ (makeValueText (c.id) (c.value, 0), juce::String (c.text)) << c.id << " at " << c.value;
}

TEST (ValueText, ParametersShowAndReadTextInTheirOwnUnit)
{
    TeskAudioProcessor processor;
    // Through the base class, as a host sees them (the overrides are private in JUCE).
    juce::RangedAudioParameter* cutoff = processor.parameters.getParameter ("flt1Cutoff");
    juce::RangedAudioParameter* delay = processor.parameters.getParameter ("dlyTimeL");
    juce::RangedAudioParameter* subOct = processor.parameters.getParameter ("subOct");
    ASSERT_NE (cutoff, nullptr);
    ASSERT_NE (delay, nullptr);
    ASSERT_NE (subOct, nullptr);

    // getText expects a normalised value, hence the conversion first. The result must match what
    // the formatter gives for the plain value.
    EXPECT_EQ (cutoff->getText (cutoff->convertTo0to1 (999.96f), 0), "1000.0 Hz");
    EXPECT_EQ (delay->getText (delay->convertTo0to1 (1234.5f), 0), "1234.5 ms");
    // Value 1 reads "-2", so this parameter's text is not simply its number.
    EXPECT_EQ (subOct->getText (subOct->convertTo0to1 (1.0f), 0), "-2");

    // Typed text is read as its leading number in the parameter's own unit: "2 kHz" is 2 Hz,
    // which lands on the range's minimum.
    EXPECT_EQ (cutoff->convertFrom0to1 (cutoff->getValueForText ("2 kHz")), 20.0f);
    // The text passes through the normalised form on its way back, so a small tolerance is
    // allowed.
    EXPECT_NEAR (delay->convertFrom0to1 (delay->getValueForText ("350 ms")), 350.0f, 1.0e-3f);
}
