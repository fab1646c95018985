#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "anneal/AnnealEngine.h"
#include "processor/TeskAudioProcessor.h"
#include "tests/anneal/TestNote.h"

namespace
{
using namespace tesk::anneal;

float plain (TeskAudioProcessor& p, const char* id)
{
    auto* parameter = p.parameters.getParameter (id);
    return parameter->convertFrom0to1 (parameter->getValue());
}

// A panel's worth of set-up: the search's own processor and a target measured from a template.
struct Search
{
    AnnealEngine engine;

    explicit Search (int targetTemplate = 0)
    {
        engine.processor = makeSearchProcessor();
        auto random = searchStream (kSearchSeed);
        engine.target = engine.measure (firstPopulation (random)[static_cast<size_t> (targetTemplate)].values);
        engine.seed = kSearchSeed;
    }

    std::vector<Result> runToTheEnd()
    {
        engine.startThread();
        EXPECT_TRUE (engine.waitForThreadToExit (600000));
        EXPECT_TRUE (engine.done.load());
        return engine.copyResults();
    }
};

TEST (AnnealSearch, FirstPopulationHoldsTheTemplatesAndTheStreamsDraws)
{
    auto random = searchStream (kSearchSeed);
    EXPECT_EQ (random.state, tesk::hashSeed (std::uint64_t { 20260811 }, std::uint64_t { 10628769 }, 0));
    EXPECT_EQ (random.state, 0x85e28c4632fc6c54ull); // FNV-1a of the three words, worked by hand

    const auto population = firstPopulation (random);
    ASSERT_EQ (population.size(), 32u);

    std::vector<float> expected (33, 0.3f);
    expected[0] = 0.0f;
    expected[1] = 0.8f;
    expected[21] = 0.9f;
    expected[28] = 0.35f;
    expected[30] = 0.9f;
    EXPECT_EQ (population[0].values, expected);

    expected.assign (33, 0.25f);
    expected[21] = 0.45f;
    expected[28] = 0.0f;
    expected[29] = 0.3f;
    expected[30] = 0.0f;
    expected[31] = 0.25f;
    EXPECT_EQ (population[1].values, expected);

    expected.assign (33, 0.3f);
    expected[20] = 1.0f;
    expected[28] = 0.0f;
    expected[29] = 0.4f;
    expected[30] = 0.0f;
    EXPECT_EQ (population[2].values, expected);

    // The templates still take their 99 draws: member 3 holds draws 100 to 132.
    auto fresh = searchStream (kSearchSeed);
    for (int i = 0; i < 99; ++i)
        fresh.next();
    for (size_t j = 0; j < 33; ++j)
        EXPECT_EQ (population[3].values[j], fresh.nextUniform()) << j;

    // The same draws worked out from the published SplitMix64 steps, outside the engine's code.
    EXPECT_EQ (population[3].values[0], 0.35098081827163696f);
    EXPECT_EQ (population[3].values[32], 0.16631537675857544f);

    for (const auto& member : population)
        EXPECT_EQ (member.score, kUnscored);
}

TEST (AnnealSearch, ApplyingACandidateSetsItsGenesAndTheThreeFixedValuesOnly)
{
    TeskAudioProcessor p;
    const auto octaveBefore = plain (p, "osc1Oct");
    p.parameters.getParameter ("osc1On")->setValueNotifyingHost (0.0f);
    p.parameters.getParameter ("flt1On")->setValueNotifyingHost (0.0f);

    applyCandidate (p, { 1.0f, 0.25f });

    EXPECT_EQ (p.parameters.getParameter ("osc1Engine")->getCurrentValueAsText(), "Sample");
    EXPECT_FLOAT_EQ (plain (p, "osc1Level"), 0.25f);
    EXPECT_EQ (plain (p, "osc1Oct"), octaveBefore);
    EXPECT_EQ (plain (p, "osc1On"), 1.0f);
    EXPECT_EQ (plain (p, "flt1On"), 1.0f);
    EXPECT_EQ (p.parameters.getParameter ("osc1FmSource")->getCurrentValueAsText(), "Osc 2");
    EXPECT_EQ (editableParameterIds().size(), 33u);
    for (const auto& id : editableParameterIds())
        EXPECT_NE (p.parameters.getParameter (id), nullptr) << id;
}

TEST (AnnealSearch, ScoresAndMatches)
{
    Features a;
    a.valid = true;
    auto b = a;
    EXPECT_EQ (scoreFeatures (a, b), 0.0f);

    b.centroid = 0.5f;
    b.bands[7] = 1.0f;
    EXPECT_NEAR (scoreFeatures (a, b), std::sqrt (1.2 * 0.25 + 1.4 / 48.0), 1.0e-6);

    b.valid = false;
    EXPECT_EQ (scoreFeatures (a, b), kUnscored);
    EXPECT_EQ (scoreFeatures (b, a), kUnscored);

    EXPECT_EQ (matchForScore (0.0f), 0.99f);
    EXPECT_NEAR (matchForScore (0.5f), std::exp (-1.4f), 1.0e-6f);
    EXPECT_EQ (matchForScore (kUnscored), 0.0f);
}

// A candidate's score depends on its genes alone, whatever was rendered before it.
TEST (AnnealSearch, AScoreIsAFunctionOfTheGenesAlone)
{
    Search search;
    auto random = searchStream (kSearchSeed);
    auto population = firstPopulation (random);

    auto first = population[0];
    search.engine.evaluate (first);
    EXPECT_EQ (first.score, 0.0f);
    EXPECT_EQ (matchForScore (first.score), 0.99f);

    for (size_t m : { 3u, 2u, 9u })
        search.engine.evaluate (population[m]);

    auto again = population[0];
    search.engine.evaluate (again);
    EXPECT_EQ (again.score, first.score);

    auto later = population[9];
    later.score = kUnscored;
    search.engine.evaluate (later);
    EXPECT_EQ (later.score, population[9].score);
    EXPECT_GT (population[2].score, 0.0f);

    // A panel's next search reuses the processor: reset, it scores as a new one would, and its
    // load governor stays off so that a busy machine cannot lower what it renders.
    auto& processor = *search.engine.processor;
    EXPECT_EQ (processor.parameters.getParameter ("governorOn")->getValue(), 0.0f);
    processor.parameters.getParameter ("osc3On")->setValueNotifyingHost (1.0f);
    resetSearchProcessor (processor);
    EXPECT_EQ (processor.parameters.getParameter ("governorOn")->getValue(), 0.0f);
    EXPECT_EQ (processor.parameters.getParameter ("osc3On")->getValue(), 0.0f);
    auto afterReset = population[9];
    search.engine.evaluate (afterReset);
    EXPECT_EQ (afterReset.score, population[9].score);
}

TEST (AnnealSearch, TwoSearchesGiveTheSameFourResultsInAscendingOrder)
{
    Search first (1);
    const auto a = first.runToTheEnd();
    EXPECT_EQ (first.engine.progress.load(), 1.0f);

    Search second (1);
    const auto b = second.runToTheEnd();

    ASSERT_EQ (a.size(), 4u);
    ASSERT_EQ (b.size(), 4u);

    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (a[i].values, b[i].values) << i;
        EXPECT_EQ (a[i].score, b[i].score) << i;
        EXPECT_LE (a[i].match, 0.99f);
        if (i > 0)
        {
            EXPECT_LE (a[i - 1].score, a[i].score);
        }
    }

    // The target came from a template, which the search keeps among its elite.
    EXPECT_EQ (a[0].score, 0.0f);
}

TEST (AnnealSearch, ACancelledSearchLeavesNoResultsAndStopsWithinABlock)
{
    Search search;
    search.engine.startThread();
    std::this_thread::sleep_for (std::chrono::milliseconds (30));

    const auto asked = std::chrono::steady_clock::now();
    search.engine.cancelled = true;
    search.engine.signalThreadShouldExit();
    ASSERT_TRUE (search.engine.waitForThreadToExit (5000));
    const auto waited = std::chrono::steady_clock::now() - asked;

    EXPECT_LT (waited, std::chrono::milliseconds (250));
    EXPECT_EQ (search.engine.progress.load(), 0.0f);
    EXPECT_FALSE (search.engine.done.load());
    EXPECT_TRUE (search.engine.copyResults().empty());
    EXPECT_TRUE (search.engine.target.valid);
}
// The test note rendered block by block to the very end, as a plain reference.
Features renderedToTheEnd (TeskAudioProcessor& processor, const std::vector<float>& values)
{
    applyCandidate (processor, values);
    processor.engine.restart();

    return tesk::test::measureNote (tesk::test::renderTestNote ([&processor] (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi)
                                                                { processor.engine.renderBlock (block, midi, 120.0, false); }));
}

// A note that dies before the end is not rendered on through its silence, but nothing that can
// still sound after a silent block (an echo in the rack) may be cut off by that.
TEST (AnnealSearch, ANoteThatDiesEarlyMeasuresAsIfRenderedToTheEnd)
{
    auto random = searchStream (kSearchSeed);
    auto pluck = firstPopulation (random)[1].values;
    pluck[29] = 0.05f; // env1Decay: short
    pluck[31] = 0.0f;  // env1Release: about a millisecond

    AnnealEngine engine;
    engine.processor = makeSearchProcessor();
    const auto dry = renderedToTheEnd (*engine.processor, pluck);
    EXPECT_LT (scoreFeatures (dry, engine.measure (pluck)), 1.0e-6f);

    engine.processor->parameters.getParameter ("fxDlyOn")->setValueNotifyingHost (1.0f);
    const auto echoed = renderedToTheEnd (*engine.processor, pluck);
    ASSERT_GT (scoreFeatures (dry, echoed), 0.01f); // the echo is heard after the silence
    EXPECT_LT (scoreFeatures (echoed, engine.measure (pluck)), 1.0e-6f);
}
} // namespace
