#include "anneal/Features.h"

#include "anneal/LagProducts.h"
#include "anneal/Transform.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include <juce_core/juce_core.h>

namespace tesk::anneal
{
namespace
{
constexpr int kFftOrder = 11;
constexpr int kFftSize = 1 << kFftOrder;
constexpr int kHop = 1024;
constexpr int kBins = kFftSize / 2;
constexpr double kLevelWindowDb = 60.0;
constexpr int kMaxCorrelationWindow = 8192;

// How finely correlations are told apart. A tone whose period is a whole number of samples
// correlates fully at every multiple of it too, and which of those comes out on top would be a
// matter of summation order: closer than this counts as the same, so the lowest lag, the tone's
// own period, wins. Likewise a correlation this close to 0 is rounding, not a period.
constexpr double kCorrelationResolution = 1.0e-9;

struct AlignedFree
{
    void operator() (float* p) const noexcept { std::free (p); }
};

using AlignedFloats = std::unique_ptr<float[], AlignedFree>;

AlignedFloats makeFloats (int count)
{
    const auto bytes = static_cast<size_t> (count) * sizeof (float);
    auto* memory = static_cast<float*> (std::aligned_alloc (32, (bytes + 31) / 32 * 32));
    std::fill (memory, memory + count, 0.0f);
    return AlignedFloats (memory);
}

// Made once for the process: 2048 cosines cost more than a frame.
const std::array<float, kFftSize>& hannWindow()
{
    static const auto window = []
    {
        std::array<float, kFftSize> w {};
        for (int j = 0; j < kFftSize; ++j)
            w[static_cast<size_t> (j)] = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * static_cast<float> (j) / 2047.0f);
        return w;
    }();
    return window;
}

float clamp01 (double x) noexcept
{
    return static_cast<float> (std::clamp (x, 0.0, 1.0));
}
} // namespace

std::array<int, kFeatureBands + 1> bandEdges (double sampleRate)
{
    std::array<int, kFeatureBands + 1> edges {};

    for (int k = 0; k <= kFeatureBands; ++k)
    {
        const auto bin = std::pow (400.0, k * 0.0625) * 40.0 / sampleRate * kFftSize;
        edges[static_cast<size_t> (k)] = std::clamp (static_cast<int> (bin), 1, kBins - 1);
    }

    return edges;
}

double rmsOfRange (const float* samples, int start, int end)
{
    if (start >= end)
        return 0.0;

    double sum = 0.0;
    for (int i = start; i < end; ++i)
        sum += static_cast<double> (samples[i]) * static_cast<double> (samples[i]);

    const auto count = end - start;
    return std::sqrt (sum / (count < 2 ? 1.0 : static_cast<double> (count)));
}

Features extractFeatures (const float* samples, int count, double sampleRate)
{
    Features result;

    if (count < kMinFeatureSamples || ! (sampleRate > 0.0))
        return result;

    const auto n = count;
    const auto sr = sampleRate;
    const auto edges = bandEdges (sr);

    // The last window that would fit is left out on purpose: the search's records depend on it.
    const auto frames = std::max (1, (n - kFftSize) / kHop);
    const auto segmentLength = std::max (1, frames / 3);

    // The previous magnitudes and this frame's bin powers, and the transform's buffer.
    auto work = makeFloats (2 * kBins);
    auto* previous = work.get();
    auto* power = previous + kBins;
    std::vector<ComplexD> spectrum (static_cast<size_t> (kFftSize));

    std::array<double, kFeatureBands * kFeatureSegments> energy {};
    std::array<int, kFeatureSegments> framesIn {};
    double centroidSum = 0.0, magnitudeTotal = 0.0, fluxSum = 0.0;

    const auto addFrame = [&] (int i, const float* re, const float* im)
    {
        const auto segment = std::min (i / segmentLength, kFeatureSegments - 1);
        ++framesIn[static_cast<size_t> (segment)];

        double frameFlux = 0.0;

        for (int k = 1; k < kBins; ++k)
        {
            const auto m2 = re[k] * re[k] + im[k] * im[k];
            const auto m = std::sqrt (m2);

            power[k] = m2;
            centroidSum += k * static_cast<double> (m);
            magnitudeTotal += m;
            frameFlux += std::abs (m - previous[k]);
            previous[k] = m;
        }

        fluxSum += frameFlux;

        for (int b = 0; b < kFeatureBands; ++b)
        {
            double sum = 0.0;

            for (int k = edges[static_cast<size_t> (b)]; k < edges[static_cast<size_t> (b + 1)]; ++k)
                sum += power[k];

            energy[static_cast<size_t> (segment * kFeatureBands + b)] += sum;
        }
    };

    // A real signal's spectrum is conjugate-symmetric, so two frames share one complex transform:
    // one as the real part, the next as the imaginary part, told apart again by that symmetry.
    // The transform is unnormalised and in double; its bins are rounded to single precision as a
    // single-precision transform would leave them.
    const auto& window = hannWindow();
    float evenRe[kBins], evenIm[kBins], oddRe[kBins], oddIm[kBins];

    for (int i = 0; i < frames; i += 2)
    {
        const auto* x = samples + static_cast<size_t> (i) * kHop;
        const auto* y = i + 1 < frames ? x + kHop : nullptr;

        for (size_t j = 0; j < spectrum.size(); ++j)
            spectrum[j] = { static_cast<double> (x[j] * window[j]), y != nullptr ? static_cast<double> (y[j] * window[j]) : 0.0 };

        forwardTransform (spectrum.data(), kFftOrder);

        for (size_t k = 1; k < static_cast<size_t> (kBins); ++k)
        {
            const auto z = spectrum[k];
            const auto w = spectrum[static_cast<size_t> (kFftSize) - k];
            evenRe[k] = static_cast<float> (0.5 * (z.re + w.re));
            evenIm[k] = static_cast<float> (0.5 * (z.im - w.im));
            oddRe[k] = static_cast<float> (0.5 * (z.im + w.im));
            oddIm[k] = static_cast<float> (0.5 * (w.re - z.re));
        }

        addFrame (i, evenRe, evenIm);
        if (y != nullptr)
            addFrame (i + 1, oddRe, oddIm);
    }

    std::array<double, kFeatureBands * kFeatureSegments> levels {};
    auto reference = 1.0e-12;

    for (int s = 0; s < kFeatureSegments; ++s)
    {
        for (int b = 0; b < kFeatureBands; ++b)
        {
            const auto index = static_cast<size_t> (s * kFeatureBands + b);
            levels[index] = 10.0 * std::log10 (energy[index] / std::max (1, framesIn[static_cast<size_t> (s)]) + 1.0e-12);
            reference = std::max (reference, levels[index]);
        }
    }

    for (size_t i = 0; i < levels.size(); ++i)
        result.bands[i] = clamp01 ((levels[i] - (reference - kLevelWindowDb)) / kLevelWindowDb);

    if (magnitudeTotal > 1.0e-9)
        result.centroid = clamp01 (std::log ((centroidSum / magnitudeTotal) * sr / kFftSize / 40.0) / std::log (400.0));

    const auto perFrame = static_cast<double> (std::max (1, frames));
    result.flux = clamp01 ((fluxSum / perFrame) / (magnitudeTotal / perFrame + 1.0e-9));

    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
        peak = std::max (peak, std::abs (samples[i]));

    int reached = n;
    for (int i = 0; i < n; ++i)
    {
        if (std::abs (samples[i]) >= 0.8f * peak)
        {
            reached = i;
            break;
        }
    }

    result.attack = clamp01 (std::log10 (reached * 1000.0 / sr + 1.0) / 3.3);
    result.sustain = clamp01 (rmsOfRange (samples, n / 2, n) / (rmsOfRange (samples, 0, n / 2) + 1.0e-9));

    const auto windowLength = std::min (n / 2, kMaxCorrelationWindow);
    const auto offset = n / 4;
    const auto lagMin = static_cast<int> (sr / 2000.0);
    const auto lagMax = std::min (windowLength - 1, static_cast<int> (sr / 35.0));

    // Every second sample, in double. An even lag 2L pairs even[L + m] with even[m], an odd lag
    // 2L + 1 pairs odd[L + m] with even[m]: the delayed run always ends at the window's end and the
    // other always starts at its start, so their energies are running sums from the end and from
    // the start, with no subtraction that a loud start could swamp a quiet tail in.
    const auto evenCount = (windowLength + 1) / 2;
    const auto oddCount = windowLength / 2;
    std::vector<double> x (samples + offset, samples + offset + windowLength);
    const auto products = everySecondSampleProducts (x.data(), windowLength);

    std::vector<double> evenHead (static_cast<size_t> (evenCount + 1), 0.0);
    std::vector<double> evenTail (static_cast<size_t> (evenCount + 1), 0.0), oddTail (static_cast<size_t> (evenCount + 1), 0.0);
    for (int m = 0; m < evenCount; ++m)
        evenHead[static_cast<size_t> (m + 1)] = evenHead[static_cast<size_t> (m)] + x[static_cast<size_t> (2 * m)] * x[static_cast<size_t> (2 * m)];
    for (int m = evenCount - 1; m >= 0; --m)
        evenTail[static_cast<size_t> (m)] = evenTail[static_cast<size_t> (m + 1)] + x[static_cast<size_t> (2 * m)] * x[static_cast<size_t> (2 * m)];
    for (int m = oddCount - 1; m >= 0; --m)
        oddTail[static_cast<size_t> (m)] = oddTail[static_cast<size_t> (m + 1)] + x[static_cast<size_t> (2 * m + 1)] * x[static_cast<size_t> (2 * m + 1)];

    double best = 0.0;
    int bestLag = -1;

    for (int lag = std::max (0, lagMin); lag < lagMax; ++lag)
    {
        const auto start = static_cast<size_t> (lag / 2);
        const auto terms = (windowLength - lag + 1) / 2;

        const auto saa = (lag % 2 != 0 ? oddTail : evenTail)[start];
        const auto sbb = evenHead[static_cast<size_t> (terms)];

        // With nothing on one side the sum of products is 0, but the transform leaves rounding
        // there that the floor under the denominator would blow up into a correlation.
        if (saa == 0.0 || sbb == 0.0)
            continue;

        const auto sab = products[static_cast<size_t> (lag)];
        const auto r = sab / (std::sqrt (saa * sbb) + 1.0e-12);

        if (r > best + kCorrelationResolution)
        {
            best = r;
            bestLag = lag;
        }
    }

    if (bestLag >= 0)
    {
        result.periodicity = clamp01 (best);
        // A lag of 0 only exists below 2 kHz sampling, where it stands for the highest pitch.
        result.pitch = bestLag > 0 ? clamp01 (std::log (sr / bestLag / 35.0) / std::log (2000.0 / 35.0)) : 1.0f;
    }

    result.valid = true;
    return result;
}
} // namespace tesk::anneal
