#pragma once

#include <cmath>

namespace tesk
{
// Voices work in sub-blocks of this many samples: modulation, pitch, LFOs and envelopes 2 to 4 move
// once per sub-block; only the amp envelope, the oscillators, filters and drive run per sample.
constexpr int kSubBlockSize = 32;

// A sub-block cut short by the end of a host block or by a MIDI event covers only part of the
// time of a full one, so every per-sub-block step is scaled to the samples it really covers.
inline double subBlockFraction (int samples) noexcept
{
    return static_cast<double> (samples) / static_cast<double> (kSubBlockSize);
}

// The one-pole coefficient that moves as far in `samples` as `coefficient` moves in a full
// sub-block; a full sub-block gets the coefficient itself, bit for bit.
inline float subBlockFollow (float coefficient, int samples) noexcept
{
    if (samples == kSubBlockSize)
        return coefficient;

    return 1.0f - std::pow (1.0f - coefficient, static_cast<float> (subBlockFraction (samples)));
}
} // namespace tesk
