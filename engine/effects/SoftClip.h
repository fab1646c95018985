#pragma once

#include <array>
#include <memory>

#include "engine/effects/FxSnapshot.h"
#include "engine/effects/StereoHalfBand.h"

namespace tesk
{
// Master stage, last: tanh(0.9 x) / 0.9. The revised form evaluates it anti-aliased (first order)
// at twice the rate; patches from older versions keep the plain curve at the base rate.
class SoftClip
{
public:
    // The curve's asymptote. The revised form's downsampler rings past it on hard-driven edges, by
    // as much as 84 % on a loud full-band mix; a knee above the asymptote folds that ringing into
    // the next kOvershoot of it, leaving everything at or below the asymptote untouched.
    static constexpr float kCeiling = 1.0f / 0.9f;
    static constexpr float kOvershoot = 0.03f;

    static float holdOvershoot (float x) noexcept;

    void prepare (int maxBlock);
    void process (float* left, float* right, int count, const FxSnapshot& fx) noexcept;

    std::unique_ptr<StereoHalfBand> halfBand;
    std::array<double, 2> last {};
};
} // namespace tesk
