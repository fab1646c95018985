#pragma once

#include <vector>

namespace tesk::anneal
{
// For every lag 0 <= lag < count: the sum over q = 0, 2, 4, ... while q < count - lag of
// x[lag + q] * x[q], in double. Taken through one pair of double-precision transforms rather than
// lag by lag, so a whole window costs about what a few lags would. count is at most 16384.
std::vector<double> everySecondSampleProducts (const double* x, int count);
} // namespace tesk::anneal
