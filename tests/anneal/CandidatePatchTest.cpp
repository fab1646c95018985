#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "anneal/AnnealEngine.h"
#include "anneal/CandidatePatch.h"
#include "engine/oscillators/WavetableFactory.h"
#include "processor/ModRoutes.h"
#include "processor/PatchSlots.h"
#include "processor/TeskAudioProcessor.h"
#include "tests/anneal/TestNote.h"
#include "tests/support/GestureCounter.h"

namespace
{
using namespace tesk::anneal;

// No template's: analog oscillator 1 with some unison, oscillator 2 and noise on, a ladder filter
// and a plucked envelope.
std::vector<float> knownPatch()
{
    std::vector<float> v (kGeneCount, 0.5f);
    v[6] = 0.2f;   // osc1UniCount
    v[9] = 1.0f;   // osc2On
    v[12] = 0.6f;  // osc2Oct
    v[17] = 1.0f;  // noiseOn
    v[18] = 0.1f;  // noiseLevel
    v[20] = 0.25f; // flt1Model: Ladder
    v[21] = 0.55f; // flt1Cutoff
    v[28] = 0.05f; // env1Attack
    v[29] = 0.35f; // env1Decay
    v[30] = 0.2f;  // env1Sustain
    return v;
}

void set (TeskAudioProcessor& p, const char* id, float normalised)
{
    p.parameters.getParameter (id)->setValueNotifyingHost (normalised);
}

// The first patch with the player's own edits on top, prepared as a host would: everything here
// that the search does not render must go when a candidate is applied.
std::unique_ptr<TeskAudioProcessor> playersPatch()
{
    auto p = std::make_unique<TeskAudioProcessor>();
    p->initialisePatchSlots();
    for (const auto* id : { "osc3On", "flt2On", "drvOn", "fxRevOn", "fxDlyOn" })
        set (*p, id, 1.0f);
    p->setModRoute (0, "lfo1", "flt1Cutoff", 0.0f, true);
    p->setOscTable (1, "Warm Saw");
    p->prepareToPlay (kCandidateSampleRate, kCandidateBlock);
    return p;
}

using tesk::test::expectSameFeatures;
using tesk::test::measureNote;
using tesk::test::renderCandidateNote;
using tesk::test::renderLiveNote;

TEST (CandidatePatch, ThePlayersPatchBecomesWhatTheSearchRendered)
{
    auto live = playersPatch();
    const auto values = knownPatch();

    applyCandidatePatch (*live, values, candidatePatchName (2));

    // Every parameter as a processor that never had a patch holds it once given the candidate.
    TeskAudioProcessor fresh;
    applyCandidate (fresh, values);
    tesk::test::expectSameParameters (*live, fresh);

    const auto& tree = live->parameters.state;
    EXPECT_EQ (tree.getProperty ("patchName").toString(), "Anneal 2");
    EXPECT_FALSE (tree.hasProperty ("patchPack"));
    EXPECT_EQ (tesk::buildModRouteTable (tree).count, 0);
    EXPECT_FALSE (tesk::WavetableFactory::contains (tesk::kDefaultSawTableName));
    for (const auto* table : { "osc1Table", "osc2Table", "osc3Table" })
        EXPECT_EQ (tree.getProperty (table).toString(), tesk::kDefaultSawTableName) << table;

    // What plays is what the search measured, and it stays so through a saved and restored state.
    const auto candidate = renderCandidateNote (values);
    const auto after = renderLiveNote (*live);
    expectSameFeatures (measureNote (after), measureNote (candidate));
    EXPECT_LT (scoreFeatures (measureNote (after), measureNote (candidate)), 1.0e-4f);
    EXPECT_NEAR (tesk::test::levelDifferenceDb (after, candidate), 0.0, 0.5);
    EXPECT_GT (scoreFeatures (measureNote (renderLiveNote (*playersPatch())), measureNote (candidate)), 0.05f);

    juce::MemoryBlock state;
    live->getStateInformation (state);
    TeskAudioProcessor restored;
    restored.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    restored.prepareToPlay (kCandidateSampleRate, kCandidateBlock);
    expectSameFeatures (measureNote (renderLiveNote (restored)), measureNote (candidate));
}

TEST (CandidatePatch, AHostSeesOneGestureAndTheUndoHistoryOneStep)
{
    auto live = playersPatch();
    juce::ignoreUnused (live->parameters.copyState());
    const auto steps = live->undoManager.getUndoDescriptions().size();

    std::map<juce::String, float> before;
    for (auto* parameter : live->getParameters())
        before[dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter)->getParameterID()] = parameter->getValue();

    int changedAtAll = 0, reported = 0;
    {
        tesk::test::GestureCounter host (*live);
        applyCandidatePatch (*live, knownPatch(), candidatePatchName (1));

        for (auto* parameter : live->getParameters())
        {
            const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter)->getParameterID();
            const auto& counts = host.of (*parameter);
            const auto changed = parameter->getValue() != before[id];
            EXPECT_EQ (counts.changesOutsideGesture, 0) << id;
            EXPECT_EQ (counts.begins, counts.ends) << id;
            EXPECT_LE (counts.changes, 1) << id;
            if (changed)
            {
                EXPECT_EQ (counts.changes, 1) << id;
            }
            changedAtAll += changed ? 1 : 0;
            reported += counts.changes;
        }
    }
    EXPECT_GT (changedAtAll, 20);
    EXPECT_LT (reported, live->getParameters().size() / 2); // what stays as it was is not reported

    const auto history = live->undoManager.getUndoDescriptions();
    ASSERT_EQ (history.size(), steps + 1);
    EXPECT_EQ (live->undoManager.getUndoDescription(), "Anneal");

    live->undoManager.undo();
    for (auto* parameter : live->getParameters())
    {
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter)->getParameterID();
        EXPECT_EQ (parameter->getValue(), before[id]) << id;
    }
}

// A sample stays unless the candidate plays its oscillator as a sample: the search heard an empty
// slot there.
TEST (CandidatePatch, ASampleGoesOnlyWhereTheSearchHeardNone)
{
    auto live = playersPatch();
    for (int slot = 0; slot < 3; ++slot)
    {
        auto data = std::make_unique<tesk::SampleData>();
        data->audio.setSize (1, 4800);
        for (int i = 0; i < 4800; ++i)
            data->audio.setSample (0, i, std::sin (0.05f * static_cast<float> (i)));
        tesk::SampleSlot record;
        record.name = "mine" + juce::String (slot) + ".wav";
        live->engine.sampleBank.install (slot, std::move (data), record);
    }

    auto values = knownPatch();
    values[0] = 1.0f;  // osc1Engine: Sample
    values[9] = 0.0f;  // osc2On: off
    values[10] = 1.0f; // osc2Engine: Sample, unheard
    applyCandidatePatch (*live, values, candidatePatchName (1));

    EXPECT_EQ (live->engine.sampleBank.sample (0), nullptr);
    EXPECT_TRUE (live->engine.sampleBank.slotInfo (0).name.isEmpty());
    EXPECT_EQ (live->engine.sampleBank.slotInfo (1).name, "mine1.wav");
    EXPECT_EQ (live->engine.sampleBank.slotInfo (2).name, "mine2.wav");

    expectSameFeatures (measureNote (renderLiveNote (*live)), measureNote (renderCandidateNote (values)));
}
} // namespace
