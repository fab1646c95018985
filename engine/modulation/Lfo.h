#pragma once

#include <cstdint>

#include "engine/Random.h"

namespace tesk
{
enum class LfoShape : int
{
    sine = 0,
    triangle = 1,
    saw = 2,
    square = 3,
    sampleAndHold = 4,
    custom = 5 // no data of its own yet: plays the sine
};

// One LFO's settings, in the order the voice params hold them.
struct LfoSettings
{
    float rateHz = 1.0f;
    bool sync = false;
    int division = 6;
    float phase = 0.0f; // 0..1, where the cycle starts
    int shape = 0;      // an LfoShape index; unknown values play the sine
    bool oneShot = false;
    bool perVoice = false;
    float smooth = 0.0f;
    float stereoPhase = 0.0f; // kept with the patch; the voice applies no per-channel offset
    float smoothingCoefficient = -1.0f; // from lfoSmoothingCoefficient(); negative: use 1 - smooth
};

// Smooth 1 would freeze the LFO, so it is limited.
constexpr float kLfoMaxSmooth = 0.95f;
// The sample rate at which the uncorrected smoothing is already right.
constexpr double kLfoSmoothingReferenceRate = 48000.0;
// Salt of the sample-and-hold streams.
constexpr std::uint64_t kLfoStreamSalt = 496;

// Computed once per block: makes the smoothing independent of the sample rate, except in patches
// from before that correction (legacy flag) and at the reference rate, which return -1.
float lfoSmoothingCoefficient (float smooth, double sampleRate, bool engine10Legacy) noexcept;

// Cycles per second: the tempo division when synced (rate modulation does not apply), else the
// free rate moved three octaves each way by a full-depth modulation sum.
double lfoRate (const LfoSettings& settings, double bpm, float rateModulation) noexcept;

// The raw wave at a phase in 0..1; heldValue is what the sample-and-hold shape shows.
float lfoShapeValue (int shape, double phase, float heldValue) noexcept;

// State of the sample-and-hold stream of LFO lfoIndex (0..3) of a voice with this note seed.
std::uint64_t lfoStreamSeed (std::uint64_t noteSeed, int lfoIndex) noexcept;

// The fade-in gain that scales an LFO's value: none when the fade time is 0.
float lfoFadeGain (double fadeClock, float fadeSeconds) noexcept;

// One LFO of one voice, advanced once per sub-block.
class Lfo
{
public:
    // Note start. Per-voice LFOs start at their phase; the others at the phase a free-running LFO
    // would have reached by the absolute sample position, so every voice's copy runs in step.
    void start (const LfoSettings& settings, std::uint64_t absoluteSamplePosition, double sampleRate,
                double bpm, std::uint64_t streamSeed) noexcept;

    // Back to the cleared state of a voice that never played.
    void reset() noexcept;

    // Advances by numSamples and returns the smoothed value.
    float advance (const LfoSettings& settings, int numSamples, double sampleRate, double bpm,
                   float rateModulation) noexcept;

    // advance() on four LFOs at once, each to the bit as on its own; rateModulation holds their
    // four sums. The steps and the sines run side by side, two doubles to a register.
    static void advanceFour (Lfo* lfos, const LfoSettings* settings, int numSamples, double sampleRate, double bpm,
                             const float* rateModulation) noexcept;

    double getPhase() const noexcept { return phase; }
    bool isDone() const noexcept { return done; }
    float getValue() const noexcept { return smoothed; }
    float getHeldValue() const noexcept { return held; }
    std::uint64_t getStreamState() const noexcept { return stream.state; }

    // What the modulation matrix reads: the smoothed value under the fade-in.
    float modulationValue (double fadeClock, float fadeSeconds) const noexcept
    {
        return smoothed * lfoFadeGain (fadeClock, fadeSeconds);
    }

private:
    // The steps of advance() around the phase's own step.
    void wrapAfterStep (const LfoSettings& settings) noexcept;
    void follow (const LfoSettings& settings, float value, int numSamples) noexcept;

    double phase = 0.0;
    bool done = false;
    float smoothed = 0.0f;
    float held = 0.0f;
    SplitMix64 stream;
};
} // namespace tesk
