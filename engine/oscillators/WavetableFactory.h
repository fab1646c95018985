#pragma once

#include "engine/oscillators/Wavetable.h"

#include <functional>
#include <vector>

namespace tesk
{
// The built-in tables, held as recipes rather than data: each one computes its frames when an
// oscillator first asks for the table by name, so nothing is shipped as a file.
class WavetableFactory
{
public:
    using FrameFill = std::function<void (float* frame, int frameIndex, int frameCount)>;

    struct Recipe
    {
        const char* name = nullptr; // lives as long as the program
        int frames = 0;
        FrameFill fill;              // writes Wavetable::kFrameSize samples; deterministic
    };

    static constexpr int kRecipeCount = 80;

    // Built once, on first use from any thread, and kept until the program ends.
    static const std::vector<Recipe>& recipes();

    // Exact, case-sensitive comparison.
    static bool contains (const juce::String& name);
    static bool hasRevisedForm (const juce::String& name);

    // An unknown name gives the one-frame default saw.
    static Wavetable makeTable (const juce::String& name, bool allowRevised);

private:
    static std::vector<Recipe> build();
};
} // namespace tesk
