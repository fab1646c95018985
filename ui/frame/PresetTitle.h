#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

namespace tesk::ui::frame
{
// The current sound's name and pack line on the header's plate; a click opens the Library.
class PresetTitle : public juce::Component,
                    public juce::SettableTooltipClient
{
public:
    PresetTitle();

    std::function<void()> onClick;

    // Sets both lines and the accessible description, and repaints.
    void setSound (const juce::String& name, const juce::String& pack);
    const juce::String& getSoundName() const noexcept { return soundName; }
    const juce::String& getPackLine() const noexcept { return packLine; }
    bool isHovered() const noexcept { return hovered; }

    // The underline's width under the name while hovered.
    int underlineWidth() const;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    float designScale() const;

    juce::String soundName { "Init" };
    juce::String packLine;
    bool hovered = false;
};
} // namespace tesk::ui::frame
