#include "engine/voice/Voice.h"
#include "engine/voice/VoiceAmp.h"

#include <algorithm>
#include <cmath>

// A voice's sub-block from its filters on: the filters of a group of voices together, then each
// voice's amp, drive, steal fade and drive tail.
namespace tesk
{
namespace
{
constexpr float kTailSilence = 0.00001f;
constexpr double kTailSeconds = 0.2;
constexpr float kSilence[kSubBlockSize] {};

float clamp01 (float x) noexcept { return std::clamp (x, 0.0f, 1.0f); }

// The sum of squares of both channels in double, in four running sums: one sum would make every
// sample wait on the one before. Only the drive's heat reading takes it, in decibels.
double energyOf (const float* left, const float* right, int n) noexcept
{
    double sums[4] {};
    int s = 0;

    for (; s + 4 <= n; s += 4)
        for (int i = 0; i < 4; ++i)
            sums[i] += static_cast<double> (left[s + i]) * left[s + i] + static_cast<double> (right[s + i]) * right[s + i];

    for (; s < n; ++s)
        sums[0] += static_cast<double> (left[s]) * left[s] + static_cast<double> (right[s]) * right[s];

    return (sums[0] + sums[1]) + (sums[2] + sums[3]);
}

// Two buffers of one work record: without the promise that they stay apart the compiler adds
// one sample at a time, since it cannot see that n stays within a buffer.
void addInto (float* __restrict to, const float* __restrict from, int n) noexcept
{
    for (int s = 0; s < n; ++s)
        to[s] += from[s];
}

// Filter 1 into an unfed filter 2 whose pair was never cleared: the zero is still added, since it
// turns a negative zero into zero as the cleared pair's sum did.
void addToZero (float* __restrict to, const float* __restrict from, int n) noexcept
{
    for (int s = 0; s < n; ++s)
        to[s] = 0.0f + from[s];
}
} // namespace

void Voice::filterVoices (Voice* const* voices, SubBlockWork* const* works, int count, const VoiceParams& params) noexcept
{
    // Voices in their drive's tail skipped the sources: nothing to filter.
    // Filled up to size and read no further: clearing them cost a string store each sub-block.
    Voice* heard[kVoiceGroup];
    SubBlockWork* heardWork[kVoiceGroup];
    int size = 0;

    for (int v = 0; v < count && v < kVoiceGroup; ++v)
        if (works[v]->filtered)
        {
            heard[size] = voices[v];
            heardWork[size++] = works[v];
        }

    if (size == 0)
        return;

    const auto n = heardWork[0]->n;

    // The voices' filters run together where their sections match, so that one loop serves several.
    const auto filter = [&] (int index) {
        const auto f = static_cast<size_t> (index);
        VoiceFilter* filters[kVoiceGroup];
        float* lefts[kVoiceGroup];
        float* rights[kVoiceGroup];
        const FilterSettings* settings[kVoiceGroup];

        for (int v = 0; v < size; ++v)
        {
            auto& w = *heardWork[v];
            filters[v] = &heard[v]->filters[f];
            lefts[v] = w.filterLeft (index);
            rights[v] = w.filterRight (index);
            settings[v] = &w.filterSettings[f];
        }

        VoiceFilter::processGroup (filters, lefts, rights, settings, size, n);
    };

    if (params.filterRouting == 1 || params.filterRouting == 2)
    {
        filter (0);
        filter (1);
    }
    else
    {
        filter (0);

        for (int v = 0; v < size; ++v)
        {
            auto& w = *heardWork[v];
            if (! w.filter2Read)
                continue;

            if (w.filter2Fed)
            {
                addInto (w.f2L, w.f1L, n);
                addInto (w.f2R, w.f1R, n);
            }
            else
            {
                addToZero (w.f2L, w.f1L, n);
                addToZero (w.f2R, w.f1R, n);
            }
        }

        filter (1);
    }

    for (int v = 0; v < size; ++v)
    {
        auto& w = *heardWork[v];
        const auto* f1L = w.f1L;
        const auto* f1R = w.f1R;
        const auto* f2L = w.f2L;
        const auto* f2R = w.f2R;
        // The direct pair, when nothing went direct, holds the zeros it was never cleared to.
        const auto* directL = w.directFed ? w.directL : kSilence;
        const auto* directR = w.directFed ? w.directR : kSilence;
        auto* outL = w.outL;
        auto* outR = w.outR;

        if (params.filterRouting == 1)
        {
            for (int s = 0; s < n; ++s)
            {
                outL[s] = f1L[s] + f2L[s] + directL[s];
                outR[s] = f1R[s] + f2R[s] + directR[s];
            }
        }
        else if (params.filterRouting == 2)
        {
            const auto b = params.filterBalance * 0.5f;
            const auto leftShare = clamp01 (0.5f + b);
            const auto rightShare = clamp01 (0.5f - b);

            for (int s = 0; s < n; ++s)
            {
                outL[s] = f1L[s] + leftShare * f2L[s] + directL[s];
                outR[s] = f2R[s] + rightShare * f1R[s] + directR[s];
            }
        }
        else
        {
            // Unfed, unfiltered and unheard, filter 2 would pass filter 1 on with nothing added:
            // adding its zeros turns only a negative zero into zero, which the direct sum does too.
            const auto* fromL = w.filter2Read ? f2L : f1L;
            const auto* fromR = w.filter2Read ? f2R : f1R;

            for (int s = 0; s < n; ++s)
            {
                outL[s] = fromL[s] + directL[s];
                outR[s] = fromR[s] + directR[s];
            }
        }
    }
}

void Voice::driveVoices (Voice* const* voices, SubBlockWork* const* works, int count, const VoiceParams& params) noexcept
{
    if (! params.driveOn || count < 1)
        return;

    // The amp envelope goes before the drive; then the group's drives run side by side.
    count = std::min (count, kVoiceGroup);
    VoiceDrive* drives[kVoiceGroup];
    float* lefts[kVoiceGroup];
    float* rights[kVoiceGroup];
    DriveSettings settings[kVoiceGroup];
    const auto n = works[0]->n;

    for (int v = 0; v < count; ++v)
    {
        auto& voice = *voices[v];
        auto& work = *works[v];
        auto* outL = work.outL;
        auto* outR = work.outR;
        const auto g = voice.velocityGain;
        float held = 0.0f;
        float blockPeak = 0.0f;

        // A held sustain scales every sample by its one level: no buffer of it to fill and read.
        if (voice.envelopes[0].holdsLevel (held))
        {
            blockPeak = voiceAmp::scale<true> (outL, outR, &held, g, n);
        }
        else
        {
            float amp[kSubBlockSize];
            voice.envelopes[0].render (amp, n);
            blockPeak = voiceAmp::scale (outL, outR, amp, g, n);
        }

        voice.preDriveEnergy += energyOf (outL, outR, n);
        voice.peak = std::max (voice.peak, blockPeak);

        auto& s = settings[v];
        s.on = true;
        s.type = params.driveType;
        s.drive = std::clamp (work.driveAmount, 0.0f, 36.0f);
        s.bias = params.driveBias;
        s.tone = params.driveTone;
        s.lowKeep = params.driveLowKeep;
        s.mix = clamp01 (work.driveMix);
        s.outGain = params.driveOutGain;
        drives[v] = &voice.drive;
        lefts[v] = outL;
        rights[v] = outR;
    }

    VoiceDrive::processGroup (drives, lefts, rights, settings, count, n, params.quality);
}

bool Voice::finishSubBlock (float* left, float* right, SubBlockWork& work, const VoiceParams& params) noexcept
{
    const auto n = work.n;
    const auto sr = sampleRate;
    auto* outL = work.outL;
    auto* outR = work.outR;

    // 15. Amp envelope, drive (driveVoices ran both where the drive is on), steal fade and the
    // drive's tail.
    auto& ampEnvelope = envelopes[0];

    if (params.driveOn)
    {
        float drivenPeak = 0.0f;

        postDriveEnergy += energyOf (outL, outR, n);

        for (int s = 0; s < n; ++s)
        {
            auto l = outL[s];
            auto r = outR[s];

            if (fading)
            {
                const auto fade = std::max (fadeGain, 0.0f);
                l *= fade;
                r *= fade;
                fadeGain -= fadeStep;
            }

            if (fading || tail)
                drivenPeak = std::max ({ drivenPeak, std::abs (l), std::abs (r) });

            left[s] += l;
            right[s] += r;
        }

        if (tail)
        {
            tailCountdown -= n;

            if (drivenPeak < kTailSilence || tailCountdown < 1)
            {
                tail = false;
                return false;
            }
        }
    }
    else
    {
        const auto g = velocityGain;
        float blockPeak = 0.0f;
        float held = 0.0f;

        if (! fading && ampEnvelope.holdsLevel (held))
        {
            blockPeak = voiceAmp::addScaled<true> (left, right, outL, outR, &held, g, n);
        }
        else if (fading)
        {
            float amp[kSubBlockSize];
            ampEnvelope.render (amp, n);

            for (int s = 0; s < n; ++s)
            {
                const auto e = amp[s] * g;
                auto l = outL[s] * e;
                auto r = outR[s] * e;
                blockPeak = std::max ({ blockPeak, std::abs (l), std::abs (r) });

                const auto fade = std::max (fadeGain, 0.0f);
                l *= fade;
                r *= fade;
                fadeGain -= fadeStep;

                left[s] += l;
                right[s] += r;
            }
        }
        else
        {
            float amp[kSubBlockSize];
            ampEnvelope.render (amp, n);
            blockPeak = voiceAmp::addScaled (left, right, outL, outR, amp, g, n);
        }

        peak = std::max (peak, blockPeak);
    }

    // 16. A finished fade, or an amp envelope that came to rest, ends the voice.
    if (fading && fadeGain <= 0.0f)
    {
        hardReset();
        return false;
    }

    if (ampEnvelope.isIdle())
    {
        if (! params.driveOn || fading)
        {
            note = -1;
            tail = false;
            return false;
        }

        // The drive's own memory rings out for a while after the envelope ends.
        if (! tail)
        {
            tail = true;
            tailCountdown = static_cast<int> (kTailSeconds * sr);
            note = -1;
        }
    }

    return true;
}
} // namespace tesk
