#include "engine/drive/VoiceDrive.h"

#include <algorithm>
#include <cmath>

namespace tesk
{
namespace
{
constexpr int kChannels = 2;
constexpr float kReleaseSeconds = 0.06f;
constexpr double kDcPoleRadians = 50.26548245743669; // 2π × 8 Hz
constexpr double kShelfRadians = 9424.77796076938;   // 2π × 1500 Hz
constexpr float kDarkestRatio = 0.019444444f;        // 350 Hz against 18 kHz
constexpr float kBrightestCutoff = 18000.0f;
constexpr float kMaxToneRatio = 0.45f;
constexpr float kShelfLiftDb = 6.0f;
constexpr float kTubeBias = 0.45f;
constexpr float kFuzzBias = 0.8f;
constexpr float kSilentDb = -100.0f;

const ShapeTable& table (const std::array<ShapeTable, static_cast<size_t> (DriveShape::count)>& tables, DriveShape shape)
{
    return tables[static_cast<size_t> (shape)];
}
} // namespace

struct VoiceDrive::Finish
{
    float dcCoefficient;
    float toneG, toneA;         // the darker tone's low-pass
    float shelfPole, shelfGain; // the brighter tone's shelf
    float mix, outFactor;
};

void VoiceDrive::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    tables = &driveShapeTables();

    twice.prepare (1);
    fourTimes.prepare (2);

    const juce::dsp::ProcessSpec spec { sampleRate, static_cast<juce::uint32> (kMaxBlock), kChannels };

    for (auto* crossover : { &dryCrossover, &wetCrossover })
    {
        crossover->prepare (spec);
        crossover->reset();
    }

    reset();
}

void VoiceDrive::reset() noexcept
{
    twice.reset();
    fourTimes.reset();

    if (tables != nullptr)
    {
        dryCrossover.reset();
        wetCrossover.reset();
    }

    channels.fill (Channel {});
}

void VoiceDrive::process (float* left, float* right, int count, const DriveSettings& settings, int quality) noexcept
{
    if (tables == nullptr)
        return; // never prepared: nothing to oversample with

    for (int start = 0; start < count; start += kMaxBlock)
        processBlock (left + start, right + start, std::min (kMaxBlock, count - start), settings, quality);
}

template <int type>
void VoiceDrive::shape (float* samples, int count, Channel& channel, float driveGain, float bias, float release) const noexcept
{
    const auto& tanhShape = table (*tables, DriveShape::tanh);
    const auto& hardShape = table (*tables, DriveShape::hard);
    const auto& foldShape = table (*tables, DriveShape::fold);
    const auto& wideTanh = table (*tables, DriveShape::wideTanh);
    const auto& halfTanh = table (*tables, DriveShape::halfTanh);

    auto envelope = channel.envelope;
    auto previous = channel.previousDriven;

    // The shapes without an offset see the same input twice, as this sample and as the next one's
    // previous, so their integrals are carried along.
    const auto& plain = type == hard ? hardShape : (type == fold ? foldShape : (type == even ? wideTanh : tanhShape));
    auto plainIntegral = plain.integral (previous);
    auto evenIntegral = type == even ? halfTanh.integral (previous) : 0.0;

    for (int i = 0; i < count; ++i)
    {
        const auto s = samples[i];
        const auto level = std::abs (s);
        envelope = level > envelope ? level : envelope * release;

        const auto driven = static_cast<double> (s * driveGain);
        // A bias that follows the signal level, so it vanishes in silence instead of leaving DC.
        const auto offset = bias * driveGain * envelope;
        double y;

        if constexpr (type == tube)
        {
            const auto e = static_cast<double> (kTubeBias * offset);
            y = tanhShape.adaa (e + driven, e + previous) - std::tanh (e);
        }
        else if constexpr (type == hard || type == fold)
        {
            y = plain.adaaStep (driven, previous, plainIntegral);
        }
        else if constexpr (type == fuzz)
        {
            const auto f = kFuzzBias * offset;
            y = hardShape.adaa (f + driven, f + previous) - smoothHardClip (f);
        }
        else if constexpr (type == even)
        {
            y = 0.9 * bias * halfTanh.adaaStep (driven, previous, evenIntegral) + 2.5 * plain.adaaStep (driven, previous, plainIntegral);
        }
        else
        {
            y = plain.adaaStep (driven, previous, plainIntegral);
        }

        samples[i] = static_cast<float> (y);
        previous = driven;
    }

    channel.envelope = envelope;
    channel.previousDriven = previous;
}

template <int type>
void VoiceDrive::shapePair (float* left, float* right, int count, float driveGain, float bias, float release) noexcept
{
    static_assert (type == soft || type == hard || type == fold || type == even, "no offset");

    const auto& halfTanh = table (*tables, DriveShape::halfTanh);
    const auto& plain = type == hard ? table (*tables, DriveShape::hard)
                                     : (type == fold ? table (*tables, DriveShape::fold)
                                                     : (type == even ? table (*tables, DriveShape::wideTanh) : table (*tables, DriveShape::tanh)));
    auto& l = channels[0];
    auto& r = channels[1];
    auto envelopeL = l.envelope, envelopeR = r.envelope;
    auto previous = _mm_setr_pd (l.previousDriven, r.previousDriven);
    auto plainIntegral = _mm_setr_pd (plain.integral (l.previousDriven), plain.integral (r.previousDriven));
    auto evenIntegral = type == even ? _mm_setr_pd (halfTanh.integral (l.previousDriven), halfTanh.integral (r.previousDriven))
                                     : _mm_setzero_pd();
    const auto evenGain = _mm_set1_pd (0.9 * bias);
    alignas (16) double out[2];

    for (int i = 0; i < count; ++i)
    {
        const auto sl = left[i], sr = right[i];
        const auto levelL = std::abs (sl), levelR = std::abs (sr);
        envelopeL = levelL > envelopeL ? levelL : envelopeL * release;
        envelopeR = levelR > envelopeR ? levelR : envelopeR * release;

        const auto driven = _mm_setr_pd (static_cast<double> (sl * driveGain), static_cast<double> (sr * driveGain));
        __m128d y;

        if constexpr (type == even)
            y = _mm_add_pd (_mm_mul_pd (evenGain, halfTanh.adaaStep (driven, previous, evenIntegral)),
                            _mm_mul_pd (_mm_set1_pd (2.5), plain.adaaStep (driven, previous, plainIntegral)));
        else
            y = plain.adaaStep (driven, previous, plainIntegral);

        _mm_store_pd (out, y);
        left[i] = static_cast<float> (out[0]);
        right[i] = static_cast<float> (out[1]);
        previous = driven;
    }

    l.envelope = envelopeL;
    r.envelope = envelopeR;
    _mm_store_pd (out, previous);
    l.previousDriven = out[0];
    r.previousDriven = out[1];
}

template <VoiceDrive::Tone tone, bool keepLows>
void VoiceDrive::finish (float* samples, const float* dry, int n, Channel& channel, int index, const Finish& f) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const auto x = samples[i];
        const auto d = dry[i];

        auto y = x - channel.dcInput + f.dcCoefficient * channel.dcOutput;
        channel.dcInput = x;
        channel.dcOutput = y;

        if constexpr (tone == Tone::darker)
        {
            const auto v = ((y - channel.toneState2) * f.toneG + channel.toneState1) * f.toneA;
            channel.toneState1 = 2.0f * v - channel.toneState1;
            const auto w = v * f.toneG + channel.toneState2;
            channel.toneState2 = 2.0f * w - channel.toneState2;
            y = w;
        }
        else if constexpr (tone == Tone::brighter)
        {
            channel.shelf = y + (channel.shelf - y) * f.shelfPole;
            y = channel.shelf + (y - channel.shelf) * f.shelfGain;
        }

        auto out = y;

        if constexpr (keepLows)
        {
            float wetLow, wetHigh, dryLow, dryHigh;
            wetCrossover.processSample (index, y, wetLow, wetHigh);
            dryCrossover.processSample (index, d, dryLow, dryHigh);
            out = wetHigh + dryLow;
        }

        samples[i] = ((out - d) * f.mix + d) * f.outFactor;
    }
}

void VoiceDrive::processBlock (float* left, float* right, int n, const DriveSettings& settings, int quality) noexcept
{
    if (n < 1)
        return;

    float dryLeft[kMaxBlock], dryRight[kMaxBlock];
    std::copy (left, left + n, dryLeft);
    std::copy (right, right + n, dryRight);

    auto& oversampler = quality == 2 ? fourTimes : twice;
    float* io[kChannels] { left, right };
    float upLeft[4 * kMaxBlock], upRight[4 * kMaxBlock];
    float* upsampled[kChannels] { upLeft, upRight };
    oversampler.up (left, right, n, upLeft, upRight);
    const auto upCount = n * oversampler.factor();

    const auto driveGain = settings.drive < 0.0f ? 1.0f : std::pow (10.0f, std::min (settings.drive, kMaxDriveDb) * 0.05f);
    const auto bias = std::clamp (settings.bias, 0.0f, 1.0f);
    const auto release = std::exp (-1.0f / (static_cast<float> (upCount / n) * static_cast<float> (sampleRate) * kReleaseSeconds));

    switch (settings.type)
    {
        case hard: shapePair<hard> (upLeft, upRight, upCount, driveGain, bias, release); break;
        case fold: shapePair<fold> (upLeft, upRight, upCount, driveGain, bias, release); break;
        case even: shapePair<even> (upLeft, upRight, upCount, driveGain, bias, release); break;
        case tube:
        case fuzz:
            for (int c = 0; c < kChannels; ++c)
            {
                auto* samples = upsampled[c];
                auto& channel = channels[static_cast<size_t> (c)];

                if (settings.type == tube)
                    shape<tube> (samples, upCount, channel, driveGain, bias, release);
                else
                    shape<fuzz> (samples, upCount, channel, driveGain, bias, release);
            }
            break;
        default: shapePair<soft> (upLeft, upRight, upCount, driveGain, bias, release); break;
    }

    oversampler.down (upLeft, upRight, n, left, right);

    const auto sr = static_cast<float> (sampleRate);
    Finish f {};
    f.dcCoefficient = static_cast<float> (1.0 - kDcPoleRadians / sampleRate);
    f.mix = std::clamp (settings.mix, 0.0f, 1.0f);
    f.outFactor = settings.outGain <= kSilentDb ? 0.0f : std::pow (10.0f, settings.outGain * 0.05f);

    const auto t = std::clamp (settings.tone, -1.0f, 1.0f);
    const auto tone = t < 0.0f ? Tone::darker : (t > 0.0f ? Tone::brighter : Tone::flat);

    if (tone == Tone::darker)
    {
        const auto fc = std::min (kMaxToneRatio * sr, kBrightestCutoff * std::pow (kDarkestRatio, -t));
        f.toneG = std::tan (juce::MathConstants<float>::pi * fc / sr);
        f.toneA = 1.0f / ((f.toneG + juce::MathConstants<float>::sqrt2) * f.toneG + 1.0f);
    }
    else if (tone == Tone::brighter)
    {
        f.shelfPole = static_cast<float> (std::exp (-kShelfRadians / sampleRate));
        f.shelfGain = std::pow (10.0f, kShelfLiftDb * t / 20.0f);
    }

    const auto keepLows = settings.lowKeep >= kMinLowKeep;

    if (keepLows)
    {
        const auto crossover = std::min (settings.lowKeep, kMaxLowKeep);

        if (crossover != lowKeepApplied)
        {
            dryCrossover.setCutoffFrequency (crossover);
            wetCrossover.setCutoffFrequency (crossover);
            lowKeepApplied = crossover;
        }
    }

    const float* dry[kChannels] { dryLeft, dryRight };

    for (int c = 0; c < kChannels; ++c)
    {
        auto* samples = io[c];
        auto& channel = channels[static_cast<size_t> (c)];

        if (keepLows)
        {
            switch (tone)
            {
                case Tone::darker: finish<Tone::darker, true> (samples, dry[c], n, channel, c, f); break;
                case Tone::brighter: finish<Tone::brighter, true> (samples, dry[c], n, channel, c, f); break;
                case Tone::flat: finish<Tone::flat, true> (samples, dry[c], n, channel, c, f); break;
            }
        }
        else
        {
            switch (tone)
            {
                case Tone::darker: finish<Tone::darker, false> (samples, dry[c], n, channel, c, f); break;
                case Tone::brighter: finish<Tone::brighter, false> (samples, dry[c], n, channel, c, f); break;
                case Tone::flat: finish<Tone::flat, false> (samples, dry[c], n, channel, c, f); break;
            }
        }
    }
}
} // namespace tesk
