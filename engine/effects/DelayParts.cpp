/*
 * These are the moving parts of an echo: read points that fade from one delay to another, a slow
 * wobble of the delay, and an all-pass chain that smears what is written. They share no state; the
 * wobble's output reaches the read points only as the modulation argument the caller passes. Each
 * is prepared or reset first, given targets now and then, and then stepped once per sample, so
 * every glide and fade is counted in calls.
 */
#include "engine/effects/DelayParts.h"

#include <algorithm>
#include <cmath>

namespace tesk
{
namespace
{
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr std::int32_t kRenormPeriod = 4096;
} // namespace

//==============================================================================
void CrossfadeDelay::reset() noexcept
{
    taps = {};
    tapCount = 1;
    // A negative target means none is set yet, which makes the next setTarget jump instead of
    // fade. fadeLength is kept.
    currentTarget = -1.0;
    pendingTarget = -1.0;
}

void CrossfadeDelay::setTarget (double delay) noexcept
{
    if (currentTarget < 0.0)
    {
        taps[0] = { delay, 1.0, 0.0 };
        tapCount = 1;
        pendingTarget = -1.0;
        currentTarget = delay;
        return;
    }

    // The comparison is with the last accepted target, so slow drift still adds up: from 100, a
    // move to 100.3 is ignored but 100.6 is taken.
    if (std::abs (delay - currentTarget) <= 0.5)
        return;

    currentTarget = delay;
    // A fade-in less than half done would be cut short audibly; the newest value waits for it.
    if (taps[static_cast<size_t> (tapCount - 1)].gain < 0.5)
        pendingTarget = delay;
    else
        addTap (delay);
}

void CrossfadeDelay::addTap (double delay) noexcept
{
    if (tapCount == kMaxTaps)
    {
        // The newest tap is left out of the search, and the shift keeps the rest in order, because
        // read and setTarget rely on the newest being last. Gains of 0.1, 0.3, 0.05 and 0.6 lose
        // the third.
        int weakest = 0;
        for (int i = 1; i < kMaxTaps - 1; ++i)
            if (taps[static_cast<size_t> (i)].gain < taps[static_cast<size_t> (weakest)].gain)
                weakest = i;
        for (int i = weakest; i < kMaxTaps - 1; ++i)
            taps[static_cast<size_t> (i)] = taps[static_cast<size_t> (i + 1)];
        --tapCount;
    }

    // Older taps fade from whatever gain they have reached: at 0.6 with a fadeLength of 3840, a
    // tap is silent after 2304 reads.
    for (int i = 0; i < tapCount; ++i)
        taps[static_cast<size_t> (i)].rate = -1.0 / fadeLength;

    taps[static_cast<size_t> (tapCount++)] = { delay, 0.0, 1.0 / fadeLength };
}

float CrossfadeDelay::read (const RingDelay& line, double modulation) noexcept
{
    if (pendingTarget >= 0.0 && taps[static_cast<size_t> (tapCount - 1)].gain >= 0.5)
    {
        addTap (pendingTarget);
        pendingTarget = -1.0;
    }

    double sum = 0.0;
    for (int i = 0; i < tapCount; ++i)
    {
        auto& tap = taps[static_cast<size_t> (i)];
        const auto g = tap.gain + tap.rate;
        if (g < 0.0)
        {
            tap.gain = 0.0;
            continue;
        }
        tap.gain = std::min (g, 1.0);
        if (tap.gain <= 0.0 && tap.rate <= 0.0)
            continue;

        // Gains move linearly and the sine shapes them. For a pair at g and 1 - g the squared
        // weights add up to 1, so at the midpoint both are about 0.707.
        const auto weight = tap.gain >= 1.0 ? 1.0 : std::sin (tap.gain * kPi * 0.5);
        sum += weight * static_cast<double> (line.readLagrange (modulation + tap.delay));
    }

    // Faded-out taps are removed in place. The newest is kept whatever its gain, so tapCount never
    // falls to 0 and the tapCount - 1 lookups stay valid.
    int kept = 0;
    for (int i = 0; i < tapCount; ++i)
    {
        const auto& tap = taps[static_cast<size_t> (i)];
        if (tap.gain > 0.0 || tap.rate > 0.0 || i == tapCount - 1)
            taps[static_cast<size_t> (kept++)] = tap;
    }
    tapCount = kept;

    return static_cast<float> (sum);
}

//==============================================================================
void WowFlutter::prepare (double newSampleRate, std::uint32_t seed) noexcept
{
    sampleRate = newSampleRate;
    state = seed | 1u;
    // Low seed bits set the starting phases, so the delay's two seeds start wow at 0.39 and 0.91
    // and the sides wobble apart. A phase may start above 1; advance takes off one whole cycle per
    // update, which leaves the sine unchanged.
    const auto c = seed & 0xffu;
    wowPhase = static_cast<double> (c & 7u) * 0.13;
    flutterPhaseA = static_cast<double> (c & 3u) * 0.41;
    flutterPhaseB = static_cast<double> (c & 5u) * 0.71;
    // This is applied once per 32 samples, which makes it a smoother of about 8 Hz: at 48 kHz it
    // is roughly 0.033 per update, a time constant near 20 ms.
    settingsCoefficient = static_cast<float> (1.0 - std::exp (-kTwoPi * 256.0 / sampleRate));
    smoothed.wowDepth = smoothed.flutterDepth = smoothed.wanderDepth = 0.0f;
    smoothed.wowRate = 1.0f;
    controlCountdown = 0;
    previousTarget = targetValue = value = step = 0.0;
}

double WowFlutter::next() noexcept
{
    if (controlCountdown <= 0)
    {
        const auto k = settingsCoefficient;
        const auto glide = [k] (float& s, float t) { s += (t - s) * k; };
        glide (smoothed.wowDepth, target.wowDepth);
        glide (smoothed.wowRate, target.wowRate);
        glide (smoothed.driftDepth, target.driftDepth);
        glide (smoothed.flutterDepth, target.flutterDepth);
        glide (smoothed.noiseDepth, target.noiseDepth);
        glide (smoothed.wanderDepth, target.wanderDepth);

        // With next to no depth the target stays 0 and the phases stand still, so the wobble ramps
        // out over one control step.
        double newTarget = 0.0;
        // Drift, noise and wander have no depth in this delay and are not computed.
        if (smoothed.driftDepth + smoothed.wowDepth + smoothed.flutterDepth + smoothed.wanderDepth >= 1.0e-7f)
        {
            // The swing below is divided by this rate, so the lower bound also limits how far the
            // tap can travel.
            const auto rate = std::clamp (static_cast<double> (smoothed.wowRate), 0.2, 4.0);
            const auto dt = kControlStep / sampleRate;
            const auto advance = [] (double& phase, double increment) {
                phase += increment;
                if (phase >= 1.0)
                    phase -= 1.0;
            };
            advance (wowPhase, dt * rate);
            advance (flutterPhaseA, dt * 6.3);
            advance (flutterPhaseB, dt * 9.7);

            // A delay swinging by rate * D / (2 pi f) samples at f Hz bends the pitch by D at its peaks.
            const auto flutter = 0.6 * sampleRate / (kTwoPi * 6.3) * std::sin (kTwoPi * flutterPhaseA)
                               + 0.4 * sampleRate / (kTwoPi * 9.7) * std::sin (kTwoPi * flutterPhaseB);
            // At 48 kHz a wow depth of 0.0018 at 0.9 Hz swings about 15.3 samples each way; a
            // flutter depth of 0.0006 adds at most about 0.63.
            newTarget = static_cast<double> (smoothed.flutterDepth) * flutter
                      + static_cast<double> (smoothed.wowDepth) * sampleRate / (kTwoPi * rate) * std::sin (kTwoPi * wowPhase);
        }

        previousTarget = targetValue;
        targetValue = newTarget;
        step = (newTarget - previousTarget) / kControlStep;
        // Each ramp restarts from the exact previous target, so rounding in the steps cannot build
        // up. The 32nd call lands on the new target.
        value = previousTarget;
        controlCountdown = kControlStep;
    }

    --controlCountdown;
    value += step;
    return value;
}

//==============================================================================
void DelayDiffuser::prepare (double newSampleRate, const std::array<double, 4>& lengthsMs)
{
    sampleRate = newSampleRate;
    latency = 0.0;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        auto& line = lines[i];
        line.length = std::max (32, static_cast<int> (std::lround (lengthsMs[i] * 0.001 * sampleRate)));
        line.buffer.assign (static_cast<size_t> (line.length), 0.0f);
        line.writeIndex = 0;
        line.modulated = modulationEnabled && i >= 2;
        // The tap swings up to 12 samples and interpolation needs one older neighbour, so 14
        // samples of room keep the furthest read at length - 1.
        line.tap = line.modulated ? line.length - 14 : line.length;
        // At 48 kHz the delay's lengths round to 149, 274, 398 and 571; the last two are tapped at
        // 384 and 557, giving 1364.
        latency += line.tap;
    }

    const auto w = kTwoPi * 0.9 / sampleRate;
    rotationCosine = std::cos (w);
    rotationSine = std::sin (w);
    lfoSine = 0.0;
    lfoCosine = 1.0;
    renormCountdown = kRenormPeriod;
    amount = amountTarget = 0.0;
    amountCoefficient = 1.0 - std::exp (-1.0 / (0.02 * sampleRate));
}

void DelayDiffuser::setAmount (double x) noexcept
{
    // The coefficient peaks at 0.68; it must stay below 1 for the recirculating all-passes to
    // decay. An x of 0.8 gives about 0.58.
    amountTarget = 0.68 * std::pow (std::clamp (x, 0.0, 1.0), 0.7);
}

float DelayDiffuser::process (float x) noexcept
{
    amount += (amountTarget - amount) * amountCoefficient;
    const auto h = amount;

    // Rotating a sine and cosine pair by a fixed 0.9 Hz angle avoids a sine call per sample.
    // Rounding slowly changes the pair's length, which the periodic rescale below puts back to 1.
    const auto s = lfoSine * rotationCosine + lfoCosine * rotationSine;
    const auto c = lfoCosine * rotationCosine - lfoSine * rotationSine;
    lfoSine = s;
    lfoCosine = c;
    if (--renormCountdown <= 0)
    {
        const auto norm = 1.0 / std::sqrt (std::max (lfoSine * lfoSine + lfoCosine * lfoCosine, 1.0e-12));
        lfoSine *= norm;
        lfoCosine *= norm;
        renormCountdown = kRenormPeriod;
    }

    // The swing grows with the amount and reaches 12 samples at h = 0.1; at 0.05 it is 6. At 0 the
    // taps stand still, which keeps the chain a fixed delay.
    const auto m = std::min (10.0 * h, 1.0) * 12.0 * lfoSine;
    auto signal = static_cast<double> (x);

    for (size_t i = 0; i < lines.size(); ++i)
    {
        auto& line = lines[i];
        double z;
        if (! line.modulated)
        {
            // The slot about to be overwritten holds the sample from exactly length calls ago.
            z = line.buffer[static_cast<size_t> (line.writeIndex)];
        }
        else
        {
            // The two modulated lines move in opposite directions, so their taps still add up to
            // the same total. A tap of 384 with m = 2.25 reads 386.25 back: three quarters of
            // sample 386 and one quarter of 387.
            const auto behind = line.tap + (i == 2 ? m : -m);
            const auto whole = std::floor (behind);
            const auto fraction = behind - whole;
            auto index = line.writeIndex - static_cast<std::int32_t> (whole);
            if (index < 0)
                index += line.length;
            z = line.buffer[static_cast<size_t> (index)];
            if (fraction >= 1.0e-9)
            {
                auto older = index - 1;
                if (older < 0)
                    older += line.length;
                z += (line.buffer[static_cast<size_t> (older)] - z) * fraction;
            }
        }

        // The stored value carries the feedback and the output adds the feedforward with the
        // opposite sign, which makes the stage all-pass. With h = 0 it returns z alone.
        const auto v = signal - h * z;
        line.buffer[static_cast<size_t> (line.writeIndex)] = static_cast<float> (v);
        if (++line.writeIndex >= line.length)
            line.writeIndex = 0;
        signal = z + h * v;
    }

    return static_cast<float> (signal);
}

void DelayDiffuser::clear() noexcept
{
    for (auto& line : lines)
    {
        zeroFloats (line.buffer);
        line.writeIndex = 0;
    }
    // The amount jumps to its target, so a cleared diffuser starts at the set smear without the 20
    // ms glide.
    amount = amountTarget;
    lfoSine = 0.0;
    lfoCosine = 1.0;
}
} // namespace tesk
