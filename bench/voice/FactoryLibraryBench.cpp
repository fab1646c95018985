#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BaselineVoice.h"
#include "bench/BenchTiming.h"
#include "engine/WideLanes.h"
#include "processor/PatchSlots.h"
#include "processor/TeskAudioProcessor.h"
#include "processor/presets/FactoryBank.h"

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 512;
constexpr int kFirstNote = 57; // A3
constexpr int kWarmUpBlocks = 50; // attacks over, every voice sounding steadily
// Each sound is timed in a few short runs and keeps its fastest: a build on the same core can
// only ever make a run slower.
constexpr int kTimedRuns = 3;
constexpr int kBlocksPerRun = 16;
constexpr size_t kSlowestShown = 20;

struct SoundCost
{
    juce::String name;
    double ratio = 0.0; // ns per voice-sample, then over the baseline voice's
    double voices = 0.0; // sounding, on average
};

void set (TeskAudioProcessor& processor, const char* id, float value)
{
    if (auto* parameter = processor.parameters.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

int soundingVoices (const TeskAudioProcessor& processor)
{
    int count = 0;
    for (int v = 0; v < tesk::kMaxVoices; ++v)
        count += processor.engine.getVoice (v).isBusy() ? 1 : 0;
    return count;
}

// One sound with its notes held: the fastest run's ns per voice-sample, over the voices that
// sounded in it on average (a plucked sound may ring out while its keys are held). Zero when none
// sounded.
SoundCost timeSound (TeskAudioProcessor& processor, const tesk::FactoryPreset& sound, int notes, int timedRuns)
{
    tesk::applyPresetTree (processor, *sound.preset, {});
    // Every sound as stored, except that each key gets a voice of its own.
    set (processor, "voiceMode", 0.0f);
    set (processor, "arpOn", 0.0f);
    if (auto* poly = processor.parameters.getRawParameterValue ("polyMax"); poly != nullptr && poly->load() < static_cast<float> (notes))
        set (processor, "polyMax", static_cast<float> (notes));
    set (processor, "governorOn", 0.0f);
    processor.prepareToPlay (kSampleRate, kBlockSize);
    processor.engine.restart();

    juce::AudioBuffer<float> buffer (2, kBlockSize);
    juce::MidiBuffer midi;
    for (int i = 0; i < notes; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, kFirstNote + i, static_cast<juce::uint8> (100)), 0);

    for (int i = 0; i < kWarmUpBlocks; ++i)
    {
        buffer.clear();
        processor.processBlock (buffer, midi);
        midi.clear();
    }

    double fastest = 0.0;
    int voiceBlocks = 0;

    for (int run = 0; run < timedRuns; ++run)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kBlocksPerRun; ++i)
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            benchmark::ClobberMemory();
            voiceBlocks += soundingVoices (processor);
        }
        const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
        fastest = run == 0 ? elapsed.count() : std::min (fastest, elapsed.count());
    }

    const auto voices = static_cast<double> (voiceBlocks) / (timedRuns * kBlocksPerRun);
    const auto perVoiceSample = voices > 0.0 ? fastest / (static_cast<double> (kBlocksPerRun) * kBlockSize * voices) : 0.0;
    return { sound.presetName, perVoiceSample, voices };
}

// Every factory sound with `notes` keys held from A3 up at velocity 100, in real time with the
// governor off: its own quality and effects, played polyphonically without its arpeggiator.
// Reports the median, the 90th percentile and the slowest ratio to the baseline voice over the
// sounds still sounding after the warm-up, and prints the twenty slowest by name.
void factoryLibrary (benchmark::State& state)
{
    const auto notes = static_cast<int> (state.range (0));
    const bool wide = state.range (1) != 0;
    if (! tesk::bench::chooseKernels (state, wide))
        return;

    auto processor = std::make_unique<TeskAudioProcessor>();
    processor->initialisePatchSlots();
    processor->setNonRealtime (false);
    processor->setPlayConfigDetails (0, 2, kSampleRate, kBlockSize);

    // TESK_BENCH_SOUNDS=word plays only the sounds whose names hold it, for a profiler's run.
    const juce::String only = juce::SystemStats::getEnvironmentVariable ("TESK_BENCH_SOUNDS", {});
    // TESK_BENCH_RUNS=n times each sound n times, so that a profile is mostly the playing, not the loading.
    const auto timedRuns = std::max (kTimedRuns, juce::SystemStats::getEnvironmentVariable ("TESK_BENCH_RUNS", {}).getIntValue());
    std::vector<tesk::FactoryPreset> sounds;
    for (const auto& sound : tesk::factorySounds())
        if (only.isEmpty() || sound.presetName.containsIgnoreCase (only))
            sounds.push_back (sound);

    std::vector<SoundCost> costs;
    double baseline = 0.0;

    for (auto _ : state)
    {
        costs.clear();
        // The baseline is timed again next to every sound and its fastest reading kept, as the
        // sounds keep theirs.
        baseline = tesk::bench::baselineNanosecondsPerSample();
        for (const auto& sound : sounds)
        {
            baseline = std::min (baseline, tesk::bench::baselineNanosecondsPerSample());
            if (auto cost = timeSound (*processor, sound, notes, timedRuns); cost.voices > 0.0)
                costs.push_back (cost);
        }
    }

    if (costs.empty())
    {
        state.SkipWithError ("no sound played");
        return;
    }

    for (auto& cost : costs)
        cost.ratio /= baseline;
    std::sort (costs.begin(), costs.end(), [] (const auto& a, const auto& b) { return a.ratio < b.ratio; });
    const auto percentile = [&] (double fraction) {
        return costs[static_cast<size_t> (fraction * static_cast<double> (costs.size() - 1) + 0.5)].ratio;
    };

    std::printf ("factoryLibrary/voices:%d/wide:%d: %d of %d sounds still sounding; the slowest (x baseline, voices sounding):\n",
                 notes, wide ? 1 : 0, static_cast<int> (costs.size()), static_cast<int> (sounds.size()));
    for (size_t i = 0; i < std::min (kSlowestShown, costs.size()); ++i)
    {
        const auto& cost = costs[costs.size() - 1 - i];
        std::printf ("  %6.2f  %4.1f  %s\n", cost.ratio, cost.voices, cost.name.toRawUTF8());
    }
    std::fflush (stdout);

    state.counters["baseline_ns"] = baseline;
    state.counters["median_x"] = percentile (0.5);
    state.counters["p90_x"] = percentile (0.9);
    state.counters["slowest_x"] = costs.back().ratio;
    state.counters["sounds"] = static_cast<double> (costs.size());
    tesk::wideLanes::setAllowed (true);
}

BENCHMARK (factoryLibrary)->ArgNames ({ "voices", "wide" })->Args ({ 16, 1 })->Args ({ 16, 0 })
    ->Iterations (1)->Unit (benchmark::kMillisecond);
} // namespace
