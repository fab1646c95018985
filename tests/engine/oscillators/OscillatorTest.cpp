/*
 * Checks what the sound sources put out by rendering them and measuring the result, mostly as
 * amplitudes in a spectrum. Signals come either from single oscillators driven directly in short
 * blocks through renderBlocks, or from whole notes played through EngineTestRig with renderNote.
 * The samples then go to magnitudes, whose bins are read by amplitudeAt, strongestFrequency or a
 * loop over frequency bands. Other tests compare samples directly, bit for bit or against known
 * waveform values. The analog tables are shared and built once, and one test switches a kernel
 * setting outside its own objects that it has to put back.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <functional>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "engine/WideLanes.h"
#include "engine/oscillators/AnalogOscillator.h"
#include "engine/oscillators/NoiseOscillator.h"
#include "engine/oscillators/SampleOscillator.h"
#include "engine/oscillators/SubOscillator.h"
#include "engine/oscillators/Unison.h"
#include "engine/oscillators/WavetableOscillator.h"
#include "tests/engine/EngineTestRig.h"

using tesk::test::EngineTestRig;

namespace
{
constexpr double kRate = 48000.0;
// Gives an FFT of 32768 samples, so one bin is 48000 / 32768, about 1.46 Hz, wide. Changing it
// moves the tests' frequencies off their bins and changes what the bin distances below mean in Hz.
constexpr int kOrder = 15;
constexpr int kSize = 1 << kOrder;
constexpr double kF0 = 1500.0; // exactly bin 1024, so harmonics fall on bins too

struct Stereo
{
    std::vector<float> left, right;
};

// Hann-windowed magnitudes, scaled so a full-scale sine on a bin reads 1.
std::vector<double> magnitudes (const std::vector<float>& signal, size_t start = 0)
{
    // The signal must hold at least start + kSize samples, since the loop below reads that many
    // without a bounds check. Callers therefore render some extra.
    juce::dsp::FFT fft (kOrder);
    std::vector<std::complex<float>> in (kSize), out (kSize);

    for (int i = 0; i < kSize; ++i)
    {
        // The window fades both ends to zero, so a partial that does not fit a whole number of
        // cycles leaks little into distant bins. That low leakage is what lets tests look for
        // levels of -70 dB and below next to a strong partial.
        const auto w = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * static_cast<float> (i) / kSize);
        in[static_cast<size_t> (i)] = signal[start + static_cast<size_t> (i)] * w;
    }

    fft.perform (in.data(), out.data(), false);
    std::vector<double> m (kSize / 2 + 1);

    // A sine of amplitude 1 puts kSize / 2 in its bin, and the Hann window's mean of 0.5 halves
    // that to kSize / 4, hence the factor 4 / kSize. Bin 0 has no mirrored partner, so a constant
    // offset of 1 would read 2 there.
    for (size_t b = 0; b < m.size(); ++b)
        m[b] = 4.0 * std::abs (out[b]) / kSize;

    return m;
}

// Reads the level of a partial as the largest bin within 3 bins, about 4.4 Hz, of the wanted
// frequency. The margin covers partials that fall between bins, and is narrow enough to tell 1500
// Hz from a voice 10 cents up, which lies about 6 bins away. Bins outside the spectrum are
// skipped, so a frequency beyond it gives 0.
double amplitudeAt (const std::vector<double>& m, double frequency)
{
    const auto centre = static_cast<long> (std::lround (frequency * kSize / kRate));
    double best = 0.0;

    for (auto b = centre - 3; b <= centre + 3; ++b)
        if (b >= 0 && static_cast<size_t> (b) < m.size())
            best = std::max (best, m[static_cast<size_t> (b)]);

    return best;
}

// Finds the loudest bin and refines it to a fraction of a bin by fitting a parabola through the
// logarithms of that bin and its two neighbours. The pitch test needs this: half a cent at 440 Hz
// is about 0.13 Hz, less than a tenth of a bin.
double strongestFrequency (const std::vector<double>& m)
{
    // Leaving out the first two bins ignores a constant offset, and leaving out the last one as
    // well guarantees that both neighbours of the peak exist.
    const auto best = std::max_element (m.begin() + 2, m.end() - 1) - m.begin();
    const auto a = std::log (m[static_cast<size_t> (best - 1)]), c = std::log (m[static_cast<size_t> (best)]),
               e = std::log (m[static_cast<size_t> (best + 1)]);
    // The offset is 0 when both neighbours are equal and moves towards the larger one. It needs a
    // real peak: in pure silence the logarithms are minus infinity and the result is not a number.
    const auto offset = 0.5 * (a - e) / (a - 2.0 * c + e);
    return (static_cast<double> (best) + offset) * kRate / kSize;
}

// Converts an amplitude ratio to decibels. The floor of 1e-12 keeps a zero ratio finite at -240
// dB, so comparisons with it still work.
double db (double ratio) { return 20.0 * std::log10 (std::max (ratio, 1.0e-12)); }

// Runs an oscillator in 32-sample sub-blocks, as the voice does.
Stereo renderBlocks (int count, const std::function<void (float*, float*, int, int)>& render)
{
    // Both channels start at zero, so samples that a render call leaves untouched read as silence.
    Stereo out { std::vector<float> (static_cast<size_t> (count)), std::vector<float> (static_cast<size_t> (count)) };

    for (int done = 0; done < count; done += 32)
    {
        // The last block is shorter when count is not a multiple of 32: 2000 samples run as 62
        // full blocks and one of 16. The callback also gets the index of the block's first sample.
        const int n = std::min (32, count - done);
        render (out.left.data() + done, out.right.data() + done, n, done);
    }

    return out;
}

struct AnalogTables
{
    // The order saw, triangle, sine matters, because the oscillators receive just a pointer to the
    // first element and have to find each shape by its place.
    std::array<tesk::Wavetable, 3> tables { tesk::Wavetable::makeInitSaw(), tesk::Wavetable::makeTri(),
                                            tesk::Wavetable::makeSine() };
};

// Builds the tables on first use and keeps them until the program ends, so the raw pointers handed
// to oscillators stay valid in every test.
const AnalogTables& analogTables()
{
    static const AnalogTables t;
    return t;
}

// Gives the neutral starting point: one voice at full level with no detune or spread. Tests change
// just the fields they examine, and the fields not set here keep the defaults of
// OscillatorSettings.
tesk::OscillatorSettings plain()
{
    tesk::OscillatorSettings s;
    s.voices = 1;
    s.detune = 0.0f;
    s.spread = 0.0f;
    s.blend = 1.0f;
    s.level = 1.0f;
    return s;
}

// Renders a fresh analog oscillator, so its phases do not depend on earlier tests. The frequency
// is passed on as cycles per sample: 1500 / 48000 is 0.03125, or 32 samples a cycle. The default
// count is more than one FFT needs.
Stereo renderAnalog (const tesk::OscillatorSettings& settings, double frequency = kF0, int count = kSize + 4096)
{
    tesk::AnalogOscillator osc;
    osc.tables = analogTables().tables.data();
    return renderBlocks (count, [&] (float* l, float* r, int n, int) { osc.render (l, r, n, frequency / kRate, settings, nullptr, 0.0f, 0.0); });
}

// Processor render of one held note, both channels summed.
std::vector<float> renderNote (EngineTestRig& rig, int note, int samples)
{
    std::vector<float> mono;
    rig.noteOn (note);

    // Whole processor blocks are appended until there are enough samples, so the result can be
    // longer than asked for. The note is still held on return; a caller that wants it to end must
    // send the note off itself.
    while (static_cast<int> (mono.size()) < samples)
    {
        rig.render();
        for (int i = 0; i < rig.buffer.getNumSamples(); ++i)
            mono.push_back (rig.buffer.getSample (0, i) + rig.buffer.getSample (1, i));
    }

    return mono;
}
} // namespace

//==============================================================================
TEST (Oscillators, NotesSoundAtTheirPitchThroughTheProcessor)
{
    // With the drift on, its walk and per-note offset together stay within 9 cents.
    struct Case { int note; double hz; bool drift; double cents; };

    for (const auto& c : { Case { 69, 440.0, false, 0.5 }, Case { 57, 220.0, false, 0.5 }, Case { 81, 880.0, false, 0.5 },
                           Case { 69, 440.0, true, 9.0 } })
    {
        EngineTestRig rig;
        if (c.drift)
        {
            rig.set ("drift", 1.0f);
            rig.set ("driftVariance", 1.0f);
        }

        // The first 8192 samples, about 0.17 s, are rendered but not measured, which keeps the
        // note's onset out of the spectrum.
        const auto audio = renderNote (rig, c.note, 8192 + kSize);
        const auto measured = strongestFrequency (magnitudes (audio, 8192));
        EXPECT_NEAR (1200.0 * std::log2 (measured / c.hz), 0.0, c.cents) << "note " << c.note << " measured " << measured;
    }
}

TEST (Oscillators, TwoRendersAreBitIdentical)
{
    // Each call builds a new rig, so no state carries over from one render to the next. The
    // settings switch on drift, unison, retrigger mode 2, FM, noise and the sub together, because
    // randomness or leftover state in any of them would show as a difference.
    const auto render = []
    {
        EngineTestRig rig;
        rig.set ("drift", 0.5f);
        rig.set ("osc1UniCount", 8.0f);
        rig.set ("osc1Retrig", 2.0f);
        rig.set ("osc2On", 1.0f);
        rig.set ("osc2Engine", 1.0f);
        rig.set ("osc1FmSource", 2.0f);
        rig.set ("osc1FmAmt", 0.3f);
        rig.set ("noiseOn", 1.0f);
        rig.set ("subOn", 1.0f);
        // Two notes are already held when renderNote adds the third, so the render covers a chord
        // instead of a single voice.
        rig.noteOn (60);
        rig.noteOn (64);
        return renderNote (rig, 67, 48000);
    };

    const auto a = render();
    const auto b = render();
    ASSERT_EQ (a.size(), b.size());
    EXPECT_TRUE (std::equal (a.begin(), a.end(), b.begin()));
    // Guards against an empty pass, as two silent renders would be equal too.
    EXPECT_GT (*std::max_element (a.begin(), a.end()), 0.01f);

    // The four-float kernels, as a processor without eight-float registers renders: the same bits.
    tesk::wideLanes::setAllowed (false);
    const auto narrow = render();
    // The setting outlives this test, so it is restored before the assertion below, which would
    // leave the function on failure and let later tests run on the narrow kernels.
    tesk::wideLanes::setAllowed (true);
    ASSERT_EQ (a.size(), narrow.size());
    EXPECT_TRUE (std::equal (a.begin(), a.end(), narrow.begin()));
}

TEST (Oscillators, AHighNoteFoldsNoEnergyBackBelowNyquist)
{
    // Every bin well away from the note's own harmonics (and their envelope skirts) holds only what
    // folds back.
    for (int note : { 108, 115, 120, 126 })
    {
        EngineTestRig rig;
        // One second is skipped first, so the spectrum shows the held note and not its attack.
        const auto audio = renderNote (rig, note, 48000 + kSize);
        const auto m = magnitudes (audio, 48000);
        const double f = 440.0 * std::pow (2.0, (note - 69) / 12.0);
        double harmonic = 0.0, other = 0.0, worst = 0.0;

        // Starting at bin 20, about 29 Hz, keeps a constant offset and its window skirt out of the
        // measurement.
        for (size_t b = 20; b < m.size(); ++b)
        {
            const double hz = static_cast<double> (b) * kRate / kSize;
            // Each bin is matched to the nearest multiple of the note and counts as harmonic
            // within 40 bins, about 59 Hz. Note 126 is near 11840 Hz, so just its harmonics 1 and
            // 2 lie below 24000 Hz and nearly the whole spectrum is checked for folded energy.
            const double k = std::round (hz / f);
            const bool onHarmonic = k >= 1.0 && std::abs (hz - k * f) < 40.0 * kRate / kSize;
            // This has to run before the next line, which raises the maximum it compares with. It
            // remembers the frequency of the loudest stray bin for the failure message.
            if (! onHarmonic && m[b] > other) worst = hz;
            (onHarmonic ? harmonic : other) = std::max (onHarmonic ? harmonic : other, m[b]);
        }

        EXPECT_LT (db (other / harmonic), -70.0) << "note " << note << " at " << worst;
    }
}

// Renders the same note with and without one modulation routing and compares the samples. A source
// with a higher number than its target must change the sound; the target itself or a lower number
// must change nothing.
TEST (Oscillators, FmAndRingComeOnlyFromHigherNumberedOscillators)
{
    struct Case { const char* target; const char* source; float sourceValue; const char* mode; bool changes; };

    const auto render = [] (const Case* c)
    {
        EngineTestRig rig;
        rig.set ("osc2On", 1.0f);
        rig.set ("osc3On", 1.0f);
        // The three oscillators get different pitches, so a modulator does not simply repeat the
        // waveform of its target.
        rig.set ("osc2Semi", 7.0f);
        rig.set ("osc3Oct", 1.0f);

        if (c != nullptr)
        {
            rig.set (c->source, c->sourceValue);
            // One field serves both kinds of case: a ring switch is set to 1, while an FM amount
            // is set to 0.6.
            rig.set (c->mode, juce::String (c->mode).endsWith ("RingOn") ? 1.0f : 0.6f);
        }

        return renderNote (rig, 57, 16384);
    };

    // Oscillators 2 and 3 sound in the reference as well, so a difference can come just from the
    // routing and not from an extra oscillator being heard.
    const auto reference = render (nullptr);

    for (const auto& c : { Case { "1", "osc1FmSource", 2.0f, "osc1FmAmt", true }, Case { "1", "osc1FmSource", 3.0f, "osc1FmAmt", true },
                           Case { "2", "osc2FmSource", 3.0f, "osc2FmAmt", true }, Case { "2", "osc2FmSource", 1.0f, "osc2FmAmt", false },
                           Case { "3", "osc3FmSource", 1.0f, "osc3FmAmt", false }, Case { "3", "osc3FmSource", 3.0f, "osc3FmAmt", false },
                           Case { "1", "osc1FmSource", 2.0f, "osc1RingOn", true }, Case { "2", "osc2FmSource", 1.0f, "osc2RingOn", false },
                           Case { "3", "osc3FmSource", 2.0f, "osc3RingOn", false }, Case { "2", "osc2FmSource", 2.0f, "osc2RingOn", false } })
    {
        const auto audio = render (&c);
        double difference = 0.0;
        for (size_t i = 0; i < audio.size(); ++i)
            difference = std::max (difference, static_cast<double> (std::abs (audio[i] - reference[i])));

        // A forbidden routing must leave every sample identical, not just close. This exact test
        // works because separate rigs render the same bits from the same settings.
        if (c.changes)
            EXPECT_GT (difference, 0.05) << c.mode << " from " << c.sourceValue;
        else
            EXPECT_EQ (difference, 0.0) << c.mode << " from " << c.sourceValue;
    }
}

TEST (Oscillators, RingModulationLeavesSumAndDifferenceFrequencies)
{
    // Two sines: oscillator 1 at 1500 Hz multiplied by oscillator 2 at 3000 Hz.
    tesk::AnalogOscillator one, two;
    one.tables = two.tables = analogTables().tables.data();
    const auto s = plain();
    const auto out = renderBlocks (kSize + 1024, [&] (float* l, float* r, int n, int)
    {
        // The buffers are cleared for each block, so nothing from the block before can get into
        // the product.
        float l2[32] {}, r2[32] {};
        two.render (l2, r2, n, 2.0 * kF0 / kRate, s, nullptr, 0.0f, 0.0);
        one.render (l, r, n, kF0 / kRate, s, nullptr, 0.0f, 0.0);
        for (int j = 0; j < n; ++j)
        {
            // The centred modulator is equally loud on both sides, so the mean of its channels
            // keeps its amplitude of 1.
            const float mono = 0.5f * (l2[j] + r2[j]);
            l[j] *= mono;
            r[j] *= mono;
        }
    });

    const auto m = magnitudes (out.left);
    // The product of two sines is half the cosine of their difference minus half the cosine of
    // their sum. For 1500 and 3000 Hz that leaves 1500 and 4500 Hz at 0.5 each, and nothing at
    // 3000 Hz.
    EXPECT_NEAR (amplitudeAt (m, kF0), 0.5, 0.02);
    EXPECT_NEAR (amplitudeAt (m, 3.0 * kF0), 0.5, 0.02);
    EXPECT_LT (amplitudeAt (m, 2.0 * kF0), 0.001);
}

//==============================================================================
TEST (Oscillators, UnisonPlacesDetunesStacksAndSpreadsItsVoices)
{
    // Sine voices at 1500 Hz; each expectation is the amplitude on one channel at a cents offset.
    struct Peak { double cents; double left; double right; };
    struct Case { int voices; float detune; int curve; int stack; float spread; float blend; std::vector<Peak> peaks; };

    // Voices are scaled by one over the square root of their number: 0.707 for two, 0.447 for
    // five, 0.5 for four. Blend then scales the outer voices but not voice 0. With two voices,
    // blend 0.6 and spread 0.5, voice 1 has 0.6 * 0.707 on the right and half of that on the left.
    const auto r2 = 1.0 / std::sqrt (2.0);
    const std::vector<Case> cases {
        // One voice: centred, full gain, no detune or stack whatever the settings.
        { 1, 100.0f, 1, 1, 1.0f, 0.5f, { { 0.0, 1.0, 1.0 }, { 1200.0, 0.0, 0.0 }, { 100.0, 0.0, 0.0 } } },
        // Two voices: voice 1 up the full detune on every curve, on the right only at full spread.
        { 2, 50.0f, 0, 0, 1.0f, 0.6f, { { 0.0, r2, r2 }, { 50.0, 0.0, 0.6 * r2 } } },
        { 2, 50.0f, 1, 0, 1.0f, 0.6f, { { 0.0, r2, r2 }, { 50.0, 0.0, 0.6 * r2 } } },
        { 2, 50.0f, 2, 0, 0.5f, 0.6f, { { 0.0, r2, r2 }, { 50.0, 0.3 * r2, 0.6 * r2 } } },
        // Five voices at positions 0, +-1/2, +-1: linear gives +-20 and +-40 cents, the curve +-10 and +-40.
        { 5, 40.0f, 0, 0, 0.0f, 1.0f, { { 20.0, 0.447, 0.447 }, { -20.0, 0.447, 0.447 }, { 40.0, 0.447, 0.447 }, { 10.0, 0.0, 0.0 } } },
        { 5, 40.0f, 1, 0, 0.0f, 1.0f, { { 10.0, 0.447, 0.447 }, { -10.0, 0.447, 0.447 }, { -40.0, 0.447, 0.447 }, { 20.0, 0.0, 0.0 } } },
        // Stacks raise voices 1, 4, 7 ...: with four voices only voice 1; the other three sum in phase.
        { 4, 0.0f, 0, 1, 0.0f, 1.0f, { { 0.0, 1.5, 1.5 }, { 1200.0, 0.5, 0.5 } } },
        { 4, 0.0f, 0, 2, 0.0f, 1.0f, { { 0.0, 1.5, 1.5 }, { 700.0, 0.5, 0.5 }, { 1200.0, 0.0, 0.0 } } },
        { 4, 24.0f, 0, 1, 0.0f, 1.0f, { { 1212.0, 0.5, 0.5 }, { 1200.0, 0.0, 0.0 } } },
    };

    for (const auto& c : cases)
    {
        auto s = plain();
        s.voices = c.voices;
        s.detune = c.detune;
        s.curve = c.curve;
        s.stack = c.stack;
        s.spread = c.spread;
        s.blend = c.blend;
        const auto out = renderAnalog (s);
        const auto left = magnitudes (out.left), right = magnitudes (out.right);

        // Entries with an expected level of 0 matter as much as the peaks: they show that no voice
        // sits at a place where another curve, stack or voice count would put one.
        for (const auto& p : c.peaks)
        {
            const auto hz = kF0 * std::pow (2.0, p.cents / 1200.0);
            // Off-bin peaks lose up to 1.5 dB to the window.
            EXPECT_NEAR (amplitudeAt (left, hz), p.left, 0.02 + 0.16 * p.left) << c.voices << " voices, " << p.cents << " cents, left";
            EXPECT_NEAR (amplitudeAt (right, hz), p.right, 0.02 + 0.16 * p.right) << c.voices << " voices, " << p.cents << " cents, right";
        }
    }
}

// Voice 0 sits in the centre and later voices move outwards in pairs, odd ones up and even ones
// down. An even count leaves the last voice alone at +1. For 16 voices the step is 1/8, which a
// float holds exactly, so the comparison can be exact.
TEST (Oscillators, UnisonPositionsFollowTheCentreOutLaw)
{
    EXPECT_EQ (tesk::unisonPosition (0, 1), 0.0f);
    EXPECT_EQ (tesk::unisonPosition (1, 2), 1.0f);

    const std::vector<float> sixteen { 0.0f, 0.125f, -0.125f, 0.25f, -0.25f, 0.375f, -0.375f, 0.5f, -0.5f,
                                       0.625f, -0.625f, 0.75f, -0.75f, 0.875f, -0.875f, 1.0f };
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (tesk::unisonPosition (i, 16), sixteen[static_cast<size_t> (i)]) << i;
}

TEST (Oscillators, SpreadModesActOnPhaseTableAndFormant)
{
    // Phase: voice 1 half a cycle off cancels voice 0 when blended in fully.
    {
        auto s = plain();
        s.voices = 2;
        s.spread = 1.0f;
        s.spreadMode = 1;
        const auto m = magnitudes (renderAnalog (s).left);
        EXPECT_LT (amplitudeAt (m, kF0), 0.001);

        // Without spread the two voices are in phase again, and two amplitudes of 0.707 add to
        // 1.414. This shows that the silence above came from the phase offset.
        s.spread = 0.0f;
        EXPECT_NEAR (amplitudeAt (magnitudes (renderAnalog (s).left), kF0), 2.0 / std::sqrt (2.0), 0.02);
    }

    // Table: frame 0 is the first harmonic, frame 1 the third; voice 1 reads halfway between.
    {
        std::vector<float> frames (2 * tesk::Wavetable::kFrameSize);
        for (int i = 0; i < tesk::Wavetable::kFrameSize; ++i)
        {
            const auto x = juce::MathConstants<double>::twoPi * i / tesk::Wavetable::kFrameSize;
            frames[static_cast<size_t> (i)] = static_cast<float> (std::sin (x));
            frames[static_cast<size_t> (tesk::Wavetable::kFrameSize + i)] = static_cast<float> (std::sin (3.0 * x));
        }

        // The oscillators below keep a pointer to this table, so it has to outlive them.
        const auto table = tesk::Wavetable::build (frames.data(), 2, "two", false);
        struct Case { int mode; double third; };

        // Voice 1 holds half of the third harmonic and is scaled by 0.707, which gives 0.354.
        // Voice 0 stays on the first frame and adds none. Modes 0 and 1 must not move the table
        // position, so the third harmonic has to be missing there.
        for (const auto& c : { Case { 2, 0.5 / std::sqrt (2.0) }, Case { 0, 0.0 }, Case { 1, 0.0 } })
        {
            tesk::WavetableOscillator osc;
            osc.table = &table;
            auto s = plain();
            s.voices = 2;
            s.spread = c.mode == 0 ? 0.0f : 1.0f;
            s.spreadMode = c.mode;
            const auto out = renderBlocks (kSize + 1024, [&] (float* l, float* r, int n, int) { osc.render (l, r, n, kF0 / kRate, s, nullptr, 0.0f, 0.0, nullptr); });
            EXPECT_NEAR (amplitudeAt (magnitudes (out.left), 3.0 * kF0), c.third, 0.01) << "mode " << c.mode;
        }
    }

    // Formant: a bent phase puts harmonics on a sine.
    for (const auto spread : { 0.0f, 1.0f })
    {
        auto s = plain();
        s.voices = 2;
        s.spreadMode = 3;
        s.spread = spread;
        const auto m = magnitudes (renderAnalog (s).left);
        // The second harmonic is judged relative to the first, so the check does not depend on the
        // level of the two voices. Spread 0 must leave a clean sine, which proves that the
        // harmonics come from the spread.
        const auto second = db (amplitudeAt (m, 2.0 * kF0) / amplitudeAt (m, kF0));
        if (spread > 0.0f)
            EXPECT_GT (second, -40.0);
        else
            EXPECT_LT (second, -80.0);
    }
}

//==============================================================================
TEST (Oscillators, WarpModesBendASine)
{
    // A one-frame sine at 1500 Hz; each case names the harmonic that must lead, or a level the
    // strongest overtone must reach or stay below, relative to the fundamental.
    struct Case { int mode; float amount; int leading; double overtoneAtLeast; double overtoneAtMost; };
    const auto sine = tesk::Wavetable::makeSine();

    // In mode 2 the frame runs at 1 + 7 * amount times the note: amount 1 gives 8 and 3/7 gives 4,
    // and that harmonic leads. Bounds of -1000 and 1000 dB switch a limit off, as db does not go
    // below -240.
    for (const auto& c : { Case { 0, 1.0f, 1, -1000.0, -80.0 }, Case { 1, 0.0f, 1, -1000.0, -80.0 }, Case { 1, 1.0f, 1, -30.0, 0.0 },
                           Case { 2, 1.0f, 8, -1000.0, 1000.0 }, Case { 2, 3.0f / 7.0f, 4, -1000.0, 1000.0 },
                           Case { 3, 1.0f, 1, -20.0, 0.0 }, Case { 4, 1.0f, 1, -30.0, 0.0 }, Case { 5, 1.0f, 1, -20.0, 0.0 },
                           Case { 7, 1.0f, 2, -1000.0, 1000.0 } })
    {
        tesk::WavetableOscillator osc;
        osc.table = &sine;
        auto s = plain();
        s.warpMode = c.mode;
        s.warpAmount = c.amount;
        const auto out = renderBlocks (kSize + 1024, [&] (float* l, float* r, int n, int)
        {
            // Mode 2 has its own render method, and it is given the note's frequency divided by 8.
            // The others go through render at 1500 Hz.
            if (c.mode == 2)
                osc.renderSync (l, r, n, kF0 / kRate / 8.0, s, nullptr, 0.0f, 0.0);
            else
                osc.render (l, r, n, kF0 / kRate, s, nullptr, 0.0f, 0.0, nullptr);
        });
        const auto m = magnitudes (out.left);
        // The sync path plays the frame at up to 8 times the note, so its note is 1500/8 Hz.
        const double note = c.mode == 2 ? kF0 / 8.0 : kF0;

        int leading = 1;
        double strongest = 0.0, overtone = 0.0;
        // The highest harmonic read is 12 * 1500 = 18000 Hz, still below half the sample rate.
        // Overtones are not collected in mode 2, where they are meant to be louder than the
        // fundamental.
        for (int k = 1; k <= 12; ++k)
        {
            const auto a = amplitudeAt (m, k * note);
            if (a > strongest) { strongest = a; leading = k; }
            if (k > 1 && c.mode != 2) overtone = std::max (overtone, a);
        }

        EXPECT_EQ (leading, c.leading) << "mode " << c.mode << " amount " << c.amount;
        if (c.mode != 2)
        {
            const auto rel = db (overtone / amplitudeAt (m, note));
            EXPECT_GE (rel, c.overtoneAtLeast) << "mode " << c.mode;
            EXPECT_LE (rel, c.overtoneAtMost) << "mode " << c.mode;
        }
    }
}

TEST (Oscillators, QuantizeWarpHoldsFourToSixtyFourSteps)
{
    // A slow ramp frame makes the step count the number of distinct output values.
    std::vector<float> ramp (tesk::Wavetable::kFrameSize);
    for (int i = 0; i < tesk::Wavetable::kFrameSize; ++i)
        ramp[static_cast<size_t> (i)] = static_cast<float> (i) / tesk::Wavetable::kFrameSize - 0.5f;
    const auto table = tesk::Wavetable::build (ramp.data(), 1, "ramp", false);

    struct Case { float amount; size_t steps; };
    // The expected counts follow 4 + 60 * amount in whole steps: 0.0001 gives 4, 0.5 gives 34 and
    // 1 gives 64.
    for (const auto& c : { Case { 0.0001f, 4 }, Case { 0.5f, 34 }, Case { 1.0f, 64 } })
    {
        tesk::WavetableOscillator osc;
        osc.table = &table;
        auto s = plain();
        s.warpMode = 6;
        s.warpAmount = c.amount;
        // At 10 Hz, 4800 samples are exactly one pass through the ramp, so each step is reached,
        // and 64 steps still last 75 samples each.
        const auto out = renderBlocks (4800, [&] (float* l, float* r, int n, int) { osc.render (l, r, n, 10.0 / kRate, s, nullptr, 0.0f, 0.0, nullptr); });
        // The set compares floats exactly, so a step counts once only if its samples are held at
        // the same bits. Interpolation between steps would raise the count.
        std::set<float> values (out.left.begin(), out.left.end());
        EXPECT_EQ (values.size(), c.steps) << c.amount;
    }
}

TEST (Oscillators, AnalogShapeMorphsFromSineToPulse)
{
    // Harmonic k relative to the fundamental, in dB.
    struct Case { float shape; float width; int harmonic; double dbExpected; double tolerance; };
    const float third = tesk::AnalogOscillator::kThird, twoThirds = tesk::AnalogOscillator::kTwoThirds;

    // An entry of -200 with tolerance 120 means absent, at -80 dB or less. A triangle has 1/9 at
    // harmonic 3, a saw 1/k at each harmonic k, a square 1/k at odd ones. For a pulse of width w,
    // harmonic k follows sin(pi * k * w) / k: at width 0.25 harmonic 4 vanishes and harmonic 2 is
    // 0.707 of the first, or -3 dB.
    for (const auto& c : { Case { 0.0f, 0.5f, 2, -200.0, 120.0 }, Case { 0.0f, 0.5f, 3, -200.0, 120.0 },
                           Case { third, 0.5f, 3, db (1.0 / 9.0), 0.5 }, Case { third, 0.5f, 2, -200.0, 120.0 },
                           Case { twoThirds, 0.5f, 2, db (0.5), 0.5 }, Case { twoThirds, 0.5f, 3, db (1.0 / 3.0), 0.5 },
                           Case { 1.0f, 0.5f, 3, db (1.0 / 3.0), 0.5 }, Case { 1.0f, 0.5f, 2, -200.0, 120.0 },
                           Case { 1.0f, 0.25f, 4, -200.0, 120.0 }, Case { 1.0f, 0.25f, 2, db (std::sin (0.5 * juce::MathConstants<double>::pi) / 2.0 / std::sin (0.25 * juce::MathConstants<double>::pi)), 0.5 } })
    {
        auto s = plain();
        s.shape = c.shape;
        s.pulseWidth = c.width;
        const auto m = magnitudes (renderAnalog (s, 750.0).left);
        EXPECT_NEAR (db (amplitudeAt (m, c.harmonic * 750.0) / amplitudeAt (m, 750.0)), c.dbExpected, c.tolerance)
            << "shape " << c.shape << " width " << c.width << " harmonic " << c.harmonic;
    }
}

TEST (Oscillators, AnalogSelfSyncRestartsTheSlaveEveryNotePeriod)
{
    // A saw an octave up, restarted at every note period, is the octave-up saw: nothing at the note.
    auto s = plain();
    s.shape = tesk::AnalogOscillator::kTwoThirds;
    s.syncSemitones = 12.0f;
    const auto m = magnitudes (renderAnalog (s, 750.0).left);
    // At 12 semitones two slave cycles fit exactly into one note period, so each restart falls
    // where a cycle begins anyway and leaves no trace at 750 Hz.
    EXPECT_LT (db (amplitudeAt (m, 750.0) / amplitudeAt (m, 1500.0)), -60.0);

    // Seven semitones up: the output still repeats at the note.
    s.syncSemitones = 7.0f;
    const auto n = magnitudes (renderAnalog (s, 750.0).left);
    EXPECT_GT (db (amplitudeAt (n, 750.0) / amplitudeAt (n, 1500.0)), -20.0);
}

//==============================================================================
TEST (Oscillators, SubPlaysOneOrTwoOctavesDown)
{
    struct Case { int wave; int octave; double lowest; double thirdOfLowest; };

    // The wave is recognised by its harmonics: none for a sine, 1/9 at the third for a triangle,
    // 1/3 for a square. The second harmonic must be missing in each case.
    for (const auto& c : { Case { 0, 1, 750.0, 0.0 }, Case { 0, 2, 375.0, 0.0 }, Case { 1, 1, 750.0, 1.0 / 9.0 }, Case { 2, 2, 375.0, 1.0 / 3.0 } })
    {
        tesk::SubOscillator sub;
        sub.tables = analogTables().tables.data();
        tesk::SubSettings s { 1.0f, c.wave, c.octave };
        // The sub is given the note's own frequency and goes down by itself: 1500 Hz becomes 750
        // for octave 1 and 375 for octave 2.
        const auto out = renderBlocks (kSize + 1024, [&] (float* l, float* r, int n, int) { sub.render (l, r, n, kF0 / kRate, s); });
        const auto m = magnitudes (out.left);
        const auto fundamental = amplitudeAt (m, c.lowest);
        EXPECT_GT (fundamental, 0.5) << c.wave << "/" << c.octave;
        EXPECT_NEAR (amplitudeAt (m, 3.0 * c.lowest) / fundamental, c.thirdOfLowest, 0.01) << c.wave << "/" << c.octave;
        EXPECT_LT (amplitudeAt (m, 2.0 * c.lowest) / fundamental, 0.01) << c.wave << "/" << c.octave;
    }
}

TEST (Oscillators, NoiseColourTiltsTheSpectrumAndTheFilterShapesIt)
{
    // High band (12-20 kHz) over low band (50-300 Hz) power, in dB, against white noise.
    const auto tilt = [] (float colour, int filterType)
    {
        tesk::NoiseOscillator noise;
        // A fixed starting state makes the noise the same on each run, so the limits below cannot
        // fail by chance.
        noise.state = tesk::hashSeed (1, 262494, 0);
        tesk::NoiseSettings s { 1.0f, colour, filterType, 1000.0f, false };
        const auto out = renderBlocks (kSize + 1024, [&] (float* l, float* r, int n, int) { noise.render (l, r, n, kRate, 440.0, s); });
        EXPECT_EQ (out.left, out.right);
        const auto m = magnitudes (out.left);
        double low = 0.0, high = 0.0;
        for (size_t b = 0; b < m.size(); ++b)
        {
            const double hz = static_cast<double> (b) * kRate / kSize;
            // Power is divided by the width of its band, 250 or 8000 Hz, so flat noise gives the
            // same density in both bands and a tilt near 0 dB.
            if (hz >= 50.0 && hz < 300.0) low += m[b] * m[b] / 250.0;
            if (hz >= 12000.0 && hz < 20000.0) high += m[b] * m[b] / 8000.0;
        }
        return 10.0 * std::log10 (high / low);
    };

    const auto white = tilt (0.0f, 0);
    EXPECT_NEAR (white, 0.0, 1.5);
    // Colour -1 must favour the low band and +1 the high band. Filter type 1 with its 1000 Hz
    // setting takes away the high band, type 2 the low one. Comparing with the measured white
    // value cancels its small random error.
    EXPECT_LT (tilt (-1.0f, 0), white - 10.0);
    EXPECT_GT (tilt (1.0f, 0), white + 6.0);
    EXPECT_LT (tilt (0.0f, 1), white - 30.0);
    EXPECT_GT (tilt (0.0f, 2), white + 25.0);

    // White noise at half the level: uniform -1..1 has an rms of 1/sqrt(3).
    tesk::NoiseOscillator noise;
    noise.state = 7;
    tesk::NoiseSettings s { 0.8f, 0.0f, 0, 1000.0f, false };
    const auto out = renderBlocks (48000, [&] (float* l, float* r, int n, int) { noise.render (l, r, n, kRate, 440.0, s); });
    double sum = 0.0;
    for (auto x : out.left) sum += static_cast<double> (x) * x;
    // A level of 0.8 gives samples between -0.4 and 0.4, so the expected rms is 0.4 / 1.732, about
    // 0.231.
    EXPECT_NEAR (std::sqrt (sum / 48000.0), 0.4 / std::sqrt (3.0), 0.005);
}

//==============================================================================
TEST (Oscillators, SamplePlaybackFollowsRateDirectionAndLoops)
{
    // A 1500 Hz sine recorded at 48 kHz with root note 69.
    const auto makeSample = [] (int frames, int loopStart = 0, int loopEnd = 0)
    {
        tesk::SampleData data;
        data.audio.setSize (2, frames);
        for (int i = 0; i < frames; ++i)
        {
            const auto x = static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * kF0 * i / kRate));
            data.audio.setSample (0, i, x);
            // With this ramp the right channel tells which frame is being played: 0.4 means frame
            // 400 of 1000.
            data.audio.setSample (1, i, static_cast<float> (i) / static_cast<float> (frames)); // a ramp to tell the ends apart
        }
        data.sampleRate = kRate;
        data.setRootNote (69);
        data.loopStart = loopStart;
        data.loopEnd = loopEnd;
        return data;
    };

    const auto play = [] (const tesk::SampleData& data, double frequency, const tesk::OscillatorSettings& s, int count, tesk::SampleOscillator& osc)
    {
        // Prepares one voice with its positions at -1, from which playback starts afresh. The
        // oscillator belongs to the caller, so its positions can be examined after the render.
        osc.active = 1;
        std::fill (std::begin (osc.positions), std::end (osc.positions), -1.0);
        return renderBlocks (count, [&] (float* l, float* r, int n, int) { osc.render (l, r, n, frequency, kRate, s, &data); });
    };

    // Two seconds are enough for the octave-up case as well, which uses about 67600 frames for its
    // 33792 output samples.
    const auto sample = makeSample (96000);

    // The root plays the recording as it is; an octave up plays it twice as fast.
    for (const auto& [frequency, expected] : { std::pair { 440.0, kF0 }, std::pair { 880.0, 2.0 * kF0 }, std::pair { 220.0, 0.5 * kF0 } })
    {
        tesk::SampleOscillator osc;
        const auto out = play (sample, frequency, plain(), kSize + 1024, osc);
        EXPECT_NEAR (strongestFrequency (magnitudes (out.left)), expected, 0.5) << frequency;
    }

    // Forward from the start, reverse from near the end; with the loop off the voice stops at length - 3.
    {
        const auto shortSample = makeSample (1000);
        auto s = plain();
        tesk::SampleOscillator forward;
        const auto out = play (shortSample, 440.0, s, 2000, forward);
        EXPECT_LT (out.right[0], 0.01f);
        EXPECT_GT (out.right[990], 0.98f);
        EXPECT_EQ (out.right[1000], 0.0f);
        // The position of -2 marks a voice that ran off the end, distinct from the -1 it was given
        // before playback.
        EXPECT_EQ (forward.positions[0], -2.0);

        s.reverse = true;
        tesk::SampleOscillator backward;
        const auto back = play (shortSample, 440.0, s, 2000, backward);
        EXPECT_GT (back.right[0], 0.99f);
        EXPECT_LT (back.right[990], 0.01f);
        EXPECT_EQ (back.right[1000], 0.0f);
    }

    // Looped: it keeps sounding inside the loop; a too-short loop falls back to the whole sample.
    struct LoopCase { int mode; int loopStart; int loopEnd; float lowest; float highest; };
    // A loop from 400 to 800 must keep the ramp between 0.4 and 0.8 in both loop modes. The loop
    // of 10 frames is too short to be used, so the whole range from 0 to 1 is allowed.
    for (const auto& c : { LoopCase { 1, 400, 800, 0.39f, 0.81f }, LoopCase { 1, 400, 410, 0.0f, 1.0f }, LoopCase { 2, 400, 800, 0.39f, 0.81f } })
    {
        const auto looped = makeSample (1000, c.loopStart, c.loopEnd);
        auto s = plain();
        s.loopMode = c.mode;
        // Without a crossfade each output value comes from one place in the recording, so the ramp
        // can still be read as a position.
        s.crossfade = 0.0f;
        tesk::SampleOscillator osc;
        const auto out = play (looped, 440.0, s, 6000, osc);
        // The first 3000 samples are ignored because playback runs through the frames before the
        // loop first, and those lie outside its limits.
        const auto tailBegin = out.right.begin() + 3000;
        EXPECT_GT (*std::min_element (tailBegin, out.right.end()), c.lowest - 0.01f) << c.mode << " " << c.loopEnd;
        EXPECT_LT (*std::max_element (tailBegin, out.right.end()), c.highest + 0.01f) << c.mode << " " << c.loopEnd;
        EXPECT_GT (osc.positions[0], 0.0);
    }

    // Missing or too short data gives silence.
    {
        tesk::SampleOscillator osc;
        const auto tiny = makeSample (15);
        const auto out = play (tiny, 440.0, plain(), 256, osc);
        EXPECT_EQ (*std::max_element (out.left.begin(), out.left.end()), 0.0f);
    }
}

TEST (Oscillators, RetriggerSetsThePhasesAtEachNoteStart)
{
    // The same note twice on the one voice. "Free" carries the phases on; "Retrig" zeroes them;
    // "Random" draws them from the voice's note seed, so the same note on the same voice repeats
    // them, and they are not the zero phases.
    struct Case { int retrig; bool same; };
    std::vector<std::vector<float>> onsets;

    for (const auto& c : { Case { 0, false }, Case { 1, true }, Case { 2, true } })
    {
        EngineTestRig rig;
        // A single voice forces both notes onto the same one, so the second note meets the phases
        // the first one left behind.
        rig.set ("polyMax", 1.0f);
        rig.set ("osc1Retrig", static_cast<float> (c.retrig));
        rig.set ("osc1UniCount", 3.0f);

        const auto onset = [&rig]
        {
            auto audio = renderNote (rig, 69, 4096);
            rig.noteOff (69);
            // Two seconds let the release die away, so the second onset is not mixed with the tail
            // of the first.
            rig.renderSeconds (2.0);
            return audio;
        };

        const auto first = onset();
        rig.renderSamples (rig.kBlock * 3); // let the free-running phases have moved on
        const auto second = onset();
        EXPECT_EQ (first == second, c.same) << "retrig " << c.retrig;
        EXPECT_GT (*std::max_element (second.begin(), second.end()), 0.01f);
        onsets.push_back (first);
    }

    // Modes 1 and 2 both repeat themselves, so this comparison is what tells zeroed phases from
    // drawn ones.
    EXPECT_NE (onsets[1], onsets[2]);
}

TEST (Oscillators, ThePhaseSettingShiftsTheCycle)
{
    // A quarter cycle turns a sine into a cosine.
    auto s = plain();
    s.phase = 0.25f;
    const auto out = renderAnalog (s, kF0, 64);
    EXPECT_NEAR (out.left[0], 1.0f, 1.0e-4f);
    // At 1500 Hz a cycle is 32 samples, so sample 8 is a quarter cycle on and the cosine crosses
    // zero. It is steepest there, which makes the check sensitive to a small phase error.
    EXPECT_NEAR (out.left[8], std::cos (juce::MathConstants<float>::twoPi * 8.0f * static_cast<float> (kF0 / kRate)), 1.0e-3f);
}
