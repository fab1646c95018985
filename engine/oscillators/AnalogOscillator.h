/*
 * Renders a unison stack that the shape setting sweeps from sine to pulse, adding each lane into
 * left and right. render() picks one of three shape regions and turns FM, formant and sync into
 * template arguments; renderAll() then picks a path. Plain stacks go through renderPlain(), synced
 * ones through renderGroup(), and lone or formant lanes through the one-lane loops. The paths
 * share phases and syncPhases, read at the start of a block and written back at its end, and
 * advance() moves the same state without making sound.
 */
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
    // These indexes fix the order in which the tables must lie behind the tables pointer.
    static constexpr int kSawTable = 0;
    static constexpr int kTriTable = 1;
    static constexpr int kSineTable = 2;
    // The thirds both pick the region and set where its morph starts, so the two uses have to stay
    // the same values.
    static constexpr float kThird = 0.33333334f;
    static constexpr float kTwoThirds = 0.6666667f;
    // A multiple of eight, so a full run leaves no single samples over in either the four-sample
    // or the eight-sample path.
    static constexpr int kPhaseRun = 32; // samples whose phases the eight-sample reads take at once

    const Wavetable* tables = nullptr; // the engine's three analog tables, side by side
    // Running phases in cycles, without the phase setting or a voice's offset. Lanes beyond the
    // current unison count keep their last value until the count grows again.
    double phases[kMaxUnison] {};
    // Phases of the sync masters, one to a lane; a lane restarts when its own entry reaches 1.
    double syncPhases[kMaxUnison] {};
    UnisonVoices unisonVoices;

    void render (float* left, float* right, int count, double phaseIncrement, const OscillatorSettings& settings,
                 const float* fmInput, float fmDepth, double syncIncrement) noexcept
    {
        // Without tables nothing is added and the phases stand still; advance() does the same.
        if (tables == nullptr)
            return;

        // A null FM input selects the loops that do not touch the FM pointer.
        const bool fm = fmInput != nullptr;
        const bool formant = settings.spreadMode == 3;
        const float h = std::clamp (settings.shape, 0.0f, 1.0f);
        // Shape 0.2 falls in region 0 (sine to triangle), 0.5 in region 1 (triangle to saw) and
        // 0.9 in region 2 (saw to pulse).
        const int region = h < kThird ? 0 : (h < kTwoThirds ? 1 : 2);

        // FM and formant are settled once per call here, which keeps tests for them out of the
        // sample loops.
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

        // The same test as in dispatchRegion(). The two must agree, or a skipped stretch would
        // leave the phases elsewhere than a rendered one.
        const bool selfSync = settings.syncSemitones > 0.01f || syncIncrement > 0.0;
        const float k = settings.syncSemitones;
        const int n = unisonCount (settings);
        const auto* voices = unisonVoices.update (settings);

        for (int i = 0; i < n; ++i)
        {
            const auto u = phaseIncrement * voices[i].ratio;
            // v is the pitch that is heard within a cycle, raised by the sync semitones: 12
            // doubles u, so the lane runs two cycles for each cycle of a master at u.
            const auto v = k > 0.01f ? u * std::exp2 (static_cast<double> (k) / 12.0) : u;
            // An outside sync increment drives the restarts of all lanes alike; without one each
            // lane restarts at its own unison pitch.
            const auto master = syncIncrement > 0.0 ? syncIncrement : u;
            auto phase = phases[i];
            auto syncPhase = syncPhases[i];

            for (int j = 0; j < count; ++j)
            {
                phase += v;

                if (selfSync)
                {
                    syncPhase += master;
                    // The restart wins over the ordinary wrap: the phase goes to 0 whatever the
                    // step above made of it, and the wrap below is skipped.
                    if (syncPhase >= 1.0)
                    {
                        // Wrapped rather than zeroed, so the part past 1 carries over and the
                        // master keeps its average pitch.
                        syncPhase = wrapPhase (syncPhase);
                        phase = 0.0;
                        continue;
                    }
                }

                // Takes off one cycle at most, which holds the phase below 1 for increments up to
                // 1.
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
        // Sync semitones of 0.01 or less count as none, unless an outside increment asks for sync.
        const bool selfSync = settings.syncSemitones > 0.01f || syncIncrement > 0.0;

        // The region and the sync test are the last two run-time choices; from renderAll() on both
        // are compile-time constants.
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
        // The plain step, which is returned unless the master wraps below.
        const auto next = WavetableLanes::advanceBySelect (phase, v);
        syncPhase += master;

        if (syncPhase >= 1.0)
        {
            // The master keeps what lies past 1, while the lane itself restarts at exactly 0.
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
        // Region 0 goes from sine to triangle and region 1 from triangle to saw. Region 2 reads
        // the saw twice, so second has no use there.
        const float* first = region == 0 ? sine : (region == 1 ? tri : saw);
        const float* second = region == 0 ? tri : saw;
        // The lane reader wants a pointer per slot. Here the four slots are four successive
        // samples of one lane, so they share one frame.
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
        // q is captured by reference, so under sync each call also moves the master on. It must be
        // called once per sample, in sample order.
        const auto step = [v, master, &q] (double x) {
            if constexpr (sync)
                return syncedStep (x, q, v, master);
            else
                return advancePhase (x, v);
        };

        for (; j + four <= count; j += four)
        {
            // p to p3 are the phases of samples j to j + 3; the step from p3 further down gives
            // the start of the next four.
            const auto p1 = step (p);
            const auto p2 = step (p1);
            const auto p3 = step (p2);
            auto phiLow = WavetableLanes::wrap (_mm_add_pd (offsets, _mm_setr_pd (p, p1)));
            auto phiHigh = WavetableLanes::wrap (_mm_add_pd (offsets, _mm_setr_pd (p2, p3)));
            p = step (p3);

            if constexpr (withFm)
            {
                // FM is scaled in float and widened afterwards, low pair first and then the high
                // pair, so each sample gets its own bend.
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
                // The second saw read sits a pulse width on. One conditional subtract brings it
                // back below 1 as long as the width is at most 1.
                auto psiLow = _mm_add_pd (phiLow, widths);
                auto psiHigh = _mm_add_pd (phiHigh, widths);
                psiLow = _mm_sub_pd (psiLow, _mm_and_pd (_mm_cmpge_pd (psiLow, one), one));
                psiHigh = _mm_sub_pd (psiHigh, _mm_and_pd (_mm_cmpge_pd (psiHigh, one), one));
                // k can be overwritten here because the first read is already done with it.
                const auto tPulse = WavetableLanes::framePositions (psiLow, psiHigh, k);
                const auto pulse = _mm_sub_ps (a, WavetableLanes::read<FrameRead::cubic> (framesFirst, k, tPulse));
                // At morph 0 this is the plain saw, at morph 1 the pulse.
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

        // The state goes back through the references, so renderSamples() can carry on from sample
        // j.
        phase = p;
        syncPhase = q;
        // For 10 samples this is 8, and the caller renders the last two singly.
        return j;
    }

    // renderFours()'s reads and morph over a run whose phases are given, a multiple of four long,
    // frame positions first as in renderEightsAt().
    template <int region, bool withFm>
    static void renderFoursAt (const double* steps, int run, const float* sine, const float* tri, const float* saw,
                               const float* termsA, const float* termsB, float morph, double width,
                               const UnisonVoice& unison, double offset, float* left, float* right, const float* fm,
                               float fmDepth) noexcept
    {
        // steps must be 16-byte aligned, and run a multiple of four no larger than kPhaseRun, the
        // size of the arrays below.
        constexpr int four = WavetableLanes::kWidth;
        constexpr bool pulse = region == 2;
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
        alignas (16) int k[kPhaseRun];
        alignas (16) float t[kPhaseRun];
        // Without a pulse these shrink to one entry, as nothing is stored in them.
        alignas (16) int kPulse[pulse ? kPhaseRun : 1];
        alignas (16) float tPulse[pulse ? kPhaseRun : 1];

        for (int s = 0; s < run; s += four)
        {
            // steps holds running phases, so the lane's offset is added here, before any FM.
            auto phiLow = WavetableLanes::wrap (_mm_add_pd (offsets, _mm_load_pd (steps + s)));
            auto phiHigh = WavetableLanes::wrap (_mm_add_pd (offsets, _mm_load_pd (steps + s + 2)));

            if constexpr (withFm)
            {
                const auto bend = _mm_mul_ps (_mm_set1_ps (fmDepth), _mm_loadu_ps (fm + s));
                phiLow = WavetableLanes::wrap (_mm_add_pd (phiLow, _mm_cvtps_pd (bend)));
                phiHigh = WavetableLanes::wrap (_mm_add_pd (phiHigh, _mm_cvtps_pd (_mm_movehl_ps (bend, bend))));
            }

            // Indexes and fractions of the whole run are stored first; the second loop reads from
            // them.
            _mm_store_ps (t + s, WavetableLanes::framePositions (phiLow, phiHigh, k + s));

            if constexpr (pulse)
            {
                auto psiLow = _mm_add_pd (phiLow, widths);
                auto psiHigh = _mm_add_pd (phiHigh, widths);
                psiLow = _mm_sub_pd (psiLow, _mm_and_pd (_mm_cmpge_pd (psiLow, one), one));
                psiHigh = _mm_sub_pd (psiHigh, _mm_and_pd (_mm_cmpge_pd (psiHigh, one), one));
                _mm_store_ps (tPulse + s, WavetableLanes::framePositions (psiLow, psiHigh, kPulse + s));
            }
            else
            {
                static_cast<void> (widths);
                static_cast<void> (one);
            }
        }

        // From the terms where the tables keep them: the same points to the bit.
        const auto read = [termsA] (const float* const* frames, const float* terms, const int* at, __m128 fraction) {
            // Testing termsA alone covers termsB as well, because regionTerms() gives either both
            // or neither.
            if (termsA == nullptr)
                return WavetableLanes::read<FrameRead::cubic> (frames, at, fraction);

            __m128 y0, c1, c2, c3;
            // Each index fetches a base value and three coefficients, so the cubic needs no
            // neighbouring points worked into it here.
            WavetableLanes::gatherTerms (terms, at, y0, c1, c2, c3);
            return WavetableLanes::cubicFromTerms (y0, c1, c2, c3, fraction);
        };

        for (int s = 0; s < run; s += four)
        {
            const auto a = read (framesFirst, termsA, k + s, _mm_load_ps (t + s));
            __m128 y;

            if constexpr (pulse)
            {
                static_cast<void> (framesSecond);
                // Both reads come from the saw; the second uses the positions shifted by the pulse
                // width.
                const auto difference = _mm_sub_ps (a, read (framesFirst, termsA, kPulse + s, _mm_load_ps (tPulse + s)));
                y = _mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (difference, a), m));
            }
            else
            {
                const auto b = read (framesSecond, termsB, k + s, _mm_load_ps (t + s));
                y = _mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (b, a), m));
            }

            // Added onto what the buffers hold, so lanes rendered earlier are kept.
            _mm_storeu_ps (left + s, _mm_add_ps (_mm_loadu_ps (left + s), _mm_mul_ps (y, gainL)));
            _mm_storeu_ps (right + s, _mm_add_ps (_mm_loadu_ps (right + s), _mm_mul_ps (y, gainR)));
        }
    }

    // stepLanes() in two-double registers, four lanes at once: each lane steps on as
    // advancePhase() does.
    static void stepLanesNarrow (double* phases, const double* increments, int lanes, int run,
                                 double (*steps)[kPhaseRun]) noexcept
    {
        // Works on whole groups of four, so lanes must be a multiple of four and the arrays must
        // have entries up to it.
        constexpr int four = WavetableLanes::kWidth;
        int g = 0;

        // Eight lanes at once where there are, as stepLanes() does.
        for (; g + 2 * four <= lanes; g += 2 * four)
            stepGroupsNarrow<2> (phases + g, increments + g, run, steps + g);

        // At most one group of four can be left: 12 lanes make one pass of eight and this one.
        if (g < lanes)
            stepGroupsNarrow<1> (phases + g, increments + g, run, steps + g);
    }

    // Steps one or two groups of four lanes, two lanes to a register. phases, increments and the
    // rows of steps must be 16-byte aligned, and run must be even.
    template <int groups>
    [[gnu::always_inline]] static void stepGroupsNarrow (double* phases, const double* increments, int run,
                                                         double (*steps)[kPhaseRun]) noexcept
    {
        static_assert (groups == 1 || groups == 2);
        // Four lanes in double need two registers of two.
        constexpr int registers = 2 * groups;
        const auto one = _mm_set1_pd (1.0);
        const auto advance = [one] (__m128d phase, __m128d increment) {
            const auto x = _mm_add_pd (phase, increment);
            return _mm_sub_pd (x, _mm_and_pd (_mm_cmpge_pd (x, one), one));
        };
        __m128d p[4], v[4];

        // Register r carries lanes 2r and 2r + 1.
        for (int r = 0; r < registers; ++r)
        {
            p[r] = _mm_load_pd (phases + 2 * r);
            v[r] = _mm_load_pd (increments + 2 * r);
        }

        // Two samples a pass, since a stored register holds two successive phases of one lane.
        for (int s = 0; s < run; s += 2)
        {
            for (int r = 0; r < registers; ++r)
            {
                const auto next = advance (p[r], v[r]);
                // Unpacking turns two samples of two lanes into two lanes of two samples: the low
                // halves belong to the even lane, the high halves to the odd one.
                _mm_store_pd (steps[2 * r] + s, _mm_unpacklo_pd (p[r], next));
                _mm_store_pd (steps[2 * r + 1] + s, _mm_unpackhi_pd (p[r], next));
                // The second step of the pass gives the phase at s + 2, where the next pass
                // begins.
                p[r] = advance (next, v[r]);
            }
        }

        // What is stored is the phase after the run, which the next run or the single samples
        // start from.
        for (int r = 0; r < registers; ++r)
            _mm_store_pd (phases + 2 * r, p[r]);
    }

    // Eight cubic frame reads at the frame indexes and fractions that positionsEight() stored.
    // Kept inline: called, its result and the caller's constants go through the stack.
    TESK_WIDE [[gnu::always_inline]] static __m256 readAt (const float* const* frames, const int* k, const float* t) noexcept
    {
        constexpr int four = WavetableLanes::kWidth;
        __m256 ym1, y0, y1, y2;
        // Entries 0 to 3 of k fill the low half and 4 to 7 the high half, in sample order. t must
        // be 32-byte aligned.
        wideRead::gather (frames, k, frames, k + four, ym1, y0, y1, y2);
        return wideRead::point<FrameRead::cubic> (ym1, y0, y1, y2, _mm256_load_ps (t));
    }

    // readAt() from a table's cubic terms (Wavetable::cubicTerms): the same points to the bit, the
    // coefficients already worked out.
    TESK_WIDE [[gnu::always_inline]] static __m256 readTermsAt (const float* const* terms, const int* k, const float* t) noexcept
    {
        constexpr int four = WavetableLanes::kWidth;
        __m256 y0, c1, c2, c3;
        // The same split of k as in readAt(), but the pointers are to coefficient terms and not to
        // frame samples.
        wideRead::gatherTerms (terms, k, terms, k + four, y0, c1, c2, c3);
        return wideRead::cubicFromTerms (y0, c1, c2, c3, _mm256_load_ps (t));
    }

    // Chooses the reader at compile time. source must match the flag: terms with fromTerms, frames
    // without, as both have the same pointer type.
    template <bool fromTerms>
    TESK_WIDE [[gnu::always_inline]] static __m256 readFrom (const float* const* source, const int* k, const float* t) noexcept
    {
        if constexpr (fromTerms)
            return readTermsAt (source, k, t);
        else
            return readAt (source, k, t);
    }

    // The region's two tables' terms at a level (the pulse reads the first alone), or nulls
    // where a table keeps none.
    template <int region>
    void regionTerms (int level, const float*& first, const float*& second) const noexcept
    {
        // The table choice must match the frames picked in the render loops, or the terms would
        // describe another waveform.
        first = tables[region == 0 ? kSineTable : (region == 1 ? kTriTable : kSawTable)].cubicTerms (level, 0);
        // For the pulse the second pointer copies the first, which keeps the null test below from
        // failing a region that needs just one table.
        second = region == 2 ? first : tables[region == 0 ? kTriTable : kSawTable].cubicTerms (level, 0);
        // One missing set drops both, so the readers can decide by the first pointer.
        if (first == nullptr || second == nullptr)
            first = second = nullptr;
    }

    TESK_WIDE static void positionsEight (__m256d phiLow, __m256d phiHigh, int* k, float* t) noexcept
    {
        // The low phases fill entries 0 to 3 and the high ones 4 to 7, the layout readAt() and
        // readTermsAt() expect.
        constexpr int four = WavetableLanes::kWidth;
        _mm_store_ps (t, wideRead::framePositions (phiLow, k));
        _mm_store_ps (t + four, wideRead::framePositions (phiHigh, k + four));
    }

    // renderFours()'s reads and morph eight samples at a time over a run whose phases are given,
    // a multiple of eight long: first the frame positions of the whole run, then its reads, so
    // that no read waits on its own index arithmetic and the reads of one eight overlap the next's.
    template <int region, bool withFm>
    TESK_WIDE static void renderEightsAt (const double* steps, int run, const float* sine, const float* tri,
                                          const float* saw, const float* termsA, const float* termsB, float morph,
                                          double width, const UnisonVoice& unison, double offset, float* left,
                                          float* right, const float* fm, float fmDepth) noexcept
    {
        // steps must be 32-byte aligned, and run a multiple of eight up to kPhaseRun.
        constexpr int four = WavetableLanes::kWidth;
        constexpr int eight = 2 * four;
        constexpr bool pulse = region == 2;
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
        // Room for one full run, aligned for the 256-bit loads in the readers.
        alignas (32) int k[kPhaseRun];
        alignas (32) float t[kPhaseRun];
        alignas (32) int kPulse[pulse ? kPhaseRun : 1];
        alignas (32) float tPulse[pulse ? kPhaseRun : 1];

        for (int s = 0; s < run; s += eight)
        {
            auto phiLow = wideRead::wrap (_mm256_add_pd (offsets, _mm256_load_pd (steps + s)));
            auto phiHigh = wideRead::wrap (_mm256_add_pd (offsets, _mm256_load_pd (steps + s + four)));

            if constexpr (withFm)
            {
                // Scaled in float, then widened in two halves, the first four samples going to
                // phiLow and the next four to phiHigh.
                const auto bend = _mm256_mul_ps (_mm256_set1_ps (fmDepth), _mm256_loadu_ps (fm + s));
                phiLow = wideRead::wrap (_mm256_add_pd (phiLow, _mm256_cvtps_pd (_mm256_castps256_ps128 (bend))));
                phiHigh = wideRead::wrap (_mm256_add_pd (phiHigh, _mm256_cvtps_pd (_mm256_extractf128_ps (bend, 1))));
            }

            positionsEight (phiLow, phiHigh, k + s, t + s);

            if constexpr (pulse)
            {
                // The shift is applied after the FM, so both saws bend together and the pulse
                // keeps its width.
                auto psiLow = _mm256_add_pd (phiLow, widths);
                auto psiHigh = _mm256_add_pd (phiHigh, widths);
                psiLow = _mm256_sub_pd (psiLow, _mm256_and_pd (_mm256_cmp_pd (psiLow, one, _CMP_GE_OS), one));
                psiHigh = _mm256_sub_pd (psiHigh, _mm256_and_pd (_mm256_cmp_pd (psiHigh, one, _CMP_GE_OS), one));
                positionsEight (psiLow, psiHigh, kPulse + s, tPulse + s);
            }
            else
            {
                static_cast<void> (widths);
                static_cast<void> (one);
            }
        }

        // Decided once for the whole run, so the read loop itself carries no test.
        if (termsA != nullptr)
        {
            const float* termsFirst[four] = { termsA, termsA, termsA, termsA };
            const float* termsSecond[four] = { termsB, termsB, termsB, termsB };
            mixEights<pulse, true> (termsFirst, termsSecond, k, t, kPulse, tPulse, run, m, gainL, gainR, left, right);
        }
        else
        {
            mixEights<pulse, false> (framesFirst, framesSecond, k, t, kPulse, tPulse, run, m, gainL, gainR, left, right);
        }
    }

    // renderEightsAt()'s reads and morph, from the frames or from their terms.
    template <bool pulse, bool fromTerms>
    TESK_WIDE [[gnu::always_inline]] static void mixEights (const float* const* first, const float* const* second, const int* k,
                                                           const float* t, const int* kPulse, const float* tPulse, int run,
                                                           __m256 m, __m256 gainL, __m256 gainR, float* left, float* right) noexcept
    {
        // k, t, kPulse and tPulse hold a whole run of positions; kPulse and tPulse are read for
        // the pulse only, where second in turn goes unused.
        constexpr int eight = 2 * WavetableLanes::kWidth;
        for (int s = 0; s < run; s += eight)
        {
            const auto a = readFrom<fromTerms> (first, k + s, t + s);
            __m256 y;

            if constexpr (pulse)
            {
                static_cast<void> (second);
                const auto difference = _mm256_sub_ps (a, readFrom<fromTerms> (first, kPulse + s, tPulse + s));
                // The morph has the same form as in the four-sample and one-sample loops, first
                // plus the scaled difference; another arrangement of the terms could round
                // differently.
                y = _mm256_add_ps (a, _mm256_mul_ps (_mm256_sub_ps (difference, a), m));
            }
            else
            {
                static_cast<void> (kPulse);
                static_cast<void> (tPulse);
                const auto b = readFrom<fromTerms> (second, k + s, t + s);
                y = _mm256_add_ps (a, _mm256_mul_ps (_mm256_sub_ps (b, a), m));
            }

            // left and right may have any alignment, since they start wherever the run does in the
            // caller's buffer.
            _mm256_storeu_ps (left + s, _mm256_add_ps (_mm256_loadu_ps (left + s), _mm256_mul_ps (y, gainL)));
            _mm256_storeu_ps (right + s, _mm256_add_ps (_mm256_loadu_ps (right + s), _mm256_mul_ps (y, gainR)));
        }
    }

    // renderFours() eight samples at a time, as WavetableLanes::renderOneWide() is renderOne(): the
    // phases of each run step on one after another first, then the run renders.
    template <int region, bool withFm, bool sync>
    TESK_WIDE static int renderEights (double& phase, double& syncPhase, double master, const float* sine,
                                       const float* tri, const float* saw, const float* termsA, const float* termsB,
                                       float morph, double width,
                                       const UnisonVoice& unison, double v, double offset, float* left, float* right,
                                       int count, const float* fm, float fmDepth) noexcept
    {
        constexpr int eight = 2 * WavetableLanes::kWidth;
        // Aligned for the loads in renderEightsAt().
        alignas (32) double steps[kPhaseRun];
        auto p = phase;
        auto q = syncPhase;
        int j = 0;
        // As in renderFours(), each call under sync also moves q, so the phases have to be taken
        // in order and once each.
        const auto step = [v, master, &q] (double x) {
            if constexpr (sync)
                return syncedStep (x, q, v, master);
            else
                return WavetableLanes::advanceBySelect (x, v);
        };

        while (j + eight <= count)
        {
            // Rounds down to whole eights, at most a full run. With 77 samples the runs are 32, 32
            // and 8, which leaves five for renderSamples().
            const int run = std::min (kPhaseRun, (count - j) & ~(eight - 1));

            for (int s = 0; s < run; ++s)
            {
                // Stored before stepping: steps[s] is the phase sample s sounds at, and p ends as
                // the phase after the run.
                steps[s] = p;
                p = step (p);
            }

            // fm is offset only when there is FM; otherwise the pointer, possibly null, goes
            // through untouched.
            renderEightsAt<region, withFm> (steps, run, sine, tri, saw, termsA, termsB, morph, width, unison, offset, left + j, right + j,
                                            withFm ? fm + j : fm, fmDepth);
            j += run;
        }

        phase = p;
        syncPhase = q;
        // Tells the caller where the sample-by-sample loop has to take over.
        return j;
    }

    // The phases of up to kMaxUnison plain (unsynced) lanes over run samples, a multiple of four,
    // four lanes to a register: each lane steps on as advanceBySelect() does, one sample after
    // another, while the lanes' chains run side by side. Lane i's phase at sample s goes to
    // steps[i][s]; phases holds each lane's phase after the run.
    TESK_WIDE static void stepLanes (double* phases, const double* increments, int lanes, int run,
                                     double (*steps)[kPhaseRun]) noexcept
    {
        // lanes must be a multiple of four, with phases, increments and the rows of steps 32-byte
        // aligned.
        constexpr int four = WavetableLanes::kWidth;
        int g = 0;

        // Two registers at once where there are eight lanes or more: each chain is one add and a
        // select a sample, too short to keep the units busy alone.
        for (; g + 2 * four <= lanes; g += 2 * four)
            stepGroups<2> (phases + g, increments + g, run, steps + g);

        // After the pairs of groups no more than one group of four remains.
        if (g < lanes)
            stepGroups<1> (phases + g, increments + g, run, steps + g);
    }

    // Steps one or two registers of four lanes each and writes the phases out by lane. run must be
    // a multiple of four, as each pass stores four samples a lane.
    template <int registers>
    TESK_WIDE [[gnu::always_inline]] static void stepGroups (double* phases, const double* increments, int run,
                                                            double (*steps)[kPhaseRun]) noexcept
    {
        static_assert (registers == 1 || registers == 2);
        constexpr int four = WavetableLanes::kWidth;
        __m256d p[2], v[2];

        for (int r = 0; r < registers; ++r)
        {
            p[r] = _mm256_load_pd (phases + four * r);
            v[r] = _mm256_load_pd (increments + four * r);
        }

        for (int s = 0; s < run; s += four)
        {
            for (int r = 0; r < registers; ++r)
            {
                // r0 to r3 hold the four lanes at samples s to s + 3; the fourth step below gives
                // the start of the next pass.
                const auto r0 = p[r];
                const auto r1 = wideRead::advance (r0, v[r]);
                const auto r2 = wideRead::advance (r1, v[r]);
                const auto r3 = wideRead::advance (r2, v[r]);
                p[r] = wideRead::advance (r3, v[r]);

                // First half of a four by four transpose: t0 pairs samples 0 and 1 of lanes 0 and
                // 2, and t1 those of lanes 1 and 3. t2 and t3 do the same for samples 2 and 3.
                const auto t0 = _mm256_unpacklo_pd (r0, r1);
                const auto t1 = _mm256_unpackhi_pd (r0, r1);
                const auto t2 = _mm256_unpacklo_pd (r2, r3);
                const auto t3 = _mm256_unpackhi_pd (r2, r3);
                auto* lane = steps + four * r;
                // 0x20 joins the two low halves, which gives lanes 0 and 1; 0x31 joins the high
                // halves for lanes 2 and 3.
                _mm256_store_pd (lane[0] + s, _mm256_permute2f128_pd (t0, t2, 0x20));
                _mm256_store_pd (lane[1] + s, _mm256_permute2f128_pd (t1, t3, 0x20));
                _mm256_store_pd (lane[2] + s, _mm256_permute2f128_pd (t0, t2, 0x31));
                _mm256_store_pd (lane[3] + s, _mm256_permute2f128_pd (t1, t3, 0x31));
            }
        }

        for (int r = 0; r < registers; ++r)
            _mm256_store_pd (phases + four * r, p[r]);
    }

    // The plain lanes a run of samples at a time: all lanes' phases for the run first, then each
    // lane's reads. Each sample still takes the lanes in order.
    template <int region, bool withFm, bool wide>
    void renderPlain (float* left, float* right, int count, double phaseIncrement, const OscillatorSettings& settings,
                      const UnisonVoice* voices, int n, float morph, double width, const float* fm, float fmDepth) noexcept
    {
        // The smallest stretch the chosen reader can take; samples short of it go through
        // renderSamples().
        constexpr int block = wide ? 2 * WavetableLanes::kWidth : WavetableLanes::kWidth;
        const float k = settings.syncSemitones;
        // Rounded up to whole registers: five voices step as eight lanes. The rounded count still
        // has to fit in kMaxUnison entries.
        const int lanes = (n + 3) & ~3;
        // The zeros matter for the padding lanes, which get stepped too: with phase and increment
        // 0 they stay at 0.
        alignas (32) double lanePhases[kMaxUnison] {};
        alignas (32) double increments[kMaxUnison] {};
        alignas (32) double steps[kMaxUnison][kPhaseRun];
        const float* sine[kMaxUnison];
        const float* tri[kMaxUnison];
        const float* saw[kMaxUnison];
        const float* termsA[kMaxUnison];
        const float* termsB[kMaxUnison];

        for (int i = 0; i < n; ++i)
        {
            const auto u = phaseIncrement * voices[i].ratio;
            increments[i] = k > 0.01f ? u * std::exp2 (static_cast<double> (k) / 12.0) : u;
            lanePhases[i] = phases[i];
            // The level follows each lane's own increment, detune included, so lanes of one stack
            // may read different levels.
            const int level = Wavetable::mipLevelFor (increments[i]);
            sine[i] = tables[kSineTable].frame (level, 0);
            tri[i] = tables[kTriTable].frame (level, 0);
            saw[i] = tables[kSawTable].frame (level, 0);
            regionTerms<region> (level, termsA[i], termsB[i]);
        }

        // All lanes finish one run before the next starts. The buffers thus receive the lanes in
        // the same order at each sample.
        for (int start = 0; start < count; start += kPhaseRun)
        {
            const int length = std::min (kPhaseRun, count - start);
            // Every run but the last is a full 32. For 77 samples in eights the last length is 13,
            // of which 8 go through the wide reads and 5 singly.
            const int run = length & ~(block - 1);

            // Leaves each lane's phases for the run in steps and moves lanePhases to the first
            // sample after it.
            if constexpr (wide)
                stepLanes (lanePhases, increments, lanes, run, steps);
            else
                stepLanesNarrow (lanePhases, increments, lanes, run, steps);

            for (int i = 0; i < n; ++i)
            {
                const auto offset = static_cast<double> (settings.phase) + voices[i].phaseOffset;
                // Moved to the run's start only with FM, since the pointer may be null otherwise.
                const auto* fmRun = withFm ? fm + start : fm;

                if constexpr (wide)
                    renderEightsAt<region, withFm> (steps[i], run, sine[i], tri[i], saw[i], termsA[i], termsB[i], morph, width, voices[i], offset,
                                                    left + start, right + start, fmRun, fmDepth);
                else
                    renderFoursAt<region, withFm> (steps[i], run, sine[i], tri[i], saw[i], termsA[i], termsB[i], morph, width, voices[i], offset,
                                                   left + start, right + start, fmRun, fmDepth);

                // A stand-by copy to satisfy the reference parameter; without sync the loop does
                // not touch it, and it is not written back.
                double syncPhase = syncPhases[i];
                // Carries on from lanePhases, already past the run, and moves it over the leftover
                // samples. The buffers and fm go in whole here, because the range is counted from
                // the start of the block; an empty range does nothing.
                renderSamples<region, withFm, false, false> (lanePhases[i], syncPhase, 0.0, sine[i], tri[i], saw[i], morph,
                                                              width, voices[i], increments[i], offset, left, right,
                                                              start + run, start + length, fm, fmDepth);
            }
        }

        // Just the n sounding lanes are kept; the padding is dropped.
        for (int i = 0; i < n; ++i)
            phases[i] = lanePhases[i];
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
        // From voice 4 of 6 this is 2.
        lanes.active = std::min (four, n - first);
        double groupPhases[four];
        double groupSyncPhases[four];

        // Lanes past the last one repeat it and are never added in.
        for (int g = 0; g < four; ++g)
        {
            // The repeats give the unused slots valid frames and phases: with first 4 and n 6 the
            // slots take voices 4, 5, 5, 5.
            const int i = first + std::min (g, lanes.active - 1);
            const auto& unison = voices[i];
            const auto u = phaseIncrement * unison.ratio;
            const auto v = k > 0.01f ? u * std::exp2 (static_cast<double> (k) / 12.0) : u;
            // Picked from the raised pitch v and not from u, because v is the speed at which the
            // table is read.
            const int level = Wavetable::mipLevelFor (v);
            // The same pairs of tables as in the one-lane loops; for the pulse frameB is set too,
            // though the region reads frameA alone.
            lanes.frameA[g] = tables[region == 0 ? kSineTable : (region == 1 ? kTriTable : kSawTable)].frame (level, 0);
            lanes.frameB[g] = tables[region == 0 ? kTriTable : kSawTable].frame (level, 0);
            lanes.leftGain[g] = unison.leftGain;
            lanes.rightGain[g] = unison.rightGain;
            lanes.increment[g] = v;
            // An outside master is shared by the lanes; otherwise each slot restarts at its own
            // voice's unsynced pitch.
            lanes.master[g] = syncIncrement > 0.0 ? syncIncrement : u;
            lanes.offset[g] = static_cast<double> (settings.phase) + unison.phaseOffset;
            groupPhases[g] = phases[i];
            groupSyncPhases[g] = syncPhases[i];
        }

        // wide must be true only where the processor has the wide instructions; the caller takes
        // it from wideLanes::available().
        if (wide)
            lanes.renderWide<region, withFm, selfSync> (groupPhases, groupSyncPhases, left, right, count, fm, fmDepth);
        else
            lanes.render<region, withFm, selfSync> (groupPhases, groupSyncPhases, left, right, count, fm, fmDepth);

        // Stops at the active lanes. Writing the repeats back as well would reach into entries
        // beyond the group's voices.
        for (int g = 0; g < lanes.active; ++g)
        {
            phases[first + g] = groupPhases[g];
            syncPhases[first + g] = groupSyncPhases[g];
        }

        return lanes.active;
    }

    // The one-lane loop, sample by sample, from `from` up to `to`.
    template <int region, bool withFm, bool formant, bool selfSync>
    static void renderSamples (double& phase, double& syncPhase, double master, const float* sine, const float* tri,
                               const float* saw, float morph, double width, const UnisonVoice& unison, double v,
                               double offset, float* left, float* right, int from, int to, const float* fm,
                               float fmDepth) noexcept
    {
        // Also finishes the samples the block loops leave over, so its arithmetic has to agree
        // with theirs term for term. An empty range leaves the phases alone.
        for (int j = from; j < to; ++j)
        {
            // The bends apply to the read phase; the running phase below steps on without them.
            const auto phi = WavetableOscillator::readPhase<withFm, formant> (offset + phase, withFm ? fm[j] : 0.0f,
                                                                              fmDepth, unison.formantDepth);
            float y;

            if constexpr (region == 0)
            {
                const float s = hermiteCycle (sine, phi);
                // Morph 0 gives the sine, 1 the triangle.
                y = s + (hermiteCycle (tri, phi) - s) * morph;
            }
            else if constexpr (region == 1)
            {
                const float t = hermiteCycle (tri, phi);
                y = t + (hermiteCycle (saw, phi) - t) * morph;
            }
            else
            {
                // The shifted phase of the second saw, folded once, which relies on phi being
                // below 1 and the width at most 1.
                auto psi = phi + width;
                psi -= psi >= 1.0 ? 1.0 : 0.0;
                const float w = hermiteCycle (saw, phi);
                const float pulse = w - hermiteCycle (saw, psi);
                // Moves from the saw to the difference of the two saws.
                y = w + (pulse - w) * morph;
            }

            left[j] += y * unison.leftGain;
            right[j] += y * unison.rightGain;

            // Stepped after the read, as in the register loops, so the first sample sounds at the
            // phase the block began with.
            phase += v;

            if constexpr (selfSync)
            {
                syncPhase += master;
                // The master is checked after each sample, so a restart takes effect from the next
                // one: that sample reads at the bare offset.
                if (syncPhase >= 1.0)
                {
                    syncPhase = wrapPhase (syncPhase);
                    phase = 0.0;
                    continue;
                }
            }

            phase -= phase >= 1.0 ? 1.0 : 0.0;
        }
    }

    // Splits the unison stack among the render paths. A voice must be rendered by one path per
    // block, since each path moves its phases on.
    template <int region, bool withFm, bool formant, bool selfSync>
    void renderAll (float* left, float* right, int count, double phaseIncrement, const OscillatorSettings& settings,
                    const float* fm, float fmDepth, double syncIncrement) noexcept
    {
        const float h = std::clamp (settings.shape, 0.0f, 1.0f);
        // Three times the distance from the region's start, so the morph runs from 0 to about 1
        // across each third: shape 0.5 in region 1 gives 3 * (0.5 - 0.3333) = 0.5.
        const float morph = region == 0 ? 3.0f * h : (region == 1 ? 3.0f * (h - kThird) : 3.0f * (h - kTwoThirds));
        const auto width = static_cast<double> (settings.pulseWidth);
        const float k = settings.syncSemitones;
        const int n = unisonCount (settings);
        // Taken once per block; the returned voices serve all paths below.
        const auto* voices = unisonVoices.update (settings);
        // Asked at run time, because the eight-sample paths need instructions that not every
        // processor has.
        const bool wide = wideLanes::available();

        // Formant stacks are kept out, as their phase bend exists in renderSamples() alone.
        if constexpr (! selfSync && ! formant)
        {
            // A lone lane steps faster on its own: its chain then has no select in it.
            if (n > 1)
            {
                if (wide)
                    renderPlain<region, withFm, true> (left, right, count, phaseIncrement, settings, voices, n, morph, width, fm, fmDepth);
                else
                    renderPlain<region, withFm, false> (left, right, count, phaseIncrement, settings, voices, n, morph, width, fm, fmDepth);
                return;
            }
        }

        for (int i = 0; i < n; ++i)
        {
            if constexpr (selfSync && ! formant)
            {
                // Under sync two lanes or more left run four to a group; a lone last lane runs
                // below. The plain lane runs its samples side by side instead, which is as fast.
                if (i + 1 < n)
                {
                    // The group's size less one, because the loop adds one itself. With six voices
                    // the groups start at 0 and 4; with five, voice 4 is alone and falls through.
                    i += renderGroup<region, withFm, selfSync> (i, n, voices, left, right, count, phaseIncrement, settings,
                                                                morph, width, fm, fmDepth, syncIncrement, wide) - 1;
                    continue;
                }
            }

            const auto& unison = voices[i];
            const auto u = phaseIncrement * unison.ratio;
            const auto v = k > 0.01f ? u * std::exp2 (static_cast<double> (k) / 12.0) : u;
            // Has a use under sync only; the plain loops take it but do not read it.
            const auto master = syncIncrement > 0.0 ? syncIncrement : u;
            const int level = Wavetable::mipLevelFor (v);
            const float* sine = tables[kSineTable].frame (level, 0);
            const float* tri = tables[kTriTable].frame (level, 0);
            const float* saw = tables[kSawTable].frame (level, 0);

            // Worked on in locals and stored back after the last sample, once both loops below
            // have moved them.
            auto phase = phases[i];
            auto syncPhase = syncPhases[i];
            const auto offset = static_cast<double> (settings.phase) + unison.phaseOffset;
            // Stays 0 for formant lanes, so renderSamples() then takes the whole block.
            int j = 0;

            if constexpr (! formant)
            {
                const float *termsA, *termsB;
                // The terms serve the eight-sample path; renderFours() reads the frames directly.
                regionTerms<region> (level, termsA, termsB);
                j = wide ? renderEights<region, withFm, selfSync> (phase, syncPhase, master, sine, tri, saw, termsA, termsB, morph, width, unison,
                                                                   v, offset, left, right, count, fm, fmDepth)
                         : renderFours<region, withFm, selfSync> (phase, syncPhase, master, sine, tri, saw, morph, width, unison,
                                                                  v, offset, left, right, count, fm, fmDepth);
            }

            // Takes over at sample j with the phases the block loop left, and has nothing to do
            // when j equals count.
            renderSamples<region, withFm, formant, selfSync> (phase, syncPhase, master, sine, tri, saw, morph, width, unison, v,
                                                               offset, left, right, j, count, fm, fmDepth);

            phases[i] = phase;
            syncPhases[i] = syncPhase;
        }
    }
};
} // namespace tesk
