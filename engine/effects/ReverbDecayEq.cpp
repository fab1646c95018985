/*
 * Turns attenuation targets for six bands into five low-shelf gains and a broadband gain, and
 * loads them into a filter chain. The cosines, band edges and search grid cached by prepare feed
 * the design methods, so it has to run first. A design starts from a guess, takes damped
 * least-squares steps on the errors at the band centres, and is then judged by the peaks bandPeaks
 * finds across each band. Targets that fail go to solveFull, which searches wider and lowers the
 * broadband gain to hold the peak down. Designing is const and returns gains; the audio path
 * changes once they are passed to apply.
 */
#include "engine/effects/ReverbDecayEq.h"

#include <algorithm>
#include <cmath>

namespace tesk
{
namespace
{
constexpr double kTwoPi = 6.283185307179586;
constexpr double kGolden = 0.6180339887498949;
constexpr double kDelta = 0.25;          // dB, the Jacobian's central differences
// Added to the diagonal of the normal matrix: it damps the step and keeps the system solvable when
// two shelves act almost alike.
constexpr double kRegularisation = 0.02;
constexpr double kMaxStep = 6.0;
constexpr double kGoodEnough = 0.05;     // dB
constexpr int kQuickIterations = 4, kFullIterations = 6, kGoldenIterations = 28;

using Gains = ReverbDecayEq::Gains;
using Matrix = std::array<std::array<double, ReverbDecayEq::kBands>, ReverbDecayEq::kBands>;

double toDb (double power) noexcept
{
    // The floor keeps the logarithm finite: zero power reads as -3000 dB instead of minus
    // infinity.
    return 10.0 * std::log10 (std::max (power, 1.0e-300));
}

// (A + lambda I) x = b by Gauss-Jordan elimination with partial pivoting; a vanishing pivot gives
// a zero step for its component.
Gains solve (Matrix a, Gains b) noexcept
{
    constexpr int n = ReverbDecayEq::kBands;
    std::array<bool, n> singular {};
    for (int col = 0; col < n; ++col)
    {
        int pivot = col;
        for (int r = col + 1; r < n; ++r)
            if (std::abs (a[static_cast<size_t> (r)][static_cast<size_t> (col)]) > std::abs (a[static_cast<size_t> (pivot)][static_cast<size_t> (col)]))
                pivot = r;
        // Matrix row and right-hand side move together so each equation stays whole; columns never
        // move, so x keeps the order of the gains.
        std::swap (a[static_cast<size_t> (col)], a[static_cast<size_t> (pivot)]);
        std::swap (b[static_cast<size_t> (col)], b[static_cast<size_t> (pivot)]);

        const auto p = a[static_cast<size_t> (col)][static_cast<size_t> (col)];
        if (std::abs (p) <= 1.0e-12)
        {
            singular[static_cast<size_t> (col)] = true;
            continue;
        }
        // Clears the column above the pivot as well as below, so no back substitution is needed
        // and each unknown is one division at the end.
        for (int r = 0; r < n; ++r)
        {
            if (r == col)
                continue;
            const auto f = a[static_cast<size_t> (r)][static_cast<size_t> (col)] / p;
            if (f == 0.0)
                continue;
            for (int c = col; c < n; ++c)
                a[static_cast<size_t> (r)][static_cast<size_t> (c)] -= f * a[static_cast<size_t> (col)][static_cast<size_t> (c)];
            b[static_cast<size_t> (r)] -= f * b[static_cast<size_t> (col)];
        }
    }

    Gains x {};
    for (int i = 0; i < n; ++i)
        x[static_cast<size_t> (i)] = singular[static_cast<size_t> (i)] ? 0.0 : b[static_cast<size_t> (i)] / a[static_cast<size_t> (i)][static_cast<size_t> (i)];
    return x;
}

void initialGuess (const ReverbDecayEq::Targets& t, Gains& g, double shelfLimit, double low, double high) noexcept
{
    // A low shelf at corner k lifts every band below it, so band c sits near g5 + sum of g[k >= c].
    for (size_t k = 0; k < ReverbDecayEq::kShelves; ++k)
        g[k] = std::clamp (t[k] - t[k + 1], -shelfLimit, shelfLimit);
    // With nothing clamped the differences telescope to the targets. For -1, -2, -3, -4, -5, -6
    // each shelf gets 1 dB and the broadband gain -6, so band 0 sits near -6 + 5 = -1.
    g[5] = std::clamp (t[5], low, high);
}
} // namespace

double ReverbDecayEq::Quadratics::power (double v) const noexcept
{
    // Rounding can push the numerator slightly below zero near a null, and a negative power has no
    // logarithm; the denominator's floor avoids dividing by zero.
    const auto n = std::max (n0 + (n1 + n2 * v) * v, 0.0);
    const auto d = std::max (d0 + (d1 + d2 * v) * v, 1.0e-300);
    return n / d;
}

void ReverbDecayEq::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    const auto nyquist = 0.5 * sampleRate;

    for (size_t k = 0; k < kShelves; ++k)
    {
        // Keeps the corner below half the rate when the rate is low: at 16000 Hz the 8000 Hz shelf
        // moves to 7200 Hz.
        shelfHz[k] = std::min (kShelfHz[k], 0.45 * sampleRate);
        const auto w = kTwoPi * shelfHz[k] / sampleRate;
        shelfCos[k] = std::cos (w);
        shelfSin[k] = std::sin (w);
        // This equals 1 - cos(w), but the squared half-angle sine avoids subtracting two nearly
        // equal numbers at low corners.
        edgeV[k] = 2.0 * std::pow (std::sin (0.5 * w), 2.0);
    }

    // The four inner centres are geometric means of neighbouring corners, for example sqrt(150 *
    // 400) = 244.9 Hz. They come from the nominal corners, not from the clamped shelfHz.
    const std::array<double, kBands> centres { 63.291141, std::sqrt (60000.0), std::sqrt (480000.0), std::sqrt (4200000.0),
                                               std::sqrt (28000000.0), std::min (18960.0, 0.47 * sampleRate) };
    for (size_t b = 0; b < kBands; ++b)
    {
        const auto w = kTwoPi * std::min (centres[b], 0.47 * sampleRate) / sampleRate;
        centreOmega[b] = w;
        centreCos[b] = std::cos (w);
        centreCos2[b] = std::cos (2.0 * w);
        centreSin[b] = std::sin (w);
        centreSin2[b] = std::sin (2.0 * w);
    }

    const auto vOf = [this] (double hz) { return 1.0 - std::cos (kTwoPi * hz / sampleRate); };
    // Point 0 is 0 Hz, which a logarithmic scale cannot reach; points 1 to 95 then run from 1 Hz
    // to half the rate in equal ratios. The values rise steadily, as the peak search needs
    // neighbours in order.
    grid[0] = 0.0;
    for (int j = 1; j < kGridPoints; ++j)
        grid[static_cast<size_t> (j)] = vOf (std::pow (nyquist, (j - 1) / 94.0));

    // Five points per band, edge to edge, kept with the grid; the peaks are read off the fine grid.
    for (size_t b = 0; b < kBands; ++b)
    {
        auto* points = &grid[kGridPoints + b * kBandPoints];
        if (b == 0)
        {
            // The lowest band starts at 0 Hz, where a ratio between edges has no meaning, so its
            // points are fixed fractions of the first corner.
            const auto top = kTwoPi * shelfHz[0] / sampleRate;
            const std::array<double, kBandPoints> fractions { 0.0, 0.125, 0.25, 0.5, 1.0 };
            for (size_t i = 0; i < kBandPoints; ++i)
                points[i] = 1.0 - std::cos (fractions[i] * top);
            continue;
        }
        // The other bands are spaced by equal ratios from edge to edge, and the last one ends at
        // half the rate.
        const auto lowHz = shelfHz[b - 1], highHz = b < kShelves ? shelfHz[b] : nyquist;
        for (size_t i = 0; i < kBandPoints; ++i)
            points[i] = vOf (lowHz * std::pow (highHz / lowHz, static_cast<double> (i) / 4.0));
    }

    // Replaces coefficients and filter memory alike, so a design has to be applied again after
    // this call.
    for (auto& s : sections)
        s = Biquad {};
    broadband = 1.0f;
}

void ReverbDecayEq::clearState() noexcept
{
    for (auto& s : sections)
        s.reset();
}

bool ReverbDecayEq::stateIsFinite() const noexcept
{
    // Looks at the filter memory alone, not at the coefficients; one NaN or infinity in any
    // section is enough for false.
    for (const auto& s : sections)
        if (! std::isfinite (s.z1) || ! std::isfinite (s.z2))
            return false;
    return true;
}

ReverbDecayEq::Coefficients ReverbDecayEq::shelfCoefficients (int k, double gainDb) const noexcept
{
    Coefficients c;
    if (std::abs (gainDb) < 0.0001)
        return c;

    // The low shelf of slope 1 that Biquad::setShelf designs, on the cached cosine and sine.
    const auto A = std::pow (10.0, gainDb / 40.0);
    const auto cw = shelfCos[static_cast<size_t> (k)], sw = shelfSin[static_cast<size_t> (k)];
    const auto beta = sw * 0.70710677 * 2.0 * std::sqrt (A);
    const auto P = A + 1.0, M = A - 1.0;
    const auto norm = 1.0 / (P + M * cw + beta);
    c.b0 = A * (P - M * cw + beta) * norm;
    c.b1 = 2.0 * A * (M - P * cw) * norm;
    c.b2 = A * (P - M * cw - beta) * norm;
    c.a1 = -2.0 * (M + P * cw) * norm;
    c.a2 = (P + M * cw - beta) * norm;
    return c;
}

ReverbDecayEq::Quadratics ReverbDecayEq::shelf (int k, double gainDb) const noexcept
{
    Quadratics q;
    if (std::abs (gainDb) < 0.0001)
        return q;

    // The binding goes by position, so it relies on the member order of Coefficients.
    const auto [b0, b1, b2, a1, a2] = shelfCoefficients (k, gainDb);
    // With v = 1 - cos(w), cos(w) is 1 - v and cos(2w) is 1 - 4v + 2v^2. Put into the squared
    // magnitude of b0 + b1 z^-1 + b2 z^-2 they leave a quadratic in v, so evaluating a section
    // takes no trigonometry. The denominator is the same with 1, a1, a2.
    q.n0 = (b0 + b1 + b2) * (b0 + b1 + b2);
    q.n1 = -(2.0 * b1 * (b0 + b2) + 8.0 * b0 * b2);
    q.n2 = 4.0 * b0 * b2;
    q.d0 = (1.0 + a1 + a2) * (1.0 + a1 + a2);
    q.d1 = -(2.0 * a1 * (1.0 + a2) + 8.0 * a2);
    q.d2 = 4.0 * a2;
    return q;
}

double ReverbDecayEq::responseDb (const Gains& gains, double v) const noexcept
{
    // Powers multiply along the chain, so one logarithm serves all five sections; the broadband
    // gain is already in dB and is added afterwards.
    double p = 1.0;
    for (int k = 0; k < kShelves; ++k)
        p *= shelf (k, gains[static_cast<size_t> (k)]).power (v);
    return toDb (p) + gains[5];
}

namespace
{
// One fit. A shelf's difference changes only its own section, so each of the Jacobian's columns
// costs two section designs, not two whole responses.
struct Fitter
{
    // Both are references, so a Fitter must not outlive the equaliser or the targets it was built
    // from.
    const ReverbDecayEq& eq;
    const ReverbDecayEq::Targets& targets;
    std::array<double, ReverbDecayEq::kBands> centreV {};

    Fitter (const ReverbDecayEq& e, const ReverbDecayEq::Targets& t) : eq (e), targets (t)
    {
        for (size_t c = 0; c < ReverbDecayEq::kBands; ++c)
            centreV[c] = 1.0 - eq.centreCos[c];
    }

    std::array<double, ReverbDecayEq::kBands> sectionDb (int k, double gain) const noexcept
    {
        const auto q = eq.shelf (k, gain);
        std::array<double, ReverbDecayEq::kBands> db {};
        for (size_t c = 0; c < db.size(); ++c)
            db[c] = toDb (q.power (centreV[c]));
        return db;
    }

    // The errors at the centres for these gains; returns the largest magnitude.
    double errors (const Gains& g, Gains& e) const noexcept
    {
        std::array<double, ReverbDecayEq::kBands> response {};
        // The broadband gain lifts every centre equally, and the sections' dB responses add on top
        // of it.
        response.fill (g[5]);
        for (int k = 0; k < ReverbDecayEq::kShelves; ++k)
        {
            const auto db = sectionDb (k, g[static_cast<size_t> (k)]);
            for (size_t c = 0; c < response.size(); ++c)
                response[c] += db[c];
        }
        double worst = 0.0;
        for (size_t c = 0; c < response.size(); ++c)
        {
            // Target minus response: a positive error asks for more gain, which is why stepFrom
            // adds its step.
            e[c] = targets[c] - response[c];
            worst = std::max (worst, std::abs (e[c]));
        }
        return worst;
    }

    // One Gauss-Newton step from g, whose per-section responses are given.
    void stepFrom (Gains& g, const Gains& e, double shelfLimit, double low, double high) const noexcept
    {
        Matrix jacobian {}; // [band][parameter]
        for (int k = 0; k < ReverbDecayEq::kShelves; ++k)
        {
            const auto up = sectionDb (k, g[static_cast<size_t> (k)] + kDelta);
            const auto down = sectionDb (k, g[static_cast<size_t> (k)] - kDelta);
            for (size_t c = 0; c < ReverbDecayEq::kBands; ++c)
                jacobian[c][static_cast<size_t> (k)] = (up[c] - down[c]) / (2.0 * kDelta);
        }
        for (size_t c = 0; c < ReverbDecayEq::kBands; ++c)
            jacobian[c][5] = 1.0;

        Matrix normal {};
        Gains rhs {};
        for (size_t i = 0; i < ReverbDecayEq::kBands; ++i)
        {
            for (size_t j = 0; j < ReverbDecayEq::kBands; ++j)
            {
                double sum = 0.0;
                for (size_t c = 0; c < ReverbDecayEq::kBands; ++c)
                    sum += jacobian[c][i] * jacobian[c][j];
                // Builds J^T J with the damping on its diagonal; the right-hand side below is J^T
                // e.
                normal[i][j] = sum + (i == j ? kRegularisation : 0.0);
            }
            double sum = 0.0;
            for (size_t c = 0; c < ReverbDecayEq::kBands; ++c)
                sum += jacobian[c][i] * e[c];
            rhs[i] = sum;
        }

        const auto delta = solve (normal, rhs);
        for (size_t k = 0; k < ReverbDecayEq::kBands; ++k)
        {
            // The step is limited first and the resulting gain second, so one badly scaled step
            // can neither jump more than 6 dB nor leave the allowed range.
            g[k] += std::clamp (delta[k], -kMaxStep, kMaxStep);
            g[k] = k < ReverbDecayEq::kShelves ? std::clamp (g[k], -shelfLimit, shelfLimit) : std::clamp (g[k], low, high);
        }
    }
};
} // namespace

ReverbDecayEq::Result ReverbDecayEq::design (const Targets& targets, Gains& gains, bool full, double* peakOut) const noexcept
{
    initialGuess (targets, gains, 24.0, -60.0, 24.0);

    const Fitter fit (*this, targets);
    Gains e {};
    for (int i = 0; i < kQuickIterations; ++i)
    {
        // Measured before each step, so the errors handed to stepFrom always belong to the current
        // gains. The result of the last step is not measured here; accept judges it.
        if (fit.errors (gains, e) < kGoodEnough)
            break;
        fit.stepFrom (gains, e, 30.0, -30.0, 30.0);
    }

    // On needsFullSolve the rejected gains and their peak have still been written out, so the
    // caller has to look at the result before using them.
    if (! full)
        return accept (targets, gains, peakOut) ? accepted : needsFullSolve;
    return solveFull (targets, gains, peakOut);
}

bool ReverbDecayEq::accept (const Targets& targets, const Gains& gains, double* peakOut) const noexcept
{
    // Targets are negative, so the largest is the slowest decay. With a slowest target of -3 dB, a
    // band asked for -6 may peak at max(-6 / 1.5, -3) = -3, and the slowest band itself at -2.
    auto slowest = -1000.0;
    for (const auto t : targets)
        slowest = std::max (slowest, t);

    const auto peaks = bandPeaks (gains);
    auto highest = peaks[0];
    bool ok = true;
    for (size_t b = 0; b < kBands; ++b)
    {
        // The test below is a negated condition, so a NaN peak is rejected too.
        highest = std::max (highest, peaks[b]);
        // No band may ring, nor decay more than 1.5 times slower than asked unless it stays within
        // the slowest band's target.
        if (! (peaks[b] < 0.0 && peaks[b] <= std::max (targets[b] / 1.5, slowest)))
            ok = false;
    }
    if (peakOut != nullptr)
        *peakOut = highest;
    return ok;
}

ReverbDecayEq::Result ReverbDecayEq::solveFull (const Targets& targets, Gains& gains, double* peakOut) const noexcept
{
    // The gains passed in are a candidate on entry, and are kept untouched if they already pass.
    if (accept (targets, gains, peakOut))
        return accepted;

    initialGuess (targets, gains, 48.0, -90.0, 30.0);
    const Fitter fit (*this, targets);
    Gains e {};
    // A step may make the fit worse, so the best gains are kept aside while the search carries on
    // from the latest ones.
    auto best = gains;
    auto bestError = fit.errors (gains, e);
    int slow = 0;

    for (int i = 0; i < kFullIterations && bestError >= kGoodEnough; ++i)
    {
        fit.stepFrom (gains, e, 48.0, -90.0, 30.0);
        const auto error = fit.errors (gains, e);
        if (error < bestError)
        {
            // Counts steps in a row that worsen the error or improve it by under 1 percent. From
            // 2.0, reaching 1.985 counts as slow, while 1.97 starts the count again.
            slow = bestError - error < 0.01 * bestError ? slow + 1 : 0;
            bestError = error;
            best = gains;
        }
        else
        {
            ++slow;
        }
        if (slow >= 3)
            break;
    }

    gains = best;
    auto slowest = -1000.0;
    for (const auto t : targets)
        slowest = std::max (slowest, t);
    // The ceiling stays just under 0 dB even if a target does not. Lowering the broadband gain
    // shifts all bands alike: a peak of -1.5 over a ceiling of -2 costs 0.5 dB everywhere.
    const auto ceiling = std::min (slowest, -0.001);
    const auto peaks = bandPeaks (gains);
    const auto highest = *std::max_element (peaks.begin(), peaks.end());
    if (highest > ceiling)
        gains[5] -= highest - ceiling;
    if (peakOut != nullptr)
        *peakOut = std::min (highest, ceiling);
    return solvedFully;
}

ReverbDecayEq::Peaks ReverbDecayEq::bandPeaks (const Gains& gains) const noexcept
{
    // Searched in power, which orders the same as dB, so only the six peaks pay for a logarithm.
    std::array<Quadratics, kShelves> q;
    for (int k = 0; k < kShelves; ++k)
        q[static_cast<size_t> (k)] = shelf (k, gains[static_cast<size_t> (k)]);
    const auto at = [&] (double v) {
        double p = 1.0;
        for (const auto& s : q)
            p *= s.power (v);
        return p;
    };
    // A point exactly on an edge belongs to the lower band.
    const auto bandOf = [this] (double v) {
        size_t b = 0;
        while (b < kShelves && v > edgeV[b])
            ++b;
        return b;
    };

    std::array<double, kBands> highest;
    highest.fill (0.0);
    const auto note = [&highest] (size_t b, double p) { highest[b] = std::max (highest[b], p); };

    std::array<double, kGridPoints> values {};
    for (size_t j = 0; j < kGridPoints; ++j)
    {
        values[j] = at (grid[j]);
        note (bandOf (grid[j]), values[j]);
    }
    // Edges rarely fall on grid points, yet a band sloping one way peaks at its edge, so each edge
    // counts for both bands it separates.
    for (size_t k = 0; k < kShelves; ++k)
    {
        const auto p = at (edgeV[k]);
        note (k, p);
        note (k + 1, p);
    }

    // Interior maxima of the grid, refined between their neighbours.
    for (size_t j = 1; j + 1 < kGridPoints; ++j)
    {
        // Strict on the left and loose on the right, so a flat top is taken once. The two ends of
        // the grid need no refining, as they were noted above.
        if (! (values[j] > values[j - 1] && values[j] >= values[j + 1]))
            continue;
        // Golden-section search: each round drops the end beside the lower probe and reuses the
        // other probe, costing one evaluation. After 28 rounds the bracket is about 1.4e-6 of its
        // first width.
        auto a = grid[j - 1], b = grid[j + 1];
        auto x1 = b - kGolden * (b - a), x2 = a + kGolden * (b - a);
        auto f1 = at (x1), f2 = at (x2);
        for (int i = 0; i < kGoldenIterations; ++i)
        {
            if (f1 < f2)
            {
                a = x1;
                x1 = x2;
                f1 = f2;
                x2 = a + kGolden * (b - a);
                f2 = at (x2);
            }
            else
            {
                b = x2;
                x2 = x1;
                f2 = f1;
                x1 = b - kGolden * (b - a);
                f1 = at (x1);
            }
        }
        // The bracket can straddle an edge, so the band is looked up from where the peak ended up.
        note (bandOf (f1 > f2 ? x1 : x2), std::max (f1, f2));
    }

    Peaks peaks;
    for (size_t b = 0; b < kBands; ++b)
        peaks[b] = toDb (highest[b]) + gains[5];
    return peaks;
}

double ReverbDecayEq::peakBound (const Gains& gains) const noexcept
{
    // A low shelf of slope 1 runs monotonically from its gain at 0 Hz to 0 dB at half the rate,
    // without overshoot, so each section peaks at the larger of the two.
    constexpr double kRounding = 1.0e-6; // dB
    auto bound = gains[5] + kRounding;
    // Cutting shelves add nothing, as their maximum is 0 dB. Shelves of 3, -2, 0, 1, 0 with -6
    // broadband give a bound of about -2 dB, without evaluating any response.
    for (size_t k = 0; k < kShelves; ++k)
        bound += std::max (gains[k], 0.0);
    return bound;
}

void ReverbDecayEq::apply (const std::array<float, kBands>& gains, double excessDb) noexcept
{
    for (size_t k = 0; k < kShelves; ++k)
    {
        const auto c = shelfCoefficients (static_cast<int> (k), gains[k]);
        // Only the coefficients are replaced; the filter memory carries on, so gains can be
        // changed while audio runs.
        auto& s = sections[k];
        s.b0 = static_cast<float> (c.b0);
        s.b1 = static_cast<float> (c.b1);
        s.b2 = static_cast<float> (c.b2);
        s.a1 = static_cast<float> (c.a1);
        s.a2 = static_cast<float> (c.a2);
    }
    broadband = static_cast<float> (std::pow (10.0, (static_cast<double> (gains[5]) - excessDb) / 20.0));
}
} // namespace tesk
