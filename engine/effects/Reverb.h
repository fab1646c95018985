#pragma once

#include <array>
#include <cstdint>

#include "engine/effects/Biquad.h"
#include "engine/effects/GrainShifter.h"
#include "engine/effects/ReverbDecayEq.h"
#include "engine/effects/RingDelay.h"
#include "engine/effects/SpectralShifter.h"

namespace tesk
{
// The geometry of one room, in ms at any sample rate.
struct ReverbRoom
{
    std::array<double, 8> lineMs;
    std::array<double, 8> diffuserMs;
    double modulationHz = 1.0;
    double modulationDepth = 6.0; // samples at 48 kHz
    double reflectionSpreadMs = 25.0, reflectionOffsetMs = 3.0, reflectionExponent = 1.0;
    std::uint32_t seed = 0x2B7D9503u;

    static ReverbRoom hall() noexcept;
    // The pattern the early reflections start from after a prepare.
    static ReverbRoom start() noexcept;
};

struct ReverbSettings
{
    std::array<float, 6> rt { 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f };
    float sizeScale = 1.0f, diffusion = 0.75f, modRateScale = 1.0f, modDepthScale = 1.0f, lineTilt = 0.5f;
    bool shimmerOn = false;
    float shimmer = 0.0f, shimmerFeedback = 0.0f;
    std::int32_t shimmerMode = 0;
    bool legacy = false;
};

// The eight-line feedback delay network: two input all-passes, eight modulated lines with a
// Hadamard feedback matrix, each line written back through its own all-pass diffuser and decay
// equaliser, and a shimmer that feeds pitch-shifted tail back in.
class Reverb
{
public:
    static constexpr int kLines = 8;
    // The largest room the buffers allow, at twice its size.
    static constexpr double kLongestLineSeconds = 0.373, kLongestDiffuserSeconds = 0.0413, kDeepestModulation = 8.0;
    // Decay equaliser designs earned per sample (eight lines per 512 samples), their cap, and what a
    // full solve costs, in quick designs.
    static constexpr double kDesignsPerSample = 8.0 / 512.0, kDesignCreditCap = 12.0, kFullSolveCost = 4.0;

    // Sizes every buffer and fills the equalisers' grids for the rate, then prepares the room.
    void allocate (double newSampleRate, const ReverbRoom& room);
    void prepare (const ReverbRoom& room) noexcept;
    void clear() noexcept;
    void reset() noexcept;
    // Once per sub-block of `count` samples.
    void updateParameters (const ReverbSettings& newSettings, int count) noexcept;
    void process (float inL, float inR, float& outL, float& outR) noexcept;
    void process (const float* inL, const float* inR, float* outL, float* outR, int count) noexcept;

    static ReverbSettings initSettings() noexcept { return {}; }
    static void shimmerVoices (int mode, float& ratio0, float& ratio1, int& voices) noexcept;

    double sampleRate = 48000.0;
    ReverbRoom room = ReverbRoom::hall();
    ReverbSettings settings = initSettings();

    std::array<RingDelay, kLines> lines;
    struct Diffuser
    {
        RingDelay line;
        float gain = 0.7f;
    };
    std::array<Diffuser, kLines> diffusers;
    double diffuserDecay = -1.0; // what the diffuser gains were designed for
    float diffuserDiffusion = 0.0f;

    std::array<float, kLines> nominalLength {}, currentLength {}, targetLength {}, oldLength {}, fadePosition {};
    float fadeStep = 0.0f;
    std::array<std::int32_t, kLines> diffuserNominal {};
    std::array<float, kLines> diffuserCurrent {}, diffuserTarget {};
    std::array<float, kLines> modPhase {}, modIncrement {};

    std::array<ReverbDecayEq, kLines> decayEq;
    using LineGains = std::array<float, ReverbDecayEq::kBands>;
    std::array<LineGains, kLines> designedGains {}, smoothedGains {}, appliedGains {};
    std::array<float, 6> lastRt {};
    float lastScale = 1.0f, scale = 1.0f;
    bool designedOnce = false;
    std::array<float, kLines> excess {};
    std::array<double, kLines> designedPeak {};
    std::array<std::int32_t, kLines> busy {};
    std::int32_t cursor = 0;
    std::array<bool, kLines> dirty {}, pending {};
    double designCredit = 0.0;
    bool snapToDesign = true;

    struct InputAllPass
    {
        RingDelay line;
        std::int32_t delay = 3;
        float gain = 0.0f;
        float process (float x) noexcept;
    };
    std::array<InputAllPass, 2> inputAllPasses;

    float diffusionMix = 0.425f;
    std::array<float, kLines> lineGain {};
    float modDepth = 6.0f;

    SpectralShifter spectralShifter;
    GrainShifter grainShifter;

    float tankAverage = 0.0f, legacySend = 0.0f;
    bool legacyMode = false;
    Biquad shimmerHighPass, shimmerLowPass;
    struct DcBlocker
    {
        float lastInput = 0.0f, lastOutput = 0.0f, pole = 0.997f;
        float process (float x) noexcept
        {
            const auto y = x - lastInput + pole * lastOutput;
            lastInput = x;
            lastOutput = y;
            return y;
        }
    } shimmerDc;
    float shimmerState = 0.0f, shimmerFeedbackGain = 0.0f;
    float crossfadeDry = 1.0f, crossfade = 0.0f, crossfadeTarget = 0.0f, crossfadeStep = 0.0f, loopGain = 0.0f;
    bool spectralActive = false;

private:
    void updateDecayEq (int count) noexcept;
    ReverbDecayEq::Targets decayTargets (int line) const noexcept;
    int oddLength (double ms) const noexcept;
    float filteredShimmer (float x) noexcept;
};
} // namespace tesk
