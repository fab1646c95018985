#pragma once

#include <algorithm>
#include <cmath>

#include "engine/oscillators/FrameRead.h"
#include "engine/oscillators/OscillatorSettings.h"
#include "engine/oscillators/Unison.h"
#include "engine/oscillators/Wavetable.h"

namespace tesk
{
// One or two octaves below the note: sine, triangle, or a square made of two saws.
struct SubOscillator
{
    const Wavetable* tables = nullptr; // saw, "Tri", "Sine"
    double phase = 0.0;

    void render (float* left, float* right, int count, double phaseIncrement, const SubSettings& settings) noexcept
    {
        if (settings.level <= 0.0001f)
            return;

        const int octave = std::clamp (settings.octave, 1, 2);
        const double v = phaseIncrement / static_cast<double> (1 << octave);
        const float level = settings.level;
        auto phi = phase;

        if (settings.wave == 0 || tables == nullptr)
        {
            for (int j = 0; j < count; ++j)
            {
                const auto y = static_cast<float> (std::sin (6.283185307179586 * phi));
                left[j] += y * level;
                right[j] += y * level;
                phi = advancePhase (phi, v);
            }
        }
        else if (settings.wave == 1)
        {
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
};
} // namespace tesk
