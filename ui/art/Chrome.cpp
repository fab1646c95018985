/*
 * Draws the editor's plates, word keys, tabs and small marks into a caller's Graphics. Sizes are
 * written for scale 1 and multiplied by the scale, while hairlines stay one pixel thick. Plates
 * are drawn from image parts where drawParts succeeds, and otherwise as a flat box, so the
 * controls stay readable without artwork. The larger controls are layered from the small helpers:
 * plate first, then text, then the accent bar or power mark on top. Nothing is kept between calls;
 * all state comes in as arguments.
 */
#include "ui/art/Draw.h"

#include "ui/frame/Palette.h"
#include "ui/type/Faces.h"

namespace tesk::ui::art
{
namespace
{
namespace palette = frame::palette;

// Clamps before converting, because a value such as 1.1 would give 280.5, which does not fit in a
// byte.
juce::uint8 alphaByte (float alpha)
{
    if (alpha <= 0.0f)
        return 0;
    if (alpha >= 1.0f)
        return 255;
    return static_cast<juce::uint8> (roundEven (alpha * 255.0f));
}

// Position and size are rounded separately, so the right edge can differ from its own rounding: x
// 10.4 and width 20.4 end at 30, although 30.8 is nearer 31.
juce::Rectangle<int> roundedRect (juce::Rectangle<float> r)
{
    return { roundEven (r.getX()), roundEven (r.getY()), roundEven (r.getWidth()), roundEven (r.getHeight()) };
}

juce::String plateBase (float plateHeight, float scale)
{
    // Dividing by the scale recovers the height at scale 1: 60 pixels at scale 2 are 30 and take
    // "plain32", 58 are 29 and take "plain28". The lower bound avoids division by zero.
    return plateHeight / juce::jmax (scale, 0.01f) >= 30.0f ? "plain32" : "plain28";
}

void fillFlatPlate (juce::Graphics& g, juce::Rectangle<float> r, float scale)
{
    fillBox (g, r, palette::plainPlate, 4.0f * scale);
}

void fillBar (juce::Graphics& g, float centreX, float centreY, float scale, juce::Colour colour)
{
    const auto w = static_cast<float> (roundAway (16.0f * scale));
    // At least one pixel high, so the bar does not vanish at small scales.
    const auto h = static_cast<float> (juce::jmax (roundAway (2.0f * scale), 1));
    g.setColour (colour);
    g.fillRect (juce::Rectangle<float> (centreX - w / 2, centreY - h / 2, w, h));
}
} // namespace

void fillPlainPlate (juce::Graphics& g, juce::Rectangle<float> r, float scale, float radius1x, float alpha)
{
    const auto radius = scale * radius1x;
    fillBox (g, r, palette::plateShade.withAlpha (alphaByte (alpha)), radius);
    g.setColour (juce::Colours::white.withAlpha (juce::uint8 (0x09)));
    g.fillRect (juce::Rectangle<float> (r.getX() + radius, r.getBottom() - 1.0f, r.getWidth() - 2 * radius, 1.0f));
}

void drawPlainPlate (juce::Graphics& g, juce::Rectangle<float> r, float scale, bool down)
{
    // The fallback plate looks the same up and down; only the image parts show the pressed state.
    if (! drawParts (g, plateBase (r.getHeight(), scale), down ? "_down" : "_up", r))
        fillFlatPlate (g, r, scale);
}

void drawPlateWord (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> r, juce::Colour colour,
                    float scale, float textHeight1x)
{
    g.setColour (colour);
    g.setFont (type::regular (scale * textHeight1x));
    // The last argument turns off the ellipsis for words that do not fit.
    g.drawText (text, roundedRect (r), juce::Justification::centred, false);
}

void drawLitBar (juce::Graphics& g, juce::Rectangle<float> r, float scale, float alpha)
{
    // At scale 2 a bottom edge of 56 puts the bar's centre at 49, and its height of 4 covers 47 to
    // 51.
    fillBar (g, static_cast<float> (roundAway (r.getX() + r.getWidth() / 2)),
             static_cast<float> (roundAway (r.getBottom() - 3.5f * scale)), scale,
             palette::accent.withAlpha (alphaByte (alpha)));
}

void drawPowerMark (juce::Graphics& g, juce::Point<float> c, float scale, juce::Colour colour)
{
    g.setColour (colour);
    const juce::PathStrokeType stroke (1.5f * scale, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path arc;
    const auto radius = 5.5f * scale;
    // Angles run clockwise from the top, so 40 to 320 degrees leaves an 80 degree gap there for
    // the stem. The circle's centre sits half a unit low, and the stem rises one unit above the
    // circle's top.
    arc.addCentredArc (c.x, c.y + 0.5f * scale, radius, radius, 0.0f, juce::degreesToRadians (40.0f),
                       juce::degreesToRadians (320.0f), true);
    g.strokePath (arc, stroke);

    juce::Path stem;
    stem.startNewSubPath (c.x, c.y - 6.0f * scale);
    stem.lineTo (c.x, c.y - 0.5f * scale);
    g.strokePath (stem, stroke);
}

void drawWordKey (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& word, float scale, bool lit,
                  bool hovered, bool down)
{
    drawPlainPlate (g, r, scale, down);
    // A held key moves its word, and the lit bar with it, down by one unit.
    const auto textArea = down ? r.translated (0.0f, scale) : r;
    drawPlateWord (g, word, textArea, lit || hovered ? palette::textBright : palette::text, scale, 13.0f);

    if (lit)
        drawLitBar (g, textArea, scale, 1.0f);
}

void drawWordTabs (juce::Graphics& g, juce::Rectangle<float> r, const juce::StringArray& words, int selected,
                   int hovered, float scale, const std::function<bool (int)>& isSelected,
                   const std::function<bool (int)>& isEnabled, const std::function<int (int)>& powerState,
                   int powerHovered)
{
    const auto s = scale;
    fillPlainPlate (g, r, s, 6.0f, 0.85f);

    // Avoids division by zero for an empty list, which draws the background alone.
    const auto n = juce::jmax (words.size(), 1);
    const auto tw = r.getWidth() / static_cast<float> (n);
    // When given, the callback replaces the selected index, so several tabs can be selected at
    // once.
    const auto sel = [&] (int j) { return isSelected != nullptr ? isSelected (j) : j == selected; };
    const auto font = type::regular (13.0f * s);

    for (int i = 0; i < words.size(); ++i)
    {
        const auto xi = r.getX() + static_cast<float> (i) * tw;
        const auto enabled = isEnabled != nullptr ? isEnabled (i) : true;

        // A divider is drawn only between two unselected tabs; beside a selected one its plate
        // already marks the edge.
        if (i >= 1 && ! sel (i) && ! sel (i - 1))
        {
            g.setColour (palette::textFaint.withAlpha (juce::uint8 (0x73)));
            g.fillRect (juce::Rectangle<float> (static_cast<float> (roundAway (xi)), r.getY() + 9.0f * s, 1.0f,
                                                r.getHeight() - 18.0f * s));
        }

        // Negative means the tab has no power mark, 0 is off and 1 or more is on.
        const auto mark = powerState != nullptr ? powerState (i) : -1;
        g.setFont (font);

        if (sel (i))
        {
            // The plate is inset by 3 units on each side. The floor at zero keeps very narrow tabs
            // from getting a negative size.
            const juce::Rectangle<float> plate (xi + 3 * s, r.getY() + 3 * s, juce::jmax (tw - 6 * s, 0.0f),
                                                juce::jmax (r.getHeight() - 6 * s, 0.0f));
            if (! drawParts (g, plateBase (plate.getHeight(), s), "_up", plate))
                fillFlatPlate (g, plate, s);

            // The plate starts at 3, so 19 more puts the text area at 22 units, the same left edge
            // as in an unselected tab with a mark.
            const auto text = mark >= 0 ? juce::Rectangle<float> (plate.getX() + 19 * s, plate.getY(),
                                                                  juce::jmax (plate.getWidth() - 19 * s, 0.0f), plate.getHeight())
                                        : plate;
            g.setColour (enabled ? palette::textBright : palette::textDim);
            g.drawText (words[i], roundedRect (text), juce::Justification::centred, false);
            // The bar is centred under the text area, not the plate, so it shifts right with the
            // word when there is a mark.
            fillBar (g, static_cast<float> (roundAway (text.getX() + text.getWidth() / 2)),
                     static_cast<float> (roundAway (plate.getBottom() - 3.5f * s)), s, palette::accent);
        }
        else
        {
            const auto text = mark >= 0 ? juce::Rectangle<float> (xi + 22 * s, r.getY(), juce::jmax (tw - 22 * s, 0.0f), r.getHeight())
                                        : juce::Rectangle<float> (xi, r.getY(), tw, r.getHeight());
            g.setColour (! enabled ? palette::textDim : (i == hovered ? palette::textBright : palette::text));
            g.drawText (words[i], roundedRect (text), juce::Justification::centred, false);
        }

        // Drawn last because the selected plate would cover it. Hovering brightens only a mark
        // that is off; one that is on keeps the accent.
        if (mark >= 0)
            drawPowerMark (g, { xi + 16 * s, r.getY() + r.getHeight() / 2 }, s,
                           mark >= 1 ? palette::accent : (i == powerHovered ? palette::textBright : palette::textDim));
    }
}

void drawHoverLine (juce::Graphics& g, juce::Rectangle<float> r, float scale)
{
    g.setColour (palette::textDim.withAlpha (juce::uint8 (0x99)));
    // The line lies 2 units below the given rectangle, so the caller's clip and repaint area must
    // reach beyond it.
    g.fillRect (juce::Rectangle<float> (r.getX() + 6 * scale, r.getBottom() + 2 * scale, r.getWidth() - 12 * scale, 1.0f));
}
} // namespace tesk::ui::art
