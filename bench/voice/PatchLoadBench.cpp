#include <memory>

#include <benchmark/benchmark.h>

#include "bench/BaselineVoice.h"
#include "bench/BenchTiming.h"
#include "engine/WideLanes.h"
#include "processor/TeskAudioProcessor.h"

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 512;
constexpr int kLowestNote = 36;
constexpr int kWarmUpBlocks = 50; // attacks over, every voice sounding steadily

enum class Patch { init, rich };

void set (TeskAudioProcessor& processor, const juce::String& id, float value)
{
    if (auto* parameter = processor.parameters.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// The two patches the engine's speed is held to. Init: the layout's defaults, no routes. Rich:
// Init with oscillators 1 to 3 on the wavetable engine with 4-voice unison each, filter 1 an SVF
// at 2 kHz, filter 2 a Ladder, the voice drive on, Quality Standard.
void applyPatch (TeskAudioProcessor& processor, Patch patch, int voices)
{
    processor.initialisePatchSlots();
    processor.loadInitPatch();
    set (processor, "polyMax", static_cast<float> (voices));
    // The governor would step quality and voices down on a busy machine; the figure is for the
    // sound as set.
    set (processor, "governorOn", 0.0f);

    if (patch == Patch::rich)
    {
        for (int i = 1; i <= 3; ++i)
        {
            const auto osc = "osc" + juce::String (i);
            set (processor, osc + "On", 1.0f);
            set (processor, osc + "Engine", 0.0f);
            set (processor, osc + "UniCount", 4.0f);
        }

        set (processor, "flt1On", 1.0f);
        set (processor, "flt1Model", 0.0f);
        set (processor, "flt1Cutoff", 2000.0f);
        set (processor, "flt2On", 1.0f);
        set (processor, "flt2Model", 1.0f);
        set (processor, "drvOn", 1.0f);
        set (processor, "quality", 1.0f);
    }
}

// The whole block callback with `voices` held notes, played in real time (an offline render runs
// at Ultra whatever Quality says). Reports ns per voice-sample, the same for the baseline voice
// measured in this run, their ratio, and how many times faster than real time the blocks render.
void patchThroughProcessor (benchmark::State& state, Patch patch)
{
    const auto voices = static_cast<int> (state.range (0));

    // wide 0: the four-float kernels alone, as on a processor without AVX2.
    const bool wide = state.range (1) != 0;
    if (! tesk::bench::chooseKernels (state, wide))
        return;

    auto processor = std::make_unique<TeskAudioProcessor>();
    applyPatch (*processor, patch, voices);
    processor->setNonRealtime (false);
    processor->setPlayConfigDetails (0, 2, kSampleRate, kBlockSize);
    processor->prepareToPlay (kSampleRate, kBlockSize);

    juce::AudioBuffer<float> buffer (2, kBlockSize);
    juce::MidiBuffer midi;
    for (int i = 0; i < voices; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, kLowestNote + i, static_cast<juce::uint8> (100)), 0);

    for (int i = 0; i < kWarmUpBlocks; ++i)
    {
        buffer.clear();
        processor->processBlock (buffer, midi);
        midi.clear();
    }

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        buffer.clear();
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;

    const auto blocks = static_cast<double> (state.iterations());
    const auto voiceSamples = blocks * kBlockSize * voices;
    const auto perVoiceSample = voiceSamples > 0.0 ? elapsed.count() / voiceSamples : 0.0;
    const auto baseline = tesk::bench::baselineNanosecondsPerSample();
    const auto blockNanoseconds = 1.0e9 * kBlockSize / kSampleRate;

    state.counters["ns_per_voice_sample"] = perVoiceSample;
    state.counters["baseline_ns"] = baseline;
    state.counters["x_baseline"] = baseline > 0.0 ? perVoiceSample / baseline : 0.0;
    state.counters["x_realtime"] = blocks > 0.0 ? blockNanoseconds * blocks / elapsed.count() : 0.0;
    state.SetItemsProcessed (static_cast<std::int64_t> (voiceSamples));
    tesk::wideLanes::setAllowed (true);
}

void initPatch (benchmark::State& state) { patchThroughProcessor (state, Patch::init); }
void richPatch (benchmark::State& state) { patchThroughProcessor (state, Patch::rich); }

BENCHMARK (initPatch)->ArgNames ({ "voices", "wide" })->Args ({ 16, 1 })->Args ({ 16, 0 })->Unit (benchmark::kMicrosecond);
BENCHMARK (richPatch)->ArgNames ({ "voices", "wide" })->Args ({ 64, 1 })->Args ({ 64, 0 })->Unit (benchmark::kMicrosecond);
} // namespace
