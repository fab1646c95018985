/*
 * Places the strips, the page plate, the glass window and the library from design rectangles times
 * one scale, and paints the chassis behind them from a cached image. resized sets the scale and
 * places the fixed strips; layoutPlate then settles what depends on the page and the library, and
 * setLibraryOpen ends in it too. Painting rebuilds the image only when it is missing or its size
 * or pixel scale no longer fits, so a change to what the chassis shows must clear it first.
 */
#include "ui/frame/TeskFrame.h"

#include <cmath>

#include "ui/art/Store.h"
#include "ui/frame/PagePlate.h"
#include "ui/frame/Palette.h"

namespace tesk::ui::frame
{
TeskFrame::TeskFrame (TeskAudioProcessor& processor, TeskKeyboard& keyboard, juce::Component& tuningTag)
    : header (tuningTag),
      rail (processor),
      sill (processor),
      macroRow (processor),
      keyBed (keyboard),
      octaveCheek (keyboard),
      outCheek (processor)
{
    setTitle ("Tesk");
    setOpaque (true);

    // Later children lie in front, so the rail and the header sit above the other strips.
    for (auto* child : std::initializer_list<juce::Component*> { &sill, &macroRow, &keyBed, &octaveCheek, &outCheek, &rail, &header })
        addAndMakeVisible (child);
}

TeskFrame::~TeskFrame()
{
    chassisCache.image = {};
}

juce::Rectangle<int> TeskFrame::scaled (juce::Rectangle<int> designRect) const
{
    return scaleRect (designRect, {}, scale);
}

void TeskFrame::resized()
{
    // Height plays no part in the scale; children are placed from this value, so it must be set
    // first.
    scale = static_cast<float> (getWidth()) / static_cast<float> (kDesignWidth);
    const auto& l = layout();

    header.setBounds (scaled (l.header));
    rail.setBounds (scaled (l.rail));
    sill.setBounds (scaled (l.sill));
    macroRow.setBounds (scaled (l.macroRow));
    // The key bed takes x and width from keyBedRail but y and height from keyBedArea.
    keyBed.setBounds (scaled (l.keyBedRail.withY (l.keyBedArea.getY()).withHeight (l.keyBedArea.getHeight())));
    octaveCheek.setBounds (scaled (l.octaveCheek));
    outCheek.setBounds (scaled (l.outCheek));

    // A child whose size stays the same after a scale change still places its own children anew.
    for (auto* child : std::initializer_list<juce::Component*> { &sill, &macroRow, &keyBed, &octaveCheek, &outCheek })
        child->resized();

    layoutPlate();
}

void TeskFrame::layoutPlate()
{
    // Without a plate nothing is hidden on a page's behalf.
    const auto hidesLens = plate != nullptr && plate->hidesGlassLens();
    const auto hidesWindow = plate != nullptr && plate->hidesGlassWindow();
    const auto& l = layout();

    if (glassWindow != nullptr)
    {
        glassWindow->setVisible (! hidesWindow && ! libraryOpen);
        glassWindow->setBounds (scaled (hidesLens ? l.glassWindowLow : l.glassWindow));
    }

    // The macro row follows the sill: both go when the library opens or when the page hides the
    // window or the sill.
    const auto showSill = ! hidesWindow && ! libraryOpen && (plate == nullptr || ! plate->hidesSill());
    sill.setVisible (showSill);
    macroRow.setVisible (showSill);

    // The groove under the sill is part of the cached chassis; it goes and comes with the sill.
    if (showSill != grooveShown)
    {
        // The flag must change before the next render, which reads it. The repainted area is
        // widened by 2 to take in the groove's lines beyond its scaled rectangle.
        grooveShown = showSill;
        chassisCache.image = {};
        repaint (scaled (l.sillGroove).expanded (2));
    }

    if (library != nullptr)
        library->setBounds (scaled (l.plate));

    if (plate != nullptr)
        plate->setBounds (scaled (plate->plateBounds (l)));
}

void TeskFrame::setLibraryOpen (bool requested)
{
    // A request to open without a library counts as closed, so the plate isn't hidden with nothing
    // to replace it.
    const auto open = requested && library != nullptr;
    libraryOpen = open;

    if (library != nullptr)
    {
        library->setVisible (open);
        if (open)
            library->toFront (false);
    }

    if (plate != nullptr)
        plate->setVisible (! open);

    // Repeating the same state neither repaints the rail nor raises the counter.
    if (open != rail.dimmed)
    {
        rail.dimmed = open;
        ++railDimChanges;
        rail.repaint();
    }

    // Comes last because it reads libraryOpen to decide what is visible.
    layoutPlate();
}

void TeskFrame::renderChassis (float p)
{
    const auto w = getWidth(), h = getHeight();

    // The layout scale needs no check of its own, since it follows from the width; p is the
    // separate ratio of image pixels to component pixels.
    if (chassisCache.image.isValid() && chassisCache.width == w && chassisCache.height == h
        && juce::approximatelyEqual (chassisCache.scale, p))
        return;

    chassisCache.width = w;
    chassisCache.height = h;
    chassisCache.scale = p;

    // Rounding up keeps the image from falling short of the component: 1001 at p = 1.5 gives 1502
    // pixels. jmax keeps an empty component from asking for a zero-sized image.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, static_cast<int> (std::ceil (static_cast<float> (w) * p))),
                       juce::jmax (1, static_cast<int> (std::ceil (static_cast<float> (h) * p))), true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        // From here on coordinates are component pixels, whatever p is.
        g.addTransform (juce::AffineTransform::scale (p));
        const auto bounds = juce::Rectangle<float> (0.0f, 0.0f, static_cast<float> (w), static_cast<float> (h));

        // When the named picture can't be drawn, a flat fill with seams stands in: a dark row just
        // above each edge and a light one on it.
        if (! art::drawNamed (g, "chassis_static", bounds))
        {
            g.setColour (palette::chassis);
            g.fillRect (bounds);

            for (const auto y : { layout().header.getBottom(), layout().railLastRow + 1, layout().keyBedArea.getY() })
            {
                const auto t = art::roundEven (static_cast<float> (y) * scale);
                g.setColour (palette::seamDark);
                g.fillRect (0, t - 1, w, 1);
                g.setColour (palette::seamLight);
                g.fillRect (0, t, w, 1);
            }
        }

        if (grooveShown)
        {
            const auto& groove = layout().sillGroove;
            const auto x1 = art::roundEven (static_cast<float> (groove.getX()) * scale);
            const auto x2 = art::roundEven (static_cast<float> (groove.getRight()) * scale);
            const auto y = static_cast<float> (art::roundEven (static_cast<float> (groove.getY()) * scale));
            // The dark line grows with the scale but never gets thinner than 1: at scale 2 it is 2
            // high, with the light line of height 1 directly below.
            const auto thickness = juce::jmax (scale, 1.0f);
            const auto width = static_cast<float> (juce::jmax (x2 - x1, 1));
            g.setColour (palette::seamDark);
            g.fillRect (juce::Rectangle<float> (static_cast<float> (x1), y, width, thickness));
            g.setColour (palette::seamLight);
            g.fillRect (juce::Rectangle<float> (static_cast<float> (x1), y + thickness, width, 1.0f));
        }
    }

    chassisCache.image = image;
    ++renders;
}

void TeskFrame::drawChassis (juce::Graphics& g)
{
    // The pixel scale comes from the target context, so drawing to a display of another density
    // renders the image anew.
    renderChassis (art::pixelScale (g));
    art::drawCached (g, chassisCache);
}

void TeskFrame::paint (juce::Graphics& g)
{
    drawChassis (g);
}

void TeskFrame::paintChassis (juce::Graphics& g)
{
    drawChassis (g);
}
} // namespace tesk::ui::frame
