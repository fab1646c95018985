/*
 * Turns a division index into beats, seconds or hertz, clamping it first, so an index outside the
 * list reads its nearest end.
 */
#include "engine/modulation/TempoDivisions.h"

#include <algorithm>

namespace tesk
{
int clampTempoDivision (int index) noexcept
{
    return std::clamp (index, 0, kNumTempoDivisions - 1);
}

double tempoDivisionBeats (int index) noexcept
{
    return kTempoDivisionBeats[static_cast<size_t> (clampTempoDivision (index))];
}

double tempoDivisionSeconds (int index, double bpm) noexcept
{
    // At 120 BPM index 6, one beat, lasts 0.5 seconds.
    return 60.0 / bpm * tempoDivisionBeats (index);
}

double tempoDivisionRateHz (int index, double bpm) noexcept
{
    return (bpm / 60.0) / tempoDivisionBeats (index);
}
} // namespace tesk
