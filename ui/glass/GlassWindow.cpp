#include "ui/glass/GlassWindow.h"

#include "ui/frame/Palette.h"

namespace tesk::ui::glass
{
namespace palette = frame::palette;

LensView::LensView (TeskAudioProcessor& processorToShow) : processor (processorToShow)
{
    setInterceptsMouseClicks (false, false);
}

void LensView::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    const auto s = b.getWidth() / 584.0f;

    if (covered || lensHidden || b.isEmpty())
        return;

    // A faint measuring grid under the glass: the picture a page's view draws over.
    g.setColour (palette::steel.withAlpha (0.05f));
    for (int i = 1; i < 8; ++i)
    {
        const auto x = b.getX() + b.getWidth() * static_cast<float> (i) / 8.0f;
        const auto y = b.getY() + b.getHeight() * static_cast<float> (i) / 8.0f;
        g.drawVerticalLine (juce::roundToInt (x), b.getY(), b.getBottom());
        g.drawHorizontalLine (juce::roundToInt (y), b.getX(), b.getRight());
    }

    g.setColour (palette::steel.withAlpha (0.10f));
    g.drawHorizontalLine (juce::roundToInt (b.getCentreY()), b.getX() + 12.0f * s, b.getRight() - 12.0f * s);
}

GlassWindow::GlassWindow (std::unique_ptr<LensView> lensToOwn) : lens (std::move (lensToOwn))
{
    setTitle ("Glass");
    setInterceptsMouseClicks (false, true);
    setOpaque (false);
    lens->setVisible (true);
    addAndMakeVisible (*lens);
}

GlassWindow::~GlassWindow()
{
    // A seated view belongs to its page: take it off the lens, never delete it.
    if (hostedView != nullptr)
        lens->removeChildComponent (hostedView);
    hostedView = nullptr;
}

void GlassWindow::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    const auto s = b.getWidth() / 608.0f;
    const auto r = 14.0f * s;

    g.setColour (palette::seamDark.withAlpha (0.85f));
    g.fillRoundedRectangle (b, r);

    juce::ColourGradient pane (palette::panelDeep.brighter (0.06f), b.getX(), b.getY(),
                               palette::plateShade, b.getX(), b.getBottom(), false);
    g.setGradientFill (pane);
    g.fillRoundedRectangle (b.reduced (2.0f * s), r - 2.0f * s);

    // The glass: a soft sheen across the top and a thin lit rim.
    juce::ColourGradient sheen (juce::Colours::white.withAlpha (0.07f), b.getX(), b.getY(),
                                juce::Colours::white.withAlpha (0.0f), b.getX(), b.getY() + b.getHeight() * 0.35f, false);
    g.setGradientFill (sheen);
    g.fillRoundedRectangle (b.reduced (2.0f * s), r - 2.0f * s);

    g.setColour (palette::seamLight.brighter (0.25f).withAlpha (0.9f));
    g.drawRoundedRectangle (b.reduced (1.0f * s), r - 1.0f * s, juce::jmax (1.0f, 1.0f * s));
}

void GlassWindow::resized()
{
    const auto s = static_cast<float> (getWidth()) / 608.0f;
    lens->setBounds (getLocalBounds().reduced (juce::roundToInt (12.0f * s)));

    if (hostedView != nullptr)
        hostedView->setBounds (lens->getLocalBounds());
}

void GlassWindow::setMode (int pageIndex, bool hideLens)
{
    page = pageIndex;
    if (lens->lensHidden != hideLens)
    {
        lens->lensHidden = hideLens;
        lens->repaint();
    }
}

void GlassWindow::setCovered (bool isCovered)
{
    if (covered == isCovered)
        return;

    covered = isCovered;
    lens->covered = isCovered;
    lens->repaint();
}
} // namespace tesk::ui::glass
