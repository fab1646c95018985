/*
 * Tests the glass filter model and the bank of resonant modes behind it. An impulse shows where
 * the modes ring and how fast they fall, measured from spectra and compared with formulas for
 * partial ratios and decay times written out here. Further tests cover shimmer, the dry and wet
 * mix, and coefficients kept between updates. The last one steps the recurrence of each mode by
 * hand on a second bank's own coefficients and state, and expects the optimised processing to give
 * the same bits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/engine/SpectrumProbe.h"
#include "engine/WideLanes.h"
#include "engine/filters/GlassBank.h"
#include "tests/engine/VoiceDspRender.h"

namespace
{
using tesk::FilterSettings;
using tesk::VoiceFilter;
using namespace tesk::test;

constexpr double kRate = 48000.0;

// Shimmer is off and the mix fully wet, so the modes stand still and no dry signal covers them.
// Tests that need movement, keytracking or dry signal change the returned settings.
FilterSettings glass (float material, float size, float damping, int modes)
{
    FilterSettings settings;
    settings.on = true;
    settings.model = VoiceFilter::glass;
    settings.glassModes = modes;
    settings.glassMaterial = material;
    settings.glassSize = size;
    settings.glassDamping = damping;
    settings.glassPosition = 0.3f;
    settings.glassShimmer = 0.0f;
    settings.glassKeytrack = false;
    settings.glassMix = 1.0f;
    return settings;
}

// Partial m of a bar: slightly stretched m^1.32 (material 0), m^1.68 (0.5), near harmonic m^1.05 (1).
double partial (int m, double material)
{
    // Both halves of the material range meet at this ratio, so the curve has no jump at 0.5. For m
    // = 2 and material 0.25 the stretched ratio is about 2.514 and the bar's 3.204, and the result
    // lies halfway, near 2.859.
    const auto bar = std::pow (m, 1.68);

    if (material <= 0.5)
    {
        const auto stretched = (1.0 + 0.0035 * m) * std::pow (m, 1.32);
        return stretched + (bar - stretched) * 2.0 * material;
    }

    return bar + (std::pow (m, 1.05) - bar) * 2.0 * (material - 0.5);
}

// Seconds for mode m to fall by 60 dB. Both branches give a base of 4.0 at material 0.5. With
// material 0 and damping 0.45 mode 1 takes 0.6 * 2.5 = 1.5 s, and mode 4 takes 1.5 / 1.24, about
// 1.21 s.
double decaySeconds (int m, double material, double damping)
{
    const auto base = material <= 0.5 ? 2.5 + 3.0 * material : 4.0 - 6.8 * (material - 0.5);
    return (1.05 - damping) * base / (1.0 + 0.08 * (m - 1));
}

// A single unit impulse excites the modes once, so what follows is their free ringing and its
// decay can be measured.
std::vector<float> struck (int length)
{
    std::vector<float> input (static_cast<size_t> (length), 0.0f);
    input[0] = 1.0f;
    return input;
}

TEST (GlassFilter, ModesSitAtThePartialRatiosAndDecayAsSet)
{
    struct Case { float material; float size; bool keytrack; double noteHz; float damping; int modes; int checked; };
    const Case cases[] {
        { 0.0f, 0.0f, false, 0.0, 0.45f, 6, 6 },    // mode 1 at 440 × 1.15 × 1.0035
        { 0.5f, 0.5f, false, 0.0, 0.45f, 6, 6 },
        { 1.0f, 0.7f, false, 0.0, 0.2f, 8, 8 },
        { 0.25f, 0.5f, true, 220.0, 0.6f, 6, 6 },   // the note sets the base
        { 0.8f, 0.3f, true, 330.0, 0.3f, 3, 4 },    // three modes asked, four run
    };
    const Spectra spectra (16);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "material " << c.material << " size " << c.size << " keytrack " << c.keytrack);
        auto settings = glass (c.material, c.size, c.damping, c.modes);
        settings.glassKeytrack = c.keytrack;

        const auto output = renderFilter (settings, struck (1 << 17), { kRate, c.noteHz, 60.0 });
        const auto power = spectra.power (output, 0, 1 << 16);
        // Without keytracking the size spans three octaves: size 0 gives 55 * 8 = 440 Hz and size
        // 1 gives 55 Hz. The scale below applies in both cases, from 1.15 at size 0 to 0.85 at
        // size 1.
        const auto base = c.keytrack ? c.noteHz : 55.0 * std::exp2 (3.0 * (1.0 - c.size));
        const auto scale = (1.0 - c.size) * 0.3 + 0.85;

        if (c.material == 0.0f && c.size == 0.0f)
        {
            // A plain number beside the formulas: it does not go through partial(), so a mistake
            // shared by that helper and the filter would still show here.
            EXPECT_NEAR (spectra.frequencyOf (peakBin (power, spectra.binOf (480.0, kRate), spectra.binOf (540.0, kRate)), kRate), 507.8, 0.3);
        }

        for (int m = 1; m <= c.checked; ++m)
        {
            const auto f = partial (m, c.material) * scale * base;
            // The peak is searched within 3 % of the expected frequency but must lie within 0.2 %
            // of it.
            const auto found = spectra.frequencyOf (peakBin (power, spectra.binOf (f * 0.97, kRate), spectra.binOf (f * 1.03, kRate)), kRate);
            EXPECT_NEAR (found / f, 1.0, 0.002) << "mode " << m;
        }

        // Holds for the last case alone. Its fifth partial must stay 60 dB under the first, which
        // shows that exactly four modes ring.
        if (c.checked > c.modes)
        {
            const auto beyond = partial (c.checked + 1, c.material) * scale * base;
            EXPECT_LT (valueAt (power, spectra.binOf (beyond, kRate)), 1.0e-6 * valueAt (power, spectra.binOf (partial (1, c.material) * scale * base, kRate)));
        }

        // Each mode falls by 60 dB over its decay time: compare its level in two windows.
        const Spectra windows (12);
        // The windows start 0.4 s apart. A mode with a decay time of 1.5 s should lose 60 * 0.4 /
        // 1.5 = 16 dB between them.
        const auto early = static_cast<size_t> (0.1 * kRate), late = static_cast<size_t> (0.5 * kRate);
        const auto earlyPower = windows.power (output, early, early + 4096);
        const auto latePower = windows.power (output, late, late + 4096);

        for (int m = 1; m <= 4; ++m)
        {
            const auto bin = windows.binOf (partial (m, c.material) * scale * base, kRate);
            const auto dropDb = 10.0 * std::log10 (valueAt (earlyPower, bin, 1) / valueAt (latePower, bin, 1));
            const auto expectedDb = 60.0 * (static_cast<double> (late - early) / kRate) / decaySeconds (m, c.material, c.damping);
            EXPECT_NEAR (dropDb / expectedDb, 1.0, 0.03) << "mode " << m;
        }
    }
}

TEST (GlassFilter, ShimmerStartsAlikeWhateverTheNoteSeedAndMixBlendsTheDry)
{
    auto settings = glass (0.3f, 0.4f, 0.3f, 16);
    settings.glassShimmer = 1.0f;
    const auto input = whiteNoise (1 << 14);

    VoiceFilter first, second;
    first.init();
    second.init();
    first.reset (11);
    second.reset (0x9999);
    // Two filters reset with different seeds must render the same samples even with shimmer at
    // full.
    EXPECT_EQ (renderFilterStereo (first, settings, input, {}).left, renderFilterStereo (second, settings, input, {}).left);

    // Shimmer moves the modes, so it changes the sound.
    auto still = settings;
    still.glassShimmer = 0.0f;
    EXPECT_NE (renderFilter (still, input), renderFilter (settings, input));

    settings.glassMix = 0.0f;
    // At mix 0 the input must come back bit for bit, although the modes are still set up.
    EXPECT_EQ (renderFilter (settings, input), input);

    settings.glassMix = 0.5f;
    auto wet = settings;
    wet.glassMix = 1.0f;
    const auto half = renderFilter (settings, input);
    const auto full = renderFilter (wet, input);

    // Half mix must be the mean of the dry input and the fully wet render, so the wet part itself
    // may not depend on the mix.
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR (half[i], 0.5f * (input[i] + full[i]), 1.0e-5f);
}
// The bank keeps its ratios, decays and tuning between updates while their inputs stand still; a
// bank that recomputes everything every time must sound the same under moving settings.
TEST (GlassFilter, KeptCoefficientsFollowEverySettingChange)
{
    tesk::GlassBank kept, fresh;
    kept.reset (0);
    fresh.reset (0);
    auto input = whiteNoise (64 * kVoiceSubBlock);
    auto keptOut = input, freshOut = input;

    for (int block = 0; block < 64; ++block)
    {
        auto settings = glass (0.3f, 0.5f, 0.4f, 24);
        // Eight blocks to a phase. Phases 0 and 5 use the base settings, and the others move one
        // or two of them, so both the change and the return to the old value have to reach the
        // kept coefficients.
        const auto phase = block / 8; // hold each setting for a while, then move one and restore it
        settings.glassMaterial = phase == 1 ? 0.6f : 0.3f;
        settings.glassDamping = phase == 2 ? 0.8f : 0.4f;
        settings.glassPosition = phase == 3 ? 0.7f : 0.3f;
        settings.glassShimmer = phase == 4 ? 1.0f : 0.0f;
        settings.glassModes = phase == 6 ? 40 : (phase == 7 ? 8 : 24);
        settings.glassSize = phase == 7 ? 0.9f : 0.5f;

        // No setting used here has 0 modes or a shimmer or base of -1, so the kept values cannot
        // match and this bank works them out again.
        fresh.cachedModes = 0;
        fresh.cachedShimmer = fresh.cachedBase = -1.0f;
        kept.update (settings, 220.0, kRate);
        fresh.update (settings, 220.0, kRate);

        const auto offset = static_cast<size_t> (block * kVoiceSubBlock);
        auto copy = std::vector<float> (input.begin() + static_cast<long> (offset), input.begin() + static_cast<long> (offset) + kVoiceSubBlock);
        // process() writes in place, so the right channel is filled again from the copy before the
        // second bank runs. Only the left outputs are compared.
        auto right = copy;
        kept.process (keptOut.data() + offset, right.data(), kVoiceSubBlock);
        right = copy;
        fresh.process (freshOut.data() + offset, right.data(), kVoiceSubBlock);
    }

    EXPECT_EQ (keptOut, freshOut);
}

// The bank runs four samples and four or eight modes at a time; both kernel forms against one
// sample and one mode at a time, in the order each sample sums its modes: the same bits, for mode
// counts that leave some modes over, runs that leave samples over, and a mode count that rises
// and falls between runs.
TEST (GlassFilter, LanesRenderWhatOneModeAtATimeRenders)
{
    // The switch is global, so the destructor turns wide lanes back on however the test is left,
    // and later tests do not inherit the narrow setting.
    struct AllowWide
    {
        ~AllowWide() { tesk::wideLanes::setAllowed (true); }
    } restore;

    for (const bool wide : { true, false })
    {
        SCOPED_TRACE (testing::Message() << "wide " << wide);
        tesk::wideLanes::setAllowed (wide);
        const int modeCounts[] { 4, 5, 7, 24, 63, 64, 9, 13, 30 };
        const int lengths[] { 32, 7, 3, 32, 1, 30, 32, 28, 13 };
        // The lengths add up to 178 samples and both channels take their own stretch, 356 in all,
        // which fits in these 512. Longer or additional runs need more input.
        const auto input = whiteNoise (2 * 32 * 8, 0.8f);
        tesk::GlassBank bank, reference;
        bank.reset (0);
        reference.reset (0);
        size_t read = 0;

        for (size_t run = 0; run < std::size (modeCounts); ++run)
        {
            SCOPED_TRACE (testing::Message() << modeCounts[run] << " modes, " << lengths[run] << " samples");
            auto settings = glass (0.2f + 0.1f * static_cast<float> (run), 0.4f, 0.3f, modeCounts[run]);
            settings.glassShimmer = 0.5f;
            settings.glassMix = 0.8f;
            bank.update (settings, 220.0, kRate, lengths[run]);
            reference.update (settings, 220.0, kRate, lengths[run]);

            const auto n = static_cast<size_t> (lengths[run]);
            std::vector<float> left (input.begin() + static_cast<long> (read), input.begin() + static_cast<long> (read + n));
            std::vector<float> right (input.begin() + static_cast<long> (read + n), input.begin() + static_cast<long> (read + 2 * n));
            read += 2 * n;
            auto refLeft = left, refRight = right;
            bank.process (left.data(), right.data(), lengths[run]);

            for (size_t s = 0; s < n; ++s)
            {
                float sumL = 0.0f, sumR = 0.0f;

                for (size_t i = 0; i < static_cast<size_t> (reference.modes); ++i)
                {
                    // The terms stand in the order the kernels must keep, since float addition
                    // rounds differently when regrouped. The older output moves to Y2 before Y1
                    // takes the new one.
                    const auto yl = reference.b1[i] * reference.leftY1[i] + reference.b2[i] * reference.leftY2[i] + reference.gain[i] * refLeft[s];
                    const auto yr = reference.b1[i] * reference.rightY1[i] + reference.b2[i] * reference.rightY2[i] + reference.gain[i] * refRight[s];
                    reference.leftY2[i] = reference.leftY1[i];
                    reference.leftY1[i] = yl;
                    reference.rightY2[i] = reference.rightY1[i];
                    reference.rightY1[i] = yr;
                    sumL += yl;
                    sumR += yr;
                }

                // Mixed only after the mode loop, because every mode must read the dry sample that
                // this line overwrites.
                refLeft[s] += (sumL * reference.normalisation - refLeft[s]) * reference.mix;
                refRight[s] += (sumR * reference.normalisation - refRight[s]) * reference.mix;
            }

            EXPECT_EQ (left, refLeft);
            EXPECT_EQ (right, refRight);
            // The states are compared as well as the sound, so a drift in a mode is caught in the
            // run where it starts.
            EXPECT_EQ (bank.leftY1, reference.leftY1);
            EXPECT_EQ (bank.rightY2, reference.rightY2);
        }
    }
}
} // namespace
