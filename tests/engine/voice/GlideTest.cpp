/*
 * Checks how a voice's pitch travels from one note to the next, alone, in chords and under a
 * microtonal scale. Each test sets its parameters first, then sends notes, then renders, and only
 * then reads the pitch and glide fields of the voices. The expected pitches are worked out here
 * from closed formulas, so a change to a glide law in the engine must be matched in this code. The
 * chord tests share one patch and one curve function, and they follow voices by index because a
 * voice changes its note when a new chord takes it over.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "engine/Random.h"
#include "engine/tuning/ScalaParser.h"
#include "tests/engine/EngineTestRig.h"

using tesk::test::EngineTestRig;

namespace
{
// The pitch advances once per sub-block, so the expected curves count time in sub-blocks and not
// in samples.
constexpr double kSubBlocksPerSecond = EngineTestRig::kRate / tesk::kSubBlockSize;
constexpr int kSubBlocksPerBlock = EngineTestRig::kBlock / tesk::kSubBlockSize;
} // namespace

TEST (Glide, FollowsTheLinearAndExponentialLawsByTimeAndByRate)
{
    // mode 0 "Time", 1 "Rate" (seconds per octave); curve 0 "Linear", 1 "Exponential".
    struct Case { int mode; int curve; float glideTime; int from; int to; };

    for (const auto& c : { Case { 0, 0, 0.1f, 60, 72 }, Case { 0, 0, 0.25f, 72, 55 }, Case { 1, 0, 0.1f, 48, 72 },
                           Case { 0, 1, 0.1f, 60, 72 }, Case { 1, 1, 0.05f, 70, 46 } })
    {
        SCOPED_TRACE (testing::Message() << "mode " << c.mode << " curve " << c.curve << " " << c.from << " to " << c.to);
        EngineTestRig rig;
        rig.set ("voiceMode", 1.0f);
        rig.set ("glideLegato", 0.0f);
        rig.set ("glideTime", c.glideTime);
        rig.set ("glideMode", static_cast<float> (c.mode));
        rig.set ("glideCurve", static_cast<float> (c.curve));

        rig.noteOn (c.from);
        rig.render();
        // With no earlier note there is nothing to glide from, so the first note must sit exactly
        // on its pitch; the expected curve below starts from that value.
        ASSERT_DOUBLE_EQ (rig.voice (0).currentPitch, c.from);

        rig.noteOn (c.to);
        const double distance = c.to - c.from;
        // Read back from the processor so that the expected curve uses the value the parameter
        // really holds.
        const double glideTime = rig.processor->parameters.getRawParameterValue ("glideTime")->load();
        // In rate mode the time grows with the interval: 48 to 72 at 0.1 s per octave is 24 * 0.1
        // / 12 = 0.2 s. In time mode each interval takes the same time.
        const double time = c.mode == 1 ? std::abs (distance) * glideTime / 12.0 : glideTime;

        for (int block = 1; block <= 30; ++block)
        {
            rig.render();
            const auto k = block * kSubBlocksPerBlock;
            double expected = c.to;

            if (c.curve == 0)
            {
                const auto step = distance / (time * kSubBlocksPerSecond);
                // Once k steps cover the whole distance, the expected pitch stays at the target,
                // so a last step that would overshoot must land exactly on the note.
                if (k * std::abs (step) < std::abs (distance))
                    expected = c.from + k * step;
            }
            else
            {
                // The distance left shrinks by the same factor in each sub-block, so e^-4, about
                // 1.8 percent, remains after the glide time. The pitch snaps to the target below
                // 0.001 semitones: from 60 to 72 at 0.1 s that takes ln(12000) / 4 * 0.1, about
                // 0.235 s, and the loop has to run longer than that.
                const auto remaining = std::pow (std::exp (-4.0 / (time * kSubBlocksPerSecond)), k) * std::abs (distance);
                if (remaining >= 0.001)
                    expected = c.to - distance * std::pow (std::exp (-4.0 / (time * kSubBlocksPerSecond)), k);
            }

            EXPECT_NEAR (rig.voice (0).currentPitch, expected, 1.0e-9) << "block " << block;
        }

        EXPECT_DOUBLE_EQ (rig.voice (0).currentPitch, c.to);
    }
}

TEST (Glide, GlideLegatoOnlyGlidesBetweenOverlappingNotes)
{
    struct Case { bool legatoOnly; bool overlap; bool glides; };

    for (const auto& c : { Case { true, true, true }, Case { true, false, false }, Case { false, false, true } })
    {
        EngineTestRig rig;
        rig.set ("voiceMode", 1.0f);
        rig.set ("glideLegato", c.legatoOnly ? 1.0f : 0.0f);
        rig.set ("glideTime", 0.5f);
        // The long release keeps note 60 sounding after its key is up, so the second case shows
        // that overlapping keys decide the glide, not a voice that still sounds.
        rig.set ("env1Release", 1.0f);

        rig.noteOn (60);
        rig.render();
        if (! c.overlap)
            rig.noteOff (60);
        rig.render();
        rig.noteOn (67);
        rig.render();

        // A glide of 0.5 s is far from done after one block, so a pitch still below 67 means that
        // the note is gliding.
        EXPECT_EQ (rig.voice (0).currentPitch < 67.0, c.glides) << c.legatoOnly << c.overlap;
        EXPECT_EQ (rig.snapshot().entries[0].displayPitch < 67.0f, c.glides);
    }
}

TEST (Glide, PolyNotesGlideFromTheLastNoteOnlyWithGlideLegatoOff)
{
    for (bool legatoOnly : { true, false })
    {
        EngineTestRig rig;
        rig.set ("glideLegato", legatoOnly ? 1.0f : 0.0f);
        rig.set ("glideTime", 0.5f);

        rig.noteOn (60);
        rig.render();
        rig.noteOn (67);
        rig.render();

        const auto& voice = rig.voice (rig.voiceOf (67));
        EXPECT_EQ (voice.currentPitch < 67.0, ! legatoOnly);
        // The glide belongs to the new note's voice; the held note must not move.
        EXPECT_DOUBLE_EQ (rig.voice (rig.voiceOf (60)).currentPitch, 60.0);
    }
}

namespace
{
struct ChordRig : EngineTestRig
{
    ChordRig()
    {
        set ("polyGlide", 1.0f);
        set ("glideTime", 0.2f);
        // Released voices have to outlast the waits of up to 1.6 s in the tests below, or a new
        // chord would find no old voice to carry on.
        set ("env1Release", 3.0f);
    }

    void chord (std::initializer_list<int> notes, bool on)
    {
        for (int note : notes)
            on ? noteOn (note) : noteOff (note);
    }
};

// The chord-glide curve at time t of a voice's own duration.
double curveAt (double start, double target, double t, double duration)
{
    // Dividing by 1 - e^-4 makes the curve arrive exactly at the end of the duration, without a
    // snap. Halfway through, (1 - e^-2) / (1 - e^-4) is about 0.88, so a glide from 60 to 62 is
    // then at about 61.76.
    const auto x = t / duration;
    return x >= 1.0 ? target : start + (target - start) * (1.0 - std::exp (-4.0 * x)) / (1.0 - std::exp (-4.0));
}
} // namespace

TEST (ChordGlide, ANewChordGlidesVoiceByVoiceFromTheNearestNoteOfTheOldOne)
{
    ChordRig rig;
    rig.chord ({ 60, 64, 67 }, true);
    rig.renderSeconds (0.5);
    std::array<int, 3> oldVoices { rig.voiceOf (60), rig.voiceOf (64), rig.voiceOf (67) };

    rig.chord ({ 60, 64, 67 }, false);
    rig.renderSeconds (1.0);

    // Sent out of pitch order, so that pairing by order of arrival would fail. Note 62 is as near
    // to 64 as to 60, but it must take 60 and leave 64 to note 65.
    rig.chord ({ 69, 62, 65 }, true);
    rig.render();

    const std::array<int, 3> newNotes { 62, 65, 69 };
    const std::array<double, 3> fromNotes { 60.0, 64.0, 67.0 };
    std::array<double, 3> durations {};

    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (newNotes[i]);
        const auto v = rig.voiceOf (newNotes[i]);
        ASSERT_EQ (v, oldVoices[i]) << "the released voice of the nearest old note carries on";

        const auto& voice = rig.voice (v);
        EXPECT_TRUE (voice.glideStarted);
        EXPECT_TRUE (voice.chordGlideActive);
        EXPECT_EQ (voice.chordGlideStart, fromNotes[i]);

        // Each voice's time differs from the chord's by up to 12 percent, from its own hash.
        const auto h = tesk::hashSeed (v + 119, voice.startOrder, std::uint64_t { 1 });
        const double glideTime = rig.processor->parameters.getRawParameterValue ("glideTime")->load();
        // The remainder runs from 0 to 2000, which maps to -1 to 1. At 0.2 s a remainder of 1500
        // gives 0.2 * (1 + 0.12 * 0.5) = 0.212 s, and the extremes are 0.176 s and 0.224 s.
        const auto expectedDuration = glideTime * (1.0 + 0.12 * (static_cast<double> (h % 2001) / 1000.0 - 1.0));
        EXPECT_DOUBLE_EQ (voice.chordGlideDuration, expectedDuration);
        durations[i] = voice.chordGlideDuration;

        const auto elapsed = kSubBlocksPerBlock * tesk::kSubBlockSize / EngineTestRig::kRate;
        EXPECT_NEAR (voice.currentPitch, curveAt (fromNotes[i], newNotes[i], elapsed, expectedDuration), 1.0e-9);
    }

    EXPECT_NE (durations[0], durations[1]);
    EXPECT_NE (durations[1], durations[2]);

    // Longer than the longest possible duration of 0.224 s, so the three voices must have landed.
    rig.renderSeconds (0.3);
    for (int note : newNotes)
        EXPECT_DOUBLE_EQ (rig.voice (rig.voiceOf (note)).currentPitch, note);
}

TEST (ChordGlide, AChordLongAfterTheLastOneDoesNotChordGlide)
{
    ChordRig rig;
    rig.chord ({ 60, 64, 67 }, true);
    rig.renderSeconds (0.5);
    rig.chord ({ 60, 64, 67 }, false);
    // The old voices are still in their 3 s release here, so it is the time since the last chord
    // that rules out a chord glide; the test above still gets one after 1.0 s.
    rig.renderSeconds (1.6);

    rig.chord ({ 62, 65, 69 }, true);
    rig.render();

    for (int note : { 62, 65, 69 })
        EXPECT_FALSE (rig.voice (rig.voiceOf (note)).chordGlideActive) << note;

    // The first note of a fresh chord starts on its pitch.
    EXPECT_DOUBLE_EQ (rig.voice (rig.voiceOf (62)).currentPitch, 62.0);
}

TEST (ChordGlide, AChordPlayedOverAHeldChordMovesItsVoicesWithoutANewAttack)
{
    ChordRig rig;
    rig.chord ({ 60, 64 }, true);
    rig.renderSeconds (0.5);
    // Noted now, since these voices will carry 62 and 65 once the new chord takes them over.
    const auto low = rig.voiceOf (60);
    const auto high = rig.voiceOf (64);

    rig.chord ({ 62, 65 }, true);
    rig.render();

    EXPECT_EQ (rig.voiceOf (62), low);
    EXPECT_EQ (rig.voiceOf (65), high);
    EXPECT_FALSE (rig.snapshot().entries[static_cast<size_t> (low)].attacked);
    EXPECT_FALSE (rig.voice (low).isReleasing());

    // The old keys' releases no longer end the notes their voices moved on to.
    rig.chord ({ 60, 64 }, false);
    rig.render();
    EXPECT_FALSE (rig.voice (low).isReleasing());
    EXPECT_FALSE (rig.voice (high).isReleasing());

    rig.chord ({ 62, 65 }, false);
    rig.render();
    EXPECT_TRUE (rig.voice (low).isReleasing());
    EXPECT_TRUE (rig.voice (high).isReleasing());
}

TEST (ChordGlide, SustainedNotesThatNoNewNoteInheritsEndWithTheOldChord)
{
    ChordRig rig;
    rig.controller (64, 127);
    rig.chord ({ 60, 64, 67 }, true);
    rig.render();
    rig.chord ({ 60, 64, 67 }, false);
    rig.renderSeconds (0.5);
    const auto top = rig.voiceOf (67);
    ASSERT_TRUE (rig.voice (top).sustained);

    rig.chord ({ 62, 65 }, true);
    rig.render();

    EXPECT_GE (rig.voiceOf (62), 0);
    EXPECT_TRUE (rig.voice (rig.voiceOf (62)).chordGlideActive);
    // Notes 62 and 65 take the voices of 60 and 64, which leaves 67 without an heir. It must be
    // released although the pedal is still down.
    EXPECT_TRUE (rig.voice (top).isReleasing());
    EXPECT_FALSE (rig.voice (top).sustained);
}

TEST (ChordGlide, TheLegacyRulesNeedAReleasedChordAndGlideLinearly)
{
    ChordRig rig;
    rig.engine().params.chordGlideLegacy.store (1);

    // Without a released chord no window opens: every note simply starts on its pitch.
    rig.chord ({ 60, 64, 67 }, true);
    rig.render();
    for (int note : { 60, 64, 67 })
        EXPECT_DOUBLE_EQ (rig.voice (rig.voiceOf (note)).currentPitch, note);

    const auto low = rig.voiceOf (60);
    rig.chord ({ 60, 64, 67 }, false);
    rig.renderSeconds (0.5);

    rig.chord ({ 62, 65, 69 }, true);
    rig.render();

    const auto& voice = rig.voice (rig.voiceOf (62));
    EXPECT_EQ (rig.voiceOf (62), low);
    EXPECT_TRUE (voice.glideStarted);
    // The legacy glide moves by a fixed glideStep and leaves the chord curve unused.
    EXPECT_FALSE (voice.chordGlideActive);
    EXPECT_GT (voice.glideStep, 0.0);
    EXPECT_GT (voice.currentPitch, 60.0);
    EXPECT_LT (voice.currentPitch, 62.0);
}

// Under a 19-tone scale note 64 sounds 1.47 semitones flat of equal temperament while note 60 sounds
// true: a glide between them must leave from where note 60 sounded and arrive where 64 sounds,
// moving one way only, in every glide form.
TEST (Glide, UnderATuningGlidesFromWhereTheOldNoteSounded)
{
    struct Case { const char* name; int voiceMode; int curve; bool chord; };

    for (const auto& c : { Case { "mono linear", 1, 0, false }, Case { "mono exponential", 1, 1, false },
                           Case { "poly from the last note", 0, 0, false }, Case { "chord glide", 0, 0, true } })
    {
        SCOPED_TRACE (c.name);
        // One sub-block per render lets the loop below see each single step of the pitch.
        EngineTestRig rig (true, tesk::kSubBlockSize);
        rig.set ("voiceMode", static_cast<float> (c.voiceMode));
        rig.set ("glideLegato", 0.0f);
        rig.set ("glideTime", 0.2f);
        rig.set ("glideCurve", static_cast<float> (c.curve));
        rig.set ("polyGlide", c.chord ? 1.0f : 0.0f);
        rig.set ("env1Release", 2.0f);

        juce::String error;
        // A Scala file holds a description, the number of notes and then one pitch per line in
        // cents; lines that start with an exclamation mark are comments. The last pitch, 1200
        // cents, is the octave at which the scale repeats.
        juce::String scale ("19-tone equal\n19\n!\n");
        for (int i = 1; i <= 19; ++i)
            scale << juce::String (1200.0 * i / 19.0, 9) << "\n";
        ASSERT_TRUE (tesk::parseScalaTuning (rig.engine().tuning, scale, "t.scl", {}, {}, error)) << error;
        const auto& offsets = rig.engine().tuning.table()->pitchOffset;
        const double from = 60.0 + offsets[60], to = 64.0 + offsets[64];
        // Each key is one scale step of 12 / 19 semitones, so four keys span about 2.526 semitones
        // instead of 4.
        ASSERT_NEAR (to - from, 4.0 * 12.0 / 19.0, 1.0e-9);

        rig.noteOn (60);
        rig.renderSeconds (0.1);
        if (c.chord)
        {
            rig.noteOff (60);
            rig.renderSeconds (0.1);
        }

        rig.noteOn (64);
        double previous = from;
        for (int k = 0; k < 1000; ++k)
        {
            rig.render();
            const auto v = rig.voiceOf (64);
            ASSERT_GE (v, 0);
            const double pitch = rig.voice (v).displayPitch;

            if (k == 0)
            {
                // The limit is about 0.13 semitones. Gliding from plain note 60 with the new
                // note's offset already added would start near 58.53 and fail here.
                EXPECT_NEAR (pitch, from, 0.05 * (to - from)) << "the glide's first sub-block";
            }
            EXPECT_GE (pitch, previous - 1.0e-5) << "sub-block " << k;
            EXPECT_LE (pitch, to + 1.0e-5) << "sub-block " << k;
            previous = pitch;
        }

        EXPECT_NEAR (previous, to, 1.0e-5);
    }
}
