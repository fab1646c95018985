#pragma once

#include "ui/frame/HeaderKey.h"
#include "ui/frame/PresetRocker.h"
#include "ui/frame/PresetTitle.h"

namespace tesk::ui::frame
{
// The bar across the top: wordmark and product word, the preset plate with its title and rocker,
// the tuning tag, and the Save, Library and Options keys. Presses are the editor's callbacks.
class HeaderBar : public juce::Component
{
public:
    // The tuning tag stays the editor's; the bar only shows and places it.
    explicit HeaderBar (juce::Component& tuningTag);

    void paint (juce::Graphics& g) override;
    void resized() override;

    float getScale() const noexcept { return scale; }

    // Where the product word is drawn, in the bar's pixels.
    juce::Rectangle<int> productWordBounds() const;
    static juce::Font productWordFont (float scale);
    static constexpr const char* kProductWord = "TESK";

    PresetRocker rocker;
    PresetTitle title;
    HeaderKey save { "Save", HeaderKey::word };
    HeaderKey library { "Library", HeaderKey::word };
    HeaderKey options { "Options", HeaderKey::glyph };
    juce::Component* tuningTag = nullptr;

private:
    juce::Rectangle<int> scaled (juce::Rectangle<int> designRect) const;

    float scale = 1.0f;
};
} // namespace tesk::ui::frame
