/*
 * Each sample is read from two ring lines, scaled by the feedback, cross-fed, filtered, added to
 * the input, diffused and written back. Settings are taken once per block, while the taps, the
 * wobble and the diffuser amount glide inside it. prepare has to run before process, because it
 * sizes the lines and sets the diffuser latency that the tap positions depend on.
 */
#include "engine/effects/Delay.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

#include "engine/effects/Chorus.h"
#include "engine/modulation/TempoDivisions.h"

namespace tesk
{
namespace
{
constexpr std::array<double, 4> kDiffuserMs { 3.1, 5.7, 8.3, 11.9 };
// This is 1/√2, the highest Q at which a second-order filter has no resonant peak; a peak would
// add gain on every pass round the loop.
constexpr double kFilterQ = 0.70710677;
constexpr float kWriteCeiling = 2.0f;

// What goes back into the line: never a non-finite value, and above 2 a soft knee that ends at 2.5,
// so no single sample can poison or blow up the loop.
float guarded (float w) noexcept
{
    if (! std::isfinite (w))
        return 0.0f;
    const auto magnitude = std::abs (w);
    if (magnitude <= kWriteCeiling)
        return w;
    // The curve leaves 2 with slope 1, so there is no corner: 3 becomes about 2.48 and -3 about
    // -2.48.
    return std::copysign (kWriteCeiling + 0.5f * std::tanh (2.0f * (magnitude - kWriteCeiling)), w);
}

float finiteOrZero (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}
} // namespace

void Delay::prepare (double sampleRate, int maxBlock)
{
    (void) maxBlock;
    rate = sampleRate;

    for (size_t c = 0; c < 2; ++c)
    {
        delayLine[c].prepare (modulatedLineLength (kLineSeconds, sampleRate));
        wowFlutter[c].prepare (sampleRate, c == 0 ? kLeftSeed : kRightSeed);
        delayDiffuser[c].prepare (sampleRate, kDiffuserMs);
        crossfadeDelay[c].fadeLength = 0.08 * sampleRate;

        delayLine[c].clear();
        delayDiffuser[c].clear();
        crossfadeDelay[c].reset();
        delayHighPass[c].reset();
        delayLowPass[c].reset();
    }
}

double Delay::requestedSamples (const FxSnapshot& fx, bool rightSide) const noexcept
{
    const auto seconds = fx.dlySync ? tempoDivisionSeconds (rightSide ? fx.dlyDivR : fx.dlyDivL, std::max (fx.tempo, 20.0))
                                    : static_cast<double> (rightSide ? fx.dlyTimeR : fx.dlyTimeL) / 1000.0;
    return seconds * rate;
}

// The diffuser sits in the write path, so its latency already counts towards the echo time. At 48
// kHz it is 1364 samples, so a 500 ms request of 24000 puts the tap at 22636, and requests below
// 1369 all end at 5.
double Delay::tapTarget (double requested) const noexcept
{
    // Both sides share the left diffuser's latency and the left line's bound.
    return std::clamp (requested - delayDiffuser[0].latency, static_cast<double> (kShortest),
                       static_cast<double> (delayLine[0].size - kEndMargin));
}

void Delay::process (float* left, float* right, int count, const FxSnapshot& fx) noexcept
{
    const juce::ScopedNoDenormals noDenormals;

    crossfadeDelay[0].setTarget (tapTarget (requestedSamples (fx, false)));
    crossfadeDelay[1].setTarget (tapTarget (requestedSamples (fx, true)));

    // Depths are peak pitch deviations as fractions: a dlyWow of 1 bends by up to 0.18 % from wow.
    wowSettings.wowDepth = 0.0018f * fx.dlyWow;
    wowSettings.wowRate = 0.9f;
    wowSettings.flutterDepth = 0.0006f * fx.dlyWow;
    for (auto& wow : wowFlutter)
        wow.target = wowSettings;

    for (size_t c = 0; c < 2; ++c)
    {
        delayDiffuser[c].setAmount (0.8 * static_cast<double> (fx.dlyDiffuse));
        delayHighPass[c].setHighPass (rate, fx.dlyHp, kFilterQ);
        delayLowPass[c].setLowPass (rate, fx.dlyLp, kFilterQ);
    }

    const auto feedback = fx.dlyFeedback;
    const auto cross = fx.dlyPingPong;
    const auto mix = fx.dlyMix;

    for (int i = 0; i < count; ++i)
    {
        // Both sides are read before either is written, as CrossfadeDelay::read expects.
        const auto rL = crossfadeDelay[0].read (delayLine[0], wowFlutter[0].next());
        const auto rR = crossfadeDelay[1].read (delayLine[1], wowFlutter[1].next());

        const auto a = feedback * rL;
        const auto b = feedback * rR;
        // A cross of 0 keeps each side's own repeats, 1 swaps them and 0.5 feeds both the average.
        const auto fL = delayLowPass[0].process (delayHighPass[0].process (a + (b - a) * cross));
        const auto fR = delayLowPass[1].process (delayHighPass[1].process (b + (a - b) * cross));

        // The diffuser's all-passes recirculate, so a non-finite input must not reach them either.
        delayLine[0].write (guarded (delayDiffuser[0].process (fL + finiteOrZero (left[i]))));
        delayLine[1].write (guarded (delayDiffuser[1].process (fR + finiteOrZero (right[i]))));

        // The dry sample is replaced only after it has gone into the line.
        left[i] += (rL - left[i]) * mix;
        right[i] += (rR - right[i]) * mix;
    }

    for (size_t c = 0; c < 2; ++c)
    {
        delayHighPass[c].snapToZero();
        delayLowPass[c].snapToZero();
    }
}
} // namespace tesk
