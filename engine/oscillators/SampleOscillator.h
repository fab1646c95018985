/*
 * Adds a sample's audio to the left and right buffers, one pass per unison voice, each reading at
 * its own pitch ratio and gains. Loop bounds and crossfade are worked out afresh on each call,
 * while each voice's read position carries over in positions. A voice marked as not started takes
 * its position from the start setting; a one-shot voice that runs out is marked finished and
 * skipped until its entry is changed.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/oscillators/FrameRead.h"
#include "engine/oscillators/OscillatorSettings.h"
#include "engine/samples/SampleData.h"
#include "engine/oscillators/Unison.h"

namespace tesk
{
// Plays a loaded sample forwards or backwards, once, looped, or looped with a crossfade.
struct SampleOscillator
{
    static constexpr double kNotStarted = -1.0;
    static constexpr double kFinished = -2.0;
    static constexpr int kMinFrames = 16;
    static constexpr int kMinLoop = 16;

    double positions[kMaxUnison] {}; // -1 not started, -2 finished
    UnisonVoices unisonVoices;
    double start = 0.0;
    std::uint8_t active = 0;

    void render (float* left, float* right, int count, double frequency, double sampleRate,
                 const OscillatorSettings& settings, const SampleData* sample) noexcept
    {
        if (sample == nullptr || sample->frames() < kMinFrames || active == 0 || sample->rootFrequency <= 0.0
            || sampleRate <= 0.0 || sample->channels() < 1)
            return;

        // Source frames per output sample: a 44100 Hz sample played at 48000 Hz an octave above
        // its root gives 0.91875 * 2 = 1.8375.
        const double rate = (sample->sampleRate / sampleRate) * (frequency / sample->rootFrequency);

        if (! std::isfinite (rate))
            return;

        const int length = sample->frames();
        // Reads need frames k - 1 to k + 2, so positions are held from 1 to below e.
        const int e = length - 3;

        // h is exclusive. An end of 0 or past e falls back to e, and the start is kept kMinLoop
        // frames before h where there is room.
        int h = (sample->loopEnd > 0 && sample->loopEnd <= e) ? sample->loopEnd : e;
        int l = sample->loopStart >= 1 ? std::min (sample->loopStart, std::max (h - kMinLoop, 1)) : 1;

        if (h - l < kMinLoop)
        {
            l = 1;
            h = e;
        }

        int crossfade = 0;

        if (settings.loopMode == 2)
        {
            const int d0 = h - l;
            int x = static_cast<int> (static_cast<float> (d0) * settings.crossfade);
            x = x < kMinLoop ? kMinLoop : std::min (x, std::max (d0 / 2, kMinLoop));

            // The fade reads frames before the loop start, so a start too near the beginning moves
            // up. With l = 1 and x = 400 the loop starts at 401, which leaves 400 frames of
            // lead-in.
            if (l - 1 < x)
                l = std::max (std::min (x + 1, h - kMinLoop), 1);

            crossfade = std::max (std::min (l - 1, x), 0);
        }

        const double loopLength = h - l;
        const float* sourceL = sample->audio.getReadPointer (0);
        const float* sourceR = sample->audio.getReadPointer (sample->channels() >= 2 ? 1 : 0);
        const bool reverse = settings.reverse;
        const bool looping = settings.loopMode != 0;
        const int n = unisonCount (settings);
        const auto* voices = unisonVoices.update (settings);

        for (int i = 0; i < n; ++i)
        {
            auto& position = positions[i];

            // The sentinels are told apart at -1.5, which avoids exact comparison of doubles.
            if (position > -1.5 && position < 0.0)
            {
                // With e = 1000, a start of 0 gives frame 1 forwards and 999 in reverse; 0.5 gives
                // 500 both ways.
                position = static_cast<double> (e - 2) * static_cast<double> (settings.start);
                position = reverse ? static_cast<double> (e - 1) - position : position + 1.0;
            }
            else if (position < -1.5)
            {
                continue;
            }

            auto b = std::clamp (position, 1.0, static_cast<double> (e - 1));
            const auto& unison = voices[i];
            const double step = rate * unison.ratio * (reverse ? -1.0 : 1.0);
            // Only the stereo spread reaches a sample voice; make() leaves the gains alone otherwise.
            const float gainL = unison.leftGain;
            const float gainR = unison.rightGain;
            bool finished = false;

            for (int j = 0; j < count; ++j)
            {
                if (looping)
                {
                    if (reverse)
                    {
                        // Whole loop lengths are added, so a step longer than the loop still lands
                        // inside: for a loop of 100 to 200, -150 becomes 150.
                        if (b < l)
                            b += std::ceil ((l - b) / loopLength) * loopLength;
                        if (b >= e)
                            b = h - 1;
                    }
                    else
                    {
                        // The tiny offset makes b == h wrap to l; without it ceil would give 0 and
                        // leave b at h.
                        if (b >= h)
                            b -= std::ceil ((b - h + 1.0e-9) / loopLength) * loopLength;
                        if (b < 1.0)
                            b = l;
                    }
                }
                else if (b >= e || b < 1.0)
                {
                    finished = true;
                    break;
                }

                const int k = static_cast<int> (b);
                const auto t = static_cast<float> (b - k);
                float yL = hermiteClamped (sourceL, k, t, length);
                float yR = hermiteClamped (sourceR, k, t, length);

                if (crossfade > 0 && ! reverse && k >= h - crossfade)
                {
                    // The matching frame one loop length earlier. For a loop of 1000 to 5000 and a
                    // fade of 400, b = 4800 blends in frame 800 at weight 0.5. The weight nears 1
                    // at h, where the earlier read reaches l, so the wrap continues the same
                    // audio.
                    const int r = k + l - h;

                    if (r > 0)
                    {
                        const auto c = static_cast<float> ((b - (h - crossfade)) / crossfade);
                        yL += (hermiteClamped (sourceL, r, t, length) - yL) * c;
                        yR += (hermiteClamped (sourceR, r, t, length) - yR) * c;
                    }
                }

                left[j] += yL * gainL;
                right[j] += yR * gainR;
                b += step;
            }

            position = finished ? kFinished : b;
        }
    }
};
} // namespace tesk
