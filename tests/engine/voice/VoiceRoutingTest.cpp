/*
 * Checks which way a voice's signal takes through its oscillators and filters. Most tests describe
 * a patch as a function, let renderNote play the same note through it on a fresh rig, and compare
 * the loudness of the two channels between patches. Because each run starts from the same state,
 * two patches that should sound alike can be compared almost exactly. The filter FM test instead
 * reads the modulation factor straight from the voice.
 */
#include <algorithm>
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "tests/engine/EngineTestRig.h"

using tesk::test::EngineTestRig;

namespace
{
struct Rms
{
    double left = 0.0, right = 0.0;
};

// Half a second of one held note after the patch changes, measured after the attack.
Rms renderNote (const std::function<void (EngineTestRig&)>& patch)
{
    EngineTestRig rig;
    // The patch goes in before the note, so the voice starts with it.
    patch (rig);
    rig.noteOn (57);
    rig.renderSeconds (0.05);

    double left = 0.0, right = 0.0;
    int samples = 0;
    for (int block = 0; block < 40; ++block)
    {
        rig.render();
        for (int i = 0; i < EngineTestRig::kBlock; ++i, ++samples)
        {
            left += static_cast<double> (rig.buffer.getSample (0, i)) * rig.buffer.getSample (0, i);
            right += static_cast<double> (rig.buffer.getSample (1, i)) * rig.buffer.getSample (1, i);
        }
    }

    return { std::sqrt (left / samples), std::sqrt (right / samples) };
}
} // namespace

TEST (VoiceRouting, DirectBypassesTheFiltersInEveryRouting)
{
    for (int routing : { 0, 1, 2 })
    {
        const auto closed = [routing] (EngineTestRig& rig) {
            rig.set ("fltRouting", static_cast<float> (routing));
            rig.set ("flt1Cutoff", 20.0f);
            rig.set ("flt2On", 1.0f);
            rig.set ("flt2Cutoff", 20.0f);
        };

        const auto filtered = renderNote (closed);
        const auto direct = renderNote ([&closed] (EngineTestRig& rig) { closed (rig); rig.set ("osc1Route", 3.0f); });

        // The direct sound has to be clearly audible first; otherwise the comparison below would
        // say nothing.
        EXPECT_GT (direct.left, 0.05) << routing;
        EXPECT_LT (filtered.left, 0.1 * direct.left) << routing;
    }
}

TEST (VoiceRouting, SplitSendsFilterOneLeftAndFilterTwoRightByTheBalance)
{
    // Oscillator 1 feeds filter 1 only; filter 2 has no input of its own.
    struct Case { float balance; double rightShare; };

    // The share is the right level relative to the left, not to the total: (1 - balance) / 2.
    // Filter 1's signal is equal on both sides at -1, half as strong on the right at 0, and on the
    // left alone at 1.
    for (const auto& c : { Case { -1.0f, 1.0 }, Case { 0.0f, 0.5 }, Case { 1.0f, 0.0 } })
    {
        const auto level = renderNote ([&c] (EngineTestRig& rig) {
            rig.set ("fltRouting", 2.0f);
            rig.set ("flt2On", 1.0f);
            rig.set ("fltBalance", c.balance);
        });

        EXPECT_GT (level.left, 0.05) << c.balance;
        EXPECT_NEAR (level.right, c.rightShare * level.left, 0.02 * level.left) << c.balance;
    }
}

TEST (VoiceRouting, RingAndFmComeOnlyFromAHigherNumberedOscillator)
{
    const auto plain = renderNote ([] (EngineTestRig&) {});

    // Pointing at itself, oscillator 1 gets neither FM nor ring modulation.
    const auto self = renderNote ([] (EngineTestRig& rig) {
        rig.set ("osc1FmSource", 1.0f);
        rig.set ("osc1FmAmt", 1.0f);
        rig.set ("osc1RingOn", 1.0f);
    });
    EXPECT_DOUBLE_EQ (self.left, plain.left);

    // A higher, silent source rings oscillator 1 down to nothing, whatever the FM amount.
    const auto ringedBySilence = renderNote ([] (EngineTestRig& rig) {
        // Ring modulation takes its partner from the FM source setting, so this line is needed
        // even though only the ring is under test. Multiplying by silence gives exactly 0.
        rig.set ("osc1FmSource", 2.0f);
        rig.set ("osc1RingOn", 1.0f);
    });
    EXPECT_EQ (ringedBySilence.left, 0.0);

    // Oscillator 3 may modulate oscillator 2 but not the other way round.
    const auto base = [] (EngineTestRig& rig) {
        rig.set ("osc1On", 0.0f);
        rig.set ("osc2On", 1.0f);
        rig.set ("osc3On", 1.0f);
        rig.set ("osc3Semi", 7.0f);
    };
    // Here the source has the lower number, so the full FM amount must change nothing; the third
    // patch swaps the roles and must be heard.
    const auto upward = renderNote ([&base] (EngineTestRig& rig) { base (rig); rig.set ("osc3FmSource", 2.0f); rig.set ("osc3FmAmt", 1.0f); });
    const auto unmodulated = renderNote (base);
    const auto downward = renderNote ([&base] (EngineTestRig& rig) { base (rig); rig.set ("osc2FmSource", 3.0f); rig.set ("osc2FmAmt", 1.0f); });

    EXPECT_DOUBLE_EQ (upward.left, unmodulated.left);
    EXPECT_NE (downward.left, unmodulated.left);
}

// Filter FM reads the mean of its source over a sub-block and applies it one sub-block later. The
// "Sub" choice follows the sub oscillator, which here plays a sine from phase 0 alone.
TEST (VoiceRouting, FilterFmFollowsItsSourceAndTheSubChoiceHearsTheSub)
{
    constexpr int note = 36;
    constexpr float amount = 0.5f, level = 0.8f;
    // The phase step per sample, in cycles. Note 36 is about 65.4 Hz, and the last division by 2
    // puts the sub an octave lower, at about 32.7 Hz.
    const double subIncrement = 440.0 * std::exp2 ((note - 69) / 12.0) / EngineTestRig::kRate / 2.0;

    struct Case { const char* name; float source; bool subOn; bool follows; };
    for (const auto& c : { Case { "Sub", 4.0f, true, true }, Case { "Sub while the sub is off", 4.0f, false, false },
                           Case { "Osc 2 while it is off", 2.0f, true, false } })
    {
        SCOPED_TRACE (c.name);
        EngineTestRig rig (true, tesk::kSubBlockSize);
        rig.set ("osc1On", 0.0f);
        rig.set ("subOn", c.subOn ? 1.0f : 0.0f);
        rig.set ("subLevel", level);
        rig.set ("flt1OscFmSource", c.source);
        rig.set ("flt1OscFmAmt", amount);
        rig.noteOn (note);

        double furthest = 0.0;
        for (int k = 0; k < 200; ++k)
        {
            rig.render();
            // A factor of 1 leaves the cutoff alone, which is what a source that is switched off
            // must give.
            double expected = 1.0;

            if (c.follows)
            {
                double sum = 0.0;
                for (int j = 0; j < tesk::kSubBlockSize; ++j)
                    sum += std::sin (6.283185307179586 * subIncrement * (k * tesk::kSubBlockSize + j));
                // The mean is scaled to at most 4 * 0.5 * 0.8 = 1.6 octaves either way, so the
                // factor stays between about 0.33 and 3.03. After render k the voice already holds
                // the mean of sub-block k, ready for the next one.
                expected = std::exp2 (4.0 * amount * level * sum / tesk::kSubBlockSize);
            }

            EXPECT_NEAR (rig.voice (0).filterFm[0], expected, 1.0e-4 * expected) << "sub-block " << k;
            furthest = std::max (furthest, std::abs (std::log2 (static_cast<double> (rig.voice (0).filterFm[0]))));
        }

        // Following the sub must push the factor more than one octave from 1 at some point, which
        // a source stuck near zero could not do; the other cases must stay within that octave.
        EXPECT_EQ (furthest > 1.0, c.follows);
    }
}
