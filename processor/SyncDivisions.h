#pragma once

#include <array>

// The note lengths that LFO sync, the arpeggiator rate and the synced delay times choose from. The
// index is what presets store, so entries are never reordered or removed.
inline constexpr std::array<const char*, 16> kSyncDivisionTexts {
    "8/1", "4/1", "2/1", "1/1", "1/2", "1/2D", "1/4", "1/4T",
    "1/8", "1/8D", "1/8T", "1/16", "1/16D", "1/16T", "1/32", "1/64"
};

inline constexpr int kNumSyncDivisions = static_cast<int> (kSyncDivisionTexts.size());
