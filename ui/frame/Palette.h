#pragma once

#include <juce_graphics/juce_graphics.h>

// The fixed colours every part of the editor shares.
namespace tesk::ui::frame::palette
{
inline const juce::Colour accent { 0xFFE8402Cu };
inline const juce::Colour accentDim = accent.withMultipliedBrightness (0.58f);
inline const juce::Colour accentSoft { 0xFFFFEDE9u };
inline const juce::Colour chassis { 0xFF141519u };
inline const juce::Colour seamDark { 0xFF08090Bu };
inline const juce::Colour seamLight { 0xFF24262Cu };
inline const juce::Colour plateShade { 0xFF07080Au };
inline const juce::Colour plainPlate { 0xFF34363Bu };
inline const juce::Colour textBright { 0xFFF2F5F8u };
inline const juce::Colour text { 0xFFC4CAD3u };
inline const juce::Colour textDim { 0xFF828A96u };
inline const juce::Colour textFaint { 0xFF5A616Cu };
inline const juce::Colour steel { 0xFFB4C3D2u };
inline const juce::Colour ember { 0xFF8E1A0Cu };
inline const juce::Colour panelDeep { 0xFF0B0D11u };
// Words printed on the ivory keys: dark enough to read at a glance on the lit and the shaded ivory.
inline const juce::Colour ivoryInk { 0xFF47433Du };
} // namespace tesk::ui::frame::palette
