/*
 * Renders a test engine block by block and reads back what its monitor publishes: a snapshot of
 * the voices, and loose values such as oscillator levels, glass position and cutoff. A snapshot's
 * block counter tells which render it came from, with 0 standing for none yet. The tests depend on
 * the order of renders and reads, because an attack shows in one snapshot and a read decides which
 * slot the reader holds.
 */
#include <gtest/gtest.h>

#include "tests/engine/EngineTestRig.h"

using tesk::test::EngineTestRig;

TEST (VoiceSnapshot, ShowsEachVoiceAndItsAttackOnce)
{
    EngineTestRig rig;
    // Without glide the pitch is on the new note by the end of the block, so the test can expect
    // 64 exactly.
    rig.set ("glideTime", 0.0f);

    const auto& empty = rig.snapshot();
    EXPECT_EQ (empty.blockCounter, 0u);

    rig.render();
    const auto& silent = rig.snapshot();
    EXPECT_EQ (silent.activeCount, 0);
    EXPECT_EQ (rig.engine().monitor.peak.load(), 0.0f);
    EXPECT_EQ (rig.engine().monitor.oscLevel[0].load(), 0.0f);

    // Started twice between two snapshots, a voice shows one attack, then none.
    rig.set ("voiceMode", 1.0f);
    rig.noteOn (60, 127, 1, 0);
    rig.noteOn (64, 127, 1, 200);
    rig.render();

    const auto& started = rig.snapshot();
    EXPECT_EQ (started.activeCount, 1);
    const auto v = 0;
    const auto& entry = started.entries[0];
    EXPECT_TRUE (entry.attacked);
    EXPECT_TRUE (entry.active);
    EXPECT_EQ (entry.note, 64);
    EXPECT_FLOAT_EQ (entry.pitch, 64.0f);
    // The voice has counted two starts while its entry reads 1, so the entry does not simply copy
    // the voice's counter.
    EXPECT_EQ (entry.startOrder, 1);
    EXPECT_EQ (rig.voice (0).startOrder, 2u);
    EXPECT_GT (entry.level, 0.0f);
    EXPECT_LE (entry.level, 1.0f);
    EXPECT_EQ (entry.unison, 1);

    rig.render();
    EXPECT_FALSE (rig.snapshot().entries[static_cast<size_t> (v)].attacked);
    EXPECT_GT (rig.engine().monitor.oscLevel[0].load(), 0.0f);
    EXPECT_EQ (rig.engine().monitor.oscLevel[1].load(), 0.0f); // oscillator 2 is off
}

TEST (VoiceSnapshot, TheReaderKeepsItsSlotUntilANewerOneIsPublished)
{
    EngineTestRig rig;
    auto& monitor = rig.engine().monitor;

    rig.render();
    const auto* first = &monitor.readSnapshot();
    EXPECT_EQ (&monitor.readSnapshot(), first);
    EXPECT_EQ (first->blockCounter, 1u);

    // Two publications without a read: the reader gets the newer one.
    rig.render();
    rig.render();
    const auto& newest = monitor.readSnapshot();
    EXPECT_EQ (newest.blockCounter, 3u);
    EXPECT_NE (&newest, first);

    // The writer never writes the slot the reader holds.
    for (int i = 0; i < 5; ++i)
    {
        rig.render();
        // The name is a reference into the monitor, not a copy, so a write to this slot would show
        // up here as a counter of 4 to 8.
        EXPECT_EQ (newest.blockCounter, 3u);
    }
}

TEST (VoiceSnapshot, GlassAndCutoffLevelsFollowTheFilters)
{
    EngineTestRig rig;
    rig.set ("flt1Model", 4.0f);
    rig.set ("flt2Model", 4.0f);
    rig.set ("flt2On", 1.0f);
    rig.set ("flt1GlassPos", 0.1f);
    rig.set ("flt2GlassPos", 0.9f);
    rig.set ("flt1Cutoff", 632.455f);
    rig.render();

    auto& monitor = rig.engine().monitor;
    EXPECT_NEAR (monitor.glassPosition.load(), 0.9f, 1.0e-6f);
    // 632.455 is the square root of 20 * 20000, the middle of that range on a logarithmic scale,
    // hence 0.5.
    EXPECT_NEAR (monitor.cutoffNorm.load(), 0.5f, 1.0e-4f);
}
