#include "anneal/LagProducts.h"

#include <algorithm>

#include <juce_core/juce_core.h>

#include "anneal/Transform.h"

namespace tesk::anneal
{
std::vector<double> everySecondSampleProducts (const double* x, int count)
{
    std::vector<double> sums (static_cast<size_t> (std::max (0, count)), 0.0);
    if (count <= 0)
        return sums;

    // Split by parity: an even lag 2L pairs even[L + m] with even[m], an odd lag 2L + 1 pairs
    // odd[L + m] with even[m]; both are plain correlations against the even run.
    const auto evenCount = (count + 1) / 2;
    const auto oddCount = count / 2;

    int order = 1;
    while ((1 << order) < 2 * evenCount)
        ++order;

    jassert (order <= kMaxTransformOrder);
    order = std::min (order, kMaxTransformOrder);

    const auto size = static_cast<size_t> (1) << order;
    std::vector<ComplexD> z (size, ComplexD { 0.0, 0.0 });

    // Both runs in one transform, the even one as the real part and the odd one as the imaginary.
    for (int m = 0; m < evenCount && static_cast<size_t> (m) < size / 2; ++m)
        z[static_cast<size_t> (m)].re = x[2 * m];
    for (int m = 0; m < oddCount && static_cast<size_t> (m) < size / 2; ++m)
        z[static_cast<size_t> (m)].im = x[2 * m + 1];

    forwardTransform (z.data(), order);

    // Even spectrum E and odd spectrum O from the symmetry of real signals; the products E conj E
    // and O conj E, packed as real and imaginary parts, go back through the conjugate transform.
    std::vector<ComplexD> p (size);
    for (size_t k = 0; k < size; ++k)
    {
        const auto& a = z[k];
        const auto& b = z[(size - k) & (size - 1)];
        const ComplexD e { 0.5 * (a.re + b.re), 0.5 * (a.im - b.im) };
        const ComplexD o { 0.5 * (a.im + b.im), 0.5 * (b.re - a.re) };

        const auto ee = e.re * e.re + e.im * e.im;
        const ComplexD oe { o.re * e.re + o.im * e.im, o.im * e.re - o.re * e.im };

        // conj (ee + i oe) for the inverse through the forward transform.
        p[k] = { ee - oe.im, -oe.re };
    }

    forwardTransform (p.data(), order);

    const auto scale = 1.0 / static_cast<double> (size);
    for (int lag = 0; lag < count; ++lag)
    {
        const auto& c = p[static_cast<size_t> (lag / 2)];
        // The result is conj (ce + i co) * size: ce is the real part, co minus the imaginary part.
        sums[static_cast<size_t> (lag)] = (lag % 2 == 0 ? c.re : -c.im) * scale;
    }

    return sums;
}
} // namespace tesk::anneal
