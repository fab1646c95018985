#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>

#include <benchmark/benchmark.h>

namespace tesk::bench
{
// The yardstick: the plainest voice worth playing, written here so its cost does not move with
// the engine. One polyBLEP saw, one biquad low-pass, one linear attack-decay-sustain envelope.
struct BaselineVoice
{
    static constexpr double kRate = 48000.0;

    double phase = 0.0;
    double increment = 220.0 / kRate;
    float b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    float z1 = 0, z2 = 0;
    float env = 0.0f;
    float attackStep = 1.0f / 480.0f;
    float decayStep = 1.0f / 9600.0f;
    float sustain = 0.6f;
    bool attacking = true;

    BaselineVoice()
    {
        const double w = 2.0 * 3.141592653589793 * 2000.0 / kRate;
        const double alpha = std::sin (w) / (2.0 * 0.707);
        const double a0 = 1.0 + alpha;
        b0 = static_cast<float> ((1.0 - std::cos (w)) * 0.5 / a0);
        b1 = static_cast<float> ((1.0 - std::cos (w)) / a0);
        b2 = b0;
        a1 = static_cast<float> (-2.0 * std::cos (w) / a0);
        a2 = static_cast<float> ((1.0 - alpha) / a0);
    }

    static double blep (double t, double dt) noexcept
    {
        if (t < dt)
        {
            t /= dt;
            return t + t - t * t - 1.0;
        }
        if (t > 1.0 - dt)
        {
            t = (t - 1.0) / dt;
            return t * t + t + t + 1.0;
        }
        return 0.0;
    }

    void render (float* left, float* right, int count) noexcept
    {
        for (int j = 0; j < count; ++j)
        {
            const auto saw = static_cast<float> (2.0 * phase - 1.0 - blep (phase, increment));
            phase += increment;
            phase -= phase >= 1.0 ? 1.0 : 0.0;

            const float y = b0 * saw + z1;
            z1 = b1 * saw - a1 * y + z2;
            z2 = b2 * saw - a2 * y;

            if (attacking)
            {
                env += attackStep;
                attacking = env < 1.0f;
            }
            else
            {
                env = std::max (sustain, env - decayStep);
            }

            left[j] += y * env;
            right[j] += y * env;
        }
    }
};

// One run of the baseline voice: 512 samples in the 32-sample steps a voice renders in.
constexpr int kBaselineSamplesPerRun = 512;

inline void renderBaselineRun (BaselineVoice& voice)
{
    constexpr int kSubBlock = 32;
    float left[kSubBlock], right[kSubBlock];

    for (int done = 0; done < kBaselineSamplesPerRun; done += kSubBlock)
    {
        std::fill (left, left + kSubBlock, 0.0f);
        std::fill (right, right + kSubBlock, 0.0f);
        voice.render (left, right, kSubBlock);
        benchmark::DoNotOptimize (left);
        benchmark::DoNotOptimize (right);
    }
    benchmark::ClobberMemory();
}

// The baseline voice's cost per voice-sample on this machine right now, measured next to a
// benchmark's own loop so that the ratio of the two holds on a busy machine.
inline double baselineNanosecondsPerSample()
{
    constexpr int kRuns = 2000;

    BaselineVoice voice;
    const auto start = std::chrono::steady_clock::now();

    for (int run = 0; run < kRuns; ++run)
        renderBaselineRun (voice);

    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / (static_cast<double> (kRuns) * kBaselineSamplesPerRun);
}
} // namespace tesk::bench
