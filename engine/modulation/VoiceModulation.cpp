/*
 * Fills a table of modulation source values for one voice from its own state and the block's
 * parameters, then hands it to evaluateModRoutes(), which adds into the caller's sums. Without a
 * route table the sums stay as they were.
 */
#include "engine/modulation/ModMatrix.h"
#include "engine/voice/Voice.h"

#include <algorithm>

namespace tesk
{
namespace
{
// "gateCount" reaches full scale at eight held notes.
constexpr float kGateCountStep = 0.125f;
// "note" spans three octaves either side of middle C.
constexpr float kNoteSpan = 36.0f;
constexpr int kCentreNote = 60;
} // namespace

void Voice::evaluateModulation (const VoiceParams& params, ModSums& sums) const noexcept
{
    if (params.routes == nullptr)
        return;

    // Zeroed so that a source not written below reads as 0.
    ModSources s {};

    for (int i = 0; i < kNumEnvelopes; ++i)
    {
        const auto k = static_cast<size_t> (i);
        // The parameter sets how far velocity scales the envelope: velocity 0.5 at sensitivity 0.5
        // gives a factor of 0.75.
        s[static_cast<size_t> (modSrc::env1 + i)] = (1.0f - (1.0f - velocity) * params.envVelocity[k]) * envelopes[k].getLevel();
    }

    for (int i = 0; i < kNumLfos; ++i)
    {
        const auto k = static_cast<size_t> (i);
        s[static_cast<size_t> (modSrc::lfo1 + i)] = lfos[k].modulationValue (lfoFadeClock, params.lfoFade[k]);
    }

    s[modSrc::random] = randomValue;
    s[modSrc::chaos] = params.chaos;

    for (int i = 0; i < kNumMacros; ++i)
        s[static_cast<size_t> (modSrc::macro1 + i)] = params.macro[static_cast<size_t> (i)];

    s[modSrc::velocity] = velocity;
    s[modSrc::relVelocity] = releaseVelocity;
    // Note 42 gives -0.5; notes from 96 up stay at 1.
    s[modSrc::note] = std::clamp (static_cast<float> (note - kCentreNote) / kNoteSpan, -1.0f, 1.0f);
    s[modSrc::modWheel] = params.modWheel;
    s[modSrc::pitchWheel] = params.pitchWheel;
    // The larger of the two pressures counts, so they do not add up.
    s[modSrc::aftertouch] = std::max (polyPressure, params.channelPressure);
    s[modSrc::mpePressure] = mpePressure;
    s[modSrc::mpeSlide] = mpeSlide;
    s[modSrc::mpeLift] = mpeLift;
    s[modSrc::gateCount] = std::clamp (static_cast<float> (params.heldCount) * kGateCountStep, 0.0f, 1.0f);

    evaluateModRoutes (*params.routes, s, params.routeDepth, sums);
}
} // namespace tesk
