#pragma once

#include <algorithm>
#include <cmath>

#include "engine/oscillators/FrameRead.h"
#include "engine/oscillators/OscillatorSettings.h"
#include "engine/oscillators/Unison.h"
#include "engine/oscillators/Wavetable.h"
#include "engine/oscillators/WavetableOscillator.h"

namespace tesk
{
// One lane from sine through triangle and saw to pulse, with self-sync to a higher pitch. The
// pulse is the difference of two saws, so it carries no DC at any width.
struct AnalogOscillator
{
    static constexpr int kSawTable = 0;
    static constexpr int kTriTable = 1;
    static constexpr int kSineTable = 2;
    static constexpr float kThird = 0.33333334f;
    static constexpr float kTwoThirds = 0.6666667f;

    const Wavetable* tables = nullptr; // the engine's three analog tables, side by side
    double phases[kMaxUnison] {};
    double syncPhases[kMaxUnison] {};

    void render (float* left, float* right, int count, double phaseIncrement, const OscillatorSettings& settings,
                 const float* fmInput, float fmDepth, double syncIncrement) noexcept
    {
        if (tables == nullptr)
            return;

        const bool fm = fmInput != nullptr;
        const bool formant = settings.spreadMode == 3;
        const float h = std::clamp (settings.shape, 0.0f, 1.0f);
        const int region = h < kThird ? 0 : (h < kTwoThirds ? 1 : 2);

        if (fm)
        {
            if (formant) dispatchRegion<true, true> (region, left, right, count, phaseIncrement, settings, fmInput, fmDepth, syncIncrement);
            else dispatchRegion<true, false> (region, left, right, count, phaseIncrement, settings, fmInput, fmDepth, syncIncrement);
        }
        else
        {
            if (formant) dispatchRegion<false, true> (region, left, right, count, phaseIncrement, settings, fmInput, fmDepth, syncIncrement);
            else dispatchRegion<false, false> (region, left, right, count, phaseIncrement, settings, fmInput, fmDepth, syncIncrement);
        }
    }

    // Steps the phases on as render() would over count samples, reading nothing.
    void advance (int count, double phaseIncrement, const OscillatorSettings& settings, double syncIncrement) noexcept
    {
        if (tables == nullptr)
            return;

        const bool selfSync = settings.syncSemitones > 0.01f || syncIncrement > 0.0;
        const float k = settings.syncSemitones;
        const int n = unisonCount (settings);

        for (int i = 0; i < n; ++i)
        {
            const auto u = phaseIncrement * unisonDetuneRatio (i, settings);
            const auto v = k > 0.01f ? u * std::exp2 (static_cast<double> (k) / 12.0) : u;
            const auto master = syncIncrement > 0.0 ? syncIncrement : u;
            auto phase = phases[i];
            auto syncPhase = syncPhases[i];

            for (int j = 0; j < count; ++j)
            {
                phase += v;

                if (selfSync)
                {
                    syncPhase += master;
                    if (syncPhase >= 1.0)
                    {
                        syncPhase = wrapPhase (syncPhase);
                        phase = 0.0;
                        continue;
                    }
                }

                phase -= phase >= 1.0 ? 1.0 : 0.0;
            }

            phases[i] = phase;
            syncPhases[i] = syncPhase;
        }
    }

private:
    template <bool withFm, bool formant>
    void dispatchRegion (int region, float* left, float* right, int count, double phaseIncrement,
                         const OscillatorSettings& settings, const float* fm, float fmDepth, double syncIncrement) noexcept
    {
        const bool selfSync = settings.syncSemitones > 0.01f || syncIncrement > 0.0;

        if (region == 0)
            selfSync ? renderAll<0, withFm, formant, true> (left, right, count, phaseIncrement, settings, fm, fmDepth, syncIncrement)
                     : renderAll<0, withFm, formant, false> (left, right, count, phaseIncrement, settings, fm, fmDepth, syncIncrement);
        else if (region == 1)
            selfSync ? renderAll<1, withFm, formant, true> (left, right, count, phaseIncrement, settings, fm, fmDepth, syncIncrement)
                     : renderAll<1, withFm, formant, false> (left, right, count, phaseIncrement, settings, fm, fmDepth, syncIncrement);
        else
            selfSync ? renderAll<2, withFm, formant, true> (left, right, count, phaseIncrement, settings, fm, fmDepth, syncIncrement)
                     : renderAll<2, withFm, formant, false> (left, right, count, phaseIncrement, settings, fm, fmDepth, syncIncrement);
    }

    template <int region, bool withFm, bool formant, bool selfSync>
    void renderAll (float* left, float* right, int count, double phaseIncrement, const OscillatorSettings& settings,
                    const float* fm, float fmDepth, double syncIncrement) noexcept
    {
        const float h = std::clamp (settings.shape, 0.0f, 1.0f);
        const float morph = region == 0 ? 3.0f * h : (region == 1 ? 3.0f * (h - kThird) : 3.0f * (h - kTwoThirds));
        const auto width = static_cast<double> (settings.pulseWidth);
        const float k = settings.syncSemitones;
        const int n = unisonCount (settings);

        for (int i = 0; i < n; ++i)
        {
            const auto unison = UnisonVoice::make (i, settings);
            const auto u = phaseIncrement * unison.ratio;
            const auto v = k > 0.01f ? u * std::exp2 (static_cast<double> (k) / 12.0) : u;
            const auto master = syncIncrement > 0.0 ? syncIncrement : u;
            const int level = Wavetable::mipLevelFor (v);
            const float* sine = tables[kSineTable].frame (level, 0);
            const float* tri = tables[kTriTable].frame (level, 0);
            const float* saw = tables[kSawTable].frame (level, 0);

            auto phase = phases[i];
            auto syncPhase = syncPhases[i];
            const auto offset = static_cast<double> (settings.phase) + unison.phaseOffset;

            for (int j = 0; j < count; ++j)
            {
                const auto phi = WavetableOscillator::readPhase<withFm, formant> (offset + phase, withFm ? fm[j] : 0.0f,
                                                                                  fmDepth, unison.formantDepth);
                float y;

                if constexpr (region == 0)
                {
                    const float s = hermiteCycle (sine, phi);
                    y = s + (hermiteCycle (tri, phi) - s) * morph;
                }
                else if constexpr (region == 1)
                {
                    const float t = hermiteCycle (tri, phi);
                    y = t + (hermiteCycle (saw, phi) - t) * morph;
                }
                else
                {
                    auto psi = phi + width;
                    psi -= psi >= 1.0 ? 1.0 : 0.0;
                    const float w = hermiteCycle (saw, phi);
                    const float pulse = w - hermiteCycle (saw, psi);
                    y = w + (pulse - w) * morph;
                }

                left[j] += y * unison.leftGain;
                right[j] += y * unison.rightGain;

                phase += v;

                if constexpr (selfSync)
                {
                    syncPhase += master;
                    if (syncPhase >= 1.0)
                    {
                        syncPhase = wrapPhase (syncPhase);
                        phase = 0.0;
                        continue;
                    }
                }

                phase -= phase >= 1.0 ? 1.0 : 0.0;
            }

            phases[i] = phase;
            syncPhases[i] = syncPhase;
        }
    }
};
} // namespace tesk
