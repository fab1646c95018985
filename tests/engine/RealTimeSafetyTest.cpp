/*
 * Renders a dense, prebuilt MIDI script through the processor while counting allocations and
 * locks, and expects none of either. The counters are then tried on code known to lock and
 * allocate, so that a zero means something.
 */
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/EngineTestRig.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LockCounter.h"

using tesk::test::EngineTestRig;

TEST (RealTimeSafety, TheBlockCallbackAllocatesNothingAndTakesNoLockWhateverTheMidiDoes)
{
    // False selects real-time mode, the one a live host uses.
    EngineTestRig rig (false);
    rig.set ("polyMax", 8.0f);
    rig.set ("polyGlide", 1.0f);
    rig.set ("glideTime", 0.05f);
    rig.set ("drvOn", 1.0f);
    rig.set ("subOn", 1.0f);
    rig.set ("noiseOn", 1.0f);
    rig.set ("osc2On", 1.0f);
    rig.set ("osc3On", 1.0f);
    rig.set ("flt2On", 1.0f);

    // Everything the blocks will carry is built before counting starts.
    std::vector<juce::MidiBuffer> script (64);
    for (size_t b = 0; b < script.size(); ++b)
    {
        auto& block = script[b];
        const auto base = static_cast<int> (b % 24);

        // Forty note-ons a block against eight voices keep the notes far ahead of the voices. The
        // highest note is 30 + 23 + 39 = 92, within the MIDI range.
        for (int i = 0; i < 40; ++i)
            block.addEvent (juce::MidiMessage::noteOn (1 + i % 3, 30 + base + i, static_cast<juce::uint8> (90)), i * 10);

        block.addEvent (juce::MidiMessage::pitchWheel (2, static_cast<int> (b * 200)), 5);
        block.addEvent (juce::MidiMessage::controllerEvent (1, 64, b % 2 == 0 ? 127 : 0), 100);
        block.addEvent (juce::MidiMessage::controllerEvent (1, 66, b % 3 == 0 ? 127 : 0), 150);
        block.addEvent (juce::MidiMessage::channelPressureChange (1, 70), 200);
        block.addEvent (juce::MidiMessage::aftertouchChange (1, 40, 70), 210);

        // Only even steps are released, so the odd ones stay held. From i = 34 the note-off, at
        // 334, comes before that block's own note-on at 340.
        for (int i = 0; i < 40; i += 2)
            block.addEvent (juce::MidiMessage::noteOff (1 + i % 3, 30 + base + i), 300 + i);

        if (b % 16 == 15)
            block.addEvent (juce::MidiMessage::allNotesOff (1), 500);
    }

    rig.render(); // first block outside the count, as a host's warm-up would be

    {
        const tesk::test::ScopedAllocationCount allocations;
        const tesk::test::ScopedLockCount locks;

        for (auto& block : script)
            rig.processor->processBlock (rig.buffer, block);

        EXPECT_EQ (allocations.get(), 0);
        EXPECT_EQ (locks.get(), 0); // nothing is counted under the sanitizers
    }

    // The counters do see what they are there for.
    if (tesk::test::ScopedLockCount::isAvailable())
    {
        juce::CriticalSection lock;
        const tesk::test::ScopedLockCount locks;
        const juce::ScopedLock held (lock);
        EXPECT_EQ (locks.get(), 1);
    }

    {
        const tesk::test::ScopedAllocationCount allocations;
        juce::MidiBuffer grown;
        grown.ensureSize (1 << 16);
        EXPECT_GT (allocations.get(), 0);
    }
    // The script holds 64 x 40 = 2560 note-ons, so passing 1000 shows that the counted blocks
    // really started notes.
    EXPECT_GT (rig.engine().getNoteStartCounter(), 1000u);
}
