#pragma once

#include "engine/effects/FxSnapshot.h"

namespace tesk
{
// Rack effect: the chorus. Passes the sub-block through until its DSP lands.
class Chorus
{
public:
    void prepare (double sampleRate, int maxBlock) { (void) sampleRate; (void) maxBlock; }
    void process (float* left, float* right, int count, const FxSnapshot& fx) noexcept
    {
        (void) left; (void) right; (void) count; (void) fx;
    }
};
} // namespace tesk
