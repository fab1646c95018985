/*
 * Distorts a stereo block in place. Each block turns the snapshot into one Law; shapeChannel picks
 * the curve and shape applies it sample by sample, either on the buffers themselves or between an
 * upsampling and a downsampling pass. The tone filter follows at the host rate. prepare creates
 * the oversamplers, and oversampled blocks must not exceed the size given there.
 */
#include "engine/effects/Saturation.h"

#include <algorithm>
#include <cmath>

#include "engine/effects/Clipper.h"

namespace tesk
{
namespace
{
constexpr float kHalfPi = 1.5707963267948966f;
constexpr float kCrushSteps = 24.0f;
constexpr float kTubeGain = 0.54f, kTubeBias = 0.15f, kTubeLimit = 8.0f;
// Where the biased curve crosses zero input, taken off so silence stays silent.
const float kTubeOffset = std::tanh (kTubeGain * kTubeBias);
} // namespace

void Saturation::prepare (double sampleRate, int maxBlock)
{
    rate = sampleRate;
    satOversampler2x = makeMasterOversampler (maxBlock, 1);
    satOversampler4x = makeMasterOversampler (maxBlock, 2);
    tape.prepare (sampleRate);
    for (auto& b : satTone)
        b = {};
    // No clamped quality equals -1, so the first oversampled block after prepare resets its path.
    lastQuality = -1;
}

float Saturation::tubeCurve (float x) noexcept
{
    // Near zero the slope is about 0.99, so quiet input passes almost unchanged. The bias makes
    // the limits uneven, about +1.70 and -2.00.
    return (std::tanh (kTubeGain * (std::clamp (x, -kTubeLimit, kTubeLimit) + kTubeBias)) - kTubeOffset) / kTubeGain;
}

float Saturation::foldCurve (float x) noexcept
{
    // Peaks at x = 1, is back to 0 at x = 2 and reaches -1 at x = 3.
    return std::sin (x * kHalfPi);
}

float Saturation::crushCurve (float x) noexcept
{
    // 0.1 scales to 2.4, rounds to 2 and leaves as 0.083; magnitudes below 1/48 become 0.
    return std::round (kCrushSteps * x) / kCrushSteps;
}

template <typename Curve>
void Saturation::shape (float* x, size_t n, const Law& law, Curve&& curve) noexcept
{
    for (size_t i = 0; i < n; ++i)
    {
        const auto dry = x[i];
        const auto out = curve (law.drive * dry) / law.norm;
        // Dry and wet come from the same, possibly oversampled, stream, so both pass the same
        // filters and stay aligned.
        x[i] = law.applyMix ? dry + law.mix * (out - dry) : out;
    }
}

void Saturation::shapeChannel (int channel, float* x, size_t n, int type, const Law& law) noexcept
{
    switch (type)
    {
        case typeTape:  shape (x, n, law, [this, channel] (float v) { return tape.process (channel, v); }); break;
        case typeTube:  shape (x, n, law, tubeCurve); break;
        case typeFold:  shape (x, n, law, foldCurve); break;
        case typeCrush:
        default:    shape (x, n, law, crushCurve); break;
    }
}

void Saturation::process (float* left, float* right, int count, const FxSnapshot& fx) noexcept
{
    // JUCE's half-band stages snap their state only between blocks; inside one, ringing into
    // silence would pass through denormals on a thread that does not flush them already.
    const juce::ScopedNoDenormals noDenormals;
    const auto drive = fx.satDrive > -100.0f ? std::pow (10.0f, fx.satDrive / 20.0f) : 0.0f;
    const auto mix = std::clamp (fx.satMix, 0.0f, 1.0f);
    // The floor of 1 avoids dividing by zero at drive 0: +20 dB gives drive 10 and norm 6, 0 dB
    // gives 1 and 1. Legacy patches ignore the mix and stay fully wet.
    const Law law { drive, std::max (0.6f * drive, 1.0f), mix, ! fx.satMixLegacy && mix < 1.0f };
    // Negative types become tape; those above 3 reach the default case and crush.
    const auto type = std::max (0, fx.satType);
    const auto quality = std::clamp (fx.quality, 0, 2);

    auto* oversampler = quality == 2 ? satOversampler4x.get() : quality == 1 ? satOversampler2x.get() : nullptr;

    if (oversampler == nullptr)
    {
        shapeChannel (0, left, static_cast<size_t> (count), type, law);
        shapeChannel (1, right, static_cast<size_t> (count), type, law);
    }
    else
    {
        // A path coming back into use starts from silence, not from whatever it held when it was left.
        if (quality != lastQuality)
            oversampler->reset();

        float* channels[] { left, right };
        juce::dsp::AudioBlock<float> block (channels, 2, static_cast<size_t> (count));
        auto up = oversampler->processSamplesUp (block);
        shapeChannel (0, up.getChannelPointer (0), up.getNumSamples(), type, law);
        shapeChannel (1, up.getChannelPointer (1), up.getNumSamples(), type, law);
        oversampler->processSamplesDown (block);
    }

    lastQuality = quality;
    tape.snapToZero();

    if (fx.satTone != 0.0f)
    {
        float* channels[] { left, right };
        for (size_t c = 0; c < 2; ++c)
        {
            auto& b = satTone[c];
            b.setShelf (rate, kToneHz, kToneDbPerUnit * fx.satTone, false);
            auto* x = channels[c];
            for (int i = 0; i < count; ++i)
                x[i] = b.process (x[i]);
            b.snapToZero();
        }
    }
}
} // namespace tesk
