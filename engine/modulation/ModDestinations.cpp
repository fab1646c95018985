/*
 * Translates between the numeric indices of modulation sources and destinations and their text
 * ids. Source ids come from a fixed table, while destination ids are assembled once from family,
 * number and name and then kept. Both directions use the same arrays, so an id looked up from a
 * valid index leads back to that index. Position is the index throughout, so the tables must
 * follow the order of the header's enums and constants.
 */
#include "engine/modulation/ModDestinations.h"

#include <array>

namespace tesk
{
namespace
{
// Must match modSrc::Index entry for entry. One entry too few would still compile and leave a null
// pointer at the end.
constexpr std::array<const char*, modSrc::count> kSourceIds {
    "none", "env1", "env2", "env3", "env4", "lfo1", "lfo2", "lfo3", "lfo4", "random", "chaos", "macro1",
    "macro2", "macro3", "macro4", "velocity", "relVelocity", "note", "modWheel", "pitchWheel", "aftertouch",
    "mpePressure", "mpeSlide", "mpeLift", "gateCount"
};

constexpr std::array<const char*, modDest::oscCount> kOscNames {
    "Level", "Pan", "Pitch", "Fine", "WtPos", "WarpAmt", "UniDetune", "UniSpread", "FmAmt", "AnaPw", "AnaShape", "SmpStart"
};

constexpr std::array<const char*, modDest::fltCount> kFilterNames {
    "Cutoff", "Reso", "Morph", "Drive", "Mix", "GlassMaterial", "GlassPos", "GlassDamp", "GlassShimmer"
};

constexpr std::array<const char*, modDest::envCount> kEnvelopeNames { "Attack", "Decay", "Sustain", "Release" };

// Covers indices 74 to 80 in the order of the header's constants.
constexpr std::array<const char*, 7> kSingleNames {
    "subLevel", "noiseLevel", "noiseColor", "drift", "drvDrive", "drvMix", "pEnvAmt"
};

juce::String numbered (const char* family, int n, const char* name)
{
    return juce::String (family) + juce::String (n) + name;
}

const std::array<juce::String, modDest::count>& destinationIds()
{
    // Built on the first call, which pays for creating all the strings; later calls return the
    // same array.
    static const auto ids = []
    {
        std::array<juce::String, modDest::count> all;
        for (int i = 0; i < modDest::count; ++i)
        {
            // The tests rely on the families' first indices ascending. Index 14 gives oscillator
            // 14 / 12 + 1 = 2 and name 14 % 12 = 2, so osc2Pitch; 45 is flt2Cutoff, 59 is
            // env2Decay, 71 is lfo2Rate and 128 is mod48Depth.
            if (i < modDest::flt)
                all[static_cast<size_t> (i)] = numbered ("osc", i / modDest::oscCount + 1,
                                                         kOscNames[static_cast<size_t> (i % modDest::oscCount)]);
            else if (i < modDest::env)
                all[static_cast<size_t> (i)] = numbered ("flt", (i - modDest::flt) / modDest::fltCount + 1,
                                                         kFilterNames[static_cast<size_t> ((i - modDest::flt) % modDest::fltCount)]);
            else if (i < modDest::lfoRate)
                all[static_cast<size_t> (i)] = numbered ("env", (i - modDest::env) / modDest::envCount + 1,
                                                         kEnvelopeNames[static_cast<size_t> ((i - modDest::env) % modDest::envCount)]);
            else if (i < modDest::subLevel)
                all[static_cast<size_t> (i)] = numbered ("lfo", i - modDest::lfoRate + 1, "Rate");
            else if (i < modDest::routeDepth)
                all[static_cast<size_t> (i)] = kSingleNames[static_cast<size_t> (i - modDest::subLevel)];
            else
                all[static_cast<size_t> (i)] = numbered ("mod", i - modDest::routeDepth + 1, "Depth");
        }
        return all;
    }();

    return ids;
}
} // namespace

int modSourceIndex (const juce::String& id)
{
    for (int i = 0; i < modSrc::count; ++i)
        if (id == kSourceIds[static_cast<size_t> (i)])
            return i;
    // An unknown id and a literal "none" give the same result, so callers can't tell them apart.
    return modSrc::none;
}

juce::String modSourceId (int index)
{
    return index >= 0 && index < modSrc::count ? kSourceIds[static_cast<size_t> (index)] : "none";
}

juce::String modDestinationId (int index)
{
    // The range is checked before the array is touched, so a -1 from modDestinationIndex() can be
    // passed straight in.
    return index >= 0 && index < modDest::count ? destinationIds()[static_cast<size_t> (index)] : juce::String ("none");
}

int modDestinationIndex (const juce::String& id)
{
    const auto& ids = destinationIds();
    for (int i = 0; i < modDest::count; ++i)
        if (ids[static_cast<size_t> (i)] == id)
            return i;
    // 0 can't stand for a failed search here, since it is the index of osc1Level; "none" also ends
    // up at -1.
    return -1;
}
} // namespace tesk
