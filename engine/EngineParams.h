#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace tesk
{
// Address of one parameter's live value in its own units. The parameter tree owns the value and
// outlives the engine.
using ParamValue = std::atomic<float>*;

// Fields of one oscillator's record, in the engine's order (not the layout's).
enum OscField
{
    oscOn, oscEngine, oscLevel, oscPan, oscOct, oscSemi, oscFine, oscRetrig,
    oscUniCount, oscUniDetune, oscUniCurve, oscUniSpread, oscUniBlend, oscUniStack, oscUniSpreadMode, oscPhase,
    oscWtPos, oscWtWarpMode, oscWtWarpAmt, oscSyncOn, oscAnaShape, oscAnaPw, oscAnaSync, oscSmpStart,
    oscSmpReverse, oscSmpLoop, oscSmpXfade, oscFmSource, oscFmAmt, oscRingOn, oscRoute,
    kOscFieldCount
};

enum FilterField
{
    fltOn, fltModel, fltCutoff, fltReso, fltDrive, fltMorph, fltSlope, fltKeytrack, fltMix,
    fltOscFmSource, fltOscFmAmt, fltGlassModes, fltGlassMaterial, fltGlassSize, fltGlassPos,
    fltGlassDamp, fltGlassShimmer, fltGlassKeytrack,
    kFilterFieldCount
};

enum EnvelopeField
{
    envDelay, envAttack, envHold, envDecay, envSustain, envRelease, envAttCurve, envDecCurve, envRelCurve,
    envLoop, envVel,
    kEnvelopeFieldCount
};

enum LfoField
{
    lfoRateHz, lfoSync, lfoRateSync, lfoPhase, lfoShape, lfoOneShot, lfoPerVoice, lfoSmooth, lfoStereoPhase,
    kLfoFieldCount
};

// The single parameters between the family records and the globals.
enum SingleField
{
    subOn, subLevel, subWave, subOct, noiseOn, noiseLevel, noiseColor, noiseFiltFreq, noiseFiltType,
    noiseKeytrack, fltRouting, fltBalance, polyMax, voiceMode, glideTime, glideMode, glideLegato, bendRange,
    masterTune, drift, driftVariance, mpeEnable, quality, governorOn,
    kSingleFieldCount
};

// Global indices, shared by the effects, the arpeggiator, the modulation and the master stage.
namespace global
{
constexpr int modDepth = 0; // route slot s (0-based) at modDepth + s
constexpr int macro = 48;   // macro n (0-based) at macro + n
constexpr int arpOn = 52, arpMode = 53, arpOctaves = 54, arpRateSync = 55, arpGate = 56, arpSwing = 57,
              arpLatch = 58, arpProb = 59;
constexpr int fxOn = 60; // effect e (0 EQ .. 8 utility) at fxOn + e
constexpr int softClipOn = 69;
constexpr int revSize = 70, revDecay = 71, revDamp = 72, revPreDelay = 73, revShimmer = 74, revShimmerInt = 75,
              revWidth = 76, revMix = 77;
constexpr int dlyTimeL = 78, dlyTimeR = 79, dlySync = 80, dlyDivL = 81, dlyDivR = 82, dlyFeedback = 83,
              dlyPingPong = 84, dlyWow = 85, dlyDiffuse = 86, dlyHp = 87, dlyLp = 88, dlyMix = 89;
constexpr int cmpMode = 90, cmpThreshold = 91, cmpRatio = 92, cmpAttack = 93, cmpRelease = 94, cmpUpAmt = 95,
              cmpDownAmt = 96, cmpMix = 97;
constexpr int eqLowGain = 98, eqMidGain = 99, eqMidFreq = 100, eqHighGain = 101, eqTilt = 102;
constexpr int satType = 103, satDrive = 104, satTone = 105, satMix = 106;
constexpr int choRate = 107, choDepth = 108, choVoices = 109, choMix = 110;
constexpr int phsRate = 111, phsDepth = 112, phsStages = 113, phsFeedback = 114, phsMix = 115;
constexpr int flgRate = 116, flgDepth = 117, flgFeedback = 118, flgMix = 119;
constexpr int utlWidth = 120, utlPan = 121, utlGain = 122, utlDc = 123;
constexpr int drvOn = 124, drvType = 125, drvDrive = 126, drvBias = 127, drvTone = 128, drvLowKeep = 129,
              drvMix = 130, drvOutGain = 131, pEnvAmt = 132, pEnvDecay = 133, pEnvCurve = 134, pEnvLegato = 135,
              glideCurve = 136, monoClean = 137, bassMonoHz = 138, clipOn = 139, clipDrive = 140, clipSoft = 141;
constexpr int count = 142;
} // namespace global

constexpr int kNumOscillators = 3;
constexpr int kNumFilters = 2;
constexpr int kNumEnvelopes = 4;
constexpr int kNumLfos = 4;
constexpr int kNumRouteSlots = 48;
constexpr int kNumMacros = 4;
constexpr int kNumEffects = 9;

// Where the engine finds every parameter it reads. Filled once by bindParameters; a pointer stays
// null for an id the tree lacks, and readers then keep the value's default.
struct EngineParams
{
    std::array<std::array<ParamValue, kOscFieldCount>, kNumOscillators> osc {};
    std::array<std::array<ParamValue, kFilterFieldCount>, kNumFilters> flt {};
    std::array<std::array<ParamValue, kEnvelopeFieldCount>, kNumEnvelopes> env {};
    std::array<std::array<ParamValue, kLfoFieldCount>, kNumLfos> lfo {};
    std::array<ParamValue, kSingleFieldCount> single {};
    std::array<ParamValue, global::count> globals {};

    // Compatibility bytes: written by the message thread when a patch or state is applied, read by
    // the audio thread at its next block.
    std::atomic<std::uint8_t> satMixLegacy { 0 };
    std::atomic<std::uint8_t> engineLegacy { 0 };
    std::atomic<std::uint8_t> chordGlideLegacy { 0 };
    std::atomic<std::uint8_t> engine10Legacy { 0 };
    std::atomic<std::int32_t> reverbDspRev { 0 };

    ParamValue polyGlide = nullptr;
    std::array<ParamValue, kNumLfos> lfoFade {};
};

// The readings of a bound value. A missing value keeps the caller's default.
inline float readValue (ParamValue value, float fallback) noexcept
{
    return value != nullptr ? value->load (std::memory_order_relaxed) : fallback;
}

inline bool readSwitch (ParamValue value, bool fallback) noexcept
{
    return value != nullptr ? value->load (std::memory_order_relaxed) > 0.5f : fallback;
}

inline int readChoice (ParamValue value, int fallback) noexcept
{
    return value != nullptr ? static_cast<int> (value->load (std::memory_order_relaxed)) : fallback;
}

inline bool readFlag (const std::atomic<std::uint8_t>& flag) noexcept
{
    return flag.load (std::memory_order_acquire) != 0;
}
} // namespace tesk
