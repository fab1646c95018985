#pragma once

namespace tesk
{
constexpr int kMaxUnison = 16;

// What the voice hands an oscillator for one sub-block; each engine reads its own fields.
struct OscillatorSettings
{
    int voices = 1;
    float detune = 12.0f;
    int curve = 0;
    float spread = 0.6f;
    float blend = 0.7f;
    int spreadMode = 0;
    int stack = 0;
    float level = 0.75f;
    float phase = 0.0f;
    float tablePosition = 0.0f;
    int warpMode = 0;
    float warpAmount = 0.0f;
    bool linearRead = false;
    float shape = 0.0f;
    float pulseWidth = 0.5f;
    float syncSemitones = 0.0f;
    float start = 0.0f;
    bool reverse = false;
    int loopMode = 0;
    float crossfade = 0.1f;
};

struct SubSettings
{
    float level = 0.6f;
    int wave = 0;
    int octave = 1;
};

struct NoiseSettings
{
    float level = 0.4f;
    float colour = 0.0f;
    int filterType = 0;
    float filterFrequency = 20000.0f;
    bool keytrack = false;
};
} // namespace tesk
