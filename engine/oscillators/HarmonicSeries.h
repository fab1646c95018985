#pragma once

#include "engine/oscillators/Wavetable.h"

#include <cmath>
#include <vector>

namespace tesk
{
// sin (2 pi m / 2048) for every m. A harmonic series over one frame needs no other sines, since
// n i mod 2048 names the same angle as n i; summing from this table keeps the long series of the
// fixed tables and the additive recipes cheap without changing what they compute.
inline const std::vector<double>& frameSines()
{
    static const std::vector<double> sines = [] {
        std::vector<double> s (static_cast<size_t> (Wavetable::kFrameSize));
        for (int m = 0; m < Wavetable::kFrameSize; ++m)
            s[static_cast<size_t> (m)] = std::sin (juce::MathConstants<double>::twoPi * m / Wavetable::kFrameSize);
        return s;
    }();

    return sines;
}

// frame[i] = scale * sum over n = first, first + step, ..., last of amplitude (n) sin (2 pi n i / 2048).
template <typename Amplitude>
void fillHarmonicSeries (float* frame, int first, int last, int step, double scale, Amplitude&& amplitude)
{
    const auto& sines = frameSines();

    std::vector<double> amplitudes;
    for (int n = first; n <= last; n += step)
        amplitudes.push_back (amplitude (n));

    for (int i = 0; i < Wavetable::kFrameSize; ++i)
    {
        double sum = 0.0;
        int n = first;
        for (const auto a : amplitudes)
        {
            sum += a * sines[static_cast<size_t> ((n * i) & Wavetable::kFrameMask)];
            n += step;
        }

        frame[i] = static_cast<float> (scale * sum);
    }
}
} // namespace tesk
