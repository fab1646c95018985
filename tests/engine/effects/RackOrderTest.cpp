/*
 * Checks how the rack turns its packed order word into a running order, and how often it runs when
 * the host's block is too long. A probe installed in the effects logs a position and effect number
 * per call, and the tests compare that log with the expected runs.
 */
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/EngineTestRig.h"

namespace tesk::test
{
namespace
{
// Records which effect ran at which rack position, sub-block by sub-block.
struct RunLog
{
    // Both count from 0; effect is also the index into kSwitches.
    struct Entry { int position, effect; };
    std::vector<Entry> entries;

    static void record (void* context, int position, int effect, float*, float*, int, const FxSnapshot&)
    {
        static_cast<RunLog*> (context)->entries.push_back ({ position, effect });
    }
};

std::int64_t storedOrder (std::initializer_list<int> nibbles)
{
    // Bit 63 marks the word as stored and makes it negative; position k takes the four bits from
    // 4k up. The reversal 8, 7, ... 0 packs to 0x8000000012345678, with position 0 in the lowest
    // nibble.
    std::uint64_t word = 1ull << 63;
    int k = 0;
    for (const auto e : nibbles)
        word |= static_cast<std::uint64_t> (e) << (4 * k++);
    return static_cast<std::int64_t> (word);
}

// Must stay in effect-number order, since the cases use one number both to pick a switch and to
// match the log.
const char* const kSwitches[] { "fxEqOn", "fxCmpOn", "fxSatOn", "fxChoOn", "fxPhsOn", "fxFlgOn", "fxDlyOn", "fxRevOn", "fxUtlOn" };
} // namespace

TEST (RackOrder, TheOrderWordDecidesWhichEffectRunsAtEachPosition)
{
    // Positions are never closed up: a skipped effect or an invalid nibble leaves a gap in the
    // expected positions.
    struct Case { const char* name; std::int64_t word; std::vector<int> onEffects; std::vector<RunLog::Entry> expected; };
    const std::vector<Case> cases {
        { "zero word: default order", 0, { 0, 8, 2 }, { { 0, 0 }, { 2, 2 }, { 8, 8 } } },
        { "positive word: default order", 0x123456789, { 8, 0 }, { { 0, 0 }, { 8, 8 } } },
        { "stored reversal", storedOrder ({ 8, 7, 6, 5, 4, 3, 2, 1, 0 }), { 0, 8, 3 }, { { 0, 8 }, { 5, 3 }, { 8, 0 } } },
        { "nibbles above 8 leave positions empty", storedOrder ({ 15, 8, 9, 0, 12, 1, 2, 3, 4 }), { 0, 1, 8 }, { { 1, 8 }, { 3, 0 }, { 5, 1 } } },
        { "an effect stored twice runs twice", storedOrder ({ 8, 8, 0, 0, 0, 0, 0, 0, 0 }), { 8 }, { { 0, 8 }, { 1, 8 } } },
        { "switched-off effects are skipped", storedOrder ({ 0, 1, 2, 3, 4, 5, 6, 7, 8 }), {}, {} },
    };

    for (const auto& c : cases)
    {
        EngineTestRig rig;
        for (const auto* id : kSwitches)
            rig.set (id, 0.0f);
        for (const auto e : c.onEffects)
            rig.set (kSwitches[e], 1.0f);

        RunLog log;
        // The probe keeps a bare pointer to log, so render only while log is in scope.
        rig.engine().getEffects().probe = { &RunLog::record, &log };
        rig.engine().fxOrder.store (c.word);
        rig.render();

        // Asserted, not just expected, because the loop below indexes the log by the expected
        // size.
        ASSERT_EQ (log.entries.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < c.expected.size(); ++i)
        {
            EXPECT_EQ (log.entries[i].position, c.expected[i].position) << c.name << " entry " << i;
            EXPECT_EQ (log.entries[i].effect, c.expected[i].effect) << c.name << " entry " << i;
        }
    }
}

TEST (RackOrder, AHostBlockLargerThanPreparedRunsTheRackOncePerSubBlock)
{
    EngineTestRig rig (true, 256);
    rig.set ("fxUtlOn", 1.0f);
    RunLog log;
    rig.engine().getEffects().probe = { &RunLog::record, &log };

    // The rig is prepared for 256 samples. With one effect on, each sub-block adds one entry.
    juce::AudioBuffer<float> big (2, 700);
    rig.processor->processBlock (big, rig.midi);
    EXPECT_EQ (log.entries.size(), 3u); // 256 + 256 + 188
}
} // namespace tesk::test
