#pragma once

#include <array>

#include "engine/effects/Biquad.h"

namespace tesk
{
// The tape curve: the driven signal plus a little even distortion from its lows (below 300 Hz,
// with the DC it makes taken off at 10 Hz) and a little odd distortion from its upper mids (1350
// to 5500 Hz). Designed once for the host rate; run oversampled, its corners move up with the
// factor, which is how it has always sounded.
class TapeModel
{
public:
    static constexpr int kChannels = 2;
    static constexpr float tapeEven = 1.0f, tapeOdd = 1.0f, tapeEvenShape = 0.5f, tapeOddShape = 0.5f;

    void prepare (double sampleRate) noexcept;
    void snapToZero() noexcept;

    float process (int channel, float x) noexcept;

    struct OnePole { float G = 0.0f, state = 0.0f; };

    struct Channel
    {
        std::array<Biquad, 3> lowPass;
        std::array<Biquad, 3> highPass;
        std::array<Biquad, 2> bandLimit;
        OnePole dcTrap;
    };

    double designRate = 48000.0;
    std::array<Channel, kChannels> channels;
};
} // namespace tesk
