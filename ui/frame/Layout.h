#pragma once

#include <juce_graphics/juce_graphics.h>

namespace juce
{
class AudioProcessorValueTreeState;
}

// The editor is designed once in 1280 x 860 design pixels and scaled as a whole; this is the one
// table of where things sit in that space.
namespace tesk::ui::frame
{
inline constexpr int kDesignWidth = 1280;
inline constexpr int kDesignHeight = 860;

struct Layout
{
    juce::Rectangle<int> header, rail, plate, keyBedArea;
    juce::Rectangle<int> wordmark, wordmarkDivider, productWord;
    juce::Rectangle<int> presetPlate, presetRocker, presetName, presetPack;
    juce::Rectangle<int> saveKey, tuningTag, libraryKey, optionsKey;
    int railLastRow = 0;
    juce::Rectangle<int> glassWindow, plateBase, sillGroove, sill, macroRow, glassWindowLow;
    juce::Rectangle<int> voiceModeSelector, chordGlideKey, cleanLegatoKey;
    // The keys' status lines, under them inside the sill.
    juce::Rectangle<int> chordGlideCaption, cleanLegatoCaption;
    juce::Rectangle<int> glideGroove, glideKnob, glideValue, glideCaption;
    juce::Rectangle<int> keyBedRail, keyboard, keyBedFoot;
    juce::Rectangle<int> octaveCheek, octaveCaption;
    juce::Rectangle<int> outCheek, outKnob, outValue, outCaption;
};

// The process's one layout table, built on first use.
const Layout& layout();

// A design rectangle in the pixels of the component whose design rectangle is origin. Edges are
// rounded rather than sizes, so rectangles that touch in design pixels touch at every scale; a
// positive design size never shrinks below one pixel.
juce::Rectangle<int> scaleRect (juce::Rectangle<int> r, juce::Rectangle<int> origin, float scale);
} // namespace tesk::ui::frame

namespace tesk::ui
{
// A parameter's current value in its own range, or 0 when the tree has no such parameter.
float parameterValue (const juce::AudioProcessorValueTreeState& state, const juce::String& parameterId);
} // namespace tesk::ui
