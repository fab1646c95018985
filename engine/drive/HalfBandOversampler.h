#pragma once

#include <array>

#include <emmintrin.h>

#include "engine/drive/DriveLanes.h"

namespace tesk
{
// Two or four times oversampling of a stereo pair through cascaded half-band polyphase allpass
// stages: the design, structure and arithmetic of JUCE's Oversampling with
// filterHalfBandPolyphaseIIR at maximum quality, without integer latency, but with both channels
// and both polyphase branches in the four lanes of one SSE register, so one pass of the allpass
// chain serves all four. Each lane computes what the one-channel loop computes, in the same order.
class HalfBandOversampler
{
public:
    static constexpr int kMaxStages = 2;     // 4x
    static constexpr int kMaxAllpasses = 12; // per cascade, both branches together
    static constexpr int kMaxBlock = 32;     // input samples per call

    // Designs the stages (allocates while designing); stages 1 gives 2x, 2 gives 4x.
    void prepare (int stages);
    void reset() noexcept;

    int factor() const noexcept { return 1 << stageCount; }

    // count input samples per channel in, count × factor() out in upLeft and upRight.
    void up (const float* left, const float* right, int count, float* upLeft, float* upRight) noexcept;

    // count × factor() samples per channel in upLeft and upRight (used as scratch), count out.
    void down (float* upLeft, float* upRight, int count, float* left, float* right) noexcept;

    // up () and down () of up to driveLanes::kLanes oversamplers with the same factor at once,
    // voice v's samples in lane v of the frames (the other lanes are scratch); each oversampler
    // ends as its own calls would leave it and gives their bits.
    static void upLanes (HalfBandOversampler* const* group, int voices, const driveLanes::Frame* left, const driveLanes::Frame* right,
                         int count, driveLanes::Frame* upLeft, driveLanes::Frame* upRight) noexcept;
    static void downLanes (HalfBandOversampler* const* group, int voices, const driveLanes::Frame* upLeft,
                           const driveLanes::Frame* upRight, int count, driveLanes::Frame* left, driveLanes::Frame* right) noexcept;

private:
    struct Lanes; // the kernels of upLanes and downLanes

    // One half-band allpass cascade per direction. Lanes: left direct, right direct, left delayed,
    // right delayed. The direct branch may have one allpass more than the delayed one; in that
    // last step the delayed lanes pass their input through.
    struct Cascade
    {
        __m128 alpha[kMaxAllpasses] {};
        __m128 state[kMaxAllpasses] {};
        __m128 active[kMaxAllpasses] {}; // all ones where the lane has this allpass
        int steps = 0;

        bool lastPartial = false; // the delayed branch lacks the last step's allpass

        void design (float transitionWidth, float stopbandDb);
        void clear() noexcept;
        void snapToZero() noexcept;

        // Runs count samples, feed (i) giving the lanes of sample i and take (i, lanes) taking
        // them back; the states stay in registers for the whole run.
        template <typename Feed, typename Take>
        void runSamples (int count, Feed&& feed, Take&& take) noexcept;

        template <int stepCount, bool partial, typename Feed, typename Take>
        void runFixed (int count, Feed& feed, Take& take) noexcept;
    };

    struct Stage
    {
        Cascade upward, downward;
        float delayLeft = 0.0f, delayRight = 0.0f;
    };

    static void upStage (Stage& stage, const float* left, const float* right, int count, float* outLeft, float* outRight) noexcept;
    static void downStage (Stage& stage, const float* inLeft, const float* inRight, int count, float* left, float* right) noexcept;

    std::array<Stage, kMaxStages> stageData {};
    int stageCount = 1;
    std::array<float, 2 * kMaxBlock> middleLeft {}, middleRight {}; // between the 2x and 4x stages
};
} // namespace tesk
