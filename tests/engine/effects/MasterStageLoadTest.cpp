#include <cfloat>
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "engine/effects/SoftClip.h"
#include "tests/engine/EngineTestRig.h"

namespace tesk::test
{
namespace
{
// The stated tolerance: the revised soft clip's half-band downsampler may ring past the curve's
// asymptote 1 / 0.9, by no more than 3 %. The legacy form never reaches the asymptote.
constexpr float kRevisedCeiling = 1.0f / 0.9f * 1.03f;


// Keeps the loudest sample the rack hands to the master stage.
struct PreMasterPeak
{
    float peak = 0.0f;
    static void run (void* context, int, int, float* l, float* r, int count, const FxSnapshot&)
    {
        auto& self = *static_cast<PreMasterPeak*> (context);
        for (int i = 0; i < count; ++i)
            self.peak = std::max ({ self.peak, std::abs (l[i]), std::abs (r[i]) });
    }
};

void makeLoud (EngineTestRig& rig)
{
    rig.set ("polyMax", 64.0f);
    for (const auto* id : { "osc1On", "osc2On", "osc3On", "subOn", "noiseOn" })
        rig.set (id, 1.0f);
    for (const auto* id : { "osc1Level", "osc2Level", "osc3Level", "subLevel", "noiseLevel" })
        rig.set (id, 1.0f);
    rig.set ("osc1UniCount", 4.0f);
    rig.set ("softClipOn", 1.0f);
    rig.set ("fxUtlOn", 1.0f); // neutral: the probe rides on it
    rig.set ("utlDc", 0.0f);
}

float renderPeak (EngineTestRig& rig, double seconds)
{
    float p = 0.0f;
    const auto blocks = static_cast<int> (seconds * EngineTestRig::kRate / EngineTestRig::kBlock);
    for (int b = 0; b < blocks; ++b)
    {
        rig.render();
        p = std::max (p, rig.buffer.getMagnitude (0, rig.buffer.getNumSamples()));
    }
    return p;
}
} // namespace

// 64 voices summed far past full scale leave the master stage at the soft clip's ceiling; the
// output gain comes after it.
TEST (MasterStageLoad, SixtyFourLoudVoicesLeaveAtTheSoftClipCeiling)
{
    for (const bool legacy : { false, true })
    {
        EngineTestRig rig;
        makeLoud (rig);
        rig.engine().params.engineLegacy.store (legacy ? 1 : 0);
        PreMasterPeak before;
        rig.engine().getEffects().probe = { &PreMasterPeak::run, &before };

        for (int note = 30; note < 94; ++note)
            rig.noteOn (note, 127);
        const auto atUnity = renderPeak (rig, 1.0);
        EXPECT_EQ (rig.sounding(), 64);
        EXPECT_GT (before.peak, 10.0f) << "the patch must be loud to show anything";

        const auto ceiling = legacy ? 1.1111112f : kRevisedCeiling;
        EXPECT_LE (atUnity, ceiling) << (legacy ? "legacy" : "revised");
        EXPECT_GT (atUnity, 1.0f);

        rig.set ("outGain", 12.0f);
        const auto boosted = renderPeak (rig, 0.5);
        EXPECT_LE (boosted, ceiling * std::pow (10.0f, 12.0f / 20.0f) * 1.0001f);
        EXPECT_GT (boosted, 3.0f * atUnity);
    }
}

// The engine's own output, without the block callback's flush-to-zero: no NaN, infinity or
// denormal leaves the master stage while its settings and the utility's jump about, notes start
// and end, and the tails decay into silence.
TEST (MasterStageLoad, ParameterSweepLeavesOnlyFiniteNormalSamplesAtEveryRate)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        EngineTestRig rig;
        rig.processor->prepareToPlay (rate, EngineTestRig::kBlock);
        makeLoud (rig);
        rig.set ("governorOn", 0.0f);
        rig.set ("env1Release", 0.05f);

        std::mt19937 random (static_cast<unsigned> (rate));
        const auto uniform = [&random] (float lo, float hi) { return std::uniform_real_distribution<float> (lo, hi) (random); };
        const auto blocks = static_cast<int> (4.0 * rate / EngineTestRig::kBlock);
        long bad = 0;

        for (int b = 0; b < blocks; ++b)
        {
            if (b == 0)
                for (int note = 36; note < 84; note += 7)
                    rig.noteOn (note, 127);
            if (b == blocks / 4)
                for (int note = 36; note < 84; note += 7)
                    rig.noteOff (note);

            if (b % 8 == 0)
            {
                rig.set ("bassMonoHz", uniform (0.0f, 300.0f));
                rig.set ("clipOn", uniform (0.0f, 1.0f));
                rig.set ("clipDrive", uniform (0.0f, 24.0f));
                rig.set ("clipSoft", uniform (0.0f, 1.0f));
                rig.set ("softClipOn", uniform (0.0f, 1.0f));
                rig.set ("utlWidth", uniform (0.0f, 2.0f));
                rig.set ("utlPan", uniform (-1.0f, 1.0f));
                rig.set ("utlGain", uniform (-24.0f, 24.0f));
                rig.set ("utlDc", uniform (0.0f, 1.0f));
                rig.engine().params.engineLegacy.store (uniform (0.0f, 1.0f) > 0.5f ? 1 : 0);
                rig.engine().params.engine10Legacy.store (uniform (0.0f, 1.0f) > 0.5f ? 1 : 0);
            }

            rig.engine().renderBlock (rig.buffer, rig.midi, 120.0, false);
            rig.midi.clear();

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < rig.buffer.getNumSamples(); ++i)
                {
                    const auto x = rig.buffer.getSample (c, i);
                    if (! std::isfinite (x) || (x != 0.0f && std::abs (x) < FLT_MIN))
                        ++bad;
                }
        }
        EXPECT_EQ (bad, 0) << rate;
    }
}
} // namespace tesk::test
