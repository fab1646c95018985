#include "anneal/Features.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

#include <juce_dsp/juce_dsp.h>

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

struct Sums
{
    double ab, aa, bb;
};

// Four running sums for each product, combined pairwise at the end, so the loop is not bound by
// one chain of additions; the vector form adds in exactly the same order as the plain one.
Sums correlationSums (const double* a, const double* b, int terms) noexcept
{
    double ab[4] {}, aa[4] {}, bb[4] {};
    int m = 0;

   #if defined (__SSE2__)
    auto ab01 = _mm_setzero_pd(), ab23 = _mm_setzero_pd();
    auto aa01 = _mm_setzero_pd(), aa23 = _mm_setzero_pd();
    auto bb01 = _mm_setzero_pd(), bb23 = _mm_setzero_pd();

    for (; m + 4 <= terms; m += 4)
    {
        const auto a01 = _mm_loadu_pd (a + m), a23 = _mm_loadu_pd (a + m + 2);
        const auto b01 = _mm_loadu_pd (b + m), b23 = _mm_loadu_pd (b + m + 2);
        ab01 = _mm_add_pd (ab01, _mm_mul_pd (a01, b01));
        ab23 = _mm_add_pd (ab23, _mm_mul_pd (a23, b23));
        aa01 = _mm_add_pd (aa01, _mm_mul_pd (a01, a01));
        aa23 = _mm_add_pd (aa23, _mm_mul_pd (a23, a23));
        bb01 = _mm_add_pd (bb01, _mm_mul_pd (b01, b01));
        bb23 = _mm_add_pd (bb23, _mm_mul_pd (b23, b23));
    }

    _mm_storeu_pd (ab, ab01);
    _mm_storeu_pd (ab + 2, ab23);
    _mm_storeu_pd (aa, aa01);
    _mm_storeu_pd (aa + 2, aa23);
    _mm_storeu_pd (bb, bb01);
    _mm_storeu_pd (bb + 2, bb23);
   #else
    for (; m + 4 <= terms; m += 4)
    {
        for (int k = 0; k < 4; ++k)
        {
            ab[k] += a[m + k] * b[m + k];
            aa[k] += a[m + k] * a[m + k];
            bb[k] += b[m + k] * b[m + k];
        }
    }
   #endif

    for (; m < terms; ++m)
    {
        ab[0] += a[m] * b[m];
        aa[0] += a[m] * a[m];
        bb[0] += b[m] * b[m];
    }

    return { (ab[0] + ab[1]) + (ab[2] + ab[3]), (aa[0] + aa[1]) + (aa[2] + aa[3]), (bb[0] + bb[1]) + (bb[2] + bb[3]) };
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

    juce::dsp::FFT fft (kFftOrder);
    auto window = makeFloats (kFftSize);
    auto frame = makeFloats (2 * kFftSize);
    auto previous = makeFloats (kBins);

    for (int j = 0; j < kFftSize; ++j)
        window[static_cast<size_t> (j)] = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * static_cast<float> (j) / 2047.0f);

    const auto edges = bandEdges (sr);

    // The last window that would fit is left out on purpose: the search's records depend on it.
    const auto frames = std::max (1, (n - kFftSize) / kHop);
    const auto segmentLength = std::max (1, frames / 3);

    std::array<double, kFeatureBands * kFeatureSegments> energy {};
    std::array<int, kFeatureSegments> framesIn {};
    double centroidSum = 0.0, magnitudeTotal = 0.0, fluxSum = 0.0;

    for (int i = 0; i < frames; ++i)
    {
        const auto* x = samples + static_cast<size_t> (i) * kHop;

        for (int j = 0; j < kFftSize; ++j)
            frame[static_cast<size_t> (j)] = x[j] * window[static_cast<size_t> (j)];

        std::fill (frame.get() + kFftSize, frame.get() + 2 * kFftSize, 0.0f);
        fft.performRealOnlyForwardTransform (frame.get(), false);

        const auto segment = std::min (i / segmentLength, kFeatureSegments - 1);
        ++framesIn[static_cast<size_t> (segment)];

        double frameFlux = 0.0;

        for (int k = 1; k < kBins; ++k)
        {
            const auto re = frame[static_cast<size_t> (2 * k)];
            const auto im = frame[static_cast<size_t> (2 * k + 1)];
            const auto m = std::sqrt (re * re + im * im);

            centroidSum += k * static_cast<double> (m);
            magnitudeTotal += m;
            frameFlux += std::abs (m - previous[static_cast<size_t> (k)]);
            previous[static_cast<size_t> (k)] = m;
        }

        fluxSum += frameFlux;

        for (int b = 0; b < kFeatureBands; ++b)
        {
            double sum = 0.0;

            for (int k = edges[static_cast<size_t> (b)]; k < edges[static_cast<size_t> (b + 1)]; ++k)
            {
                const auto re = frame[static_cast<size_t> (2 * k)];
                const auto im = frame[static_cast<size_t> (2 * k + 1)];
                sum += re * re + im * im;
            }

            energy[static_cast<size_t> (segment * kFeatureBands + b)] += sum;
        }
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

    // Every second sample, in double, split by parity so that each lag reads two plain runs.
    const auto half = (windowLength + 1) / 2;
    std::vector<double> even (static_cast<size_t> (half + 1), 0.0), odd (static_cast<size_t> (half + 1), 0.0);
    for (int m = 0; 2 * m < windowLength; ++m)
    {
        even[static_cast<size_t> (m)] = samples[offset + 2 * m];
        if (2 * m + 1 < windowLength)
            odd[static_cast<size_t> (m)] = samples[offset + 2 * m + 1];
    }

    double best = 0.0;
    int bestLag = -1;

    for (int lag = lagMin; lag < lagMax; ++lag)
    {
        const auto* a = (lag % 2 == 0 ? even.data() : odd.data()) + lag / 2;
        const auto* b = even.data();
        const auto terms = (windowLength - lag + 1) / 2;

        const auto [sab, saa, sbb] = correlationSums (a, b, terms);
        const auto r = sab / (std::sqrt (saa * sbb) + 1.0e-12);

        if (r > best)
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
