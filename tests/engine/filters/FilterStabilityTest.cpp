#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/engine/SpectrumProbe.h"
#include "tests/engine/VoiceDspRender.h"

namespace
{
using tesk::FilterSettings;
using tesk::VoiceFilter;
using namespace tesk::test;

// Every model, swept from 20 Hz to 20 kHz and back under full-scale noise at every resonance and
// sample rate, must stay finite and bounded, and must die away once the input stops (the ladder
// at full resonance is meant to keep singing, within its bound).
TEST (FilterStability, EveryModelStaysFiniteAcrossCutoffResonanceAndSampleRate)
{
    struct Variant { int model; bool slope24; float morph; float drive; bool antiAlias; };
    const Variant variants[] {
        { VoiceFilter::svf, false, 0.0f, 0.0f, true },     { VoiceFilter::svf, true, 0.0f, 0.0f, true },
        { VoiceFilter::svf, true, 0.5f, 0.0f, true },      { VoiceFilter::svf, true, 1.0f, 0.0f, true },
        { VoiceFilter::ladder, false, 0.0f, 0.0f, true },  { VoiceFilter::ladder, false, 0.0f, 24.0f, true },
        { VoiceFilter::ladder, false, 0.0f, 24.0f, false },
        { VoiceFilter::comb, false, 0.0f, 0.0f, true },
        { VoiceFilter::formant, false, 0.0f, 0.0f, true }, { VoiceFilter::formant, false, 1.0f, 0.0f, true },
        { VoiceFilter::glass, false, 0.0f, 0.0f, true },   { VoiceFilter::glass, false, 1.0f, 0.0f, true },
    };
    const double rates[] { 44100.0, 48000.0, 96000.0, 192000.0 };
    const float resonances[] { 0.0f, 0.5f, 0.9f, 1.0f };
    constexpr float kBound = 500.0f; // the hottest case, 24 dB at full resonance, peaks near 100

    for (const auto& v : variants)
    {
        for (const auto rate : rates)
        {
            for (const auto resonance : resonances)
            {
                SCOPED_TRACE (testing::Message() << "model " << v.model << " slope24 " << v.slope24 << " morph " << v.morph
                                                 << " drive " << v.drive << " at " << rate << " resonance " << resonance);
                FilterSettings settings;
                settings.on = true;
                settings.model = v.model;
                settings.resonance = resonance;
                settings.slope24 = v.slope24;
                settings.morph = v.morph;
                settings.drive = v.drive;
                settings.antiAlias = v.antiAlias;
                settings.glassModes = 100; // asks for more than the bank holds
                settings.glassMaterial = v.morph;
                settings.glassDamping = 0.0f;
                settings.glassShimmer = 1.0f;
                settings.glassKeytrack = true;

                const auto sweepLength = static_cast<int> (rate * 0.5);
                auto input = whiteNoise (sweepLength, 1.0f);
                input.resize (static_cast<size_t> (rate * 2.5), 0.0f);
                const auto sweepBlocks = sweepLength / kVoiceSubBlock;
                const FilterRun run { rate, 20.0, 60.0 };

                // Up from 20 Hz to 20 kHz and back down; the voice frequency follows for Glass.
                VoiceFilter filter;
                filter.init();
                auto localRun = run;
                StereoOut out { input, input };

                for (int start = 0, block = 0; start < static_cast<int> (input.size()); start += kVoiceSubBlock, ++block)
                {
                    const auto phase = std::min (1.0, static_cast<double> (block) / sweepBlocks);
                    const auto octaves = 9.9658 * (phase < 0.5 ? 2.0 * phase : 2.0 - 2.0 * phase);
                    settings.cutoff = static_cast<float> (20.0 * std::exp2 (octaves));
                    localRun.noteFrequency = settings.cutoff;
                    filter.update (settings, localRun.noteFrequency, localRun.pitch, localRun.sampleRate);
                    const auto n = std::min (kVoiceSubBlock, static_cast<int> (input.size()) - start);
                    filter.process (out.left.data() + start, out.right.data() + start, n, settings);
                }

                ASSERT_TRUE (allFinite (out.left));
                ASSERT_LT (peakOf (out.left), kBound);

                const auto second = static_cast<size_t> (rate);
                const auto tailStart = static_cast<size_t> (sweepLength) + second / 2;
                const auto ladderSings = v.model == VoiceFilter::ladder && resonance >= 0.9f;

                if (ladderSings)
                {
                    EXPECT_LE (peakOf (out.left, tailStart), 1.0f);
                }
                else
                {
                    // Slowly for a 25 Hz comb at full feedback or a long Glass mode, but falling.
                    EXPECT_LT (rmsOf (out.left, out.left.size() - second / 10, out.left.size()),
                               0.5 * rmsOf (out.left, tailStart, tailStart + second / 10) + 1.0e-9);
                }
            }
        }
    }
}
} // namespace
