/*
 * Checks that a snapshot of the effect settings carries the right values out of the engine's
 * parameter store. Parameters are written through the processor the way a host would, or stored
 * directly for the compatibility bytes, and takeFxSnapshot then gathers them into one FxSnapshot.
 * Tables pair each parameter id with a pointer to the field it must land in, so a crossed or
 * missing connection shows up under the id's name. No audio block is rendered, so the written
 * values have to reach the engine's store without one.
 */
#include <gtest/gtest.h>

#include "engine/effects/FxSnapshot.h"
#include "processor/TeskAudioProcessor.h"

namespace tesk
{
namespace
{
// Takes the value in the parameter's own units and normalises it, because the host interface works
// in 0 to 1. The assertion guards the dereference below it, but it returns from this helper alone:
// after an unknown id the calling test carries on and is still marked as failed.
void set (TeskAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}
} // namespace

// Every effect field reads its own parameter, in the parameter's units.
TEST (FxSnapshot, EachFieldReadsItsOwnParameter)
{
    // The member pointer lets one loop compare fields by table row. Values differ within each
    // effect, so two swapped fields of the same effect are caught; a few repeat between effects,
    // such as 0.2 for dlyPingPong and phsDepth.
    struct FloatCase { const char* id; float value; float FxSnapshot::*field; };
    const FloatCase floats[] {
        { "revSize", 0.31f, &FxSnapshot::revSize }, { "revDecay", 7.5f, &FxSnapshot::revDecay },
        { "revDamp", 0.62f, &FxSnapshot::revDamp }, { "revPreDelay", 45.0f, &FxSnapshot::revPreDelay },
        { "revShimmer", 0.44f, &FxSnapshot::revShimmer }, { "revWidth", 1.3f, &FxSnapshot::revWidth },
        { "revMix", 0.7f, &FxSnapshot::revMix }, { "dlyTimeL", 123.0f, &FxSnapshot::dlyTimeL },
        { "dlyTimeR", 777.0f, &FxSnapshot::dlyTimeR }, { "dlyFeedback", 0.66f, &FxSnapshot::dlyFeedback },
        { "dlyPingPong", 0.2f, &FxSnapshot::dlyPingPong }, { "dlyWow", 0.9f, &FxSnapshot::dlyWow },
        { "dlyDiffuse", 0.35f, &FxSnapshot::dlyDiffuse }, { "dlyHp", 300.0f, &FxSnapshot::dlyHp },
        { "dlyLp", 6000.0f, &FxSnapshot::dlyLp }, { "dlyMix", 0.55f, &FxSnapshot::dlyMix },
        { "cmpThreshold", -30.0f, &FxSnapshot::cmpThreshold }, { "cmpRatio", 8.0f, &FxSnapshot::cmpRatio },
        { "cmpAttack", 3.0f, &FxSnapshot::cmpAttack }, { "cmpRelease", 400.0f, &FxSnapshot::cmpRelease },
        { "cmpUpAmt", 0.15f, &FxSnapshot::cmpUpAmt }, { "cmpDownAmt", 0.85f, &FxSnapshot::cmpDownAmt },
        { "cmpMix", 0.4f, &FxSnapshot::cmpMix }, { "eqLowGain", -4.0f, &FxSnapshot::eqLowGain },
        { "eqMidGain", 5.0f, &FxSnapshot::eqMidGain }, { "eqMidFreq", 2500.0f, &FxSnapshot::eqMidFreq },
        { "eqHighGain", -7.0f, &FxSnapshot::eqHighGain }, { "eqTilt", 0.3f, &FxSnapshot::eqTilt },
        { "satDrive", 20.0f, &FxSnapshot::satDrive }, { "satTone", -0.5f, &FxSnapshot::satTone },
        { "satMix", 0.25f, &FxSnapshot::satMix }, { "choRate", 2.0f, &FxSnapshot::choRate },
        { "choDepth", 0.8f, &FxSnapshot::choDepth }, { "choMix", 0.1f, &FxSnapshot::choMix },
        { "phsRate", 3.0f, &FxSnapshot::phsRate }, { "phsDepth", 0.2f, &FxSnapshot::phsDepth },
        { "phsFeedback", 0.6f, &FxSnapshot::phsFeedback }, { "phsMix", 0.9f, &FxSnapshot::phsMix },
        { "flgRate", 4.0f, &FxSnapshot::flgRate }, { "flgDepth", 0.33f, &FxSnapshot::flgDepth },
        { "flgFeedback", 0.77f, &FxSnapshot::flgFeedback }, { "flgMix", 0.65f, &FxSnapshot::flgMix },
        { "utlWidth", 1.7f, &FxSnapshot::utlWidth }, { "utlPan", -0.4f, &FxSnapshot::utlPan },
        { "utlGain", 9.0f, &FxSnapshot::utlGain }, { "bassMonoHz", 150.0f, &FxSnapshot::bassMonoHz },
        { "clipDrive", 18.0f, &FxSnapshot::clipDrive }, { "clipSoft", 0.8f, &FxSnapshot::clipSoft },
    };
    // Values stay floats here because set takes a float; they are whole numbers, so the cast in
    // the comparison is exact.
    struct IntCase { const char* id; float value; std::int32_t FxSnapshot::*field; };
    const IntCase ints[] {
        { "revShimmerInt", 2.0f, &FxSnapshot::revShimmerInt }, { "dlyDivL", 3.0f, &FxSnapshot::dlyDivL },
        { "dlyDivR", 11.0f, &FxSnapshot::dlyDivR }, { "cmpMode", 1.0f, &FxSnapshot::cmpMode },
        { "satType", 3.0f, &FxSnapshot::satType }, { "choVoices", 4.0f, &FxSnapshot::choVoices },
        { "phsStages", 7.0f, &FxSnapshot::phsStages },
    };
    // A switch counts as on above 0.5, the same threshold the comparison below applies to the
    // table's value.
    struct BoolCase { const char* id; float value; bool FxSnapshot::*field; };
    const BoolCase bools[] {
        { "dlySync", 0.0f, &FxSnapshot::dlySync }, { "utlDc", 0.0f, &FxSnapshot::utlDc },
        { "clipOn", 1.0f, &FxSnapshot::clipOn }, { "softClipOn", 0.0f, &FxSnapshot::softClipOn },
    };

    TeskAudioProcessor processor;
    // Every value is written before the one snapshot is taken, so a parameter that disturbs
    // another's field also fails.
    for (const auto& c : floats)
        set (processor, c.id, c.value);
    for (const auto& c : ints)
        set (processor, c.id, c.value);
    for (const auto& c : bools)
        set (processor, c.id, c.value);
    // Two effects are switched on and the others are left alone, which gives the on array a
    // pattern to check.
    set (processor, "fxPhsOn", 1.0f);
    set (processor, "fxUtlOn", 1.0f);

    const auto fx = takeFxSnapshot (processor.engine.params, 0, 97.0);
    // The tolerance grows with the value, since normalising and converting back costs some
    // precision: 0.001 for 0.31, but 6 for 6000.
    for (const auto& c : floats)
        EXPECT_NEAR (fx.*c.field, c.value, 1.0e-3f * std::max (1.0f, std::abs (c.value))) << c.id;
    for (const auto& c : ints)
        EXPECT_EQ (fx.*c.field, static_cast<std::int32_t> (c.value)) << c.id;
    for (const auto& c : bools)
        EXPECT_EQ (fx.*c.field, c.value > 0.5f) << c.id;

    // Comparing the whole array also proves that the remaining effects stay off; the two that were
    // switched on appear at indices 4 and 8.
    EXPECT_EQ (fx.on, (std::array<bool, kNumEffects> { false, false, false, false, true, false, false, false, true }));
    // The tempo comes from the call's argument and must pass through unchanged. Quality was not
    // set in this test, so 1 is what a new processor yields.
    EXPECT_EQ (fx.tempo, 97.0);
    EXPECT_EQ (fx.quality, 1);
}

// The compatibility bytes select the older forms: inverted for the soft clip, below revision 1 for
// the reverb.
TEST (FxSnapshot, CompatibilityBytesSelectTheOlderForms)
{
    TeskAudioProcessor processor;
    auto& p = processor.engine.params;

    // A new processor must select the current forms without being told to.
    auto fx = takeFxSnapshot (p, 0, 120.0);
    EXPECT_TRUE (fx.modernSoftClip);
    EXPECT_FALSE (fx.satMixLegacy || fx.engine10Legacy || fx.legacyReverb);

    // These are stored straight into the engine's parameters instead of going through set. The
    // reverb byte works the other way round from the other three: 0 selects the older form, while
    // the others need 1.
    p.engineLegacy.store (1);
    p.satMixLegacy.store (1);
    p.engine10Legacy.store (1);
    p.reverbDspRev.store (0);
    // The snapshot has to be taken again, because the first one holds the values from before the
    // stores.
    fx = takeFxSnapshot (p, 0, 120.0);
    EXPECT_FALSE (fx.modernSoftClip);
    // Joined with "and", so each of the three flags must be set; the earlier check joins them with
    // "or", so that one stray flag is enough to fail it.
    EXPECT_TRUE (fx.satMixLegacy && fx.engine10Legacy && fx.legacyReverb);
}
} // namespace tesk
