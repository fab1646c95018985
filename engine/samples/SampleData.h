#pragma once

#include <cmath>
#include <functional>
#include <memory>

#include <juce_audio_basics/juce_audio_basics.h>

namespace tesk
{
inline constexpr int kDefaultRootNote = 60;

// Asked between the steps of a long decode or encode; true stops it. Empty never stops.
using CancelCheck = std::function<bool()>;

// How many frames a long step handles between two looks at its CancelCheck: a few milliseconds'
// work, so that a closing editor is not kept waiting.
inline constexpr int kCancelCheckFrames = 32768;

// One decoded sample as the sample oscillator reads it. Set up by the loader and its caller, then
// never changed once the sample bank has published it.
struct SampleData
{
    // The file's first one or two channels.
    juce::AudioBuffer<float> audio;
    double sampleRate = 48000.0;
    double rootFrequency = 261.6255653005986;
    int rootNote = kDefaultRootNote;
    // Frame positions, the end exclusive; both 0 without a loop.
    int loopStart = 0;
    int loopEnd = 0;

    int frames() const noexcept { return audio.getNumSamples(); }
    int channels() const noexcept { return audio.getNumChannels(); }

    // The note and its frequency always change together.
    void setRootNote (int note) noexcept
    {
        rootNote = juce::jlimit (0, 127, note);
        rootFrequency = 440.0 * std::pow (2.0, (rootNote - 69) / 12.0);
    }
};

using SampleDataPtr = std::unique_ptr<SampleData>;
} // namespace tesk
