#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace tesk
{
// Phase-vocoder pitch shifter with peak locking, for the current shimmer. One analysis-synthesis
// frame per hop; the frame's work is cut into `stepCount` bounded steps run at evenly spaced
// samples of the hop, so no sample pays for a whole transform. Latency: frameSize + hop samples.
class SpectralShifter
{
public:
    static constexpr int kMaxVoices = 2;

    void prepare (double sampleRate);
    void reset() noexcept;
    void setVoices (double ratio0, double ratio1, int count, double detune) noexcept;

    // One sample through: the shifted output that is due, then the input stored, then whatever step
    // of the frame this sample is scheduled for.
    float process (float input) noexcept;

    // Runs step `index` (0 to stepCount - 1) of the current frame.
    void step (int index) noexcept;

    int frameSize = 0, hop = 0, halfSize = 0, bins = 0, topBin = 0, slices = 4, stepCount = 0, stepSpacing = 1;
    int log2Half = 0;
    double detuneCents = 0.0;
    int voices = 1;
    std::array<double, kMaxVoices> ratios { 2.0, 2.0 };
    std::array<double, kMaxVoices> voiceRatios { 2.0, 2.0 };
    double clock = 0.0;

private:
    using Spectrum = std::array<std::vector<double>, 2>; // real and imaginary parts of `bins` points

    void windowFrame() noexcept;
    void packHalf (int half) noexcept;
    void butterflies (int stage) noexcept;
    void unpackSpectrum() noexcept;
    void measurePower() noexcept;
    void pickPeaks() noexcept;
    void shiftSlice (int voice, int slice) noexcept;
    void combineVoices() noexcept;
    void repackHalf (int half) noexcept;
    void conjugateAndScale() noexcept;
    void overlapAdd() noexcept;

    double sampleRate = 48000.0;
    std::vector<float> inputRing, outputRing;
    int inputPosition = 0, outputPosition = 0, framePosition = 0;
    int hopCount = 0, sliceIndex = 0;

    std::vector<double> window;
    double overlapGain = 0.0;
    std::vector<double> frame;             // the windowed, rotated frame, then the synthesised one
    std::vector<double> fftRe, fftIm;      // the half-size complex transform, in place
    std::vector<double> twiddleCos, twiddleSin;  // e^(-2 pi i j / halfSize)
    std::vector<double> splitCos, splitSin;      // e^(-2 pi i k / frameSize), k up to halfSize
    std::vector<std::int32_t> bitReversed;

    std::array<Spectrum, 2> analysis;      // current and previous frame, swapped by `current`
    int current = 0;
    std::array<std::array<Spectrum, 2>, kMaxVoices> voiceOutput; // per voice, current and previous
    Spectrum combined;
    std::vector<double> power;
    double maxPower = 0.0;
    std::vector<std::int32_t> peaks;
    int peakCount = 0;
};
} // namespace tesk
