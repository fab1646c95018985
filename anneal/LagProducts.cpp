#include "anneal/LagProducts.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <juce_core/juce_core.h>

namespace tesk::anneal
{
namespace
{
struct Cplx
{
    double re, im;
};

constexpr int kMaxOrder = 14;

// exp (-2 pi i k / 2^kMaxOrder) for the first half turn; smaller transforms take every n-th.
const std::vector<Cplx>& twiddles()
{
    static const auto table = []
    {
        constexpr int size = 1 << kMaxOrder;
        std::vector<Cplx> t (static_cast<size_t> (size / 2));
        for (size_t k = 0; k < t.size(); ++k)
        {
            const auto phase = -2.0 * M_PI * static_cast<double> (k) / size;
            t[k] = { std::cos (phase), std::sin (phase) };
        }
        return t;
    }();
    return table;
}

// In-place radix-2 forward transform of 2^order points.
void transform (std::vector<Cplx>& x, int order)
{
    const auto size = static_cast<size_t> (1) << order;

    for (size_t i = 1, j = 0; i < size; ++i)
    {
        auto bit = size >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j |= bit;

        if (i < j)
            std::swap (x[i], x[j]);
    }

    const auto& w = twiddles();

    for (size_t length = 2; length <= size; length <<= 1)
    {
        const auto half = length / 2;
        const auto stride = (static_cast<size_t> (1) << kMaxOrder) / length;

        for (size_t start = 0; start < size; start += length)
        {
            for (size_t k = 0; k < half; ++k)
            {
                const auto t = w[k * stride];
                auto& u = x[start + k];
                auto& v = x[start + k + half];
                const Cplx product { v.re * t.re - v.im * t.im, v.re * t.im + v.im * t.re };
                v = { u.re - product.re, u.im - product.im };
                u = { u.re + product.re, u.im + product.im };
            }
        }
    }
}
} // namespace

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

    jassert (order <= kMaxOrder);
    order = std::min (order, kMaxOrder);

    const auto size = static_cast<size_t> (1) << order;
    std::vector<Cplx> z (size, Cplx { 0.0, 0.0 });

    // Both runs in one transform, the even one as the real part and the odd one as the imaginary.
    for (int m = 0; m < evenCount && static_cast<size_t> (m) < size / 2; ++m)
        z[static_cast<size_t> (m)].re = x[2 * m];
    for (int m = 0; m < oddCount && static_cast<size_t> (m) < size / 2; ++m)
        z[static_cast<size_t> (m)].im = x[2 * m + 1];

    transform (z, order);

    // Even spectrum E and odd spectrum O from the symmetry of real signals; the products E conj E
    // and O conj E, packed as real and imaginary parts, go back through the conjugate transform.
    std::vector<Cplx> p (size);
    for (size_t k = 0; k < size; ++k)
    {
        const auto& a = z[k];
        const auto& b = z[(size - k) & (size - 1)];
        const Cplx e { 0.5 * (a.re + b.re), 0.5 * (a.im - b.im) };
        const Cplx o { 0.5 * (a.im + b.im), 0.5 * (b.re - a.re) };

        const auto ee = e.re * e.re + e.im * e.im;
        const Cplx oe { o.re * e.re + o.im * e.im, o.im * e.re - o.re * e.im };

        // conj (ee + i oe) for the inverse through the forward transform.
        p[k] = { ee - oe.im, -oe.re };
    }

    transform (p, order);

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
