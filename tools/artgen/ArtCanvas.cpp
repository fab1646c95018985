/*
 * Turns paint callbacks that work in design pixels into PNG files and gathers layout data per
 * picture for one JSON file. For each resolution, picture passes the image from render to
 * writePng, then records the design size. A failed write is counted and the run goes on. Call
 * finish last: it writes out the contracts gathered so far and reports failures from the
 * constructor onwards.
 */
#include "ArtCanvas.h"

#include <cmath>

namespace tesk::artgen
{
ArtFolder::ArtFolder (juce::File folderToUse) : folder (std::move (folderToUse))
{
    if (! folder.createDirectory())
        ++failures;
}

juce::Image render (juce::Point<float> designSize, float scale, const Painter& paint)
{
    const auto w = juce::jmax (1, juce::roundToInt (designSize.x * scale));
    const auto h = juce::jmax (1, juce::roundToInt (designSize.y * scale));
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    // Scales by the rounded pixel size, not by scale itself, so the drawing meets the image edges:
    // 28 by 112 at 3.6 becomes 101 by 403 pixels, scaled by 101/28 and 403/112. Neither design
    // side may be zero.
    g.addTransform (juce::AffineTransform::scale (static_cast<float> (w) / designSize.x, static_cast<float> (h) / designSize.y));
    paint (g, { 0.0f, 0.0f, designSize.x, designSize.y });
    return image;
}

void ArtFolder::picture (const juce::String& name, juce::Point<float> designSize,
                         std::initializer_list<Resolution> resolutions, const Painter& paint)
{
    for (const auto& resolution : resolutions)
        writePng (name + resolution.suffix + ".png", render (designSize, resolution.scale, paint));

    sizeContract (name, designSize);
}

void ArtFolder::writePng (const juce::String& fileName, const juce::Image& image)
{
    const auto file = folder.getChildFile (fileName);
    // FileOutputStream appends to an existing file, so without this the new PNG would land behind
    // the old one's bytes.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;

    if (! out.openedOk() || ! png.writeImageToStream (image, out))
    {
        ++failures;
        std::fprintf (stderr, "artgen: could not write %s\n", file.getFullPathName().toRawUTF8());
    }
}

// Creates the object on first use; later calls with the same name return that same object, so keys
// add up.
juce::DynamicObject& ArtFolder::contract (const juce::String& name)
{
    if (auto* existing = contracts->getProperty (name).getDynamicObject())
        return *existing;

    contracts->setProperty (name, new juce::DynamicObject());
    return *contracts->getProperty (name).getDynamicObject();
}

void ArtFolder::sizeContract (const juce::String& name, juce::Point<float> designSize)
{
    contract (name).setProperty ("size_1x", juce::Array<juce::var> { designSize.x, designSize.y });
}

bool ArtFolder::finish()
{
    juce::DynamicObject::Ptr top (new juce::DynamicObject());
    top->setProperty ("_about", "Layout contracts of the editor's art, in design pixels (1x).");
    top->setProperty ("assets", juce::var (contracts.get()));

    if (! folder.getChildFile ("contracts.json").replaceWithText (juce::JSON::toString (juce::var (top.get()))))
        ++failures;

    if (! folder.getChildFile ("tesk-art-version.txt").replaceWithText ("1.1.7\n"))
        ++failures;

    return ok();
}

juce::Path roundedPath (juce::Rectangle<float> r, float radius)
{
    juce::Path p;
    p.addRoundedRectangle (r, radius);
    return p;
}

// The gradient follows the top and bottom of span, not the bounds of shape; the width of span has
// no effect.
void fillVertical (juce::Graphics& g, const juce::Path& shape, juce::Rectangle<float> span, juce::Colour top, juce::Colour bottom)
{
    g.setGradientFill (juce::ColourGradient (top, 0.0f, span.getY(), bottom, 0.0f, span.getBottom(), false));
    g.fillPath (shape);
}

void softShadow (juce::Graphics& g, juce::Rectangle<float> r, float radius, float spread, juce::Colour colour)
{
    // Stacked rounded rectangles of falling alpha: a cheap, smooth penumbra that scales cleanly.
    constexpr int steps = 8;

    // Widest layer first, so alpha builds up towards r: the outermost has 0.04 of the colour's
    // alpha, the innermost about 0.42.
    for (int i = steps; i >= 1; --i)
    {
        const auto t = static_cast<float> (i) / steps;
        g.setColour (colour.withMultipliedAlpha ((1.0f - t) * (1.0f - t) * 0.5f + 0.04f));
        g.fillRoundedRectangle (r.expanded (spread * t), radius + spread * t);
    }
}

void lightLobe (juce::Image& image, float scale, juce::Point<float> centre, juce::Point<float> sigma, float peak)
{
    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto dx = ((static_cast<float> (x) + 0.5f) / scale - centre.x) / sigma.x;
            const auto dy = ((static_cast<float> (y) + 0.5f) / scale - centre.y) / sigma.y;
            const auto v = peak * std::exp (-0.5f * (dx * dx + dy * dy));
            const auto old = data.getPixelColour (x, y);
            // Adds to the red already there, so lobes stack, and clamps at 255. The pixel is
            // written back as opaque grey.
            const auto grey = static_cast<juce::uint8> (juce::jlimit (0, 255, static_cast<int> (old.getRed()) + juce::roundToInt (v * 255.0f)));
            data.setPixelColour (x, y, juce::Colour (grey, grey, grey, juce::uint8 (255)));
        }
}
} // namespace tesk::artgen
