#include "engine/drive/HalfBandOversampler.h"

#include <algorithm>

#include <juce_dsp/juce_dsp.h>

namespace tesk
{
namespace
{
// JUCE's transition widths and stopbands for stage n of a maximum-quality cascade.
constexpr float kUpWidth = 0.10f, kDownWidth = 0.12f;
constexpr float kUpStopbandDb = -90.0f, kDownStopbandDb = -75.0f, kStopbandStepDb = 10.0f;
constexpr float kSnapLevel = 1.0e-8f;

__m128 select (__m128 mask, __m128 a, __m128 b) noexcept
{
    return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b));
}
} // namespace

void HalfBandOversampler::Cascade::design (float transitionWidth, float stopbandDb)
{
    const auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (transitionWidth, stopbandDb);

    // The coefficient list as JUCE lays it out: the direct branch, then the delayed one past its
    // leading delay; the first half (rounded up) runs on the even outputs.
    std::array<float, kMaxAllpasses> list {};
    int total = 0;

    for (int i = 0; i < structure.directPath.size() && total < kMaxAllpasses; ++i)
        list[static_cast<size_t> (total++)] = structure.directPath.getObjectPointer (i)->coefficients[0];

    for (int i = 1; i < structure.delayedPath.size() && total < kMaxAllpasses; ++i)
        list[static_cast<size_t> (total++)] = structure.delayedPath.getObjectPointer (i)->coefficients[0];

    const int delayed = total / 2;
    const int direct = total - delayed;
    steps = direct;
    lastPartial = delayed < direct;

    const auto allOnes = _mm_castsi128_ps (_mm_set1_epi32 (-1));

    for (int s = 0; s < direct; ++s)
    {
        const auto d = list[static_cast<size_t> (s)];
        const bool both = s < delayed;
        const auto l = both ? list[static_cast<size_t> (direct + s)] : 0.0f;
        alpha[s] = _mm_setr_ps (d, d, l, l);
        active[s] = both ? allOnes : _mm_castsi128_ps (_mm_setr_epi32 (-1, -1, 0, 0));
    }

    clear();
}

void HalfBandOversampler::Cascade::clear() noexcept
{
    std::fill (std::begin (state), std::end (state), _mm_setzero_ps());
}

template <int stepCount, bool partial, typename Feed, typename Take>
void HalfBandOversampler::Cascade::runFixed (int count, Feed& feed, Take& take) noexcept
{
    __m128 a[static_cast<size_t> (stepCount)], z[static_cast<size_t> (stepCount)];

    for (int s = 0; s < stepCount; ++s)
    {
        a[s] = alpha[s];
        z[s] = state[s];
    }

    const auto lastActive = active[stepCount - 1];

    for (int i = 0; i < count; ++i)
    {
        auto input = feed (i);

        for (int s = 0; s < stepCount; ++s)
        {
            const auto output = _mm_add_ps (_mm_mul_ps (a[s], input), z[s]);
            const auto next = _mm_sub_ps (input, _mm_mul_ps (a[s], output));

            // Where every lane has the allpass, masking with all ones would change no bit.
            if (partial && s == stepCount - 1)
            {
                z[s] = _mm_and_ps (lastActive, next);
                input = select (lastActive, output, input);
            }
            else
            {
                z[s] = next;
                input = output;
            }
        }

        take (i, input);
    }

    for (int s = 0; s < stepCount; ++s)
        state[s] = z[s];
}

template <typename Feed, typename Take>
void HalfBandOversampler::Cascade::runSamples (int count, Feed&& feed, Take&& take) noexcept
{
    static_assert (kMaxAllpasses / 2 == 6, "one case per step count below");

    switch (steps * 2 + (lastPartial ? 1 : 0))
    {
        case 2: runFixed<1, false> (count, feed, take); break;
        case 3: runFixed<1, true> (count, feed, take); break;
        case 4: runFixed<2, false> (count, feed, take); break;
        case 5: runFixed<2, true> (count, feed, take); break;
        case 6: runFixed<3, false> (count, feed, take); break;
        case 7: runFixed<3, true> (count, feed, take); break;
        case 8: runFixed<4, false> (count, feed, take); break;
        case 9: runFixed<4, true> (count, feed, take); break;
        case 10: runFixed<5, false> (count, feed, take); break;
        case 11: runFixed<5, true> (count, feed, take); break;
        case 12: runFixed<6, false> (count, feed, take); break;
        case 13: runFixed<6, true> (count, feed, take); break;
        default: // no allpass: the lanes pass through
            for (int i = 0; i < count; ++i)
                take (i, feed (i));
            break;
    }
}

void HalfBandOversampler::Cascade::snapToZero() noexcept
{
    const auto low = _mm_set1_ps (-kSnapLevel);
    const auto high = _mm_set1_ps (kSnapLevel);

    for (int s = 0; s < steps; ++s)
    {
        auto& x = state[s];
        x = _mm_and_ps (_mm_or_ps (_mm_cmplt_ps (x, low), _mm_cmpgt_ps (x, high)), x);
    }
}

void HalfBandOversampler::prepare (int stages)
{
    stageCount = std::clamp (stages, 1, kMaxStages);

    for (int n = 0; n < stageCount; ++n)
    {
        const auto first = n == 0 ? 0.5f : 1.0f;
        auto& stage = stageData[static_cast<size_t> (n)];
        stage.upward.design (kUpWidth * first, kUpStopbandDb + kStopbandStepDb * static_cast<float> (n));
        stage.downward.design (kDownWidth * first, kDownStopbandDb + kStopbandStepDb * static_cast<float> (n));
    }

    reset();
}

void HalfBandOversampler::reset() noexcept
{
    for (auto& stage : stageData)
    {
        stage.upward.clear();
        stage.downward.clear();
        stage.delayLeft = stage.delayRight = 0.0f;
    }
}

void HalfBandOversampler::upStage (Stage& stage, const float* left, const float* right, int count, float* outLeft,
                                   float* outRight) noexcept
{
    stage.upward.runSamples (
        count, [&] (int i) { return _mm_setr_ps (left[i], right[i], left[i], right[i]); },
        [&] (int i, __m128 lanes) {
            alignas (16) float out[4];
            _mm_store_ps (out, lanes);
            outLeft[2 * i] = out[0];
            outRight[2 * i] = out[1];
            outLeft[2 * i + 1] = out[2];
            outRight[2 * i + 1] = out[3];
        });

    stage.upward.snapToZero();
}

void HalfBandOversampler::downStage (Stage& stage, const float* inLeft, const float* inRight, int count, float* left,
                                     float* right) noexcept
{
    auto delayLeft = stage.delayLeft;
    auto delayRight = stage.delayRight;

    stage.downward.runSamples (
        count, [&] (int i) { return _mm_setr_ps (inLeft[2 * i], inRight[2 * i], inLeft[2 * i + 1], inRight[2 * i + 1]); },
        [&] (int i, __m128 lanes) {
            alignas (16) float out[4];
            _mm_store_ps (out, lanes);
            left[i] = (delayLeft + out[0]) * 0.5f;
            right[i] = (delayRight + out[1]) * 0.5f;
            delayLeft = out[2];
            delayRight = out[3];
        });

    stage.delayLeft = delayLeft;
    stage.delayRight = delayRight;
    stage.downward.snapToZero();
}

void HalfBandOversampler::up (const float* left, const float* right, int count, float* upLeft, float* upRight) noexcept
{
    count = std::min (count, kMaxBlock);

    if (stageCount == 1)
    {
        upStage (stageData[0], left, right, count, upLeft, upRight);
        return;
    }

    upStage (stageData[0], left, right, count, middleLeft.data(), middleRight.data());
    upStage (stageData[1], middleLeft.data(), middleRight.data(), 2 * count, upLeft, upRight);
}

void HalfBandOversampler::down (float* upLeft, float* upRight, int count, float* left, float* right) noexcept
{
    count = std::min (count, kMaxBlock);

    if (stageCount == 1)
    {
        downStage (stageData[0], upLeft, upRight, count, left, right);
        return;
    }

    downStage (stageData[1], upLeft, upRight, 2 * count, middleLeft.data(), middleRight.data());
    downStage (stageData[0], middleLeft.data(), middleRight.data(), count, left, right);
}
} // namespace tesk
