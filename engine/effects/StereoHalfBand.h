#pragma once

#include <cstddef>
#include <xmmintrin.h>

namespace tesk
{
// The master stage's 2x half-band resampler (the library's maximum-quality polyphase IIR design,
// sample for sample the same arithmetic) with both channels and both polyphase paths in one
// register: lanes { left even, left odd, right even, right odd }. The library runs each channel and
// path as its own scalar chain; here they share each step.
class StereoHalfBand
{
public:
    StereoHalfBand();

    // One base-rate frame in, the two oversampled frames out.
    [[gnu::always_inline]] inline __m128 up (float left, float right) noexcept
    {
        return run (upPath, _mm_setr_ps (left, left, right, right));
    }

    // The two oversampled frames in, one base-rate frame out.
    [[gnu::always_inline]] inline void down (__m128 frames, float& left, float& right) noexcept
    {
        alignas (16) float lanes[4];
        _mm_store_ps (lanes, run (downPath, frames));
        left = (delayed[0] + lanes[0]) * 0.5f;
        right = (delayed[1] + lanes[2]) * 0.5f;
        delayed[0] = lanes[1];
        delayed[1] = lanes[3];
    }

    // Runs of frames, the same arithmetic with the filter states held in registers through the
    // run. Up: frames base-rate frames in, their oversampled pairs out in the lane order of up().
    // Down: frames such pairs in (overwritten), frames base-rate frames out.
    void upFrames (const float* left, const float* right, int frames, __m128* out) noexcept;
    void downFrames (__m128* pairs, int frames, float* left, float* right) noexcept;

    // Tiny filter states go to zero at each block's end, as the library's resampler does, so
    // that silence stays free of denormals and renders match it.
    void endBlock() noexcept;

private:
    struct Path
    {
        // Stage n's coefficients for the four lanes; where one path has a stage more than the
        // other, the shorter path's lanes pass that stage by.
        static constexpr std::size_t maxStages = 16;
        __m128 alpha[maxStages], keep[maxStages], state[maxStages];
        std::size_t stages = 0;
        std::size_t sharedStages = 0; // the leading stages that both paths have
        void (*runFrames) (Path&, __m128*, int) noexcept = nullptr;
    };

    [[gnu::always_inline]] static inline __m128 run (Path& path, __m128 x) noexcept
    {
        // Where both paths have the stage, nothing is passed by and the lanes need no mask.
        for (std::size_t n = 0; n < path.sharedStages; ++n)
        {
            const auto a = path.alpha[n];
            const auto out = _mm_add_ps (_mm_mul_ps (a, x), path.state[n]);
            path.state[n] = _mm_sub_ps (x, _mm_mul_ps (a, out));
            x = out;
        }
        for (std::size_t n = path.sharedStages; n < path.stages; ++n)
        {
            const auto a = path.alpha[n];
            const auto out = _mm_add_ps (_mm_mul_ps (a, x), path.state[n]);
            const auto next = _mm_sub_ps (x, _mm_mul_ps (a, out));
            const auto keep = path.keep[n];
            path.state[n] = _mm_or_ps (_mm_and_ps (keep, path.state[n]), _mm_andnot_ps (keep, next));
            x = _mm_or_ps (_mm_and_ps (keep, x), _mm_andnot_ps (keep, out));
        }
        return x;
    }

    template <std::size_t stages, std::size_t sharedStages>
    static void runFixed (Path& path, __m128* x, int frames) noexcept;
    static void runAny (Path& path, __m128* x, int frames) noexcept;
    static void pickRunner (Path& path) noexcept;

    static Path makePath (float transitionWidth, float stopbandDb);
    static void snap (Path& path) noexcept;

    Path upPath, downPath;
    float delayed[2] {};
};
} // namespace tesk
