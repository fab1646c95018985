#pragma once

#include <array>
#include <cstdint>

#include "engine/filters/CombLine.h"
#include "engine/filters/FilterSettings.h"
#include "engine/filters/Formant.h"
#include "engine/filters/GlassBank.h"
#include "engine/filters/Ladder.h"
#include "engine/SubBlock.h"
#include "engine/filters/Svf.h"

namespace tesk
{
// A voice's stereo filter: five models, left and right through separate but identically set
// instances. update() once per sub-block, then process() for its samples.
class VoiceFilter
{
public:
    enum Model { svf = 0, ladder = 1, comb = 2, formant = 3, glass = 4 };

    static constexpr int kNoModel = -1;
    static constexpr float kMinCombFrequency = 25.0f;
    static constexpr float kMaxCombFrequencyRatio = 0.45f;
    static constexpr float kMaxCombFeedback = 0.98f;
    static constexpr int kKeytrackCentre = 60;

    // Allocates the comb rings; called once per voice when the engine is prepared.
    void init();

    // Clears every state and redraws the Glass shimmer phases from the seed.
    void reset (std::uint64_t seed) noexcept;

    // frequency is the voice's note frequency in Hz, pitch its MIDI note number; samples is the
    // length of the sub-block that the update covers.
    void update (const FilterSettings& settings, double frequency, double pitch, double sampleRate,
                 int samples = kSubBlockSize) noexcept;

    // Filters count samples in place; leaves them alone when the filter is off.
    void process (float* left, float* right, int count, const FilterSettings& settings) noexcept;

    // process for up to kMaxGroup voices' filters at once (their own left and right buffers and
    // settings, updated with their voices): voices whose filters run the same SVF or ladder
    // sections share one loop, the rest run one by one. Either way each renders the same bits.
    static constexpr int kMaxGroup = 16;
    static void processGroup (VoiceFilter* const* filters, float* const* lefts, float* const* rights,
                              const FilterSettings* const* settings, int voices, int count) noexcept;

    // The cutoff after key tracking around middle C.
    static float keyedCutoff (float cutoff, float keytrack, double pitch) noexcept;

    int currentModel() const noexcept { return cachedModel; }
    const GlassBank& glassBank() const noexcept { return glassResonators; }
    const CombLine& combLine (int channel) const noexcept { return combs[static_cast<size_t> (channel)]; }

private:
    template <typename Step>
    void runModel (float* left, float* right, int count, Step&& step) noexcept;

    std::array<Svf, 2> svfs {};
    std::array<Ladder, 2> ladders {};
    std::array<CombLine, 2> combs {};
    std::array<Formant, 2> formants {};
    GlassBank glassResonators;

    // The SVF's tan and exp2 for the last cutoff and resonance: most sub-blocks repeat them.
    struct SvfMemo
    {
        float cutoff = -1.0f, resonance = -1.0f;
        double sampleRate = 0.0;
        float gain = 0.0f, damping = 0.0f;
    };
    SvfMemo svfMemo;

    // The inputs the ladders' coefficients were last set from.
    struct LadderMemo
    {
        float cutoff = -1.0f, resonance = -1.0f, drive = -1.0f;
        double sampleRate = 0.0;
    };
    LadderMemo ladderMemo;

    float mix = 1.0f;
    int cachedModel = kNoModel;
    bool combsTouched = true; // the rings hold audio since they were last cleared
};
} // namespace tesk
