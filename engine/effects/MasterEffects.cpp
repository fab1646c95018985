#include "engine/effects/MasterEffects.h"

#include <juce_core/juce_core.h>

namespace tesk
{
FxSnapshot takeFxSnapshot (const EngineParams& params, std::int64_t orderWord, double tempo) noexcept
{
    FxSnapshot fx;

    // A negative word (bit 63 set) carries the rack order, one nibble per position.
    if (orderWord < 0)
        for (int k = 0; k < kNumEffects; ++k)
            fx.order[static_cast<size_t> (k)] = static_cast<std::int32_t> ((static_cast<std::uint64_t> (orderWord) >> (4 * k)) & 0xfu);

    for (int e = 0; e < kNumEffects; ++e)
        fx.on[static_cast<size_t> (e)] = readSwitch (params.globals[static_cast<size_t> (global::fxOn + e)], false);

    fx.softClipOn = readSwitch (params.globals[global::softClipOn], true);
    fx.modernSoftClip = ! readFlag (params.engineLegacy);
    fx.tempo = tempo;
    return fx;
}

void MasterEffects::processEffect (int effect, float* left, float* right, int count, const FxSnapshot& fx) noexcept
{
    juce::ignoreUnused (effect, left, right, count, fx);
}

void MasterEffects::processMasterStage (float* left, float* right, int count, const FxSnapshot& fx) noexcept
{
    juce::ignoreUnused (left, right, count, fx);
}
} // namespace tesk
