/*
 * Checks that the engine's parameter record points at the right values in the processor's
 * parameter store. The suffix tables spell out which id belongs to which record field, and
 * expectedBindings joins them with the live record into a flat list of pointer and id pairs. The
 * first test compares that list with the store and with an independent table of ids, in both
 * directions. The others pin fixed global indices and the units that values are read in, and check
 * that an engine lacking its bindings, its preparation or a stereo buffer writes silence.
 */
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "processor/ParameterBinding.h"
#include "tests/engine/EngineTestRig.h"
#include "tests/support/ParameterTable.h"

using namespace tesk;

namespace
{
// What each field of the engine's record must point at, written out here rather than taken from the
// binding's own tables, and checked against the independent table of every parameter.
template <typename Field>
using Suffixes = std::vector<std::pair<Field, const char*>>;

// The oscillator record's order is the engine's own, not the layout's.
const Suffixes<OscField> oscillatorFields {
    { oscOn, "On" }, { oscEngine, "Engine" }, { oscLevel, "Level" }, { oscPan, "Pan" }, { oscOct, "Oct" },
    { oscSemi, "Semi" }, { oscFine, "Fine" }, { oscRetrig, "Retrig" }, { oscUniCount, "UniCount" },
    { oscUniDetune, "UniDetune" }, { oscUniCurve, "UniCurve" }, { oscUniSpread, "UniSpread" },
    { oscUniBlend, "UniBlend" }, { oscUniStack, "UniStack" }, { oscUniSpreadMode, "UniSpreadMode" },
    { oscPhase, "Phase" }, { oscWtPos, "WtPos" }, { oscWtWarpMode, "WtWarpMode" }, { oscWtWarpAmt, "WtWarpAmt" },
    { oscSyncOn, "SyncOn" }, { oscAnaShape, "AnaShape" }, { oscAnaPw, "AnaPw" }, { oscAnaSync, "AnaSync" },
    { oscSmpStart, "SmpStart" }, { oscSmpReverse, "SmpReverse" }, { oscSmpLoop, "SmpLoop" },
    { oscSmpXfade, "SmpXfade" }, { oscFmSource, "FmSource" }, { oscFmAmt, "FmAmt" }, { oscRingOn, "RingOn" },
    { oscRoute, "Route" },
};

// Shared by all the filters. A suffix carries no number, because addFamily puts the prefix and the
// filter's number in front, so fltCutoff of the first filter must point at "flt1Cutoff".
const Suffixes<FilterField> filterFields {
    { fltOn, "On" }, { fltModel, "Model" }, { fltCutoff, "Cutoff" }, { fltReso, "Reso" }, { fltDrive, "Drive" },
    { fltMorph, "Morph" }, { fltSlope, "Slope" }, { fltKeytrack, "Keytrack" }, { fltMix, "Mix" },
    { fltOscFmSource, "OscFmSource" }, { fltOscFmAmt, "OscFmAmt" }, { fltGlassModes, "GlassModes" },
    { fltGlassMaterial, "GlassMaterial" }, { fltGlassSize, "GlassSize" }, { fltGlassPos, "GlassPos" },
    { fltGlassDamp, "GlassDamp" }, { fltGlassShimmer, "GlassShimmer" }, { fltGlassKeytrack, "GlassKeytrack" },
};

// The enum value picks the slot in the record and the text picks the parameter, so a new envelope
// field needs a row here or the size check in addFamily fails.
const Suffixes<EnvelopeField> envelopeFields {
    { envDelay, "Delay" }, { envAttack, "Attack" }, { envHold, "Hold" }, { envDecay, "Decay" },
    { envSustain, "Sustain" }, { envRelease, "Release" }, { envAttCurve, "AttCurve" }, { envDecCurve, "DecCurve" },
    { envRelCurve, "RelCurve" }, { envLoop, "Loop" }, { envVel, "Vel" },
};

// The LFO fade has no row here because it lives in an array of its own, lfoFade, outside the
// per-LFO record. expectedBindings adds it separately.
const Suffixes<LfoField> lfoFields {
    { lfoRateHz, "RateHz" }, { lfoSync, "Sync" }, { lfoRateSync, "RateSync" }, { lfoPhase, "Phase" },
    { lfoShape, "Shape" }, { lfoOneShot, "OneShot" }, { lfoPerVoice, "PerVoice" }, { lfoSmooth, "Smooth" },
    { lfoStereoPhase, "StereoPhase" },
};

// These fields exist once, so the text is the whole id and gets neither prefix nor number.
const Suffixes<SingleField> singleFields {
    { subOn, "subOn" }, { subLevel, "subLevel" }, { subWave, "subWave" }, { subOct, "subOct" },
    { noiseOn, "noiseOn" }, { noiseLevel, "noiseLevel" }, { noiseColor, "noiseColor" },
    { noiseFiltFreq, "noiseFiltFreq" }, { noiseFiltType, "noiseFiltType" }, { noiseKeytrack, "noiseKeytrack" },
    { fltRouting, "fltRouting" }, { fltBalance, "fltBalance" }, { polyMax, "polyMax" }, { voiceMode, "voiceMode" },
    { glideTime, "glideTime" }, { glideMode, "glideMode" }, { glideLegato, "glideLegato" },
    { bendRange, "bendRange" }, { masterTune, "masterTune" }, { drift, "drift" },
    { driftVariance, "driftVariance" }, { mpeEnable, "mpeEnable" }, { quality, "quality" },
    { governorOn, "governorOn" },
};

// The named global indices; the route depths, macros and effect switches are numbered below.
const Suffixes<int> namedGlobals {
    { global::arpOn, "arpOn" }, { global::arpMode, "arpMode" }, { global::arpOctaves, "arpOctaves" },
    { global::arpRateSync, "arpRateSync" }, { global::arpGate, "arpGate" }, { global::arpSwing, "arpSwing" },
    { global::arpLatch, "arpLatch" }, { global::arpProb, "arpProb" }, { global::softClipOn, "softClipOn" },
    { global::revSize, "revSize" }, { global::revDecay, "revDecay" }, { global::revDamp, "revDamp" },
    { global::revPreDelay, "revPreDelay" }, { global::revShimmer, "revShimmer" },
    { global::revShimmerInt, "revShimmerInt" }, { global::revWidth, "revWidth" }, { global::revMix, "revMix" },
    { global::dlyTimeL, "dlyTimeL" }, { global::dlyTimeR, "dlyTimeR" }, { global::dlySync, "dlySync" },
    { global::dlyDivL, "dlyDivL" }, { global::dlyDivR, "dlyDivR" }, { global::dlyFeedback, "dlyFeedback" },
    { global::dlyPingPong, "dlyPingPong" }, { global::dlyWow, "dlyWow" }, { global::dlyDiffuse, "dlyDiffuse" },
    { global::dlyHp, "dlyHp" }, { global::dlyLp, "dlyLp" }, { global::dlyMix, "dlyMix" },
    { global::cmpMode, "cmpMode" }, { global::cmpThreshold, "cmpThreshold" }, { global::cmpRatio, "cmpRatio" },
    { global::cmpAttack, "cmpAttack" }, { global::cmpRelease, "cmpRelease" }, { global::cmpUpAmt, "cmpUpAmt" },
    { global::cmpDownAmt, "cmpDownAmt" }, { global::cmpMix, "cmpMix" }, { global::eqLowGain, "eqLowGain" },
    { global::eqMidGain, "eqMidGain" }, { global::eqMidFreq, "eqMidFreq" }, { global::eqHighGain, "eqHighGain" },
    { global::eqTilt, "eqTilt" }, { global::satType, "satType" }, { global::satDrive, "satDrive" },
    { global::satTone, "satTone" }, { global::satMix, "satMix" }, { global::choRate, "choRate" },
    { global::choDepth, "choDepth" }, { global::choVoices, "choVoices" }, { global::choMix, "choMix" },
    { global::phsRate, "phsRate" }, { global::phsDepth, "phsDepth" }, { global::phsStages, "phsStages" },
    { global::phsFeedback, "phsFeedback" }, { global::phsMix, "phsMix" }, { global::flgRate, "flgRate" },
    { global::flgDepth, "flgDepth" }, { global::flgFeedback, "flgFeedback" }, { global::flgMix, "flgMix" },
    { global::utlWidth, "utlWidth" }, { global::utlPan, "utlPan" }, { global::utlGain, "utlGain" },
    { global::utlDc, "utlDc" }, { global::drvOn, "drvOn" }, { global::drvType, "drvType" },
    { global::drvDrive, "drvDrive" }, { global::drvBias, "drvBias" }, { global::drvTone, "drvTone" },
    { global::drvLowKeep, "drvLowKeep" }, { global::drvMix, "drvMix" }, { global::drvOutGain, "drvOutGain" },
    { global::pEnvAmt, "pEnvAmt" }, { global::pEnvDecay, "pEnvDecay" }, { global::pEnvCurve, "pEnvCurve" },
    { global::pEnvLegato, "pEnvLegato" }, { global::glideCurve, "glideCurve" }, { global::monoClean, "monoClean" },
    { global::bassMonoHz, "bassMonoHz" }, { global::clipOn, "clipOn" }, { global::clipDrive, "clipDrive" },
    { global::clipSoft, "clipSoft" },
};

// The order matters: entry e is matched with index global::fxOn + e. With fxOn at 60, "fxEqOn"
// belongs to index 60 and "fxUtlOn", the ninth, to index 68.
const char* const effectSwitches[kNumEffects] { "fxEqOn", "fxCmpOn", "fxSatOn", "fxChoOn", "fxPhsOn",
                                                "fxFlgOn", "fxDlyOn", "fxRevOn", "fxUtlOn" };

// One pointer taken from the engine's record, paired with the id whose value it should be. The
// pointed-to value belongs to the processor, so a list of these is of use only while that
// processor lives.
struct Binding
{
    ParamValue pointer;
    std::string id;
};

// Every field with the id it must hold; a field index named twice or not at all fails here.
template <typename Field, size_t count>
void addFamily (std::vector<Binding>& out, const std::array<ParamValue, count>& record, const Suffixes<Field>& fields,
                const std::string& prefix, int number)
{
    // Collects the indices already named. A repeated index is reported when its insert fails, and
    // a forgotten one by the size check after the loop.
    std::set<int> seen;
    for (const auto& [field, suffix] : fields)
    {
        // An expectation rather than an assertion, so after a repeat the binding is still listed
        // and the remaining fields are still checked.
        EXPECT_TRUE (seen.insert (static_cast<int> (field)).second) << prefix << " field " << field << " named twice";
        // The id is built from three parts: "osc", 2 and "UniCount" give "osc2UniCount".
        out.push_back ({ record[static_cast<size_t> (field)], prefix + std::to_string (number) + suffix });
    }
    // The count is deduced from the record's own array size, so a field added to the enum and the
    // array without a row in the table fails here.
    EXPECT_EQ (seen.size(), count) << prefix;
}

// Flattens the whole record into one list: the numbered families first, then the single fields,
// the globals, and last the members that stand outside those arrays. The output gain is left out
// on purpose, as the engine holds no pointer to it.
std::vector<Binding> expectedBindings (const EngineParams& p)
{
    std::vector<Binding> out;

    // Records count from 0 and ids from 1, hence n + 1: p.osc[0] holds the "osc1" parameters.
    for (int n = 0; n < kNumOscillators; ++n)
        addFamily (out, p.osc[static_cast<size_t> (n)], oscillatorFields, "osc", n + 1);
    for (int n = 0; n < kNumFilters; ++n)
        addFamily (out, p.flt[static_cast<size_t> (n)], filterFields, "flt", n + 1);
    for (int n = 0; n < kNumEnvelopes; ++n)
        addFamily (out, p.env[static_cast<size_t> (n)], envelopeFields, "env", n + 1);
    for (int n = 0; n < kNumLfos; ++n)
        addFamily (out, p.lfo[static_cast<size_t> (n)], lfoFields, "lfo", n + 1);

    // Only the table's length is checked here. A field listed twice under different ids shows up
    // later, when its pointer is compared with the value that belongs to each id.
    for (const auto& [field, id] : singleFields)
        out.push_back ({ p.single[static_cast<size_t> (field)], id });
    EXPECT_EQ (singleFields.size(), static_cast<size_t> (kSingleFieldCount));

    // The globals are one flat array filled from four sources, so the indices are gathered across
    // all of them. An overlap between two ranges, say a macro landing on an effect switch, then
    // fails as a repeat.
    std::set<int> globals;
    const auto addGlobal = [&] (int index, const std::string& id)
    {
        EXPECT_TRUE (globals.insert (index).second) << "global " << index << " named twice";
        out.push_back ({ p.globals[static_cast<size_t> (index)], id });
    };

    // Slot 0 is "mod1Depth" and slot 47 is "mod48Depth". The depths take up one consecutive run of
    // indices, as do the macros and the effect switches below.
    for (int slot = 0; slot < kNumRouteSlots; ++slot)
        addGlobal (global::modDepth + slot, "mod" + std::to_string (slot + 1) + "Depth");
    for (int n = 0; n < kNumMacros; ++n)
        addGlobal (global::macro + n, "macro" + std::to_string (n + 1));
    for (int e = 0; e < kNumEffects; ++e)
        addGlobal (global::fxOn + e, effectSwitches[e]);
    for (const auto& [index, id] : namedGlobals)
        addGlobal (index, id);
    // Together these two checks leave no gap: as many distinct indices as there are globals, with
    // the largest one below the count, can only be the full run from 0.
    EXPECT_EQ (globals.size(), static_cast<size_t> (global::count));
    EXPECT_EQ (*globals.rbegin(), global::count - 1);

    // The poly glide switch and the LFO fades are separate members of the record, so no size check
    // above covers them. Leaving them out would show as ids missing from the bound set.
    out.push_back ({ p.polyGlide, "polyGlide" });
    for (int n = 0; n < kNumLfos; ++n)
        out.push_back ({ p.lfoFade[static_cast<size_t> (n)], "lfo" + std::to_string (n + 1) + "Fade" });

    return out;
}
} // namespace

TEST (ParameterBinding, EveryParameterButTheOutputGainIsBoundToItsOwnValue)
{
    // Constructing the processor must be enough to bind its engine. No prepareToPlay comes first.
    TeskAudioProcessor processor;
    EXPECT_TRUE (processor.engine.parametersBound.load());

    std::set<std::string> tableIds;
    for (const auto& row : test::parameterTable)
        tableIds.insert (row.id);
    // A set drops repeats, so a size equal to the row count proves that the table names no id
    // twice. The comparisons below rest on that, so the test stops here if it fails.
    ASSERT_EQ (tableIds.size(), test::numParameters);

    std::set<std::string> boundIds;
    std::set<ParamValue> pointers;

    for (const auto& [pointer, id] : expectedBindings (processor.engine.params))
    {
        EXPECT_EQ (tableIds.count (id), 1u) << id << " is no parameter";
        // An unknown id makes getRawParameterValue return null, which would equal an unset pointer
        // in the next check. This line keeps two nulls from passing as a match.
        EXPECT_NE (pointer, nullptr) << id;
        EXPECT_EQ (pointer, processor.parameters.getRawParameterValue (id)) << id;
        boundIds.insert (id);
        pointers.insert (pointer);
    }

    // 380 of the 381 parameters; the processor applies "outGain" itself.
    tableIds.erase ("outGain");
    // Comparing whole sets works both ways: it fails for a parameter that nothing binds and for a
    // bound id that the table lacks.
    EXPECT_EQ (boundIds, tableIds);
    // The pointers are counted separately from the ids, so two ids that share one value would
    // bring the count below 380.
    EXPECT_EQ (pointers.size(), 380u);
    EXPECT_EQ (pointers.count (processor.parameters.getRawParameterValue ("outGain")), 0u);
    // Ties the table to the processor itself: a parameter added to the layout but not to the table
    // fails here.
    EXPECT_EQ (processor.getParameters().size(), static_cast<int> (test::numParameters));
}

TEST (ParameterBinding, GlobalIndicesAndValuesReadInTheirOwnUnits)
{
    TeskAudioProcessor processor;
    const auto& p = processor.engine.params;

    struct Case { int index; const char* id; };
    // The indices are written as plain numbers because expectedBindings uses the enum names and
    // would follow a renumbering without complaint. The cases sit at the edges of the runs: 47 is
    // the last depth, 48 the first macro, 60 and 68 the first and last effect switch, and 69 the
    // first global after them.
    for (const auto& c : { Case { 0, "mod1Depth" }, Case { 47, "mod48Depth" }, Case { 48, "macro1" },
                           Case { 60, "fxEqOn" }, Case { 68, "fxUtlOn" }, Case { 69, "softClipOn" },
                           Case { 124, "drvOn" }, Case { 141, "clipSoft" } })
        EXPECT_EQ (p.globals[static_cast<size_t> (c.index)], processor.parameters.getRawParameterValue (c.id)) << c.index;

    // A choice holds its index, a switch 0 or 1, a float its own units.
    EXPECT_EQ (readChoice (p.flt[0][fltSlope], -1), 1);
    // In these reads the second argument differs from the expected result, so a reader that merely
    // handed it back would fail.
    EXPECT_TRUE (readSwitch (p.osc[0][oscOn], false));
    EXPECT_FALSE (readSwitch (p.osc[1][oscOn], true));
    EXPECT_FLOAT_EQ (readValue (p.flt[0][fltCutoff], 0.0f), 20000.0f);
    EXPECT_EQ (readChoice (p.single[polyMax], 0), 16);
}

TEST (ParameterBinding, AnEngineThatIsNotBoundOrNotPreparedStaysSilentAndPublishesNothing)
{
    struct Case { bool prepare; bool bind; int channels; };

    // Each case takes away one condition: first the preparation, then the bindings, and last the
    // second channel, with the engine both prepared and bound.
    for (const auto& c : { Case { false, true, 2 }, Case { true, false, 2 }, Case { true, true, 1 } })
    {
        TeskAudioProcessor processor;
        // A separate engine is used because the processor's own is already bound. It is declared
        // after the processor and so destroyed before it, which keeps its pointers valid for its
        // whole life.
        auto engine = std::make_unique<Engine>();
        if (c.bind)
            bindParameters (*engine, processor.parameters);
        if (c.prepare)
            engine->prepare (48000.0, 256);

        juce::AudioBuffer<float> buffer (c.channels, 256);
        // Starting from 0.5 means that silence has to be written. A renderBlock that returned
        // without touching the buffer would leave a magnitude of 0.5 and fail.
        for (int ch = 0; ch < c.channels; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, 256);

        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
        engine->renderBlock (buffer, midi, 120.0, true);

        EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f);
        EXPECT_EQ (engine->monitor.snapshotCounter, 0u);
        EXPECT_FALSE (engine->getVoice (0).isBusy());
        // A rendered block moves this counter on by one, so zero shows that the call gave up
        // before counting the block.
        EXPECT_EQ (engine->blockEpoch.load(), 0u);
    }
}
