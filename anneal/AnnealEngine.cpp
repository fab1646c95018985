/*
 * Runs a seeded genetic search on a background thread for parameter settings whose sound resembles
 * a measured target. A candidate's normalised values go into the search's own processor, which
 * plays one short test note; the audio is measured as Features and reduced to a distance where
 * lower is better. Each generation keeps the best few, breeds the rest from tournament winners and
 * scores the newcomers. The target, seed and processor must be set before the thread starts, and
 * the results are ready once done is true. Random draws come in a fixed order, so adding or moving
 * one changes what a seed finds.
 */
#include "anneal/AnnealEngine.h"

#include <algorithm>
#include <cmath>

#include "engine/Random.h"
#include "processor/TeskAudioProcessor.h"

namespace tesk::anneal
{
namespace
{
// A chance per gene, not per child: with 33 genes about five are moved in each child (33 x 0.15 =
// 4.95).
constexpr float kMutationChance = 0.15f;
constexpr float kMutationReach = 0.4f;
constexpr int kTournamentSize = 3;
constexpr int kTestNote = 57;
constexpr juce::uint8 kTestVelocity = 108;
constexpr double kTestTempo = 120.0;

struct Template
{
    // The value for genes that the list below does not name.
    float every;
    std::vector<std::pair<int, float>> genes;
};

// Each pair is a position in editableParameterIds() and a normalised value: 21 is flt1Cutoff, 28
// to 31 are the env1 attack, decay, sustain and release. Reordering the ids would silently point
// these at other parameters.
const Template kTemplates[] = {
    { 0.3f, { { 0, 0.0f }, { 1, 0.8f }, { 21, 0.9f }, { 28, 0.35f }, { 30, 0.9f } } },
    { 0.25f, { { 21, 0.45f }, { 28, 0.0f }, { 29, 0.3f }, { 30, 0.0f }, { 31, 0.25f } } },
    { 0.3f, { { 20, 1.0f }, { 28, 0.0f }, { 29, 0.4f }, { 30, 0.0f } } },
};

void setNormalised (TeskAudioProcessor& processor, const juce::String& id, float value)
{
    if (auto* parameter = processor.parameters.getParameter (id))
        parameter->setValueNotifyingHost (value);
}

// The mask reaches every index only while kPopulationSize is a power of two: 32 gives the mask 31
// and indices 0 to 31.
int drawIndex (SplitMix64& random) noexcept
{
    return static_cast<int> (random.next() & (kPopulationSize - 1));
}

// The first pick stands unless a later one scores strictly lower.
const Candidate& tournament (const std::vector<Candidate>& population, SplitMix64& random)
{
    // Picks are made with replacement, so one member can be drawn twice, and both parents of a
    // child can be the same member.
    const auto* winner = &population[static_cast<size_t> (drawIndex (random))];

    for (int i = 1; i < kTournamentSize; ++i)
    {
        const auto& pick = population[static_cast<size_t> (drawIndex (random))];
        if (pick.score < winner->score)
            winner = &pick;
    }

    return *winner;
}

// Takes each gene from either parent by a coin toss, then sometimes shifts it. The parents are
// references into the population, which must therefore stay unchanged until the child is finished.
Candidate breed (const std::vector<Candidate>& population, SplitMix64& random)
{
    const auto& a = tournament (population, random);
    const auto& b = tournament (population, random);

    Candidate child;
    child.values.resize (kGeneCount);

    for (size_t j = 0; j < static_cast<size_t> (kGeneCount); ++j)
    {
        auto value = (random.next() & 1) != 0 ? a.values[j] : b.values[j];

        if (random.nextUniform() < kMutationChance)
        {
            // Drawn in two statements to fix their order; within one expression the compiler could
            // choose which comes first.
            const auto u1 = random.nextUniform();
            const auto u2 = random.nextUniform();
            // With both draws in 0 to 1 the shift is at most 0.2 either way, and u1 makes small
            // shifts the more common. For u1 = 0.5 and u2 = 0.75 it is 0.4 x 0.5 x 0.25 = +0.05.
            value = std::clamp (value + kMutationReach * u1 * (0.5f * (2.0f * u2 - 1.0f)), 0.0f, 1.0f);
        }

        child.values[j] = value;
    }

    return child;
}

// Compares with exact zero, so even the faintest tail counts as sound.
bool isSilent (const juce::AudioBuffer<float>& block) noexcept
{
    for (int c = 0; c < block.getNumChannels(); ++c)
    {
        const auto* x = block.getReadPointer (c);
        for (int j = 0; j < block.getNumSamples(); ++j)
            if (x[j] != 0.0f)
                return false;
    }

    return true;
}

// Asked beside isSilent because a block of zeros alone does not show that the note is over.
bool anyVoiceBusy (const Engine& engine) noexcept
{
    for (int v = 0; v < kMaxVoices; ++v)
        if (engine.getVoice (v).isBusy())
            return true;

    return false;
}

// Equal scores keep their order, so one target and one seed always give the same results.
void sortByScore (std::vector<Candidate>& population)
{
    std::stable_sort (population.begin(), population.end(), [] (const Candidate& x, const Candidate& y) { return x.score < y.score; });
}
} // namespace

const std::vector<juce::String>& editableParameterIds()
{
    // The position in this list is the gene index, and its length has to match kGeneCount:
    // forEachCandidateValue stops at the shorter of ids and values, so an id added past the 33rd
    // would be left out without an error.
    static const std::vector<juce::String> ids {
        "osc1Engine", "osc1Level", "osc1Oct", "osc1AnaShape", "osc1AnaPw", "osc1WtPos", "osc1UniCount",
        "osc1UniDetune", "osc1FmAmt", "osc2On", "osc2Engine", "osc2Level", "osc2Oct", "osc2AnaShape",
        "osc2WtPos", "subOn", "subLevel", "noiseOn", "noiseLevel", "noiseColor", "flt1Model",
        "flt1Cutoff", "flt1Reso", "flt1Morph", "flt1GlassMaterial", "flt1GlassSize", "flt1GlassPos",
        "flt1GlassDamp", "env1Attack", "env1Decay", "env1Sustain", "env1Release", "drift",
    };
    return ids;
}

void applyCandidate (TeskAudioProcessor& processor, const std::vector<float>& values)
{
    forEachCandidateValue (values, [&processor] (const juce::String& id, float value) { setNormalised (processor, id, value); });
}

// The square root of a weighted sum of squared differences, so equal features score 0. A centroid
// gap of 0.5 with all else equal gives sqrt (1.2 x 0.25) = 0.55.
float scoreFeatures (const Features& target, const Features& candidate)
{
    if (! target.valid || ! candidate.valid)
        return kUnscored;

    double sum = 0.0;

    for (size_t i = 0; i < target.bands.size(); ++i)
    {
        const auto d = static_cast<double> (target.bands[i] - candidate.bands[i]);
        sum += d * 1.4 * d / 48.0;
    }

    const auto add = [&sum] (float t, float c, double weight)
    {
        const auto d = static_cast<double> (t - c);
        sum += weight * d * d;
    };

    add (target.centroid, candidate.centroid, 1.2);
    add (target.flux, candidate.flux, 0.5);
    add (target.periodicity, candidate.periodicity, 0.8);
    add (target.attack, candidate.attack, 1.0);
    add (target.sustain, candidate.sustain, 0.8);
    add (target.pitch, candidate.pitch, 0.15);

    return static_cast<float> (std::sqrt (sum));
}

// Turns a distance into a likeness for display: 0 gives 0.99 through the clamp, 0.25 gives exp
// (-0.7) = 0.50, and kUnscored gives 0.
float matchForScore (float score)
{
    return std::clamp (std::exp (-2.8f * score), 0.0f, 0.99f);
}

SplitMix64 searchStream (std::uint64_t seed)
{
    return SplitMix64 (hashSeed (seed, kSearchSalt, 0));
}

std::vector<Candidate> firstPopulation (SplitMix64& random)
{
    std::vector<Candidate> population (static_cast<size_t> (kPopulationSize));

    for (auto& member : population)
    {
        member.values.resize (kGeneCount);
        for (auto& value : member.values)
            value = random.nextUniform();
    }

    // The templates overwrite members that were already drawn, so the stream stands at the same
    // place (33 x 32 draws) however many templates there are.
    for (size_t m = 0; m < std::size (kTemplates); ++m)
    {
        auto& values = population[m].values;
        std::fill (values.begin(), values.end(), kTemplates[m].every);

        for (const auto& [gene, value] : kTemplates[m].genes)
            values[static_cast<size_t> (gene)] = value;
    }

    return population;
}

std::unique_ptr<TeskAudioProcessor> makeSearchProcessor()
{
    auto processor = std::make_unique<TeskAudioProcessor>();
    setNormalised (*processor, "governorOn", 0.0f);
    processor->setNonRealtime (false);
    processor->prepareToPlay (kCandidateSampleRate, kCandidateBlock);
    return processor;
}

void resetSearchProcessor (TeskAudioProcessor& processor)
{
    processor.resetParameters();
    // Has to follow the reset, which puts this parameter back to its default too. The rate and
    // block size set by makeSearchProcessor are relied on here, as nothing prepares the processor
    // again.
    setNormalised (processor, "governorOn", 0.0f);
    processor.engine.restart();
}

//==============================================================================
AnnealEngine::AnnealEngine() : juce::Thread ("Tesk Anneal") {}

AnnealEngine::~AnnealEngine()
{
    // The thread renders through the processor, so it is stopped and waited for, without a time
    // limit, before the processor is destroyed.
    cancelled = true;
    signalThreadShouldExit();
    stopThread (-1);
    processor.reset();
}

std::vector<Result> AnnealEngine::copyResults() const
{
    const juce::ScopedLock sl (lock);
    return results;
}

void AnnealEngine::evaluate (Candidate& candidate)
{
    candidate.score = scoreFeatures (target, measure (candidate.values));
}

Features AnnealEngine::measure (const std::vector<float>& values)
{
    if (processor == nullptr)
        return {};

    applyCandidate (*processor, values);

    // The same silent start for every candidate: the voice that played the last test note would
    // otherwise hand its phases and filter memories to this one.
    auto& engine = processor->engine;
    engine.restart();

    // The buffer is reused between candidates; zeroing it supplies the silence that an early break
    // below leaves unwritten.
    std::fill (mono.begin(), mono.end(), 0.0f);
    juce::AudioBuffer<float> block (2, kCandidateBlock);

    for (int offset = 0; offset < kCandidateSamples; offset += kCandidateBlock)
    {
        // Checked once per block, so a cancel waits for one block rather than a whole note. The
        // empty Features make evaluate give the candidate kUnscored.
        if (shouldStop())
            return {};

        juce::MidiBuffer midi;

        if (offset == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, kTestNote, kTestVelocity), 0);

        // True for exactly one block: 19200 falls in the one starting at 18944, so the note-off
        // lands at sample 256 within it.
        if (offset <= kCandidateNoteOff && kCandidateNoteOff < offset + kCandidateBlock)
            midi.addEvent (juce::MidiMessage::noteOff (1, kTestNote, static_cast<juce::uint8> (0)), kCandidateNoteOff - offset);

        block.clear();
        engine.renderBlock (block, midi, kTestTempo, false);

        const auto* left = block.getReadPointer (0);
        const auto* right = block.getReadPointer (1);
        // 26400 is not a multiple of 512: the 52nd block starts at 26112 and only its first 288
        // frames fit into mono.
        const auto frames = std::min (kCandidateBlock, kCandidateSamples - offset);

        for (int j = 0; j < frames; ++j)
            mono[static_cast<size_t> (offset + j)] = (left[j] + right[j]) * 0.5f;

        // Once the note has died away and the rack holds nothing that could still ring, every
        // later block would only carry the master stage's silence: the rest stays as zeroed.
        if (isSilent (block) && ! anyVoiceBusy (engine) && ! engine.monitor.anyEffectOn.load (std::memory_order_relaxed))
            break;
    }

    return extractFeatures (mono.data(), kCandidateSamples, kCandidateSampleRate);
}

void AnnealEngine::run()
{
    // One stream for the whole search: breeding goes on from where the first population left it.
    auto random = searchStream (seed);
    auto population = firstPopulation (random);

    for (auto& member : population)
    {
        if (shouldStop())
            return;

        evaluate (member);
    }

    for (int generation = 1; generation <= generations; ++generation)
    {
        sortByScore (population);

        // The elite carry their scores along and are not rendered again, so the best score cannot
        // get worse from one generation to the next.
        std::vector<Candidate> next (population.begin(), population.begin() + kEliteCount);

        while (static_cast<int> (next.size()) < kPopulationSize)
            next.push_back (breed (population, random));

        // Replaced only after breeding is complete, since the parents are read from the old
        // population.
        population = std::move (next);

        for (size_t i = kEliteCount; i < population.size(); ++i)
        {
            if (shouldStop())
                return;

            evaluate (population[i]);
        }

        // Stays at 0 while the first population is scored, then rises by 1/40 per generation with
        // the default count.
        progress.exchange (static_cast<float> (generation) / static_cast<float> (generations));
    }

    if (shouldStop())
        return;

    // The last generation's children were appended unsorted, so the best four are not yet in
    // front.
    sortByScore (population);

    {
        const juce::ScopedLock sl (lock);
        results.clear();

        for (size_t i = 0; i < std::min (population.size(), static_cast<size_t> (kResultCount)); ++i)
            results.push_back ({ population[i].values, population[i].score, matchForScore (population[i].score) });
    }

    progress.exchange (1.0f);
    // Set last, after the results are stored, so a reader that sees done finds them complete. A
    // cancelled search returns earlier and leaves it false.
    done.exchange (true);
}
} // namespace tesk::anneal
