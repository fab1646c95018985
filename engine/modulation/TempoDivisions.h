#pragma once

#include <array>

namespace tesk
{
// LFO sync, the arpeggiator rate and the synced delay times share these sixteen note lengths.
// The index is what presets store; the choice texts live with the parameter layout.
constexpr int kNumTempoDivisions = 16;

// Length of each division in quarter-note beats, longest first. Dotted entries are 0.75 of their
// plain note, so they sit between their neighbours.
inline constexpr std::array<double, kNumTempoDivisions> kTempoDivisionBeats {
    32.0, 16.0, 8.0, 4.0, 2.0, 1.5, 1.0, 2.0 / 3.0,
    0.5, 0.375, 1.0 / 3.0, 0.25, 0.1875, 1.0 / 6.0, 0.125, 0.0625
};

int clampTempoDivision (int index) noexcept;

// Beats of the division at index, the index clamped to the list.
double tempoDivisionBeats (int index) noexcept;

// Seconds of the division at a tempo in BPM.
double tempoDivisionSeconds (int index, double bpm) noexcept;

// Cycles per second of an LFO synced to the division at a tempo in BPM.
double tempoDivisionRateHz (int index, double bpm) noexcept;
} // namespace tesk
