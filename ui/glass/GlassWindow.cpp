/*
 * Keeps one square lens centred in the window slot and hands frame ticks, repaints and settling on
 * to it.
 */
#include "ui/glass/GlassWindow.h"

#include <cmath>

namespace tesk::ui::glass
{
GlassWindow::GlassWindow (TeskAudioProcessor& processor) : lens (processor)
{
    setTitle ("Glass");
    setInterceptsMouseClicks (false, true);
    setOpaque (false);
    addAndMakeVisible (lens);
}

GlassWindow::~GlassWindow() = default;

void GlassWindow::setMode (int pageIndex, bool hideLens)
{
    page = pageIndex;
    repaint();
    lens.setVisible (! hideLens);
    // Called directly because the lens follows the parent's width, which can change while this
    // component's own size does not.
    resized();
}

bool GlassWindow::tick (float elapsedMs)
{
    // A hidden lens is not advanced and asks for no repaint.
    return lens.isVisible() && lens.advance (elapsedMs);
}

void GlassWindow::repaintLens()
{
    lens.repaint();
}

void GlassWindow::setCovered (bool isCovered)
{
    covered = isCovered;
}

void GlassWindow::settle()
{
    lens.settle();
}

void GlassWindow::resized()
{
    const auto parentWidth = getParentWidth();
    // A parent 1280 wide gives a lens of 528.
    const auto side = static_cast<int> (std::nearbyint (static_cast<float> (parentWidth) / 1280.0f * 528.0f));
    lens.setBounds ((getWidth() - side) / 2, (getHeight() - side) / 2, side, side);
}
} // namespace tesk::ui::glass
