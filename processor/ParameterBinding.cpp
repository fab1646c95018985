/*
 * Connects the engine's parameter fields to the live values held by the value tree state. The
 * tables list id parts in the engine's field order, so a name's position in its table decides
 * which field receives the pointer. bindParameters builds each id, looks it up once and stores the
 * pointer, and sets parametersBound last. The pointers belong to the value tree state, which must
 * outlive the engine's use of them.
 */
#include "processor/ParameterBinding.h"

#include "processor/ParameterIds.h"

namespace parameterBinding
{
// Position 2 is "Level", so the second oscillator's level is looked up as "osc2Level" and stored
// in params.osc[1][2]. Swapping two names would still compile but cross the two fields. Too many
// names fail to compile, while too few leave null pointers at the end.
const char* const oscSuffixes[tesk::kOscFieldCount] = {
    "On", "Engine", "Level", "Pan", "Oct", "Semi", "Fine", "Retrig",
    "UniCount", "UniDetune", "UniCurve", "UniSpread", "UniBlend", "UniStack", "UniSpreadMode", "Phase",
    "WtPos", "WtWarpMode", "WtWarpAmt", "SyncOn", "AnaShape", "AnaPw", "AnaSync", "SmpStart",
    "SmpReverse", "SmpLoop", "SmpXfade", "FmSource", "FmAmt", "RingOn", "Route"
};

const char* const filterSuffixes[tesk::kFilterFieldCount] = {
    "On", "Model", "Cutoff", "Reso", "Drive", "Morph", "Slope", "Keytrack", "Mix",
    "OscFmSource", "OscFmAmt", "GlassModes", "GlassMaterial", "GlassSize", "GlassPos",
    "GlassDamp", "GlassShimmer", "GlassKeytrack"
};

const char* const envelopeSuffixes[tesk::kEnvelopeFieldCount] = {
    "Delay", "Attack", "Hold", "Decay", "Sustain", "Release", "AttCurve", "DecCurve", "RelCurve", "Loop", "Vel"
};

// "Fade" is not in this table; bindParameters stores it apart, in lfoFade.
const char* const lfoSuffixes[tesk::kLfoFieldCount] = {
    "RateHz", "Sync", "RateSync", "Phase", "Shape", "OneShot", "PerVoice", "Smooth", "StereoPhase"
};

// These ids are complete and take no number, so they are looked up as written.
const char* const singleIds[tesk::kSingleFieldCount] = {
    "subOn", "subLevel", "subWave", "subOct", "noiseOn", "noiseLevel", "noiseColor", "noiseFiltFreq",
    "noiseFiltType", "noiseKeytrack", "fltRouting", "fltBalance", "polyMax", "voiceMode", "glideTime",
    "glideMode", "glideLegato", "bendRange", "masterTune", "drift", "driftVariance", "mpeEnable", "quality",
    "governorOn"
};

namespace
{
// Global indices 52 onwards; the route depths and macros before them are numbered families.
const char* const namedGlobals[tesk::global::count - tesk::global::arpOn] = {
    "arpOn", "arpMode", "arpOctaves", "arpRateSync", "arpGate", "arpSwing", "arpLatch", "arpProb",
    "fxEqOn", "fxCmpOn", "fxSatOn", "fxChoOn", "fxPhsOn", "fxFlgOn", "fxDlyOn", "fxRevOn", "fxUtlOn",
    "softClipOn",
    "revSize", "revDecay", "revDamp", "revPreDelay", "revShimmer", "revShimmerInt", "revWidth", "revMix",
    "dlyTimeL", "dlyTimeR", "dlySync", "dlyDivL", "dlyDivR", "dlyFeedback", "dlyPingPong", "dlyWow",
    "dlyDiffuse", "dlyHp", "dlyLp", "dlyMix",
    "cmpMode", "cmpThreshold", "cmpRatio", "cmpAttack", "cmpRelease", "cmpUpAmt", "cmpDownAmt", "cmpMix",
    "eqLowGain", "eqMidGain", "eqMidFreq", "eqHighGain", "eqTilt",
    "satType", "satDrive", "satTone", "satMix",
    "choRate", "choDepth", "choVoices", "choMix",
    "phsRate", "phsDepth", "phsStages", "phsFeedback", "phsMix",
    "flgRate", "flgDepth", "flgFeedback", "flgMix",
    "utlWidth", "utlPan", "utlGain", "utlDc",
    "drvOn", "drvType", "drvDrive", "drvBias", "drvTone", "drvLowKeep", "drvMix", "drvOutGain",
    "pEnvAmt", "pEnvDecay", "pEnvCurve", "pEnvLegato", "glideCurve", "monoClean", "bassMonoHz",
    "clipOn", "clipDrive", "clipSoft"
};
} // namespace

// Index 0 gives "mod1Depth", 47 "mod48Depth", 48 "macro1", 51 "macro4", 52 "arpOn" and 141
// "clipSoft". The index is not checked, so it must stay below tesk::global::count.
juce::String globalId (int index)
{
    if (index < tesk::global::macro)
        return modDepthParamId (index - tesk::global::modDepth + 1);

    if (index < tesk::global::arpOn)
        return "macro" + juce::String (index - tesk::global::macro + 1);

    return namedGlobals[index - tesk::global::arpOn];
}
} // namespace parameterBinding

void bindParameters (tesk::Engine& engine, juce::AudioProcessorValueTreeState& parameters)
{
    using namespace parameterBinding;
    auto& params = engine.params;
    // getRawParameterValue returns null for an id that no parameter has, so a spelling that
    // differs from the layout's leaves a null pointer in the engine. The value behind the pointer
    // is in the parameter's own units, not normalised: a choice reads as its index.
    const auto lookup = [&parameters] (const juce::String& id) { return parameters.getRawParameterValue (id); };

    engine.tuning.bindBlockCounters (&engine.blockEpoch, &engine.blockDone);

    // Numbers in ids start at 1 and array positions at 0, hence n + 1 in each family.
    for (int n = 0; n < tesk::kNumOscillators; ++n)
        for (int k = 0; k < tesk::kOscFieldCount; ++k)
            params.osc[static_cast<size_t> (n)][static_cast<size_t> (k)] = lookup (oscParamId (n + 1, oscSuffixes[k]));

    for (int n = 0; n < tesk::kNumFilters; ++n)
        for (int k = 0; k < tesk::kFilterFieldCount; ++k)
            params.flt[static_cast<size_t> (n)][static_cast<size_t> (k)] = lookup (fltParamId (n + 1, filterSuffixes[k]));

    for (int n = 0; n < tesk::kNumEnvelopes; ++n)
        for (int k = 0; k < tesk::kEnvelopeFieldCount; ++k)
            params.env[static_cast<size_t> (n)][static_cast<size_t> (k)] = lookup (envParamId (n + 1, envelopeSuffixes[k]));

    for (int n = 0; n < tesk::kNumLfos; ++n)
    {
        for (int k = 0; k < tesk::kLfoFieldCount; ++k)
            params.lfo[static_cast<size_t> (n)][static_cast<size_t> (k)] = lookup (lfoParamId (n + 1, lfoSuffixes[k]));

        params.lfoFade[static_cast<size_t> (n)] = lookup (lfoParamId (n + 1, "Fade"));
    }

    for (int k = 0; k < tesk::kSingleFieldCount; ++k)
        params.single[static_cast<size_t> (k)] = lookup (singleIds[k]);

    for (int index = 0; index < tesk::global::count; ++index)
        params.globals[static_cast<size_t> (index)] = lookup (globalId (index));

    params.polyGlide = lookup ("polyGlide");

    // The release store comes after the pointer writes, so a thread that reads true with an
    // acquire load also sees the pointers.
    engine.parametersBound.store (true, std::memory_order_release);
}
