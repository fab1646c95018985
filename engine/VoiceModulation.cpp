#include "engine/Voice.h"

namespace tesk
{
// The route evaluation arrives with the modulation matrix; until then no route adds anything.
void Voice::evaluateModulation (const VoiceParams& params, ModSums& sums) const noexcept
{
    juce::ignoreUnused (params, sums);
}
} // namespace tesk
