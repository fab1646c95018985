#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include "anneal/AnnealEngine.h"
#include "processor/TeskAudioProcessor.h"

namespace tesk::test
{
// The search's test note played through render (a block and its MIDI) to the very end, block by
// block, as (left + right) / 2: the plain reference for what a candidate sounds like.
template <typename Render>
std::vector<float> renderTestNote (Render&& render)
{
    using namespace tesk::anneal;

    std::vector<float> mono (static_cast<size_t> (kCandidateSamples), 0.0f);
    juce::AudioBuffer<float> block (2, kCandidateBlock);

    for (int offset = 0; offset < kCandidateSamples; offset += kCandidateBlock)
    {
        juce::MidiBuffer midi;
        if (offset == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 57, static_cast<juce::uint8> (108)), 0);
        if (offset <= kCandidateNoteOff && kCandidateNoteOff < offset + kCandidateBlock)
            midi.addEvent (juce::MidiMessage::noteOff (1, 57, static_cast<juce::uint8> (0)), kCandidateNoteOff - offset);

        block.clear();
        render (block, midi);
        for (int j = 0; j < std::min (kCandidateBlock, kCandidateSamples - offset); ++j)
            mono[static_cast<size_t> (offset + j)] = (block.getSample (0, j) + block.getSample (1, j)) * 0.5f;
    }

    return mono;
}

// The test note through a live processor's own block callback, with its load governor off as the
// search's is, so that a slow (sanitised) run cannot lower what it renders.
inline std::vector<float> renderLiveNote (TeskAudioProcessor& processor)
{
    processor.parameters.getParameter ("governorOn")->setValueNotifyingHost (0.0f);
    return renderTestNote ([&processor] (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) { processor.processBlock (block, midi); });
}

// The test note as the search renders a candidate, on a search processor of its own.
inline std::vector<float> renderCandidateNote (const std::vector<float>& values)
{
    auto processor = tesk::anneal::makeSearchProcessor();
    tesk::anneal::applyCandidate (*processor, values);
    processor->engine.restart();
    return renderTestNote ([&processor] (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi)
                           { processor->engine.renderBlock (block, midi, 120.0, false); });
}

inline tesk::anneal::Features measureNote (const std::vector<float>& mono)
{
    return tesk::anneal::extractFeatures (mono.data(), static_cast<int> (mono.size()), tesk::anneal::kCandidateSampleRate);
}

// How much louder a is than b, from the whole note's RMS.
inline double levelDifferenceDb (const std::vector<float>& a, const std::vector<float>& b)
{
    const auto rms = [] (const std::vector<float>& x) { return tesk::anneal::rmsOfRange (x.data(), 0, static_cast<int> (x.size())); };
    return 20.0 * std::log10 (rms (a) / rms (b));
}

// Every parameter of a reads as b's does, in its own units: a switch set to 0.3 reads off like
// one set to 0, and a default reached through its normalised value may differ in the last bits.
inline void expectSameParameters (TeskAudioProcessor& a, TeskAudioProcessor& b)
{
    for (auto* parameter : b.getParameters())
    {
        const auto* expected = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const auto* actual = expected != nullptr ? a.parameters.getParameter (expected->getParameterID()) : nullptr;
        ASSERT_NE (actual, nullptr);
        const auto want = expected->convertFrom0to1 (expected->getValue());
        EXPECT_NEAR (actual->convertFrom0to1 (actual->getValue()), want, 1.0e-5f * (1.0f + std::abs (want))) << expected->getParameterID();
    }
}

// Equal up to float rounding, feature by feature.
inline void expectSameFeatures (const tesk::anneal::Features& a, const tesk::anneal::Features& b)
{
    ASSERT_TRUE (a.valid);
    ASSERT_TRUE (b.valid);
    for (size_t i = 0; i < a.bands.size(); ++i)
        EXPECT_NEAR (a.bands[i], b.bands[i], 1.0e-5f) << "band " << i;
    EXPECT_NEAR (a.centroid, b.centroid, 1.0e-5f);
    EXPECT_NEAR (a.flux, b.flux, 1.0e-5f);
    EXPECT_NEAR (a.periodicity, b.periodicity, 1.0e-5f);
    EXPECT_NEAR (a.attack, b.attack, 1.0e-5f);
    EXPECT_NEAR (a.sustain, b.sustain, 1.0e-5f);
    EXPECT_NEAR (a.pitch, b.pitch, 1.0e-5f);
}
} // namespace tesk::test
