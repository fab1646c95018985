/*
 * Collects input in a ring and, once per hop, turns the latest frame into a spectrum, moves its
 * peaks with their surrounding bins to scaled frequencies for one or two voices, averages the
 * voices and overlap-adds the result into an output ring. process drives this: its sample counter
 * calls step, whose stages must run in order because they share frame, fftRe and fftIm. Analysis
 * and voice spectra are kept for two frames, since phases continue from the frame before. prepare
 * must come first, as the rings are empty until then.
 */
#include "engine/effects/SpectralShifter.h"

#include <algorithm>
#include <cmath>

namespace tesk
{
namespace
{
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kSilence = 1.0e-20;

int powerOfTwoNotBelow (int n) noexcept
{
    int size = 1;
    while (size < n)
        size <<= 1;
    return size;
}

double wrapPhase (double p) noexcept
{
    // fmod keeps the sign of its argument, so a negative remainder is lifted by one turn. The
    // result lies in [-pi, pi): 1.5 pi becomes -0.5 pi.
    p = std::fmod (p + kPi, kTwoPi);
    if (p < 0.0)
        p += kTwoPi;
    return p - kPi;
}

int roundHalfAway (double x) noexcept
{
    return static_cast<int> (x < 0.0 ? std::ceil (x - 0.5) : std::floor (x + 0.5));
}

void zero (std::vector<double>& v) noexcept
{
    std::fill (v.begin(), v.end(), 0.0);
}
} // namespace

void SpectralShifter::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    // At 48 kHz, 14400 rounds up to a frame of 16384, giving hop 4096, halfSize 8192, bins 8193
    // and topBin 8028.
    frameSize = std::max (1024, powerOfTwoNotBelow (static_cast<int> (0.3 * sampleRate)));
    hop = frameSize / 4;
    halfSize = frameSize / 2;
    bins = halfSize + 1;
    topBin = static_cast<int> (0.98 * halfSize);
    const auto ratio = frameSize / 4096;
    // Longer frames have more bins, so each voice is cut into more slices to bound the work of one
    // step: 4 for a frame of 16384, 8 for 32768.
    slices = ratio < 5 ? 4 : std::min (ratio, 16);
    log2Half = 0;
    while ((1 << log2Half) < halfSize)
        ++log2Half;
    // Must match the layout in step(): two runs of butterflies, the slices of two voices and 11
    // single steps. With log2Half 13 and 4 slices that is 45 steps, 4096 / 45 = 91 samples apart,
    // so the last starts at sample 4004, before the next hop.
    stepCount = 2 * log2Half + 2 * slices + 11;
    stepSpacing = std::max (1, hop / stepCount);

    inputRing.assign (static_cast<size_t> (frameSize), 0.0f);
    outputRing.assign (static_cast<size_t> (2 * frameSize), 0.0f);

    window.resize (static_cast<size_t> (frameSize));
    double squares = 0.0;
    for (int k = 0; k < frameSize; ++k)
    {
        // Dividing by frameSize rather than frameSize - 1 makes the window periodic, so its
        // squares at four overlapping hops add up to a constant.
        const auto w = 0.5 - 0.5 * std::cos (kTwoPi * k / frameSize);
        window[static_cast<size_t> (k)] = w;
        squares += w * w;
    }
    // The window is applied on the way in and again on the way out. Its squares sum to 3/8 of the
    // frame, so this gain is 2/3 and cancels the 1.5 that the overlapping squares add up to.
    overlapGain = hop / squares;

    frame.assign (static_cast<size_t> (frameSize), 0.0);
    fftRe.assign (static_cast<size_t> (halfSize), 0.0);
    fftIm.assign (static_cast<size_t> (halfSize), 0.0);
    twiddleCos.resize (static_cast<size_t> (halfSize / 2));
    twiddleSin.resize (static_cast<size_t> (halfSize / 2));
    for (int j = 0; j < halfSize / 2; ++j)
    {
        twiddleCos[static_cast<size_t> (j)] = std::cos (kTwoPi * j / halfSize);
        twiddleSin[static_cast<size_t> (j)] = -std::sin (kTwoPi * j / halfSize);
    }
    splitCos.resize (static_cast<size_t> (bins));
    splitSin.resize (static_cast<size_t> (bins));
    for (int k = 0; k < bins; ++k)
    {
        splitCos[static_cast<size_t> (k)] = std::cos (kTwoPi * k / frameSize);
        splitSin[static_cast<size_t> (k)] = -std::sin (kTwoPi * k / frameSize);
    }
    bitReversed.resize (static_cast<size_t> (halfSize));
    for (int j = 0; j < halfSize; ++j)
    {
        int r = 0;
        for (int b = 0; b < log2Half; ++b)
            r |= ((j >> b) & 1) << (log2Half - 1 - b);
        bitReversed[static_cast<size_t> (j)] = r;
    }

    const auto spectrum = [this] (Spectrum& s) {
        for (auto& part : s)
            part.assign (static_cast<size_t> (bins), 0.0);
    };
    for (auto& s : analysis)
        spectrum (s);
    for (auto& voice : voiceOutput)
        for (auto& s : voice)
            spectrum (s);
    spectrum (combined);
    power.assign (static_cast<size_t> (bins), 0.0);
    peaks.assign (static_cast<size_t> (bins), 0);

    inputPosition = outputPosition = framePosition = 0;
    clock = 0.0;
    reset();
}

// Restarts the hop count, so the next frame begins a full hop later. Ring positions, the wobble
// clock and current are kept; with both rings and both spectrum slots zeroed, their values do not
// matter to the cleared signal.
void SpectralShifter::reset() noexcept
{
    std::fill (inputRing.begin(), inputRing.end(), 0.0f);
    std::fill (outputRing.begin(), outputRing.end(), 0.0f);
    zero (frame);
    zero (fftRe);
    zero (fftIm);
    for (auto& s : analysis)
        for (auto& part : s)
            zero (part);
    for (auto& voice : voiceOutput)
        for (auto& s : voice)
            for (auto& part : s)
                zero (part);
    for (auto& part : combined)
        zero (part);
    zero (power);
    maxPower = 0.0;
    peakCount = 0;
    hopCount = 0;
    sliceIndex = 0;
}

// New ratios and detune wait for the next windowFrame, so one frame keeps the same ratios
// throughout. The count is at least 1 because combineVoices divides by it.
void SpectralShifter::setVoices (double ratio0, double ratio1, int count, double detune) noexcept
{
    ratios = { ratio0, ratio1 };
    voices = std::clamp (count, 1, kMaxVoices);
    detuneCents = detune;
}

float SpectralShifter::process (float input) noexcept
{
    auto& due = outputRing[static_cast<size_t> (outputPosition)];
    const auto out = due;
    // Cleared once read, because overlapAdd sums into this slot on a later lap of the ring.
    due = 0.0f;
    outputPosition = (outputPosition + 1) % (2 * frameSize);

    inputRing[static_cast<size_t> (inputPosition)] = input;
    inputPosition = (inputPosition + 1) % frameSize;

    if (++hopCount == hop)
    {
        hopCount = 0;
        sliceIndex = 0;
    }
    // Step 0 falls on the sample that completes a hop; sliceIndex makes each later step run once.
    if (sliceIndex < stepCount && hopCount == sliceIndex * stepSpacing)
        step (sliceIndex++);

    return out;
}

void SpectralShifter::step (int index) noexcept
{
    // The schedule: window, pack (2), forward stages, unpack, power, peaks, the voices' slices,
    // combine, repack (2), inverse stages, scale, overlap-add.
    const auto forwardStart = 3, unpackStep = forwardStart + log2Half;
    // With log2Half 13 and 4 slices, unpack is step 16, the slices 19 to 26, combine 27, the
    // inverse stages 30 to 42, scale 43 and overlap-add 44.
    const auto sliceStart = unpackStep + 3, combineStep = sliceStart + 2 * slices;
    const auto inverseStart = combineStep + 3, scaleStep = inverseStart + log2Half;

    if (index == 0)
        windowFrame();
    else if (index < forwardStart)
        packHalf (index - 1);
    else if (index < unpackStep)
        butterflies (index - forwardStart);
    else if (index == unpackStep)
        unpackSpectrum();
    else if (index == unpackStep + 1)
        measurePower();
    else if (index == unpackStep + 2)
        pickPeaks();
    else if (index < combineStep)
        shiftSlice ((index - sliceStart) / slices, (index - sliceStart) % slices);
    else if (index == combineStep)
        combineVoices();
    else if (index < inverseStart)
        repackHalf (index - combineStep - 1);
    else if (index < scaleStep)
        butterflies (index - inverseStart);
    else if (index == scaleStep)
        conjugateAndScale();
    else if (index == scaleStep + 1)
        overlapAdd();
}

void SpectralShifter::windowFrame() noexcept
{
    // Oldest first, rotated by half a frame so that phases are measured about the frame's centre.
    const auto half = frameSize / 2;
    for (int k = 0; k < frameSize; ++k)
    {
        const auto x = static_cast<double> (inputRing[static_cast<size_t> ((inputPosition + k) % frameSize)]);
        frame[static_cast<size_t> ((k + half) % frameSize)] = x * window[static_cast<size_t> (k)];
    }
    // Fixes the frame's place in the output now, since outputPosition will have moved on by the
    // time overlapAdd runs.
    framePosition = outputPosition;

    constexpr std::array<double, kMaxVoices> wobbleHz { 0.23, 0.17 };
    for (int j = 0; j < kMaxVoices; ++j)
    {
        const auto r = ratios[static_cast<size_t> (j)];
        // Swings each ratio by up to detuneCents either way; 10 cents is a factor of about 1.0058.
        voiceRatios[static_cast<size_t> (j)] = detuneCents > 0.0
            ? r * std::pow (2.0, detuneCents / 1200.0 * std::sin (kTwoPi * wobbleHz[static_cast<size_t> (j)] * clock + j * kPi * 0.5))
            : r;
    }
    clock += hop / sampleRate;
    // 1000 seconds are 230 and 170 whole cycles of the two wobbles, so wrapping causes no jump.
    if (clock > 1000.0)
        clock -= 1000.0;
}

void SpectralShifter::packHalf (int half) noexcept
{
    // Even samples become real parts and odd ones imaginary parts, so a real frame needs a complex
    // transform of only half its length. Both halves must be packed before the first stage, as bit
    // reversal scatters them over the arrays.
    const auto from = half * halfSize / 2, to = from + halfSize / 2;
    for (int j = from; j < to; ++j)
    {
        const auto r = static_cast<size_t> (bitReversed[static_cast<size_t> (j)]);
        fftRe[r] = frame[static_cast<size_t> (2 * j)];
        fftIm[r] = frame[static_cast<size_t> (2 * j + 1)];
    }
}

void SpectralShifter::butterflies (int stage) noexcept
{
    // Stage s joins transforms of 2^s points into ones twice as long, so stages must run in rising
    // order. The stride falls from halfSize / 2 to 1, keeping the twiddle index below halfSize /
    // 2.
    const auto halfSpan = 1 << stage;
    const auto span = halfSpan << 1;
    const auto stride = halfSize / span;
    for (int start = 0; start < halfSize; start += span)
    {
        for (int j = 0; j < halfSpan; ++j)
        {
            const auto wr = twiddleCos[static_cast<size_t> (j * stride)];
            const auto wi = twiddleSin[static_cast<size_t> (j * stride)];
            const auto a = static_cast<size_t> (start + j), b = a + static_cast<size_t> (halfSpan);
            const auto tr = fftRe[b] * wr - fftIm[b] * wi;
            const auto ti = fftRe[b] * wi + fftIm[b] * wr;
            fftRe[b] = fftRe[a] - tr;
            fftIm[b] = fftIm[a] - ti;
            fftRe[a] += tr;
            fftIm[a] += ti;
        }
    }
}

void SpectralShifter::unpackSpectrum() noexcept
{
    // X[k] = E[k] + W^k O[k], with E and O the transforms of the even and odd samples.
    auto& [re, im] = analysis[static_cast<size_t> (current)];
    for (int k = 0; k <= halfSize; ++k)
    {
        // Bins 0 and halfSize both read entry 0 and come out as the sum and difference of its real
        // and imaginary parts.
        const auto a = static_cast<size_t> (k % halfSize), b = static_cast<size_t> ((halfSize - k) % halfSize);
        const auto er = 0.5 * (fftRe[a] + fftRe[b]), ei = 0.5 * (fftIm[a] - fftIm[b]);
        const auto orr = 0.5 * (fftIm[a] + fftIm[b]), oi = -0.5 * (fftRe[a] - fftRe[b]);
        const auto wr = splitCos[static_cast<size_t> (k)], wi = splitSin[static_cast<size_t> (k)];
        re[static_cast<size_t> (k)] = er + wr * orr - wi * oi;
        im[static_cast<size_t> (k)] = ei + wr * oi + wi * orr;
    }
}

void SpectralShifter::measurePower() noexcept
{
    const auto& [re, im] = analysis[static_cast<size_t> (current)];
    maxPower = 0.0;
    for (size_t k = 0; k < static_cast<size_t> (bins); ++k)
    {
        power[k] = re[k] * re[k] + im[k] * im[k];
        maxPower = std::max (maxPower, power[k]);
    }
}

void SpectralShifter::pickPeaks() noexcept
{
    // Ignores peaks 100 dB or more below the strongest bin. The fixed floor leaves a silent frame
    // without peaks and keeps shiftSlice from dividing by a zero magnitude.
    const auto floor = std::max (1.0e-20, 1.0e-10 * maxPower);
    peakCount = 0;
    for (int k = 2; k <= bins - 3; ++k)
    {
        const auto p = power[static_cast<size_t> (k)];
        // Equality with a direct neighbour is allowed, so a tone split evenly over two bins is not
        // lost: 1, 1, 5, 5, 1, 1 yields both fives. Peaks are stored in rising order, which
        // shiftSlice needs for its region borders.
        if (p > floor && p > power[static_cast<size_t> (k - 2)] && p > power[static_cast<size_t> (k + 2)]
            && p >= power[static_cast<size_t> (k - 1)] && p >= power[static_cast<size_t> (k + 1)])
            peaks[static_cast<size_t> (peakCount++)] = k;
    }
}

void SpectralShifter::shiftSlice (int voice, int slice) noexcept
{
    if (voice >= voices)
        return;

    auto& [outRe, outIm] = voiceOutput[static_cast<size_t> (voice)][static_cast<size_t> (current)];
    const auto& [lastRe, lastIm] = voiceOutput[static_cast<size_t> (voice)][static_cast<size_t> (1 - current)];
    const auto& [re, im] = analysis[static_cast<size_t> (current)];
    const auto& [prevRe, prevIm] = analysis[static_cast<size_t> (1 - current)];

    // The slices add into one spectrum, so the first one clears it and must run before the others.
    if (slice == 0)
    {
        zero (outRe);
        zero (outIm);
    }

    const auto ratio = voiceRatios[static_cast<size_t> (voice)];
    const auto binsPerRadian = frameSize / (kTwoPi * hop);
    // Integer shares cover each peak once: 10 peaks in 4 slices give 0-1, 2-4, 5-6 and 7-9.
    const auto from = slice * peakCount / slices, to = (slice + 1) * peakCount / slices;

    for (int p = from; p < to; ++p)
    {
        const auto k = peaks[static_cast<size_t> (p)];
        const auto uk = static_cast<size_t> (k);

        // The peak's true frequency, from its phase advance over the hop, or from the curvature of
        // its power when the previous frame had nothing there.
        const auto crossRe = re[uk] * prevRe[uk] + im[uk] * prevIm[uk];
        const auto crossIm = im[uk] * prevRe[uk] - re[uk] * prevIm[uk];
        double measured;
        if (crossRe * crossRe + crossIm * crossIm > 1.0e-30)
        {
            // The cross terms are the current bin times the conjugate of the previous one, so
            // their angle is the phase advance. The centre of bin k advances k quarter turns per
            // hop, hence k % 4; what is left gives the offset. For k = 101 and an advance of 1.8,
            // 0.229 rad times 0.637 gives bin 101.146. The offset stays within 2 bins.
            const auto advance = wrapPhase (std::atan2 (crossIm, crossRe) - (k % 4) * kPi * 0.5);
            measured = k + advance * binsPerRadian;
        }
        else
        {
            const auto a = std::log (power[uk - 1] + 1.0e-30), b = std::log (power[uk] + 1.0e-30), c = std::log (power[uk + 1] + 1.0e-30);
            const auto denominator = a - 2.0 * b + c;
            // The vertex of a parabola through three log powers; a nearly flat top would divide by
            // zero, so it keeps k.
            measured = k + (std::abs (denominator) <= 1.0e-12 ? 0.0 : 0.5 * (a - c) / denominator);
        }

        const auto shifted = measured * ratio;
        const auto n = roundHalfAway (shifted);
        if (n < 1 || n >= topBin)
            continue;

        const auto un = static_cast<size_t> (n);
        const auto lastMagnitude = std::hypot (lastRe[un], lastIm[un]);
        const auto lastPhase = lastMagnitude > kSilence ? std::atan2 (lastIm[un], lastRe[un]) : 0.0;
        // Continues the phase the previous output frame had at the target bin by the shifted
        // frequency's advance over one hop; a silent bin starts from 0.
        const auto phase = std::fmod (lastPhase + kTwoPi * shifted * hop / frameSize, kTwoPi);

        // The rotation that gives the peak its new phase; its region moves rigidly with it.
        const auto magnitude = std::sqrt (power[uk]);
        const auto cr = std::cos (phase), ci = std::sin (phase);
        // This is e^(i phase) times the conjugate of the peak over its magnitude. Its length is 1,
        // so levels are kept and phases turn.
        const auto rr = (cr * re[uk] + ci * im[uk]) / magnitude;
        const auto ri = (ci * re[uk] - cr * im[uk]) / magnitude;

        const auto lo = p == 0 ? 1 : (peaks[static_cast<size_t> (p - 1)] + k) / 2 + 1;
        // Regions meet at the midpoint, which goes to the lower peak: peaks at 100 and 105 split
        // after bin 102. hi is exclusive, so bin halfSize is never moved.
        const auto hi = p == peakCount - 1 ? bins - 1 : (k + peaks[static_cast<size_t> (p + 1)]) / 2 + 1;
        const auto offset = n - k;
        for (int j = std::max (lo, 1 - offset); j < hi && j + offset < topBin; ++j)
        {
            const auto uj = static_cast<size_t> (j), d = static_cast<size_t> (j + offset);
            // Added rather than assigned, since regions moved by different offsets can overlap.
            outRe[d] += re[uj] * rr - im[uj] * ri;
            outIm[d] += re[uj] * ri + im[uj] * rr;
        }
    }
}

void SpectralShifter::combineVoices() noexcept
{
    const auto weight = 1.0 / voices;
    auto& [re, im] = combined;
    zero (re);
    zero (im);
    for (int v = 0; v < voices; ++v)
    {
        const auto& [vr, vi] = voiceOutput[static_cast<size_t> (v)][static_cast<size_t> (current)];
        for (size_t k = 0; k < static_cast<size_t> (bins); ++k)
        {
            re[k] += vr[k] * weight;
            im[k] += vi[k] * weight;
        }
    }
    // The swap must wait until the slices are done and combined: this frame now becomes the
    // previous one, and the next overwrites the older.
    current = 1 - current;
}

void SpectralShifter::repackHalf (int half) noexcept
{
    // Back to the half-size transform of even + i odd samples, conjugated so that the forward
    // stages compute the inverse; written in bit-reversed order for the in-place stages.
    const auto& [re, im] = combined;
    const auto from = half * halfSize / 2, to = from + halfSize / 2;
    for (int k = from; k < to; ++k)
    {
        // k = 0 pairs with bin halfSize, which is why a spectrum holds one bin more than the
        // transform.
        const auto a = static_cast<size_t> (k), b = static_cast<size_t> (halfSize - k);
        const auto er = 0.5 * (re[a] + re[b]), ei = 0.5 * (im[a] - im[b]);
        const auto dr = 0.5 * (re[a] - re[b]), di = 0.5 * (im[a] + im[b]);
        // O = D / W^k = D * conj (W^k)
        const auto wr = splitCos[a], wi = -splitSin[a];
        const auto orr = dr * wr - di * wi, oi = dr * wi + di * wr;
        // Z = E + i O
        const auto zr = er - oi, zi = ei + orr;
        const auto r = static_cast<size_t> (bitReversed[a]);
        fftRe[r] = zr;
        fftIm[r] = -zi;
    }
}

void SpectralShifter::conjugateAndScale() noexcept
{
    const auto scale = 1.0 / halfSize;
    for (size_t j = 0; j < static_cast<size_t> (halfSize); ++j)
    {
        // The second conjugation and the scale complete the inverse. Real parts return to even
        // samples and imaginary parts to odd ones; packHalf has already consumed the old frame.
        frame[2 * j] = fftRe[j] * scale;
        frame[2 * j + 1] = -fftIm[j] * scale;
    }
}

void SpectralShifter::overlapAdd() noexcept
{
    const auto half = frameSize / 2, ring = 2 * frameSize;
    for (int k = 0; k < frameSize; ++k)
    {
        const auto x = frame[static_cast<size_t> ((k + half) % frameSize)] * window[static_cast<size_t> (k)] * overlapGain;
        // The last step starts less than a hop after framePosition was taken, so beginning a hop
        // later avoids slots already read. Writes reach 1.25 frames ahead, within the ring's two.
        auto& slot = outputRing[static_cast<size_t> ((framePosition + hop + k) % ring)];
        slot += static_cast<float> (x);
        if (std::abs (slot) < 1.0e-20f)
            slot = 0.0f;
    }
}
} // namespace tesk
