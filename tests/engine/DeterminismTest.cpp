/*
 * Checks that the engine's output depends on nothing but its settings and its MIDI. One scripted
 * performance is played block by block into two separately built rigs, and after each block their
 * audio, voice snapshots and inner voice state are compared. A second test holds the other side:
 * within one engine, two voices must not draw the same random values, which the first test alone
 * would let pass.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/EngineTestRig.h"

using tesk::test::EngineTestRig;

namespace
{
// A busy performance: chords, glides, bends, pedals and steals, the same on every call.
std::vector<juce::MidiBuffer> performance (int blocks)
{
    // Each draw is its own statement or the only draw in its call, so the sequence never hangs on
    // the order in which arguments are evaluated. Adding or moving a draw changes everything after
    // it.
    juce::Random random (20240611);
    std::vector<juce::MidiBuffer> script (static_cast<size_t> (blocks));

    for (auto& block : script)
    {
        const auto events = random.nextInt (6);
        for (int e = 0; e < events; ++e)
        {
            const auto position = random.nextInt (EngineTestRig::kBlock);
            const auto channel = 1 + random.nextInt (3);
            const auto note = 36 + random.nextInt (48);

            switch (random.nextInt (8))
            {
                case 0: case 1: case 2:
                    // Velocity starts at 1 because a note-on with velocity 0 counts as a note-off.
                    // The note-offs below pick their notes at random too, so many notes are left
                    // sounding and push against the voice limit.
                    block.addEvent (juce::MidiMessage::noteOn (channel, note, static_cast<juce::uint8> (1 + random.nextInt (127))), position);
                    break;
                case 3: case 4:
                    block.addEvent (juce::MidiMessage::noteOff (channel, note, static_cast<juce::uint8> (random.nextInt (128))), position);
                    break;
                case 5:
                    block.addEvent (juce::MidiMessage::pitchWheel (channel, random.nextInt (16384)), position);
                    break;
                case 6:
                    block.addEvent (juce::MidiMessage::controllerEvent (1, 64, random.nextBool() ? 127 : 0), position);
                    break;
                default:
                    block.addEvent (juce::MidiMessage::channelPressureChange (channel, random.nextInt (128)), position);
                    break;
            }
        }
    }

    return script;
}

// Has to be applied alike to both rigs before the first block, as any difference in settings would
// look like a loss of determinism.
void configure (EngineTestRig& rig)
{
    rig.set ("drift", 0.4f);
    rig.set ("driftVariance", 0.5f);
    rig.set ("polyMax", 6.0f);
    rig.set ("glideTime", 0.08f);
    rig.set ("glideLegato", 0.0f);
    rig.set ("polyGlide", 1.0f);
    rig.set ("lfo1PerVoice", 0.0f);
    rig.set ("lfo2Shape", 4.0f);
    rig.set ("osc1Retrig", 2.0f);
}
} // namespace

TEST (Determinism, TwoProcessorsFedTheSameMidiAgreeBitForBit)
{
    EngineTestRig first, second;
    configure (first);
    configure (second);

    const auto script = performance (200);
    float loudest = 0.0f;

    for (size_t b = 0; b < script.size(); ++b)
    {
        // Both buffers are set afresh for each block, so nothing left in them by the last render
        // carries over.
        first.midi = script[b];
        second.midi = script[b];
        first.render();
        second.render();

        loudest = std::max (loudest, first.buffer.getMagnitude (0, EngineTestRig::kBlock));

        // Compares bits, not values: 0.0 and -0.0 count as different, and equal NaN patterns as
        // the same. The test stops at the first mismatch, which names the block where the two runs
        // part.
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ (std::memcmp (first.buffer.getReadPointer (ch), second.buffer.getReadPointer (ch),
                                    sizeof (float) * EngineTestRig::kBlock), 0) << "block " << b;

        const auto& a = first.snapshot();
        const auto& c = second.snapshot();
        ASSERT_EQ (a.blockCounter, c.blockCounter);
        ASSERT_EQ (a.activeCount, c.activeCount) << "block " << b;

        // Goes through all voices, sounding or not, so state left in an idle voice has to agree as
        // well.
        for (int v = 0; v < tesk::kMaxVoices; ++v)
        {
            const auto& x = a.entries[static_cast<size_t> (v)];
            const auto& y = c.entries[static_cast<size_t> (v)];
            ASSERT_EQ (x.active, y.active);
            ASSERT_EQ (x.startOrder, y.startOrder);
            ASSERT_EQ (x.note, y.note);
            ASSERT_EQ (x.attacked, y.attacked);
            ASSERT_EQ (x.gliding, y.gliding);
            ASSERT_EQ (std::memcmp (&x.pitch, &y.pitch, sizeof (float)), 0) << "block " << b << " voice " << v;
            ASSERT_EQ (std::memcmp (&x.displayPitch, &y.displayPitch, sizeof (float)), 0);
            ASSERT_EQ (std::memcmp (&x.level, &y.level, sizeof (float)), 0);

            // Looks beneath the audio at the random values, drift, seeds and LFOs, where a
            // difference can exist before it is heard.
            const auto& p = first.voice (v);
            const auto& q = second.voice (v);
            ASSERT_EQ (std::memcmp (&p.currentPitch, &q.currentPitch, sizeof (double)), 0);
            ASSERT_EQ (p.randomValue, q.randomValue);
            ASSERT_EQ (p.driftOffset, q.driftOffset);
            ASSERT_EQ (p.driftWalk, q.driftWalk);
            ASSERT_EQ (p.noiseSeed, q.noiseSeed);
            ASSERT_EQ (p.wavetable[0].phases[3], q.wavetable[0].phases[3]);
            for (int l = 0; l < tesk::kNumLfos; ++l)
                ASSERT_EQ (p.lfos[static_cast<size_t> (l)].getValue(), q.lfos[static_cast<size_t> (l)].getValue());
        }
    }

    // The performance really exercised the voices, their random streams and the audio path.
    EXPECT_GT (first.engine().getNoteStartCounter(), 100u);
    // Two silent engines would agree as well, so the comparison only means something if sound came
    // out.
    EXPECT_GT (loudest, 0.01f);
}

TEST (Determinism, EachVoiceAndNoteDrawsItsOwnStreams)
{
    EngineTestRig rig;
    rig.set ("drift", 0.4f);
    rig.set ("driftVariance", 0.5f);

    // Both notes go into the same block, so a difference between the voices cannot come from
    // starting in different blocks.
    rig.noteOn (60);
    rig.noteOn (61);
    rig.render();

    const auto& a = rig.voice (rig.voiceOf (60));
    const auto& b = rig.voice (rig.voiceOf (61));
    EXPECT_NE (a.randomValue, b.randomValue);
    EXPECT_NE (a.driftOffset, b.driftOffset);
    EXPECT_NE (a.noiseSeed, b.noiseSeed);
    // The random value covers -1 up to but not including 1, and the drift offset stays within 3
    // either way.
    EXPECT_GE (a.randomValue, -1.0f);
    EXPECT_LT (a.randomValue, 1.0f);
    EXPECT_LE (std::abs (a.driftOffset), 3.0f);
}
