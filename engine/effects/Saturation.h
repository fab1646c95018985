#pragma once

#include <array>
#include <memory>

#include <juce_dsp/juce_dsp.h>

#include "engine/effects/Biquad.h"
#include "engine/effects/FxSnapshot.h"
#include "engine/effects/TapeModel.h"

namespace tesk
{
// Rack effect: drive into one of four curves ("Tape", "Tube", "Fold", "Crush"), at the host rate
// in Eco, twice it in Standard and four times in Ultra, then an optional tone shelf above 2 kHz.
class Saturation
{
public:
    enum Type { typeTape = 0, typeTube = 1, typeFold = 2, typeCrush = 3 };

    static constexpr double kToneHz = 2000.0;
    static constexpr double kToneDbPerUnit = 6.0;

    void prepare (double sampleRate, int maxBlock);
    void process (float* left, float* right, int count, const FxSnapshot& fx) noexcept;

    // The memoryless curves, before the output normalisation.
    static float tubeCurve (float x) noexcept;
    static float foldCurve (float x) noexcept;
    static float crushCurve (float x) noexcept;

    std::unique_ptr<juce::dsp::Oversampling<float>> satOversampler2x, satOversampler4x;
    TapeModel tape;
    Biquad::Stereo satTone {};

private:
    struct Law { float drive, norm, mix; bool applyMix; };

    template <typename Curve>
    static void shape (float* x, size_t n, const Law& law, Curve&& curve) noexcept;
    void shapeChannel (int channel, float* x, size_t n, int type, const Law& law) noexcept;

    double rate = 48000.0;
    int lastQuality = -1;
};
} // namespace tesk
