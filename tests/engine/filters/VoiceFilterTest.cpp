/*
 * Checks the filter's sound against numbers worked out apart from it: an analytic response for the
 * SVF, slope and pitch for the ladder, tooth and formant frequencies for the comb and vowels. The
 * frequency tests start from the neutral settings of model, render noise through the filter and
 * search the ratio of output to input spectra, or the output's own spectrum where the ladder must
 * sound by itself. The last two tests compare samples exactly instead, to pin down bypass, cleared
 * memory and what happens while the filter is off. There the order of calls on one instance
 * matters, because its state carries over from call to call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "tests/engine/SpectrumProbe.h"
#include "tests/engine/VoiceDspRender.h"

namespace
{
using tesk::FilterSettings;
using tesk::VoiceFilter;
using namespace tesk::test;

// Tests that render without naming a sample rate turn bins into Hz with this value, so it has to
// equal the rate renderFilter uses by default.
constexpr double kRate = 48000.0;

// Neutral start for the tests: no resonance, fully wet, and no keytrack, so the cutoff stays where
// it is set whatever pitch is played. It takes a plain int so that a test can also ask for a model
// number that does not exist. Fields not set here keep the defaults of FilterSettings.
FilterSettings model (int which)
{
    FilterSettings settings;
    settings.on = true;
    settings.model = which;
    settings.resonance = 0.0f;
    settings.keytrack = 0.0f;
    settings.mix = 1.0f;
    return settings;
}

// The analog prototype of the morphing section after the bilinear transform, prewarped at the cutoff.
double svfGain (double f, double cutoff, double sampleRate, float resonance, float morph, bool twoStages)
{
    // Dividing by the cutoff's own tangent makes omega exactly 1 at the cutoff. Elsewhere the
    // bilinear transform bends the scale: for a 1000 Hz cutoff at 48 kHz, 8000 Hz lands at 8.81
    // rather than 8.
    const auto omega = std::tan (juce::MathConstants<double>::pi * f / sampleRate)
                       / std::tan (juce::MathConstants<double>::pi * cutoff / sampleRate);
    const std::complex<double> s (0.0, omega);
    // This is the damping 1/Q, with Q rising from 0.5 at resonance 0 (k = 2, two coincident poles)
    // to about 19.7 at resonance 1.
    const auto k = 1.0 / (0.5 * std::exp2 (5.3 * resonance));
    const auto d = s * s + k * s + 1.0;
    // The band output is not scaled by k, so at the cutoff, where s is i, all three outputs have
    // the magnitude 1/k. At zero resonance that is 0.5, or -6.02 dB.
    const auto low = 1.0 / d, band = s / d, high = s * s / d;
    // The blend is made on complex values because low and band are 90 degrees apart. At morph 0.25
    // and the cutoff their even mix has the magnitude 0.707/k, where a blend of magnitudes would
    // give 1/k.
    const auto h = morph <= 0.5f ? low + 2.0 * morph * (band - low) : band + (high - band) * 2.0 * (morph - 0.5);
    // Two equal stages in series square the magnitude, and std::norm already returns that square:
    // 0.5 at the cutoff becomes 0.25, or -12.04 dB.
    return twoStages ? std::norm (h) : std::abs (h);
}

TEST (VoiceFilter, SvfMorphsFromLowOverBandToHighPassAtTwelveAndTwentyFourDb)
{
    struct Case { float morph; bool slope24; float resonance; double cutoff; double sampleRate; };
    const Case cases[] {
        { 0.0f, false, 0.0f, 1000.0, 48000.0 }, { 0.0f, true, 0.0f, 1000.0, 48000.0 },
        { 0.5f, false, 0.0f, 1000.0, 48000.0 }, { 0.5f, true, 0.0f, 1000.0, 48000.0 },
        { 1.0f, false, 0.0f, 1000.0, 48000.0 }, { 1.0f, true, 0.0f, 1000.0, 48000.0 },
        { 0.0f, false, 0.6f, 2000.0, 96000.0 }, { 0.5f, true, 0.6f, 2000.0, 96000.0 },
        { 1.0f, true, 0.6f, 500.0, 44100.0 },   { 0.25f, false, 0.3f, 1000.0, 48000.0 },
    };
    const Spectra spectra (12);
    const double probes[] { 0.125, 0.25, 0.5, 1.0, 2.0, 4.0, 8.0 };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "morph " << c.morph << (c.slope24 ? " 24 dB" : " 12 dB") << " resonance "
                                         << c.resonance << " cutoff " << c.cutoff << " at " << c.sampleRate);
        auto settings = model (VoiceFilter::svf);
        settings.cutoff = static_cast<float> (c.cutoff);
        settings.resonance = c.resonance;
        settings.morph = c.morph;
        settings.slope24 = c.slope24;

        // 262144 samples hold 64 frames of 4096, which evens out the randomness of the noise
        // enough for a 1 dB tolerance.
        const auto input = whiteNoise (1 << 18);
        const auto output = renderFilter (settings, input, { c.sampleRate, 440.0, 60.0 });
        const auto measured = spectra.transfer (input, output, 4096);

        for (const auto probe : probes)
        {
            const auto f = c.cutoff * probe;
            const auto centre = std::lround (spectra.binOf (f, c.sampleRate));
            double expected = 0.0;

            // The prediction is the mean over five bins around the probe, not one point, so that a
            // steep slope or resonant peak is compared with a reading of similar width.
            for (auto b = centre - 2; b <= centre + 2; ++b)
                expected += svfGain (spectra.frequencyOf (static_cast<double> (b), c.sampleRate), c.cutoff, c.sampleRate,
                                     c.resonance, c.morph, c.slope24) / 5.0;

            // Deep stop band points are left out. The 24 dB low pass at zero resonance is
            // predicted near -76 dB at eight times a 1000 Hz cutoff, so that probe is not
            // compared.
            if (toDb (expected) > -50.0)
            {
                EXPECT_NEAR (toDb (valueAt (measured, static_cast<double> (centre))), toDb (expected), 1.0) << "at " << f << " Hz";
            }
        }

        // The shape in plain words: the pass band is flat, the cutoff sits 6 dB down per stage.
        if (c.resonance == 0.0f && c.morph != 0.25f)
        {
            const auto stages = c.slope24 ? 2.0 : 1.0;
            const auto pass = c.morph == 0.0f ? c.cutoff / 8.0 : (c.morph == 1.0f ? c.cutoff * 8.0 : c.cutoff);
            EXPECT_NEAR (toDb (valueAt (measured, spectra.binOf (c.cutoff, c.sampleRate))), -6.02 * stages, 1.0);

            // A band pass has no flat region to check; its top is the value at the cutoff tested
            // above. For the others 0.6 dB leaves room for the real curve: two low-pass stages are
            // already 0.27 dB down at an eighth of the cutoff.
            if (c.morph != 0.5f)
            {
                EXPECT_NEAR (toDb (valueAt (measured, spectra.binOf (pass, c.sampleRate))), 0.0, 0.6);
            }
        }
    }
}

TEST (VoiceFilter, LadderSelfOscillatesNearFullResonanceAndStaysBounded)
{
    struct Case { float cutoff; float resonance; float driveDb; bool sustains; };
    const Case cases[] {
        { 500.0f, 1.0f, 0.0f, true },  { 2000.0f, 1.0f, 0.0f, true }, { 1000.0f, 0.95f, 0.0f, true },
        { 1000.0f, 1.0f, 18.0f, true }, { 1000.0f, 0.5f, 0.0f, false }, { 1000.0f, 0.0f, 0.0f, false },
    };
    const Spectra spectra (14);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "cutoff " << c.cutoff << " resonance " << c.resonance << " drive " << c.driveDb);
        auto settings = model (VoiceFilter::ladder);
        settings.cutoff = c.cutoff;
        settings.resonance = c.resonance;
        settings.drive = c.driveDb;

        // A short burst to start it, then a long silence.
        auto input = whiteNoise (480, 0.1f);
        // The burst is 480 samples, or 10 ms; the resize fills the rest of the 72000 samples with
        // zeros.
        input.resize (static_cast<size_t> (kRate * 1.5), 0.0f);
        const auto output = renderFilter (settings, input);
        // The window is exactly one spectrum frame: 16384 samples from sample 55616, about 1.16 s
        // in. Nothing has been fed in for over a second by then, so any sound left comes from the
        // feedback loop.
        const auto lastQuarter = output.size() - static_cast<size_t> (spectra.getSize());

        ASSERT_TRUE (allFinite (output));
        EXPECT_LE (peakOf (output), 1.0f); // the tanh bounds the loop and the one-poles never overshoot

        if (c.sustains)
        {
            EXPECT_GT (rmsOf (output, lastQuarter, output.size()), 0.03);
            const auto power = spectra.power (output, lastQuarter);
            // The search starts at bin 2 so that an offset around 0 Hz cannot be taken for the
            // pitch. Bins are 2.93 Hz wide, well inside the 8 percent allowed, which is 40 Hz at a
            // 500 Hz cutoff.
            const auto pitch = spectra.frequencyOf (peakBin (power, 2.0, static_cast<double> (power.size() - 2)), kRate);
            EXPECT_NEAR (pitch / c.cutoff, 1.0, 0.08);
        }
        else
        {
            EXPECT_LT (rmsOf (output, lastQuarter, output.size()), 1.0e-6);
        }
    }
}

TEST (VoiceFilter, LadderIsAFourPoleLowPass)
{
    auto settings = model (VoiceFilter::ladder);
    settings.cutoff = 1000.0f;
    const auto input = whiteNoise (1 << 18, 0.02f); // small enough for the tanh to stay linear
    const auto output = renderFilter (settings, input);
    const Spectra spectra (12);
    const auto measured = spectra.transfer (input, output, 4096);

    // Four equal one-poles lose 0.27 dB in total at an eighth of the cutoff and 3 dB each at the
    // cutoff, hence -12. From four to eight times the cutoff the ideal loss is 23.3 dB, still
    // short of the final 24 dB per octave, which the wider tolerance takes in.
    EXPECT_NEAR (toDb (valueAt (measured, spectra.binOf (125.0, kRate))), 0.0, 0.5);
    EXPECT_NEAR (toDb (valueAt (measured, spectra.binOf (1000.0, kRate))), -12.0, 1.0);
    EXPECT_NEAR (toDb (valueAt (measured, spectra.binOf (4000.0, kRate)) / valueAt (measured, spectra.binOf (8000.0, kRate))), 24.0, 3.0);
}

TEST (VoiceFilter, CombPeaksSitAtTheKeyedPitch)
{
    // Outside the two limit cases, expectedHz is cutoff * 2^(keytrack * (pitch - 60) / 12). Pitch
    // 69 lifts 261.6256 Hz by nine semitones to 440 Hz; pitch 84 at half keytrack lifts 1000 Hz by
    // twelve to 2000 Hz.
    struct Case { float cutoff; float keytrack; double pitch; double sampleRate; double expectedHz; };
    const Case cases[] {
        { 261.6256f, 1.0f, 69.0, 48000.0, 440.0 },
        { 261.6256f, 1.0f, 57.0, 48000.0, 220.0 },
        { 261.6256f, 1.0f, 81.0, 96000.0, 880.0 },
        { 300.0f, 0.0f, 90.0, 44100.0, 300.0 },
        { 1000.0f, 0.5f, 84.0, 48000.0, 2000.0 },
        { 20.0f, 0.0f, 60.0, 48000.0, 25.0 },                  // the 25 Hz floor: 1920 samples
        { 20.0f, 0.0f, 60.0, 384000.0, 384000.0 / 8188.0 },    // the floor would need 15360: the ring's limit
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "cutoff " << c.cutoff << " keytrack " << c.keytrack << " pitch " << c.pitch << " at " << c.sampleRate);
        auto settings = model (VoiceFilter::comb);
        settings.cutoff = c.cutoff;
        settings.keytrack = c.keytrack;
        settings.resonance = 0.9f;

        // Bins a hundredth of the pitch wide, so the frames outlast the comb's ringing.
        const auto order = std::clamp (static_cast<int> (std::ceil (std::log2 (100.0 * c.sampleRate / c.expectedHz))), 14, 20);
        // For 440 Hz at 48 kHz the order is 14, for the 25 Hz floor it is 18, and the 384 kHz case
        // needs 20, the top of the clamp. A lower comb pitch would get coarser bins than a
        // hundredth of it.
        const Spectra spectra (order);
        const auto input = whiteNoise (4 << order);
        const auto output = renderFilter (settings, input, { c.sampleRate, 440.0, c.pitch });
        const auto measured = spectra.transfer (input, output, static_cast<size_t> (1) << order);
        const auto binWidth = c.sampleRate / spectra.getSize();

        for (int h = 2; h <= 6; ++h)
        {
            // Teeth lie expectedHz apart, so a search of 0.4 of that to either side cannot reach
            // the next tooth. For 440 Hz the second harmonic is sought from 704 to 1056 Hz.
            const auto f = c.expectedHz * h;
            const auto found = spectra.frequencyOf (peakBin (measured, spectra.binOf (f - 0.4 * c.expectedHz, c.sampleRate),
                                                             spectra.binOf (f + 0.4 * c.expectedHz, c.sampleRate)),
                                                    c.sampleRate);
            // The result can be no finer than one bin, so the bin width is the least tolerance:
            // 2.93 Hz rules at 880 Hz for the 440 Hz comb, while 0.2 percent, 5.28 Hz, rules at
            // 2640 Hz.
            EXPECT_NEAR (found, f, std::max (binWidth, 0.002 * f)) << "harmonic " << h;
            // The tooth is also measured against the trough halfway to the next one, since a
            // nearly flat response would have a highest bin somewhere too.
            EXPECT_GT (toDb (valueAt (measured, spectra.binOf (f, c.sampleRate), 0)
                             / valueAt (measured, spectra.binOf (f + 0.5 * c.expectedHz, c.sampleRate), 0)),
                       15.0);
        }
    }

    // Without feedback the comb adds no echo and its wet signal is half the input.
    auto settings = model (VoiceFilter::comb);
    const auto input = whiteNoise (4096);
    const auto output = renderFilter (settings, input);

    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_FLOAT_EQ (output[i], 0.5f * input[i]);
}

TEST (VoiceFilter, FormantVowelsPeakAtTheirTableFrequencies)
{
    // Vowels sit at morph steps of 0.25 with straight lines between them: 0.125 puts the first
    // formant at (800 + 400) / 2 = 600 Hz. All three scale with cutoff / 1000, so 500 Hz halves
    // 325 to 162.5.
    struct Case { float morph; float cutoff; float formants[3]; };
    const Case cases[] {
        { 0.0f, 1000.0f, { 800.0f, 1150.0f, 2900.0f } },  { 0.25f, 1000.0f, { 400.0f, 1600.0f, 2700.0f } },
        { 0.5f, 1000.0f, { 350.0f, 1700.0f, 2700.0f } },  { 0.75f, 1000.0f, { 450.0f, 800.0f, 2830.0f } },
        { 1.0f, 1000.0f, { 325.0f, 700.0f, 2700.0f } },   { 0.125f, 1000.0f, { 600.0f, 1375.0f, 2800.0f } },
        { 0.0f, 2000.0f, { 1600.0f, 2300.0f, 5800.0f } }, { 1.0f, 500.0f, { 162.5f, 350.0f, 1350.0f } },
    };
    const Spectra spectra (14);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "morph " << c.morph << " cutoff " << c.cutoff);
        auto settings = model (VoiceFilter::formant);
        settings.cutoff = c.cutoff;
        settings.morph = c.morph;
        settings.resonance = 0.5f;

        const auto input = whiteNoise (1 << 19);
        const auto measured = spectra.transfer (input, renderFilter (settings, input), 1 << 14);

        for (const auto f : c.formants)
        {
            // The 15 percent windows stay apart because neighbouring formants differ by a factor
            // of at least 1.43. The closest pair, 800 and 1150 Hz, is searched up to 920 and from
            // 977.5 Hz.
            const auto found = spectra.frequencyOf (peakBin (measured, spectra.binOf (0.85 * f, kRate), spectra.binOf (1.15 * f, kRate)), kRate);
            EXPECT_NEAR (found / f, 1.0, 0.03) << "formant " << f;
        }
    }
}

TEST (VoiceFilter, OffUnknownModelsAndModelChanges)
{
    const auto input = whiteNoise (2048);

    auto off = model (VoiceFilter::svf);
    off.on = false;
    // The mix is fully wet, so getting the input back sample for sample means the filter was
    // bypassed, not blended out.
    EXPECT_EQ (renderFilter (off, input), input);

    EXPECT_EQ (renderFilter (model (7), input), input);

    // Left and right run through separate instances set alike.
    VoiceFilter filter;
    filter.init();
    auto ringing = model (VoiceFilter::svf);
    ringing.resonance = 0.9f;
    ringing.cutoff = 500.0f;
    const auto stereo = renderFilterStereo (filter, ringing, input, {});
    EXPECT_EQ (stereo.left, stereo.right);

    // A model change clears the memory: the SVF that rang before starts from silence when it returns.
    const std::vector<float> silence (256, 0.0f);
    // The output is dropped; this call is made only to switch the model between the two SVF
    // renders.
    renderFilterStereo (filter, model (VoiceFilter::ladder), silence, {});
    const auto back = renderFilterStereo (filter, ringing, silence, {});
    EXPECT_EQ (peakOf (back.left), 0.0f);

    // Without the model change the SVF would still ring.
    VoiceFilter kept;
    // This control shows that the exact zero above comes from clearing and not from a tail that
    // had died away. At resonance 0.9 and 500 Hz the ringing falls to 1/e in about 417 samples,
    // longer than the 256 samples of silence.
    kept.init();
    renderFilterStereo (kept, ringing, input, {});
    EXPECT_GT (peakOf (renderFilterStereo (kept, ringing, silence, {}).left), 0.001f);
}

// A filter that is switched off does no coefficient work, but when it comes back on it must sound
// as one whose settings were kept up to date all along: the Glass shimmer keeps time while off.
TEST (VoiceFilter, SwitchedOffFiltersReturnAsIfKeptUpToDate)
{
    const auto input = whiteNoise (48 * kVoiceSubBlock);

    for (const int which : { VoiceFilter::svf, VoiceFilter::ladder, VoiceFilter::comb, VoiceFilter::formant, VoiceFilter::glass })
    {
        SCOPED_TRACE (which);
        VoiceFilter switched, kept;
        switched.init();
        kept.init();
        switched.reset (7);
        kept.reset (7);
        // Both outputs start as copies of the input, so blocks that kept never processes already
        // hold what a bypassed filter must give.
        auto outSwitched = input, outKept = input;

        for (int block = 0; block < 48; ++block)
        {
            auto settings = model (which);
            settings.cutoff = block < 20 ? 700.0f : 1400.0f; // moves while the filter is off
            settings.resonance = 0.6f;
            settings.drive = 6.0f;
            settings.glassShimmer = 0.8f;
            settings.glassMaterial = block < 20 ? 0.2f : 0.7f;
            // The filter is off for blocks 8 to 31, and the cutoff and material change at block
            // 20, so the new values first become audible at block 32.
            const bool off = block >= 8 && block < 32;
            const auto offset = static_cast<size_t> (block * kVoiceSubBlock);

            auto asSwitched = settings;
            asSwitched.on = ! off;
            switched.update (asSwitched, 220.0, 57.0, kRate);
            // The temporary vector lives until the call returns, so its pointer stays valid for
            // process, and the input is read from memory apart from the output.
            switched.process (outSwitched.data() + offset, std::vector<float> (input.begin() + static_cast<long> (offset),
                              input.begin() + static_cast<long> (offset) + kVoiceSubBlock).data(), kVoiceSubBlock, asSwitched);

            // This filter is told it is on in every block, so its settings and shimmer time keep
            // moving while its audio path stands still during the off blocks.
            kept.update (settings, 220.0, 57.0, kRate);
            if (! off)
                kept.process (outKept.data() + offset, std::vector<float> (input.begin() + static_cast<long> (offset),
                              input.begin() + static_cast<long> (offset) + kVoiceSubBlock).data(), kVoiceSubBlock, settings);
        }

        // The match must be exact over the whole run, so even a small drift in shimmer time or a
        // late coefficient after the return fails.
        EXPECT_EQ (outSwitched, outKept);
    }
}
} // namespace
