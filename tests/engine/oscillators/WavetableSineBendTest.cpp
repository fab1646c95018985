#include <gtest/gtest.h>

#include "engine/WideLanes.h"
#include "engine/oscillators/WavetableOscillator.h"
#include "engine/oscillators/WavetableSineBend.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
using tesk::Wavetable;
using tesk::WavetableLanes;
using tesk::WavetableOscillator;

constexpr int kWidth = WavetableLanes::kWidth;

// Where a read at phase phi lands: the masked frame index and the fraction's bits.
std::uint64_t readPoint (double phi)
{
    const auto position = phi * static_cast<double> (Wavetable::kFrameSize);
    const auto k = static_cast<int> (position);
    const auto t = static_cast<float> (position - static_cast<double> (k));
    std::uint32_t bits;
    std::memcpy (&bits, &t, sizeof (bits));
    return (static_cast<std::uint64_t> (static_cast<std::uint32_t> (k & Wavetable::kFrameMask)) << 32) | bits;
}

// Phases where a bend's sine is near zero (the read sits on a frame point) and where the bent
// phase crosses the wrap, then a spread over the whole cycle.
std::vector<double> phases()
{
    std::vector<double> p { 0.0, 0.5, 0.25, 0.75, 1.0, std::nextafter (1.0, 0.0), std::nextafter (0.5, 0.0),
                            std::nextafter (0.5, 1.0), 1.0 / 2048.0, 1023.0 / 2048.0, 1e-300, -0.0 };
    std::uint64_t state = 987654321u;
    while (p.size() < 64 * 1024)
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const auto u = static_cast<double> (state >> 11) * 0x1.0p-53;
        // A third near the frame points, where the sine bends a read onto or off a sample.
        p.push_back (p.size() % 3 == 0 ? std::floor (u * 2048.0) / 2048.0 + (u - 0.5) * 1e-12 : u);
    }
    return p;
}
} // namespace

TEST (WavetableSineBend, EachLaneReadsWhereLibmsSineWouldHaveItRead)
{
    // The Bend warp's scales take in the ends its reciprocal holds for (zero, far from the
    // subnormals, far from overflow) and past them, where most lanes are bent exactly.
    const struct { int warp; double amount; float depths[kWidth]; double exactShare; } cases[] = {
        { 1, 0.63, {}, 0.05 },    { 1, 1.0, {}, 0.05 },     { 1, 0.0, {}, 0.05 },   { 1, 1e-200, {}, 0.05 },
        { 1, 1e-300, {}, 0.05 },  { 1, -0.8, {}, 0.05 },    { 1, 40.0, {}, 0.05 },  { 1, 1e300, {}, 1.0 },
        { 4, 0.37, {}, 0.05 },    { 7, 0.9, {}, 0.05 },     { 0, 0.0, { 0.0f, 0.0864f, -0.0864f, 0.12f }, 0.05 },
    };

    const auto all = phases();

    // A part-filled group (unison 7 leaves one of three), a lone lane and a run that does not
    // fill its last register are packed differently from a full group.
    for (const bool wide : { false, true })
    for (const int active : { kWidth, 3, 2, 1 })
    for (const auto& c : cases)
    {
        if (wide && ! tesk::wideLanes::supported())
            continue;

        tesk::wideLanes::setAllowed (wide);
        SCOPED_TRACE (testing::Message() << (wide ? "eight-float" : "four-float") << ", " << active << " lanes, warp " << c.warp << ", amount " << c.amount);
        const auto exactBend = [&c] (double phi, int lane) {
            switch (c.warp)
            {
                case 1: return WavetableOscillator::warpPhase<1> (phi, c.amount, 0.0f);
                case 4: return WavetableOscillator::warpPhase<4> (phi, c.amount, 0.0f);
                case 7: return WavetableOscillator::warpPhase<7> (phi, c.amount, 0.0f);
                default: return WavetableOscillator::formantBend (phi, c.depths[lane]);
            }
        };

        int exactCalls = 0;
        const auto exact = [&] (double phi, int lane, int) {
            ++exactCalls;
            return exactBend (phi, lane);
        };

        WavetableLanes group {};
        for (int g = 0; g < kWidth; ++g)
            group.formantDepth[g] = c.depths[g];

        int mismatches = 0;
        size_t at = 0;
        while (at + kWidth <= all.size())
        {
            constexpr int most = WavetableLanes::BlockBend::kSamples;
            const int run = active == kWidth ? most : most - 1;
            alignas (16) double phi[most][kWidth];
            for (int s = 0; s < run; ++s)
                for (int g = 0; g < kWidth; ++g)
                    phi[s][g] = all[(at + static_cast<size_t> (s * kWidth + g)) % all.size()];

            double before[most][kWidth];
            std::memcpy (before, phi, sizeof (phi));

            switch (c.warp)
            {
                case 1: WavetableOscillator::sineBendFor<1> (group, exact, c.amount, nullptr).bendRun (phi, run, 0, active); break;
                case 4: WavetableOscillator::sineBendFor<4> (group, exact, c.amount, nullptr).bendRun (phi, run, 0, active); break;
                case 7: WavetableOscillator::sineBendFor<7> (group, exact, c.amount, nullptr).bendRun (phi, run, 0, active); break;
                default: WavetableOscillator::sineBendFor<0> (group, exact, c.amount, nullptr).bendRun (phi, run, 0, active); break;
            }

            for (int s = 0; s < run; ++s)
                for (int g = 0; g < active; ++g)
                    mismatches += readPoint (phi[s][g]) != readPoint (exactBend (before[s][g], g)) ? 1 : 0;

            at += static_cast<size_t> (run * kWidth);
        }

        EXPECT_EQ (mismatches, 0);
        // The edges above do reach libm (on the lanes a full group reads); the rest need not.
        if (active == kWidth)
        {
            EXPECT_GT (exactCalls, 0);
        }
        EXPECT_LE (exactCalls, static_cast<int> (c.exactShare * static_cast<double> (all.size())));
    }

    tesk::wideLanes::setAllowed (true);
}

TEST (WavetableSineBend, AnArgumentOutOfRangeOrNotANumberTakesTheExactBend)
{
    WavetableLanes group {};
    int exactCalls = 0;
    const auto exact = [&exactCalls] (double phi, int, int) {
        ++exactCalls;
        return WavetableOscillator::warpPhase<1> (phi, 0.5, 0.0f);
    };

    alignas (16) double phi[1][kWidth] = { { std::nan (""), 3.0, -2.5, 0.3 } };
    WavetableOscillator::sineBendFor<1> (group, exact, 0.5, nullptr).bendRun (phi, 1, 0, kWidth);

    EXPECT_EQ (exactCalls, 3);
    EXPECT_TRUE (std::isnan (phi[0][0]));
    EXPECT_EQ (readPoint (phi[0][1]), readPoint (WavetableOscillator::warpPhase<1> (3.0, 0.5, 0.0f)));
    EXPECT_EQ (readPoint (phi[0][2]), readPoint (WavetableOscillator::warpPhase<1> (-2.5, 0.5, 0.0f)));
}
