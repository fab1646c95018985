#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

namespace tesk
{
// Band-limited single-cycle frames. Every frame is stored once per mip level so an oscillator
// can pick, once per sub-block, a version with nothing above Nyquist at its pitch. Immutable
// once built: the audio thread reads it through a plain pointer while the message thread keeps
// it alive.
struct Wavetable
{
    static constexpr int kFrameSize = 2048;
    static constexpr int kFrameMask = kFrameSize - 1;
    // Each stored frame carries copies of its neighbours across the wrap, one sample before and
    // three after, so that any four-point read from an index 0..kFrameSize-1 is one plain load.
    static constexpr int kFrameLead = 1;
    static constexpr int kFrameTail = 3;
    static constexpr int kFrameStride = kFrameLead + kFrameSize + kFrameTail;
    static constexpr int kFftOrder = 11;
    static constexpr int kMipLevels = 11;
    static constexpr int kMaxHarmonics = kFrameSize / 2;
    static constexpr int kMaxFrames = 256;
    static_assert ((1 << kFftOrder) == kFrameSize, "one transform spans one frame");
    // Floats per frame index in the cubic's table: y[0] and three coefficients (CubicTerms).
    static constexpr int kCubicTermCount = 4;
    // Terms take four times a table's own memory, so only tables up to this many frames keep them
    // (23 MB at most); a larger imported table reads as before.
    static constexpr int kMaxTermFrames = 64;

    juce::String name;
    int frameCount = 0;
    bool revised = false;
    std::array<std::vector<float>, kMipLevels> mips; // frameCount frames of kFrameStride each
    // The cubic read's terms at every frame index of every level, level after level, taken from
    // mips with the read's own operations: the read then does its last six alone. Empty where
    // a term would pass through a subnormal, whose value a flush-to-zero mode would change, and
    // for tables of more than kMaxTermFrames frames.
    std::vector<float> terms;

    Wavetable() = default;
    Wavetable (Wavetable&& other) noexcept;
    Wavetable& operator= (Wavetable&& other) noexcept;

    // Tables run to megabytes; a copy is never what a caller means.
    Wavetable (const Wavetable&) = delete;
    Wavetable& operator= (const Wavetable&) = delete;

    // frameData holds the clamped frame count times kFrameSize samples.
    static Wavetable build (const float* frameData, int frameCount, const juce::String& name, bool revised);

    // The one-frame default saw, also analog table 0.
    static Wavetable makeInitSaw();
    static Wavetable makeTri();
    static Wavetable makeSine();

    // Highest harmonic that level L keeps.
    static constexpr int harmonicLimit (int level) noexcept { return kMaxHarmonics >> level; }

    // Counts the limits L (powers of two) with 0.5 / increment >= L, as rounded. Rounding keeps
    // order and L is exact, so that is increment <= 0.5 / L exactly, with no division; counting
    // rather than branching keeps it cheap. A NaN increment passes none and reads the
    // fundamental only.
    static int mipLevelFor (double increment) noexcept
    {
        const double x = std::max (increment, 1.0e-9);
        int level = kMipLevels - 1;

        for (int limit = 2; limit <= kMaxHarmonics; limit <<= 1)
            level -= x <= 0.5 / static_cast<double> (limit) ? 1 : 0;

        return level;
    }

    // The increments x with low < x <= high, for which mipLevelFor (x) is level: a NaN is inside
    // no level's bounds, and a finite increment below the floor inside level 0's.
    static void mipLevelBounds (int level, double& low, double& high) noexcept
    {
        const int passed = kMipLevels - 1 - level; // the limits that mipLevelFor counts
        const double inf = std::numeric_limits<double>::infinity();
        high = passed == 0 ? inf : 0.5 / static_cast<double> (1 << passed);
        low = passed == kMipLevels - 1 ? -inf : 0.5 / static_cast<double> (2 << passed);
    }

    const float* frame (int level, int frameIndex) const noexcept
    {
        return mips[static_cast<size_t> (level)].data() + static_cast<size_t> (frameIndex) * kFrameStride + kFrameLead;
    }

    // The terms of one frame, kCubicTermCount floats per frame index, or null when there are none.
    const float* cubicTerms (int level, int frameIndex) const noexcept
    {
        if (terms.empty())
            return nullptr;

        const auto frame = static_cast<size_t> (level) * static_cast<size_t> (frameCount) + static_cast<size_t> (frameIndex);
        return terms.data() + frame * static_cast<size_t> (kFrameSize * kCubicTermCount);
    }

    bool isEmpty() const noexcept { return frameCount == 0; }
};
} // namespace tesk
