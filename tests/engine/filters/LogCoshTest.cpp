#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "engine/filters/LogCosh.h"

namespace
{
TESK_WIDE void logCoshFour (const double* in, double* out) noexcept
{
    _mm256_storeu_pd (out, tesk::logCoshLanes::logCosh (_mm256_loadu_pd (in)));
}

// The four-lane form must give each lane the two-lane form's bits: from tiny inputs through the
// range the curves use to the clamp of the exponent and past it, both signs, and the values that
// are no numbers.
TEST (LogCosh, FourLanesGiveTheTwoLaneBits)
{
    if (! tesk::wideLanes::supported())
        GTEST_SKIP() << "no eight-float lanes on this machine";

    std::vector<double> inputs;
    for (int i = -3000; i <= 3000; ++i)
    {
        const auto magnitude = std::pow (10.0, 16.0 * std::abs (i) / 3000.0 - 13.0);
        inputs.push_back (i < 0 ? -magnitude : magnitude);
    }
    for (const double v : { 0.0, -0.0, 1.0e-310, 354.0, 354.0000001, 708.0, 1.0e300,
                            std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN() })
        inputs.push_back (v);
    while (inputs.size() % 4 != 0)
        inputs.push_back (0.5);

    for (size_t i = 0; i < inputs.size(); i += 4)
    {
        double four[4];
        logCoshFour (inputs.data() + i, four);
        for (size_t k = 0; k < 4; k += 2)
        {
            double two[2];
            _mm_storeu_pd (two, tesk::logCoshLanes::logCosh (_mm_loadu_pd (inputs.data() + i + k)));
            EXPECT_EQ (std::memcmp (two, four + k, sizeof (two)), 0) << "at " << inputs[i + k] << " or " << inputs[i + k + 1];
        }
    }
}
} // namespace
