/*
 * Builds wavetables whose mip levels hold the same frames with differing numbers of harmonics.
 * Each source frame goes through a forward FFT once; for each level the bins up to its limit are
 * copied out and transformed back, then samples are wrapped around both ends. Once every level is
 * filled, interpolation coefficients are worked out for the whole table, or left empty if they
 * can't be used. The built-in saw, triangle and sine are made as single frames from harmonic
 * series and pass through the same build.
 */
#include "engine/oscillators/Wavetable.h"

#include "engine/oscillators/FrameRead.h"
#include "engine/oscillators/HarmonicSeries.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <utility>

#include <xmmintrin.h>

namespace tesk
{
namespace
{
constexpr double kTwoOverPi = 0.6366197723675814;
// The sum of 1/n^2 over odd n is pi^2/8, so this scale brings the full triangle series to a peak
// of 1.
constexpr double kEightOverPiSquared = 0.8105694691387022;

bool isSubnormal (float x) noexcept
{
    // The bits are tested as integers because a float comparison could treat a subnormal as zero
    // under denormals-are-zero. Zero itself has an empty mantissa and doesn't count.
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return (bits & 0x7f800000u) == 0 && (bits & 0x007fffffu) != 0;
}

// Whether cubicTerms meets no subnormal on the way, as input, step or result: then the terms are
// the same bits whether or not the thread that reads flushes subnormals to zero.
bool termsStayNormal (float ym1, float y0, float y1, float y2) noexcept
{
    // This list has to mirror the arithmetic in cubicTerms, intermediate results included, and
    // change with it. Normal inputs aren't enough: halving the smallest normal difference already
    // gives a subnormal.
    const float steps[] = { ym1,
                            y0,
                            y1,
                            y2,
                            y1 - ym1,
                            0.5f * (y1 - ym1),
                            2.5f * y0,
                            ym1 - 2.5f * y0,
                            2.0f * y1,
                            ym1 - 2.5f * y0 + 2.0f * y1,
                            0.5f * y2,
                            ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2,
                            y2 - ym1,
                            0.5f * (y2 - ym1),
                            y0 - y1,
                            1.5f * (y0 - y1),
                            0.5f * (y2 - ym1) + 1.5f * (y0 - y1) };

    return std::none_of (std::begin (steps), std::end (steps), isSubnormal);
}

// Subnormals kept while the terms are worked out, so that none of them goes by unseen.
struct ScopedSubnormalsKept
{
    static constexpr unsigned kFlushBits = 0x8040; // flush-to-zero and denormals-are-zero
    const unsigned saved = _mm_getcsr();

    ScopedSubnormalsKept() noexcept { _mm_setcsr (saved & ~kFlushBits); }
    // Restoring in the destructor also covers the early return in makeTerms, so the calling thread
    // gets its own mode back.
    ~ScopedSubnormalsKept() { _mm_setcsr (saved); }
};

// Four coefficients per sample, ordered by level, then frame, then sample. In a one-frame table,
// sample 5 of level 2 starts at (2 * kFrameSize + 5) * kCubicTermCount. The result is all or
// nothing: too many frames or a single subnormal step gives an empty vector.
std::vector<float> makeTerms (const Wavetable& table)
{
    if (table.frameCount > Wavetable::kMaxTermFrames)
        return {};

    constexpr auto termCount = static_cast<size_t> (Wavetable::kCubicTermCount);
    // Has to be in force before the checks; with flushing on, a subnormal step would read as zero
    // and pass.
    const ScopedSubnormalsKept subnormalsKept;
    std::vector<float> terms (static_cast<size_t> (Wavetable::kMipLevels) * static_cast<size_t> (table.frameCount)
                              * static_cast<size_t> (Wavetable::kFrameSize) * termCount);
    auto* out = terms.data();

    for (int level = 0; level < Wavetable::kMipLevels; ++level)
    {
        for (int f = 0; f < table.frameCount; ++f)
        {
            const auto* frame = table.frame (level, f);

            for (int k = 0; k < Wavetable::kFrameSize; ++k, out += termCount)
            {
                // At k = 0 this reads frame[-1], and at the last sample frame[kFrameSize + 1], so
                // the wrapped samples around each frame must already be written.
                if (! termsStayNormal (frame[k - 1], frame[k], frame[k + 1], frame[k + 2]))
                    return {};

                const auto c = cubicTerms (frame[k - 1], frame[k], frame[k + 1], frame[k + 2]);
                out[0] = c.y0;
                out[1] = c.c1;
                out[2] = c.c2;
                out[3] = c.c3;
            }
        }
    }

    return terms;
}
} // namespace

// The source is left as a consistent empty table, with a frame count of 0 to match its cleared
// levels and terms.
Wavetable::Wavetable (Wavetable&& other) noexcept
    : name (std::move (other.name)),
      frameCount (std::exchange (other.frameCount, 0)),
      revised (std::exchange (other.revised, false)),
      mips (std::move (other.mips)),
      terms (std::move (other.terms))
{
    other.name = {};
    for (auto& level : other.mips)
        level = {};
    other.terms = {};
}

Wavetable& Wavetable::operator= (Wavetable&& other) noexcept
{
    // Without this test, self-assignment would go on to clear the table's own data.
    if (this != &other)
    {
        name = std::move (other.name);
        frameCount = std::exchange (other.frameCount, 0);
        revised = std::exchange (other.revised, false);
        mips = std::move (other.mips);
        terms = std::move (other.terms);

        other.name = {};
        for (auto& level : other.mips)
            level = {};
        other.terms = {};
    }

    return *this;
}

// frameData must hold the clamped number of frames back to back, kFrameSize samples each. A count
// of 0 or less is raised to 1, so one frame is read even then.
Wavetable Wavetable::build (const float* frameData, int frameCount, const juce::String& name, bool revised)
{
    using Complex = std::complex<float>;

    Wavetable table;
    table.name = name;
    table.frameCount = std::clamp (frameCount, 1, kMaxFrames);
    table.revised = revised;

    const auto frameSamples = static_cast<size_t> (kFrameSize);
    // Every level keeps the full frame length; only the harmonic content differs. The stride
    // leaves room for the wrapped samples at both ends.
    for (auto& level : table.mips)
        level.resize (static_cast<size_t> (table.frameCount) * static_cast<size_t> (kFrameStride));

    // The transform length, 2 to the power kFftOrder, has to equal kFrameSize, which sizes all
    // four buffers.
    const juce::dsp::FFT fft (kFftOrder);
    std::vector<Complex> signal (frameSamples), spectrum (frameSamples), limited (frameSamples), levelSignal (frameSamples);

    for (int f = 0; f < table.frameCount; ++f)
    {
        const auto offset = static_cast<size_t> (f) * frameSamples; // into frameData

        for (size_t i = 0; i < frameSamples; ++i)
            signal[i] = Complex (frameData[offset + i], 0.0f);

        fft.perform (signal.data(), spectrum.data(), false);

        for (int level = 0; level < kMipLevels; ++level)
        {
            // The buffer is reused, so harmonics from the previous level must be cleared first.
            std::fill (limited.begin(), limited.end(), Complex());

            // Bin 0 is the frame's average. Revised tables drop it, which centres each frame on
            // zero.
            if (! revised)
                limited[0] = spectrum[0];

            for (int k = 1; k <= harmonicLimit (level); ++k)
            {
                // A real signal's spectrum is mirrored, so bin k needs its partner at kFrameSize -
                // k. Without the partner, the real part taken below would hold that harmonic at
                // half its amplitude.
                limited[static_cast<size_t> (k)] = spectrum[static_cast<size_t> (k)];
                limited[static_cast<size_t> (kFrameSize - k)] = spectrum[static_cast<size_t> (kFrameSize - k)];
            }

            fft.perform (limited.data(), levelSignal.data(), true);

            auto* out = table.mips[static_cast<size_t> (level)].data() + static_cast<size_t> (f) * static_cast<size_t> (kFrameStride) + kFrameLead;
            for (size_t i = 0; i < frameSamples; ++i)
                out[i] = levelSignal[i].real();

            // out[-1] repeats the last sample and out[kFrameSize] the first, so interpolation
            // across the seam needs no index wrapping.
            for (int i = 1; i <= kFrameLead; ++i)
                out[-i] = out[kFrameSize - i];
            for (int i = 0; i < kFrameTail; ++i)
                out[kFrameSize + i] = out[i];
        }
    }

    table.terms = makeTerms (table);
    return table;
}

Wavetable Wavetable::makeInitSaw()
{
    std::vector<float> frame (static_cast<size_t> (kFrameSize));
    // Harmonic n has amplitude 2 / (pi * n): about 0.637, 0.318 and 0.212 for the first three.
    fillHarmonicSeries (frame.data(), 1, kMaxHarmonics, 1, kTwoOverPi, [] (int n) { return 1.0 / n; });
    return build (frame.data(), 1, "Init Saw", false);
}

Wavetable Wavetable::makeTri()
{
    // Odd harmonics at 1/n^2, alternating in sign: +1 for n = 1, 5, 9, ..., -1 for n = 3, 7, 11, ...
    std::vector<float> frame (static_cast<size_t> (kFrameSize));
    fillHarmonicSeries (frame.data(), 1, kMaxHarmonics - 1, 2, kEightOverPiSquared, [] (int n) {
        const double sign = (n % 4 == 1) ? 1.0 : -1.0;
        // The cast makes the product a double. The first amplitudes after scaling are about 0.811,
        // -0.090 and 0.032.
        return sign / (static_cast<double> (n) * n);
    });

    return build (frame.data(), 1, "Tri", false);
}

Wavetable Wavetable::makeSine()
{
    std::vector<float> frame (static_cast<size_t> (kFrameSize));
    fillHarmonicSeries (frame.data(), 1, 1, 1, 1.0, [] (int) { return 1.0; });
    return build (frame.data(), 1, "Sine", false);
}
} // namespace tesk
