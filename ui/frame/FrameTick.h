#pragma once

#include <array>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include "ui/frame/KeyGlow.h"

namespace tesk
{
struct VoiceSnapshot;
}

// The arithmetic of one editor frame, kept apart from the components so that it reads as
// numbers in and numbers out: the key bed's light from the voices, the opening shimmer, the glow
// smoothing and the output meter's ballistics.
namespace tesk::ui::frame
{
// After this long without a new snapshot the engine has stopped publishing and no voice counts.
inline constexpr float kStaleSnapshotMs = 400.0f;
inline constexpr float kIntroMs = 400.0f;
// Glows closer than this to their target count as arrived, and moves below it draw nothing new.
inline constexpr float kGlowStep = 0.002f;

// How brightly one voice lights its key: the square root of its level, brighter when it is driven.
float voiceGlow (float level, float heat) noexcept;

// Adds the voices of one snapshot to the key targets (each key keeps its brightest voice) and
// appends one tile per counted voice. A voice between two pitches (its own and the other end of
// its glide) shares its glow between the two keys by how far the pitch has moved.
void addVoiceTargets (const VoiceSnapshot& slot, std::array<float, KeyGlow::kKeys>& targets,
                      juce::Array<KeyGlow::Tile>& tiles);

// The opening shimmer's strength at a time since the editor opened: a half sine over 400 ms.
float introShimmer (float introMs) noexcept;

// One frame of a key's glow toward its target: fast up (25 ms), slow down (90 ms).
float smoothGlow (float glow, float target, float elapsedMs) noexcept;

// Steps 3 to 6 of a frame for the key bed: reads the snapshot (null when there is none), moves
// the glows, follows the held keys and marks what must be redrawn. True when the bed must repaint.
bool advanceKeyGlow (KeyGlow& glow, const VoiceSnapshot* slot, const juce::MidiKeyboardState& keys, float elapsedMs);

// The output meter: a level with a 10 ms attack and a 300 ms release, and a peak mark that holds
// for a second and then falls by 1/1500 per ms, never below the level. Heights are in 88ths.
struct MeterBallistics
{
    float level = 0.0f;
    float peak = 0.0f;
    float holdMs = 0.0f;

    static constexpr int kSteps = 88;
    int levelSteps() const noexcept;
    int peakSteps() const noexcept;
};

MeterBallistics advanceMeter (MeterBallistics meter, float outputPeakDb, float elapsedMs) noexcept;

// The meter's strip in the out cheek's pixels, for an editor of the given width; clipped to the
// cheek, so empty when the cheek is.
juce::Rectangle<int> meterRepaintArea (int editorWidth, juce::Rectangle<int> cheekBounds);

// The elapsed time a display refresh reports: 16.7 ms for the first, else the time since the
// last advanced frame, within 0 to 100 ms.
float refreshElapsedMs (double nowSeconds, double lastAdvanceSeconds) noexcept;
} // namespace tesk::ui::frame
