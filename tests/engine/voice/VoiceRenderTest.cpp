/*
 * Checks what a single voice puts out over its life: its level at a given velocity, its pitch
 * during a sweep, and how it ends. The first two tests compare the engine's snapshot with formulas
 * computed from the parameter values read back. The last two follow a voice past the end of its
 * envelope, where the drive can keep it busy in a tail, and compare two rigs that must stay in
 * step sample by sample.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "tests/engine/EngineTestRig.h"

using tesk::test::EngineTestRig;

TEST (VoiceRender, TheAmpEnvelopesVelocityAmountScalesTheLevel)
{
    struct Case { int velocity; float amount; };

    for (const auto& c : { Case { 127, 1.0f }, Case { 64, 0.0f }, Case { 64, 1.0f }, Case { 32, 0.35f }, Case { 1, 0.5f } })
    {
        EngineTestRig rig;
        rig.set ("env1Vel", c.amount);
        rig.noteOn (60, c.velocity);
        rig.renderSeconds (1.0); // well into the sustain

        const auto velocity = static_cast<float> (c.velocity) / 127.0f;
        const auto amount = rig.processor->parameters.getRawParameterValue ("env1Vel")->load();
        const auto sustain = rig.processor->parameters.getRawParameterValue ("env1Sustain")->load();
        // The amount blends between ignoring velocity and scaling by it in full. Velocity 64 gives
        // the plain sustain level at amount 0 and 64 / 127, about 0.504 of it, at amount 1;
        // velocity 32 at 0.35 gives 1 - 0.748 * 0.35, about 0.738.
        EXPECT_FLOAT_EQ (rig.snapshot().entries[0].level, (1.0f - (1.0f - velocity) * amount) * sustain)
            << c.velocity << " at " << c.amount;
    }
}

TEST (VoiceRender, APitchSweepFallsToTheNoteWithinItsDecay)
{
    struct Case { float amount; float curve; };

    for (const auto& c : { Case { 12.0f, 0.0f }, Case { -24.0f, 0.5f } })
    {
        EngineTestRig rig;
        rig.set ("pEnvAmt", c.amount);
        rig.set ("pEnvCurve", c.curve);
        rig.set ("pEnvDecay", 0.5f);
        rig.noteOn (60);

        const double amount = rig.processor->parameters.getRawParameterValue ("pEnvAmt")->load();
        const double curve = rig.processor->parameters.getRawParameterValue ("pEnvCurve")->load();
        const double decay = rig.processor->parameters.getRawParameterValue ("pEnvDecay")->load();

        for (int block = 1; block <= 60; ++block)
        {
            rig.render();

            // The snapshot shows the pitch of the block's last sub-block, taken before its clock moved.
            const auto t = (block * 16 - 1) * static_cast<double> (tesk::kSubBlockSize) / EngineTestRig::kRate;
            // Curve 0 makes the sweep a straight line; curve 0.5 raises it to the fourth power, so
            // halfway through the decay -24 has shrunk to -24 / 16 = -1.5 and the pitch is 58.5.
            // Past the decay the base would turn negative, hence the fixed 0.
            const auto sweep = t < decay ? amount * std::pow (1.0 - t / decay, 1.0 + 6.0 * curve) : 0.0;
            ASSERT_NEAR (rig.snapshot().entries[0].pitch, 60.0 + sweep, 2.0e-5) << "block " << block;
        }
    }
}

TEST (VoiceRender, AVoiceEndsWithItsEnvelopeOrAfterTheDrivesTail)
{
    for (bool drive : { false, true })
    {
        SCOPED_TRACE (drive ? "drive on" : "drive off");
        EngineTestRig rig (true, tesk::kSubBlockSize);
        rig.set ("drvOn", drive ? 1.0f : 0.0f);
        rig.set ("env1Release", 0.01f);

        rig.noteOn (60);
        rig.renderSeconds (0.05);
        rig.noteOff (60);

        int samples = 0;
        // The sample limit turns an envelope that never ends into a failed assertion instead of an
        // endless loop.
        while (! rig.voice (0).amp().isIdle() && samples < 48000)
        {
            rig.render();
            samples += tesk::kSubBlockSize;
        }

        ASSERT_LT (samples, 48000);

        // The sub-block that ends the envelope ends the voice, unless the drive still rings.
        EXPECT_EQ (rig.voice (0).isBusy(), drive);
        EXPECT_EQ (rig.voice (0).tail, drive);
        // The note is cleared even while the tail rings, so a busy voice does not always have a
        // note.
        EXPECT_EQ (rig.voice (0).note, -1);

        int tail = 0;
        while (rig.voice (0).isBusy() && tail < 48000)
        {
            rig.render();
            tail += tesk::kSubBlockSize;
        }

        // With the drive off the loop above never runs and the tail is 0; with it on, the voice
        // must free itself within 0.2 s.
        EXPECT_LE (tail, static_cast<int> (0.2 * EngineTestRig::kRate));
        EXPECT_EQ (rig.sounding(), 0);
    }
}

// In the drive's tail the sources are not rendered, only their phases stepped on. A filter FM
// source forces the full render (it measures the oscillators for the next sub-block) while
// changing nothing heard here, filter 2 being off: the two must sound and end up the same.
TEST (VoiceRender, ATailVoiceSkipsItsSourcesButKeepsItsPhases)
{
    EngineTestRig skipping (false), rendering (false);

    for (auto* rig : { &skipping, &rendering })
    {
        rig->set ("drvOn", 1.0f);
        rig->set ("env1Release", 0.01f);
        rig->set ("osc1UniCount", 3.0f);
        rig->set ("osc1SyncOn", 1.0f);
        rig->set ("osc2On", 1.0f);
        rig->set ("osc2Engine", 1.0f);
        rig->set ("osc2UniCount", 2.0f);
        rig->set ("osc2AnaSync", 5.0f);
    }

    // These two settings are the only difference between the rigs, so any mismatch below comes
    // from skipping the sources.
    rendering.set ("flt2OscFmSource", 1.0f);
    rendering.set ("flt2OscFmAmt", 0.5f);

    for (auto* rig : { &skipping, &rendering })
    {
        rig->noteOn (60);
        rig->renderSeconds (0.05);
        rig->noteOff (60);
        // Long enough to outlast the 0.01 s release, yet shorter than the 0.2 s a tail may last,
        // so the voice is caught in its tail.
        rig->renderSeconds (0.03);
    }

    ASSERT_TRUE (skipping.voice (0).tail);

    for (int block = 0; block < 40; ++block)
    {
        // Both rigs must get the new note before the same block, or their output would differ for
        // that reason alone.
        if (block == 4)
        {
            skipping.noteOn (64);
            rendering.noteOn (64);
        }

        skipping.render();
        rendering.render();

        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < skipping.buffer.getNumSamples(); ++s)
                ASSERT_EQ (skipping.buffer.getSample (c, s), rendering.buffer.getSample (c, s)) << "block " << block;
    }

    // Equal sound is not enough, since a silent source with a wrong phase would go unheard; the
    // phases of both voices are compared too.
    for (int v = 0; v < 2; ++v)
        for (int lane = 0; lane < 3; ++lane)
        {
            EXPECT_EQ (skipping.voice (v).wavetable[0].phases[lane], rendering.voice (v).wavetable[0].phases[lane]);
            EXPECT_EQ (skipping.voice (v).wavetable[0].syncPhases[lane], rendering.voice (v).wavetable[0].syncPhases[lane]);
            EXPECT_EQ (skipping.voice (v).analog[1].phases[lane], rendering.voice (v).analog[1].phases[lane]);
        }
}
