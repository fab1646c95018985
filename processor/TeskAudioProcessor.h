#pragma once

#include <atomic>

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/Engine.h"
#include "midi/MidiLearn.h"
#include "pavra3/GuardedUndo.h"
#include "processor/KeyboardBridge.h"

class TeskAudioProcessor : public juce::AudioProcessor,
                           public morvane::GuardedUndoOwner
{
public:
    TeskAudioProcessor();
    ~TeskAudioProcessor() override;

    const juce::String getName() const override { return "Tesk Synthesizer"; }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;

    // What the patch can ring on after the input stops; hosts ask from any thread, at any time.
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }

    // Made by the editor layer (ui/shell), the one place the processor reaches upward.
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Modulation routes live in the tree's "MODROUTES" element; each of these takes the state lock
    // and republishes the engine's route table (processor/ModRoutes.cpp).
    void readModRoutes();
    void setModRoute (int slot, const juce::String& sourceId, const juce::String& destinationId, float curve, bool bipolar);
    void removeModRoute (int slot);

    morvane::GuardedUndo& getGuardedUndo() override { return guardedUndo; }

    // Applies the first patch and fills both patch slots; the plug-in and application entry point
    // runs it right after construction (tesk::initialisePatchSlots).
    void initialisePatchSlots();

    // Patch operations (processor/PatchSlots.cpp). Each takes the state lock, edits the tree
    // without an undo entry and keeps the engine's copies in step.
    void loadInitPatch();
    void clearPatchExtras();
    void resetParameters();
    void refreshState();
    void syncOscTables();
    void setOscTable (int oscillator, const juce::String& name);
    void setPatchName (const juce::String& name);
    void applyCompatibilityFlags();

    // Restores a user preset file (a whole state document) and names the patch after the file; the
    // live controller mappings and reverb revision stay. False, with nothing changed and the reason
    // as one sentence in problem, when the file is not a readable state document; the form without
    // problem logs it (processor/presets/UserPresets.cpp).
    bool loadPresetFile (const juce::File& file, juce::String& problem);
    bool loadPresetFile (const juce::File& file);

    // The part of the block callback after the engine: output gain ramp, repair of non-finite
    // samples, peak meter and scope.
    void applyOutputStage (juce::AudioBuffer<float>& buffer) noexcept;

    double getHostBpm() const noexcept { return hostBpm.load (std::memory_order_relaxed); }
    float getOutputPeakDb() const noexcept { return outputPeakDb.load (std::memory_order_relaxed); }

    juce::UndoManager undoManager;
    morvane::GuardedUndo guardedUndo;
    juce::AudioProcessorValueTreeState parameters;
    std::atomic<float> outputPeakDb { -100.0f };
    juce::MidiKeyboardState keyboardState;
    KeyboardBridge keyboardBridge;
    tesk::Engine engine;

private:
    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
    float targetGain() const noexcept;
    void readHostTempo() noexcept;

    // Written by the audio thread; atomic because the tail reads it from the host's threads.
    std::atomic<double> hostBpm { 120.0 };

public:
    juce::CriticalSection stateLock;
    juce::ValueTree patchSlotA, patchSlotB;
    std::atomic<bool> liveSlotIsA { true };

private:
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputGain;
    std::atomic<float>* outGainValue = nullptr;

public:
    morvane::midi::MidiLearn midiLearn;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TeskAudioProcessor)
};
