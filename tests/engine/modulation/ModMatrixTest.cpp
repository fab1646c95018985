/*
 * Tests the modulation matrix from its arithmetic up to a sounding voice. The first tests call the
 * matrix functions directly: a source value is shaped by polarity and curve, multiplied by its
 * slot's depth and summed per destination, with routes aimed at depths run ahead of the routes
 * they move. The exchange test lets one thread publish route tables while another takes them. The
 * render tests go through a rig instead: they set parameters and routes, play a note, render
 * blocks and read the result from the voice's smoothed cutoff, its phases and levels, or the
 * output buffer.
 */
#include <atomic>
#include <cmath>
#include <thread>

#include <gtest/gtest.h>

#include "engine/modulation/ModMatrix.h"
#include "tests/engine/EngineTestRig.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LockCounter.h"

namespace tesk
{
namespace
{
// Fills one table entry, by default unipolar, uncurved and unmuted. A route carries no depth of
// its own: the depth is looked up through slot, so two routes may share one.
ModRoute route (int source, int destination, int slot, bool bipolar = false, float curve = 0.0f, bool mute = false)
{
    ModRoute r;
    r.source = source;
    r.destination = destination;
    r.slot = slot;
    r.bipolar = bipolar;
    r.curve = curve;
    r.mute = mute;
    return r;
}

// value lies in the source's own range, 0..1 or, with sourceBipolar, -1..1; expected lies in the
// range that routeBipolar asks for.
struct ShapeCase
{
    float value;
    bool sourceBipolar;
    bool routeBipolar;
    float curve;
    float expected;
};

// Polarity comes first: 2x - 1 takes 0..1 to -1..1, and (x + 1) / 2 goes the other way. The curve
// then raises the magnitude to the power 4^-curve and keeps the sign. The last case tells the
// order apart: 0.75 becomes 0.5 and then sqrt (0.5) = 0.70711, while curving first would give
// 0.866 and then 0.732.
TEST (ModMatrix, ShapesPolarityThenCurve)
{
    const ShapeCase cases[] = {
        { 0.5f, false, true, 0.0f, 0.0f },       // unipolar made bipolar: the middle is zero
        { 0.0f, false, true, 0.0f, -1.0f },
        { 0.8f, false, false, 0.0f, 0.8f },
        { -1.0f, true, false, 0.0f, 0.0f },      // bipolar source folded into 0..1
        { 1.0f, true, false, 0.0f, 1.0f },
        { -0.6f, true, true, 0.0f, -0.6f },
        { 0.25f, false, false, 0.5f, 0.5f },     // exponent 0.5
        { 0.25f, false, false, 1.0f, 0.70711f }, // exponent 0.25
        { 0.25f, false, false, -0.5f, 0.0625f }, // exponent 2
        { 0.5f, false, false, -1.0f, 0.0625f },  // exponent 4
        { -0.25f, true, true, 0.5f, -0.5f },     // the sign survives the curve
        { 0.75f, false, true, 0.5f, 0.70711f },  // polarity first, then the curve
    };

    // Only the polarity and curve of the route matter here. The source's own polarity is passed
    // separately, so naming velocity does not make the value unipolar.
    for (const auto& c : cases)
        EXPECT_NEAR (shapeModSource (c.value, c.sourceBipolar, route (modSrc::velocity, 0, 0, c.routeBipolar, c.curve)),
                     c.expected, 1.0e-4f)
            << c.value << " bipolar " << c.sourceBipolar << "/" << c.routeBipolar << " curve " << c.curve;
}

struct PassCase
{
    const char* name;
    std::vector<ModRoute> routes;
    // A slot not listed here has depth 0, because the test starts from a zeroed array.
    std::vector<std::pair<int, float>> depths; // slot, depth
    int destination;
    float expected;
};

TEST (ModMatrix, DepthRoutesRunBeforeTheRoutesTheyMove)
{
    const auto level = modDest::oscIndex (0, modDest::oscLevel);
    // The slots' depths are destinations too, laid out one after another from routeDepth.
    const auto depthOf = [] (int slot) { return modDest::routeDepth + slot; };

    // Sources: velocity 0.5, mod wheel 0.3, macro1 1, lfo1 -0.5.
    ModSources sources {};
    sources[modSrc::velocity] = 0.5f;
    sources[modSrc::modWheel] = 0.3f;
    sources[modSrc::macro1] = 1.0f;
    // A route that is not bipolar sees this as (-0.5 + 1) / 2 = 0.25.
    sources[modSrc::lfo1] = -0.5f;

    const PassCase cases[] = {
        { "plain route", { route (modSrc::velocity, level, 0) }, { { 0, 0.6f } }, level, 0.3f },
        { "depth route listed after its target",
          { route (modSrc::velocity, level, 2), route (modSrc::modWheel, depthOf (2), 5) },
          { { 2, 0.5f }, { 5, 1.0f } }, level, 0.5f * 0.8f },
        { "modulated depth limited to 1",
          { route (modSrc::macro1, depthOf (2), 5), route (modSrc::velocity, level, 2) },
          { { 2, 0.9f }, { 5, 0.5f } }, level, 0.5f },
        { "zero depth brought to life by a depth route",
          { route (modSrc::velocity, level, 2), route (modSrc::macro1, depthOf (2), 5) },
          { { 5, 0.25f } }, level, 0.5f * 0.25f },
        { "a depth route's own depth is never modulated",
          { route (modSrc::macro1, depthOf (1), 0), route (modSrc::modWheel, depthOf (2), 1),
            route (modSrc::velocity, level, 2) },
          { { 0, 1.0f }, { 1, 0.5f }, { 2, 0.1f } }, level, 0.5f * (0.1f + 0.3f * 0.5f) },
        { "self depth in the first pass", { route (modSrc::modWheel, depthOf (0), 0), route (modSrc::velocity, level, 0) },
          { { 0, 0.5f } }, level, 0.5f * (0.5f + 0.3f * 0.5f) },
        { "two routes share one slot's depth",
          { route (modSrc::velocity, level, 3), route (modSrc::macro1, level, 3) }, { { 3, -0.4f } }, level,
          -0.4f * 1.5f },
        { "lfo folded to 0..1 when not bipolar", { route (modSrc::lfo1, level, 0) }, { { 0, 1.0f } }, level, 0.25f },
        { "muted and sourceless routes add nothing",
          { route (modSrc::velocity, level, 0, false, 0.0f, true), route (modSrc::none, level, 0),
            route (modSrc::modWheel, depthOf (0), 1, false, 0.0f, true) },
          { { 0, 1.0f }, { 1, 1.0f } }, level, 0.0f },
        { "depth sums stay zero", { route (modSrc::macro1, depthOf (4), 0) }, { { 0, 1.0f } }, depthOf (4), 0.0f },
    };

    for (const auto& c : cases)
    {
        // A new table for each case, since appending through count relies on it starting at 0.
        ModRouteTable table;
        for (const auto& r : c.routes)
            table.routes[static_cast<size_t> (table.count++)] = r;

        ModDepths depths {};
        for (const auto& [slot, depth] : c.depths)
            depths[static_cast<size_t> (slot)] = depth;

        ModSums sums {};
        evaluateModRoutes (table, sources, depths, sums);
        EXPECT_NEAR (sums[static_cast<size_t> (c.destination)], c.expected, 1.0e-6f) << c.name;
    }
}

// The route sits in the array with full depth and its source at 1, so the sum stays exactly 0 only
// if count, not what the array holds, decides which routes run.
TEST (ModMatrix, OnlyTheCountedRoutesAreEvaluated)
{
    ModRouteTable table;
    table.routes[0] = route (modSrc::macro1, modDest::subLevel, 0);
    table.count = 0;

    ModSources sources {};
    sources[modSrc::macro1] = 1.0f;
    ModDepths depths {};
    depths[0] = 1.0f;
    ModSums sums {};
    evaluateModRoutes (table, sources, depths, sums);
    EXPECT_EQ (sums[modDest::subLevel], 0.0f);
}

// Every table the reader takes must be whole: one writer stamps each table's entries with its
// sequence number, the reader checks them and that the sequence never goes back.
TEST (ModMatrix, ExchangeHandsOverWholeTablesWithoutLocks)
{
    auto exchange = std::make_unique<ModRouteExchange>();
    std::atomic<bool> done { false };
    constexpr int kPublishes = 20000;

    std::thread writer ([&]
    {
        for (int n = 1; n <= kPublishes; ++n)
        {
            ModRouteTable t;
            t.count = kMaxModRoutes;
            // The stamp goes into the whole array, so a mix of two publishes would show up as two
            // different numbers in one table.
            for (auto& r : t.routes)
                r.slot = n;
            exchange->publish (t);
        }
        done = true;
    });

    int last = 0, torn = 0, backwards = 0;
    // acquire() may hand out the same table twice, which counts as neither torn nor backwards.
    // Tables taken before the first publish are checked as well, so the exchange has to start with
    // equal slots that are not negative.
    while (! done.load())
    {
        const auto& t = exchange->acquire();
        const auto n = t.routes[0].slot;
        for (const auto& r : t.routes)
            torn += r.slot != n ? 1 : 0;
        backwards += n < last ? 1 : 0;
        last = n;
    }
    // Joined before the last acquire(), so that the final publish has surely happened by then.
    writer.join();

    EXPECT_EQ (torn, 0);
    EXPECT_EQ (backwards, 0);
    EXPECT_EQ (exchange->acquire().routes[0].slot, kPublishes); // the newest table wins
}

//==============================================================================
struct CutoffCase
{
    const char* source;
    int velocity;
    float macro1;
    float depth;
    bool bipolar;
    // The distance from the 1000 Hz base in octaves: 5 times depth times the shaped source.
    // Velocity 1 on a bipolar route at depth 0.5 gives 2.5 * (2/127 - 1), about -2.46.
    float octavesExpected;
};

// The filter's smoothed cutoff shows what the route did: cutoff x 2^(5 m).
TEST (ModMatrixRender, VelocityAndMacroRoutesMoveTheCutoff)
{
    const CutoffCase cases[] = {
        { "velocity", 64, 0.0f, 1.0f, false, 5.0f * 64.0f / 127.0f },
        { "velocity", 127, 0.0f, 0.5f, true, 2.5f },
        { "velocity", 1, 0.0f, 0.5f, true, 2.5f * (2.0f / 127.0f - 1.0f) },
        { "macro1", 100, 0.25f, -0.4f, false, -0.5f },
        { "macro1", 100, 0.25f, 1.0f, true, -2.5f },
        { "macro1", 100, 0.25f, 0.0f, true, 0.0f },
    };

    for (const auto& c : cases)
    {
        test::EngineTestRig rig;
        rig.set ("flt1Cutoff", 1000.0f);
        // Without keytracking, note 60 does not shift the cutoff itself, and the distance measured
        // is the route's.
        rig.set ("flt1Keytrack", 0.0f);
        rig.set ("macro1", c.macro1);
        rig.set ("mod4Depth", c.depth);
        // Slot 3 takes its depth from mod4Depth: slots count from 0, parameter names from 1.
        rig.processor->setModRoute (3, c.source, "flt1Cutoff", 0.0f, c.bipolar);
        rig.noteOn (60, c.velocity);
        rig.render();

        const auto v = rig.voiceOf (60);
        // A negative result is no voice index, so the test must end here before it is used as one.
        ASSERT_GE (v, 0);
        EXPECT_NEAR (std::log2 (rig.voice (v).cutoffState[0] / 1000.0f), c.octavesExpected, 2.0e-3f)
            << c.source << " velocity " << c.velocity << " depth " << c.depth;
    }
}

TEST (ModMatrixRender, UnipolarLfoRouteStaysBetweenZeroAndDepth)
{
    test::EngineTestRig rig (true, 32);
    rig.set ("flt1Cutoff", 1000.0f);
    rig.set ("lfo1RateHz", 1.0f);
    rig.set ("mod1Depth", 0.4f); // two octaves at the top
    rig.processor->setModRoute (0, "lfo1", "flt1Cutoff", 0.0f, false);
    rig.noteOn (60);

    float low = 1.0e9f, high = 0.0f;
    for (int block = 0; block < 3000; ++block) // two LFO cycles
    {
        rig.render();
        const auto cutoff = rig.voice (rig.voiceOf (60)).cutoffState[0];
        low = std::min (low, cutoff);
        high = std::max (high, cutoff);
    }

    EXPECT_GE (low, 1000.0f * 0.999f);
    EXPECT_LE (low, 1000.0f * 1.01f);
    EXPECT_LE (high, 4000.0f * 1.001f);
    EXPECT_GE (high, 4000.0f * 0.99f);
}

// Slot 0 moves the depth of slot 1, which is 0 by itself. Wheel 0 leaves the velocity route
// without effect; wheel 127 makes its depth 0 + 1 * 1 = 1, and full velocity then lifts the cutoff
// by five octaves, 500 * 32 = 16000 Hz.
TEST (ModMatrixRender, ModWheelOpensAnotherRoutesDepth)
{
    for (const auto wheel : { 0, 127 })
    {
        // Five octaves above 500 Hz stay below the Nyquist limit of a modulated cutoff.
        test::EngineTestRig rig;
        rig.set ("flt1Cutoff", 500.0f);
        rig.set ("mod1Depth", 1.0f);
        rig.set ("mod2Depth", 0.0f);
        rig.processor->setModRoute (0, "modWheel", "mod2Depth", 0.0f, false);
        rig.processor->setModRoute (1, "velocity", "flt1Cutoff", 0.0f, false);
        rig.controller (1, wheel);
        rig.noteOn (60, 127, 1, 1);
        rig.render();

        const auto v = rig.voiceOf (60);
        ASSERT_GE (v, 0);
        EXPECT_NEAR (std::log2 (rig.voice (v).cutoffState[0] / 500.0f), wheel == 127 ? 5.0f : 0.0f, 2.0e-3f) << wheel;
    }
}

// Sums are unbounded by design, so many full routes on one destination push its result as far as it
// goes: the voice must stay finite, keep its oscillators' phases in range, and sound again once the
// routes let go.
TEST (ModMatrixRender, PilesOfFullDepthRoutesKeepEveryResultFiniteAndInRange)
{
    struct Case { const char* destination; int routes; };

    for (const auto& c : { Case { "flt1Cutoff", 30 }, Case { "osc1Pitch", 48 }, Case { "pEnvAmt", 48 },
                           Case { "env1Release", 40 } })
    {
        SCOPED_TRACE (c.destination);
        test::EngineTestRig rig;
        rig.set ("macro1", 1.0f);
        rig.set ("env1RelCurve", 0.5f);
        rig.set ("pEnvDecay", 5.0f);
        rig.set ("subOn", 1.0f);
        rig.set ("osc2On", 1.0f);
        rig.set ("osc2Engine", 1.0f);
        for (int slot = 0; slot < c.routes; ++slot)
        {
            // The raw pointer belongs to a temporary String and is valid only until this statement
            // ends.
            rig.set (("mod" + juce::String (slot + 1) + "Depth").toRawUTF8(), 1.0f);
            rig.processor->setModRoute (slot, "macro1", c.destination, 0.0f, false);
        }

        // A comparison with NaN is false, so a NaN cutoff or phase fails here without an isfinite
        // check. Oscillator phases must stay below 1, while the LFO phase may reach it.
        const auto inRange = [&rig]
        {
            const auto& voice = rig.voice (0);
            bool ok = std::isfinite (voice.amp().getLevel()) && voice.cutoffState[0] < 0.5f * test::EngineTestRig::kRate
                      && std::isfinite (voice.resonanceState[0]) && voice.sub.phase >= 0.0 && voice.sub.phase < 1.0
                      && voice.lfos[0].getPhase() >= 0.0 && voice.lfos[0].getPhase() <= 1.0;
            for (int i = 0; i < 2; ++i)
                ok = ok && voice.wavetable[static_cast<size_t> (i)].phases[0] >= 0.0 && voice.wavetable[static_cast<size_t> (i)].phases[0] < 1.0
                     && voice.analog[static_cast<size_t> (i)].phases[0] >= 0.0 && voice.analog[static_cast<size_t> (i)].phases[0] < 1.0;
            return ok;
        };

        // Checks after each block, not just at the end, so a fault that heals itself is still
        // caught, and stops at the first bad block to report its number.
        const auto holdsFor = [&rig, &inRange] (int blocks)
        {
            for (int block = 0; block < blocks; ++block)
            {
                rig.render();
                if (! inRange())
                    return testing::AssertionFailure() << "out of range in block " << block;
            }
            return testing::AssertionSuccess();
        };

        rig.noteOn (60);
        EXPECT_TRUE (holdsFor (20));

        // The routes let go while the note is held, then the key is released.
        rig.set ("macro1", 0.0f);
        EXPECT_TRUE (holdsFor (20));
        // The buffer holds the last of the 20 blocks, so this asks for sound well after the routes
        // let go.
        EXPECT_GT (rig.buffer.getMagnitude (0, 0, test::EngineTestRig::kBlock), 0.01f);

        // Released under the routes again, the amp envelope falls: no modulated time is endless.
        rig.set ("macro1", 1.0f);
        rig.noteOff (60);
        // One block is rendered after the note-off before the level is taken, so the comparison
        // below spans 20 blocks of release.
        rig.render();
        const auto releasedFrom = rig.voice (0).amp().getLevel();
        EXPECT_TRUE (holdsFor (20)) << "released";
        EXPECT_LT (rig.voice (0).amp().getLevel(), releasedFrom);
    }
}

// Every source on a curved route while the message thread keeps republishing: the block callback
// still takes no lock and allocates nothing, and the sound stays finite.
TEST (ModMatrixRender, BlocksReadRoutesWithoutLocksWhileTheyAreRepublished)
{
    test::EngineTestRig rig (false);
    // The slots cycle through the sources from index 1 up, through curves from -1 to 1 in steps of
    // 0.5, and through both signs of depth; two routes in three are bipolar.
    for (int slot = 0; slot < kMaxModRoutes; ++slot)
    {
        rig.set (("mod" + juce::String (slot + 1) + "Depth").toRawUTF8(), slot % 2 == 0 ? 0.3f : -0.3f);
        rig.processor->setModRoute (slot, modSourceId (1 + slot % (modSrc::count - 1)), modDestinationId (slot * 3 % modDest::count),
                                    static_cast<float> (slot % 5) * 0.5f - 1.0f, slot % 3 != 0);
    }

    // Built before the counting starts, so that filling the MIDI buffers is not counted. Every
    // eighth block brings six notes spread over its first 36 samples, and none is ever released,
    // so the voices pile up.
    std::vector<juce::MidiBuffer> script (64);
    for (size_t b = 0; b < script.size(); b += 8)
        for (int i = 0; i < 6; ++i)
            script[b].addEvent (juce::MidiMessage::noteOn (1, 40 + static_cast<int> (b) / 2 + i * 5, static_cast<juce::uint8> (20 + 15 * i)), i * 7);
    rig.render();

    std::atomic<bool> stop { false };
    // Stands in for the message thread and rewrites one slot after another until told to stop.
    std::thread editor ([&]
    {
        for (int n = 0; ! stop.load(); ++n)
            rig.processor->setModRoute (n % kMaxModRoutes, n % 2 == 0 ? "lfo2" : "macro3", "flt1Cutoff", 0.25f, n % 3 == 0);
    });

    bool finite = true;
    {
        const test::ScopedAllocationCount allocations;
        const test::ScopedLockCount locks;

        for (auto& block : script)
        {
            rig.processor->processBlock (rig.buffer, block);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < rig.buffer.getNumSamples(); ++i)
                    finite = finite && std::isfinite (rig.buffer.getSample (ch, i));
        }

        // EXPECT and not ASSERT while the editor runs: an early return would destroy a thread that
        // is still joinable, which terminates the program.
        EXPECT_EQ (allocations.get(), 0);
        EXPECT_EQ (locks.get(), 0);
    }

    // The editor uses the rig, so it has to be stopped and joined before the rig goes out of
    // scope.
    stop = true;
    editor.join();
    EXPECT_TRUE (finite);
}
} // namespace
} // namespace tesk
