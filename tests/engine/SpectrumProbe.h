/*
 * Generates test signals and measures rendered audio in the time and frequency domains. Spectra
 * cuts a signal into windowed, half-overlapping frames and turns them into per-bin curves. Its
 * binOf converts a frequency to a fractional bin, at which valueAt reads a curve, while peakBin
 * finds a maximum whose position frequencyOf turns back into hertz.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include <juce_dsp/juce_dsp.h>

#include "engine/Random.h"

// Measurements on rendered audio for the filter and drive tests: test signals, averaged transfer
// functions, tone levels and decays, all through juce::dsp::FFT.
namespace tesk::test
{
// The fixed default seed gives the same samples on each run, so measured levels can be compared
// with tight limits.
inline std::vector<float> whiteNoise (int count, float amplitude = 0.5f, std::uint64_t seed = 0x5eed)
{
    SplitMix64 stream (seed);
    std::vector<float> out (static_cast<size_t> (count));

    for (auto& sample : out)
        sample = amplitude * stream.nextNoise();

    return out;
}

inline std::vector<float> sine (double frequency, double sampleRate, int count, float amplitude)
{
    std::vector<float> out (static_cast<size_t> (count));

    for (size_t i = 0; i < out.size(); ++i)
        out[i] = amplitude * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * frequency * static_cast<double> (i) / sampleRate));

    return out;
}

inline bool allFinite (const std::vector<float>& signal)
{
    return std::all_of (signal.begin(), signal.end(), [] (float x) { return std::isfinite (x); });
}

// An empty range gives 0. A NaN sample loses the comparison in std::max and is passed over, so
// allFinite is the check for those.
inline float peakOf (const std::vector<float>& signal, size_t from = 0, size_t to = SIZE_MAX)
{
    float peak = 0.0f;

    for (auto i = from; i < std::min (to, signal.size()); ++i)
        peak = std::max (peak, std::abs (signal[i]));

    return peak;
}

inline double rmsOf (const std::vector<float>& signal, size_t from, size_t to)
{
    double sum = 0.0;
    to = std::min (to, signal.size());

    for (auto i = from; i < to; ++i)
        sum += static_cast<double> (signal[i]) * signal[i];

    return to > from ? std::sqrt (sum / static_cast<double> (to - from)) : 0.0;
}

// The floor keeps the logarithm finite: a gain of 0 reads as -240 dB.
inline double toDb (double gain) { return 20.0 * std::log10 (std::max (gain, 1.0e-12)); }

// Windowed FFT frames of one signal.
class Spectra
{
public:
    explicit Spectra (int order) : fft (order), size (1 << order), window (static_cast<size_t> (size))
    {
        // Dividing by size rather than size - 1 makes the Hann window periodic, so windows half a
        // frame apart add up to 1. With size 8, entries 2 and 6 are both 0.5.
        for (int i = 0; i < size; ++i)
            window[static_cast<size_t> (i)] = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * static_cast<float> (i) / static_cast<float> (size));
    }

    int getSize() const noexcept { return size; }

    // The caller must make sure that start + size stays within the signal, as the loops in
    // transfer and power do.
    std::vector<std::complex<float>> frame (const std::vector<float>& signal, size_t start) const
    {
        std::vector<std::complex<float>> in (static_cast<size_t> (size)), out (static_cast<size_t> (size));

        for (size_t i = 0; i < in.size(); ++i)
            in[i] = signal[start + i] * window[i];

        fft.perform (in.data(), out.data(), false);
        return out;
    }

    // |H(f)| of a linear system from its input and output, averaged over half-overlapping frames.
    std::vector<double> transfer (const std::vector<float>& input, const std::vector<float>& output, size_t skip = 0) const
    {
        // The spectrum of a real signal is mirrored, so the bins from 0 to Nyquist hold it all:
        // 513 for a size of 1024.
        const auto bins = static_cast<size_t> (size / 2 + 1);
        std::vector<std::complex<double>> cross (bins);
        std::vector<double> inputPower (bins);

        for (auto start = skip; start + static_cast<size_t> (size) <= std::min (input.size(), output.size()); start += static_cast<size_t> (size / 2))
        {
            const auto x = frame (input, start);
            const auto y = frame (output, start);

            for (size_t b = 0; b < bins; ++b)
            {
                // Multiplying by the conjugate of the input keeps the part of the output that
                // follows the input in phase, so unrelated noise tends to cancel over many frames.
                cross[b] += std::complex<double> (y[b]) * std::conj (std::complex<double> (x[b]));
                inputPower[b] += std::norm (std::complex<double> (x[b]));
            }
        }

        std::vector<double> gain (bins);

        for (size_t b = 0; b < bins; ++b)
            gain[b] = std::abs (cross[b]) / std::max (inputPower[b], 1.0e-30);

        return gain;
    }

    // Mean power spectrum of a signal over half-overlapping frames.
    std::vector<double> power (const std::vector<float>& signal, size_t from = 0, size_t to = SIZE_MAX) const
    {
        const auto bins = static_cast<size_t> (size / 2 + 1);
        std::vector<double> sum (bins);
        to = std::min (to, signal.size());

        for (auto start = from; start + static_cast<size_t> (size) <= to; start += static_cast<size_t> (size / 2))
        {
            const auto x = frame (signal, start);

            for (size_t b = 0; b < bins; ++b)
                sum[b] += std::norm (x[b]);
        }

        return sum;
    }

    // Usually fractional: 1000 Hz at 48000 Hz with size 4096 is bin 85.33.
    double binOf (double frequency, double sampleRate) const noexcept { return frequency * size / sampleRate; }
    double frequencyOf (double bin, double sampleRate) const noexcept { return bin * sampleRate / size; }

private:
    juce::dsp::FFT fft;
    // Must stay declared before window, whose length is taken from it during construction.
    int size;
    std::vector<float> window;
};

// The value of a per-bin curve at a frequency, averaged over the nearest bins to steady the estimate.
inline double valueAt (const std::vector<double>& curve, double bin, int halfWidth = 2)
{
    // Bin 85.33 rounds to 85 and averages bins 83 to 87. At the ends of the curve only the
    // existing bins count, so bin 0 averages three.
    const auto centre = static_cast<long> (std::lround (bin));
    double sum = 0.0;
    int count = 0;

    for (auto b = centre - halfWidth; b <= centre + halfWidth; ++b)
    {
        if (b >= 0 && static_cast<size_t> (b) < curve.size())
        {
            sum += curve[static_cast<size_t> (b)];
            ++count;
        }
    }

    return count > 0 ? sum / count : 0.0;
}

// The strongest bin between two bins, refined by a parabola through its neighbours.
inline double peakBin (const std::vector<double>& curve, double fromBin, double toBin)
{
    // The search keeps off the first and last bins because the parabola needs a neighbour on both
    // sides. The range must therefore start no higher than the second-last bin.
    auto best = static_cast<size_t> (std::max (1.0, std::ceil (fromBin)));
    const auto last = std::min (curve.size() - 2, static_cast<size_t> (toBin));

    for (auto b = best; b <= last; ++b)
        if (curve[b] > curve[best])
            best = b;

    const auto a = std::log (std::max (curve[best - 1], 1.0e-30));
    const auto c = std::log (std::max (curve[best], 1.0e-30));
    const auto e = std::log (std::max (curve[best + 1], 1.0e-30));
    const auto denominator = a - 2.0 * c + e;
    // For neighbours 1 and 2 around a peak of 4 the offset is about +0.17 bin, towards the
    // stronger side. Three equal values make the denominator 0 and leave the bin as it is.
    const auto offset = std::abs (denominator) > 1.0e-12 ? 0.5 * (a - e) / denominator : 0.0;
    return static_cast<double> (best) + std::clamp (offset, -0.5, 0.5);
}
} // namespace tesk::test
