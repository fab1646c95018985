/*
 * Follows the louder channel's peak level in dB and applies one gain to both channels, which keeps
 * the stereo balance steady. Mode 0 does this on the whole signal; other modes split it into three
 * bands, each with its own envelope and threshold, and sum them again. The modes keep separate
 * envelopes, so one stands still while the other runs. The prepare call must come first, as it
 * sets the rate and sizes the band buffers.
 */
#include "engine/effects/Compressor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace tesk
{
namespace
{
float coefficient (float ms, float floorMs, double rate) noexcept
{
    // The gap to a steady target shrinks to about 37% after `ms`: 10 ms at 48 kHz gives
    // exp(-1/480), about 0.9979. The floor keeps a time of 0 from dividing by zero.
    return static_cast<float> (std::exp (-1.0 / (std::max (ms, floorMs) * 0.001 * rate)));
}

float dbToGain (float db) noexcept
{
    return db > Compressor::kFloorDb ? std::pow (10.0f, db / 20.0f) : 0.0f;
}

float follow (float env, float level, float attack, float release) noexcept
{
    const auto c = level > env ? attack : release;
    return c * env + (1.0f - c) * level;
}
} // namespace

void Compressor::prepare (double sampleRate, int maxBlock)
{
    rate = sampleRate;
    compEnvelope = kFloorDb;
    ottEnvelope.fill (kFloorDb);

    split.prepare (sampleRate, maxBlock);
    split.setCrossovers (kLowCrossoverHz, kHighCrossoverHz);
    split.reset();

    for (auto& band : ottBands)
    {
        band.setSize (2, std::max (1, maxBlock));
        band.clear();
    }
}

float Compressor::kneeGainDb (float over, float slope) noexcept
{
    if (2.0f * over < -6.0f)
        return 0.0f;
    if (2.0f * over > 6.0f)
        return -slope * over;
    // A quadratic knee 6 dB wide that meets both straight parts: 0 at over = -3, and -3 * slope at
    // over = 3, since 6 * 6 / 12 is 3.
    return -slope * (over + 3.0f) * (over + 3.0f) / 12.0f;
}

float Compressor::levelDb (float peak) noexcept
{
    // The logarithm of 0 is minus infinity, which would stay in the envelope for good; the floor
    // keeps it finite.
    return peak > 0.0f ? std::max (20.0f * std::log10 (peak), kFloorDb) : kFloorDb;
}

void Compressor::process (float* left, float* right, int count, const FxSnapshot& fx) noexcept
{
    // Recursive state decaying into silence must not pass through denormals, whatever the
    // calling thread's floating-point mode.
    const juce::ScopedNoDenormals noDenormals;
    const auto attack = coefficient (fx.cmpAttack, 0.1f, rate);
    const auto release = coefficient (fx.cmpRelease, 1.0f, rate);

    if (fx.cmpMode == 0)
        processSingle (left, right, count, fx, attack, release);
    else
        processOtt (left, right, count, fx, attack, release);
}

void Compressor::processSingle (float* left, float* right, int count, const FxSnapshot& fx, float attack, float release) noexcept
{
    // Ratio 4 gives slope 0.75, so a level 12 dB over is cut by 9 dB. The lower bound keeps the
    // slope above 0, so a ratio under 1 can't turn into expansion.
    const auto slope = 1.0f - 1.0f / std::max (fx.cmpRatio, 1.0001f);
    const auto mix = fx.cmpMix;
    auto env = compEnvelope;

    for (int i = 0; i < count; ++i)
    {
        env = follow (env, levelDb (std::max (std::abs (left[i]), std::abs (right[i]))), attack, release);
        const auto g = dbToGain (kneeGainDb (env - fx.cmpThreshold, slope)) * mix + (1.0f - mix);
        left[i] *= g;
        right[i] *= g;
    }

    compEnvelope = env;
}

void Compressor::processOtt (float* left, float* right, int count, const FxSnapshot& fx, float attack, float release) noexcept
{
    // The band buffers hold only the prepared block size; samples past it keep their input value.
    const auto n = std::min (count, ottBands[0].getNumSamples());
    const float* input[] { left, right };

    for (int c = 0; c < 2; ++c)
    {
        auto* low = ottBands[0].getWritePointer (c);
        auto* mid = ottBands[1].getWritePointer (c);
        auto* high = ottBands[2].getWritePointer (c);
        for (int i = 0; i < n; ++i)
            split.split (c, input[c][i], low[i], mid[i], high[i]);
    }
    split.snapToZero();

    for (size_t b = 0; b < ottBands.size(); ++b)
    {
        const auto threshold = fx.cmpThreshold + kBandThresholdStepDb * static_cast<float> (b);
        auto* bandLeft = ottBands[b].getWritePointer (0);
        auto* bandRight = ottBands[b].getWritePointer (1);
        auto env = ottEnvelope[b];

        for (int i = 0; i < n; ++i)
        {
            env = follow (env, levelDb (std::max (std::abs (bandLeft[i]), std::abs (bandRight[i]))), attack, release);
            const auto d = env - threshold;
            // Both sides reach 0 dB at d = 0. The upward side is capped because a silent band sits
            // at the envelope's floor, where the boost would otherwise grow with the distance to
            // the threshold.
            const auto gainDb = d > 0.0f ? -kDownwardSlope * d * fx.cmpDownAmt
                                         : std::min (-kUpwardSlope * d, kMaxUpwardDb) * fx.cmpUpAmt;
            const auto g = dbToGain (gainDb);
            bandLeft[i] *= g;
            bandRight[i] *= g;
        }

        ottEnvelope[b] = env;
    }

    const auto mix = fx.cmpMix;
    float* output[] { left, right };
    for (int c = 0; c < 2; ++c)
    {
        const auto* low = ottBands[0].getReadPointer (c);
        const auto* mid = ottBands[1].getReadPointer (c);
        const auto* high = ottBands[2].getReadPointer (c);
        auto* x = output[c];
        for (int i = 0; i < n; ++i)
            x[i] += (low[i] + mid[i] + high[i] - x[i]) * mix;
    }
}
} // namespace tesk
