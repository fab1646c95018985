#pragma once

#include <algorithm>
#include <cmath>

#include "engine/WideLanes.h"
#include "engine/oscillators/AnalogLanes.h"
#include "engine/oscillators/FrameRead.h"
#include "engine/oscillators/OscillatorSettings.h"
#include "engine/oscillators/Unison.h"
#include "engine/oscillators/Wavetable.h"
#include "engine/oscillators/WavetableLanes.h"
#include "engine/oscillators/WavetableOscillator.h"
#include "engine/oscillators/WideFrameRead.h"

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
    UnisonVoices unisonVoices;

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
        const auto* voices = unisonVoices.update (settings);

        for (int i = 0; i < n; ++i)
        {
            const auto u = phaseIncrement * voices[i].ratio;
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

    // The phase one sample on, or 0 where the sync master's phase wraps, as the per-sample loop
    // steps them.
    static double syncedStep (double phase, double& syncPhase, double v, double master) noexcept
    {
        const auto next = WavetableLanes::advanceBySelect (phase, v);
        syncPhase += master;

        if (syncPhase >= 1.0)
        {
            syncPhase = wrapPhase (syncPhase);
            return 0.0;
        }

        return next;
    }

    // One lane four samples at a time: the phase steps on in double one sample after another as in
    // the per-sample loop (restarting under sync), and the reads and the morph run side by side,
    // term for term. Returns how many samples it rendered, a multiple of four.
    template <int region, bool withFm, bool sync>
    static int renderFours (double& phase, double& syncPhase, double master, const float* sine, const float* tri,
                            const float* saw, float morph, double width, const UnisonVoice& unison, double v,
                            double offset, float* left, float* right, int count, const float* fm, float fmDepth) noexcept
    {
        constexpr int four = WavetableLanes::kWidth;
        const float* first = region == 0 ? sine : (region == 1 ? tri : saw);
        const float* second = region == 0 ? tri : saw;
        const float* framesFirst[four] = { first, first, first, first };
        const float* framesSecond[four] = { second, second, second, second };
        const auto offsets = _mm_set1_pd (offset);
        const auto one = _mm_set1_pd (1.0);
        const auto widths = _mm_set1_pd (width);
        const auto m = _mm_set1_ps (morph);
        const auto gainL = _mm_set1_ps (unison.leftGain);
        const auto gainR = _mm_set1_ps (unison.rightGain);
        alignas (16) int k[four];
        auto p = phase;
        auto q = syncPhase;
        int j = 0;
        const auto step = [v, master, &q] (double x) {
            if constexpr (sync)
                return syncedStep (x, q, v, master);
            else
                return advancePhase (x, v);
        };

        for (; j + four <= count; j += four)
        {
            const auto p1 = step (p);
            const auto p2 = step (p1);
            const auto p3 = step (p2);
            auto phiLow = WavetableLanes::wrap (_mm_add_pd (offsets, _mm_setr_pd (p, p1)));
            auto phiHigh = WavetableLanes::wrap (_mm_add_pd (offsets, _mm_setr_pd (p2, p3)));
            p = step (p3);

            if constexpr (withFm)
            {
                const auto bend = _mm_mul_ps (_mm_set1_ps (fmDepth), _mm_loadu_ps (fm + j));
                phiLow = WavetableLanes::wrap (_mm_add_pd (phiLow, _mm_cvtps_pd (bend)));
                phiHigh = WavetableLanes::wrap (_mm_add_pd (phiHigh, _mm_cvtps_pd (_mm_movehl_ps (bend, bend))));
            }

            const auto t = WavetableLanes::framePositions (phiLow, phiHigh, k);
            const auto a = WavetableLanes::read<FrameRead::cubic> (framesFirst, k, t);
            __m128 y;

            if constexpr (region == 2)
            {
                static_cast<void> (framesSecond);
                auto psiLow = _mm_add_pd (phiLow, widths);
                auto psiHigh = _mm_add_pd (phiHigh, widths);
                psiLow = _mm_sub_pd (psiLow, _mm_and_pd (_mm_cmpge_pd (psiLow, one), one));
                psiHigh = _mm_sub_pd (psiHigh, _mm_and_pd (_mm_cmpge_pd (psiHigh, one), one));
                const auto tPulse = WavetableLanes::framePositions (psiLow, psiHigh, k);
                const auto pulse = _mm_sub_ps (a, WavetableLanes::read<FrameRead::cubic> (framesFirst, k, tPulse));
                y = _mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (pulse, a), m));
            }
            else
            {
                static_cast<void> (widths);
                static_cast<void> (one);
                const auto b = WavetableLanes::read<FrameRead::cubic> (framesSecond, k, t);
                y = _mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (b, a), m));
            }

            _mm_storeu_ps (left + j, _mm_add_ps (_mm_loadu_ps (left + j), _mm_mul_ps (y, gainL)));
            _mm_storeu_ps (right + j, _mm_add_ps (_mm_loadu_ps (right + j), _mm_mul_ps (y, gainR)));
        }

        phase = p;
        syncPhase = q;
        return j;
    }

    // Eight cubic frame reads at eight read phases in cycles, k room for their frame indexes.
    TESK_WIDE static __m256 readEight (const float* const* frames, __m256d phiLow, __m256d phiHigh, int* k) noexcept
    {
        constexpr int four = WavetableLanes::kWidth;
        const auto tLow = wideRead::framePositions (phiLow, k);
        const auto tHigh = wideRead::framePositions (phiHigh, k + four);
        __m256 ym1, y0, y1, y2;
        wideRead::gather (frames, k, frames, k + four, ym1, y0, y1, y2);
        return wideRead::point<FrameRead::cubic> (ym1, y0, y1, y2, _mm256_set_m128 (tHigh, tLow));
    }

    // renderFours() eight samples at a time, as WavetableLanes::renderOneWide() is renderOne().
    template <int region, bool withFm, bool sync>
    TESK_WIDE static int renderEights (double& phase, double& syncPhase, double master, const float* sine,
                                       const float* tri, const float* saw, float morph, double width,
                                       const UnisonVoice& unison, double v, double offset, float* left, float* right,
                                       int count, const float* fm, float fmDepth) noexcept
    {
        constexpr int four = WavetableLanes::kWidth;
        constexpr int eight = 2 * four;
        const float* first = region == 0 ? sine : (region == 1 ? tri : saw);
        const float* second = region == 0 ? tri : saw;
        const float* framesFirst[four] = { first, first, first, first };
        const float* framesSecond[four] = { second, second, second, second };
        const auto offsets = _mm256_set1_pd (offset);
        const auto one = _mm256_set1_pd (1.0);
        const auto widths = _mm256_set1_pd (width);
        const auto m = _mm256_set1_ps (morph);
        const auto gainL = _mm256_set1_ps (unison.leftGain);
        const auto gainR = _mm256_set1_ps (unison.rightGain);
        alignas (16) int k[eight];
        auto p = phase;
        auto q = syncPhase;
        int j = 0;
        const auto step = [v, master, &q] (double x) {
            if constexpr (sync)
                return syncedStep (x, q, v, master);
            else
                return WavetableLanes::advanceBySelect (x, v);
        };

        for (; j + eight <= count; j += eight)
        {
            const auto p1 = step (p);
            const auto p2 = step (p1);
            const auto p3 = step (p2);
            const auto p4 = step (p3);
            const auto p5 = step (p4);
            const auto p6 = step (p5);
            const auto p7 = step (p6);
            auto phiLow = wideRead::wrap (_mm256_add_pd (offsets, _mm256_setr_pd (p, p1, p2, p3)));
            auto phiHigh = wideRead::wrap (_mm256_add_pd (offsets, _mm256_setr_pd (p4, p5, p6, p7)));
            p = step (p7);

            if constexpr (withFm)
            {
                const auto bend = _mm256_mul_ps (_mm256_set1_ps (fmDepth), _mm256_loadu_ps (fm + j));
                phiLow = wideRead::wrap (_mm256_add_pd (phiLow, _mm256_cvtps_pd (_mm256_castps256_ps128 (bend))));
                phiHigh = wideRead::wrap (_mm256_add_pd (phiHigh, _mm256_cvtps_pd (_mm256_extractf128_ps (bend, 1))));
            }

            const auto a = readEight (framesFirst, phiLow, phiHigh, k);
            __m256 y;

            if constexpr (region == 2)
            {
                static_cast<void> (framesSecond);
                auto psiLow = _mm256_add_pd (phiLow, widths);
                auto psiHigh = _mm256_add_pd (phiHigh, widths);
                psiLow = _mm256_sub_pd (psiLow, _mm256_and_pd (_mm256_cmp_pd (psiLow, one, _CMP_GE_OS), one));
                psiHigh = _mm256_sub_pd (psiHigh, _mm256_and_pd (_mm256_cmp_pd (psiHigh, one, _CMP_GE_OS), one));
                const auto pulse = _mm256_sub_ps (a, readEight (framesFirst, psiLow, psiHigh, k));
                y = _mm256_add_ps (a, _mm256_mul_ps (_mm256_sub_ps (pulse, a), m));
            }
            else
            {
                static_cast<void> (widths);
                static_cast<void> (one);
                const auto b = readEight (framesSecond, phiLow, phiHigh, k);
                y = _mm256_add_ps (a, _mm256_mul_ps (_mm256_sub_ps (b, a), m));
            }

            _mm256_storeu_ps (left + j, _mm256_add_ps (_mm256_loadu_ps (left + j), _mm256_mul_ps (y, gainL)));
            _mm256_storeu_ps (right + j, _mm256_add_ps (_mm256_loadu_ps (right + j), _mm256_mul_ps (y, gainR)));
        }

        phase = p;
        syncPhase = q;
        return j;
    }

    // Up to four unison voices from first on, side by side; returns how many. Each lane reads,
    // morphs and restarts as the one-lane loop below does, and the lanes add in one after another.
    template <int region, bool withFm, bool selfSync>
    int renderGroup (int first, int n, const UnisonVoice* voices, float* left, float* right, int count,
                     double phaseIncrement, const OscillatorSettings& settings, float morph, double width,
                     const float* fm, float fmDepth, double syncIncrement, bool wide) noexcept
    {
        constexpr int four = AnalogLanes::kWidth;
        const float k = settings.syncSemitones;
        AnalogLanes lanes;
        lanes.morph = morph;
        lanes.width = width;
        lanes.active = std::min (four, n - first);
        double groupPhases[four];
        double groupSyncPhases[four];

        // Lanes past the last one repeat it and are never added in.
        for (int g = 0; g < four; ++g)
        {
            const int i = first + std::min (g, lanes.active - 1);
            const auto& unison = voices[i];
            const auto u = phaseIncrement * unison.ratio;
            const auto v = k > 0.01f ? u * std::exp2 (static_cast<double> (k) / 12.0) : u;
            const int level = Wavetable::mipLevelFor (v);
            lanes.frameA[g] = tables[region == 0 ? kSineTable : (region == 1 ? kTriTable : kSawTable)].frame (level, 0);
            lanes.frameB[g] = tables[region == 0 ? kTriTable : kSawTable].frame (level, 0);
            lanes.leftGain[g] = unison.leftGain;
            lanes.rightGain[g] = unison.rightGain;
            lanes.increment[g] = v;
            lanes.master[g] = syncIncrement > 0.0 ? syncIncrement : u;
            lanes.offset[g] = static_cast<double> (settings.phase) + unison.phaseOffset;
            groupPhases[g] = phases[i];
            groupSyncPhases[g] = syncPhases[i];
        }

        if (wide)
            lanes.renderWide<region, withFm, selfSync> (groupPhases, groupSyncPhases, left, right, count, fm, fmDepth);
        else
            lanes.render<region, withFm, selfSync> (groupPhases, groupSyncPhases, left, right, count, fm, fmDepth);

        for (int g = 0; g < lanes.active; ++g)
        {
            phases[first + g] = groupPhases[g];
            syncPhases[first + g] = groupSyncPhases[g];
        }

        return lanes.active;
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
        const auto* voices = unisonVoices.update (settings);
        const bool wide = wideLanes::available();

        for (int i = 0; i < n; ++i)
        {
            if constexpr (selfSync && ! formant)
            {
                // Under sync two lanes or more left run four to a group; a lone last lane runs
                // below. The plain lane runs its samples side by side instead, which is as fast.
                if (i + 1 < n)
                {
                    i += renderGroup<region, withFm, selfSync> (i, n, voices, left, right, count, phaseIncrement, settings,
                                                                morph, width, fm, fmDepth, syncIncrement, wide) - 1;
                    continue;
                }
            }

            const auto& unison = voices[i];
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
            int j = 0;

            if constexpr (! formant)
            {
                j = wide ? renderEights<region, withFm, selfSync> (phase, syncPhase, master, sine, tri, saw, morph, width, unison,
                                                                   v, offset, left, right, count, fm, fmDepth)
                         : renderFours<region, withFm, selfSync> (phase, syncPhase, master, sine, tri, saw, morph, width, unison,
                                                                  v, offset, left, right, count, fm, fmDepth);
            }

            for (; j < count; ++j)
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
