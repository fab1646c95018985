/*
 * Checks that the sub oscillator's sine matches, bit for bit, a libm sine rounded to float and
 * scaled by the level. One test renders single samples at chosen phases; the other renders long
 * runs of blocks, with the oscillator and a reference loop each carrying its own phase from block
 * to block. Both repeat with wide lanes allowed and then disallowed, a setting held outside the
 * oscillator.
 */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "engine/WideLanes.h"
#include "engine/oscillators/SubOscillator.h"

namespace
{
// Comparing bits tells -0.0 from 0.0, which a float comparison treats as equal.
std::uint32_t bitsOf (float x)
{
    std::uint32_t b;
    std::memcpy (&b, &x, sizeof b);
    return b;
}

// The destructor also runs when an ASSERT leaves the test early. It sets wide lanes to allowed
// whatever the setting was before, so nested forms would not restore the outer one.
struct KernelForm
{
    explicit KernelForm (bool wide) { tesk::wideLanes::setAllowed (wide); }
    ~KernelForm() { tesk::wideLanes::setAllowed (true); }
};

// The sine as the sub made it one sample at a time with libm.
void referenceSine (std::vector<float>& out, double& phi, double v, float level)
{
    for (auto& o : out)
    {
        // The sine is rounded to float before the multiply; scaling in double and rounding once
        // could change the last bit.
        o += static_cast<float> (std::sin (6.283185307179586 * phi)) * level;
        phi = tesk::advancePhase (phi, v);
    }
}
} // namespace

TEST (SubOscillatorSine, EachPhaseGivesLibmsFloat)
{
    // The last six have sines within 3e-15 of the midpoint between two floats.
    const double phases[] = { 0.0, 0.25, 0.5, 0.75, 0.125, std::nextafter (1.0, 0.0), 1.0e-300, 0x1.0p-40, 0.49999999999,
                              0.69228974529594278, 0.39163628962390501, 0.62485248556574902, 0.55575517222988946,
                              0.92366514134623701, 0.31177637333424579 };

    for (const bool wide : { true, false })
    {
        const KernelForm form (wide);

        for (const double t : phases)
        {
            tesk::SubOscillator sub;
            sub.phase = t;
            float left = 0.0f, right = 0.0f;
            sub.render (&left, &right, 1, 0.01, tesk::SubSettings { 1.0f, 0, 1 });
            const float expected = 0.0f + static_cast<float> (std::sin (6.283185307179586 * t));
            EXPECT_EQ (bitsOf (left), bitsOf (expected)) << t << (wide ? " wide" : " narrow");
            EXPECT_EQ (bitsOf (right), bitsOf (expected)) << t << (wide ? " wide" : " narrow");
        }
    }
}

TEST (SubOscillatorSine, BlocksRenderAsThePerSampleLoop)
{
    struct Case { double increment; int octave; float level; };
    const Case cases[] = { { 440.0 / 48000.0, 1, 0.7f }, { 0.1234567, 2, 1.0f }, { 0.25, 1, 0.3f }, { 1.0e-6, 2, 0.9f } };
    const int counts[] = { 1, 3, 8, 13, 32 };

    for (const bool wide : { true, false })
    {
        const KernelForm form (wide);

        for (const auto& c : cases)
        {
            tesk::SubOscillator sub;
            sub.phase = 0.3;
            double phi = 0.3;
            // Each octave down halves the increment: 0.1234567 at octave 2 advances 0.030864175 a
            // sample.
            const double v = c.increment / static_cast<double> (1 << c.octave);
            int mismatches = 0;

            for (int block = 0; block < 20000; ++block)
            {
                const int n = counts[block % 5];
                // Unequal, nonzero fills show that render adds to the buffers and keeps the
                // channels apart.
                std::vector<float> left (static_cast<size_t> (n), 0.25f), right (static_cast<size_t> (n), -0.5f);
                std::vector<float> expectedLeft = left, expectedRight = right;
                sub.render (left.data(), right.data(), n, c.increment, tesk::SubSettings { c.level, 0, c.octave });
                // Copied before the left pass advances phi, so both channels use the same phases.
                double rightPhi = phi;
                referenceSine (expectedLeft, phi, v, c.level);
                referenceSine (expectedRight, rightPhi, v, c.level);

                for (size_t j = 0; j < left.size(); ++j)
                    mismatches += bitsOf (left[j]) != bitsOf (expectedLeft[j]) || bitsOf (right[j]) != bitsOf (expectedRight[j]);
                ASSERT_EQ (sub.phase, phi);
            }

            EXPECT_EQ (mismatches, 0) << c.increment << (wide ? " wide" : " narrow");
        }
    }
}
