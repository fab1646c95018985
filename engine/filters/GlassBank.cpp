#include "engine/filters/GlassBank.h"

#include <algorithm>
#include <cmath>

#include <immintrin.h>

#include <juce_core/juce_core.h>

#include "engine/Random.h"
#include "engine/WideLanes.h"
#include "engine/filters/VoiceFilter.h"
#include "engine/filters/WideSections.h"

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

namespace
{
// Sample s alone, one mode after another.
void processSample (GlassBank& bank, float* left, float* right, int s) noexcept
{
    const auto n = static_cast<size_t> (bank.modes);
    const auto xl = left[s];
    const auto xr = right[s];
    float sumL = 0.0f, sumR = 0.0f;

    for (size_t i = 0; i < n; ++i)
    {
        const auto yl = bank.b1[i] * bank.leftY1[i] + bank.b2[i] * bank.leftY2[i] + bank.gain[i] * xl;
        const auto yr = bank.b1[i] * bank.rightY1[i] + bank.b2[i] * bank.rightY2[i] + bank.gain[i] * xr;
        bank.leftY2[i] = bank.leftY1[i];
        bank.leftY1[i] = yl;
        bank.rightY2[i] = bank.rightY1[i];
        bank.rightY1[i] = yr;
        sumL += yl;
        sumR += yr;
    }

    left[s] = xl + (sumL * bank.normalisation - xl) * bank.mix;
    right[s] = xr + (sumR * bank.normalisation - xr) * bank.mix;
}

// Four modes over four samples: row j of ys holds sample j's outputs of the four modes.
void runModes (__m128 b1, __m128 b2, __m128 g, float* y1, float* y2, const float* x, __m128 (&ys)[4]) noexcept
{
    auto state1 = _mm_load_ps (y1);
    auto state2 = _mm_load_ps (y2);

    for (int j = 0; j < 4; ++j)
    {
        const auto y = _mm_add_ps (_mm_add_ps (_mm_mul_ps (b1, state1), _mm_mul_ps (b2, state2)), _mm_mul_ps (g, _mm_set1_ps (x[j])));
        state2 = state1;
        state1 = y;
        ys[j] = y;
    }

    _mm_store_ps (y1, state1);
    _mm_store_ps (y2, state2);
}

// Samples s to s + 3 of the modes from `first` on, added to the four samples' sums in mode order:
// four modes at a time, then the few left over one at a time.
void addModesFrom (GlassBank& bank, int first, const float* left, const float* right, __m128& sumL, __m128& sumR) noexcept
{
    const auto n = bank.modes;
    auto i = first;

    for (; i + 4 <= n; i += 4)
    {
        const auto index = static_cast<size_t> (i);
        const auto b1 = _mm_load_ps (bank.b1.data() + index);
        const auto b2 = _mm_load_ps (bank.b2.data() + index);
        const auto gains = _mm_load_ps (bank.gain.data() + index);
        __m128 yl[4], yr[4];
        runModes (b1, b2, gains, bank.leftY1.data() + index, bank.leftY2.data() + index, left, yl);
        runModes (b1, b2, gains, bank.rightY1.data() + index, bank.rightY2.data() + index, right, yr);

        // Turned, register m holds mode i + m's outputs of the four samples.
        _MM_TRANSPOSE4_PS (yl[0], yl[1], yl[2], yl[3]);
        _MM_TRANSPOSE4_PS (yr[0], yr[1], yr[2], yr[3]);

        for (int m = 0; m < 4; ++m)
        {
            sumL = _mm_add_ps (sumL, yl[m]);
            sumR = _mm_add_ps (sumR, yr[m]);
        }
    }

    for (; i < n; ++i)
    {
        const auto index = static_cast<size_t> (i);
        alignas (16) float yl[4], yr[4];

        for (int j = 0; j < 4; ++j)
        {
            yl[j] = bank.b1[index] * bank.leftY1[index] + bank.b2[index] * bank.leftY2[index] + bank.gain[index] * left[j];
            yr[j] = bank.b1[index] * bank.rightY1[index] + bank.b2[index] * bank.rightY2[index] + bank.gain[index] * right[j];
            bank.leftY2[index] = bank.leftY1[index];
            bank.leftY1[index] = yl[j];
            bank.rightY2[index] = bank.rightY1[index];
            bank.rightY1[index] = yr[j];
        }

        sumL = _mm_add_ps (sumL, _mm_load_ps (yl));
        sumR = _mm_add_ps (sumR, _mm_load_ps (yr));
    }
}

void finishFour (const GlassBank& bank, float* left, float* right, __m128 sumL, __m128 sumR) noexcept
{
    const auto norm = _mm_set1_ps (bank.normalisation);
    const auto wet = _mm_set1_ps (bank.mix);
    const auto xl = _mm_loadu_ps (left);
    const auto xr = _mm_loadu_ps (right);
    _mm_storeu_ps (left, _mm_add_ps (xl, _mm_mul_ps (_mm_sub_ps (_mm_mul_ps (sumL, norm), xl), wet)));
    _mm_storeu_ps (right, _mm_add_ps (xr, _mm_mul_ps (_mm_sub_ps (_mm_mul_ps (sumR, norm), xr), wet)));
}

// runModes for eight modes; row j of ys holds sample j's outputs of the eight modes.
TESK_WIDE void runModesWide (const GlassBank& bank, std::size_t index, float* y1, float* y2, const float* x, __m256 (&ys)[4]) noexcept
{
    const auto b1 = _mm256_load_ps (bank.b1.data() + index);
    const auto b2 = _mm256_load_ps (bank.b2.data() + index);
    const auto g = _mm256_load_ps (bank.gain.data() + index);
    auto state1 = _mm256_load_ps (y1 + index);
    auto state2 = _mm256_load_ps (y2 + index);

    for (int j = 0; j < 4; ++j)
    {
        const auto y = _mm256_add_ps (_mm256_add_ps (_mm256_mul_ps (b1, state1), _mm256_mul_ps (b2, state2)),
                                      _mm256_mul_ps (g, _mm256_set1_ps (x[j])));
        state2 = state1;
        state1 = y;
        ys[j] = y;
    }

    _mm256_store_ps (y1 + index, state1);
    _mm256_store_ps (y2 + index, state2);
}

// Turned in each half, register m holds mode i + m's four samples low and mode i + m + 4's high.
TESK_WIDE void addEight (__m256 (&ys)[4], __m128& sum) noexcept
{
    wideSections::transposeHalves (ys);

    for (int m = 0; m < 4; ++m)
        sum = _mm_add_ps (sum, _mm256_castps256_ps128 (ys[m]));

    for (int m = 0; m < 4; ++m)
        sum = _mm_add_ps (sum, _mm256_extractf128_ps (ys[m], 1));
}

TESK_WIDE int processWide (GlassBank& bank, float* left, float* right, int count) noexcept
{
    const auto eights = bank.modes - bank.modes % 8;
    int s = 0;

    for (; s + 4 <= count; s += 4)
    {
        auto sumL = _mm_setzero_ps();
        auto sumR = _mm_setzero_ps();

        for (int i = 0; i < eights; i += 8)
        {
            const auto index = static_cast<std::size_t> (i);
            __m256 yl[4], yr[4];
            runModesWide (bank, index, bank.leftY1.data(), bank.leftY2.data(), left + s, yl);
            runModesWide (bank, index, bank.rightY1.data(), bank.rightY2.data(), right + s, yr);
            addEight (yl, sumL);
            addEight (yr, sumR);
        }

        // The compiler leaves the upper halves dirty here, and the four-float code after would
        // pay for that on every instruction.
        _mm256_zeroupper();
        addModesFrom (bank, eights, left + s, right + s, sumL, sumR);
        finishFour (bank, left + s, right + s, sumL, sumR);
    }

    return s;
}
} // namespace

void GlassBank::process (float* left, float* right, int count) noexcept
{
    // Each sample sums its modes in order, one add waiting on the one before: four samples at a
    // time keep four such sums going in one register, each lane adding the modes in the same
    // order. The modes themselves run four (eight where AVX2 is there) at a time, each lane its
    // own mode's recursion.
    int s = 0;

    if (wideLanes::available())
        s = processWide (*this, left, right, count);
    else
        for (; s + 4 <= count; s += 4)
        {
            auto sumL = _mm_setzero_ps();
            auto sumR = _mm_setzero_ps();
            addModesFrom (*this, 0, left + s, right + s, sumL, sumR);
            finishFour (*this, left + s, right + s, sumL, sumR);
        }

    for (; s < count; ++s)
        processSample (*this, left, right, s);
}
} // namespace tesk
