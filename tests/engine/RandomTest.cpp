/*
 * Pins the seed hash and the random stream to fixed reference values, since anything seeded from
 * them would change if a single bit did. Further checks cover sign handling and the ranges of the
 * float draws.
 */
#include <gtest/gtest.h>

#include "engine/Random.h"

namespace
{
TEST (Random, HashSeedIsFnv1aOverThreeLittleEndianWords)
{
    // Reference values computed independently of this code.
    EXPECT_EQ (tesk::hashSeed (0, 0, 0), 0x81d23fd7003c2305ull);
    EXPECT_EQ (tesk::hashSeed (1, 2, 3), 0xda2bfb225e0d1f05ull);
    EXPECT_EQ (tesk::hashSeed (803845, 803845, 0), 0x7d7a7de4258b2ae5ull);
}

TEST (Random, NegativeArgumentsAreSignExtended)
{
    EXPECT_EQ (tesk::hashSeed (-1, 60, 1), 0x3fe2487baa6b5620ull);
    // Equal only if -1 is widened with its sign to 64 one bits. Zero extension would give
    // 0x00000000ffffffff and another hash.
    EXPECT_EQ (tesk::hashSeed (-1, 60, 1), tesk::hashSeed (~0ull, 60u, 1u));
    EXPECT_EQ (tesk::hashSeed (static_cast<std::int32_t> (-7), 0, 0), tesk::hashSeed (static_cast<std::int64_t> (-7), 0, 0));
}

TEST (Random, SplitMix64MatchesTheReferenceStream)
{
    tesk::SplitMix64 stream (0);
    EXPECT_EQ (stream.next(), 0xe220a8397b1dcdafull);
    EXPECT_EQ (stream.next(), 0x6e789e6aa1b965f4ull);
    EXPECT_EQ (stream.next(), 0x06c45d188009454full);

    tesk::SplitMix64 uniform (0);
    // Each call uses up one draw: the first stream value over 2^64 is about 0.8833, and the
    // second, 0.4315, becomes about -0.1369 as noise.
    EXPECT_FLOAT_EQ (uniform.nextUniform(), 0.8833107948303223f);
    EXPECT_FLOAT_EQ (uniform.nextNoise(), 2.0f * 0.4315279722213745f - 1.0f);
}

TEST (Random, UniformDrawsStayInTheirRanges)
{
    tesk::SplitMix64 stream (tesk::hashSeed (1, 2, 3));
    for (int i = 0; i < 10000; ++i)
    {
        const auto u = stream.nextUniform();
        ASSERT_GE (u, 0.0f);
        ASSERT_LT (u, 1.0f);
        const auto n = stream.nextNoise();
        ASSERT_GE (n, -1.0f);
        ASSERT_LT (n, 1.0f);
    }
}
} // namespace
