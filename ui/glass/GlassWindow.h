#pragma once

#include "ui/frame/WindowSlot.h"
#include "ui/glass/LensView.h"

class TeskAudioProcessor;

namespace tesk::ui::glass
{
// The glass window on the left of every page but Play: one lens, centred, in which the editor
// seats the current page's glass view. It draws nothing itself and takes no clicks itself.
class GlassWindow : public frame::WindowSlot
{
public:
    explicit GlassWindow (TeskAudioProcessor& processor);
    ~GlassWindow() override;

    void setMode (int pageIndex, bool hideLens) override;
    bool tick (float elapsedMs) override;
    void repaintLens() override;
    void setCovered (bool isCovered) override;
    void settle() override;

    void resized() override;
    void paint (juce::Graphics&) override {}

    LensView& getLens() noexcept { return lens; }
    bool isCovered() const noexcept { return covered; }
    int getPage() const noexcept { return page; }

private:
    LensView lens;
    bool covered = false;
    int page = 0;
};
} // namespace tesk::ui::glass
