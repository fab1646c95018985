/*
 * Estimates how long a patch sounds after its input ends by adding up stages that follow one
 * another: the release, then the delay's echoes, then the reverb. Each effect counts only while
 * its switch is on. The helpers keep no state and clamp what they read, and patchTailSeconds
 * bounds the sum at the end.
 */
#include "engine/effects/TailLength.h"

#include <algorithm>
#include <cmath>

#include "engine/modulation/TempoDivisions.h"
#include "engine/effects/FxSnapshot.h"

namespace tesk
{
namespace
{
constexpr double kMinTailSeconds = 0.1;
constexpr double kSilence = 0.001; // -60 dB
constexpr double kLongestDelaySeconds = 2.5;
constexpr double kMaxFeedback = 0.98;

double delaySeconds (const EngineParams& params, double bpm, int timeIndex, int divisionIndex, float fallbackMs, int fallbackDivision) noexcept
{
    const auto& g = params.globals;
    // Synced times come from the tempo, with anything slower than 20 bpm, including 0, counted as
    // 20; free times are in milliseconds.
    const auto seconds = readSwitch (g[global::dlySync], true)
                             ? tempoDivisionSeconds (readChoice (g[static_cast<size_t> (divisionIndex)], fallbackDivision), std::max (bpm, 20.0))
                             : readValue (g[static_cast<size_t> (timeIndex)], fallbackMs) / 1000.0;
    return std::clamp (seconds, 0.0, kLongestDelaySeconds);
}

// Time until the last echo above -60 dB arrives.
double delayTail (const EngineParams& params, double bpm) noexcept
{
    const auto& g = params.globals;
    // The slower side decides, since it is the last to fall silent.
    const auto longest = std::max (delaySeconds (params, bpm, global::dlyTimeL, global::dlyDivL, 350.0f, 8),
                                   delaySeconds (params, bpm, global::dlyTimeR, global::dlyDivR, 500.0f, 6));
    const auto feedback = std::clamp (static_cast<double> (readValue (g[global::dlyFeedback], 0.45f)), 0.0, kMaxFeedback);
    // Solves feedback^n = 0.001 for n and rounds up: 0.45 gives 8.65, so 9 echoes, and at 0.5 s
    // each a tail of 4.5 s. At or below the threshold the first echo still counts, and the 0.98
    // ceiling keeps the logarithm away from zero.
    const auto echoes = feedback > kSilence ? std::ceil (std::log (kSilence) / std::log (feedback)) : 1.0;
    return longest * echoes;
}

// The decay time is the reverb's own -60 dB time; the shimmer feeds the tail back into itself and
// can stretch it up to twice that.
double reverbTail (const EngineParams& params) noexcept
{
    const auto& g = params.globals;
    const auto preDelay = readValue (g[global::revPreDelay], 12.0f) / 1000.0;
    const auto decay = static_cast<double> (readValue (g[global::revDecay], 2.2f));
    const auto shimmer = std::clamp (static_cast<double> (readValue (g[global::revShimmer], 0.0f)), 0.0, 1.0);
    // A 12 ms pre-delay, 2.2 s decay and shimmer of 0.5 give 0.012 + 2.2 * 1.5 = 3.312 s.
    return std::max (0.0, preDelay) + std::max (0.0, decay) * (1.0 + shimmer);
}
} // namespace

double patchTailSeconds (const EngineParams& params, double bpm) noexcept
{
    const auto& g = params.globals;
    auto tail = std::max (kMinTailSeconds, static_cast<double> (readValue (params.env[0][envRelease], 0.12f)));

    if (readSwitch (g[global::fxOn + fxDelay], false))
        tail += delayTail (params, bpm);

    if (readSwitch (g[global::fxOn + fxReverb], false))
        tail += reverbTail (params);

    // std::min alone would let a NaN through, so a sum that is not finite reports the full limit.
    return std::isfinite (tail) ? std::min (tail, kMaxTailSeconds) : kMaxTailSeconds;
}
} // namespace tesk
