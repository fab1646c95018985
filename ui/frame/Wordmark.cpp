/*
 * Decodes an embedded PNG once and draws it fitted into a box. On the software renderer the draw
 * picks a pre-halved copy by its height in device pixels; on other renderers, or when no smaller
 * copy is tall enough, it scales the full image. Image and copies are function-local statics,
 * built on first use and shared by later calls.
 */
#include "ui/frame/Wordmark.h"

#include <atomic>

#include <TeskWordmark.h>

#include "ui/art/Draw.h"

namespace tesk::ui::frame
{
namespace
{
constexpr int kMaxLevels = 8;

// Set at the end of the chain's construction, so wordmarkLevelsBuilt() can answer without
// triggering the build itself.
std::atomic<bool> levelsBuilt { false };

juce::Image halve (const juce::Image& source)
{
    // Rounds up, so an odd edge keeps its last row or column: 5 pixels become 3.
    const auto w = (source.getWidth() + 1) / 2, h = (source.getHeight() + 1) / 2;
    juce::Image out (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    const juce::Image::BitmapData from (source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData to (out, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            juce::uint32 sum[4] {};
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                {
                    const auto sx = 2 * x + dx, sy = 2 * y + dy;
                    // Samples past an odd edge add nothing, yet the divisor stays four, so a lone
                    // edge column of alpha 255 becomes (510 + 2) / 4 = 128.
                    if (sx >= source.getWidth() || sy >= source.getHeight())
                        continue;
                    const auto* p = reinterpret_cast<const juce::PixelARGB*> (from.getPixelPointer (sx, sy));
                    sum[0] += p->getAlpha();
                    sum[1] += p->getRed();
                    sum[2] += p->getGreen();
                    sum[3] += p->getBlue();
                }
            auto* q = reinterpret_cast<juce::PixelARGB*> (to.getPixelPointer (x, y));
            q->setARGB (static_cast<juce::uint8> ((sum[0] + 2) / 4), static_cast<juce::uint8> ((sum[1] + 2) / 4),
                        static_cast<juce::uint8> ((sum[2] + 2) / 4), static_cast<juce::uint8> ((sum[3] + 2) / 4));
        }

    return out;
}

bool isSoftwareContext (juce::Graphics& g)
{
    return dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext()) != nullptr;
}
} // namespace

const juce::Image& wordmark()
{
    static const juce::Image mark = []
    {
        const auto decoded = juce::ImageFileFormat::loadFrom (TeskWordmark::tesk_wordmark_png,
                                                              static_cast<size_t> (TeskWordmark::tesk_wordmark_pngSize));
        // halve() reads the pixels as PixelARGB, so the image has to be in ARGB layout before it
        // enters the chain.
        return decoded.isValid() ? juce::SoftwareImageType().convert (decoded).convertedToFormat (juce::Image::ARGB) : juce::Image();
    }();
    return mark;
}

const juce::Array<juce::Image>& wordmarkLevels()
{
    static const juce::Array<juce::Image> levels = []
    {
        juce::Array<juce::Image> chain;
        if (wordmark().isValid())
        {
            chain.add (wordmark());
            // A mark 100 pixels high gives 100, 50, 25, 13, 7, 4 and 2, where the height test ends
            // the chain.
            while (chain.size() < kMaxLevels && chain.getLast().getHeight() >= 4)
                chain.add (halve (chain.getLast()));
        }
        levelsBuilt = true;
        return chain;
    }();
    return levels;
}

bool wordmarkLevelsBuilt()
{
    return levelsBuilt;
}

int wordmarkLevelFor (float devicePixelHeight)
{
    const auto& levels = wordmarkLevels();
    if (levels.isEmpty())
        return 0;

    // The small allowance absorbs rounding: 50.0005 still selects the 50 pixel copy of a mark 100
    // high.
    const auto p = devicePixelHeight - 0.001f;
    const auto fullHeight = static_cast<float> (levels.getFirst().getHeight());
    auto level = levels.size() - 1;

    // Climbs from the smallest copy until one covers the target. For a mark 100 high and a target
    // of 30, level 2 (25) is too short, so level 1 (50) is taken.
    while (level > 0 && p > fullHeight / static_cast<float> (1 << level))
        --level;

    return level;
}

void drawWordmark (juce::Graphics& g, juce::Rectangle<float> box)
{
    const auto& mark = wordmark();

    if (! mark.isValid() || box.isEmpty())
        return;

    const auto iw = static_cast<float> (mark.getWidth()), ih = static_cast<float> (mark.getHeight());
    const auto factor = juce::jmin (box.getHeight() / ih, box.getWidth() / iw);
    const juce::Rectangle<float> fitted (box.getX(), box.getCentreY() - ih * factor / 2, iw * factor, ih * factor);
    const auto toFitted = juce::AffineTransform::scale (factor).translated (fitted.getPosition());

    const juce::Graphics::ScopedSaveState saved (g);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.setOpacity (1.0f);

    if (isSoftwareContext (g))
    {
        const auto level = wordmarkLevelFor (art::pixelScale (g) * fitted.getHeight());
        if (level >= 1)
        {
            // One pixel of the copy spans 1 << level pixels of the mark, so this scale brings the
            // copy into the mark's coordinates before toFitted places it.
            g.drawImageTransformed (wordmarkLevels()[level],
                                    juce::AffineTransform::scale (static_cast<float> (1 << level)).followedBy (toFitted));
            return;
        }
    }

    g.drawImageTransformed (mark, toFitted);
}
} // namespace tesk::ui::frame
