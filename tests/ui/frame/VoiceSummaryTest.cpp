#include <gtest/gtest.h>

#include "engine/EngineMonitor.h"
#include "ui/frame/VoiceSummary.h"

namespace
{
using tesk::EngineMonitor;
using tesk::ui::frame::readVoiceSummary;

// Plays the audio thread's side: fills the back slot and publishes it.
void publish (EngineMonitor& m, std::initializer_list<std::tuple<int, float, float>> voices, float peak)
{
    auto& slot = m.writeSlot();
    slot = {};
    slot.blockCounter = ++m.snapshotCounter;
    for (const auto& [index, level, heat] : voices)
    {
        auto& e = slot.entries[static_cast<size_t> (index)];
        e.active = true;
        e.level = level;
        e.driveDb = heat;
        ++slot.activeCount;
    }
    m.publishSnapshot();
    m.peak.store (peak, std::memory_order_relaxed);
}

TEST (VoiceSnapshotReader, ReadsTheNewestSnapshotWithoutDisturbingIt)
{
    auto monitor = std::make_unique<EngineMonitor>();
    auto& m = *monitor;

    auto s = readVoiceSummary (m);
    EXPECT_FALSE (s.anyActive);
    EXPECT_EQ (s.activeCount, 0);
    EXPECT_FLOAT_EQ (s.peakDb, -120.0f);
    EXPECT_FLOAT_EQ (s.heat, 0.0f);

    // Two publishes between reads: the older is skipped.
    publish (m, { { 3, 0.2f, -9.0f } }, 0.5f);
    publish (m, { { 1, 0.4f, -6.0f }, { 9, 0.7f, -3.0f }, { 12, 0.7f, -1.0f } }, 1.0f);
    s = readVoiceSummary (m);
    EXPECT_TRUE (s.anyActive);
    EXPECT_EQ (s.activeCount, 3);
    EXPECT_FLOAT_EQ (s.heat, -3.0f) << "the loudest, the earlier slot of equal levels";
    EXPECT_FLOAT_EQ (s.peakDb, 0.0f);

    // Nothing new: the same slot again and no index moves.
    const auto front = m.readerIndex.load(), middle = m.middleIndex.load();
    const auto again = readVoiceSummary (m);
    EXPECT_EQ (again.activeCount, 3);
    EXPECT_EQ (m.readerIndex.load(), front);
    EXPECT_EQ (m.middleIndex.load(), middle);

    // One quiet voice still gives its heat; tiny and negative peaks floor at -120.
    for (const auto& [peak, db] : { std::pair<float, float> { 1.0e-7f, -120.0f }, { 0.0f, -120.0f }, { -1.0f, -120.0f }, { 0.1f, -20.0f } })
    {
        publish (m, { { 40, 0.0f, -12.0f } }, peak);
        s = readVoiceSummary (m);
        EXPECT_FLOAT_EQ (s.heat, -12.0f);
        EXPECT_NEAR (s.peakDb, db, 1.0e-4f) << peak;
    }
}
} // namespace
