// A stand-in for the MTS-ESP library: exports the entry points by name and lets a test play the
// master. It is also built without MTS_GetTuningTable, the case of a library too broken to use.
#include <array>
#include <cmath>
#include <cstddef>

namespace
{
constexpr int kNotes = 128;
constexpr int kChannels = 16;

using Table = std::array<double, kNotes>;

// Note 69 gives 440 Hz and each 12 notes double it: note 60 is 440 * 2^(-9/12), about 261.63 Hz.
Table equalTemperament()
{
    Table table {};
    for (int note = 0; note < kNotes; ++note)
        table[static_cast<size_t> (note)] = 440.0 * std::exp2 ((note - 69) / 12.0);
    return table;
}

bool masterConnected = false;
int registeredClients = 0;
int hasMasterCalls = 0;
Table globalTable = equalTemperament();
std::array<Table, kChannels> channelTables = [] {
    std::array<Table, kChannels> tables {};
    tables.fill (equalTemperament());
    return tables;
}();
std::array<bool, kChannels> channelUsesOwnTable {};

// Channels outside 0 to 15 get a null table or false from the multi-channel entry points, so they
// never index the arrays.
bool validChannel (char channel) { return channel >= 0 && channel < kChannels; }
} // namespace

// C linkage keeps the names unmangled, so a lookup by name finds them, and default visibility
// exports them even when the build hides symbols.
#define FAKE_MTS_EXPORT extern "C" __attribute__ ((visibility ("default")))

FAKE_MTS_EXPORT void MTS_RegisterClient() { ++registeredClients; }
FAKE_MTS_EXPORT void MTS_DeregisterClient() { --registeredClients; }
FAKE_MTS_EXPORT bool MTS_HasMaster() { ++hasMasterCalls; return masterConnected; }
FAKE_MTS_EXPORT bool MTS_ShouldFilterNote (char, char) { return false; }
FAKE_MTS_EXPORT bool MTS_ShouldFilterNoteMultiChannel (char, char) { return false; }
#ifndef FAKE_MTS_WITHOUT_TABLE
// The pointer leads to the live table. A frequency set later, or a reset, shows through a pointer
// the client already holds, because the array is assigned in place.
FAKE_MTS_EXPORT const double* MTS_GetTuningTable() { return globalTable.data(); }
#endif
FAKE_MTS_EXPORT const double* MTS_GetMultiChannelTuningTable (char channel)
{
    return validChannel (channel) ? channelTables[static_cast<size_t> (channel)].data() : nullptr;
}
FAKE_MTS_EXPORT bool MTS_UseMultiChannelTuning (char channel)
{
    return validChannel (channel) && channelUsesOwnTable[static_cast<size_t> (channel)];
}
FAKE_MTS_EXPORT const char* MTS_GetScaleName() { return "Fake Scale"; }

// What the test drives.
FAKE_MTS_EXPORT void fakeMtsSetMaster (bool connected) { masterConnected = connected; }
FAKE_MTS_EXPORT int fakeMtsRegisteredClients() { return registeredClients; }
FAKE_MTS_EXPORT int fakeMtsHasMasterCalls() { return hasMasterCalls; }
// The note indexes the table unchecked, so the test must pass 0 to 127.
FAKE_MTS_EXPORT void fakeMtsSetFrequency (int note, double hz) { globalTable[static_cast<size_t> (note)] = hz; }
FAKE_MTS_EXPORT void fakeMtsSetChannelFrequency (int channel, int note, double hz)
{
    channelTables[static_cast<size_t> (channel)][static_cast<size_t> (note)] = hz;
}
FAKE_MTS_EXPORT void fakeMtsUseChannelTable (int channel, bool use)
{
    channelUsesOwnTable[static_cast<size_t> (channel)] = use;
}
// Returns the master flag, the call count and the tunings to their starting values. The count of
// registered clients stays, since clients may still be registered; with it zeroed, their later
// deregistration would take it below zero.
FAKE_MTS_EXPORT void fakeMtsReset()
{
    masterConnected = false;
    hasMasterCalls = 0;
    globalTable = equalTemperament();
    channelTables.fill (equalTemperament());
    channelUsesOwnTable = {};
}
