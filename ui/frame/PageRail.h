#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "pavra3/ui/TooltipAnchor.h"
#include "ui/frame/PageId.h"

class TeskAudioProcessor;

namespace tesk::ui::frame
{
// The eight page tabs under the header. A click asks the editor for the page; hovering a tab
// shows a card with a summary of that page, built when asked.
class PageRail : public juce::Component,
                 public juce::TooltipClient,
                 public pavra3::ui::TooltipAnchor
{
public:
    explicit PageRail (TeskAudioProcessor& processor);

    std::function<void (PageId)> onPage;

    // Written by the editor's page switch and by the frame while the Library is open.
    int selected = 0;
    bool dimmed = false;

    int getHovered() const noexcept { return hovered; }

    static const juce::StringArray& pageNames();

    // The band the eight tabs share, in the rail's pixels.
    juce::Rectangle<int> tabStrip() const;
    int pageAt (juce::Point<int> position) const;
    // One tab's share of the strip, in the rail's pixels.
    juce::Rectangle<int> tabBounds (int page) const;

    juce::String getTooltip() override;
    // The hovered tab, so that its card sits beside it.
    juce::Rectangle<int> getTooltipAnchor() override;

    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;

private:
    void setHovered (int index);

    TeskAudioProcessor* processor;
    int hovered = -1;
};
} // namespace tesk::ui::frame
