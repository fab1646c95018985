#include "engine/voice/Voice.h"
#include "engine/oscillators/NoiseLanes.h"
#include "engine/voice/SourceMix.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <emmintrin.h>

namespace tesk
{
namespace
{
constexpr std::uint64_t kDriftSalt = 860663;
constexpr std::uint64_t kRandomSourceSalt = 23117;
constexpr std::uint64_t kNoiseSeedSalt = 262494;
constexpr std::uint64_t kWavetablePhaseSalt = 332238;
constexpr std::uint64_t kAnalogPhaseSalt = 10985734;
constexpr std::uint64_t kFilter2SeedSalt = 2;

constexpr float kDriftOffsetCents = 3.0f;
constexpr float kDriftWalkCents = 6.0f;
constexpr float kDriftWalkSeconds = 0.09f;
constexpr float kDriftWalkFollow = 0.02f;

constexpr float kSilentLevel = 0.0001f;
constexpr float kSmoothingFollow = 0.25f;

// Modulation sums have no limit of their own (every route adds in), so the results are bounded:
// phase increments stay below half a cycle per sample, a modulated cutoff below Nyquist, and a
// modulated envelope time under an hour, so that nothing can overflow to infinity or NaN.
constexpr double kMaxPhaseIncrement = 0.49;
constexpr float kMaxCutoffRatio = 0.49f;
constexpr float kMaxEnvelopeSeconds = 3600.0f;

// "Filter FM Source": 0 none, 1 to 3 the oscillators, 4 the sub oscillator.
constexpr int kFilterFmSub = kNumOscillators + 1;


float clamp01 (float x) noexcept { return std::clamp (x, 0.0f, 1.0f); }

float octaves (float base, float perOctave, float m) noexcept
{
    return m == 0.0f ? base : base * std::exp2 (perOctave * m);
}

float envelopeTime (float base, float m) noexcept
{
    return std::min (octaves (base, 4.0f, m), kMaxEnvelopeSeconds);
}

double noteFrequency (double pitch) noexcept
{
    return 440.0 * std::exp2 ((pitch - 69.0) / 12.0);
}

// Plain vector stores: for a buffer this short the string instruction the compiler picks for a
// fill costs more to start than the stores themselves. Written out, not looped, since a loop of
// them is still recognised as a fill.
template <size_t... Register>
void storeZeros (float* buffer, std::index_sequence<Register...>) noexcept
{
    const auto zero = _mm_setzero_ps();
    (_mm_storeu_ps (buffer + 4 * Register, zero), ...);
}

void clearBuffer (float* buffer) noexcept
{
    static_assert (kSubBlockSize % 4 == 0, "whole registers");
    storeZeros (buffer, std::make_index_sequence<kSubBlockSize / 4> {});
}

// Without routes every sum is zero: read from one shared zero table instead of clearing 129
// sums per sub-block.
constexpr ModSums kNoModulation {};

// A filter's settings but for its smoothed cutoff and resonance, which each voice keeps itself.
void filterSettingsFor (FilterSettings& settings, const VoiceParams& params, int i, const ModSums& m) noexcept
{
    const auto& source = params.flt[static_cast<size_t> (i)];
    const auto fm = [&m, i] (int offset) { return m[static_cast<size_t> (modDest::fltIndex (i, offset))]; };
    const auto mix = clamp01 (source.mix + fm (modDest::fltMix));

    settings.on = source.on;
    settings.model = source.model;
    settings.drive = std::clamp (source.drive + 24.0f * fm (modDest::fltDrive), 0.0f, 24.0f);
    settings.morph = clamp01 (source.morph + fm (modDest::fltMorph));
    settings.slope24 = source.slope24;
    settings.keytrack = source.keytrack;
    settings.mix = mix;
    settings.fmSource = source.fmSource;
    settings.fmAmount = source.fmAmount;
    settings.glassModes = source.glassModes;
    settings.glassMaterial = clamp01 (source.glassMaterial + fm (modDest::fltGlassMaterial));
    settings.glassSize = source.glassSize;
    settings.glassPosition = clamp01 (source.glassPosition + fm (modDest::fltGlassPos));
    settings.glassDamping = clamp01 (source.glassDamping + fm (modDest::fltGlassDamp));
    settings.glassShimmer = clamp01 (source.glassShimmer + fm (modDest::fltGlassShimmer));
    settings.glassKeytrack = source.glassKeytrack;
    settings.glassMix = params.engine10Legacy ? source.mix : mix;
    settings.antiAlias = source.antiAlias;
}

// The settings and pan of an oscillator that is on.
void oscillatorSettingsFor (OscillatorSettings& settings, float& pan, const VoiceParams& params, int i,
                            const ModSums& m) noexcept
{
    const auto& source = params.osc[static_cast<size_t> (i)];
    const auto om = [&m, i] (int offset) { return m[static_cast<size_t> (modDest::oscIndex (i, offset))]; };

    settings.voices = params.quality == 0 ? std::max (1, (source.unisonCount + 1) / 2) : source.unisonCount;
    settings.detune = std::clamp (source.unisonDetune + 100.0f * om (modDest::oscUniDetune), 0.0f, 100.0f);
    settings.curve = source.unisonCurve;
    settings.spread = clamp01 (source.unisonSpread + om (modDest::oscUniSpread));
    settings.blend = source.unisonBlend;
    settings.spreadMode = source.unisonSpreadMode;
    settings.stack = source.unisonStack;
    settings.level = clamp01 (source.level + om (modDest::oscLevel));
    settings.phase = source.phase;
    settings.tablePosition = clamp01 (source.tablePosition + om (modDest::oscWtPos));
    settings.warpMode = source.warpMode;
    settings.warpAmount = params.engine10Legacy ? source.warpAmount : clamp01 (source.warpAmount + om (modDest::oscWarpAmt));
    settings.linearRead = params.quality == 0;
    settings.shape = clamp01 (source.analogShape + om (modDest::oscAnaShape));
    settings.pulseWidth = std::clamp (source.pulseWidth + om (modDest::oscAnaPw), 0.01f, 0.99f);
    settings.syncSemitones = source.analogSync;
    settings.start = clamp01 (source.sampleStart + om (modDest::oscSmpStart));
    settings.reverse = source.sampleReverse;
    settings.loopMode = source.sampleLoop;
    settings.crossfade = source.sampleCrossfade;

    pan = std::clamp (source.pan + om (modDest::oscPan), -1.0f, 1.0f);
}

// The oscillators whose mono sum something reads, one bit each: an FM or ring source of a lower
// oscillator, the sibling of a Mirror warp, a filter's FM source. The rest never need it formed.
unsigned monoReaders (const VoiceParams& params) noexcept
{
    unsigned read = 0;

    for (int i = 0; i < kNumOscillators; ++i)
    {
        const auto& source = params.osc[static_cast<size_t> (i)];

        if (source.fmSource > i + 1 && source.fmSource <= kNumOscillators)
            read |= 1u << static_cast<unsigned> (source.fmSource - 1);

        if (source.warpMode == 7 && i < kNumOscillators - 1)
            read |= 1u << static_cast<unsigned> (i + 1);
    }

    for (const auto& source : params.flt)
        if (source.fmSource >= 1 && source.fmSource <= kNumOscillators && source.fmAmount > kSilentLevel)
            read |= 1u << static_cast<unsigned> (source.fmSource - 1);

    return read;
}

float panGainLeft (float pan) noexcept { return pan > 0.0f ? 1.0f - pan : 1.0f; }
float panGainRight (float pan) noexcept { return pan < 0.0f ? 1.0f + pan : 1.0f; }

// The oscillator that may render straight into filter 1's pair, or -1: the first to go in, alone
// there, at both gains 1 and with no ring modulation. Into cleared buffers its samples are sums
// that start from +0, so never -0, and 0 + x * 1 would give each back unchanged.
int straightIntoFilter1 (const VoiceParams& params, const std::array<float, kNumOscillators>& pans) noexcept
{
    for (int i = 0; i < kNumOscillators; ++i)
    {
        const auto& source = params.osc[static_cast<size_t> (i)];
        if (! source.on || (source.route != 0 && source.route != 2))
            continue;

        const auto pan = pans[static_cast<size_t> (i)];
        const bool ring = source.ringOn && source.fmSource > i + 1 && source.fmSource <= kNumOscillators;
        const bool plain = source.route == 0 && panGainLeft (pan) == 1.0f && panGainRight (pan) == 1.0f && ! ring;
        return plain ? i : -1;
    }

    return -1;
}

// The offset of a pitch that may lie between keys: a master answers for the nearest key, a table
// is read between its two neighbours.
double tuningOffsetAt (const TuningState& tuning, double pitch, int channel) noexcept
{
    if (tuning.hasMaster())
        return tuning.masterRetuning (std::clamp (static_cast<int> (std::lround (pitch)), 0, 127), channel - 1);

    const auto* table = tuning.table();
    if (table == nullptr)
        return 0.0;

    const auto clamped = std::clamp (pitch, 0.0, 127.0);
    const auto low = static_cast<int> (clamped);
    const auto high = std::min (low + 1, 127);
    const auto t = clamped - low;
    const auto a = table->pitchOffset[static_cast<size_t> (low)];
    return t == 0.0 ? a : a + (table->pitchOffset[static_cast<size_t> (high)] - a) * t;
}
} // namespace

void Voice::prepare (double newSampleRate, const Wavetable* defaultTable, const Wavetable* analogTables)
{
    sampleRate = newSampleRate;

    for (auto& envelope : envelopes)
        envelope.setSampleRate (newSampleRate);

    for (auto& oscillator : wavetable)
        oscillator.table = defaultTable;

    for (auto& oscillator : analog)
        oscillator.tables = analogTables;

    sub.tables = analogTables;

    for (auto& filter : filters)
        filter.init();

    drive.prepare (newSampleRate);
    drive.reset();
}

void Voice::hardReset() noexcept
{
    for (auto& envelope : envelopes)
        envelope.reset();

    note = -1;
    fading = false;
    tail = false;
    fadeGain = 1.0f;
    soundingTuningKnown = false;
}

void Voice::release (float releaseVel) noexcept
{
    sustained = false;
    releaseVelocity = releaseVel;
    mpeLift = releaseVel;

    for (auto& envelope : envelopes)
        envelope.release();
}

void Voice::startNote (int noteNumber, float newVelocity, std::uint64_t newStartOrder, int voiceIndex,
                       std::uint64_t engineNoteSeed, bool retrigger, const VoiceParams& params, int newChannel,
                       bool legato) noexcept
{
    const bool ampWasIdle = envelopes[0].isIdle();
    const bool wasInTail = tail;

    channel = newChannel;
    velocity = newVelocity;
    note = noteNumber;
    startOrder = newStartOrder;
    releaseVelocity = 0.5f;
    polyPressure = mpePressure = mpeSlide = mpeLift = mpeBend = 0.0f;
    fadeGain = 1.0f;
    sustained = sostenuto = fading = tail = false;
    displayNote = static_cast<std::uint8_t> (std::clamp (noteNumber, 0, 127));
    velocityGain = 1.0f - (1.0f - velocity) * params.envVelocity[0];

    // Clean legato keeps the running phases, drift and LFOs of a voice that still sounds.
    const bool keepState = (params.monoClean || legato) && ! ampWasIdle;

    if (ampWasIdle && ! legato)
        startStamp = static_cast<std::int32_t> (static_cast<std::uint32_t> (newStartOrder));

    if (retrigger)
        newNote = true;

    if (ampWasIdle && ! wasInTail)
        drive.reset();

    if (retrigger || params.pitchEnvLegato)
        timeSinceNoteOn = 0.0;

    if (retrigger)
        lfoFadeClock = 0.0;

    const auto seed = hashSeed (voiceIndex, noteNumber, engineNoteSeed);

    if (! keepState)
    {
        driftStream = SplitMix64 (hashSeed (seed, kDriftSalt, 0));
        driftOffset = driftStream.nextNoise() * kDriftOffsetCents;
        driftWalk = driftTarget = 0.0f;
        driftCountdown = 0;
    }

    randomValue = SplitMix64 (hashSeed (seed, kRandomSourceSalt, 0)).nextNoise();

    if (! keepState)
    {
        for (int i = 0; i < kNumOscillators; ++i)
        {
            auto& table = wavetable[static_cast<size_t> (i)];
            auto& lane = analog[static_cast<size_t> (i)];
            const auto retrig = params.osc[static_cast<size_t> (i)].retrig;

            if (retrig == 1)
            {
                std::fill (std::begin (table.phases), std::end (table.phases), 0.0);
                std::fill (std::begin (lane.phases), std::end (lane.phases), 0.0);
            }
            else if (retrig == 2)
            {
                const auto oscillatorSeed = hashSeed (seed, i, 0);
                SplitMix64 tablePhases (hashSeed (oscillatorSeed, kWavetablePhaseSalt, 0));
                SplitMix64 lanePhases (hashSeed (oscillatorSeed, kAnalogPhaseSalt, 0));

                for (auto& phase : table.phases)
                    phase = tablePhases.nextUniform();

                for (auto& phase : lane.phases)
                    phase = lanePhases.nextUniform();
            }

            if (retrig == 1 || retrig == 2)
                std::fill (std::begin (table.syncPhases), std::end (table.syncPhases), 0.0);

            std::fill (std::begin (lane.syncPhases), std::end (lane.syncPhases), 0.0);

            auto& player = sampler[static_cast<size_t> (i)];
            std::fill (std::begin (player.positions), std::end (player.positions), -1.0);
            player.active = 1;
            player.start = params.osc[static_cast<size_t> (i)].sampleStart;
        }

        sub.phase = 0.0;
    }

    noiseSeed = hashSeed (seed, kNoiseSeedSalt, 0);
    noise.state = noiseSeed;
    noise.clearRunningState();

    if (! keepState)
        for (int i = 0; i < kNumLfos; ++i)
            lfos[static_cast<size_t> (i)].start (params.lfo[static_cast<size_t> (i)], params.samplePosition, sampleRate,
                                                 params.tempo, lfoStreamSeed (seed, i));

    if (retrigger)
    {
        for (int i = 0; i < kNumEnvelopes; ++i)
        {
            auto& envelope = envelopes[static_cast<size_t> (i)];
            envelope.setSettings (params.env[static_cast<size_t> (i)]);
            envelope.start();
        }

        envelopesUnmodulated = false;

        if (! keepState)
        {
            filters[0].reset (seed);
            filters[1].reset (hashSeed (seed, kFilter2SeedSalt, 0));
            cutoffState.fill (-1.0f);
            resonanceState.fill (-1.0f);
        }
    }
}

double Voice::tuningOffsetFor (const TuningState* tuning) noexcept
{
    double offset = 0.0;

    if (tuning != nullptr)
    {
        if (tuning->hasMaster())
            offset = tuning->masterRetuning (note, channel - 1);
        else if (const auto* table = tuning->table())
            offset = table->pitchOffset[static_cast<size_t> (std::clamp (note, 0, 127))];

        if (! glideFromTuningKnown)
        {
            glideFromTuning = tuningOffsetAt (*tuning, glideOrigin, channel);
            glideFromTuningKnown = true;
        }

        // The glide carries the offset along with the pitch, from the old one to the note's own.
        const auto distance = targetPitch - glideOrigin;
        if (currentPitch != targetPitch && std::abs (distance) > 1.0e-9)
        {
            const auto x = std::clamp ((currentPitch - glideOrigin) / distance, 0.0, 1.0);
            offset = glideFromTuning + (offset - glideFromTuning) * x;
        }
    }

    glideJustReset = false;
    soundingTuning = offset;
    soundingTuningKnown = true;
    return offset;
}

void Voice::beginBlock (const VoiceParams& params) noexcept
{
    for (int i = 0; i < kNumEnvelopes; ++i)
        envelopes[static_cast<size_t> (i)].setSettings (params.env[static_cast<size_t> (i)]);

    envelopesUnmodulated = false;
    velocityGain = 1.0f - (1.0f - velocity) * params.envVelocity[0];

    // A sub-block without routes sets its filters and oscillators from the block's parameters alone.
    for (int i = 0; i < kNumFilters; ++i)
        filterSettingsFor (plainFilters[static_cast<size_t> (i)], params, i, kNoModulation);

    for (int i = 0; i < kNumOscillators; ++i)
    {
        const auto index = static_cast<size_t> (i);
        plainOscillators[index] = {};
        plainPans[index] = 0.0f;

        if (params.osc[index].on)
            oscillatorSettingsFor (plainOscillators[index], plainPans[index], params, i, kNoModulation);
    }

    // What the routing does follows from the block's parameters alone, but for the pans of a
    // sub-block with routes.
    auto& routing = blockRouting;
    routing.filterFmListens = false;
    for (const auto& source : params.flt)
        routing.filterFmListens = routing.filterFmListens
                                  || (source.fmSource >= 1 && source.fmSource <= kFilterFmSub && source.fmAmount > kSilentLevel);

    routing.monoReaders = monoReaders (params);
    routing.straight = straightIntoFilter1 (params, plainPans);

    // Filter 2's input is read only when something feeds it, it filters, or the routing hears it
    // on its own; the direct pair only when an oscillator goes direct.
    routing.filter2Fed = false;
    routing.directFed = false;
    for (const auto& source : params.osc)
    {
        routing.filter2Fed = routing.filter2Fed || (source.on && (source.route == 1 || source.route == 2));
        routing.directFed = routing.directFed || (source.on && source.route == 3);
    }

    routing.filter2Read = routing.filter2Fed || params.flt[1].on || params.filterRouting != 0;
}

void Voice::renderSources (SubBlockWork& work, int n, const VoiceParams& params) noexcept
{
    const auto sr = sampleRate;
    work.n = n;
    noiseDue = false;

    // 1-2. Glide, then the slow drift walk.
    advanceGlide (params.glideCurve, n);

    // The countdown runs in samples so that short sub-blocks do not hurry the walk.
    driftCountdown -= n;
    if (driftCountdown <= 0)
    {
        const auto subBlocks = 1 + static_cast<int> (kDriftWalkSeconds * static_cast<float> (sr) / static_cast<float> (kSubBlockSize));
        driftCountdown = subBlocks * kSubBlockSize;
        driftTarget = driftStream.nextNoise() * kDriftWalkCents;
    }

    driftWalk += (driftTarget - driftWalk) * subBlockFollow (kDriftWalkFollow, n);

    // 3-5. Control sources, then the routes, then the LFOs.
    for (int i = 1; i < kNumEnvelopes; ++i)
        envelopes[static_cast<size_t> (i)].run (n);

    ModSums routed;
    const bool anyRoutes = params.routes != nullptr && params.routes->count > 0;
    if (anyRoutes)
    {
        routed.fill (0.0f);
        evaluateModulation (params, routed);
    }
    const auto& m = anyRoutes ? routed : kNoModulation;

    static_assert (kNumLfos == 4, "the LFOs advance four at once");
    Lfo::advanceFour (lfos.data(), params.lfo.data(), n, sr, params.tempo, m.data() + modDest::lfoRate);

    const auto mod = [&m] (int index) { return m[static_cast<size_t> (index)]; };

    // 6. Envelope settings for this sub-block; without routes they stay as the block's first wrote them.
    if (anyRoutes || ! envelopesUnmodulated)
    {
        for (int i = 0; i < kNumEnvelopes; ++i)
        {
            const auto& base = params.env[static_cast<size_t> (i)];
            envelopes[static_cast<size_t> (i)].setSettings (base, envelopeTime (base.attack, mod (modDest::envIndex (i, modDest::envAttack))),
                                                            envelopeTime (base.decay, mod (modDest::envIndex (i, modDest::envDecay))),
                                                            clamp01 (base.sustain + mod (modDest::envIndex (i, modDest::envSustain))),
                                                            envelopeTime (base.release, mod (modDest::envIndex (i, modDest::envRelease))));
        }

        envelopesUnmodulated = ! anyRoutes;
    }

    // 7. Pitch.
    const auto driftCents = clamp01 (params.drift + mod (modDest::drift)) * driftWalk + params.driftVariance * driftOffset;

    double sweep = 0.0;
    const auto sweepAmount = params.pitchEnvAmount + 48.0f * mod (modDest::pEnvAmt);
    if (sweepAmount != 0.0f && timeSinceNoteOn < static_cast<double> (params.pitchEnvDecay))
    {
        const auto remaining = 1.0 - timeSinceNoteOn / std::max (static_cast<double> (params.pitchEnvDecay), 0.0001);
        sweep = static_cast<double> (sweepAmount) * std::pow (remaining, 1.0 + 6.0 * static_cast<double> (params.pitchEnvCurve));
    }

    const double tuningOffset = tuningOffsetFor (params.tuning);

    const double p = sweep + currentPitch + static_cast<double> (params.bendSemitones) + static_cast<double> (mpeBend)
                     + tuningOffset + static_cast<double> (driftCents + params.masterTune) / 100.0;
    const double maxFrequency = kMaxPhaseIncrement * sr;
    const double f = std::min (noteFrequency (p), maxFrequency);
    displayPitch = static_cast<float> (p);

    timeSinceNoteOn += n / sr;
    lfoFadeClock += n / sr;

    // 8. Filters: modulated, smoothed and keyed settings.
    auto& filterSettings = work.filterSettings;
    const auto driftExponent = 0.0025f * params.drift * driftCents;
    const auto cutoffDrift = driftExponent == 0.0f ? 1.0f : std::exp2 (driftExponent);

    for (int i = 0; i < kNumFilters; ++i)
    {
        const auto& source = params.flt[static_cast<size_t> (i)];
        auto& settings = filterSettings[static_cast<size_t> (i)];
        const auto fm = [&mod, i] (int offset) { return mod (modDest::fltIndex (i, offset)); };

        const auto cutoff = std::min (octaves (source.cutoff, 5.0f, fm (modDest::fltCutoff)), kMaxCutoffRatio * static_cast<float> (sr));
        const auto resonance = clamp01 (source.resonance + fm (modDest::fltReso));
        auto& cutoffSmoothed = cutoffState[static_cast<size_t> (i)];
        auto& resonanceSmoothed = resonanceState[static_cast<size_t> (i)];

        const auto follow = subBlockFollow (kSmoothingFollow, n);

        if (cutoffSmoothed < 0.0f)
        {
            cutoffSmoothed = cutoff;
            resonanceSmoothed = resonance;
        }
        else
        {
            cutoffSmoothed += (cutoff - cutoffSmoothed) * follow;
            resonanceSmoothed = resonanceSmoothed < 0.0f ? resonance
                                                         : resonanceSmoothed + (resonance - resonanceSmoothed) * follow;
        }

        if (anyRoutes)
            filterSettingsFor (settings, params, i, m);
        else
            settings = plainFilters[static_cast<size_t> (i)];

        settings.cutoff = cutoffSmoothed * cutoffDrift * filterFm[static_cast<size_t> (i)];
        settings.resonance = resonanceSmoothed;

        filters[static_cast<size_t> (i)].update (settings, f, currentPitch, sr, n);
    }

    // 9-10. Oscillators, highest first so that each FM, ring and sibling source is ready.
    float oscL[kNumOscillators][kSubBlockSize];
    float oscR[kNumOscillators][kSubBlockSize];
    float oscMono[kNumOscillators][kSubBlockSize];
    if (anyRoutes)
    {
        routedOscillators = plainOscillators;
        routedPans = plainPans;
    }

    const auto& oscSettings = anyRoutes ? routedOscillators : plainOscillators;
    const auto& oscPan = anyRoutes ? routedPans : plainPans;
    std::array<double, kNumOscillators> oscFrequency {};
    std::array<double, kNumOscillators> oscIncrement {};

    for (int i = 0; i < kNumOscillators; ++i)
    {
        const auto& source = params.osc[static_cast<size_t> (i)];
        const auto om = [&mod, i] (int offset) { return mod (modDest::oscIndex (i, offset)); };
        const bool master = params.osc[static_cast<size_t> ((i + kNumOscillators - 1) % kNumOscillators)].syncOn;

        // An oscillator that is off is read only as the sync master of the one before it.
        if (! source.on && ! master)
            continue;

        // An oscillator at the voice's own pitch (the usual case) shares its frequency.
        const auto pitch = static_cast<double> (source.pitch + 36.0f * om (modDest::oscPitch) + om (modDest::oscFine)) + p;
        oscFrequency[static_cast<size_t> (i)] = pitch == p ? f : std::min (noteFrequency (pitch), maxFrequency);
        oscIncrement[static_cast<size_t> (i)] = oscFrequency[static_cast<size_t> (i)] / sr;

        // Only the oscillators that are on read their settings.
        if (source.on && anyRoutes)
            oscillatorSettingsFor (routedOscillators[static_cast<size_t> (i)], routedPans[static_cast<size_t> (i)], params, i, m);
    }

    // A voice in its drive's tail is heard only through the drive's memory: the amp envelope is
    // at rest, so sources and filters would render into a zero gain. Its oscillators' phases move
    // on as if rendered (a later note carries them over); its filters are reset by the next note
    // that restarts the envelope. Only a filter FM source, measured for the next sub-block, needs
    // the oscillators' real output.
    const bool filterFmListens = blockRouting.filterFmListens;

    work.driveAmount = params.driveAmount + 36.0f * mod (modDest::drvDrive);
    work.driveMix = params.driveMix + mod (modDest::drvMix);
    work.filtered = false;
    auto* outL = work.outL;
    auto* outR = work.outR;

    if (tail && ! filterFmListens)
    {
        for (int i = 0; i < kNumOscillators; ++i)
        {
            const auto index = static_cast<size_t> (i);
            const auto& source = params.osc[index];

            if (! source.on || oscSettings[index].level <= kSilentLevel)
                continue;

            const auto syncIncrement = source.syncOn ? oscIncrement[static_cast<size_t> ((i + 1) % kNumOscillators)] : 0.0;

            if (source.engine == 1)
                analog[index].advance (n, oscIncrement[index], oscSettings[index], syncIncrement);
            else if (source.engine != 2)
            {
                wavetable[index].table = source.table != nullptr ? source.table : wavetable[index].table;
                wavetable[index].advance (n, oscIncrement[index], oscSettings[index], syncIncrement);
            }
        }

        std::fill (outL, outL + n, 0.0f);
        std::fill (outR, outR + n, 0.0f);
    }
    else
    {
        const auto monoRead = blockRouting.monoReaders;
        const auto straight = anyRoutes ? straightIntoFilter1 (params, oscPan) : blockRouting.straight;

        for (int i = kNumOscillators - 1; i >= 0; --i)
        {
            const auto index = static_cast<size_t> (i);
            const auto& source = params.osc[index];
            const auto& settings = oscSettings[index];
            float* l = i == straight ? work.f1L : oscL[i];
            float* r = i == straight ? work.f1R : oscR[i];
            const bool monoHeard = (monoRead & (1u << index)) != 0;

            if (monoHeard)
                clearBuffer (oscMono[i]); // a ring modulator reads it even while its oscillator is off

            if (source.on) // the routing reads only oscillators that are on
            {
                clearBuffer (l);
                clearBuffer (r);
            }

            if (! source.on || settings.level <= kSilentLevel)
                continue;

            const auto number = i + 1;
            const auto syncIncrement = source.syncOn ? oscIncrement[static_cast<size_t> ((i + 1) % kNumOscillators)] : 0.0;

            const float* fmInput = nullptr;
            float fmDepth = 0.0f;
            const auto fmAmount = clamp01 (source.fmAmount + mod (modDest::oscIndex (i, modDest::oscFmAmt)));
            const bool higherSource = source.fmSource > number && source.fmSource <= kNumOscillators;

            if (higherSource && fmAmount > kSilentLevel && params.osc[static_cast<size_t> (source.fmSource - 1)].on)
            {
                fmInput = oscMono[source.fmSource - 1];
                fmDepth = 2.0f * fmAmount * fmAmount;
            }

            if (source.engine == 1)
            {
                auto drifting = settings;
                drifting.pulseWidth = std::clamp (settings.pulseWidth + 0.002f * params.drift * driftCents, 0.01f, 0.99f);
                analog[index].render (l, r, n, oscIncrement[index], drifting, fmInput, fmDepth, syncIncrement);
            }
            else if (source.engine == 2)
            {
                sampler[index].render (l, r, n, oscFrequency[index], sr, settings, source.sample);
            }
            else
            {
                wavetable[index].table = source.table != nullptr ? source.table : wavetable[index].table;

                if (settings.warpMode == 2 && settings.warpAmount > 0.0f && ! params.engine10Legacy)
                {
                    wavetable[index].renderSync (l, r, n, oscIncrement[index], settings, fmInput, fmDepth, syncIncrement);
                }
                else
                {
                    const float* sibling = settings.warpMode == 7 && i < kNumOscillators - 1 ? oscMono[i + 1] : nullptr;
                    wavetable[index].render (l, r, n, oscIncrement[index], settings, fmInput, fmDepth, syncIncrement, sibling);
                }
            }

            if (source.ringOn && higherSource)
            {
                const float* ring = oscMono[source.fmSource - 1];
                for (int s = 0; s < n; ++s)
                {
                    l[s] *= ring[s];
                    r[s] *= ring[s];
                }
            }

            if (monoHeard)
                for (int s = 0; s < n; ++s)
                    oscMono[i][s] = 0.5f * (l[s] + r[s]);
        }

        // 11-12. Routing into the filters, sub and noise always into filter 1.
        auto* f1L = work.f1L;
        auto* f1R = work.f1R;
        auto* f2L = work.f2L;
        auto* f2R = work.f2R;
        auto* directL = work.directL;
        auto* directR = work.directR;

        work.directFed = blockRouting.directFed;
        work.filter2Read = blockRouting.filter2Read;

        // The first source into a pair sets it; the pairs nothing went into are cleared after.
        bool f1Set = false, f2Set = false, directSet = false;
        const auto into = [n] (bool& set, float* targetL, float* targetR, const float* left, const float* right,
                               float gainL, float gainR) {
            if (set)
                sourceMix::addPanned (targetL, targetR, left, right, gainL, gainR, n);
            else
                sourceMix::setPanned (targetL, targetR, left, right, gainL, gainR, n);
            set = true;
        };

        for (int i = 0; i < kNumOscillators; ++i)
        {
            const auto& source = params.osc[static_cast<size_t> (i)];
            if (! source.on)
                continue;

            if (i == straight)
            {
                f1Set = true;
                continue;
            }

            const auto pan = oscPan[static_cast<size_t> (i)];
            const auto gainL = panGainLeft (pan);
            const auto gainR = panGainRight (pan);
            const bool toFilter1 = source.route == 0 || source.route == 2;
            const bool toFilter2 = source.route == 1 || source.route == 2;
            const bool direct = source.route == 3;

            if (toFilter1)
                into (f1Set, f1L, f1R, oscL[i], oscR[i], gainL, gainR);
            if (toFilter2)
                into (f2Set, f2L, f2R, oscL[i], oscR[i], gainL, gainR);
            if (direct)
                into (directSet, directL, directR, oscL[i], oscR[i], gainL, gainR);
        }

        if (! f1Set)
        {
            clearBuffer (f1L);
            clearBuffer (f1R);
        }

        // In series an unfed filter 2 takes filter 1's output over its zeros (see filterVoices), so
        // only the parallel routings read a cleared pair.
        work.filter2Fed = f2Set;
        const bool parallel = params.filterRouting == 1 || params.filterRouting == 2;

        if (work.filter2Read && ! f2Set && parallel)
        {
            clearBuffer (f2L);
            clearBuffer (f2R);
        }

        // The sub renders on its own first: its output is also a filter-FM source.
        // Silent unless the sub plays (then written in full below).
        static constexpr float kSilence[kSubBlockSize] {};
        float subMono[kSubBlockSize];

        if (params.sub.on)
        {
            SubSettings settings;
            settings.level = clamp01 (params.sub.level + mod (modDest::subLevel));
            settings.wave = params.sub.wave;
            settings.octave = params.sub.octave;

            float subL[kSubBlockSize], subR[kSubBlockSize];
            clearBuffer (subL);
            clearBuffer (subR);
            sub.render (subL, subR, n, f / sr, settings);

            for (int s = 0; s < n; ++s)
            {
                f1L[s] += subL[s];
                f1R[s] += subR[s];
                subMono[s] = 0.5f * (subL[s] + subR[s]);
            }
        }

        if (params.noise.on)
        {
            auto& settings = noiseSettings;
            settings.level = clamp01 (params.noise.level + mod (modDest::noiseLevel));
            settings.colour = std::clamp (params.noise.colour + mod (modDest::noiseColor), -1.0f, 1.0f);
            settings.filterType = params.noise.filterType;
            settings.filterFrequency = params.noise.filterFrequency;
            settings.keytrack = params.noise.keytrack;
            noiseFrequency = f;
            noiseDue = true; // the last source into filter 1, so noiseVoices may add it after the others
        }

        // 13. Filter FM for the next sub-block.
        for (int i = 0; i < kNumFilters; ++i)
        {
            const auto& source = params.flt[static_cast<size_t> (i)];
            auto multiplier = 1.0f;

            const bool fromOscillator = source.fmSource >= 1 && source.fmSource <= kNumOscillators;
            const bool fromSub = source.fmSource == kFilterFmSub;

            if ((fromOscillator || fromSub) && source.fmAmount > kSilentLevel)
            {
                const float* input = fromSub ? (params.sub.on ? subMono : kSilence) : oscMono[source.fmSource - 1];
                float sum = 0.0f;
                for (int s = 0; s < n; ++s)
                    sum += input[s];

                multiplier = std::clamp (std::exp2 (4.0f * source.fmAmount * sum / static_cast<float> (n)), 0.125f, 8.0f);
            }

            filterFm[static_cast<size_t> (i)] = multiplier;
        }

        work.filtered = true;
    }
}

void Voice::noiseVoices (Voice* const* voices, SubBlockWork* const* works, int count) noexcept
{
    constexpr int four = NoiseLanes::kWidth;

    for (const bool filtered : { false, true })
    {
        NoiseOscillator* sources[four];
        const NoiseSettings* settings[four];
        float* left[four];
        float* right[four];
        double rates[four];
        double frequencies[four];
        int held = 0;
        int n = 0;

        const auto flush = [&] {
            if (held == 0)
                return;

            if (filtered)
                NoiseLanes::render<true> (sources, settings, left, right, held, n, rates, frequencies);
            else
                NoiseLanes::render<false> (sources, settings, left, right, held, n, rates, frequencies);

            held = 0;
        };

        for (int v = 0; v < count; ++v)
        {
            auto& voice = *voices[v];
            auto& work = *works[v];

            if (! voice.noiseDue || (voice.noiseSettings.filterType != 0) != filtered)
                continue;

            voice.noiseDue = false;

            if (voice.noiseSettings.level <= NoiseOscillator::kSilentLevel)
                continue;

            if (held > 0 && work.n != n)
                flush();

            n = work.n;
            sources[held] = &voice.noise;
            settings[held] = &voice.noiseSettings;
            left[held] = work.f1L;
            right[held] = work.f1R;
            rates[held] = voice.sampleRate;
            frequencies[held] = voice.noiseFrequency;

            if (++held == four)
                flush();
        }

        flush();
    }
}
} // namespace tesk
