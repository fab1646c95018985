/*
 * Holds the batched phase warps to the scalar ones, bit for bit. expectBitsOfWarpPhase hands
 * phases to WarpBend::bendRun in groups of kWidth lanes, then compares each lane with
 * WavetableOscillator::warpPhase for the same warp and amount. The tests supply the phases: one
 * list covers the cycle and its step edges, the other goes far outside it.
 */
#include <gtest/gtest.h>

#include "engine/oscillators/WavetableOscillator.h"
#include "engine/oscillators/WavetableWarpBend.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
using tesk::WarpBend;
using tesk::WavetableLanes;
using tesk::WavetableOscillator;

constexpr int kWidth = WavetableLanes::kWidth;

template <int warp>
void expectBitsOfWarpPhase (const std::vector<double>& phases, double amount)
{
    SCOPED_TRACE (testing::Message() << "warp " << warp << ", amount " << amount);
    const WarpBend<warp> bend { {}, amount };

    for (size_t at = 0; at < phases.size(); at += kWidth)
    {
        alignas (16) double phi[1][kWidth];
        // The modulo fills a short last group from the start of the list, so each lane holds a
        // listed phase.
        for (int g = 0; g < kWidth; ++g)
            phi[0][g] = phases[(at + static_cast<size_t> (g)) % phases.size()];

        // bendRun works in place, so the inputs are saved for the scalar call.
        double before[kWidth];
        std::memcpy (before, phi[0], sizeof (before));
        bend.bendRun (phi, 1, 0, kWidth);

        for (int g = 0; g < kWidth; ++g)
        {
            const double expected = WavetableOscillator::warpPhase<warp> (before[g], amount, 0.0f);
            // Comparing bytes tells -0.0 from 0.0 and lets identical NaNs match; == does neither.
            EXPECT_EQ (0, std::memcmp (&phi[0][g], &expected, sizeof (double))) << "phase " << before[g];
        }
    }
}
} // namespace

// Every phase a read can reach: the cycle's ends, -0.0 (a wrap of -0.0 keeps its sign), step
// edges and a NaN.
TEST (WavetableWarpBend, EachLaneBendsAsWarpPhaseToTheBit)
{
    std::vector<double> phases { 0.0, -0.0, 1.0, std::nextafter (1.0, 0.0), 0.5, std::nextafter (0.5, 0.0),
                                 0.25, 1e-300, std::nan (""), 0.3, 1.0 / 3.0, 0.7 };
    for (const double steps : { 12.0, 42.0, 64.0 })
        for (int k = 1; k < static_cast<int> (steps); ++k)
            phases.insert (phases.end(), { k / steps, std::nextafter (k / steps, 0.0), std::nextafter (k / steps, 1.0) });

    for (const double amount : { 0.0, 0.13, 0.63, 1.0 })
    {
        expectBitsOfWarpPhase<3> (phases, amount);
        expectBitsOfWarpPhase<5> (phases, amount);
        expectBitsOfWarpPhase<6> (phases, amount);
    }
}

// Quantize floors below zero and past the int range too, where truncation alone is wrong.
TEST (WavetableWarpBend, QuantizeFloorsNegativeAndHugePhases)
{
    // For -2.5 truncation gives -2 but floor gives -3, and 1e300 exceeds any built-in integer
    // type.
    const std::vector<double> phases { -0.3, -1.0, -2.5, std::nextafter (-0.0, -1.0), 3.7, 1e12, -1e12, 1e300,
                                       -std::numeric_limits<double>::infinity(), 0.2, 0.4, -0.0 };
    for (const double amount : { 0.0, 0.63 })
        expectBitsOfWarpPhase<6> (phases, amount);
}
