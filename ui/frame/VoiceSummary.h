#pragma once

namespace tesk
{
struct EngineMonitor;
}

namespace tesk::ui::frame
{
// The newest voice snapshot reduced to what the frame shows. Reading may take the newest slot
// from the engine's triple buffer, so it runs on the message thread only, like every reader.
struct VoiceSummary
{
    bool anyActive = false;
    int activeCount = 0;
    float peakDb = -120.0f;
    float heat = 0.0f;
};

VoiceSummary readVoiceSummary (EngineMonitor& monitor) noexcept;
} // namespace tesk::ui::frame
