#include <array>

#include <benchmark/benchmark.h>

#include "bench/BenchTiming.h"
#include "engine/modulation/Envelope.h"
#include "engine/modulation/Lfo.h"
#include "engine/modulation/ModMatrix.h"

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kSubBlock = 32;
constexpr int kSamplesPerIteration = 512;

// One voice's modulators as the voice runs them: the amp envelope every sample, envelopes 2 to 4
// and the four LFOs once per sub-block. Curved segments, so the power functions are counted.
void envelopesAndLfosPerSample (benchmark::State& state)
{
    tesk::EnvelopeSettings settings;
    settings.attack = 2.0f;
    settings.decay = 2.0f;
    settings.sustain = 0.5f;
    settings.attackCurve = 0.4f;
    settings.decayCurve = -0.3f;
    settings.loop = true;

    std::array<tesk::Envelope, 4> envelopes;
    for (auto& envelope : envelopes)
    {
        envelope.setSampleRate (kSampleRate);
        envelope.setSettings (settings);
        envelope.start();
    }

    std::array<tesk::LfoSettings, 4> lfoSettings {};
    std::array<tesk::Lfo, 4> lfos;
    for (int i = 0; i < 4; ++i)
    {
        auto& s = lfoSettings[static_cast<size_t> (i)];
        s.shape = i;
        s.rateHz = 0.5f + static_cast<float> (i);
        s.smooth = 0.3f;
        lfos[static_cast<size_t> (i)].start (s, 0, kSampleRate, 120.0, tesk::lfoStreamSeed (1, i));
    }

    float sink = 0.0f;
    tesk::bench::timePerVoiceSample (state, kSamplesPerIteration, [&]
    {
        for (int offset = 0; offset < kSamplesPerIteration; offset += kSubBlock)
        {
            for (size_t e = 1; e < envelopes.size(); ++e)
                sink += envelopes[e].run (kSubBlock);
            for (size_t i = 0; i < lfos.size(); ++i)
                sink += lfos[i].advance (lfoSettings[i], kSubBlock, kSampleRate, 120.0, 0.1f);
            for (int j = 0; j < kSubBlock; ++j)
                sink += envelopes[0].step();
        }
        benchmark::DoNotOptimize (sink);
    });
}

BENCHMARK (envelopesAndLfosPerSample);

// The Init patch's four sine LFOs of one voice, once per sub-block, per voice-sample: the sine is
// the part of the advance that costs.
void sineLfosPerSample (benchmark::State& state)
{
    std::array<tesk::LfoSettings, 4> lfoSettings {};
    std::array<tesk::Lfo, 4> lfos;
    for (int i = 0; i < 4; ++i)
    {
        auto& s = lfoSettings[static_cast<size_t> (i)];
        s.rateHz = 0.7f + 1.3f * static_cast<float> (i);
        lfos[static_cast<size_t> (i)].start (s, 12345, kSampleRate, 120.0, tesk::lfoStreamSeed (1, i));
    }

    float sink = 0.0f;
    tesk::bench::timePerVoiceSample (state, kSamplesPerIteration, [&]
    {
        for (int offset = 0; offset < kSamplesPerIteration; offset += kSubBlock)
            for (size_t i = 0; i < lfos.size(); ++i)
                sink += lfos[i].advance (lfoSettings[i], kSubBlock, kSampleRate, 120.0, 0.0f);
        benchmark::DoNotOptimize (sink);
    });
}

BENCHMARK (sineLfosPerSample);

// A full matrix, once per sub-block as the voice evaluates it: 48 curved routes, a quarter of them
// onto other routes' depths. Reported per voice-sample so it adds to the figure above.
void modRoutesPerSample (benchmark::State& state)
{
    tesk::ModRouteTable table;
    for (int slot = 0; slot < tesk::kMaxModRoutes; ++slot)
    {
        auto& r = table.routes[static_cast<size_t> (slot)];
        r.source = 1 + slot % (tesk::modSrc::count - 1);
        r.destination = slot % 4 == 3 ? tesk::modDest::routeDepth + (slot + 1) % tesk::kMaxModRoutes : slot * 2 % tesk::modDest::routeDepth;
        r.slot = slot;
        r.curve = slot % 2 == 0 ? 0.3f : 0.0f;
        r.bipolar = slot % 3 != 0;
    }
    table.count = tesk::kMaxModRoutes;

    tesk::ModSources sources {};
    for (size_t i = 0; i < sources.size(); ++i)
        sources[i] = 0.37f + 0.01f * static_cast<float> (i);
    tesk::ModDepths depths {};
    depths.fill (0.4f);

    tesk::bench::timePerVoiceSample (state, kSamplesPerIteration, [&]
    {
        for (int offset = 0; offset < kSamplesPerIteration; offset += kSubBlock)
        {
            std::array<float, tesk::modDest::count> sums {};
            tesk::evaluateModRoutes (table, sources, depths, sums);
            benchmark::DoNotOptimize (sums);
        }
    });
}

BENCHMARK (modRoutesPerSample);
} // namespace
