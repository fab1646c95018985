#pragma once

namespace tesk::anneal
{
struct ComplexD
{
    double re, im;
};

constexpr int kMaxTransformOrder = 14;

// In-place forward discrete Fourier transform, exp (-2 pi i j k / N), of N = 2^order points,
// order 1..kMaxTransformOrder; unnormalised. Double precision throughout, and the same result on
// every x86-64 machine (the vector form rounds exactly as the plain one).
void forwardTransform (ComplexD* data, int order) noexcept;
} // namespace tesk::anneal
