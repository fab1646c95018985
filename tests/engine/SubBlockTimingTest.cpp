/*
 * Plays one script of notes and parameter changes under several host schedules and requires pitch,
 * drift, filter, LFO and shimmer state to agree at the same sample positions. play() builds a
 * fresh rig for each run, applies the patch, fires a script entry just before the block that
 * starts at its position, and takes a snapshot every 512 samples. sameTiming() then holds a run
 * against the reference, which uses 512-sample blocks without extra events. Script positions and
 * block sizes both have to fit that 512-sample grid.
 */
#include <cmath>
#include <functional>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/EngineTestRig.h"

using tesk::test::EngineTestRig;

namespace
{
// How the host hands the same music to the instrument: its block size, and whether a MIDI event
// arrives every 8 samples (a controller nothing listens to), which cuts every sub-block short.
struct Schedule
{
    // Has to divide kCheckEvery. A block of 48 would end on a multiple of 512 only every 1536
    // samples, and play() would return fewer states than the reference.
    int block;
    bool eventEvery8;
};

constexpr int kCheckEvery = 512;
// 120 checks of 512 samples make 61440 samples. The latest script entry sits at 60 * 512 = 30720,
// so half of the run follows it.
constexpr int kChecks = 120;
constexpr int kVoicesWatched = 6;

// The control state that a sub-block moves, for the first few voices.
struct ControlState
{
    double pitch[kVoicesWatched];
    float driftWalk[kVoicesWatched];
    float driftTarget[kVoicesWatched];
    // These three and the shimmer phases are read from voice 0 alone.
    float cutoff, resonance, lfo;
    float shimmer[5];
};

using Script = std::map<int, std::function<void (EngineTestRig&)>>; // sample position -> what happens

// setup runs after the two drift settings, so a patch can override them, and before the script
// entry at position 0.
std::vector<ControlState> play (const Schedule& schedule, const std::function<void (EngineTestRig&)>& setup,
                                const Script& script)
{
    EngineTestRig rig (true, schedule.block);
    rig.set ("drift", 1.0f);
    rig.set ("driftVariance", 1.0f);
    setup (rig);

    std::vector<ControlState> states;

    for (int position = 0; position < kChecks * kCheckEvery; position += schedule.block)
    {
        // The lookup needs an exact block start: an entry at 100 would never fire with blocks of
        // 16. Multiples of 512 are block starts under every schedule used here.
        if (const auto it = script.find (position); it != script.end())
            it->second (rig);

        // In a block of 512 the offsets run from 8 to 504, which makes 63 events. Offset 0 is left
        // out, since a block begins there anyway.
        if (schedule.eventEvery8)
            for (int s = 8; s < schedule.block; s += 8)
                rig.controller (3, s % 128, 1, s);

        rig.render();

        // With blocks of 16, the block that starts at 496 ends at 512 and gives the first state,
        // so every schedule samples the same moments.
        if ((position + schedule.block) % kCheckEvery == 0)
        {
            ControlState state {};
            for (int v = 0; v < kVoicesWatched; ++v)
            {
                state.pitch[v] = rig.voice (v).currentPitch;
                state.driftWalk[v] = rig.voice (v).driftWalk;
                state.driftTarget[v] = rig.voice (v).driftTarget;
            }

            const auto& voice = rig.voice (0);
            state.cutoff = voice.cutoffState[0];
            state.resonance = voice.resonanceState[0];
            state.lfo = voice.lfos[0].getValue();
            for (size_t i = 0; i < 5; ++i)
                state.shimmer[i] = voice.filters[1].glassBank().shimmerPhase[i];
            states.push_back (state);
        }
    }

    return states;
}

// The first checkpoint at which other leaves the reference's timing, if any.
testing::AssertionResult sameTiming (const std::vector<ControlState>& reference, const std::vector<ControlState>& other)
{
    // The loop below indexes both vectors with one counter, so unequal lengths have to end the
    // comparison here.
    if (reference.size() != other.size())
        return testing::AssertionFailure() << "different lengths";

    for (size_t k = 0; k < reference.size(); ++k)
    {
        const auto& a = reference[k];
        const auto& b = other[k];
        const auto fail = [k] (const char* what, double x, double y)
        {
            // A state is taken at the end of its interval, so k = 0 reports sample 512.
            return testing::AssertionFailure() << what << " at sample " << (k + 1) * kCheckEvery << ": " << x << " against " << y;
        };

        for (int v = 0; v < kVoicesWatched; ++v)
        {
            if (std::abs (a.pitch[v] - b.pitch[v]) > 1.0e-9)
                return fail ("pitch", a.pitch[v], b.pitch[v]) << " (voice " << v << ")";
            // The target gets no tolerance, while the walk below may differ by a little rounding.
            if (a.driftTarget[v] != b.driftTarget[v])
                return fail ("drift target", a.driftTarget[v], b.driftTarget[v]) << " (voice " << v << ")";
            if (std::abs (a.driftWalk[v] - b.driftWalk[v]) > 1.0e-4f)
                return fail ("drift walk", a.driftWalk[v], b.driftWalk[v]) << " (voice " << v << ")";
        }

        // The tolerance scales with the reference: 8000 allows a difference of 0.8, and 300 allows
        // 0.03.
        if (std::abs (a.cutoff - b.cutoff) > 1.0e-4f * a.cutoff)
            return fail ("cutoff", a.cutoff, b.cutoff);
        if (std::abs (a.resonance - b.resonance) > 1.0e-5f)
            return fail ("resonance", a.resonance, b.resonance);
        if (std::abs (a.lfo - b.lfo) > 1.0e-5f)
            return fail ("LFO", a.lfo, b.lfo);
        // The shimmer phases are floats: many short steps round a little differently from few long
        // ones, a rate error near 0.05 percent over the second and a quarter played here.
        for (size_t i = 0; i < 5; ++i)
            if (std::abs (a.shimmer[i] - b.shimmer[i]) > 1.0e-3f)
                return fail ("shimmer phase", a.shimmer[i], b.shimmer[i]) << " (mode " << i << ")";
    }

    return testing::AssertionSuccess();
}

// A mono line that glides, drifts, steps its filter and runs a slow smoothed LFO into a shimmering
// Glass filter: everything a sub-block steps in time.
void monoPatch (EngineTestRig& rig, int glideCurve)
{
    rig.set ("voiceMode", 1.0f);
    rig.set ("glideLegato", 0.0f);
    rig.set ("glideTime", 0.4f);
    rig.set ("glideCurve", static_cast<float> (glideCurve));
    rig.set ("flt1Cutoff", 8000.0f);
    rig.set ("flt1Reso", 0.1f);
    rig.set ("flt2On", 1.0f);
    rig.set ("flt2Model", 4.0f);
    rig.set ("flt2GlassShimmer", 0.7f);
    rig.set ("lfo1Shape", 3.0f);
    rig.set ("lfo1RateHz", 0.5f);
    rig.set ("lfo1PerVoice", 1.0f);
    rig.set ("lfo1Smooth", 0.95f);
}

// No note is released, so each later note arrives while the earlier ones are still held. The
// filter jump at 4096 comes 2048 samples after the second note.
const Script monoLine {
    { 0, [] (EngineTestRig& rig) { rig.noteOn (48); } },
    { 4 * kCheckEvery, [] (EngineTestRig& rig) { rig.noteOn (60); } },
    { 8 * kCheckEvery, [] (EngineTestRig& rig) { rig.set ("flt1Cutoff", 300.0f); rig.set ("flt1Reso", 0.9f); } },
    { 60 * kCheckEvery, [] (EngineTestRig& rig) { rig.noteOn (43); } },
};

// The first chord is released 8192 samples before the second starts. The two chords have six notes
// between them, as many as the voices watched.
const Script chordChange {
    { 0, [] (EngineTestRig& rig) { for (int n : { 60, 64, 67 }) rig.noteOn (n); } },
    { 16 * kCheckEvery, [] (EngineTestRig& rig) { for (int n : { 60, 64, 67 }) rig.noteOff (n); } },
    { 32 * kCheckEvery, [] (EngineTestRig& rig) { for (int n : { 62, 65, 71 }) rig.noteOn (n); } },
};
} // namespace

TEST (SubBlockTiming, GlidesDriftSmoothingAndShimmerKeepTheirTimeAtEveryBlockSizeAndEventDensity)
{
    struct Scene
    {
        const char* name;
        std::function<void (EngineTestRig&)> setup;
        // Held by reference, so it has to name a script that outlives the scene, as the two
        // namespace-scope scripts do.
        const Script& script;
    };

    const Scene scenes[] {
        { "linear glide", [] (EngineTestRig& rig) { monoPatch (rig, 0); }, monoLine },
        { "exponential glide", [] (EngineTestRig& rig) { monoPatch (rig, 1); }, monoLine },
        { "chord glide",
          [] (EngineTestRig& rig)
          {
              rig.set ("polyGlide", 1.0f);
              rig.set ("glideTime", 0.5f);
              rig.set ("env1Release", 3.0f);
          },
          chordChange },
    };

    for (const auto& scene : scenes)
    {
        const auto reference = play ({ 512, false }, scene.setup, scene.script);

        // The last schedule keeps the reference's block size, so it differs from the reference in
        // its events alone.
        for (const auto& schedule : { Schedule { 16, false }, Schedule { 64, false }, Schedule { 512, true } })
        {
            SCOPED_TRACE (testing::Message() << scene.name << ", blocks of " << schedule.block
                                             << (schedule.eventEvery8 ? " with an event every 8 samples" : ""));
            EXPECT_TRUE (sameTiming (reference, play (schedule, scene.setup, scene.script)));
        }
    }
}
