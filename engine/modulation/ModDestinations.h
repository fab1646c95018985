#pragma once

#include <juce_core/juce_core.h>

namespace tesk
{
// Indices of the modulation sources, in the order the routes store them.
namespace modSrc
{
constexpr int count = 25;

enum Index { none, env1, env2, env3, env4, lfo1, lfo2, lfo3, lfo4, random, chaos, macro1, macro2, macro3, macro4,
             velocity, relVelocity, note, modWheel, pitchWheel, aftertouch, mpePressure, mpeSlide, mpeLift, gateCount };

// Sources whose own range is -1..1; the others run 0..1.
constexpr bool isBipolar (int index) noexcept
{
    return (index >= lfo1 && index <= chaos) || index == note || index == pitchWheel || index == mpeSlide;
}
} // namespace modSrc

// Indices of the modulation destinations, one sum each per voice and sub-block.
namespace modDest
{
constexpr int count = 129;

// Oscillator n (0-based): twelve destinations from osc + 12 n.
constexpr int osc = 0;
enum OscOffset { oscLevel, oscPan, oscPitch, oscFine, oscWtPos, oscWarpAmt, oscUniDetune, oscUniSpread, oscFmAmt,
                 oscAnaPw, oscAnaShape, oscSmpStart, oscCount };

// Filter n (0-based): nine destinations from flt + 9 n.
constexpr int flt = 36;
enum FilterOffset { fltCutoff, fltReso, fltMorph, fltDrive, fltMix, fltGlassMaterial, fltGlassPos, fltGlassDamp,
                    fltGlassShimmer, fltCount };

// Envelope n (0-based): four destinations from env + 4 n.
constexpr int env = 54;
enum EnvelopeOffset { envAttack, envDecay, envSustain, envRelease, envCount };

constexpr int lfoRate = 70; // LFO n (0-based) at lfoRate + n
constexpr int subLevel = 74, noiseLevel = 75, noiseColor = 76, drift = 77, drvDrive = 78, drvMix = 79, pEnvAmt = 80;
constexpr int routeDepth = 81; // route slot s (0-based) at routeDepth + s

constexpr int oscIndex (int n, int offset) noexcept { return osc + oscCount * n + offset; }
constexpr int fltIndex (int n, int offset) noexcept { return flt + fltCount * n + offset; }
constexpr int envIndex (int n, int offset) noexcept { return env + envCount * n + offset; }
} // namespace modDest

// The route vocabularies as the tree spells them. Unknown source ids are "none" (0); unknown
// destination ids give -1, and indices outside 0..128 are named "none".
int modSourceIndex (const juce::String& id);
juce::String modSourceId (int index);
juce::String modDestinationId (int index);
int modDestinationIndex (const juce::String& id);
} // namespace tesk
