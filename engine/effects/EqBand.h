#pragma once

#include <array>

namespace tesk
{
// The kinds of band the EQ designer knows; any other number designs a peak.
enum EqBandType
{
    eqPeak = 0, eqLowShelf = 1, eqHighShelf = 2, eqNotch = 3, eqHighPass = 4, eqLowPass = 5
};

// Raw b0, b1, b2, a0, a1, a2 of one EQ band (a0 not yet divided out); Biquad::setCoefficients
// normalises them. Shared by the EQ and the editor's curve.
std::array<double, 6> makeEqBand (int type, double frequency, double gainDb, double q, double sampleRate) noexcept;
} // namespace tesk
