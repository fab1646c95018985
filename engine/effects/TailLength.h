#pragma once

#include "engine/EngineParams.h"

namespace tesk
{
// Hosts keep rendering this long after the input stops; past it they may cut.
constexpr double kMaxTailSeconds = 120.0;

// How long the patch can ring on: the amp release, then the enabled delay's echoes down to -60 dB
// and the enabled reverb's decay, bounded by kMaxTailSeconds. Reads the live parameter values
// atomically, so any thread may ask.
double patchTailSeconds (const EngineParams& params, double bpm) noexcept;
} // namespace tesk
