/*
 * Splits its area between two glyphs and turns their clicks into steps of -1 and +1 through
 * onStep. The scale arrives through setScaledBounds and is stored for resized to hand on to both
 * glyphs.
 */
#include "ui/frame/PresetRocker.h"

namespace tesk::ui::frame
{
PresetRocker::PresetRocker()
    : previous ("Previous sound", juce::String::fromUTF8 ("\xe2\x80\xb9"), 16.0f),
      next ("Next sound", juce::String::fromUTF8 ("\xe2\x80\xba"), 16.0f)
{
    setTitle ("Previous or next sound");
    setTooltip ("Previous / next sound\nAlso [ and ].");
    previous.setTooltip ("Previous sound\nAlso [.");
    next.setTooltip ("Next sound\nAlso ].");
    setInterceptsMouseClicks (false, true);

    previous.onClick = [this] { if (onStep) onStep (-1); };
    next.onClick = [this] { if (onStep) onStep (1); };
    addAndMakeVisible (previous);
    addAndMakeVisible (next);
}

void PresetRocker::setScaledBounds (juce::Rectangle<int> bounds, float newScale)
{
    scale = newScale;
    setBounds (bounds);
    // setBounds calls resized only when the size changes, so this call passes on a new scale at an
    // unchanged size.
    resized();
}

void PresetRocker::resized()
{
    const auto w = getWidth(), h = getHeight();
    // The right glyph takes the odd pixel: a width of 41 splits into 20 and 21.
    const auto half = w / 2;
    previous.setScaledBounds ({ 0, 0, half, h }, { static_cast<float> (half) * 0.5f, static_cast<float> (h) * 0.5f }, scale);
    next.setScaledBounds ({ half, 0, w - half, h },
                          { static_cast<float> (half) + static_cast<float> (w - half) * 0.5f, static_cast<float> (h) * 0.5f }, scale);
}
} // namespace tesk::ui::frame
