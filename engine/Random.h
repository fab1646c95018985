#pragma once

#include <cstdint>
#include <type_traits>

namespace tesk
{
// Every random stream of the engine starts from fixed salts hashed here, so a render is
// bit-identical from run to run and from machine to machine.

constexpr std::uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ull;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;

// Signed arguments are sign-extended, so a negative note or index hashes as the 64-bit value a
// plain conversion would give.
template <typename Integer>
constexpr std::uint64_t seedWord (Integer value) noexcept
{
    static_assert (std::is_integral_v<Integer>, "seeds are made from integers");

    if constexpr (std::is_signed_v<Integer>)
        return static_cast<std::uint64_t> (static_cast<std::int64_t> (value));
    else
        return static_cast<std::uint64_t> (value);
}

// 64-bit FNV-1a over the 24 bytes of three words, each least significant byte first.
template <typename A, typename B, typename C>
constexpr std::uint64_t hashSeed (A a, B b, C c) noexcept
{
    const std::uint64_t words[] { seedWord (a), seedWord (b), seedWord (c) };
    std::uint64_t hash = kFnvOffsetBasis;

    for (auto word : words)
    {
        for (int byte = 0; byte < 8; ++byte)
        {
            hash ^= (word >> (8 * byte)) & 0xffu;
            hash *= kFnvPrime;
        }
    }

    return hash;
}

// A SplitMix64 stream. The state is the whole of it, so a record holding one can be copied or
// compared like any other value.
struct SplitMix64
{
    static constexpr std::uint64_t kIncrement = 0x9e3779b97f4a7c15ull;

    std::uint64_t state = 0;

    constexpr SplitMix64() noexcept = default;
    constexpr explicit SplitMix64 (std::uint64_t seed) noexcept : state (seed) {}

    // The full SplitMix64 output. Its last xor-shift leaves the top 33 bits alone, so the uniform
    // draws below are the same as the two multiply steps alone would give.
    constexpr std::uint64_t next() noexcept
    {
        state += kIncrement;
        auto z = state;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }

    // The top 24 bits as a float in [0, 1); every value is exact in single precision.
    constexpr float nextUniform() noexcept
    {
        return static_cast<float> (next() >> 40) * (1.0f / 16777216.0f);
    }

    constexpr float nextNoise() noexcept { return 2.0f * nextUniform() - 1.0f; }
};
} // namespace tesk
