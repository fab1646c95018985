#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include <dlfcn.h>

#include "engine/tuning/ScalaParser.h"
#include "tests/engine/EngineTestRig.h"

namespace
{
using tesk::TuningState;

// Neighbouring keys are 12/19 = 0.6316 semitones apart, so with key 60 left in place key 61 sounds
// 0.3684 semitones below its usual pitch.
const juce::String kNineteen = "19 equal\n1\n63.1578947368\n"; // one step as the period
// A keyboard map in Scala's order: size, first and last key, middle key 60, reference key 69, its
// 440.0 Hz, the octave degree, then one entry per key from the middle key up. The x falls on key
// 60, which leaves every C unmapped.
const juce::String kSilentC = "12\n0\n127\n60\n69\n440.0\n12\nx\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n";

// The pitch of the one sounding voice.
float soundingPitch (const tesk::VoiceSnapshot& snapshot)
{
    for (const auto& entry : snapshot.entries)
        if (entry.active)
            return entry.pitch;
    // Records a failure without leaving the function, so a value still has to be returned.
    ADD_FAILURE() << "no voice sounds";
    return 0.0f;
}

// Stores the texts under fixed names that the copyInfo() checks rely on. Either text may be empty,
// but with both empty the parse clears the state instead.
bool apply (TuningState& state, const juce::String& scl, const juce::String& kbm)
{
    juce::String error;
    const bool ok = tesk::parseScalaTuning (state, scl, "s.scl", kbm, "m.kbm", error);
    EXPECT_TRUE (ok) << error;
    return ok;
}

// Plays the audio thread's side of the block counters: a block counts itself in at its start and
// out at its end.
struct BlockCounters
{
    std::atomic<std::uint64_t> epoch { 0 };
    std::atomic<std::uint64_t> done { 0 };

    // Puts epoch one ahead of done until endBlock() levels them; that gap marks a block in
    // progress.
    void beginBlock() { epoch.fetch_add (1); }
    void endBlock() { done.store (epoch.load()); }
};

TEST (TuningState, ATableIsFreedOnlyAfterEveryBlockThatCouldHoldItHasFinished)
{
    BlockCounters counters;
    TuningState state;
    state.bindBlockCounters (&counters.epoch, &counters.done);

    ASSERT_TRUE (apply (state, kNineteen, ""));
    const auto* first = state.table();
    ASSERT_NE (first, nullptr);

    // A block begins and loads the first table; the message thread replaces it meanwhile.
    counters.beginBlock();
    // Valid only until endBlock() and the next publication, so it must not be read after the
    // clear() below.
    const auto* held = state.table();
    ASSERT_TRUE (apply (state, "", kSilentC));
    EXPECT_NE (state.table(), first);
    EXPECT_EQ (state.retiredCount(), 1u);

    // Still in the block: another replacement frees nothing the block may read.
    ASSERT_TRUE (apply (state, kNineteen, kSilentC));
    EXPECT_EQ (state.retiredCount(), 2u);
    EXPECT_NEAR (held->pitchOffset[61], 1.0 * 12.0 / 19.0 - 1.0, 1e-6); // still readable

    // Once that block has finished, the next publication purges both.
    counters.endBlock();
    // clear() also takes the third table out of use. The count of 0 covers that one too, because
    // no block is open: epoch and done are both 1.
    state.clear();
    EXPECT_EQ (state.table(), nullptr);
    EXPECT_EQ (state.retiredCount(), 0u);
}

TEST (TuningState, WithoutBoundCountersNothingIsFreedBeforeDestruction)
{
    TuningState state;
    // The second and third parse each retire their predecessor and clear() retires the last table,
    // which makes 3.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (apply (state, kNineteen, ""));
    state.clear();
    EXPECT_EQ (state.retiredCount(), 3u);
}

TEST (TuningState, AFailedParseChangesNothingAndBothEmptyClears)
{
    TuningState state;
    ASSERT_TRUE (apply (state, kNineteen, kSilentC));
    const auto* table = state.table();
    const auto before = state.copyInfo();
    EXPECT_EQ (before.sclName, "s.scl");
    EXPECT_EQ (before.kbmName, "m.kbm");
    EXPECT_EQ (before.description, "19 equal");
    // Counts the entries in the scale text, not the 19 in its description.
    EXPECT_EQ (before.noteCount, 1);

    juce::String error;
    // The text ends before a note count. The new name "other.scl" would show up in copyInfo() if a
    // failed parse stored anything.
    EXPECT_FALSE (tesk::parseScalaTuning (state, "bad", "other.scl", kSilentC, "m.kbm", error));
    EXPECT_EQ (error, ".scl: missing description or note count");
    EXPECT_EQ (state.table(), table);
    const auto after = state.copyInfo();
    EXPECT_EQ (after.sclText, before.sclText);
    EXPECT_EQ (after.sclName, before.sclName);
    EXPECT_EQ (after.kbmText, before.kbmText);

    EXPECT_TRUE (tesk::parseScalaTuning (state, "", "ignored.scl", "", "ignored.kbm", error));
    EXPECT_EQ (state.table(), nullptr);
    const auto cleared = state.copyInfo();
    EXPECT_EQ (cleared.sclName, "");
    EXPECT_EQ (cleared.description, "");
    EXPECT_EQ (cleared.noteCount, 0);

    // A name comes only with its text, cut to 256 characters.
    EXPECT_TRUE (tesk::parseScalaTuning (state, kNineteen, juce::String::repeatedString ("n", 300), "", "m.kbm", error));
    EXPECT_EQ (state.copyInfo().sclName.length(), tesk::kMaxTuningNameLength);
    EXPECT_EQ (state.copyInfo().kbmName, "");
}

// The test's handle on the stand-in library, through which it plays the master.
struct FakeMaster
{
    // Initialised before the constructor body, which already needs it. dlopen returns the same
    // loaded library for the same path, so state set through this handle is shared with anyone
    // else who has that path open.
    void* handle = dlopen (TESK_FAKE_MTS_PATH, RTLD_NOW | RTLD_LOCAL);

    FakeMaster() { call<void (*)()> ("fakeMtsReset")(); }
    ~FakeMaster()
    {
        // Must come before dlclose(), since the function lives in the library. The reset also
        // matters when another handle keeps the library loaded for the next test.
        call<void (*)()> ("fakeMtsReset")();
        dlclose (handle);
    }

    template <typename Fn>
    Fn call (const char* name) const
    {
        Fn fn = nullptr;
        void* address = dlsym (handle, name);
        // Copies the address bytes because C++ only conditionally supports casting an object
        // pointer to a function pointer. The caller gets the function itself and needs a second
        // pair of parentheses to run it.
        std::memcpy (&fn, &address, sizeof (fn));
        return fn;
    }
};

TEST (TuningState, OneClientIsRegisteredAndAMasterOverridesTheTable)
{
    FakeMaster master;
    ASSERT_NE (master.handle, nullptr);
    tesk::MtsEspLibrary library (TESK_FAKE_MTS_PATH);
    const auto clients = master.call<int (*)()> ("fakeMtsRegisteredClients");

    const int before = clients();
    {
        TuningState state;
        EXPECT_EQ (state.mtsClient(), nullptr);
        EXPECT_FALSE (state.hasMaster());

        state.registerMtsClient (library);
        // The repeat must not add a second client, hence before + 1 below.
        state.registerMtsClient (library);
        EXPECT_EQ (clients(), before + 1);
        EXPECT_FALSE (state.hasMaster());

        master.call<void (*) (bool)> ("fakeMtsSetMaster") (true);
        // Key 61 gets 440 * 2^(4/12) = 554.37 Hz, the pitch of key 73, so its retuning is 73 - 61
        // = 12 semitones.
        master.call<void (*) (int, double)> ("fakeMtsSetFrequency") (61, 440.0 * std::exp2 ((73 - 69) / 12.0));
        EXPECT_TRUE (state.hasMaster());
        EXPECT_NEAR (state.masterRetuning (61, 0), 12.0, 1e-9);
    }
    // The state went out of scope while the library was still open, and its client must have gone
    // with it.
    EXPECT_EQ (clients(), before);
}

TEST (TuningState, WithoutAnInstalledLibraryNothingChanges)
{
    if (tesk::MtsEspLibrary::shared().isLoaded())
        GTEST_SKIP() << "an MTS-ESP library is installed on this machine";

    tesk::test::EngineTestRig rig;
    auto& tuning = rig.engine().tuning;
    ASSERT_NE (tuning.mtsClient(), nullptr); // registered by the first prepare
    EXPECT_FALSE (tuning.hasMaster());
    EXPECT_EQ (tuning.masterRetuning (60, 0), 0.0);
    EXPECT_EQ (tuning.table(), nullptr);

    rig.noteOn (64);
    rig.render();
    ASSERT_EQ (rig.sounding(), 1);
    EXPECT_NEAR (soundingPitch (rig.snapshot()), 64.0f, 1e-4f);
}

// The engine drops unmapped keys and adds the table's offset to a voice's pitch; its counters are
// bound, so retired tables go once its blocks are past them.
TEST (TuningState, TheEnginePlaysThePublishedTable)
{
    tesk::test::EngineTestRig rig;
    auto& tuning = rig.engine().tuning;
    ASSERT_TRUE (apply (tuning, kNineteen, kSilentC));

    rig.noteOn (60); // unmapped
    rig.render();
    EXPECT_EQ (rig.sounding(), 0);

    rig.noteOn (62);
    rig.render();
    ASSERT_EQ (rig.sounding(), 1);
    // Read from the published table, so the check is on the engine's sum and not on the parser. By
    // the map, key 62 lies 7 steps under key 69: 69 - 7 * 12/19 = 64.58.
    const auto expected = 62.0 + tuning.table()->pitchOffset[62];
    EXPECT_NEAR (soundingPitch (rig.snapshot()), expected, 1e-4);

    ASSERT_TRUE (apply (tuning, kNineteen, ""));
    rig.render();
    tuning.clear();
    EXPECT_EQ (tuning.retiredCount(), 0u);
}

TEST (TuningState, WhileAMasterIsConnectedUnmappedKeysPlayAtTheMastersPitch)
{
    FakeMaster master;
    ASSERT_NE (master.handle, nullptr);
    tesk::MtsEspLibrary library (TESK_FAKE_MTS_PATH);

    auto processor = std::make_unique<TeskAudioProcessor>();
    processor->engine.tuning.registerMtsClient (library); // before the first prepare's own
    // Both go to 0 so that the pitch can be held to 0.001 semitone below. The host-facing setter
    // takes a 0..1 value, hence the conversion.
    for (auto* id : { "drift", "driftVariance" })
        if (auto* parameter = processor->parameters.getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (0.0f));
    processor->setNonRealtime (true);
    processor->prepareToPlay (48000.0, 512);
    ASSERT_TRUE (apply (processor->engine.tuning, kNineteen, kSilentC));

    master.call<void (*) (bool)> ("fakeMtsSetMaster") (true);
    // 392.00 Hz is the pitch of key 67, so key 60, which the map leaves silent, must sound 7
    // semitones higher.
    master.call<void (*) (int, double)> ("fakeMtsSetFrequency") (60, 440.0 * std::exp2 ((67 - 69) / 12.0));

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, static_cast<juce::uint8> (100)), 0);
    processor->processBlock (buffer, midi);

    const auto& snapshot = processor->engine.monitor.readSnapshot();
    ASSERT_EQ (snapshot.activeCount, 1);
    EXPECT_NEAR (soundingPitch (snapshot), 67.0f, 1e-3f);
    // Ends the processor, and with it the client, while the library and the master still exist.
    processor.reset();
}
} // namespace
