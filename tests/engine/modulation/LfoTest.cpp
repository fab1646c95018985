/*
 * Checks a low-frequency oscillator: its shapes, phase, tempo sync, smoothing, fade-in and seeded
 * random values. Most tests build an LfoSettings, get a running Lfo from started() and then call
 * advance() once per sub-block, handing over the settings, sample rate and tempo again each time.
 * The free functions for shape, rate, smoothing and fade are also tested directly against worked
 * values. The last test runs four LFOs through advanceFour next to four advanced singly and asks
 * for identical bits; it changes a global switch for the wide form, which it must put back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <set>
#include <vector>

#include "engine/WideLanes.h"
#include "engine/modulation/Lfo.h"
#include "engine/modulation/TempoDivisions.h"

namespace
{
using tesk::Lfo;
using tesk::LfoSettings;
using tesk::LfoShape;

constexpr double kRate = 48000.0;
// A sub-block of 32 samples at 48 kHz is 1/1500 s, so 1500 advances make one second.
constexpr int kSubBlock = 32;
// A fixed seed makes the random shape give the same values on each run of the tests.
constexpr std::uint64_t kSeed = 0x1234abcdull;

// A per-voice LFO starts at its own phase whatever the song position, so an expected phase follows
// from rate and elapsed samples alone. The shape is stored as an int, which is why it is cast
// here.
LfoSettings perVoice (LfoShape shape, float rateHz, float phase = 0.0f)
{
    LfoSettings settings;
    settings.shape = static_cast<int> (shape);
    settings.rateHz = rateHz;
    settings.phase = phase;
    settings.perVoice = true;
    return settings;
}

Lfo started (const LfoSettings& settings, std::uint64_t position = 0, double rate = kRate, double bpm = 120.0)
{
    Lfo lfo;
    // The position is a sample count and matters only for LFOs that are not per voice: it decides
    // where in the cycle they join.
    lfo.start (settings, position, rate, bpm, kSeed);
    return lfo;
}

TEST (Lfo, ShapesAtKnownPhases)
{
    struct Case { int shape; double phase; float value; };
    // The triangle starts at its lowest point and peaks at 0.5. The saw falls as 1 - 2 * phase, so
    // 0.75 gives -0.5. The square changes sign at 0.5 itself. Shape 4 ignores the phase and
    // returns the held value passed in, here 0.42.
    const Case cases[] {
        { 0, 0.0, 0.0f }, { 0, 0.25, 1.0f }, { 0, 0.75, -1.0f },
        { 1, 0.0, -1.0f }, { 1, 0.25, 0.0f }, { 1, 0.5, 1.0f }, { 1, 0.75, 0.0f },
        { 2, 0.0, 1.0f }, { 2, 0.5, 0.0f }, { 2, 0.75, -0.5f },
        { 3, 0.0, 1.0f }, { 3, 0.49, 1.0f }, { 3, 0.5, -1.0f },
        { 4, 0.3, 0.42f }, { 4, 0.9, 0.42f },
        { 5, 0.25, 1.0f },  // Custom has no data and plays the sine
        { 17, 0.25, 1.0f }, // so does any unknown shape
    };

    for (const auto& c : cases)
        EXPECT_NEAR (tesk::lfoShapeValue (c.shape, c.phase, 0.42f), c.value, 1e-6f) << c.shape << " at " << c.phase;
}

// The sine is not libm's, but it must give the float libm's sine rounds to: at the turns and
// zero crossings (where the float's last place is tiny), next to them, at 1 after a one-shot, and
// over a dense sweep of phases.
TEST (Lfo, SineShapeRoundsLikeLibm)
{
    // The product stays in double and is rounded to float once, at the end. Rounding the phase
    // beforehand would make a different reference.
    const auto libm = [] (double phase) { return static_cast<float> (std::sin (6.283185307179586476925286766559 * phase)); };

    std::vector<double> phases;
    for (const double at : { 0.0, 0.125, 0.25, 0.375, 0.5, 0.625, 0.75, 0.875, 1.0 })
    {
        phases.push_back (at);
        auto below = at, above = at;
        for (int i = 0; i < 4; ++i)
        {
            // The targets -1 and 2 lie outside the range, so nextafter can move away from 0 and 1
            // in both directions. The checks below then drop the neighbours that leave 0 to 1.
            below = std::nextafter (below, -1.0);
            above = std::nextafter (above, 2.0);
            if (below >= 0.0)
                phases.push_back (below);
            if (above <= 1.0)
                phases.push_back (above);
        }
        for (const double offset : { 1.0e-12, 1.0e-9, 1.0e-6, 1.0e-3 })
            for (const double p : { at - offset, at + offset })
                if (p >= 0.0 && p <= 1.0)
                    phases.push_back (p);
    }

    std::uint64_t seed = 7;
    for (int i = 0; i < 1000000; ++i)
    {
        // A linear congruential sequence; the unsigned multiplication wraps modulo 2^64, which the
        // sequence relies on.
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        // The shift keeps the top 53 bits, as many as a double holds exactly, and dividing by 2^53
        // puts the phase in 0 to just below 1.
        phases.push_back (static_cast<double> (seed >> 11) / 9007199254740992.0);
    }

    int mismatches = 0;
    // Only the first nine mismatches are reported, so a sine that is wrong everywhere does not
    // print a million failures.
    for (const auto phase : phases)
        if (tesk::lfoShapeValue (0, phase, 0.0f) != libm (phase) && ++mismatches < 10)
            ADD_FAILURE() << "phase " << phase << ": " << tesk::lfoShapeValue (0, phase, 0.0f) << " against " << libm (phase);
}

TEST (Lfo, PhaseAdvancesByRateAndWraps)
{
    auto settings = perVoice (LfoShape::saw, 3.0f, 0.25f);
    auto lfo = started (settings);
    EXPECT_DOUBLE_EQ (lfo.getPhase(), 0.25);

    lfo.advance (settings, kSubBlock, kRate, 120.0, 0.0f);
    // One sub-block adds 32 * 3 / 48000 = 0.002, so the phase is 0.252. The 1499 advances below
    // complete 1500 * 0.002 = 3 whole cycles.
    EXPECT_DOUBLE_EQ (lfo.getPhase(), 0.25 + 32.0 * 3.0 / kRate);

    // One second at 3 Hz comes back to the start phase.
    for (int i = 1; i < 1500; ++i)
    {
        lfo.advance (settings, kSubBlock, kRate, 120.0, 0.0f);
        ASSERT_GE (lfo.getPhase(), 0.0);
        ASSERT_LT (lfo.getPhase(), 1.0);
    }
    EXPECT_NEAR (lfo.getPhase(), 0.25, 1e-9);
    EXPECT_NEAR (lfo.getValue(), 1.0f - 2.0f * 0.25f, 1e-6f);
}

TEST (Lfo, RateModulationMovesThreeOctavesEachWay)
{
    auto settings = perVoice (LfoShape::sine, 2.0f);
    struct Case { float modulation; double hz; };
    // The rate is 2 Hz * 2^(3 * modulation): -2/3 gives 2 * 2^-2 = 0.5 Hz.
    const Case cases[] { { 0.0f, 2.0 }, { 1.0f / 3.0f, 4.0 }, { 1.0f, 16.0 }, { -1.0f, 0.25 }, { -2.0f / 3.0f, 0.5 } };
    for (const auto& c : cases)
        EXPECT_NEAR (tesk::lfoRate (settings, 120.0, c.modulation), c.hz, 1e-6) << c.modulation;

    auto lfo = started (settings);
    lfo.advance (settings, kSubBlock, kRate, 120.0, 1.0f);
    // Full modulation has to reach advance() too: the phase moves at 16 Hz, not at the 2 Hz of the
    // settings.
    EXPECT_NEAR (lfo.getPhase(), 32.0 * 16.0 / kRate, 1e-9);
}

TEST (Lfo, SyncFollowsTheHostTempoOverEveryDivision)
{
    LfoSettings settings;
    settings.sync = true;
    // A free rate that must have no effect while sync is on.
    settings.rateHz = 5.0f;

    // Named cases first, then every division at two tempos.
    struct Case { int division; double bpm; double hz; };
    // 120 BPM is two beats a second, and the rate is that divided by the beats of the division.
    // Division 6 is one beat and gives 2 Hz; division 0 is 32 beats and gives 1/16 Hz.
    const Case cases[] { { 6, 120.0, 2.0 }, { 5, 120.0, 4.0 / 3.0 }, { 13, 120.0, 12.0 }, { 0, 120.0, 1.0 / 16.0 }, { 15, 120.0, 32.0 } };
    for (const auto& c : cases)
    {
        settings.division = c.division;
        EXPECT_NEAR (tesk::lfoRate (settings, c.bpm, 0.0f), c.hz, 1e-12) << c.division;
    }

    for (double bpm : { 87.0, 174.0 })
        for (int division = 0; division < tesk::kNumTempoDivisions; ++division)
        {
            settings.division = division;
            const double expected = (bpm / 60.0) / tesk::kTempoDivisionBeats[static_cast<size_t> (division)];
            EXPECT_NEAR (tesk::lfoRate (settings, bpm, 0.0f), expected, 1e-12) << division;
            // Rate modulation does not apply while synced.
            EXPECT_NEAR (tesk::lfoRate (settings, bpm, 0.7f), expected, 1e-12) << division;
        }

    // Out-of-range divisions are clamped.
    settings.division = 99;
    // 99 lands on the same 32 Hz as division 15 above.
    EXPECT_NEAR (tesk::lfoRate (settings, 120.0, 0.0f), 32.0, 1e-12);

    // A synced LFO over one beat at 120 BPM: "1/4" completes one cycle in 0.5 s.
    settings.division = 6;
    settings.perVoice = true;
    settings.shape = static_cast<int> (LfoShape::saw);
    auto lfo = started (settings);
    for (int i = 0; i < 750; ++i)
        lfo.advance (settings, kSubBlock, kRate, 120.0, 0.0f);
    // 750 sub-blocks are 24000 samples, or 0.5 s. Rounding may leave the phase just below 1 or
    // just above 0; adding half a cycle before the wrap brings both close to 0.5, where they can
    // be compared.
    EXPECT_NEAR (std::fmod (lfo.getPhase() + 0.5, 1.0), 0.5, 1e-9);
}

TEST (Lfo, OneShotHoldsTheEndOfItsCycle)
{
    struct Case { LfoShape shape; float end; };
    const Case cases[] { { LfoShape::saw, -1.0f }, { LfoShape::sine, 0.0f }, { LfoShape::triangle, -1.0f }, { LfoShape::square, -1.0f } };

    for (const auto& c : cases)
    {
        auto settings = perVoice (c.shape, 10.0f);
        settings.oneShot = true;
        auto lfo = started (settings);
        // At 10 Hz a cycle is 4800 samples, or 150 sub-blocks, so the LFO is finished for the last
        // 50.
        for (int i = 0; i < 200; ++i) // 0.13 s, more than one cycle
            lfo.advance (settings, kSubBlock, kRate, 120.0, 0.0f);

        EXPECT_TRUE (lfo.isDone());
        // The phase stops at exactly 1 and does not wrap to 0. A wrap would put the saw back at
        // its starting value of 1 where -1 is expected.
        EXPECT_EQ (lfo.getPhase(), 1.0);
        EXPECT_NEAR (lfo.getValue(), c.end, 1e-6f) << static_cast<int> (c.shape);
        // Once done, a further advance must neither move the phase nor draw a new held value.
        const auto held = lfo.getHeldValue();
        lfo.advance (settings, kSubBlock, kRate, 120.0, 0.0f);
        EXPECT_EQ (lfo.getPhase(), 1.0);
        EXPECT_EQ (lfo.getHeldValue(), held);
    }
}

TEST (Lfo, SmoothingIsLimitedAndFollowsExactlyAtZero)
{
    // At 48 kHz with Smooth 0 the value follows the shape once per sub-block.
    auto settings = perVoice (LfoShape::sine, 1.0f);
    settings.smoothingCoefficient = tesk::lfoSmoothingCoefficient (0.0f, kRate, false);
    EXPECT_EQ (settings.smoothingCoefficient, -1.0f);
    auto lfo = started (settings);
    for (int i = 0; i < 40; ++i)
    {
        lfo.advance (settings, kSubBlock, kRate, 120.0, 0.0f);
        EXPECT_FLOAT_EQ (lfo.getValue(), tesk::lfoShapeValue (0, lfo.getPhase(), 0.0f));
    }

    // Smooth 1 is limited to 0.95: a square moves 5 % of the way each sub-block.
    auto heavy = perVoice (LfoShape::square, 0.001f);
    // At 0.001 Hz the square stays in its first half throughout, so the target is a constant 1 and
    // the value climbs from 0: 0.05, then 0.05 + 0.95 * 0.05 = 0.0975.
    heavy.smooth = 1.0f;
    auto slow = started (heavy);
    EXPECT_NEAR (slow.advance (heavy, kSubBlock, kRate, 120.0, 0.0f), 0.05f, 1e-6f);
    EXPECT_NEAR (slow.advance (heavy, kSubBlock, kRate, 120.0, 0.0f), 0.05f + 0.95f * 0.05f, 1e-6f);
}

TEST (Lfo, SmoothingCoefficientKeepsTheSameTimeAtEveryRate)
{
    struct Case { float smooth; double rate; bool legacy; float coefficient; };
    // The coefficient is 1 - smooth^(48000 / rate), with smooth limited to 0.95 first: 0.5 at 24
    // kHz gives 1 - 0.5^2 = 0.75. Where no rate correction is due, at 48 kHz and in legacy form,
    // the result is -1.
    const Case cases[] {
        { 0.5f, 48000.0, false, -1.0f },
        { 0.5f, 96000.0, true, -1.0f },
        { 0.5f, 96000.0, false, 1.0f - std::sqrt (0.5f) },
        { 0.5f, 24000.0, false, 0.75f },
        { 1.0f, 96000.0, false, 1.0f - std::sqrt (0.95f) },
        { 0.0f, 44100.0, false, 1.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (tesk::lfoSmoothingCoefficient (c.smooth, c.rate, c.legacy), c.coefficient, 1e-6f) << c.rate;

    // A step smoothed for 10 ms settles the same at 48 kHz and at 96 kHz, but not in legacy form.
    auto remainingAfter = [] (double rate, bool legacy)
    {
        // The slow square acts as a single step from 0 to 1, so 1 minus the value is the part of
        // the step still to go.
        auto settings = perVoice (LfoShape::square, 0.001f);
        settings.smooth = 0.8f;
        settings.smoothingCoefficient = tesk::lfoSmoothingCoefficient (settings.smooth, rate, legacy);
        auto lfo = started (settings, 0, rate);
        // 10 ms are 15 sub-blocks at 48 kHz but 30 at 96 kHz. Corrected, both leave about 0.8^15 =
        // 0.035; the legacy form smooths by 0.8 in all 30 and leaves about 0.001.
        const int subBlocks = static_cast<int> (0.01 * rate / kSubBlock);
        for (int i = 0; i < subBlocks; ++i)
            lfo.advance (settings, kSubBlock, rate, 120.0, 0.0f);
        return 1.0f - lfo.getValue();
    };
    EXPECT_NEAR (remainingAfter (96000.0, false), remainingAfter (48000.0, false), 1e-6f);
    EXPECT_GT (std::abs (remainingAfter (96000.0, true) - remainingAfter (48000.0, false)), 1e-4f);
}

TEST (Lfo, StereoPhaseChangesNothing)
{
    auto plain = perVoice (LfoShape::triangle, 4.0f);
    auto wide = plain;
    // Half a cycle would flip the sign of a triangle, so an offset that did reach the value could
    // not be missed.
    wide.stereoPhase = 0.5f;
    auto a = started (plain);
    auto b = started (wide);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (a.advance (plain, kSubBlock, kRate, 120.0, 0.0f), b.advance (wide, kSubBlock, kRate, 120.0, 0.0f));
}

TEST (Lfo, FadeInScalesTheModulationValue)
{
    struct Case { double clock; float fade; float gain; };
    // The gain is clock / fade, limited to 1: 0.3 / 0.6 = 0.5. A fade of zero gives full gain even
    // at clock 0, where the division would have no value.
    const Case cases[] { { 0.0, 1.0f, 0.0f }, { 0.25, 1.0f, 0.25f }, { 1.0, 1.0f, 1.0f }, { 5.0, 1.0f, 1.0f }, { 0.0, 0.0f, 1.0f }, { 0.3, 0.6f, 0.5f } };
    for (const auto& c : cases)
        EXPECT_NEAR (tesk::lfoFadeGain (c.clock, c.fade), c.gain, 1e-6f) << c.clock << " " << c.fade;

    auto settings = perVoice (LfoShape::saw, 0.001f);
    auto lfo = started (settings);
    // A fresh LFO has the value 0, with which each gain would pass; one advance gives it something
    // to scale. The gain below is 0.5 / 2 = 0.25.
    lfo.advance (settings, kSubBlock, kRate, 120.0, 0.0f);
    EXPECT_NEAR (lfo.modulationValue (0.5, 2.0f), 0.25f * lfo.getValue(), 1e-7f);
    EXPECT_EQ (lfo.modulationValue (0.5, 0.0f), lfo.getValue());
}

TEST (Lfo, SampleAndHoldIsDeterministicAndDrawsOncePerCycle)
{
    auto settings = perVoice (LfoShape::sampleAndHold, 50.0f);

    // The stream of each of the four LFOs comes from the note seed; the first value is drawn at start.
    std::set<std::uint64_t> seeds;
    for (int i = 0; i < 4; ++i)
    {
        const auto seed = tesk::lfoStreamSeed (kSeed, i);
        // Writing the derivation out pins it. Another way of hashing would change the random
        // values that a given note seed produces.
        EXPECT_EQ (seed, tesk::hashSeed (tesk::hashSeed (kSeed, 496 + i, 0), 496, 0));
        seeds.insert (seed);

        Lfo lfo;
        lfo.start (settings, 0, kRate, 120.0, seed);
        tesk::SplitMix64 reference (seed);
        // The held value at start is the first draw of the stream, so the LFO has a random value
        // before its first wrap.
        EXPECT_EQ (lfo.getHeldValue(), reference.nextNoise());
    }
    EXPECT_EQ (seeds.size(), 4u);

    // Each call builds a new Lfo from the same seed, so the two runs share only the settings and
    // can match only if nothing else feeds the values.
    auto run = [&settings]
    {
        Lfo lfo;
        lfo.start (settings, 0, kRate, 120.0, tesk::lfoStreamSeed (kSeed, 2));
        std::vector<float> values;
        for (int i = 0; i < 300; ++i)
            values.push_back (lfo.advance (settings, kSubBlock, kRate, 120.0, 0.0f));
        return values;
    };
    const auto first = run();
    EXPECT_EQ (first, run());

    // 50 Hz at 32 samples a sub-block wraps every 30 sub-blocks: ten held values in 300.
    std::set<float> distinct (first.begin(), first.end());
    EXPECT_EQ (distinct.size(), 10u);
    for (auto v : first)
    {
        EXPECT_GE (v, -1.0f);
        EXPECT_LT (v, 1.0f);
    }
}

TEST (Lfo, GlobalLfosRunInStepAcrossVoices)
{
    LfoSettings settings;
    settings.shape = static_cast<int> (LfoShape::sine);
    settings.rateHz = 1.7f;
    settings.phase = 0.3f;

    // The first voice starts at sample 96000 and plays 1000 sub-blocks; the second starts there.
    auto early = started (settings, 96000);
    // The expected phase uses the floats widened to double, as the settings hold them. A double
    // 1.7 would differ by about 1e-7 after 2 s, far more than the tolerance. The sum is 3.4 + 0.3,
    // so the phase is 0.7.
    EXPECT_NEAR (early.getPhase(), std::fmod (96000.0 * double (1.7f) / kRate + double (0.3f), 1.0), 1e-12);
    for (int i = 0; i < 1000; ++i)
        early.advance (settings, kSubBlock, kRate, 120.0, 0.0f);

    // One phase is summed over 1000 advances and the other computed from the position in one go,
    // hence the wider tolerance. Voices started at different times would drift apart if the two
    // ways disagreed.
    auto late = started (settings, 96000 + 1000 * kSubBlock);
    EXPECT_NEAR (late.getPhase(), early.getPhase(), 1e-9);

    // A per-voice LFO ignores the position.
    settings.perVoice = true;
    EXPECT_EQ (started (settings, 123456).getPhase(), double (0.3f));

    // Restarting clears the one-shot state and the smoothing.
    settings.oneShot = true;
    auto restarted = started (settings);
    for (int i = 0; i < 2000; ++i)
        restarted.advance (settings, kSubBlock, kRate, 120.0, 0.0f);
    ASSERT_TRUE (restarted.isDone());
    restarted.start (settings, 0, kRate, 120.0, kSeed);
    EXPECT_FALSE (restarted.isDone());
    // The value is 0 although the sine at phase 0.3 is not: the shape enters only with the first
    // advance.
    EXPECT_EQ (restarted.getValue(), 0.0f);
}
} // namespace

// The voice advances its four LFOs side by side: each must end where it would have alone, to the
// bit, over every shape, one-shots that finish, sync, smoothing, modulated and extreme rates and
// cut-short sub-blocks, in the eight-float form and the four-float one.
TEST (Lfo, FourAtOnceAdvanceAsEachAlone)
{
    // The destructor puts the switch back however the test ends, also when a failing ASSERT
    // returns early. Otherwise later tests in the same process would keep running with the wide
    // form turned off.
    struct AllowWide
    {
        ~AllowWide() { tesk::wideLanes::setAllowed (true); }
    } restore;

    // Comparing bits makes equal NaNs match and tells +0 from -0, which == does not. b starts at
    // zero, so the bytes that a float leaves unwritten are the same on both sides.
    const auto bits = [] (auto x) {
        std::uint64_t b = 0;
        std::memcpy (&b, &x, sizeof (x));
        return b;
    };

    struct Setup { LfoShape shapes[4]; float rates[4]; float modulation[4]; bool oneShot; bool sync; float smooth; float startPhase; };
    // Mixed shapes make neighbouring lanes take different paths in the same call. The last row
    // goes to extremes: a NaN rate, rates of many cycles per sub-block, and 3.0e38 raised three
    // octaves, which no float can hold.
    const Setup setups[] {
        { { LfoShape::sine, LfoShape::sine, LfoShape::sine, LfoShape::sine }, { 0.3f, 2.0f, 7.5f, 19.0f }, { 0, 0, 0, 0 }, false, false, 0.0f, 0.0f },
        { { LfoShape::triangle, LfoShape::saw, LfoShape::square, LfoShape::sampleAndHold }, { 1.0f, 3.3f, 11.0f, 40.0f }, { 0.5f, -0.5f, 1.0f, -1.0f }, false, false, 0.6f, 0.25f },
        { { LfoShape::custom, LfoShape::sine, LfoShape::saw, LfoShape::sine }, { 5.0f, 25.0f, 0.01f, 80.0f }, { 0.2f, 0, 0, 0.9f }, true, false, 0.3f, 0.9f },
        { { LfoShape::sine, LfoShape::square, LfoShape::sine, LfoShape::triangle }, { 1.0f, 1.0f, 1.0f, 1.0f }, { 0, 0, 0, 0 }, false, true, 0.95f, 0.5f },
        { { LfoShape::sine, LfoShape::sine, LfoShape::sine, LfoShape::sine }, { 1.0e9f, 20000.0f, std::numeric_limits<float>::quiet_NaN(), 3.0e38f }, { 30.0f, 0, 0, 1.0f }, false, false, 0.0f, 1.0f },
    };
    // The lengths are used in turn, so the phase step changes from block to block and short ones
    // such as 1 and 7 come up throughout.
    const int lengths[] { 32, 32, 7, 32, 1, 31, 32, 16 };

    for (const bool wide : { true, false })
    {
        for (const auto& setup : setups)
        {
            tesk::wideLanes::setAllowed (wide);
            LfoSettings settings[4];
            Lfo alone[4], together[4];

            for (int i = 0; i < 4; ++i)
            {
                settings[i] = perVoice (setup.shapes[i], setup.rates[i], setup.startPhase);
                settings[i].oneShot = setup.oneShot;
                settings[i].sync = setup.sync;
                // Divisions 3, 5, 7 and 9 keep the lanes apart when sync is on and the free rates
                // no longer count.
                settings[i].division = 3 + 2 * i;
                settings[i].smooth = setup.smooth;
                settings[i].smoothingCoefficient = tesk::lfoSmoothingCoefficient (setup.smooth, 44100.0, false);
                alone[i].start (settings[i], 0, 44100.0, 97.0, tesk::lfoStreamSeed (kSeed, i));
                // Copied after start(), so both sets begin with the same phase, held value and
                // random stream.
                together[i] = alone[i];
            }

            for (int block = 0; block < 3000; ++block)
            {
                const auto n = lengths[block % 8];
                for (int i = 0; i < 4; ++i)
                    alone[i].advance (settings[i], n, 44100.0, 97.0, setup.modulation[i]);
                Lfo::advanceFour (together, settings, n, 44100.0, 97.0, setup.modulation);

                for (int i = 0; i < 4; ++i)
                {
                    ASSERT_EQ (bits (together[i].getPhase()), bits (alone[i].getPhase())) << "lfo " << i << " block " << block << " wide " << wide;
                    ASSERT_EQ (bits (together[i].getValue()), bits (alone[i].getValue())) << "lfo " << i << " block " << block << " wide " << wide;
                    ASSERT_EQ (bits (together[i].getHeldValue()), bits (alone[i].getHeldValue()));
                    // The stream state shows a lane that drew at a different moment from its
                    // single counterpart, even when its shape never plays the held value.
                    ASSERT_EQ (together[i].getStreamState(), alone[i].getStreamState());
                    ASSERT_EQ (together[i].isDone(), alone[i].isDone());
                }
            }
        }
    }
}
