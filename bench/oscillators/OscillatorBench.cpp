/*
 * Times wavetable oscillators on their own, under warps and inside the whole processor, next to
 * the baseline voice. The isolated rows share one static table, set the kernel width, render 512
 * samples a run in sub-blocks of 32 and end in reportAgainstBaseline, which adds the ratio and
 * allows the wide kernels again. The processor row sets parameters, prepares, sends its notes,
 * lets them settle and then times processBlock with no new events.
 */
#include <array>
#include <memory>
#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BaselineVoice.h"
#include "bench/BenchTiming.h"
#include "engine/oscillators/WavetableFactory.h"
#include "processor/TeskAudioProcessor.h"
#include "engine/WideLanes.h"
#include "engine/oscillators/WavetableOscillator.h"

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kSubBlock = 32;
constexpr int kSamplesPerRun = 512;

// A many-frame built-in table, so the frame blend does real work.
const tesk::Wavetable& benchTable()
{
    // Made on the first call, which the rows make during set-up, so building it stays out of the
    // figures. The recipe list must hold at least 11 entries for this index.
    static const auto table = tesk::WavetableFactory::makeTable (tesk::WavetableFactory::recipes()[10].name, true);
    return table;
}

// One voice's three wavetable oscillators in 32-sample sub-blocks, as the voice calls them.
// Args: oscillators, unison count, Eco (linear reads, halved unison), eight-float kernels allowed.
void wavetableOscillators (benchmark::State& state)
{
    const auto oscillators = static_cast<int> (state.range (0));
    const auto unison = static_cast<int> (state.range (1));
    const bool eco = state.range (2) != 0;
    tesk::wideLanes::setAllowed (state.range (3) != 0);

    std::array<tesk::WavetableOscillator, 3> osc {};
    tesk::OscillatorSettings settings;
    // Eco halves the count and rounds up: 8 becomes 4, 3 becomes 2, and 1 stays 1. The lower bound
    // keeps one lane even for a count of 0.
    settings.voices = eco ? std::max (1, (unison + 1) / 2) : unison;
    settings.linearRead = eco;
    settings.tablePosition = 0.37f;
    settings.detune = 20.0f;

    for (int i = 0; i < 3; ++i)
    {
        osc[static_cast<size_t> (i)].table = &benchTable();
        for (int v = 0; v < tesk::kMaxUnison; ++v)
            osc[static_cast<size_t> (i)].phases[v] = 0.07 * v;
    }

    float left[kSubBlock], right[kSubBlock];
    const double increment[] { 110.0 / kSampleRate, 165.0 / kSampleRate, 220.5 / kSampleRate };

    // A run counts 512 voice-samples however many oscillators or lanes it renders, so a row with
    // three oscillators reports the cost of all three together.
    tesk::bench::timePerVoiceSample (state, kSamplesPerRun, [&]
    {
        for (int done = 0; done < kSamplesPerRun; done += kSubBlock)
        {
            std::fill (left, left + kSubBlock, 0.0f);
            std::fill (right, right + kSubBlock, 0.0f);
            for (int i = 0; i < oscillators; ++i)
                osc[static_cast<size_t> (i)].render (left, right, kSubBlock, increment[i], settings, nullptr, 0.0f, 0.0, nullptr);
            benchmark::DoNotOptimize (left);
            benchmark::DoNotOptimize (right);
        }
        benchmark::ClobberMemory();
    });

    // Must follow the timing, since it divides the figure stored there.
    tesk::bench::reportAgainstBaseline (state);
}

BENCHMARK (wavetableOscillators)
    ->ArgNames ({ "oscillators", "unison", "eco", "wide" })
    ->Args ({ 1, 1, 0, 1 })
    ->Args ({ 1, 1, 0, 0 })
    ->Args ({ 3, 4, 0, 1 })
    ->Args ({ 3, 4, 0, 0 })
    ->Args ({ 3, 8, 0, 1 })
    ->Args ({ 3, 8, 0, 0 })
    ->Args ({ 3, 8, 1, 1 })
    ->Unit (benchmark::kMicrosecond);

// One seven-lane wavetable oscillator under a warp (1 Bend, 3 PWM, 4 Formant, 5 Mirror,
// 6 Quantize) or, at warp 0, the formant spread alone, in 32-sample sub-blocks.
// Args: warp, eight-float kernels allowed.
void warpedWavetableOscillator (benchmark::State& state)
{
    const auto warp = static_cast<int> (state.range (0));
    tesk::wideLanes::setAllowed (state.range (1) != 0);

    tesk::WavetableOscillator osc {};
    osc.table = &benchTable();
    for (int v = 0; v < tesk::kMaxUnison; ++v)
        osc.phases[v] = 0.07 * v;

    tesk::OscillatorSettings settings;
    settings.voices = 7;
    settings.tablePosition = 0.37f;
    settings.detune = 20.0f;
    settings.spread = 0.7f;
    settings.warpMode = warp;
    // Either the warp or the formant spread works, never both: warp 0 has no amount and spread
    // mode 3, the others have amount 0.45 and spread mode 0.
    settings.warpAmount = warp == 0 ? 0.0f : 0.45f;
    settings.spreadMode = warp == 0 ? 3 : 0;

    float left[kSubBlock], right[kSubBlock];

    tesk::bench::timePerVoiceSample (state, kSamplesPerRun, [&]
    {
        for (int done = 0; done < kSamplesPerRun; done += kSubBlock)
        {
            std::fill (left, left + kSubBlock, 0.0f);
            std::fill (right, right + kSubBlock, 0.0f);
            osc.render (left, right, kSubBlock, 165.0 / kSampleRate, settings, nullptr, 0.0f, 0.0, nullptr);
            benchmark::DoNotOptimize (left);
            benchmark::DoNotOptimize (right);
        }
        benchmark::ClobberMemory();
    });

    tesk::bench::reportAgainstBaseline (state);
}

BENCHMARK (warpedWavetableOscillator)
    ->ArgNames ({ "warp", "wide" })
    ->ArgsProduct ({ { 0, 1, 3, 4, 5, 6 }, { 1, 0 } })
    ->Unit (benchmark::kMicrosecond);

// The baseline voice as a row of its own, in the same unit as the others. The ratios don't read
// this row; reportAgainstBaseline times the baseline itself for each row it ends.
void baselineVoice (benchmark::State& state)
{
    tesk::bench::BaselineVoice voice;
    tesk::bench::timePerVoiceSample (state, tesk::bench::kBaselineSamplesPerRun, [&] { tesk::bench::renderBaselineRun (voice); });
}

BENCHMARK (baselineVoice)->Unit (benchmark::kMicrosecond);

//==============================================================================
// The whole voice through the block callback: eight notes, three wavetable oscillators with
// 8-voice unison each, in Standard (quality 1) or Eco (quality 0).
void threeUnisonOscillatorVoices (benchmark::State& state)
{
    constexpr int notes = 8;
    constexpr int blockSize = 512;
    auto processor = std::make_unique<TeskAudioProcessor>();
    processor->initialisePatchSlots();
    processor->loadInitPatch(); // the plain voice every figure is measured against

    const auto set = [&processor] (const juce::String& id, float value)
    {
        // An id the processor doesn't know is skipped without a message, leaving that setting as
        // the patch has it. The value is given in the parameter's own range, such as 8 for a
        // count, and mapped to the 0 to 1 that the setter expects.
        if (auto* parameter = processor->parameters.getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    };

    set ("governorOn", 0.0f);
    set ("quality", static_cast<float> (state.range (0)));
    for (int i = 1; i <= 3; ++i)
    {
        set ("osc" + juce::String (i) + "On", 1.0f);
        set ("osc" + juce::String (i) + "UniCount", 8.0f);
    }

    // No inputs and two outputs, matching the stereo buffer below, and settled before
    // prepareToPlay.
    processor->setPlayConfigDetails (0, 2, kSampleRate, blockSize);
    processor->prepareToPlay (kSampleRate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    // Notes 48, 51 and so on up to 69, all starting at sample 0 and never released, so they are
    // held through the timing.
    for (int i = 0; i < notes; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, 48 + 3 * i, static_cast<juce::uint8> (100)), 0);

    // 50 blocks of 512 samples are about 0.53 s at 48 kHz, run before timing so that the note
    // starts are not measured.
    for (int i = 0; i < 50; ++i)
    {
        buffer.clear();
        processor->processBlock (buffer, midi);
        // Inside the loop, so the note-ons reach the first block only. Without it each block would
        // start the notes again; it also leaves the timed blocks an empty event list.
        midi.clear();
    }

    // A block counts 512 * 8 = 4096 voice-samples, so the figure is for one whole voice with its
    // three oscillators and their unison, plus its share of the work done once per block.
    tesk::bench::timePerVoiceSample (state, static_cast<double> (blockSize) * notes, [&]
    {
        buffer.clear();
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    });
}

BENCHMARK (threeUnisonOscillatorVoices)->ArgName ("quality")->Arg (1)->Arg (0)->Unit (benchmark::kMicrosecond);
} // namespace
