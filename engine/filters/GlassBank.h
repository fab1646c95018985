#pragma once

#include <array>
#include <cstdint>

#include "engine/SubBlock.h"

namespace tesk
{
struct FilterSettings;

// The Glass model: up to 64 two-pole resonators tuned to the inharmonic partials of a struck bar,
// each with its own decay, weighted by the strike position and slowly detuned by the shimmer.
struct GlassBank
{
    static constexpr int kMaxModes = 64;
    static constexpr int kMinModes = 4;
    static constexpr std::uint64_t kShimmerSalt = 596565;

    // Coefficients and states in separate arrays so the per-sample loop over the modes vectorises.
    alignas (32) std::array<float, kMaxModes> b1 {};
    alignas (32) std::array<float, kMaxModes> b2 {};
    alignas (32) std::array<float, kMaxModes> gain {};
    alignas (32) std::array<float, kMaxModes> leftY1 {};
    alignas (32) std::array<float, kMaxModes> leftY2 {};
    alignas (32) std::array<float, kMaxModes> rightY1 {};
    alignas (32) std::array<float, kMaxModes> rightY2 {};
    std::array<float, kMaxModes> shimmerPhase {};
    std::array<float, kMaxModes> ratio {};  // partial ratios for the cached material
    std::array<float, kMaxModes> radius {}; // pole radii for the cached material, damping and rate
    int cachedModes = 0;
    float cachedMaterial = -1.0f, cachedDamping = -1.0f, cachedPosition = -1.0f, cachedRate = 0.0f;
    float cachedBase = -1.0f, cachedSizeScale = -1.0f, cachedShimmer = -1.0f;
    std::uint64_t shimmerSeed = 0;
    int modes = kMinModes;
    float mix = 1.0f;
    float normalisation = 1.0f;

    // Clears the resonators and redraws the shimmer phases from the seed's stream.
    void reset (std::uint64_t seed) noexcept;

    // Once per sub-block: advances the shimmer by the sub-block's samples and recomputes every mode.
    void update (const FilterSettings& settings, double frequency, double sampleRate, int samples = kSubBlockSize) noexcept;

    // The shimmer's share of update() alone, for a bank that is switched off: its phases move on
    // as they would, its coefficients wait for the next update.
    void advanceShimmer (const FilterSettings& settings, double sampleRate, int samples = kSubBlockSize) noexcept;

    void process (float* left, float* right, int count) noexcept;

    // The partial ratio of mode m (1-based) for a material from 0 (stretched) to 1 (near harmonic).
    static float partialRatio (int m, float material) noexcept;

    // Seconds to fall by 60 dB for mode index i (0-based).
    static float decayTime (int i, float material, float damping) noexcept;
};
} // namespace tesk
