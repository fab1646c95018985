#pragma once

#include <array>
#include <cstdint>

#include "engine/EngineParams.h"

namespace tesk
{
// The effects' settings for one block. The rack reads nothing else.
struct FxSnapshot
{
    std::array<std::int32_t, kNumEffects> order { 0, 1, 2, 3, 4, 5, 6, 7, 8 };
    std::array<bool, kNumEffects> on {};
    bool softClipOn = true;
    bool modernSoftClip = true;
    double tempo = 120.0;
    int quality = 1;
};

FxSnapshot takeFxSnapshot (const EngineParams& params, std::int64_t orderWord, double tempo) noexcept;

// The effects block: the rack and the master stage. Until the effects land every stage passes the
// sub-block through unchanged.
struct MasterEffects
{
    double sampleRate = 48000.0;
    int maxBlockSize = 512;

    void prepare (double newSampleRate, int newMaxBlockSize)
    {
        sampleRate = newSampleRate;
        maxBlockSize = newMaxBlockSize;
    }

    void processEffect (int effect, float* left, float* right, int count, const FxSnapshot& fx) noexcept;
    void processMasterStage (float* left, float* right, int count, const FxSnapshot& fx) noexcept;
};
} // namespace tesk
