/*
 * Condenses one voice snapshot and the separately stored peak into the few numbers the frame
 * shows; heat comes from the loudest active voice.
 */
#include "ui/frame/VoiceSummary.h"

#include <algorithm>
#include <cmath>

#include "engine/EngineMonitor.h"

namespace tesk::ui::frame
{
VoiceSummary readVoiceSummary (EngineMonitor& monitor) noexcept
{
    VoiceSummary summary;
    const auto& slot = monitor.readSnapshot();
    auto best = -1.0f;

    for (const auto& voice : slot.entries)
    {
        if (! voice.active)
            continue;

        ++summary.activeCount;

        // Ties keep the earlier slot.
        if (voice.level > best)
        {
            best = voice.level;
            summary.heat = voice.driveDb;
        }
    }

    summary.anyActive = summary.activeCount > 0;

    const auto peak = monitor.peak.load (std::memory_order_relaxed);
    // A peak of zero never reaches the logarithm; 0.5 gives about -6 dB.
    summary.peakDb = peak > 0.0f ? std::max (20.0f * std::log10 (peak), -120.0f) : -120.0f;
    return summary;
}
} // namespace tesk::ui::frame
