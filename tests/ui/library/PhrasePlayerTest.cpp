/*
 * Runs PhrasePlayer on a fake clock and a real juce::MidiKeyboardState, checking when notes start
 * and end and which keys stay down. A test calls play(), then moves the clock and calls step(), as
 * a timer would. The player reads the time through a callback and plays into the keyboard state,
 * which passes the notes to a recorder that stamps them with the same clock.
 */
#include <gtest/gtest.h>

#include "ui/library/PhrasePlayer.h"

using namespace tesk::ui::library;

namespace
{
struct Event
{
    int note;
    bool on;
    double ms;
};

// Records what reaches the keyboard state, stamped with the fake clock.
struct Recorder : juce::MidiKeyboardState::Listener
{
    explicit Recorder (const double& clockMs) : now (clockMs) {}
    void handleNoteOn (juce::MidiKeyboardState*, int, int note, float) override { events.push_back ({ note, true, now }); }
    void handleNoteOff (juce::MidiKeyboardState*, int, int note, float) override { events.push_back ({ note, false, now }); }
    const double& now;
    std::vector<Event> events;
};

// Member order matters: recorder refers to now and player to keyboard, so those two are declared
// first. A copy would still use the old rig's clock, so a rig has to stay where it was made.
struct Rig
{
    Rig()
    {
        keyboard.addListener (&recorder);
    }
    ~Rig() { keyboard.removeListener (&recorder); }

    // Steps like the 5 ms timer until the phrase ends or the time is reached.
    void runUntil (double ms)
    {
        // The limit is tested before the clock moves, so the last step may pass ms by less than
        // one step.
        while (now < ms && player.isPlaying())
        {
            now += kPhraseStepMs;
            player.step();
        }
    }

    double now = 1000.0;
    juce::MidiKeyboardState keyboard;
    Recorder recorder { now };
    PhrasePlayer player { keyboard, [this] { return now; } };
};

constexpr double kBeatMs = kPhraseBeatSeconds * 1000.0;
} // namespace

TEST (PhrasePlayer, EveryTypesNotesStartAndEndWithinAStepOfTheirTimes)
{
    struct Case
    {
        const char* type;
        size_t notes;
        double beats;
    };
    const Case cases[] = { { "Bass", 4, 4.0 }, { "808", 3, 4.0 }, { "Lead", 5, 4.0 }, { "Choir", 5, 4.0 }, { "", 5, 4.0 },
                           { "Pad", 4, 3.5 }, { "Keys", 6, 3.6 }, { "Pluck", 7, 3.8 }, { "FX", 1, 3.0 } };
    for (const auto& c : cases)
    {
        Rig rig;
        const double startMs = rig.now;
        rig.player.play (c.type);
        const auto notes = rig.player.notes();
        ASSERT_EQ (notes.size(), c.notes) << c.type;
        // The limit only ends the loop for a player that never finishes, which the next check then
        // reports.
        rig.runUntil (startMs + 10000.0);
        EXPECT_FALSE (rig.player.isPlaying()) << c.type;

        // Each note gets one note-on and one note-off, matched in phrase order per key.
        std::vector<bool> onSeen (notes.size()), offSeen (notes.size());
        double lastOff = 0.0;
        for (const auto& e : rig.recorder.events)
        {
            size_t i = 0;
            // Takes the first phrase note on this key whose event is still open. A note-off also
            // needs its note-on seen, so a repeated key pairs up in order and a surplus event runs
            // off the end.
            while (i < notes.size() && ! (notes[i].note == e.note && ! (e.on ? onSeen[i] : offSeen[i]) && (e.on || onSeen[i])))
                ++i;
            ASSERT_LT (i, notes.size()) << c.type << " unexpected " << e.note;
            // A note with start 1.0 and length 0.5 is due on at 1.0 beats and off at 1.5 beats
            // after startMs.
            const double due = startMs + (notes[i].start + (e.on ? 0.0 : notes[i].length)) * kBeatMs;
            EXPECT_GE (e.ms, due - 1e-6) << c.type << " " << e.note;
            EXPECT_LE (e.ms, due + kPhraseStepMs) << c.type << " " << e.note;
            (e.on ? onSeen : offSeen)[i] = true;
            if (! e.on)
                lastOff = std::max (lastOff, e.ms);
        }
        // No event can match twice, so this total proves that no note lacks its on or off.
        EXPECT_EQ (rig.recorder.events.size(), 2 * notes.size()) << c.type;
        EXPECT_NEAR (lastOff - startMs, c.beats * kBeatMs, kPhraseStepMs) << c.type;
    }
    EXPECT_FLOAT_EQ (phraseFor ("Lead")[1].velocity, 0.85f);
    EXPECT_FLOAT_EQ (phraseFor ("808")[0].velocity, 1.0f);
}

TEST (PhrasePlayer, StopReleasesExactlyTheSoundingNotesOnce)
{
    Rig rig;
    const double startMs = rig.now;
    rig.player.play ("Keys");
    rig.runUntil (startMs + 2.5 * kBeatMs); // the second chord sounds, the first has ended
    rig.recorder.events.clear();
    rig.player.stop();

    juce::Array<int> released;
    for (const auto& e : rig.recorder.events)
    {
        EXPECT_FALSE (e.on);
        released.add (e.note);
    }
    // Array equality compares element by element, so the order of release counts too.
    EXPECT_EQ (released, juce::Array<int> ({ 50, 57, 65 }));
    EXPECT_FALSE (rig.player.isPlaying());

    rig.recorder.events.clear();
    rig.player.stop();
    EXPECT_FALSE (rig.player.step());
    EXPECT_TRUE (rig.recorder.events.empty());
}

TEST (PhrasePlayer, KeysThePlayerHoldsAreNeverReleasedByThePhrase)
{
    Rig rig;
    rig.keyboard.noteOn (kPhraseChannel, 60, 0.7f); // held before the phrase
    const double startMs = rig.now;
    rig.player.play ("Lead");
    rig.runUntil (startMs + 1.2 * kBeatMs); // 67 of the phrase sounds
    rig.keyboard.noteOn (kPhraseChannel, 67, 0.7f); // and the player strikes it too
    rig.keyboard.noteOn (kPhraseChannel, 70, 0.7f); // before the phrase gets there
    rig.runUntil (startMs + 10000.0);
    EXPECT_TRUE (rig.keyboard.isNoteOn (kPhraseChannel, 60));
    EXPECT_TRUE (rig.keyboard.isNoteOn (kPhraseChannel, 67));
    EXPECT_TRUE (rig.keyboard.isNoteOn (kPhraseChannel, 70));
    // 63 was not pressed by hand, so the phrase must have let it go if it played it.
    EXPECT_FALSE (rig.keyboard.isNoteOn (kPhraseChannel, 63));

    // Over a sounding phrase note the player's latest press is what counts.
    rig.keyboard.allNotesOff (kPhraseChannel);
    rig.player.play ("FX");
    rig.runUntil (rig.now + 100.0);
    rig.keyboard.noteOn (kPhraseChannel, 60, 0.7f);
    // The keyboard state keeps one on/off flag per channel and key, not a count, so this release
    // also ends the phrase's note. The next press belongs to the player alone, and stop() must
    // leave it.
    rig.keyboard.noteOff (kPhraseChannel, 60, 0.0f);
    rig.keyboard.noteOn (kPhraseChannel, 60, 0.7f);
    rig.player.stop();
    EXPECT_TRUE (rig.keyboard.isNoteOn (kPhraseChannel, 60));
}

TEST (PhrasePlayer, StalledStepStartsAndEndsANoteAtOnceAndReplayStartsOver)
{
    Rig rig;
    rig.player.play ("Pluck");
    rig.now += 0.45 * kBeatMs; // one late step: the first note is over already
    rig.player.step();
    ASSERT_EQ (rig.recorder.events.size(), 2u);
    EXPECT_TRUE (rig.recorder.events[0].on);
    EXPECT_FALSE (rig.recorder.events[1].on);

    rig.player.play ("Pad");
    EXPECT_EQ (rig.player.states(), std::vector<int> (4, PhrasePlayer::waiting));
    // The clock has not moved since play(), so the whole chord has to be due at elapsed time zero.
    rig.player.step();
    for (const int n : { 48, 52, 55, 59 })
        EXPECT_TRUE (rig.keyboard.isNoteOn (kPhraseChannel, n)) << n;
}
