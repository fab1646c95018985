/*
 * Gathers the values a synth voice works from during one block into plain structs: oscillators,
 * sub, noise, filters, envelopes, LFOs, modulation, drive, glide and pitch envelope. The smaller
 * structs nest by value inside one large struct, so copying that struct copies their settings too.
 * Wavetables, samples, the route table and the tuning are held by raw pointer, so a copy shares
 * them and they must outlive it.
 */
#pragma once

#include <array>
#include <cstdint>

#include "engine/EngineParams.h"
#include "engine/filters/FilterSettings.h"
#include "engine/modulation/Envelope.h"
#include "engine/modulation/Lfo.h"
#include "engine/modulation/ModRouteTable.h"
#include "engine/samples/SampleData.h"
#include "engine/tuning/TuningState.h"
#include "engine/oscillators/Wavetable.h"

namespace tesk
{
struct OscillatorParams
{
    bool on = false;
    int engine = 0;
    float level = 0.75f;
    float pan = 0.0f;
    // One octave up, five semitones down and fine 50 give 12 - 5 + 0.5 = 7.5 semitones.
    float pitch = 0.0f; // octave x 12 + semitone + fine / 100
    int retrig = 0;
    int unisonCount = 1;
    float unisonDetune = 12.0f;
    int unisonCurve = 0;
    float unisonSpread = 0.6f;
    float unisonBlend = 0.7f;
    int unisonSpreadMode = 0;
    int unisonStack = 0;
    float tablePosition = 0.0f;
    float phase = 0.0f;
    int warpMode = 0;
    float warpAmount = 0.0f;
    bool syncOn = false;
    float analogShape = 0.0f;
    float pulseWidth = 0.5f;
    float analogSync = 0.0f;
    float sampleStart = 0.0f;
    bool sampleReverse = false;
    int sampleLoop = 0;
    float sampleCrossfade = 0.1f;
    int fmSource = 0;
    float fmAmount = 0.0f;
    bool ringOn = false;
    int route = 0;
    // Neither pointer owns its data and both start out null, so a reader must check them first.
    const Wavetable* table = nullptr;
    const SampleData* sample = nullptr;
};

struct SubParams
{
    bool on = false;
    float level = 0.6f;
    int wave = 0;
    int octave = 1;
};

struct NoiseParams
{
    bool on = false;
    float level = 0.4f;
    float colour = 0.0f;
    int filterType = 0;
    float filterFrequency = 20000.0f;
    bool keytrack = false;
};

// Everything a voice reads for one block, copied from the parameters once at the block's start.
struct VoiceParams
{
    std::array<OscillatorParams, kNumOscillators> osc {};
    SubParams sub;
    NoiseParams noise;
    std::array<FilterSettings, kNumFilters> flt {};
    int filterRouting = 0;
    float filterBalance = 0.0f;
    std::array<EnvelopeSettings, kNumEnvelopes> env {};
    // The four starting values need kNumEnvelopes to be at least four; further envelopes would
    // start at zero.
    std::array<float, kNumEnvelopes> envVelocity { 0.35f, 0.0f, 0.0f, 0.0f };
    std::array<LfoSettings, kNumLfos> lfo {};

    std::uint64_t samplePosition = 0;
    float drift = 0.1f;
    float driftVariance = 0.15f;
    float masterTune = 0.0f;
    float bendSemitones = 0.0f;
    double tempo = 120.0;
    int quality = 1;
    const ModRouteTable* routes = nullptr;
    // Depths are held by value here, while the route table itself is only pointed to.
    std::array<float, kNumRouteSlots> routeDepth {};
    std::array<float, kNumMacros> macro {};
    float chaos = 0.0f;
    float modWheel = 0.0f;
    float pitchWheel = 0.0f;
    float channelPressure = 0.0f;
    int heldCount = 0;
    const TuningState* tuning = nullptr;

    bool driveOn = false;
    int driveType = 0;
    float driveAmount = 12.0f;
    float driveBias = 0.0f;
    float driveTone = 0.0f;
    float driveLowKeep = 0.0f;
    float driveMix = 1.0f;
    float driveOutGain = 0.0f;
    float pitchEnvAmount = 0.0f;
    float pitchEnvDecay = 0.04f;
    float pitchEnvCurve = 0.6f;
    bool pitchEnvLegato = false;
    int glideCurve = 0;
    bool monoClean = false;
    bool engine10Legacy = false;

    std::array<float, kNumLfos> lfoFade {};

    // The layout's defaults, kept for any value the tree does not hold.
    VoiceParams() noexcept
    {
        // This body runs after the member initialisers and overrides them; the other oscillators
        // keep their false.
        osc[0].on = true;
        flt[0].on = true;

        for (auto& e : env)
        {
            e.attack = 0.005f;
            e.decay = 0.6f;
            e.sustain = 0.75f;
            e.release = 0.12f;
        }

        for (auto& l : lfo)
        {
            // 2 Hz is one cycle every half second, which equals one beat at the default tempo of
            // 120.
            l.rateHz = 2.0f;
            l.division = 8;
            l.perVoice = true;
        }
    }
};
} // namespace tesk
