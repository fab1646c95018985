/*
 * Builds the built-in list of wavetable recipes, each a name, a count and a closure that writes
 * one frame of kSize samples. Nothing is rendered while the list is built: the factory helpers
 * only capture their parameters, and the sound is computed when a closure is called with a frame
 * index q and a frame total r. Closures either give an amplitude per harmonic to
 * fillHarmonicSeries or a value per sample to fillEachSample. Random tables seed a fresh stream
 * from their own number and the frame index, so a frame comes out the same whatever order frames
 * are rendered in.
 */
#include "engine/oscillators/WavetableFactory.h"

#include "engine/oscillators/HarmonicSeries.h"
#include "engine/Random.h"

#include <cmath>
#include <cstdio>

namespace tesk
{
namespace
{
using Recipe = WavetableFactory::Recipe;

constexpr double kTwoPi = juce::MathConstants<double>::twoPi;
constexpr int kSize = Wavetable::kFrameSize;

// Position of sample i within the cycle, 0..1.
double cyclePosition (int i) noexcept { return i / static_cast<double> (kSize); }

// 0 at the first frame, 1 at the last.
double morph (int frameIndex, int frameCount) noexcept
{
    // The floor of 1 on the divisor makes a one-frame table sit at 0 instead of dividing by zero.
    // With eight frames, frame 2 gives 2/7.
    return frameIndex / static_cast<double> (std::max (frameCount - 1, 1));
}

// Calls the formula exactly once per sample, in rising order, which formulas that draw random
// numbers depend on. The position starts at 0 and stops one step short of 1.
template <typename Formula>
void fillEachSample (float* frame, Formula&& formula)
{
    for (int i = 0; i < kSize; ++i)
        frame[i] = static_cast<float> (formula (cyclePosition (i)));
}

//==============================================================================
// Additive: a fixed amplitude law whose upper harmonics darken across the frames.
constexpr int kAdditiveHarmonics = 96;

template <typename Law>
Recipe additive (const char* name, Law law)
{
    return { name, 8, [law] (float* frame, int q, int r) {
                // The darkening reads the frame's place as a float, as the first tables were made.
                const float b = static_cast<float> (q) / static_cast<float> (std::max (r - 1, 1));
                // Runs from 1.0 at the first frame to 0.25 at the last. Harmonic 1 has exponent 0
                // and keeps its level throughout, while harmonic 11 in the last frame is scaled by
                // 0.25^1.2, about 0.19.
                const double darken = 1.0 - 0.75 * static_cast<double> (b);

                fillHarmonicSeries (frame, 1, kAdditiveHarmonics, 1, 1.0, [darken, &law] (int n) {
                    return std::pow (darken, 0.12 * (n - 1)) * law (n);
                });
            } };
}

bool isOdd (int n) noexcept { return n % 2 == 1; }

//==============================================================================
// Phase power: the phase raised toward x^p across the frames.
Recipe phasePower (const char* name, double power)
{
    return { name, 8, [power] (float* frame, int q, int r) {
                // The first frame is a plain sine. Both 0 and 1 map to themselves under any
                // positive exponent, so the cycle still closes; only the crossing in the middle
                // moves. At power 2.4 it slides from x = 0.5 to about 0.75, at 0.42 to about 0.19.
                // A negative exponent would be infinite at x = 0.
                const double exponent = 1.0 + (power - 1.0) * morph (q, r);
                fillEachSample (frame, [exponent] (double x) { return std::sin (kTwoPi * std::pow (x, exponent)); });
            } };
}

//==============================================================================
// Two-operator FM with the index growing across the frames.
Recipe fm (const char* name, double ratio, double index)
{
    return { name, 8, [ratio, index] (float* frame, int q, int r) {
                // Counts from q + 1, unlike morph, so the first frame is already modulated: index
                // 2.2 with r = 8 runs from 0.275 to 2.2. The double comes first in the product,
                // which keeps the division from truncating.
                const double k = index * (q + 1) / r;
                fillEachSample (frame, [ratio, k] (double x) {
                    const double theta = kTwoPi * x;
                    return std::sin (theta + k * std::sin (ratio * theta));
                });
            } };
}

//==============================================================================
// Two formant humps that move upward across the frames.
constexpr int kVowelHarmonics = 48;

// The formants are harmonic numbers, not hertz, so the humps move with the pitch played.
Recipe vowel (const char* name, double formant1, double formant2)
{
    return { name, 8, [formant1, formant2] (float* frame, int q, int r) {
                // Divides by r rather than r - 1, so with r = 8 the shift ends at 1.525 and does
                // not reach 1.6.
                const double g = 1.0 + 0.6 * q / r;
                fillHarmonicSeries (frame, 1, kVowelHarmonics, 1, 1.0, [g, formant1, formant2] (int n) {
                    const double d1 = n - g * formant1;
                    const double d2 = n - g * formant2;
                    // The first hump is narrower and taller than the second, 0.03 keeps harmonics
                    // far from both audible, and 1/n tilts the whole. For formants 6 and 9 in the
                    // first frame, harmonic 6 gets (1 + 0.7 * exp (-0.9) + 0.03) / 6, about 0.22.
                    return (std::exp (-0.18 * d1 * d1) + 0.7 * std::exp (-0.1 * d2 * d2) + 0.03) / n;
                });
            } };
}

//==============================================================================
// Random partials: a sparse, seeded set of the first 64 harmonics at random phases.
constexpr int kRandomPartials = 64;
// Keeps these streams apart from those of the generated tables, which hash the same kind of small
// numbers. Changing it redraws all of the random partial tables.
constexpr int kRandomPartialSalt = 388821;

Recipe randomPartials (const char* name, int k)
{
    return { name, 4, [k] (float* frame, int q, int) {
                SplitMix64 stream (hashSeed (kRandomPartialSalt, k, q));
                // The first draw of a partial must fall below this for it to sound: about 22 of
                // the 64 on average at 0.35, about 38 at 0.6.
                const double density = k >= 4 ? 0.6 : 0.35;

                double amplitude[kRandomPartials];
                double phase[kRandomPartials];

                for (int m = 0; m < kRandomPartials; ++m)
                {
                    const auto u = static_cast<double> (stream.nextUniform());
                    // A silent partial skips the amplitude draw, so it uses two draws and a
                    // sounding one three. Changing the density or the order of the draws therefore
                    // shifts every later partial in the frame. The power 1.5 favours small
                    // amplitudes.
                    amplitude[m] = u < density ? std::pow (static_cast<double> (stream.nextUniform()), 1.5) / (m + 1) : 0.0;
                    phase[m] = kTwoPi * static_cast<double> (stream.nextUniform());
                }

                fillEachSample (frame, [&amplitude, &phase] (double x) {
                    const double theta = kTwoPi * x;
                    double sum = 0.0;
                    for (int m = 0; m < kRandomPartials; ++m)
                        sum += amplitude[m] * std::sin ((m + 1) * theta + phase[m]);
                    return sum;
                });
            } };
}

//==============================================================================
// Sweeps: simple shapes morphed in closed form.
Recipe pwmSweep()
{
    return { "PWM Sweep", 8, [] (float* frame, int q, int r) {
                // The high part shrinks from half the cycle to a twentieth.
                const double edge = 0.5 - 0.45 * morph (q, r);
                fillEachSample (frame, [edge] (double x) { return x < edge ? 1.0 : -1.0; });
            } };
}

Recipe syncSweep()
{
    return { "Sync Sweep", 8, [] (float* frame, int q, int r) {
                const double ratio = 1.0 + 5.0 * morph (q, r);
                // The ratio runs from 1 to 6 and is mostly fractional between, so the sine is cut
                // off mid-turn at the end of the cycle. The fade to zero hides that jump.
                fillEachSample (frame, [ratio] (double x) { return std::sin (kTwoPi * x * ratio) * (1.0 - x); });
            } };
}

// Rises from -1 to just under 1 over each unit of x. It needs x >= 0, since fmod keeps the sign of
// its argument.
double rampOf (double x) noexcept { return 2.0 * std::fmod (x, 1.0) - 1.0; }

Recipe sawStack()
{
    return { "Saw Stack", 8, [] (float* frame, int q, int r) {
                // The three ramps run at 1, 1 + d and 1 + 2d, so the faster ones reset before the
                // cycle ends: in the last frame at about x = 0.985 and 0.971. Dividing each by 3
                // keeps the sum within -1..1.
                const double d = 0.005 + 0.01 * morph (q, r);
                fillEachSample (frame, [d] (double x) {
                    double sum = 0.0;
                    for (int j = 0; j < 3; ++j)
                        sum += rampOf ((1.0 + j * d) * x) / 3.0;
                    return sum;
                });
            } };
}

Recipe octavePump()
{
    return { "Octave Pump", 8, [] (float* frame, int q, int r) {
                const double b = morph (q, r);
                // The weights add up to 1, so the level stays within -1..1; the last frame is the
                // doubled ramp alone, an octave up.
                fillEachSample (frame, [b] (double x) { return rampOf (x) * (1.0 - b) + rampOf (2.0 * x) * b; });
            } };
}

//==============================================================================
// Generated: four families of seeded harmonic series, eleven tables each.
constexpr int kGeneratedTables = 44;
constexpr int kGeneratedSalt = 64199;
constexpr const char* kGeneratedWords[] = { "Ember", "Anneal", "Crucible", "Morvane" };
// Must equal the number of words above, because t modulo this value indexes them.
constexpr int kGeneratedFamilies = 4;

const char* generatedName (int t)
{
    // Written once, inside the one-time build of the recipe list, and read-only afterwards.
    static char names[kGeneratedTables][16];

    // Table 6 becomes "Crucible 2". The longest name, "Crucible 11", takes 12 bytes with its
    // terminator, so a longer word has to be checked against the 16. The static buffer keeps the
    // returned pointer valid after the call.
    std::snprintf (names[t], sizeof (names[t]), "%s %d", kGeneratedWords[t % kGeneratedFamilies], t / kGeneratedFamilies + 1);
    return names[t];
}

Recipe generated (int t)
{
    return { generatedName (t), 4, [t] (float* frame, int q, int r) {
                const int family = t % kGeneratedFamilies;
                // Gives 12 to 63 harmonics. As 7 and 52 share no factor, the 44 tables all get
                // different counts; table 10 gets 70 % 52 + 12 = 30.
                const int harmonics = (7 * t) % 52 + 12;
                const double b = morph (q, r);

                // One slot extra, so that harmonic n sits at index n and slot 0 stays unused.
                std::vector<double> amplitude (static_cast<size_t> (harmonics) + 1);
                for (int n = 1; n <= harmonics; ++n)
                {
                    double a = std::pow (static_cast<double> (n), -(0.8 + 0.125 * family));

                    // Family 0 keeps the plain power law. Family 1 cuts every third harmonic to a
                    // fifth, family 2 raises the even ones from 0.35 to 0.85 of the law across the
                    // frames, and family 3 moves a ripple along the series.
                    if (family == 1 && n % 3 == 0)
                        a *= 0.2;
                    else if (family == 2 && n % 2 == 0)
                        a *= 0.5 * b + 0.35;
                    else if (family == 3)
                        a *= 0.5 + 0.5 * std::sin (n * (b + 0.4));

                    amplitude[static_cast<size_t> (n)] = a;
                }

                SplitMix64 stream (hashSeed (kGeneratedSalt, t, q));
                const bool drifts = family != 0;

                // The draws run sample by sample, harmonic by harmonic: that order is the table.
                fillEachSample (frame, [&] (double x) {
                    const double theta = kTwoPi * x;
                    double sum = 0.0;
                    for (int n = 1; n <= harmonics; ++n)
                    {
                        // Each harmonic gets a new offset at each sample, up to 0.4 radians in the
                        // last frame, which roughens the wave rather than shifting it. The first
                        // frame still draws, but b = 0 cancels the offsets. Family 0 draws
                        // nothing.
                        const double offset = drifts ? 0.4 * static_cast<double> (stream.nextUniform()) * b : 0.0;
                        sum += amplitude[static_cast<size_t> (n)] * std::sin (n * theta + offset);
                    }
                    return sum;
                });
            } };
}
} // namespace

std::vector<WavetableFactory::Recipe> WavetableFactory::build()
{
    std::vector<Recipe> list;
    list.reserve (kRecipeCount);

    list.push_back (additive ("Init Saw", [] (int n) { return 1.0 / n; }));
    list.push_back (additive ("Warm Saw", [] (int n) { return 1.0 / (n * (1.0 + 0.06 * n)); }));
    // The step comes at harmonic 9, which at 1.6 / 9 is louder than harmonic 8 at 1 / 8.
    list.push_back (additive ("Bright Saw", [] (int n) { return (n < 9 ? 1.0 : 1.6) / n; }));
    list.push_back (additive ("Square Law", [] (int n) { return isOdd (n) ? 1.0 / n : 0.0; }));
    list.push_back (additive ("Hollow", [] (int n) { return isOdd (n) ? 8.0 / (static_cast<double> (n) * n) : 0.0; }));
    list.push_back (additive ("Even Keel", [] (int n) { return n == 1 ? 1.0 : (isOdd (n) ? 0.0 : 0.8 / n); }));
    list.push_back (additive ("Fifth Stack", [] (int n) {
        return (n == 1 || n == 3 || n == 6 || n == 12) ? 1.0 / std::sqrt (static_cast<double> (n)) : 0.0;
    }));
    list.push_back (additive ("Organ Flue", [] (int n) { return (n == 1 || n == 2 || n == 4 || n == 8) ? 1.0 : 0.0; }));
    list.push_back (additive ("Comb Teeth", [] (int n) {
        // Harmonics 1, 6, 11 and so on stand out: harmonic 6 gets about 0.49, its neighbour 7
        // about 0.007.
        return n % 5 == 1 ? 1.2 / std::sqrt (static_cast<double> (n)) : 0.05 / n;
    }));
    list.push_back (additive ("Tine", [] (int n) { return n == 1 ? 1.0 : (n == 4 ? 0.5 : (n == 10 ? 0.25 : 0.0)); }));

    list.push_back (phasePower ("Bend Low", 2.4));
    list.push_back (phasePower ("Bend High", 0.42));
    list.push_back (phasePower ("S-Fold", 3.4));
    list.push_back (phasePower ("Knee", 1.7));

    list.push_back (fm ("FM Glass", 3.51, 2.2));
    list.push_back (fm ("FM Bell", 2.0, 3.4));
    list.push_back (fm ("FM Reed", 1.0, 1.8));
    list.push_back (fm ("FM Growl", 0.5, 4.6));
    list.push_back (fm ("FM Chime", 5.19, 1.6));
    list.push_back (fm ("FM Wire", 7.0, 2.8));

    list.push_back (vowel ("Vowel Ah", 6.0, 9.0));
    list.push_back (vowel ("Vowel Oh", 4.0, 7.0));
    list.push_back (vowel ("Vowel Eh", 5.0, 13.0));
    list.push_back (vowel ("Vowel Ee", 3.0, 17.0));

    // The second argument both seeds the table and, from 4 up, selects the denser set, so
    // renumbering an entry changes its sound.
    list.push_back (randomPartials ("Shard 1", 0));
    list.push_back (randomPartials ("Shard 2", 1));
    list.push_back (randomPartials ("Shard 3", 2));
    list.push_back (randomPartials ("Shard 4", 3));
    list.push_back (randomPartials ("Grit 1", 4));
    list.push_back (randomPartials ("Grit 2", 5));
    list.push_back (randomPartials ("Grit 3", 6));
    list.push_back (randomPartials ("Grit 4", 7));

    list.push_back (pwmSweep());
    list.push_back (syncSweep());
    list.push_back (sawStack());
    list.push_back (octavePump());

    for (int t = 0; t < kGeneratedTables; ++t)
        list.push_back (generated (t));

    // The groups above add up to 36 and the generated tables bring the list to 80. Adding or
    // removing a recipe means changing kRecipeCount too; jassert checks this in debug builds only.
    jassert (static_cast<int> (list.size()) == kRecipeCount);
    return list;
}
} // namespace tesk
