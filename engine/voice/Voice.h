#pragma once

#include <array>
#include <cstdint>

#include "engine/oscillators/AnalogOscillator.h"
#include "engine/modulation/Envelope.h"
#include "engine/modulation/Lfo.h"
#include "engine/modulation/ModDestinations.h"
#include "engine/oscillators/NoiseOscillator.h"
#include "engine/Random.h"
#include "engine/oscillators/SampleOscillator.h"
#include "engine/SubBlock.h"
#include "engine/oscillators/SubOscillator.h"
#include "engine/drive/VoiceDrive.h"
#include "engine/filters/VoiceFilter.h"
#include "engine/voice/VoiceParams.h"
#include "engine/oscillators/WavetableOscillator.h"

namespace tesk
{
using ModSums = std::array<float, modDest::count>;

// What a voice's sub-block carries from its sources to its filters and on to its amp and drive,
// so that the engine can run the filters of two voices together.
struct SubBlockWork
{
    int n = 0;
    bool filtered = false; // false when the voice rang out through its drive alone
    bool filter2Fed = false, filter2Read = false, directFed = false; // else those buffers hold nothing
    float driveAmount = 0.0f, driveMix = 0.0f;
    std::array<FilterSettings, kNumFilters> filterSettings {};
    float f1L[kSubBlockSize], f1R[kSubBlockSize], f2L[kSubBlockSize], f2R[kSubBlockSize];
    float directL[kSubBlockSize], directR[kSubBlockSize];
    float outL[kSubBlockSize], outR[kSubBlockSize];

    float* filterLeft (int index) noexcept { return index == 0 ? f1L : f2L; }
    float* filterRight (int index) noexcept { return index == 0 ? f1R : f2R; }
};

// One of the engine's 64 voices.
struct Voice
{
    double sampleRate = 48000.0;

    std::array<WavetableOscillator, kNumOscillators> wavetable {};
    std::array<AnalogOscillator, kNumOscillators> analog {};
    std::array<SampleOscillator, kNumOscillators> sampler {};

    SubOscillator sub;
    NoiseOscillator noise;
    std::uint64_t noiseSeed = 0;
    // What renderSources leaves to noiseVoices, which runs a group's noise sources side by side.
    NoiseSettings noiseSettings;
    double noiseFrequency = 0.0;
    bool noiseDue = false;

    std::array<VoiceFilter, kNumFilters> filters {};
    std::array<Envelope, kNumEnvelopes> envelopes {};
    std::array<Lfo, kNumLfos> lfos {};
    bool envelopesUnmodulated = false; // they hold this block's settings as a sub-block without routes writes them
    // What a sub-block without routes gives the filters (but their cutoff and resonance) and the
    // oscillators that are on: the same all block, so worked out in beginBlock.
    std::array<FilterSettings, kNumFilters> plainFilters {};
    std::array<OscillatorSettings, kNumOscillators> plainOscillators {};
    std::array<float, kNumOscillators> plainPans {};
    // How the sources reach the filters, also the same all block; a sub-block with routes works
    // out straight again from its own pans.
    struct BlockRouting
    {
        unsigned monoReaders = 0;
        int straight = -1; // the oscillator that renders straight into filter 1's pair, or -1
        bool filterFmListens = false;
        bool filter2Fed = false, directFed = false, filter2Read = false;
    };
    BlockRouting blockRouting;
    // A sub-block with routes writes its oscillators' settings and pans here instead.
    std::array<OscillatorSettings, kNumOscillators> routedOscillators {};
    std::array<float, kNumOscillators> routedPans {};

    float randomValue = 0.0f;

    SplitMix64 driftStream;
    float driftOffset = 0.0f; // cents, -3..3, fixed for the note
    float driftWalk = 0.0f;
    float driftTarget = 0.0f;
    int driftCountdown = 0; // samples until the next walk target

    std::array<float, kNumFilters> filterFm { 1.0f, 1.0f }; // applied one sub-block later

    VoiceDrive drive;

    double timeSinceNoteOn = 1.0e9; // pitch-sweep clock, seconds
    double lfoFadeClock = 1.0e9;

    bool fading = false;
    bool tail = false;
    bool newNote = false;
    bool glideStarted = false;
    std::int32_t startStamp = 0;
    std::uint8_t displayNote = 0;
    float displayPitch = 60.0f;
    float glideFromPitch = 60.0f;
    float velocityGain = 1.0f;

    float peak = 0.0f;
    double preDriveEnergy = 0.0;
    double postDriveEnergy = 0.0;

    int tailCountdown = 0;
    float fadeGain = 1.0f;
    float fadeStep = 0.0f;

    double glideTime = 0.0;
    bool chordGlideActive = false;
    double chordGlideStart = 60.0;
    double chordGlideElapsed = 0.0;
    double chordGlideDuration = 0.0;

    int note = -1;
    int channel = 1;
    float velocity = 0.8f;
    float releaseVelocity = 0.5f;
    float polyPressure = 0.0f;
    float mpePressure = 0.0f;
    float mpeSlide = 0.0f;
    float mpeLift = 0.0f;
    float mpeBend = 0.0f;

    std::uint64_t startOrder = 0;
    bool sustained = false;
    bool sostenuto = false;

    std::array<float, kNumFilters> cutoffState { -1.0f, -1.0f };
    std::array<float, kNumFilters> resonanceState { -1.0f, -1.0f };

    double currentPitch = 60.0;
    double targetPitch = 60.0;
    double glideStep = 0.0;

    // A glide under a tuning runs in the tuned pitch space: it leaves from where the old pitch
    // sounded (its origin plus the tuning offset it had) and arrives at the new note's tuning.
    double glideOrigin = 60.0;
    double glideFromTuning = 0.0;
    bool glideFromTuningKnown = false; // else worked out from the origin at the next sub-block
    double soundingTuning = 0.0;       // the offset of the last sub-block
    bool soundingTuningKnown = false;
    bool glideJustReset = false;

    //==============================================================================
    void prepare (double newSampleRate, const Wavetable* defaultTable, const Wavetable* analogTables);

    const Envelope& amp() const noexcept { return envelopes[0]; }
    bool isBusy() const noexcept { return ! envelopes[0].isIdle() || tail; }
    bool isReleasing() const noexcept { return envelopes[0].getStage() == EnvelopeStage::release; }
    // Sounding and neither stolen nor ringing out: the voices that count against the polyphony.
    bool isLive() const noexcept { return isBusy() && ! fading && ! tail; }

    // Silent at once: envelopes idle, no note, no fade or tail.
    void hardReset() noexcept;

    // Every envelope that is not idle falls from where it is; the release and lift sources take vel.
    void release (float releaseVel) noexcept;

    // Pitch sits at fromPitch with no glide in progress.
    void resetGlide (double fromPitch) noexcept;
    void setGlideTarget (double target, double time, bool immediate) noexcept;
    // One sub-block of samples (fewer when the sub-block is cut short) of the glide or chord curve.
    void advanceGlide (int glideCurve, int samples = kSubBlockSize) noexcept;

    void startNote (int noteNumber, float newVelocity, std::uint64_t newStartOrder, int voiceIndex,
                    std::uint64_t engineNoteSeed, bool retrigger, const VoiceParams& params, int newChannel,
                    bool legato) noexcept;

    // The engine renders its voices a sub-block at a time: beginBlock once per block, then per
    // sub-block renderSources, filterVoices and driveVoices for up to kVoiceGroup voices, and
    // finishSubBlock, which adds the voice in and returns false when it ended. A group's drives
    // run VoiceDrive::kMaxGroup at a time.
    static constexpr int kVoiceGroup = VoiceFilter::kMaxGroup;
    void beginBlock (const VoiceParams& params) noexcept;
    void renderSources (SubBlockWork& work, int n, const VoiceParams& params) noexcept;
    // The group's noise into filter 1's inputs, four voices at a time, after their renderSources.
    static void noiseVoices (Voice* const* voices, SubBlockWork* const* works, int count) noexcept;
    static void filterVoices (Voice* const* voices, SubBlockWork* const* works, int count, const VoiceParams& params) noexcept;
    // Where the drive is on, the group's amp envelopes and then their drives side by side.
    static void driveVoices (Voice* const* voices, SubBlockWork* const* works, int count, const VoiceParams& params) noexcept;
    bool finishSubBlock (float* left, float* right, SubBlockWork& work, const VoiceParams& params) noexcept;

    // Adds the published routes' contributions into sums (zeroed by the caller).
    void evaluateModulation (const VoiceParams& params, ModSums& sums) const noexcept;

private:
    // The tuning offset of the pitch that the voice sounds in this sub-block.
    double tuningOffsetFor (const TuningState* tuning) noexcept;
};
} // namespace tesk
