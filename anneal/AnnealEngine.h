#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include <juce_core/juce_core.h>

#include "anneal/Features.h"
#include "engine/Random.h"

class TeskAudioProcessor;

namespace tesk::anneal
{
constexpr int kGeneCount = 33;
constexpr int kPopulationSize = 32;
constexpr int kGenerations = 40;
constexpr int kEliteCount = 4;
constexpr int kResultCount = 4;
constexpr float kUnscored = 1.0e9f;

constexpr std::uint64_t kSearchSeed = 20260811;
constexpr std::uint64_t kSearchSalt = 0xA22EA1;

constexpr int kCandidateSamples = 26400; // 0.55 s at 48 kHz
constexpr int kCandidateBlock = 512;
constexpr int kCandidateNoteOff = 19200;
constexpr double kCandidateSampleRate = 48000.0;

struct Candidate
{
    std::vector<float> values; // normalised parameter values in gene order
    float score = kUnscored;
};

struct Result
{
    std::vector<float> values;
    float score = kUnscored;
    float match = 0.0f; // exp (-2.8 score), at most 0.99
};

// The parameters the search may change, in gene order.
const std::vector<juce::String>& editableParameterIds();

// What a candidate sets, as (parameter id, normalised value) in order: the genes below the count
// of values, then "osc1On", "osc1FmSource" as "Osc 2" and "flt1On".
template <typename Set>
void forEachCandidateValue (const std::vector<float>& values, Set&& set)
{
    const auto& ids = editableParameterIds();
    const auto count = std::min (values.size(), ids.size());

    for (size_t i = 0; i < count; ++i)
        set (ids[i], values[i]);

    set ("osc1On", 1.0f);
    set ("osc1FmSource", 0.6667f);
    set ("flt1On", 1.0f);
}

// Sets forEachCandidateValue's values; ids missing from the processor are skipped.
void applyCandidate (TeskAudioProcessor& processor, const std::vector<float>& values);

// The weighted distance between two measurements; 1e9 when either is not valid.
float scoreFeatures (const Features& target, const Features& candidate);

float matchForScore (float score);

// Every draw of a search comes from this one stream, in an order that is part of the behaviour.
SplitMix64 searchStream (std::uint64_t seed);

// The first population before any evaluation: random members with the three templates in front
// (which still consume their draws).
std::vector<Candidate> firstPopulation (SplitMix64& random);

// A processor of the search's own: the layout's defaults, the load governor off so that a
// score never depends on how busy the machine is, prepared at the search's rate and block.
std::unique_ptr<TeskAudioProcessor> makeSearchProcessor();

// Between searches: back to the layout's defaults, the governor off again and the engine
// restarted, as if the processor were new.
void resetSearchProcessor (TeskAudioProcessor& processor);

// A seeded genetic search over editableParameterIds() for patches that sound like the target.
class AnnealEngine : public juce::Thread
{
public:
    AnnealEngine();
    ~AnnealEngine() override;

    void run() override;

    // Search thread only: renders the candidate's test note and scores it against the target.
    void evaluate (Candidate& candidate);

    // The candidate's test note rendered and measured; not valid when the render was interrupted.
    Features measure (const std::vector<float>& values);

    std::vector<Result> copyResults() const;

    std::unique_ptr<TeskAudioProcessor> processor;
    Features target;
    std::uint64_t seed = 1;
    int generations = kGenerations; // fewer only where a test needs a short search
    std::atomic<float> progress { 0.0f };
    std::atomic<bool> cancelled { false };
    std::atomic<bool> done { false };
    juce::CriticalSection lock;
    std::vector<Result> results;

private:
    bool shouldStop() const { return threadShouldExit() || cancelled.load(); }

    std::vector<float> mono = std::vector<float> (static_cast<size_t> (kCandidateSamples));

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnnealEngine)
};
} // namespace tesk::anneal
