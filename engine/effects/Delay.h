#pragma once

#include <array>

#include "engine/effects/Biquad.h"
#include "engine/effects/DelayParts.h"
#include "engine/effects/FxSnapshot.h"
#include "engine/effects/RingDelay.h"

namespace tesk
{
// Rack effect: a stereo feedback delay, free or synced to the tempo, with ping-pong cross-feed,
// tape wow and flutter, a diffuser in the write path and filters in the loop. Time changes fade
// between read taps.
class Delay
{
public:
    static constexpr double kLineSeconds = 2.5;
    // Read taps stay this far inside the line, past the interpolator's reach.
    static constexpr int kEndMargin = 22;
    static constexpr int kShortest = 5;
    static constexpr std::uint32_t kLeftSeed = 592395, kRightSeed = 334967;

    void prepare (double sampleRate, int maxBlock);
    void process (float* left, float* right, int count, const FxSnapshot& fx) noexcept;

    // The delay in samples a setting asks for, before the diffuser's latency is taken off: the
    // synced division at the tempo, else the free time.
    double requestedSamples (const FxSnapshot& fx, bool rightSide) const noexcept;
    // The read tap for a requested delay: the diffuser's latency taken off, kept inside the line.
    double tapTarget (double requested) const noexcept;

    std::array<RingDelay, 2> delayLine;
    std::array<CrossfadeDelay, 2> crossfadeDelay;
    std::array<WowFlutter, 2> wowFlutter;
    WowSettings wowSettings;
    std::array<DelayDiffuser, 2> delayDiffuser;
    std::array<Biquad, 2> delayHighPass, delayLowPass;

private:
    double rate = 48000.0;
};
} // namespace tesk
