#pragma once

#include <array>

#include "engine/effects/Biquad.h"

namespace tesk
{
// One reverb line's decay equaliser: five low shelves and a broadband gain, designed so that the
// attenuation per pass through the line, at six band centres, matches what the asked decay times
// imply. A quick regularised Gauss-Newton fit from an analytic first guess, an acceptance test on
// the band peaks, and a wider fit for the targets the quick one cannot meet.
struct ReverbDecayEq
{
    static constexpr int kShelves = 5, kBands = 6, kGridPoints = 96, kBandPoints = 5;
    using Gains = std::array<double, kBands>;   // five shelf gains and the broadband gain, dB
    using Targets = std::array<double, kBands>; // attenuation per pass of each band, dB
    using Peaks = std::array<double, kBands>;

    enum Result { accepted = 0, solvedFully = 1, needsFullSolve = 2 };

    static constexpr std::array<double, kShelves> kShelfHz { 150.0, 400.0, 1200.0, 3500.0, 8000.0 };

    std::array<Biquad, kShelves> sections;
    float broadband = 1.0f;

    double sampleRate = 48000.0;
    std::array<double, kShelves> shelfHz {}, shelfCos {}, shelfSin {};
    std::array<double, kBands> centreOmega {}, centreCos {}, centreCos2 {}, centreSin {}, centreSin2 {};
    std::array<double, kShelves> edgeV {};
    std::array<double, kGridPoints + kBands * kBandPoints> grid {};

    // Fills the frequencies and the grid for the rate; the sections become the identity.
    void prepare (double newSampleRate) noexcept;

    float process (float x) noexcept
    {
        for (auto& s : sections)
            x = s.process (x);
        return x * broadband;
    }

    void clearState() noexcept;
    bool stateIsFinite() const noexcept;

    Result design (const Targets& targets, Gains& gains, bool full, double* peakOut = nullptr) const noexcept;
    bool accept (const Targets& targets, const Gains& gains, double* peakOut = nullptr) const noexcept;
    Result solveFull (const Targets& targets, Gains& gains, double* peakOut = nullptr) const noexcept;
    // The highest response of each band, dB, broadband gain included.
    Peaks bandPeaks (const Gains& gains) const noexcept;
    // A bound never below the true peak: each section's own maximum, summed.
    double peakBound (const Gains& gains) const noexcept;
    // The gains onto the sections, the excess taken off the broadband gain.
    void apply (const std::array<float, kBands>& gains, double excessDb) noexcept;

    // Response at angle v = 1 - cos(omega), dB.
    double responseDb (const Gains& gains, double v) const noexcept;

    // The power response of one section as two quadratics in v.
    struct Quadratics
    {
        double n0 = 1.0, n1 = 0.0, n2 = 0.0, d0 = 1.0, d1 = 0.0, d2 = 0.0;
        double power (double v) const noexcept;
    };

    Quadratics shelf (int k, double gainDb) const noexcept;

    struct Coefficients
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };
    // Shelf k at a gain; the identity below 0.0001 dB.
    Coefficients shelfCoefficients (int k, double gainDb) const noexcept;
};
} // namespace tesk
