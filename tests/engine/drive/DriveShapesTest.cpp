#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "engine/drive/DriveShapes.h"

namespace
{
using tesk::DriveShape;
using tesk::driveShapeTables;

// The antiderivative form must give the mean of the shape between two inputs, the shape itself
// for equal inputs (no division by zero) and a straight continuation beyond the table.
TEST (DriveShapes, TablesGiveTheMeanOfTheirShapeBetweenTwoInputs)
{
    struct Case { DriveShape shape; std::function<double (double)> f; };
    const Case cases[] {
        { DriveShape::tanh, [] (double x) { return std::tanh (x); } },
        { DriveShape::hard, [] (double x) { return x / std::pow (1.0 + std::pow (x, 8.0), 0.125); } },
        { DriveShape::fold, [] (double x) { return std::sin (x / (1.0 + std::abs (x) / 12.0)); } },
        { DriveShape::wideTanh, [] (double x) { return std::tanh (0.1 * x); } },
        { DriveShape::halfTanh, [] (double x) { return std::pow (std::tanh (0.5 * x), 2.0); } },
    };
    const double points[] { -200.0, -3.3, -0.7, 0.0, 0.05, 1.234, 7.9, 250.0 };

    for (const auto& c : cases)
    {
        const auto& table = driveShapeTables()[static_cast<size_t> (c.shape)];
        ASSERT_EQ (table.values.size(), 8193u);

        for (const auto x : points)
        {
            SCOPED_TRACE (testing::Message() << "shape " << static_cast<int> (c.shape) << " at " << x);
            EXPECT_NEAR (table.adaa (x, x), c.f (x), 2.0e-3);

            // The mean over [x, x + 0.5] by a fine midpoint sum.
            double mean = 0.0;
            for (int i = 0; i < 1000; ++i)
                mean += c.f (x + 0.5 * (i + 0.5) / 1000.0) / 1000.0;
            EXPECT_NEAR (table.adaa (x + 0.5, x), mean, 2.0e-3);
        }
    }

    // Past ±256 the shapes continue as straight lines from their last values.
    const auto& tanhTable = driveShapeTables()[0];
    EXPECT_NEAR (tanhTable.adaa (400.0, 300.0), 1.0, 1.0e-9);
    EXPECT_NEAR (tanhTable.adaa (-1000.0, -999.0), -1.0, 1.0e-9);
}

TEST (DriveShapes, SmoothHardClipHasARoundedKneeAndStaysFlatFarOut)
{
    EXPECT_EQ (tesk::smoothHardClip (0.0f), 0.0f);
    EXPECT_NEAR (tesk::smoothHardClip (1.0f), std::pow (2.0f, -0.125f), 1.0e-6f);
    EXPECT_NEAR (tesk::smoothHardClip (0.1f), 0.1f, 1.0e-6f);
    EXPECT_NEAR (tesk::smoothHardClip (-3.0f), -1.0f, 1.0e-3f);
    // x⁸ overflows single precision here; the clip must still read as full scale.
    EXPECT_FLOAT_EQ (tesk::smoothHardClip (1.0e5f), 1.0f);
    EXPECT_FLOAT_EQ (tesk::smoothHardClip (-1.0e30f), -1.0f);
}
// The two-lane reads the voice drive streams both channels through: what the one-lane reads
// give, to the bit, for inputs inside, on the edge of and outside the table, held inputs (the
// midpoint path) and a NaN, in either lane next to any other.
TEST (DriveShapes, PairedReadsGiveTheScalarReadsBitForBit)
{
    const double inputs[] { -300.0, -256.0, -12.345, -0.5, 0.0, 1.0e-7, 0.3, 0.3 + 1.0e-7, 5.0, 255.99, 256.0, 1.0e4,
                            std::numeric_limits<double>::quiet_NaN() };
    const auto same = [] (double a, double b) { return (std::isnan (a) && std::isnan (b)) || a == b; };

    for (const auto& table : driveShapeTables())
        for (const auto a : inputs)
            for (const auto b : inputs)
            {
                SCOPED_TRACE (testing::Message() << a << " then " << b);
                alignas (16) double lanes[2];
                _mm_store_pd (lanes, table.integral (_mm_setr_pd (a, b)));
                EXPECT_TRUE (same (lanes[0], table.integral (a)) && same (lanes[1], table.integral (b)));

                // Lane 0 steps from a to b, lane 1 holds b.
                auto pairIntegral = _mm_setr_pd (table.integral (a), table.integral (b));
                auto scalarIntegral0 = table.integral (a), scalarIntegral1 = table.integral (b);
                _mm_store_pd (lanes, table.adaaStep (_mm_setr_pd (b, b), _mm_setr_pd (a, b), pairIntegral));
                EXPECT_TRUE (same (lanes[0], table.adaaStep (b, a, scalarIntegral0)));
                EXPECT_TRUE (same (lanes[1], table.adaaStep (b, b, scalarIntegral1)));
            }
}
} // namespace
