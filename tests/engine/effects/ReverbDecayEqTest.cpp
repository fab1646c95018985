#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "engine/effects/ReverbStage.h"

namespace tesk::test
{
namespace
{
ReverbDecayEq preparedEq (double rate = 48000.0)
{
    ReverbDecayEq eq;
    eq.prepare (rate);
    return eq;
}

double centreError (const ReverbDecayEq& eq, const ReverbDecayEq::Targets& t, const ReverbDecayEq::Gains& g)
{
    double worst = 0.0;
    for (size_t c = 0; c < t.size(); ++c)
        worst = std::max (worst, std::abs (eq.responseDb (g, 1.0 - eq.centreCos[c]) - t[c]));
    return worst;
}

// The per-pass targets of a line of `passSamples` for the rack's decay times.
ReverbDecayEq::Targets targetsFor (float decay, float damp, double passSamples, double rate = 48000.0)
{
    FxSnapshot fx;
    fx.revDecay = decay;
    fx.revDamp = damp;
    const auto rt = ReverbStage::settingsFor (fx).rt;
    ReverbDecayEq::Targets t {};
    for (size_t b = 0; b < t.size(); ++b)
        t[b] = -60.0 * passSamples / (std::max (static_cast<double> (rt[b]), 0.05) * rate);
    return t;
}
} // namespace

TEST (ReverbDecayEq, EqualTargetsNeedNoShelvesAndTheBroadbandGainCarriesThem)
{
    const auto eq = preparedEq();
    for (const auto target : { -0.05, -3.0, -45.0, -70.0 })
    {
        ReverbDecayEq::Targets t;
        t.fill (target);
        ReverbDecayEq::Gains g {};
        // Below -60 dB the quick fit's limits cannot reach; the full solve's can.
        const auto result = eq.design (t, g, true);
        EXPECT_EQ (result, target < -60.0 ? ReverbDecayEq::solvedFully : ReverbDecayEq::accepted) << target;
        for (size_t k = 0; k < 5; ++k)
            EXPECT_NEAR (g[k], 0.0, 1.0e-9) << target;
        EXPECT_NEAR (g[5], target, 0.01) << target;
        if (target < -60.0)
        {
            EXPECT_EQ (eq.design (t, g, false), ReverbDecayEq::needsFullSolve);
        }
    }
}

TEST (ReverbDecayEq, DesignsMeetTheBandCentresWhereTheyCanAndNeverRing)
{
    // Lines from the shortest in the smallest room to the longest in the largest, over the range.
    // Where neighbouring bands differ by a few dB and no band asks beyond the quick fit's 30 dB,
    // the fit lands on every centre; steeper asks (short decays in long lines) end accepted or
    // fully solved, and even then no band rings or decays slower than the slowest band asked.
    for (const auto rate : { 44100.0, 96000.0 })
    {
        const auto eq = preparedEq (rate);
        for (const auto passMs : { 16.0, 60.0, 262.0 })
            for (const auto decay : { 0.5f, 2.2f, 8.0f, 20.0f })
                for (const auto damp : { 0.0f, 0.4f, 1.0f })
                {
                    const auto t = targetsFor (decay, damp, passMs * 0.001 * rate, rate);
                    ReverbDecayEq::Gains g {};
                    const auto result = eq.design (t, g, true);
                    double steepest = 0.0;
                    for (size_t b = 0; b + 1 < t.size(); ++b)
                        steepest = std::max (steepest, std::abs (t[b] - t[b + 1]));
                    if (steepest < 6.0 && *std::min_element (t.begin(), t.end()) > -29.0)
                    {
                        EXPECT_LT (centreError (eq, t, g), 0.05) << passMs << " ms, decay " << decay << ", damping " << damp;
                    }

                    const auto slowest = *std::max_element (t.begin(), t.end());
                    const auto peaks = eq.bandPeaks (g);
                    for (size_t b = 0; b < peaks.size(); ++b)
                    {
                        ASSERT_LT (peaks[b], 0.0) << passMs << " ms, decay " << decay << ", damping " << damp << ", band " << b;
                        EXPECT_LE (peaks[b], (result == ReverbDecayEq::accepted ? std::max (t[b] / 1.5, slowest) : slowest) + 1.0e-6)
                            << passMs << " ms, decay " << decay << ", damping " << damp << ", band " << b;
                    }
                    // The cheap bound the guard tries first never reads below the true peak.
                    EXPECT_GE (eq.peakBound (g) + 1.0e-9, *std::max_element (peaks.begin(), peaks.end()));
                }
    }
}

TEST (ReverbDecayEq, SteepStepsBetweenBandsAreLimitedUntilTheFullSolve)
{
    // 39 dB between bands 2 and 3 and a top band at -80 dB: the quick fit, its first guess held to
    // 24 dB steps and its gains to 30 dB, leaves the top bands ringing on too long; the full solve
    // allows 48 and -90 dB and comes much closer.
    const auto eq = preparedEq();
    const ReverbDecayEq::Targets t { -41.0, -41.0, -41.0, -80.0, -80.0, -80.0 };
    ReverbDecayEq::Gains quick {}, full {};
    EXPECT_EQ (eq.design (t, quick, false), ReverbDecayEq::needsFullSolve);
    EXPECT_EQ (eq.design (t, full, true), ReverbDecayEq::solvedFully);
    EXPECT_GT (full[2], 24.0);
    EXPECT_LT (full[5], -30.0);
    EXPECT_LT (centreError (eq, t, full), 0.5 * centreError (eq, t, quick));
    std::printf ("[decay eq] steep targets: quick fit off by %.1f dB, full solve by %.1f dB\n", centreError (eq, t, quick), centreError (eq, t, full));
    const auto peaks = eq.bandPeaks (full);
    EXPECT_LE (*std::max_element (peaks.begin(), peaks.end()), -41.0 + 1.0e-6);
}

TEST (ReverbDecayEq, DesignsRunOnlyOnChangeAndSpreadOverSmallBlocks)
{
    Reverb reverb;
    reverb.allocate (48000.0, ReverbRoom::hall());
    FxSnapshot fx;
    fx.revDecay = 2.2f;
    reverb.updateParameters (ReverbStage::settingsFor (fx), 32);
    for (const auto d : reverb.dirty)
        ASSERT_FALSE (d) << "the first update designs every line";
    const auto designed = reverb.designedGains;

    // 0.1 % is below the threshold: nothing is designed.
    fx.revDecay = 2.2f * 1.001f;
    reverb.updateParameters (ReverbStage::settingsFor (fx), 32);
    EXPECT_EQ (reverb.designedGains, designed);
    for (const auto d : reverb.dirty)
        EXPECT_FALSE (d);

    // A real change at 32-sample blocks: the eight designs are spread, about one every 64 samples,
    // and all are done within 512 samples.
    fx.revDecay = 3.0f;
    int updates = 0, mostPerUpdate = 0;
    for (; updates < 40; ++updates)
    {
        const auto before = std::count (reverb.dirty.begin(), reverb.dirty.end(), true);
        reverb.updateParameters (ReverbStage::settingsFor (fx), 32);
        const auto after = std::count (reverb.dirty.begin(), reverb.dirty.end(), true);
        if (updates > 0)
            mostPerUpdate = std::max (mostPerUpdate, static_cast<int> (before - after));
        if (after == 0 && updates > 0)
            break;
    }
    EXPECT_LE (mostPerUpdate, 1);
    EXPECT_LE ((updates + 1) * 32, 512 + 64);
    EXPECT_NE (reverb.designedGains, designed);
}
} // namespace tesk::test
