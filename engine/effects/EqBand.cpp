#include "engine/effects/EqBand.h"

#include <algorithm>
#include <cmath>

#include <juce_dsp/juce_dsp.h>

namespace tesk
{
namespace
{
constexpr double kPi = 3.141592653589793;

// The cut bands: bilinear second-order sections with damping k = 2 cos(pi / 32), just short of
// critical, so a cut never rings; the corner sits near -6 dB.
std::array<double, 6> makeCut (double frequency, double sampleRate, bool high) noexcept
{
    const auto k = 2.0 * std::cos (kPi / 32.0);
    const auto n = high ? std::tan (kPi * frequency / sampleRate) : 1.0 / std::tan (kPi * frequency / sampleRate);
    const auto c1 = 1.0 / (1.0 + k * n + n * n);

    if (high)
        return { c1, -2.0 * c1, c1, 1.0, 2.0 * c1 * (n * n - 1.0), c1 * (1.0 - k * n + n * n) };

    return { c1, 2.0 * c1, c1, 1.0, 2.0 * c1 * (1.0 - n * n), c1 * (1.0 - k * n + n * n) };
}
} // namespace

std::array<double, 6> makeEqBand (int type, double frequency, double gainDb, double q, double sampleRate) noexcept
{
    using Design = juce::dsp::IIR::ArrayCoefficients<double>;

    const auto f = std::clamp (frequency, 10.0, 0.475 * sampleRate);
    const auto quality = std::clamp (q, 0.1, 40.0);
    const auto gain = gainDb > -100.0 ? std::pow (10.0, gainDb / 20.0) : 0.0;

    switch (type)
    {
        case eqLowShelf:  return Design::makeLowShelf (sampleRate, f, quality, gain);
        case eqHighShelf: return Design::makeHighShelf (sampleRate, f, quality, gain);
        case eqNotch:     return Design::makeNotch (sampleRate, f, quality);
        case eqHighPass:  return makeCut (f, sampleRate, true);
        case eqLowPass:   return makeCut (f, sampleRate, false);
        case eqPeak:
        default:
            // The peak design divides by the gain; at no gain its limit is silence.
            if (gain <= 0.0)
                return { 0.0, 0.0, 0.0, 1.0, 0.0, 0.0 };
            return Design::makePeakFilter (sampleRate, f, quality, gain);
    }
}
} // namespace tesk
