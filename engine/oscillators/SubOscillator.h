/*
 * Mixes a single low voice into both channels from one running phase, counted in cycles. The
 * note's increment is divided down by the octave, then one of three loops produces the wave and
 * hands back the advanced phase for the next call. Triangle and square read band-limited tables,
 * while the sine is computed in runs of eight by vector code, with libm settling the lanes whose
 * rounding is in doubt.
 */
#pragma once

#include <algorithm>
#include <cmath>

#include "engine/oscillators/FrameRead.h"
#include "engine/oscillators/OscillatorSettings.h"
#include "engine/oscillators/Unison.h"
#include "engine/oscillators/Wavetable.h"
#include "engine/oscillators/WavetableSineBend.h"

namespace tesk
{
// One or two octaves below the note: sine, triangle, or a square made of two saws.
struct SubOscillator
{
    // While this is null every wave setting plays the sine, which needs no table.
    const Wavetable* tables = nullptr; // saw, "Tri", "Sine"
    double phase = 0.0;

    void render (float* left, float* right, int count, double phaseIncrement, const SubSettings& settings) noexcept
    {
        // Returning here leaves phase where it was, so a silenced voice resumes from that point.
        if (settings.level <= 0.0001f)
            return;

        const int octave = std::clamp (settings.octave, 1, 2);
        // Shifting gives 2 or 4: a 440 Hz note becomes 220 Hz or 110 Hz.
        const double v = phaseIncrement / static_cast<double> (1 << octave);
        const float level = settings.level;
        auto phi = phase;

        if (settings.wave == 0 || tables == nullptr)
        {
            phi = renderSine (left, right, count, phi, v, level);
        }
        else if (settings.wave == 1)
        {
            // The level is picked from v, the lowered pitch, rather than from the note's own
            // increment, so the table keeps the harmonics that fit this pitch.
            const float* tri = tables[1].frame (Wavetable::mipLevelFor (v), 0);

            for (int j = 0; j < count; ++j)
            {
                const float y = linearCycle (tri, phi);
                left[j] += y * level;
                right[j] += y * level;
                phi = advancePhase (phi, v);
            }
        }
        else
        {
            const float* saw = tables[0].frame (Wavetable::mipLevelFor (v), 0);

            for (int j = 0; j < count; ++j)
            {
                // Half a cycle on, even harmonics repeat and cancel in the subtraction, while odd
                // ones change sign and double. phi = 0.7 gives 1.2, wrapped to 0.2; one
                // subtraction is enough because phi stays below 1.
                auto half = phi + 0.5;
                half -= half >= 1.0 ? 1.0 : 0.0;
                const float y = linearCycle (saw, phi) - linearCycle (saw, half);
                left[j] += y * level;
                right[j] += y * level;
                phi = advancePhase (phi, v);
            }
        }

        phase = phi;
    }

private:
    // Has to stay a multiple of both vector widths, 2 and 4, since the kernels always process a
    // full run.
    static constexpr int kRun = 8;

    // Out of line: inlined, it grows the voice's render past what the compiler inlines into it.
    [[gnu::noinline]] static double renderSine (float* left, float* right, int count, double phi, double v, float level) noexcept
    {
        const bool wide = wideLanes::available();

        for (int start = 0; start < count; start += kRun)
        {
            const int n = std::min (kRun, count - start);
            double turns[kRun];
            for (int j = 0; j < kRun; ++j)
            {
                // A short last run is padded so the kernels read no uninitialised values. A count
                // of 20 makes runs of 8, 8 and 4; the four padded lanes neither advance phi nor
                // reach the output.
                turns[j] = j < n ? phi : 0.25;
                if (j < n)
                    phi = advancePhase (phi, v);
            }

            float y[kRun];
            if (wide)
                sinesWide (turns, y);
            else
                sines (turns, y);

            for (int j = 0; j < n; ++j)
            {
                left[start + j] += y[j] * level;
                right[start + j] += y[j] * level;
            }
        }
        return phi;
    }

    // The sine is rounded to float, so a polynomial within 3e-16 of libm's gives libm's float
    // whenever both ends of a band far wider than that round to the same float (rounding is
    // monotone); the rest, and anything out of the polynomial's range, take libm's sine.
    static float exactSine (double turns) noexcept { return static_cast<float> (std::sin (6.283185307179586 * turns)); }

    // Bit k of same set means lane k is already right; a clear bit has it recomputed.
    static void settle (const double* turns, float* y, int same, int width) noexcept
    {
        for (int k = 0; k < width; ++k)
            if ((same & (1 << k)) == 0)
                y[k] = exactSine (turns[k]);
    }

    static void sines (const double* turns, float* y) noexcept
    {
        const auto band = _mm_set1_pd (sineBend::kBand);
        const auto largest = _mm_set1_pd (sineBend::kLargestArgument);

        for (int j = 0; j < kRun; j += 2)
        {
            const auto x = _mm_mul_pd (_mm_set1_pd (6.283185307179586), _mm_loadu_pd (turns + j));
            const auto p = sineBend::polynomialSine (x);
            const auto low = _mm_cvtpd_ps (_mm_sub_pd (p, band));
            const auto high = _mm_cvtpd_ps (_mm_add_pd (p, band));
            // Comparing bit patterns also separates -0 from +0. At phase 0 the band straddles
            // zero, so low and high differ and the lane goes to libm. The two unused upper floats
            // compare equal, but the two-bit range mask removes them.
            const int same = _mm_movemask_ps (_mm_castsi128_ps (_mm_cmpeq_epi32 (_mm_castps_si128 (low), _mm_castps_si128 (high))))
                             & _mm_movemask_pd (sineBend::within (x, largest));
            _mm_storel_pi (reinterpret_cast<__m64*> (y + j), low);

            // Must follow the store, because it overwrites the doubtful lanes in y.
            settle (turns + j, y + j, same, 2);
        }
    }

    // The same steps as sines with four doubles at a time. It uses 256-bit instructions, so it may
    // run only where wideLanes::available() has said yes.
    TESK_WIDE static void sinesWide (const double* turns, float* y) noexcept
    {
        const auto band = _mm256_set1_pd (sineBend::kBand);
        const auto largest = _mm256_set1_pd (sineBend::kLargestArgument);

        for (int j = 0; j < kRun; j += 4)
        {
            const auto x = _mm256_mul_pd (_mm256_set1_pd (6.283185307179586), _mm256_loadu_pd (turns + j));
            const auto p = sineBend::polynomialSineWide (x);
            const auto low = _mm256_cvtpd_ps (_mm256_sub_pd (p, band));
            const auto high = _mm256_cvtpd_ps (_mm256_add_pd (p, band));
            const int same = _mm_movemask_ps (_mm_castsi128_ps (_mm_cmpeq_epi32 (_mm_castps_si128 (low), _mm_castps_si128 (high))))
                             & _mm256_movemask_pd (sineBend::withinWide (x, largest));
            _mm_storeu_ps (y + j, low);

            settle (turns + j, y + j, same, 4);
        }
    }
};
} // namespace tesk
