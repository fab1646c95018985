#include "engine/filters/GlassBank.h"

#include <algorithm>
#include <cmath>

#include <juce_core/juce_core.h>

#include "engine/Random.h"
#include "engine/filters/VoiceFilter.h"

namespace tesk
{
namespace
{
constexpr float kShimmerDepth = 0.006f;
constexpr float kMaxFrequencyRatio = 0.45f;
constexpr float kMinFrequency = 20.0f;
constexpr float kSixtyDb = 6.907755f; // ln 1000
constexpr float kMinDecay = 0.01f;
constexpr float kLowestBase = 55.0f; // size 1; size 0 is three octaves higher

float pow (int m, float exponent) noexcept { return std::pow (static_cast<float> (m), exponent); }
} // namespace

float GlassBank::partialRatio (int m, float material) noexcept
{
    const auto bar = pow (m, 1.68f);

    if (material <= 0.5f)
    {
        const auto stretched = (1.0f + 0.0035f * static_cast<float> (m)) * pow (m, 1.32f);
        return stretched + (bar - stretched) * 2.0f * material;
    }

    return bar + (pow (m, 1.05f) - bar) * 2.0f * (material - 0.5f);
}

float GlassBank::decayTime (int i, float material, float damping) noexcept
{
    const auto base = material <= 0.5f ? 2.5f + 3.0f * material : 4.0f - 6.8f * (material - 0.5f);
    return (1.05f - damping) * base / (1.0f + 0.08f * static_cast<float> (i));
}

void GlassBank::reset (std::uint64_t seed) noexcept
{
    leftY1.fill (0.0f);
    leftY2.fill (0.0f);
    rightY1.fill (0.0f);
    rightY2.fill (0.0f);

    shimmerSeed = hashSeed (seed, kShimmerSalt, 0);
    SplitMix64 stream (shimmerSeed);

    for (auto& phase : shimmerPhase)
        phase = stream.nextUniform();
}

void GlassBank::update (const FilterSettings& settings, double frequency, double sampleRate, int samples) noexcept
{
    const auto sr = static_cast<float> (sampleRate);
    const auto n = std::clamp (settings.glassModes, kMinModes, kMaxModes);
    const auto size = settings.glassSize;
    const auto base = settings.glassKeytrack ? static_cast<float> (frequency)
                                             : kLowestBase * std::exp2 (3.0f * (1.0f - size));
    const auto sizeScale = (1.0f - size) * 0.3f + 0.85f;
    const auto material = settings.glassMaterial;
    const auto twoPi = juce::MathConstants<float>::twoPi;
    const auto maxFrequency = kMaxFrequencyRatio * sr;

    // Ratios, decays and strike weights are worth recomputing only when what they rest on moved;
    // the same inputs give the same values, so caching them changes nothing that is heard.
    const auto shapeMoved = n > cachedModes || material != cachedMaterial || settings.glassDamping != cachedDamping
                            || settings.glassPosition != cachedPosition || sr != cachedRate;

    if (shapeMoved)
    {
        for (int i = 0; i < n; ++i)
        {
            const auto m = i + 1;
            const auto index = static_cast<size_t> (i);
            const auto decay = decayTime (i, material, settings.glassDamping);
            const auto r = std::exp (-kSixtyDb / (std::max (decay, kMinDecay) * sr));
            ratio[index] = partialRatio (m, material);
            radius[index] = r;
            b2[index] = -r * r;
            gain[index] = 2.0f * (1.0f - r) * std::sin (juce::MathConstants<float>::pi * settings.glassPosition * static_cast<float> (m))
                          / (1.0f + 0.25f * static_cast<float> (i));
        }

        cachedModes = n;
        cachedMaterial = material;
        cachedDamping = settings.glassDamping;
        cachedPosition = settings.glassPosition;
        cachedRate = sr;
    }

    const auto shimmer = settings.glassShimmer * kShimmerDepth;
    const auto tuningMoved = shapeMoved || shimmer != 0.0f || shimmer != cachedShimmer || base != cachedBase
                             || sizeScale != cachedSizeScale;

    advanceShimmer (settings, sampleRate, samples);

    if (tuningMoved)
    {
        for (int i = 0; i < n; ++i)
        {
            const auto index = static_cast<size_t> (i);
            const auto detune = shimmer != 0.0f ? 1.0f + std::sin (twoPi * shimmerPhase[index]) * shimmer : 1.0f;
            const auto f = std::clamp (ratio[index] * sizeScale * base * detune, kMinFrequency, maxFrequency);
            b1[index] = 2.0f * radius[index] * std::cos (twoPi * f / sr);
        }

        cachedBase = base;
        cachedSizeScale = sizeScale;
        cachedShimmer = shimmer;
    }

    modes = n;
    mix = settings.glassMix;
    normalisation = 2.2f / std::sqrt (static_cast<float> (n));
}

void GlassBank::advanceShimmer (const FilterSettings& settings, double sampleRate, int samples) noexcept
{
    const auto sr = static_cast<float> (sampleRate);
    const auto n = std::clamp (settings.glassModes, kMinModes, kMaxModes);
    // The bank is updated once per voice sub-block; the shimmer advances by that much time.
    const auto shimmerStep = (static_cast<float> (samples) / sr) * 0.5f;
    const auto shimmerRateStep = 0.6f * 0.25f;

    for (int i = 0; i < n; ++i)
    {
        auto& phase = shimmerPhase[static_cast<size_t> (i)];
        phase += shimmerStep * (0.7f + shimmerRateStep * static_cast<float> (i % 5));

        if (phase >= 1.0f)
            phase -= 1.0f;
    }
}

void GlassBank::process (float* left, float* right, int count) noexcept
{
    const auto n = static_cast<size_t> (modes);

    for (int s = 0; s < count; ++s)
    {
        const auto xl = left[s];
        const auto xr = right[s];
        float sumL = 0.0f, sumR = 0.0f;

        for (size_t i = 0; i < n; ++i)
        {
            const auto yl = b1[i] * leftY1[i] + b2[i] * leftY2[i] + gain[i] * xl;
            const auto yr = b1[i] * rightY1[i] + b2[i] * rightY2[i] + gain[i] * xr;
            leftY2[i] = leftY1[i];
            leftY1[i] = yl;
            rightY2[i] = rightY1[i];
            rightY1[i] = yr;
            sumL += yl;
            sumR += yr;
        }

        left[s] = xl + (sumL * normalisation - xl) * mix;
        right[s] = xr + (sumR * normalisation - xr) * mix;
    }
}
} // namespace tesk
