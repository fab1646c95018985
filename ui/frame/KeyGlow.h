#pragma once

#include <array>
#include <cstdint>

#include <juce_graphics/juce_graphics.h>

namespace tesk
{
struct EngineMonitor;
}

namespace tesk::ui::frame
{
// What the key bed shows of the playing voices, written by the frame tick, and the two layers the
// bed caches it in. Notes 36 to 96 are entries 0 to 60.
struct KeyGlow
{
    static constexpr int kFirstNote = 36;
    static constexpr int kLastNote = 96;
    static constexpr int kKeys = kLastNote - kFirstNote + 1;

    struct Tile
    {
        float note = 0.0f;
        float strength = 0.0f;
    };

    EngineMonitor* snapshot = nullptr;
    std::uint64_t lastStamp = 0;
    float staleMs = 0.0f;
    std::array<float, kKeys> keyGlow {};
    std::array<bool, kKeys> keyDown {};
    juce::Array<Tile> tiles;
    float tilesChecksum = 0.0f;
    float introMs = 0.0f;
    float shimmer = 0.0f;
    bool keysDirty = true;
    bool lightDirty = true;
    juce::Image keysImage;
    juce::Image lightImage;
    float imageScale = 0.0f;
};
} // namespace tesk::ui::frame
