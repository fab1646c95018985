#include <memory>

#include <benchmark/benchmark.h>

#include "bench/BenchTiming.h"
#include "processor/TeskAudioProcessor.h"

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 512;
constexpr int kLowestNote = 36;
// Blocks rendered before timing starts, so the attacks are over and every voice sounds steadily.
constexpr int kWarmUpBlocks = 50;

void setParameter (TeskAudioProcessor& processor, const char* id, float value)
{
    if (auto* parameter = processor.parameters.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// The block callback with N held notes: what one processor costs per voice and sample.
void renderBlockPerVoiceSample (benchmark::State& state)
{
    const auto voices = static_cast<int> (state.range (0));

    auto processor = std::make_unique<TeskAudioProcessor>();
    processor->initialisePatchSlots();
    processor->loadInitPatch(); // the plain voice every figure is measured against
    setParameter (*processor, "polyMax", static_cast<float> (voices));
    // The governor would drop voices and quality as soon as the machine is busy; a benchmark wants
    // the cost of the sound as set.
    setParameter (*processor, "governorOn", 0.0f);
    processor->setPlayConfigDetails (0, 2, kSampleRate, kBlockSize);
    processor->prepareToPlay (kSampleRate, kBlockSize);

    juce::AudioBuffer<float> buffer (2, kBlockSize);
    juce::MidiBuffer midi;
    for (int i = 0; i < voices; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, kLowestNote + i, static_cast<juce::uint8> (100)), 0);

    buffer.clear();
    processor->processBlock (buffer, midi);
    midi.clear();
    for (int i = 0; i < kWarmUpBlocks; ++i)
    {
        buffer.clear();
        processor->processBlock (buffer, midi);
    }

    tesk::bench::timePerVoiceSample (state, static_cast<double> (kBlockSize) * voices, [&]
    {
        buffer.clear();
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    });
}

BENCHMARK (renderBlockPerVoiceSample)->ArgName ("voices")->Arg (1)->Arg (16)->Arg (64)->Unit (benchmark::kMicrosecond);
} // namespace
