#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

class TeskAudioProcessor;

namespace tesk::ui::glass
{
// The live lens inside the glass window: it draws the sound's picture and seats the glass view of
// the current page over it.
class LensView : public juce::Component
{
public:
    explicit LensView (TeskAudioProcessor& processor);

    void paint (juce::Graphics& g) override;

    // Set by the glass window: the current page asks for the bare lens, or the Library covers it.
    bool lensHidden = false;
    bool covered = false;

private:
    TeskAudioProcessor& processor;
};

// The dark glass pane over the left of the plate, holding the lens. It takes no clicks itself; the
// editor owns it and seats page views in its lens, which it never deletes.
class GlassWindow : public juce::Component
{
public:
    explicit GlassWindow (std::unique_ptr<LensView> lensToOwn);
    ~GlassWindow() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The page shown and whether it wants the live lens drawing hidden.
    void setMode (int pageIndex, bool hideLens);
    // The Library lies over the plate: the lens stops drawing.
    void setCovered (bool isCovered);

    LensView& getLens() noexcept { return *lens; }
    int getPage() const noexcept { return page; }
    bool isCovered() const noexcept { return covered; }

    // The page view seated in the lens, owned by its page.
    juce::Component* hostedView = nullptr;

private:
    std::unique_ptr<LensView> lens;
    int page = 0;
    bool covered = false;
};
} // namespace tesk::ui::glass
