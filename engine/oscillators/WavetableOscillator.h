/*
 * Renders a unison stack of wavetable voices into a stereo pair, a sub-block at a time. The outer
 * calls turn runtime settings into template arguments layer by layer: cubic or linear read, then
 * warp mode, then FM and formant spread. Without oscillator sync the voices mostly run in groups
 * of four from a cached set-up; with sync they run one by one, because each may restart in
 * mid-block. Phases live in the struct and carry over from call to call, so every path loads them
 * first and stores them back last. The table has to be set before a call has any effect.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "engine/oscillators/FrameRead.h"
#include "engine/oscillators/OscillatorSettings.h"
#include "engine/oscillators/Unison.h"
#include "engine/oscillators/Wavetable.h"
#include "engine/oscillators/WavetableLanes.h"
#include "engine/oscillators/WavetableSineBend.h"
#include "engine/oscillators/WavetableWarpBend.h"

namespace tesk
{
// Scans the frames of a band-limited table, with the phase bent by one of eight warp modes.
// Every choice that holds for a whole sub-block (warp mode, read, FM, sync, formant spread) is
// a template argument, so each inner loop carries only the arithmetic of its own case.
struct WavetableOscillator
{
    // While this is null or the table is empty, render, renderSync and advance return at once,
    // leaving buffers and phases as they were.
    const Wavetable* table = nullptr;
    // One running phase per voice in cycles, without the start phase or the unison phase offset:
    // those are added at each read, so changing them moves the read point without disturbing the
    // phase that accumulates.
    double phases[kMaxUnison] {};
    // Each voice's own copy of the sync master's phase. It steps only while syncIncrement is above
    // zero; the grouped paths neither read nor write it.
    double syncPhases[kMaxUnison] {};
    // Turns the settings into per-voice ratios, gains and offsets. update() comes before
    // revision() is read, since laneGroups uses the revision to tell whether the voices it was
    // built from still hold.
    UnisonVoices unisonVoices;

    // A null fmInput selects the code without FM, a null siblingInput counts as silence, and a
    // syncIncrement of zero or less means no sync. With FM or a sibling, the buffer needs count
    // samples.
    void render (float* left, float* right, int count, double phaseIncrement, const OscillatorSettings& settings,
                 const float* fmInput, float fmDepth, double syncIncrement, const float* siblingInput) noexcept;

    // The "Sync" warp: a hard-synced copy of the frame at 1 to 8 times the note frequency.
    void renderSync (float* left, float* right, int count, double phaseIncrement, const OscillatorSettings& settings,
                     const float* fmInput, float fmDepth, double syncIncrement) noexcept;

    // Steps the phases on as render() would over count samples, reading nothing: for a voice
    // whose output is not heard but whose phases a later note carries on from.
    void advance (int count, double phaseIncrement, const OscillatorSettings& settings, double syncIncrement) noexcept
    {
        if (table == nullptr || table->isEmpty())
            return;

        const int n = unisonCount (settings);
        const auto* voices = unisonVoices.update (settings);

        // Voices from n upwards keep the phases they had.
        for (int i = 0; i < n; ++i)
        {
            const auto u = phaseIncrement * voices[i].ratio;
            auto phase = phases[i];
            auto syncPhase = syncPhases[i];

            // Steps sample by sample instead of adding count * u in one go, because a sync restart
            // can fall on any sample, and because repeated rounding then follows the same course
            // as in the one-lane render loop.
            if (syncIncrement > 0.0)
                for (int j = 0; j < count; ++j)
                    advanceWithSync<true> (phase, syncPhase, u, syncIncrement);
            else
                for (int j = 0; j < count; ++j)
                    phase = advancePhase (phase, u);

            phases[i] = phase;
            syncPhases[i] = syncPhase;
        }
    }

    //==============================================================================
    // One voice's frames and gains for the sub-block.
    struct Lane
    {
        const float* frameA;
        const float* frameB;
        // Share of frame B in the blend, from 0 up to but not including 1.
        float weight;
        // Phase step per sample in cycles at the voice's own pitch, even where the mip level was
        // chosen for a multiple of it, as the Sync warp does.
        double increment;
        UnisonVoice unison;
        const float* termsA = nullptr; // frame A's cubic terms, where the table has them
        const float* termsB = nullptr; // and frame B's
    };

    static Lane laneFor (const Wavetable& tableToRead, int level, double increment, const UnisonVoice& unison,
                         float tablePosition) noexcept
    {
        // Needs at least one frame, since std::clamp requires its low bound not to exceed its high
        // one; the callers' isEmpty check comes first. With 5 frames and a position of 0.6 the
        // scan lands at 4 * 0.6 = 2.4: frames 2 and 3 with weight 0.4. A unison offset that pushes
        // the sum past 1 is held at the last frame.
        const int frames = tableToRead.frameCount;
        const float position = frames > 1
                                   ? static_cast<float> (frames - 1) * std::clamp (tablePosition + unison.tableOffset, 0.0f, 1.0f)
                                   : 0.0f;
        const int f0 = std::clamp (static_cast<int> (position), 0, frames - 1);
        // At the last frame there is no next one, so f1 repeats f0. The weight is 0 there as well,
        // so the end of the scan reads a single frame.
        const int f1 = std::min (f0 + 1, frames - 1);
        const auto weight = position - static_cast<float> (f0);
        // On a frame exactly (table position 0 above all) the blend would add an exact zero:
        // the next frame is not read at all.
        const auto* frameA = tableToRead.frame (level, f0);
        const auto* termsA = tableToRead.cubicTerms (level, f0);
        // Giving both pointers the same value is also the signal to the callers: renderAll and
        // make() compare frameA with frameB to decide whether a blend is needed.
        return { frameA, weight == 0.0f ? frameA : tableToRead.frame (level, f1), weight, increment, unison,
                 termsA, weight == 0.0f ? termsA : tableToRead.cubicTerms (level, f1) };
    }

    template <int warp>
    static double warpPhase (double phi, double a, float sibling) noexcept
    {
        constexpr double twoPi = 6.283185307179586;

        // Warp 1 has slope 1 + a * cos (2 pi phi), which stays at or above zero for a up to 1, so
        // the read slows down but never turns back. Warp 2 multiplies by a whole number from 1 to
        // 8 (a = 0.5 gives round (3.5) + 1 = 5), so the cycle still closes where phi wraps. Warp 4
        // swings twice per cycle, and above a of about 0.44 it reads backwards in places.
        if constexpr (warp == 1)
            phi += a * std::sin (twoPi * phi) / twoPi;
        else if constexpr (warp == 2)
            phi *= std::round (7.0 * a) + 1.0;
        else if constexpr (warp == 3)
        {
            // Moves the point where half the frame has been read from 0.5 to c, which runs from
            // 0.5 to 0.95. At a = 1, phi = 0.475 reads at 0.25 and phi = 0.95 at 0.5. As c reaches
            // neither 0 nor 1, both divisions are defined.
            const double c = 0.5 + 0.45 * a;
            phi = phi < c ? 0.5 * phi / c : 0.5 + 0.5 * (phi - c) / (1.0 - c);
        }
        else if constexpr (warp == 4)
            phi += 0.18 * a * std::sin (2.0 * twoPi * phi);
        else if constexpr (warp == 5)
        {
            // m is a triangle that rises to 1 at phi = 0.5 and falls back, so a = 1 plays the
            // frame forwards and then backwards. Halfway, at a = 0.5 and phi = 0.75, m is 0.5 and
            // the read moves to 0.625.
            const double m = phi < 0.5 ? 2.0 * phi : 2.0 - 2.0 * phi;
            phi += a * (m - phi);
        }
        else if constexpr (warp == 6)
        {
            // Holds the phase in 4 to 64 equal steps. With 4 steps, phi = 0.3 gives floor (1.2) /
            // 4 = 0.25.
            const double steps = std::round (60.0 * a) + 4.0;
            phi = std::floor (steps * phi) / steps;
        }
        else if constexpr (warp == 7)
        {
            // A sibling sample of exactly zero falls back to the voice's own sine, and this is
            // decided per sample. A missing sibling arrives here as 0 and takes the same way.
            const double v = sibling == 0.0f ? std::sin (twoPi * phi) : static_cast<double> (sibling);
            phi += 0.25 * a * v;
        }

        // The bends can leave the 0 to 1 range: warp 2 goes up to 8 cycles, and warp 7 goes below
        // zero with a negative sibling. The table read that follows needs a position inside one
        // frame.
        if constexpr (warp != 0)
            phi = wrapPhase (phi);

        return phi;
    }

    // Steps 1 to 3 of the per-sample read phase, shared with the analog oscillator.
    template <bool withFm, bool formant>
    static double readPhase (double base, float fm, float fmDepth, float formantDepth) noexcept
    {
        // The accumulated phase and the offsets may add up to more than one cycle, so the sum is
        // wrapped before anything bends it.
        auto phi = wrapPhase (base);

        // FM shifts the read point for this sample alone, with fmDepth in cycles, and never enters
        // the stored phase. It comes before the formant spread, whose sine is therefore taken at
        // the modulated phase.
        if constexpr (withFm)
            phi = wrapPhase (phi + static_cast<double> (fmDepth * fm));

        if constexpr (formant)
            phi = formantBend (phi, formantDepth);

        return phi;
    }

    // Step 3, the formant spread. A lane at depth 0 (the centre voice) adds an exact zero to a
    // wrapped phase, so it takes no sine.
    static double formantBend (double phi, float formantDepth) noexcept
    {
        // Wraps here too, so that both ways out return a wrapped phase.
        if (formantDepth == 0.0f)
            return wrapPhase (phi);

        // At depth 0.1 and phi = 0.25 the sine is 1 and the read moves to 0.35.
        return wrapPhase (phi + static_cast<double> (formantDepth) * std::sin (6.283185307179586 * phi));
    }

    // The lane's phase steps on; under sync it restarts whenever the master's phase wraps.
    template <bool withSync>
    static void advanceWithSync (double& phase, double& syncPhase, double increment, double syncIncrement) noexcept
    {
        // The ordinary step comes first, so that a sync restart on the same sample overrides it.
        phase = advancePhase (phase, increment);

        if constexpr (withSync)
        {
            // The voice restarts at exactly 0, while the master's copy keeps its fraction so that
            // its period does not drift: 0.95 + 0.1 = 1.05 sets phase to 0 and syncPhase to 0.05.
            // As offsets are added at the read, the voice resumes from its own start offset.
            syncPhase += syncIncrement;
            if (syncPhase >= 1.0)
            {
                phase = 0.0;
                syncPhase = wrapPhase (syncPhase);
            }
        }
        else
        {
            static_cast<void> (syncPhase);
            static_cast<void> (syncIncrement);
        }
    }

    // With both frames the same the blend would add an exact zero, so blend = false reads once.
    template <int warp, FrameRead mode, bool withFm, bool formant, bool withSync, bool blend>
    void renderLane (int i, const Lane& lane, float* left, float* right, int count, double phaseOffset, const float* fm,
                     float fmDepth, double syncIncrement, double warpAmount, const float* sibling) noexcept
    {
        // The loop works on local copies, which must be stored back after it; otherwise the next
        // sub-block would start again from the old phase.
        auto phase = phases[i];
        auto syncPhase = syncPhases[i];
        // Fixed for the sub-block, so the settings' start phase and the voice's own offset are
        // summed once.
        const auto offset = phaseOffset + lane.unison.phaseOffset;
        constexpr double frameSize = Wavetable::kFrameSize;

        for (int j = 0; j < count; ++j)
        {
            // fm is indexed only when withFm is true, which is why a null pointer may be passed
            // otherwise.
            auto phi = readPhase<withFm, formant> (offset + phase, withFm ? fm[j] : 0.0f, fmDepth, lane.unison.formantDepth);
            // The warp acts last, on a phase that FM and the formant spread have already moved.
            // The grouped path's bend keeps the same order, so both sound alike.
            phi = warpPhase<warp> (phi, warpAmount, sibling != nullptr ? sibling[j] : 0.0f);

            float y;
            // The wrapped phase times the frame size gives a fractional sample position within the
            // frame.
            if constexpr (blend)
                y = readBetweenFrames<mode> (lane.frameA, lane.frameB, lane.weight, phi * frameSize);
            else
                y = readFrame<mode> (lane.frameA, phi * frameSize);

            // Adds to what the buffers hold, so that voices sum. A caller who wants this
            // oscillator alone has to clear them first.
            left[j] += y * lane.unison.leftGain;
            right[j] += y * lane.unison.rightGain;

            // Steps after the read, so the first sample uses the stored phase as it stands.
            advanceWithSync<withSync> (phase, syncPhase, lane.increment, syncIncrement);
        }

        phases[i] = phase;
        syncPhases[i] = syncPhase;
    }

    // One voice of the Sync warp under oscillator sync or formant spread. It reads two copies, at
    // m and t times the note frequency, and crossfades by d. laneM and laneT come from the same
    // unison voice and differ in mip level, so gains, offset and increment are taken from laneM
    // alone.
    template <FrameRead mode, bool withFm, bool formant, bool withSync>
    void renderLaneSync (int i, const Lane& laneM, const Lane& laneT, double m, double t, float d, float* left,
                         float* right, int count, double phaseOffset, const float* fm, float fmDepth,
                         double syncIncrement) noexcept
    {
        auto phase = phases[i];
        auto syncPhase = syncPhases[i];
        const auto offset = phaseOffset + laneM.unison.phaseOffset;
        constexpr double frameSize = Wavetable::kFrameSize;

        for (int j = 0; j < count; ++j)
        {
            const auto phi = readPhase<withFm, formant> (offset + phase, withFm ? fm[j] : 0.0f, fmDepth,
                                                         laneM.unison.formantDepth);
            // Both copies derive from one phi, so they stay locked to the note. With m = 2 and t =
            // 3, phi = 0.3 reads at 0.6 and 0.9. Because m and t are whole numbers, both copies
            // complete a cycle exactly when phi wraps.
            const auto psiM = wrapPhase (phi * m);
            const auto psiT = wrapPhase (phi * t);
            const float yM = readBetweenFrames<mode> (laneM.frameA, laneM.frameB, laneM.weight, psiM * frameSize);
            const float yT = readBetweenFrames<mode> (laneT.frameA, laneT.frameB, laneT.weight, psiT * frameSize);
            // With d = 0 the second read adds an exact zero.
            const float y = yM + (yT - yM) * d;

            left[j] += y * laneM.unison.leftGain;
            right[j] += y * laneM.unison.rightGain;

            // Moves at the note's own pitch; the multiples are applied to phi at the read and must
            // not be counted in here again.
            advanceWithSync<withSync> (phase, syncPhase, laneM.increment, syncIncrement);
        }

        phases[i] = phase;
        syncPhases[i] = syncPhase;
    }

    template <int warp, FrameRead mode, bool withFm, bool formant>
    void renderAll (float* left, float* right, int count, double phaseIncrement, const OscillatorSettings& settings,
                    const float* fm, float fmDepth, double syncIncrement, double warpAmount, const float* sibling) noexcept
    {
        // The voices have to be updated before renderLaneGroups runs, since it compares
        // unisonVoices.revision() with the revision its cached groups were made from.
        const int n = unisonCount (settings);
        const auto* voices = unisonVoices.update (settings);

        // Without sync, no lane's phase can jump in mid-block, so four lanes can step together.
        // Under sync the code falls through to the one-lane loop below.
        if (syncIncrement <= 0.0)
        {
            // An unbent phase takes the Straight form, the one case that has a special path for a
            // lone lane's samples and does not call a bend at all.
            if constexpr (warp == 0 && ! formant)
            {
                static_cast<void> (warpAmount);
                static_cast<void> (sibling);
                renderLaneGroups<mode, withFm> (n, voices, left, right, count, phaseIncrement, settings, fm, fmDepth,
                                                WavetableLanes::Straight {});
            }
            else if constexpr ((warp == 3 || warp == 5 || warp == 6) && ! formant)
            {
                // These three bends need no sine and nothing from the lane or the sibling, so the
                // warp amount is all they carry.
                renderLaneGroups<mode, withFm> (n, voices, left, right, count, phaseIncrement, settings, fm, fmDepth,
                                                WarpBend<warp> { {}, warpAmount });
            }
            else
            {
                // The bend runs lane by lane as in the one-lane loop; the reads four lanes at once.
                const auto bend = [warpAmount, sibling, this] (double phi, int lane, int j, int group) {
                    if constexpr (formant)
                    {
                        // The formant spread comes before the warp, as it does when readPhase is
                        // followed by warpPhase.
                        phi = formantBend (phi, laneGroups.groups[group].formantDepth[lane]);
                    }
                    else
                    {
                        static_cast<void> (lane);
                        static_cast<void> (group);
                    }

                    return warpPhase<warp> (phi, warpAmount, sibling != nullptr ? sibling[j] : 0.0f);
                };
                // Bends whose sine comes last read through the polynomial that stands in for it.
                constexpr int sine = (warp == 1 || warp == 4 || warp == 7) && ! formant ? warp
                                     : (warp == 0 && formant)                         ? 0
                                                                                       : kNoSine;
                // Warp 2, and any warp combined with the formant spread, arrive with kNoSine and
                // have their bend called for each lane and sample.
                renderLaneGroups<mode, withFm, decltype (bend), sine> (n, voices, left, right, count, phaseIncrement,
                                                                       settings, fm, fmDepth, bend, warpAmount, sibling);
            }
            return;
        }

        // Lane set-ups are made afresh here in each sub-block; the cached groups are neither used
        // nor changed.
        for (int i = 0; i < n; ++i)
        {
            const auto& unison = voices[i];
            const auto u = phaseIncrement * unison.ratio;
            // The mip level follows the detuned increment, not the note's, so two unison voices of
            // one note may read different levels.
            const auto lane = laneFor (*table, Wavetable::mipLevelFor (u), u, unison, settings.tablePosition);

            const bool blend = lane.frameA != lane.frameB;

            if (syncIncrement > 0.0)
            {
                if (blend)
                    renderLane<warp, mode, withFm, formant, true, true> (i, lane, left, right, count, settings.phase, fm,
                                                                         fmDepth, syncIncrement, warpAmount, sibling);
                else
                    renderLane<warp, mode, withFm, formant, true, false> (i, lane, left, right, count, settings.phase, fm,
                                                                          fmDepth, syncIncrement, warpAmount, sibling);
            }
            else
            {
                if (blend)
                    renderLane<warp, mode, withFm, formant, false, true> (i, lane, left, right, count, settings.phase, fm,
                                                                          fmDepth, syncIncrement, warpAmount, sibling);
                else
                    renderLane<warp, mode, withFm, formant, false, false> (i, lane, left, right, count, settings.phase, fm,
                                                                           fmDepth, syncIncrement, warpAmount, sibling);
            }
        }
    }

    // The plain read's lanes in groups of four, kept from one sub-block to the next while what
    // they are made of holds: a held note then pays no mip choice or frame blend set-up.
    struct LaneGroups
    {
        // The division drops any remainder, so kMaxUnison has to be a multiple of the lane width
        // for the last voices to have a group.
        static constexpr int kGroups = kMaxUnison / WavetableLanes::kWidth;

        WavetableLanes groups[kGroups] {};
        // True when at least one lane of the group lies between two frames; the whole group then
        // takes the blending read.
        bool blend[kGroups] {};
        // The storage each lane's frames point into: a table built later in the same place with the
        // same frame count gives the same pointers, any other table makes the groups again.
        const float* levelData[kMaxUnison] {};
        // Mip level of each lane, used to index the table's mips when checking levelData.
        int level[kMaxUnison] {};
        // Each lane's level's increment bounds (mipLevelBounds), so that a retune checks the level
        // with two compares.
        double levelLow[kMaxUnison] {};
        // A level covers increments above its low bound and up to and including its high bound.
        // Both start at 0, where no increment passes, so a lane that was never made goes to the
        // full level search.
        double levelHigh[kMaxUnison] {};
        // Kept for its address: together with frameCount, termsData and levelData it tells whether
        // the groups still belong to the table in use.
        const Wavetable* table = nullptr;
        const float* termsData = nullptr; // the same for the table's cubic terms
        int frameCount = 0;
        int lanes = 0; // none kept
        double phaseIncrement = 0.0;
        float tablePosition = 0.0f;
        float phase = 0.0f;
        // Stands in for comparing the voices one by one: while the revision matches, their gains,
        // ratios and offsets are taken as unchanged.
        unsigned unisonRevision = 0;

        // A NaN setting never matches, so it is made afresh each time as before.
        bool holdFor (const Wavetable& t, int n, double increment, const OscillatorSettings& settings,
                      unsigned revision) const noexcept
        {
            // lanes == n is what makes the loop below valid, since level and levelData are filled
            // only for lanes that make() has built.
            if (! (lanes == n && table == &t && frameCount == t.frameCount && termsData == t.terms.data()
                   && phaseIncrement == increment && tablePosition == settings.tablePosition && phase == settings.phase
                   && unisonRevision == revision))
                return false;

            // Catches a table rebuilt inside the same object: its address is unchanged, but a
            // level whose storage moved gives another pointer.
            for (int i = 0; i < n; ++i)
                if (t.mips[static_cast<size_t> (level[i])].data() != levelData[i])
                    return false;

            return true;
        }

        // A pitch that moved while the rest held changes the increments alone, as long as every
        // lane keeps its mip level; otherwise make() builds the groups.
        bool retune (const Wavetable& t, const UnisonVoice* voices, int n, double increment,
                     const OscillatorSettings& settings, unsigned revision) noexcept
        {
            constexpr int width = WavetableLanes::kWidth;

            // The same test as in holdFor without phaseIncrement, which is the one thing allowed
            // to differ here.
            if (! (lanes == n && table == &t && frameCount == t.frameCount && termsData == t.terms.data()
                   && tablePosition == settings.tablePosition && phase == settings.phase && unisonRevision == revision))
                return false;

            // Increments are gathered here first and written only once every lane has passed. A
            // refusal therefore leaves the groups untouched, and make() can still reuse their
            // frames.
            double u[kMaxUnison];

            for (int i = 0; i < n; ++i)
            {
                u[i] = increment * voices[i].ratio;

                // With bounds of 0.01 and 0.02, a lane moving from 0.015 to 0.018 keeps its level,
                // while 0.021 sends the whole set to make(). The test is written as a negated
                // match so that a NaN increment fails it too.
                if (! (u[i] > levelLow[i] && u[i] <= levelHigh[i])
                    || t.mips[static_cast<size_t> (level[i])].data() != levelData[i])
                    return false;
            }

            // Lanes past the last one repeat it; a loop of the whole width is a few stores, where
            // one of the active lanes alone became a call to memcpy.
            for (int first = 0, index = 0; first < n; first += width, ++index)
            {
                auto& group = groups[index];

                // With 6 voices the second group has 2 active lanes and takes the increments of
                // voices 4, 5, 5 and 5.
                for (int g = 0; g < width; ++g)
                    group.increment[g] = u[first + std::min (g, group.active - 1)];
            }

            // Recorded so that holdFor matches in the next sub-block if the pitch then stays put.
            phaseIncrement = increment;
            return true;
        }

        // Rebuilds the groups while keeping whatever frames still apply. Gains, increments and
        // offsets are rewritten in each case; frame pointers and weights are redone just for lanes
        // whose level or source changed. The start phase is left out of the sameFrames test
        // because it affects only the offset.
        void make (const Wavetable& t, const UnisonVoice* voices, int n, double increment,
                   const OscillatorSettings& settings, unsigned revision) noexcept
        {
            constexpr int width = WavetableLanes::kWidth;

            // A pitch that moved (the drift walk moves it every sub-block) leaves a lane's frames
            // as they were while its mip level holds: they follow from the table, the level, the
            // table position and the unison voice alone.
            bool sameFrames = lanes == n && table == &t && frameCount == t.frameCount && termsData == t.terms.data()
                              && tablePosition == settings.tablePosition && unisonRevision == revision;

            // Runs only when lanes == n already holds, so every level[i] read here was set by an
            // earlier make().
            for (int i = 0; sameFrames && i < n; ++i)
                sameFrames = t.mips[static_cast<size_t> (level[i])].data() == levelData[i];

            // Lanes at one level and one table offset (all of them but under the "Table" spread)
            // read the same frames: the last one made serves the next.
            Lane made {};
            // No real level is -1, so the first lane that needs frames always calls laneFor.
            int madeLevel = -1;
            std::uint32_t madeOffset = 0;

            for (int first = 0, index = 0; first < n; first += width, ++index)
            {
                auto& group = groups[index];
                // Six voices give one group with 4 active lanes and one with 2.
                group.active = std::min (width, n - first);
                bool groupBlends = false;

                for (int g = 0; g < group.active; ++g)
                {
                    const int i = first + g;
                    const auto& unison = voices[i];
                    const auto u = increment * unison.ratio;
                    // A lane's bounds are those of its level whatever the table: inside them the
                    // level holds without the search.
                    const int mip = u > levelLow[i] && u <= levelHigh[i] ? level[i] : Wavetable::mipLevelFor (u);

                    // A lane that passes keeps the frame pointers, weight, terms, level and bounds
                    // from the last make().
                    if (! (sameFrames && mip == level[i]))
                    {
                        std::uint32_t offset;
                        // Compares the offset's bits instead of its value, so even a NaN matches
                        // itself. Zeros of opposite sign count as different, which costs one more
                        // laneFor and changes nothing in the result.
                        std::memcpy (&offset, &unison.tableOffset, sizeof (offset));

                        if (mip != madeLevel || offset != madeOffset)
                        {
                            // made may be shared by several lanes, but its increment and unison
                            // belong to the lane it was made for. Only frames, weight and terms
                            // may be copied from it; everything else must come from the lane's own
                            // voice below.
                            made = laneFor (t, mip, u, unison, settings.tablePosition);
                            madeLevel = mip;
                            madeOffset = offset;
                        }

                        const auto& lane = made;
                        group.frameA[g] = lane.frameA;
                        group.frameB[g] = lane.frameB;
                        group.weight[g] = lane.weight;
                        group.termsA[g] = lane.termsA;
                        group.termsB[g] = lane.termsB;
                        level[i] = mip;
                        // Level, bounds and levelData have to change together: holdFor, retune and
                        // the level choice above rely on all of them describing the same lane
                        // set-up.
                        Wavetable::mipLevelBounds (mip, levelLow[i], levelHigh[i]);
                        levelData[i] = t.mips[static_cast<size_t> (mip)].data();
                    }

                    group.leftGain[g] = unison.leftGain;
                    group.rightGain[g] = unison.rightGain;
                    group.increment[g] = u;
                    // Start phase and unison offset are summed here, so a change of settings.phase
                    // has to reach make(); both holdFor and retune refuse when it differs.
                    group.offset[g] = static_cast<double> (settings.phase) + unison.phaseOffset;
                    group.formantDepth[g] = unison.formantDepth;
                    // Looks at the group's own pointers, so lanes that kept their frames count as
                    // well.
                    groupBlends = groupBlends || group.frameA[g] != group.frameB[g];
                }

                // Lanes past the last one repeat it and are never added in.
                for (int g = group.active; g < width; ++g)
                {
                    // The four-lane read loads from all four slots, so the spare ones need valid
                    // frame pointers too.
                    const int last = group.active - 1;
                    group.frameA[g] = group.frameA[last];
                    group.frameB[g] = group.frameB[last];
                    group.weight[g] = group.weight[last];
                    group.termsA[g] = group.termsA[last];
                    group.termsB[g] = group.termsB[last];
                    group.leftGain[g] = group.leftGain[last];
                    group.rightGain[g] = group.rightGain[last];
                    group.increment[g] = group.increment[last];
                    group.offset[g] = group.offset[last];
                    group.formantDepth[g] = group.formantDepth[last];
                }

                blend[index] = groupBlends;
            }

            // The keys are written last, because the sameFrames test at the top has to see those
            // of the previous build.
            table = &t;
            frameCount = t.frameCount;
            termsData = t.terms.data();
            lanes = n;
            phaseIncrement = increment;
            tablePosition = settings.tablePosition;
            phase = settings.phase;
            unisonRevision = revision;
        }
    };

    // Serves the grouped read without sync alone. It persists between calls, and renderLaneGroups
    // checks it against the current table and settings before each use.
    LaneGroups laneGroups;

    // The read without sync, four lanes at a time. A bend other than Straight, called as
    // bend (phi, lane, sample, group), warps the read phases; those groups take the four-float
    // form whatever the processor has, a lone lane among them too, unless the bend takes whole
    // runs of samples (renderRuns).
    static constexpr int kNoSine = -1;

    // The bend of one group through SineBend: sine is the warp (1, 4 or 7), or 0 for the formant
    // spread alone. Each takes the very products of warpPhase and formantBend.
    template <int sine, typename Exact>
    static auto sineBendFor (const WavetableLanes& group, const Exact& exact, double warpAmount, const float* sibling) noexcept
    {
        constexpr double twoPi = 6.283185307179586;
        double scale[WavetableLanes::kWidth];

        // Fills all four slots, spare lanes included, since their formant depths were repeated by
        // make().
        for (int g = 0; g < WavetableLanes::kWidth; ++g)
        {
            // Warp 1 passes the bare amount, as its division by twoPi is asked for by the flag
            // given to makeSineBend; the factors 0.18 and 0.25 must stay equal to those in
            // warpPhase.
            if constexpr (sine == 1)
                scale[g] = warpAmount;
            else if constexpr (sine == 4)
                scale[g] = 0.18 * warpAmount;
            else if constexpr (sine == 7)
                scale[g] = 0.25 * warpAmount;
            else
                scale[g] = static_cast<double> (group.formantDepth[g]);
        }

        // The Mirror warp reads the sibling oscillator instead wherever it is not silent.
        const auto sineAt = [sibling] (int j) { return sine != 7 || sibling == nullptr || sibling[j] == 0.0f; };
        // Warp 4 completes two sine turns per cycle, hence the doubled frequency. The exact bend
        // goes along for samples where sineAt answers false, since the sibling's value takes the
        // place of the sine there.
        return makeSineBend<sine == 1> (sine == 4 ? 2.0 * twoPi : twoPi, scale, exact, sineAt);
    }

    // One group under a bend that takes whole runs of samples, read eight samples at a time
    // where the processor has the eight-float form.
    template <FrameRead mode, bool withFm, typename RunBend>
    static void renderRuns (const WavetableLanes& group, bool blend, double* groupPhases, float* left, float* right,
                            int count, const float* fm, float fmDepth, const RunBend& bend) noexcept
    {
        // Asked at run time, because one build may run on processors with and without the wide
        // form.
        const bool wide = wideLanes::available();

        // Resolved at compile time, so a bend without a lone-lane form never has to compile
        // against renderLoneBentWide.
        if constexpr (RunBend::kBendsLone)
        {
            if (wide && group.active == 1)
            {
                if (blend)
                    group.template renderLoneBentWide<mode, withFm, true> (groupPhases[0], left, right, count, fm,
                                                                           fmDepth, bend);
                else
                    group.template renderLoneBentWide<mode, withFm, false> (groupPhases[0], left, right, count, fm,
                                                                            fmDepth, bend);
                return;
            }
        }

        // blend is constant for the group, so it is settled here as a template argument and the
        // sample loops do not test it.
        if (wide && blend)
            group.template renderBentWide<mode, withFm, true> (groupPhases, left, right, count, fm, fmDepth, bend);
        else if (wide)
            group.template renderBentWide<mode, withFm, false> (groupPhases, left, right, count, fm, fmDepth, bend);
        else if (blend)
            group.template render<mode, withFm, true> (groupPhases, left, right, count, fm, fmDepth, bend);
        else
            group.template render<mode, withFm, false> (groupPhases, left, right, count, fm, fmDepth, bend);
    }

    // voices: what unisonVoices.update gave for these settings in this sub-block.
    template <FrameRead mode, bool withFm, typename Bend, int sine = kNoSine>
    void renderLaneGroups (int n, const UnisonVoice* voices, float* left, float* right, int count, double phaseIncrement,
                           const OscillatorSettings& settings, const float* fm, float fmDepth, const Bend& bend,
                           double warpAmount = 0.0, const float* sibling = nullptr) noexcept
    {
        constexpr int width = WavetableLanes::kWidth;
        constexpr bool straight = std::is_same_v<Bend, WavetableLanes::Straight>;
        // Concerns the Straight reads alone; bends that take runs of samples ask about the
        // processor again in renderRuns.
        const bool wide = straight && wideLanes::available();
        static_cast<void> (warpAmount);
        static_cast<void> (sibling);

        // Tried from cheapest to dearest: a held note stops at holdFor, a small pitch drift at
        // retune, and anything else rebuilds. Whichever one ends the chain, the groups match this
        // sub-block before they are read.
        if (! laneGroups.holdFor (*table, n, phaseIncrement, settings, unisonVoices.revision())
            && ! laneGroups.retune (*table, voices, n, phaseIncrement, settings, unisonVoices.revision()))
            laneGroups.make (*table, voices, n, phaseIncrement, settings, unisonVoices.revision());

        for (int first = 0, index = 0; first < n; first += width, ++index)
        {
            const auto& group = laneGroups.groups[index];
            const bool blend = laneGroups.blend[index];

            // True for a single voice, or for a last group with one lane left: with n = 5, voices
            // 0 to 3 run as a group and voice 4 alone. No group can follow it, hence the break at
            // the end.
            if (straight && first == n - 1)
            {
                // A lone lane runs its samples side by side instead.
                auto& phase = phases[first];

                // phase refers straight into phases, so the lone forms update the stored value
                // themselves and no copy back is needed.
                if (wide && blend)
                    WavetableLanes::renderOneWide<mode, withFm, true> (phase, group.frameA[0], group.frameB[0],
                                                                       group.termsA[0], group.termsB[0],
                                                                       group.weight[0], group.leftGain[0],
                                                                       group.rightGain[0], group.increment[0],
                                                                       group.offset[0], left, right, count, fm, fmDepth);
                else if (wide)
                    WavetableLanes::renderOneWide<mode, withFm, false> (phase, group.frameA[0], group.frameB[0],
                                                                       group.termsA[0], group.termsB[0],
                                                                        group.weight[0], group.leftGain[0],
                                                                        group.rightGain[0], group.increment[0],
                                                                        group.offset[0], left, right, count, fm, fmDepth);
                else if (blend)
                    WavetableLanes::renderOne<mode, withFm, true> (phase, group.frameA[0], group.frameB[0],
                                                                   group.termsA[0], group.weight[0],
                                                                   group.leftGain[0], group.rightGain[0],
                                                                   group.increment[0], group.offset[0], left, right,
                                                                   count, fm, fmDepth);
                else
                    WavetableLanes::renderOne<mode, withFm, false> (phase, group.frameA[0], group.frameB[0],
                                                                    group.termsA[0], group.weight[0], group.leftGain[0],
                                                                    group.rightGain[0], group.increment[0],
                                                                    group.offset[0], left, right, count, fm, fmDepth);
                break;
            }

            // Works on a copy with the spare slots repeating the last active lane, so that all
            // four step alike without touching the phases of unused voices.
            double groupPhases[width];
            for (int g = 0; g < width; ++g)
                groupPhases[g] = phases[first + std::min (g, group.active - 1)];

            // A lane whose two frames are one adds an exact zero in the blend.
            if constexpr (straight)
            {
                // Same choice as for a lone lane: the processor's form first, then whether the
                // group blends.
                if (wide && blend)
                    group.template renderWide<mode, withFm, true> (groupPhases, left, right, count, fm, fmDepth);
                else if (wide)
                    group.template renderWide<mode, withFm, false> (groupPhases, left, right, count, fm, fmDepth);
                else if (blend)
                    group.template render<mode, withFm, true> (groupPhases, left, right, count, fm, fmDepth);
                else
                    group.template render<mode, withFm, false> (groupPhases, left, right, count, fm, fmDepth);
            }
            else if constexpr (std::is_base_of_v<WavetableLanes::BlockBend, Bend>)
            {
                // A bend that takes whole runs of samples is called as it is.
                renderRuns<mode, withFm> (group, blend, groupPhases, left, right, count, fm, fmDepth, bend);
            }
            else
            {
                // Fixes the group index, so the lane code can call the bend with lane and sample
                // alone while the formant lookup still finds the right group.
                const auto groupBend = [&bend, index] (double phi, int lane, int j) { return bend (phi, lane, j, index); };

                if constexpr (sine != kNoSine)
                {
                    // groupBend is handed on as the exact form beside the sine's scales, so both
                    // describe the same group.
                    renderRuns<mode, withFm> (group, blend, groupPhases, left, right, count, fm, fmDepth,
                                              sineBendFor<sine> (group, groupBend, warpAmount, sibling));
                }
                else if (blend)
                {
                    group.template render<mode, withFm, true> (groupPhases, left, right, count, fm, fmDepth, groupBend);
                }
                else
                {
                    group.template render<mode, withFm, false> (groupPhases, left, right, count, fm, fmDepth, groupBend);
                }
            }

            // Copies back the active lanes only: with 6 voices the second group writes voices 4
            // and 5 and leaves 6 and 7 as they were.
            for (int g = 0; g < group.active; ++g)
                phases[first + g] = groupPhases[g];
        }
    }

    template <int warp, FrameRead mode>
    void dispatchFm (float* left, float* right, int count, double phaseIncrement, const OscillatorSettings& settings,
                     const float* fm, float fmDepth, double syncIncrement, double warpAmount, const float* sibling) noexcept
    {
        // Spread mode 3 is the formant spread. The other modes need nothing in the sample loop, as
        // their effect is already in the voices' ratios, gains and offsets.
        const bool formant = settings.spreadMode == 3;

        // The pointer alone decides: a buffer with fmDepth at 0 still takes the FM loop and adds
        // zero.
        if (fm != nullptr)
        {
            if (formant)
                renderAll<warp, mode, true, true> (left, right, count, phaseIncrement, settings, fm, fmDepth, syncIncrement, warpAmount, sibling);
            else
                renderAll<warp, mode, true, false> (left, right, count, phaseIncrement, settings, fm, fmDepth, syncIncrement, warpAmount, sibling);
        }
        else
        {
            if (formant)
                renderAll<warp, mode, false, true> (left, right, count, phaseIncrement, settings, fm, fmDepth, syncIncrement, warpAmount, sibling);
            else
                renderAll<warp, mode, false, false> (left, right, count, phaseIncrement, settings, fm, fmDepth, syncIncrement, warpAmount, sibling);
        }
    }

    template <FrameRead mode>
    void dispatchWarp (int warp, float* left, float* right, int count, double phaseIncrement,
                       const OscillatorSettings& settings, const float* fm, float fmDepth, double syncIncrement,
                       double warpAmount, const float* sibling) noexcept
    {
        // The last runtime choice of warp: from here on each mode is a separate instantiation, so
        // a new mode needs a case here, a branch in warpPhase and a wider range test in render().
        switch (warp)
        {
            case 1: dispatchFm<1, mode> (left, right, count, phaseIncrement, settings, fm, fmDepth, syncIncrement, warpAmount, sibling); break;
            case 2: dispatchFm<2, mode> (left, right, count, phaseIncrement, settings, fm, fmDepth, syncIncrement, warpAmount, sibling); break;
            case 3: dispatchFm<3, mode> (left, right, count, phaseIncrement, settings, fm, fmDepth, syncIncrement, warpAmount, sibling); break;
            case 4: dispatchFm<4, mode> (left, right, count, phaseIncrement, settings, fm, fmDepth, syncIncrement, warpAmount, sibling); break;
            case 5: dispatchFm<5, mode> (left, right, count, phaseIncrement, settings, fm, fmDepth, syncIncrement, warpAmount, sibling); break;
            case 6: dispatchFm<6, mode> (left, right, count, phaseIncrement, settings, fm, fmDepth, syncIncrement, warpAmount, sibling); break;
            case 7: dispatchFm<7, mode> (left, right, count, phaseIncrement, settings, fm, fmDepth, syncIncrement, warpAmount, sibling); break;
            // Mode 0, and any number without a case of its own, reads with the phase unbent.
            default: dispatchFm<0, mode> (left, right, count, phaseIncrement, settings, fm, fmDepth, syncIncrement, warpAmount, sibling); break;
        }
    }

    template <FrameRead mode, bool withFm, bool formant>
    void renderSyncAll (float* left, float* right, int count, double phaseIncrement, const OscillatorSettings& settings,
                        const float* fm, float fmDepth, double syncIncrement) noexcept
    {
        // Maps the amount to a ratio from 1 to 8 and splits it into two whole multiples: 0.5 gives
        // 4.5, so m = 4, t = 5 and d = 0.5. At full amount the ratio is 8, where t is held at 8
        // and d is 0.
        const double ratio = static_cast<double> (std::clamp (settings.warpAmount, 0.0f, 1.0f)) * 7.0 + 1.0;
        const double m = std::floor (ratio);
        const auto d = static_cast<float> (ratio - m);
        const double t = std::min (m + 1.0, 8.0);
        const int n = unisonCount (settings);
        const auto* voices = unisonVoices.update (settings);

        // The grouped form handles neither phase restarts nor the formant bend, so either of them
        // sends the voices through the one-lane loop.
        if (syncIncrement <= 0.0 && ! formant)
        {
            renderSyncGroups<mode, withFm> (n, voices, left, right, count, phaseIncrement, settings, fm, fmDepth, m, t, d);
            return;
        }

        for (int i = 0; i < n; ++i)
        {
            const auto& unison = voices[i];
            const auto u = phaseIncrement * unison.ratio;
            // The level is chosen for the speed at which the frame is really read, m or t times
            // the pitch, while the lane keeps the plain increment u. Choosing it from u would let
            // through harmonics too high for the faster copy.
            const auto laneM = laneFor (*table, Wavetable::mipLevelFor (u * m), u, unison, settings.tablePosition);
            const auto laneT = laneFor (*table, Wavetable::mipLevelFor (u * t), u, unison, settings.tablePosition);

            if (syncIncrement > 0.0)
                renderLaneSync<mode, withFm, formant, true> (i, laneM, laneT, m, t, d, left, right, count, settings.phase,
                                                             fm, fmDepth, syncIncrement);
            else
                renderLaneSync<mode, withFm, formant, false> (i, laneM, laneT, m, t, d, left, right, count, settings.phase,
                                                              fm, fmDepth, syncIncrement);
        }
    }

    // The "Sync" warp four lanes at a time, when no oscillator sync restarts the phases.
    template <FrameRead mode, bool withFm>
    void renderSyncGroups (int n, const UnisonVoice* voices, float* left, float* right, int count, double phaseIncrement,
                           const OscillatorSettings& settings, const float* fm, float fmDepth, double m, double t,
                           float d) noexcept
    {
        constexpr int width = WavetableLanes::kWidth;

        for (int first = 0; first < n; first += width)
        {
            // Built afresh for each sub-block on the stack; laneGroups is left alone, since its
            // levels are chosen for the plain pitch.
            WavetableLanes atM {}, atT {};
            atM.active = atT.active = std::min (width, n - first);
            double groupPhases[width];

            // Lanes past the last one repeat it and are never added in.
            for (int g = 0; g < width; ++g)
            {
                // Clamping the index makes the spare lanes repeat the last voice in every field,
                // phase included.
                const int i = first + std::min (g, atM.active - 1);
                const auto& unison = voices[i];
                const auto u = phaseIncrement * unison.ratio;
                const auto laneM = laneFor (*table, Wavetable::mipLevelFor (u * m), u, unison, settings.tablePosition);
                const auto laneT = laneFor (*table, Wavetable::mipLevelFor (u * t), u, unison, settings.tablePosition);
                // Both copies share gains, increment, offset and phase, so those go into atM
                // alone; atT supplies just its frames, weights and active count.
                atM.frameA[g] = laneM.frameA;
                atM.frameB[g] = laneM.frameB;
                atM.weight[g] = laneM.weight;
                atT.frameA[g] = laneT.frameA;
                atT.frameB[g] = laneT.frameB;
                atT.weight[g] = laneT.weight;
                atM.leftGain[g] = unison.leftGain;
                atM.rightGain[g] = unison.rightGain;
                atM.increment[g] = u;
                atM.offset[g] = static_cast<double> (settings.phase) + unison.phaseOffset;
                groupPhases[g] = phases[i];
            }

            if (wideLanes::available())
                atM.template renderSyncWide<mode, withFm> (atT, m, t, d, groupPhases, left, right, count, fm, fmDepth);
            else
                atM.template renderSync<mode, withFm> (atT, m, t, d, groupPhases, left, right, count, fm, fmDepth);

            // The repeated lanes' phases are dropped here, as in renderLaneGroups.
            for (int g = 0; g < atM.active; ++g)
                phases[first + g] = groupPhases[g];
        }
    }

    template <FrameRead mode>
    void dispatchSync (float* left, float* right, int count, double phaseIncrement, const OscillatorSettings& settings,
                       const float* fm, float fmDepth, double syncIncrement) noexcept
    {
        // Same spread test as in dispatchFm; the two must agree for a voice to keep its formant
        // bend when the Sync warp is chosen.
        const bool formant = settings.spreadMode == 3;

        if (fm != nullptr)
        {
            if (formant)
                renderSyncAll<mode, true, true> (left, right, count, phaseIncrement, settings, fm, fmDepth, syncIncrement);
            else
                renderSyncAll<mode, true, false> (left, right, count, phaseIncrement, settings, fm, fmDepth, syncIncrement);
        }
        else
        {
            if (formant)
                renderSyncAll<mode, false, true> (left, right, count, phaseIncrement, settings, fm, fmDepth, syncIncrement);
            else
                renderSyncAll<mode, false, false> (left, right, count, phaseIncrement, settings, fm, fmDepth, syncIncrement);
        }
    }
};

inline void WavetableOscillator::render (float* left, float* right, int count, double phaseIncrement,
                                         const OscillatorSettings& settings, const float* fmInput, float fmDepth,
                                         double syncIncrement, const float* siblingInput) noexcept
{
    if (table == nullptr || table->isEmpty())
        return;

    // The one-lane and grouped bends rely on an amount from 0 to 1: the split point of warp 3, for
    // one, would reach 1 and divide by zero a little above that range.
    const auto a = static_cast<double> (std::clamp (settings.warpAmount, 0.0f, 1.0f));
    // An amount of 0 turns the warp off and takes the faster unbent path. This matters to the
    // result for warp 6, which would still hold the phase in 4 steps at 0. A NaN amount fails the
    // comparison and reads unwarped as well.
    const int warp = (settings.warpMode >= 1 && settings.warpMode <= 7 && a > 0.0) ? settings.warpMode : 0;

    if (settings.linearRead)
        dispatchWarp<FrameRead::linear> (warp, left, right, count, phaseIncrement, settings, fmInput, fmDepth, syncIncrement, a, siblingInput);
    else
        dispatchWarp<FrameRead::cubic> (warp, left, right, count, phaseIncrement, settings, fmInput, fmDepth, syncIncrement, a, siblingInput);
}

// Takes the place of render() for a sub-block and steps the same phases, so a voice can change
// between the two without a jump in phase. It does not look at warpMode; choosing this call is
// what selects the Sync warp.
inline void WavetableOscillator::renderSync (float* left, float* right, int count, double phaseIncrement,
                                             const OscillatorSettings& settings, const float* fmInput, float fmDepth,
                                             double syncIncrement) noexcept
{
    if (table == nullptr || table->isEmpty())
        return;

    if (settings.linearRead)
        dispatchSync<FrameRead::linear> (left, right, count, phaseIncrement, settings, fmInput, fmDepth, syncIncrement);
    else
        dispatchSync<FrameRead::cubic> (left, right, count, phaseIncrement, settings, fmInput, fmDepth, syncIncrement);
}
} // namespace tesk
