/*
 * Checks the arpeggiator at two levels. ArpRun feeds a bare Arpeggiator scripted MIDI in blocks,
 * collects what comes out with absolute sample times, and pairs note-ons with note-offs so that
 * the tests can compare starts, lengths and order. The later tests go through EngineTestRig
 * instead and look at voice starts, held notes, audio output and heap allocations. Expected times
 * are mostly worked out from sample rate, tempo and step length, and expected random choices from
 * the same seeded streams the arpeggiator draws on.
 */
#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "engine/voice/Arpeggiator.h"
#include "engine/Random.h"
#include "tests/engine/EngineTestRig.h"
#include "tests/support/AllocationCounter.h"

using tesk::ArpSettings;
using tesk::test::EngineTestRig;

namespace
{
struct Event
{
    // Counted from the start of the run, not of the block, so runs with different block sizes can
    // be compared.
    long time = 0;
    // The channel is masked off, so comparisons of events do not see it.
    int status = 0; // high nibble
    int note = 0;
    int value = 0;
};

struct Played
{
    long start = 0;
    long length = 0;
    int note = 0;
};

// The arpeggiator on its own, fed MIDI at absolute sample times and read through what the voices
// would be handed, block by block.
struct ArpRun
{
    tesk::Arpeggiator arp;
    // Handed to both prepare() and process(), so it has to live as long as the arpeggiator is in
    // use.
    juce::MidiBuffer own;
    // Need not be sorted by time, but messages at the same sample are delivered in the order they
    // were added.
    std::vector<std::pair<long, juce::MidiMessage>> script;
    std::vector<Event> events;
    // Carries over between render() calls, so a second call continues the same timeline, possibly
    // with other settings.
    long now = 0;

    explicit ArpRun (double sampleRate = 48000.0) { arp.prepare (sampleRate, own); }

    // Call this before rendering the block that contains the time; a message placed before now is
    // never delivered.
    void at (long time, const juce::MidiMessage& message) { script.emplace_back (time, message); }

    void render (long samples, const ArpSettings& settings, int blockSize = 512, double bpm = 120.0)
    {
        for (long end = now + samples; now < end;)
        {
            // The last block is cut short so that the run ends exactly at the requested sample,
            // for example 6001 = 11 * 512 + 369.
            const auto n = static_cast<int> (std::min<long> (blockSize, end - now));
            juce::MidiBuffer input;
            // Scans the whole script for each block and turns absolute times into block offsets:
            // time 6000 in the block starting at 5632 becomes offset 368.
            for (const auto& [time, message] : script)
                if (time >= now && time < now + n)
                    input.addEvent (message, static_cast<int> (time - now));

            // Copied out at once, since the next process() call works with the same buffer. Short
            // messages get 0 for the bytes they lack.
            for (const auto event : arp.process (input, own, n, bpm, settings))
                events.push_back ({ now + event.samplePosition, event.data[0] & 0xf0,
                                    event.numBytes > 1 ? event.data[1] : 0, event.numBytes > 2 ? event.data[2] : 0 });
            now += n;
        }
    }

    static bool isOn (const Event& e) { return e.status == 0x90 && e.value > 0; }
    // A note-on with velocity 0 counts as a note-off, as MIDI defines it.
    static bool isOff (const Event& e) { return e.status == 0x80 || (e.status == 0x90 && e.value == 0); }

    // Each note-on with the time to its note-off (-1 while it still sounds).
    std::vector<Played> played() const
    {
        std::vector<Played> result;
        for (size_t i = 0; i < events.size(); ++i)
        {
            if (! isOn (events[i]))
                continue;
            Played p { events[i].time, -1, events[i].note };
            // Takes the first later note-off of the same key. This relies on a repeated key being
            // released before it is struck again: if the new note-on came first at a shared
            // sample, the new note would be paired with the old note-off and get length 0.
            for (size_t j = i + 1; j < events.size(); ++j)
                if (isOff (events[j]) && events[j].note == p.note)
                {
                    p.length = events[j].time - p.start;
                    break;
                }
            result.push_back (p);
        }
        return result;
    }

    std::vector<int> notes() const
    {
        std::vector<int> result;
        for (const auto& p : played())
            result.push_back (p.note);
        return result;
    }

    // Equal counts for true and false mean that as many notes were released as were struck.
    long count (bool on) const
    {
        return std::count_if (events.begin(), events.end(), [on] (const Event& e) { return on ? isOn (e) : isOff (e); });
    }
};

// Everything but the switch keeps its default. Many tests below count on those defaults giving
// steps of 6000 samples and gates of 3600 at 48 kHz and 120 BPM, so a changed default shows up
// there.
ArpSettings arpOn()
{
    ArpSettings s;
    s.on = true;
    return s;
}

bool sameEvents (const std::vector<Event>& a, const std::vector<Event>& b)
{
    // The sizes are compared first because std::equal reads as many elements from b as a has.
    return a.size() == b.size()
           && std::equal (a.begin(), a.end(), b.begin(), [] (const Event& x, const Event& y) {
                  return x.time == y.time && x.status == y.status && x.note == y.note && x.value == y.value;
              });
}
} // namespace

TEST (Arpeggiator, StepsAndGatesFollowTempoDivisionGateAndSwingWhateverTheBlockSize)
{
    struct Case
    {
        const char* name;
        double sampleRate, bpm;
        int rate;
        float gate, swing;
        // Every expected step start; the run ends one sample after the last, so a surplus step
        // also fails the size check.
        std::vector<long> starts;
        // Shorter than starts, since at least the last note is still sounding when the run ends.
        std::vector<long> lengths;
    };

    // A quarter note at 48 kHz and 120 BPM is 24000 samples, so index 11 gives 6000 and a gate of
    // 0.6 gives 3600. Swing 0.5 moves every second step 1500 samples later and leaves the gate
    // length alone. At 999 BPM a 1/64 lasts 180.18 samples; 5% of that is 9, which is raised to
    // 16. At 20 BPM a 1/16 lasts 36000.
    const std::vector<Case> cases {
        { "1/16 at 120 BPM", 48000.0, 120.0, 11, 0.6f, 0.0f, { 0, 6000, 12000, 18000 }, { 3600, 3600, 3600 } },
        { "swing 0.5", 48000.0, 120.0, 11, 0.6f, 0.5f, { 0, 7500, 12000, 19500, 24000 }, { 3600, 3600 } },
        // 5512.5 samples a step: the half sample is carried, so the arpeggio keeps the host's tempo.
        { "44.1 kHz", 44100.0, 120.0, 11, 0.6f, 0.0f, { 0, 5512, 11025, 16537, 22050 }, { 3307, 3307 } },
        { "full gate", 48000.0, 120.0, 8, 1.0f, 0.0f, { 0, 12000, 24000 }, { 12000, 12000 } },
        { "shortest gate is 16 samples", 48000.0, 999.0, 15, 0.05f, 0.0f, { 0, 180, 360, 540 }, { 16, 16 } },
        { "rate index clamped to 1/64", 48000.0, 120.0, 40, 0.5f, 0.0f, { 0, 1500, 3000 }, { 750 } },
        { "tempo below 20 BPM plays at 20", 48000.0, 5.0, 11, 0.5f, 0.0f, { 0, 36000, 72000 }, { 18000 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto settings = arpOn();
        settings.rateIndex = c.rate;
        settings.gate = c.gate;
        settings.swing = c.swing;

        std::vector<Event> first;
        // Neither size divides 6000, so steps and gate ends fall at changing offsets inside the
        // blocks. The 512 run fills first and the 37 run must match it event for event.
        for (const int block : { 512, 37 })
        {
            ArpRun run (c.sampleRate);
            run.at (0, juce::MidiMessage::noteOn (1, 60, static_cast<juce::uint8> (100)));
            // The extra sample lets the last step start, and nothing after it.
            run.render (c.starts.back() + 1, settings, block, c.bpm);

            const auto played = run.played();
            ASSERT_EQ (played.size(), c.starts.size());
            for (size_t i = 0; i < c.starts.size(); ++i)
                EXPECT_EQ (played[i].start, c.starts[i]) << "step " << i;
            for (size_t i = 0; i < c.lengths.size(); ++i)
                EXPECT_EQ (played[i].length, c.lengths[i]) << "step " << i;

            if (first.empty())
                first = run.events;
            else
                EXPECT_TRUE (sameEvents (first, run.events)) << "blocks of " << block;
        }
    }
}

TEST (Arpeggiator, EachModePlaysItsOrder)
{
    struct Case
    {
        // Up-down does not repeat its end notes: three keys over two octaves make six entries and
        // a cycle of 2 * 6 - 2 = 10 steps, three entries a cycle of 4.
        tesk::ArpMode mode;
        int octaves;
        std::vector<int> expected;
    };

    // Keys pressed G, C, E: the sorted modes ignore that order, "As Played" keeps it.
    const std::vector<Case> cases {
        { tesk::ArpMode::up, 2, { 60, 64, 67, 72, 76, 79, 60, 64 } },
        { tesk::ArpMode::down, 2, { 79, 76, 72, 67, 64, 60, 79, 76 } },
        { tesk::ArpMode::upDown, 2, { 60, 64, 67, 72, 76, 79, 76, 72, 67, 64, 60, 64 } },
        { tesk::ArpMode::asPlayed, 2, { 67, 60, 64, 79, 72, 76, 67, 60 } },
        { tesk::ArpMode::up, 1, { 60, 64, 67, 60 } },
        { tesk::ArpMode::upDown, 1, { 60, 64, 67, 64, 60, 64 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (static_cast<int> (c.mode));
        auto settings = arpOn();
        settings.mode = static_cast<int> (c.mode);
        settings.octaves = c.octaves;

        ArpRun run;
        // All three arrive at sample 0, so only their order in the buffer tells the arpeggiator
        // which was pressed first.
        for (const int note : { 67, 60, 64 })
            run.at (0, juce::MidiMessage::noteOn (1, note, static_cast<juce::uint8> (100)));
        // Eight expected notes need the step at 7 * 6000, so 42001 samples are rendered.
        run.render (6000L * static_cast<long> (c.expected.size() - 1) + 1, settings);
        EXPECT_EQ (run.notes(), c.expected);
    }

    // "Random" draws entry k of the six from its own seeded stream, step by step.
    {
        auto settings = arpOn();
        settings.mode = static_cast<int> (tesk::ArpMode::random);
        settings.octaves = 2;
        ArpRun run;
        for (const int note : { 67, 60, 64 })
            run.at (0, juce::MidiMessage::noteOn (1, note, static_cast<juce::uint8> (100)));
        run.render (6000L * 15 + 1, settings);

        const int pressed[] { 67, 60, 64 };
        std::vector<int> expected;
        for (int c = 0; c < 16; ++c)
        {
            // A new stream per step makes the draw depend on the step number alone, not on earlier
            // draws or on the block size. The arguments must stay equal to those the arpeggiator
            // uses.
            tesk::SplitMix64 stream (tesk::hashSeed (1, 2635, c));
            const auto k = static_cast<int> (stream.next() % 6u);
            // Keys count in press order, then by octave: k = 4 gives pressed[1] + 12 = 72.
            expected.push_back (pressed[k % 3] + 12 * (k / 3));
        }
        EXPECT_EQ (run.notes(), expected);
        // One octave offers only three notes, so more than three different ones prove that the
        // draws reach both octaves.
        EXPECT_GT (std::set<int> (expected.begin(), expected.end()).size(), 3u);
    }

    // "Chord" strikes every key together, unshifted; a note above 127 is skipped but its step counts.
    {
        auto settings = arpOn();
        settings.mode = static_cast<int> (tesk::ArpMode::chord);
        settings.octaves = 3;
        ArpRun run;
        for (const int note : { 67, 60, 64 })
            run.at (0, juce::MidiMessage::noteOn (1, note, static_cast<juce::uint8> (100)));
        run.render (6001, settings);
        const auto played = run.played();
        // Two steps of three notes; with the octave setting of 3 applied there would be other
        // pitches in the list.
        ASSERT_EQ (played.size(), 6u);
        EXPECT_EQ (run.notes(), (std::vector<int> { 67, 60, 64, 67, 60, 64 }));
        EXPECT_EQ (played[3].start, 6000);

        settings.mode = static_cast<int> (tesk::ArpMode::up);
        settings.octaves = 2;
        ArpRun high;
        high.at (0, juce::MidiMessage::noteOn (1, 120, static_cast<juce::uint8> (100)));
        high.render (4 * 6000 + 1, settings);
        const auto steps = high.played();
        // The entries are 120 and 132. Steps 1 and 3 land on 132 and stay silent, which leaves
        // steps 0, 2 and 4, at 0, 12000 and 24000.
        ASSERT_EQ (steps.size(), 3u);
        EXPECT_EQ (steps[1].start, 12000);
        EXPECT_EQ (steps[2].start, 24000);
    }
}

TEST (Arpeggiator, ProbabilitySkipsTheStepsItsStreamSaysAndDrawsNothingAtOne)
{
    for (const float probability : { 0.0f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (probability);
        auto settings = arpOn();
        settings.probability = probability;
        ArpRun run;
        run.at (0, juce::MidiMessage::noteOn (1, 60, static_cast<juce::uint8> (100)));
        run.render (6000L * 31 + 1, settings);

        std::vector<long> expected;
        for (int c = 0; c < 32; ++c)
        {
            tesk::SplitMix64 stream (tesk::hashSeed (1, 2633, c));
            // A step plays when its draw is not above the probability: at 0.5 a draw of 0.3 plays
            // and 0.7 is skipped. From 0.999 up every step plays whatever the draw.
            if (probability >= 0.999f || ! (probability < stream.nextUniform()))
                expected.push_back (6000L * c);
        }

        std::vector<long> starts;
        for (const auto& p : run.played())
            starts.push_back (p.start);
        EXPECT_EQ (starts, expected);
        // The run covers steps 0 to 31, and the count is the same for all three probabilities.
        EXPECT_EQ (run.arp.currentStep(), 32); // silent steps still count
    }
}

TEST (Arpeggiator, LatchKeepsTheChordUntilTheNextFirstKey)
{
    auto settings = arpOn();
    settings.latch = true;
    ArpRun run;
    run.at (0, juce::MidiMessage::noteOn (1, 60, static_cast<juce::uint8> (100)));
    run.at (0, juce::MidiMessage::noteOn (1, 64, static_cast<juce::uint8> (100)));
    // Both keys go up between the steps at 6000 and 12000; the latch must carry the chord on from
    // there.
    run.at (10000, juce::MidiMessage::noteOff (1, 60));
    run.at (10000, juce::MidiMessage::noteOff (1, 64));
    // The first key after all were released replaces the chord but does not restart the clock: 67
    // waits for the step at 42000.
    run.at (40000, juce::MidiMessage::noteOn (1, 67, static_cast<juce::uint8> (90)));
    run.render (66001, settings);

    // Seven steps from 0 to 36000 alternate the old chord, then five from 42000 to 66000 play the
    // new key.
    EXPECT_EQ (run.notes(), (std::vector<int> { 60, 64, 60, 64, 60, 64, 60, 67, 67, 67, 67, 67 }));

    // Without latch the arpeggio stops with the keys, and what still sounds is released.
    settings.latch = false;
    ArpRun plain;
    plain.script = run.script;
    // Stops before the key at 40000, so only the steps at 0 and 6000 can sound.
    plain.render (36000, settings);
    EXPECT_EQ (plain.notes(), (std::vector<int> { 60, 64 }));
    EXPECT_EQ (plain.count (true), plain.count (false));
}

TEST (Arpeggiator, OnlyItsOwnNotesReachTheVoicesWhileOtherEventsKeepTheirPlaces)
{
    ArpRun run;
    // Swallowed by the arpeggiator, whose own note takes its place at sample 0. A leak would show
    // as a second 0x90 there.
    run.at (0, juce::MidiMessage::noteOn (3, 62, static_cast<juce::uint8> (127)));
    run.at (100, juce::MidiMessage::controllerEvent (1, 1, 64));
    run.at (300, juce::MidiMessage::pitchWheel (2, 9000));
    run.at (6000, juce::MidiMessage::controllerEvent (1, 74, 5));
    run.render (6001, arpOn());

    std::vector<std::pair<long, int>> seen;
    for (const auto& e : run.events)
        seen.emplace_back (e.time, e.status);
    // Same position: the host's event first, then the step; the arpeggio plays on channel 1.
    EXPECT_EQ (seen, (std::vector<std::pair<long, int>> { { 0, 0x90 }, { 100, 0xb0 }, { 300, 0xe0 }, { 3600, 0x80 },
                                                           { 6000, 0xb0 }, { 6000, 0x90 } }));
    // The pressed key's velocity is carried over to the arpeggio's note.
    EXPECT_EQ (run.events[0].value, 127);
}

TEST (Arpeggiator, SwitchingOnOrOffReleasesWhatSounds)
{
    // On: the keys that were sounding are released at once; their own note-offs are taken by the
    // arpeggio from then on.
    {
        ArpRun run;
        run.at (10, juce::MidiMessage::noteOn (2, 60, static_cast<juce::uint8> (100)));
        run.at (20, juce::MidiMessage::noteOn (2, 60, static_cast<juce::uint8> (100)));
        run.at (30, juce::MidiMessage::noteOn (1, 64, static_cast<juce::uint8> (100)));
        run.at (40, juce::MidiMessage::noteOff (1, 64));
        // Empty braces mean default settings, with the arpeggio off.
        run.render (512, {});
        EXPECT_EQ (run.events.size(), 4u); // passed through untouched

        run.at (512, juce::MidiMessage::noteOn (1, 67, static_cast<juce::uint8> (100)));
        run.render (512, arpOn());
        // Four events from the first block, two releases and the first arpeggio note. Key 64 was
        // already up and must not be released again.
        ASSERT_GE (run.events.size(), 7u);
        for (size_t i = 4; i < 6; ++i) // key 60 was pressed twice: released twice
            EXPECT_TRUE (run.events[i].time == 512 && run.events[i].status == 0x80 && run.events[i].note == 60);
        EXPECT_EQ (run.events[6].note, 67);
        EXPECT_EQ (run.events[6].time, 512);
    }

    // Off: every arpeggio note still sounding gets its note-off at the block start, before the input.
    {
        auto settings = arpOn();
        settings.mode = static_cast<int> (tesk::ArpMode::chord);
        ArpRun run;
        run.at (0, juce::MidiMessage::noteOn (1, 60, static_cast<juce::uint8> (100)));
        run.at (0, juce::MidiMessage::noteOn (1, 64, static_cast<juce::uint8> (100)));
        run.render (1024, settings);
        run.at (1024, juce::MidiMessage::noteOn (1, 60, static_cast<juce::uint8> (100)));
        // Both chord notes are still inside their 3600-sample gates when the arpeggio goes off.
        // Were they released after the input, the note-off for 60 would cut the key just pressed.
        run.render (512, {});

        std::vector<Event> tail (run.events.end() - 3, run.events.end());
        EXPECT_TRUE (tail[0].time == 1024 && ArpRun::isOff (tail[0]));
        EXPECT_TRUE (tail[1].time == 1024 && ArpRun::isOff (tail[1]));
        EXPECT_TRUE (tail[2].time == 1024 && ArpRun::isOn (tail[2]) && tail[2].note == 60);
        // Switching off also returns the step count to 0, so the next start begins at the first
        // step.
        EXPECT_EQ (run.arp.currentStep(), 0);
    }
}

TEST (Arpeggiator, AFullBufferSkipsNotesButNeverANoteOff)
{
    // Sixteen keys struck every 180 samples in 64k-sample blocks ask for far more events than the
    // buffer holds: the excess notes are not played, and every played note is released.
    auto settings = arpOn();
    settings.mode = static_cast<int> (tesk::ArpMode::chord);
    settings.rateIndex = 15;
    // At full gate each step releases 16 notes and strikes 16 more at the same sample, 32 events
    // every 180 samples.
    settings.gate = 1.0f;
    ArpRun run;
    for (int k = 0; k < 16; ++k)
        run.at (0, juce::MidiMessage::noteOn (1, 40 + k, static_cast<juce::uint8> (100)));

    {
        juce::MidiBuffer input, empty;
        for (int k = 0; k < 16; ++k)
            input.addEvent (juce::MidiMessage::noteOn (1, 40 + k, static_cast<juce::uint8> (100)), 0);

        // Created after the input is filled, so its growth is not counted. For the same reason the
        // loop calls process() directly, as ArpRun::render() grows vectors of its own.
        const tesk::test::ScopedAllocationCount allocations;
        long emitted = 0;
        // The keys go in with the first block only and stay held for the other two.
        for (int block = 0; block < 3; ++block)
            for (const auto event : run.arp.process (block == 0 ? input : empty, run.own, 65536, 999.0, settings))
                emitted += event.samplePosition >= 0 ? 1 : 0;
        EXPECT_GT (emitted, 3000);
        EXPECT_EQ (allocations.get(), 0);
    }

    ArpRun fresh;
    fresh.script = run.script;
    fresh.render (3 * 65536, settings, 65536, 999.0);
    // A short block with the arpeggio off releases whatever still sounds, without which the counts
    // below could not match.
    fresh.render (16, {}, 16, 999.0);
    // 65536 / 180.18 gives 364 steps a block when rounded up, so 3 * 364 * 16 = 17472 notes were
    // asked for; fewer prove that the buffer ran full.
    EXPECT_LT (fresh.count (true), 3 * 364 * 16);
    EXPECT_EQ (fresh.count (true), fresh.count (false));
}

//==============================================================================
TEST (Arpeggiator, VoicesStartAtTheStepTimesThroughTheProcessor)
{
    EngineTestRig rig (true);
    rig.set ("arpOn", 1.0f);
    rig.set ("arpOctaves", 2.0f);

    // Renders up to an absolute sample in blocks of at most 512.
    long now = 0;
    const auto renderTo = [&] (long time) {
        while (now < time)
        {
            const auto n = static_cast<int> (std::min<long> (512, time - now));
            // Resizes without keeping the contents and, where the allocated space suffices,
            // without a new allocation.
            rig.buffer.setSize (2, n, false, false, true);
            rig.render();
            now += n;
        }
    };

    // Pressed high key first, yet expected in rising order. The offset of 0 matters because the
    // first block is a single sample long.
    rig.noteOn (64, 100, 1, 0);
    rig.noteOn (60, 100, 1, 0);
    const int expected[] { 60, 64, 72, 76, 60 };

    for (int step = 0; step < 5; ++step)
    {
        const auto time = 6000L * step;
        if (time > 0)
            renderTo (time);
        // Read with every sample before the step rendered. A voice starting one sample early would
        // already be counted here, and the check for before + 1 would fail.
        const auto before = rig.engine().getNoteStartCounter();
        // Renders only the step's own sample, so the new voice must have started exactly there.
        renderTo (time + 1);
        EXPECT_EQ (rig.engine().getNoteStartCounter(), before + 1) << "step " << step;
        EXPECT_GE (rig.voiceOf (expected[step]), 0) << "step " << step;
        EXPECT_EQ (rig.engine().getHeldCount(), 1); // the arpeggio's note, not the two keys
        renderTo (time + 5999);
        EXPECT_EQ (rig.engine().getNoteStartCounter(), before + 1) << "nothing starts between steps";
    }
}

TEST (Arpeggiator, SwitchingWhileKeysAreHeldLeavesNoVoiceSounding)
{
    struct Case
    {
        const char* name;
        bool onAtStart;
        bool latch;
    };

    for (const auto& c : { Case { "switched on over held keys", false, false },
                           Case { "switched off over a running arpeggio", true, false },
                           Case { "switched off over a latched chord", true, true } })
    {
        SCOPED_TRACE (c.name);
        EngineTestRig rig (true);
        rig.set ("arpLatch", c.latch ? 1.0f : 0.0f);
        rig.set ("arpOn", c.onAtStart ? 1.0f : 0.0f);
        for (const int note : { 60, 64, 67 })
            rig.noteOn (note);
        // Long enough for voices to sound, so the switch below meets notes in progress.
        rig.renderSeconds (0.3);
        EXPECT_GT (rig.sounding(), 0);

        rig.set ("arpOn", c.onAtStart ? 0.0f : 1.0f);
        rig.renderSeconds (0.5);
        // The keys go up only after the switch, so their note-offs meet the opposite setting from
        // their note-ons.
        for (const int note : { 60, 64, 67 })
            rig.noteOff (note);
        rig.renderSeconds (0.1);
        rig.set ("arpOn", 0.0f);
        // Leaves time for release tails to end; a voice that missed its note-off would still be
        // sounding.
        rig.renderSeconds (3.0);

        EXPECT_EQ (rig.sounding(), 0);
        EXPECT_EQ (rig.engine().getHeldCount(), 0);
    }
}

TEST (Arpeggiator, TheSameInputGivesTheSameBits)
{
    const auto play = [] (EngineTestRig& rig) {
        rig.set ("arpOn", 1.0f);
        rig.set ("arpMode", 4.0f);
        rig.set ("arpOctaves", 3.0f);
        rig.set ("arpProb", 0.6f);
        rig.set ("arpSwing", 0.3f);
        rig.set ("arpRateSync", 14.0f);
        std::vector<float> out;
        for (int block = 0; block < 200; ++block)
        {
            // Chords start at blocks 0, 40, 80 and so on, each a semitone higher. Their releases
            // at blocks 30, 70 and so on use the same block / 40, so they reach the same keys: 70
            // / 40 is 1, as for block 40.
            if (block % 40 == 0)
                for (const int note : { 48, 55, 63 })
                    rig.noteOn (note + block / 40, 90, 1, 100);
            if (block % 40 == 30)
                for (const int note : { 48, 55, 63 })
                    rig.noteOff (note + block / 40, 0, 1, 7);
            rig.render();
            out.insert (out.end(), rig.buffer.getReadPointer (0), rig.buffer.getReadPointer (0) + rig.buffer.getNumSamples());
        }
        return out;
    };

    // Two separate rigs, so nothing carries over from one performance to the other.
    EngineTestRig first, second;
    const auto a = play (first);
    const auto b = play (second);
    ASSERT_EQ (a.size(), b.size());
    // Compares bit patterns, which is stricter than ==: 0.0 and -0.0 would differ.
    EXPECT_EQ (std::memcmp (a.data(), b.data(), a.size() * sizeof (float)), 0);
    // Guards against two silent outputs passing as equal.
    EXPECT_GT (*std::max_element (a.begin(), a.end()), 0.01f);
}

TEST (Arpeggiator, AMidiFloodAllocatesNothingThroughTheProcessorOrTheEngine)
{
    EngineTestRig rig (false);
    rig.set ("arpMode", 5.0f);
    rig.set ("arpRateSync", 15.0f);

    // The processor's own merge buffer holds a few hundred events; the engine is fed far more.
    std::vector<juce::MidiBuffer> processorBlocks (8), engineBlocks (4);
    // Per block 300 note-ons and 100 controllers at offsets 0 to 399. Velocities run from 1 to
    // 127, as a 0 would turn a note-on into a note-off.
    for (size_t b = 0; b < processorBlocks.size(); ++b)
        for (int i = 0; i < 400; ++i)
            processorBlocks[b].addEvent (i % 4 == 3 ? juce::MidiMessage::controllerEvent (1, 1, i % 128)
                                                    : juce::MidiMessage::noteOn (1, 30 + i % 64, static_cast<juce::uint8> (1 + i % 127)),
                                         i);
    // 20000 events share 512 offsets, so about 39 fall on each sample, spread over all 16
    // channels.
    for (auto& block : engineBlocks)
        for (int i = 0; i < 20000; ++i)
            block.addEvent (i % 2 == 0 ? juce::MidiMessage::noteOn (1 + i % 16, i % 128, static_cast<juce::uint8> (100))
                                       : juce::MidiMessage::noteOff (1 + i % 16, (i + 7) % 128),
                            i % 512);
    juce::AudioBuffer<float> big (2, 65536);

    for (const float on : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (on);
        rig.set ("arpOn", on);
        // Lets the switched setting take effect in a block that is not counted.
        rig.render();

        const tesk::test::ScopedAllocationCount allocations;
        for (auto& block : processorBlocks)
            rig.processor->processBlock (rig.buffer, block);
        for (auto& block : engineBlocks)
            rig.engine().renderBlock (rig.buffer, block, 120.0, false);
        // One long block at 999 BPM makes the arpeggio run through many steps in a single call.
        rig.engine().renderBlock (big, engineBlocks[0], 999.0, false);
        EXPECT_EQ (allocations.get(), 0);
    }
}
