#pragma once

#include <array>
#include <cstdint>

namespace tesk
{
constexpr int kMaxVoices = 64;

struct VoiceSnapshotEntry
{
    std::int32_t startOrder = 0;
    bool active = false;
    std::uint8_t note = 0;
    bool gliding = false;
    bool attacked = false;
    float pitch = 0.0f;
    float displayPitch = 0.0f;
    float level = 0.0f;
    float driveDb = 0.0f;
    std::uint8_t unison = 1;
    float unisonDetune = 0.0f;
};

// One block's picture of the 64 voice slots, in voice-index order.
struct VoiceSnapshot
{
    std::uint64_t blockCounter = 0;
    std::int32_t activeCount = 0;
    std::array<VoiceSnapshotEntry, kMaxVoices> entries {};
};
} // namespace tesk
