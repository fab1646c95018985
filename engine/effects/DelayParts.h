#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/effects/RingDelay.h"

namespace tesk
{
// The read side of a delay line: up to four taps, so a time change fades from the old read point
// to the new one on an equal-power curve instead of sweeping the pitch or clicking.
struct CrossfadeDelay
{
    struct Tap
    {
        double delay = 0.0, gain = 0.0, rate = 0.0;
    };

    static constexpr int kMaxTaps = 4;

    std::array<Tap, kMaxTaps> taps {};
    std::int32_t tapCount = 1;
    double currentTarget = -1.0;
    double pendingTarget = -1.0;
    double fadeLength = 3840.0;

    void reset() noexcept;
    void setTarget (double delay) noexcept;
    void addTap (double delay) noexcept;
    // Read before the current sample is written: a tap at delay d returns the input of d samples ago.
    float read (const RingDelay& line, double modulation) noexcept;
};

// The six wow and flutter settings the delay writes each sub-block; only wow and flutter move.
struct WowSettings
{
    float wowDepth = 0.0f, wowRate = 1.0f, driftDepth = 0.0f, flutterDepth = 0.0f, noiseDepth = 0.0f, wanderDepth = 0.0f;
};

// Tape-style pitch wobble as a delay modulation in samples, computed once per 32 samples and ramped
// linearly in between.
struct WowFlutter
{
    static constexpr int kControlStep = 32;

    double sampleRate = 48000.0;
    std::uint32_t state = 1;
    WowSettings smoothed;
    WowSettings target;
    float settingsCoefficient = 0.0f;
    std::int32_t controlCountdown = 0;
    double previousTarget = 0.0, targetValue = 0.0, value = 0.0, step = 0.0;
    double wowPhase = 0.0, flutterPhaseA = 0.0, flutterPhaseB = 0.0;

    void prepare (double newSampleRate, std::uint32_t seed) noexcept;
    double next() noexcept;
};

// Four Schroeder all-passes in series that smear each repeat; the last two read through a slow
// quadrature LFO so the smear never rings at one pitch. With no amount it is a pure delay of
// `latency` samples.
struct DelayDiffuser
{
    struct Line
    {
        std::vector<float> buffer;
        std::int32_t length = 0, writeIndex = 0, tap = 0;
        bool modulated = false;
    };

    std::array<Line, 4> lines;
    double sampleRate = 48000.0;
    double latency = 0.0;
    double amount = 0.0, amountTarget = 0.0, amountCoefficient = 0.0;
    double lfoSine = 0.0, lfoCosine = 1.0, rotationCosine = 1.0, rotationSine = 0.0;
    std::int32_t renormCountdown = 4096;
    bool modulationEnabled = true;

    void prepare (double newSampleRate, const std::array<double, 4>& lengthsMs);
    void setAmount (double x) noexcept;
    float process (float x) noexcept;
    void clear() noexcept;
};
} // namespace tesk
