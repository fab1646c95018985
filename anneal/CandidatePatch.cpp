#include "anneal/CandidatePatch.h"

#include <utility>

#include "anneal/AnnealEngine.h"
#include "engine/EngineParams.h"
#include "processor/ParameterIds.h"
#include "processor/PatchSlots.h"
#include "processor/TeskAudioProcessor.h"

namespace tesk::anneal
{
namespace
{
constexpr int kOscillators = 3;
constexpr int kSampleEngine = 2; // "Sample" of "Wavetable", "Analog", "Sample"

// The search's processor holds no samples: an oscillator it heard playing one played nothing.
void clearSamplesTheSearchDidNotHear (TeskAudioProcessor& processor)
{
    auto& bank = processor.engine.sampleBank;

    for (int n = 1; n <= kOscillators; ++n)
    {
        const auto* on = processor.parameters.getParameter (oscParamId (n, "On"));
        const auto* engine = processor.parameters.getParameter (oscParamId (n, "Engine"));

        if (on == nullptr || engine == nullptr || on->getValue() < 0.5f
            || juce::roundToInt (engine->convertFrom0to1 (engine->getValue())) != kSampleEngine)
            continue;

        if (bank.slotInfo (n - 1).name.isNotEmpty() || bank.sample (n - 1) != nullptr)
            bank.clearSlot (n - 1);
    }
}
} // namespace

juce::String candidatePatchName (int candidateNumber)
{
    return "Anneal " + juce::String (candidateNumber);
}

void applyCandidatePatch (TeskAudioProcessor& processor, const std::vector<float>& values, const juce::String& patchName)
{
    {
        const juce::ScopedLock sl (processor.stateLock);
        auto& tree = processor.parameters.state;

        // The player's last edits go into the tree first, so that they stay out of this step.
        juce::ignoreUnused (processor.parameters.copyState());
        processor.getGuardedUndo().beginNamedTransaction ("Anneal");

        // The search renders on a processor that never received a patch: no routes, no tables named,
        // no macro captions.
        processor.clearPatchExtras();
        for (int i = 1; i <= kNumMacros; ++i)
            tree.removeProperty ("macroName" + juce::String (i), nullptr);
        for (int n = 1; n <= kOscillators; ++n)
            processor.setOscTable (n, kDefaultSawTableName);
        processor.setPatchName (patchName);

        // Every parameter at its default with the candidate's values over it, as the search has them.
        // The load governor is left on, as in every patch: it only steps in when the machine falls
        // behind, and the search keeps it off only so that a busy machine cannot change a score.
        const auto& all = processor.getParameters();
        std::vector<std::pair<juce::RangedAudioParameter*, float>> wanted (static_cast<size_t> (all.size()));

        for (int i = 0; i < all.size(); ++i)
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (all[i]))
                wanted[static_cast<size_t> (i)] = { ranged, ranged->getDefaultValue() };

        forEachCandidateValue (values, [&] (const juce::String& id, float value)
        {
            if (auto* parameter = processor.parameters.getParameter (id))
                wanted[static_cast<size_t> (parameter->getParameterIndex())].second = value;
        });

        // Only what changes is reported, all of it inside one gesture.
        std::vector<std::pair<juce::RangedAudioParameter*, float>> changes;
        for (const auto& [parameter, value] : wanted)
            if (parameter != nullptr && parameter->getValue() != parameter->convertTo0to1 (parameter->convertFrom0to1 (value)))
                changes.emplace_back (parameter, value);

        for (const auto& change : changes)
            change.first->beginChangeGesture();
        for (const auto& [parameter, value] : changes)
            parameter->setValueNotifyingHost (value);
        for (auto change = changes.rbegin(); change != changes.rend(); ++change)
            change->first->endChangeGesture();

        clearSamplesTheSearchDidNotHear (processor);

        // Into the tree now, so that the whole step lands in its own transaction, which then closes.
        juce::ignoreUnused (processor.parameters.copyState());
        processor.getGuardedUndo().beginNewTransaction();
    }

    // Told once the lock is released: a host may ask for the state in return.
    processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true));
}
} // namespace tesk::anneal
