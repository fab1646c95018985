/*
 * Times three analog oscillators mixed into one stereo buffer, across unison counts, shapes, sync
 * and kernel widths. Tables, settings and start phases are set before timing; a timed run then
 * renders 512 samples as sixteen sub-blocks, with the oscillators not reset between runs. The
 * kernel choice must come first and reportAgainstBaseline last, as that call allows the wide
 * kernels again and needs the row's finished figure.
 */
#include <algorithm>
#include <array>

#include <benchmark/benchmark.h>

#include "bench/BaselineVoice.h"
#include "bench/BenchTiming.h"
#include "engine/oscillators/AnalogOscillator.h"

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kSubBlock = 32;
constexpr int kSamplesPerRun = 512;

// One voice's three analog oscillators in 32-sample sub-blocks, as the voice calls them.
// Args: unison count, shape in hundredths (the three morph regions), eight-float kernels allowed,
// self-sync in semitones.
void analogOscillators (benchmark::State& state)
{
    if (! tesk::bench::chooseKernels (state, state.range (2) != 0))
        return;

    // Built once, when the first row gets this far, and kept for the life of the process, so the
    // pointers handed to the oscillators stay valid.
    static const std::array<tesk::Wavetable, 3> tables { tesk::Wavetable::makeInitSaw(), tesk::Wavetable::makeTri(),
                                                         tesk::Wavetable::makeSine() };
    std::array<tesk::AnalogOscillator, 3> osc {};
    tesk::OscillatorSettings settings;
    settings.voices = static_cast<int> (state.range (0));
    settings.shape = static_cast<float> (state.range (1)) / 100.0f;
    settings.syncSemitones = static_cast<float> (state.range (3));
    settings.detune = 20.0f;

    for (auto& oscillator : osc)
    {
        oscillator.tables = tables.data();
        // Spreads the lanes' start phases 0.07 apart, the same in each row, so they don't begin
        // aligned.
        for (int v = 0; v < tesk::kMaxUnison; ++v)
            oscillator.phases[v] = 0.07 * v;
    }

    float left[kSubBlock], right[kSubBlock];
    // Cycles per sample: 110 Hz at 48 kHz is about 0.0023, or one cycle in some 436 samples.
    const double increment[] { 110.0 / kSampleRate, 165.0 / kSampleRate, 220.5 / kSampleRate };

    tesk::bench::timePerVoiceSample (state, kSamplesPerRun, [&]
    {
        for (int done = 0; done < kSamplesPerRun; done += kSubBlock)
        {
            // Cleared once per sub-block and not between oscillators, as all three render into the
            // same buffers.
            std::fill (left, left + kSubBlock, 0.0f);
            std::fill (right, right + kSubBlock, 0.0f);
            for (int i = 0; i < 3; ++i)
                osc[static_cast<size_t> (i)].render (left, right, kSubBlock, increment[i], settings, nullptr, 0.0f, 0.0);
            benchmark::DoNotOptimize (left);
            benchmark::DoNotOptimize (right);
        }
        benchmark::ClobberMemory();
    });

    tesk::bench::reportAgainstBaseline (state);
}

BENCHMARK (analogOscillators)
    ->ArgNames ({ "unison", "shape", "wide", "sync" })
    ->Args ({ 1, 50, 1, 0 })
    ->Args ({ 1, 50, 0, 0 })
    ->Args ({ 4, 80, 1, 0 })
    ->Args ({ 4, 80, 0, 0 })
    ->Args ({ 1, 50, 1, 7 })
    ->Args ({ 4, 80, 1, 7 })
    ->Args ({ 4, 80, 0, 7 })
    ->Args ({ 8, 40, 1, 7 })
    ->Args ({ 8, 60, 1, 0 })
    ->Args ({ 8, 60, 0, 0 })
    ->Args ({ 3, 40, 1, 0 })
    ->Unit (benchmark::kMicrosecond);
} // namespace
