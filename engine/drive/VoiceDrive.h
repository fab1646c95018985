#pragma once

#include <array>

#include <juce_dsp/juce_dsp.h>

#include "engine/drive/DriveShapes.h"
#include "engine/drive/HalfBandOversampler.h"

namespace tesk
{
struct DriveSettings
{
    bool on = false;
    int type = 0;
    float drive = 12.0f;
    float bias = 0.0f;
    float tone = 0.0f;
    float lowKeep = 0.0f;
    float mix = 1.0f;
    float outGain = 0.0f;
};

// The per-voice drive: one of six waveshapers at two or four times the sample rate, then a DC
// blocker, a tilt tone, an optional dry low end below a crossover, dry/wet mix and output level.
class VoiceDrive
{
public:
    enum Type { soft = 0, tube = 1, hard = 2, fold = 3, fuzz = 4, even = 5 };

    // The oversamplers are prepared for blocks of this size; longer calls are split.
    static constexpr int kMaxBlock = HalfBandOversampler::kMaxBlock;
    static constexpr float kMaxDriveDb = 36.0f;
    static constexpr float kMinLowKeep = 20.0f;
    static constexpr float kMaxLowKeep = 400.0f;

    // Allocates the oversamplers and crossovers; the engine calls it when it is prepared.
    void prepare (double newSampleRate);

    // Clears every filter, oversampler and follower; the voice calls it at note start.
    void reset() noexcept;

    // quality 2 ("Ultra") oversamples four times, any other quality twice.
    void process (float* left, float* right, int count, const DriveSettings& settings, int quality) noexcept;

    static int oversamplingFactor (int quality) noexcept { return quality == 2 ? 4 : 2; }

    // Up to kMaxGroup voices' drives over the same count of samples, each voice in a lane of its
    // own: a voice's loops wait on their own last results, so one voice at a time leaves the
    // processor idle. The voices share type, bias, tone, low keep, output level and quality (drive
    // and mix are each voice's own); each renders the bits its own process () would.
    static constexpr int kMaxGroup = 8;
    static void processGroup (VoiceDrive* const* drives, float* const* lefts, float* const* rights, const DriveSettings* settings,
                              int voices, int count, int quality) noexcept;

private:
    enum class Tone { flat, darker, brighter };

    // How far Tube and Fuzz move their offset per unit of the followed level.
    static constexpr float kTubeBias = 0.45f;
    static constexpr float kFuzzBias = 0.8f;

    struct Channel
    {
        float dcInput = 0.0f, dcOutput = 0.0f;
        float shelf = 0.0f;
        float envelope = 0.0f;
        float toneState1 = 0.0f, toneState2 = 0.0f;
        double previousDriven = 0.0;
    };

    // The base-rate stage's coefficients for one call.
    struct Finish
    {
        float dcCoefficient;
        float toneG, toneA;         // the darker tone's low-pass
        float shelfPole, shelfGain; // the brighter tone's shelf
        float mix, outFactor;
    };

    // What one block's settings come to.
    struct Plan
    {
        int type;
        float driveGain, bias, release;
        Tone tone;
        bool keepLows;
        Finish finish;
    };

    struct Lanes; // processGroup's kernels

    Plan plan (const DriveSettings& settings, int quality) noexcept;
    void processBlock (float* left, float* right, int n, const DriveSettings& settings, int quality) noexcept;
    static void processGroupBlock (VoiceDrive* const* drives, float* const* lefts, float* const* rights, const DriveSettings* settings,
                                   int voices, int n, int quality) noexcept;

    // Tube or Fuzz (p.type), whose offset follows the level, on one channel.
    void shapeOffset (float* samples, int count, int channel, const Plan& p) noexcept;

    template <int type>
    void shape (float* samples, int count, Channel& channel, float driveGain, float bias, float release) const noexcept;

    // The shapes without a level-following offset, both channels in one pass of double pairs.
    template <int type>
    void shapePair (float* left, float* right, int count, float driveGain, float bias, float release) noexcept;

    // Both channels in the lanes of one register; with the low keep, the wet and dry crossovers
    // of both channels in the four lanes of another.
    template <Tone tone, bool keepLows>
    void finish (float* left, float* right, const float* dryLeft, const float* dryRight, int n, const Finish& f) noexcept;

    void setCrossover (float frequency) noexcept;

    // Values derived from one setting each, kept while that setting's bits stay the same, and
    // those that follow from the sample rate alone.
    struct Derived
    {
        bool ready = false;
        float drive = 0.0f, driveGain = 1.0f;
        float outGain = 0.0f, outFactor = 1.0f;
        float tone = 0.0f, toneG = 0.0f, toneA = 0.0f, shelfGain = 1.0f;
        float dcCoefficient = 0.0f, shelfPole = 0.0f;
        float release[2] {}; // at twice and four times the rate
    };

    Derived derived;
    double sampleRate = 48000.0;
    HalfBandOversampler twice, fourTimes;
    // Linkwitz-Riley crossovers, JUCE's arithmetic, in the lanes wet left, wet right, dry left,
    // dry right.
    struct Crossover
    {
        float g = 0.0f, r2 = 0.0f, h = 0.0f;
        __m128 s1 {}, s2 {}, s3 {}, s4 {};
    };

    Crossover crossover;
    float lowKeepApplied = 0.0f;
    std::array<Channel, 2> channels {};
    const std::array<ShapeTable, static_cast<size_t> (DriveShape::count)>* tables = nullptr;
};
} // namespace tesk
