/*
 * Paints buttons, combo boxes, popup menus, labels and sliders for JUCE from gradients, rounded
 * shapes and strokes. Button and combo box bodies go through paintGlassField, or paintAccentPill
 * for a toggled button, while linear and rotary sliders take their knob body from a small image
 * cache and draw tracks, arcs and pointers live over or around it. The accent pair set by
 * setAccentColours feeds the painters, several JUCE colour ids and the cache key, so a new accent
 * reaches the knobs at their next paint. Text set in the glass font goes through glassFont, which
 * asks a process-wide typeface source first.
 */
#include "pavra3/glass/GlassLookAndFeel.h"

#include <atomic>
#include <cmath>

namespace pavra3::glass
{
namespace
{
const juce::Colour fieldTop { 0xFF242933u };
const juce::Colour fieldBottom { 0xFF1B1F26u };
const juce::Colour rim { 0xFF272C35u };
const juce::Colour textBright { 0xFFF2F5F8u };
const juce::Colour textNormal { 0xFFC4CAD3u };
const juce::Colour ink { 0xFF0B0D11u };

// Atomic because it is one value for the whole process, which may be set while another thread
// builds a font. Null means that JUCE's default typeface is used.
std::atomic<TypefaceSource> typefaceSource { nullptr };

// Replaces the colour's own alpha instead of multiplying it. The clamp comes before the cast
// because a uint8 would wrap: 300 would turn into 44, not 255.
juce::Colour withAlphaByte (juce::Colour c, int alpha)
{
    return c.withAlpha (static_cast<juce::uint8> (juce::jlimit (0, 255, alpha)));
}

juce::Colour black (int alpha)
{
    return withAlphaByte (juce::Colours::black, alpha);
}

juce::Colour white (int alpha)
{
    return withAlphaByte (juce::Colours::white, alpha);
}

// Passing true counts focus held by a child, so a slider keeps its ring while its text box is
// being edited.
bool isFocused (const juce::Component& c)
{
    return c.hasKeyboardFocus (true);
}

// Never below 1, so a scaled-down display still gets a knob rendered at full size. The same value
// has to go to getKnobImage and drawImageAtScale, or the knob changes size on screen.
float physicalScale (juce::Graphics& g)
{
    return juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
}

// Vertical gradient, as both ends share cx. stopAt is a proportion of the way from y0 to y1, and a
// negative value means there is no middle stop.
void fillGradient (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour top, juce::Colour bottom, float cx,
                   float y0, float y1, double stopAt = -1.0, juce::Colour stop = {})
{
    juce::ColourGradient gradient (top, cx, y0, bottom, cx, y1, false);
    if (stopAt >= 0.0)
        gradient.addColour (stopAt, stop);
    g.setGradientFill (gradient);
    g.fillRect (r);
}

// Saves the state and, for a disabled widget, paints everything inside a faint layer.
class DisabledLayer
{
public:
    // The layer fades the finished widget as a whole, so shapes that overlap do not shine through
    // one another as they would if each were drawn at 38 percent.
    DisabledLayer (juce::Graphics& graphics, const juce::Component& c) : g (graphics), saved (graphics)
    {
        if (! c.isEnabled())
        {
            g.beginTransparencyLayer (0.38f);
            layered = true;
        }
    }
    // The destructor body runs before the members are destroyed, so the layer is closed first and
    // the saved graphics state restored after it. The two must stay nested in that order.
    ~DisabledLayer()
    {
        if (layered)
            g.endTransparencyLayer();
    }
    // A copy would end the same transparency layer a second time.
    DisabledLayer (const DisabledLayer&) = delete;
    DisabledLayer& operator= (const DisabledLayer&) = delete;

private:
    juce::Graphics& g;
    juce::Graphics::ScopedSaveState saved;
    bool layered = false;
};

// Angles are radians, clockwise from twelve o'clock. The final true starts a new sub-path; without
// it the arc would be joined by a line to the path's default start point.
void strokeArc (juce::Graphics& g, float cx, float cy, float radius, float from, float to, float thickness)
{
    juce::Path arc;
    arc.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
    g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void strokeLine (juce::Graphics& g, juce::Point<float> a, juce::Point<float> b, float thickness)
{
    juce::Path line;
    line.startNewSubPath (a);
    line.lineTo (b);
    g.strokePath (line, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

// Sine for x and minus cosine for y give the same angle convention as strokeArc: 0 is the top and
// pi/2 is the point (cx + radius, cy). Ticks, pointer and dot rely on this to line up with the
// arcs.
juce::Point<float> onCircle (float cx, float cy, float radius, float angle)
{
    return { cx + radius * std::sin (angle), cy - radius * std::cos (angle) };
}

// Turns image pixels back into logical units: an 80 pixel image at scale 2 covers 40 units around
// the centre.
void drawImageAtScale (juce::Graphics& g, const juce::Image& image, juce::Point<float> centre, float scale)
{
    const auto w = static_cast<float> (image.getWidth()) / scale, h = static_cast<float> (image.getHeight()) / scale;
    g.drawImage (image, { centre.x - w / 2, centre.y - h / 2, w, h }, juce::RectanglePlacement::stretchToFit);
}
} // namespace

// Takes effect for fonts built by later glassFont calls; a font already handed out keeps its
// typeface. Passing null returns to the default typeface.
void setTypefaceSource (TypefaceSource source)
{
    typefaceSource = source;
}

// The source is loaded once into a local, so a change from another thread cannot slip in between
// the null test and the call. When the source supplies a face, bold has no effect; a null face
// falls through to the default font, which does honour it.
juce::Font glassFont (float height, bool bold)
{
    if (const auto source = typefaceSource.load())
        if (auto face = source())
            return juce::Font (face).withHeight (height);

    return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain);
}

// Kerning is a proportion of the font height: 0.08 at height 10.5 adds 0.84 units between
// characters.
juce::Font glassFontWithKerning (float height, float kerning, bool bold)
{
    return glassFont (height, bold).withExtraKerningFactor (kerning);
}

// drawLabel and getLabelFont both read the height here, so the value text keeps its size when an
// editor opens over it.
float sliderValueFontHeight (const juce::Slider&)
{
    return 13.5f;
}

// Layers go from back to front: shadow, body, clipped highlights, rim. A pressed field loses its
// shadow and gains a dark inner band at the top, which makes it look sunk. The shadow reaches past
// the bounds, so callers should leave a margin.
void paintGlassField (juce::Graphics& g, juce::Rectangle<float> b, float radius, bool hover, bool down)
{
    const auto x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
    // Limits the corner to a half circle: radius 8 on a field 12 high becomes 6.
    const auto r = juce::jmin (radius, h * 0.5f);
    const auto cx = x + w * 0.5f, bottom = y + h;

    if (! down)
    {
        g.setColour (black (0x42));
        g.fillRoundedRectangle ({ x, y + 1.1f, w, h }, r);
        g.setColour (black (0x1A));
        g.fillRoundedRectangle ({ x - 0.6f, y + 1.4f, w + 1.2f, h + 1.2f }, r + 0.6f);
    }

    juce::Path shape;
    shape.addRoundedRectangle (b, r);

    // Pressed takes priority over hover and turns the shading round: the top becomes darker than
    // the bottom, while a released field is lighter at the top.
    const auto top = down ? fieldBottom.darker (0.1f) : (hover ? fieldTop.brighter (0.07f) : fieldTop);
    const auto low = down ? fieldBottom.darker (0.02f) : fieldBottom.darker (0.1f);
    g.setGradientFill (juce::ColourGradient (top, cx, y, low, cx, bottom, false));
    g.fillPath (shape);

    {
        // The bands below are square-cornered rectangles, and the clip cuts them to the rounded
        // shape. The block ends before the rim is stroked because the rim's outer edge lies 0.1
        // outside the shape and would be trimmed.
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (shape);

        if (down)
        {
            const auto s = juce::jmax (0.0f, h * 0.45f);
            fillGradient (g, { x, y, w, s }, black (0x4C), black (0), cx, y, y + s, 0.45, black (0x1F));
            g.setColour (white (0x0D));
            g.fillRect (juce::Rectangle<float> (x, bottom - 1.2f, w, 1.2f));
        }
        else
        {
            g.setColour (white (hover ? 0x29 : 0x1C));
            g.fillRect (juce::Rectangle<float> (x + 1, y + 0.8f, w - 2, 1));
            const auto s = juce::jmax (0.0f, h * 0.38f);
            fillGradient (g, { x, y, w, s }, white (hover ? 0x12 : 0x0D), white (0), cx, y, y + s);
        }
    }

    g.setColour (withAlphaByte (rim, 0xF2));
    g.drawRoundedRectangle ({ x + 0.4f, y + 0.4f, w - 0.8f, h - 0.8f }, r - 0.4f, 1.0f);
}

// Like paintGlassField, but lit by two accent colours: bright shades the top and rim, a shades the
// bottom and halo. The halo extends 1.8 units beyond b on every side and is drawn pressed or not,
// so b must be inset by at least that much to show it whole.
void paintAccentPill (juce::Graphics& g, juce::Rectangle<float> b, juce::Colour a, juce::Colour bright, float radius, bool down)
{
    const auto x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
    const auto r = juce::jmin (radius, h * 0.5f);
    const auto cx = x + w * 0.5f, bottom = y + h;

    if (! down)
    {
        g.setColour (black (0x38));
        g.fillRoundedRectangle ({ x, y + 1.1f, w, h }, r);
    }

    g.setColour (withAlphaByte (a, 0x38));
    g.fillRoundedRectangle ({ x - 1.8f, y - 1.8f, w + 3.6f, h + 3.6f }, r + 1.8f);

    juce::Path shape;
    shape.addRoundedRectangle (b, r);
    g.setGradientFill (juce::ColourGradient (down ? bright.darker (0.08f) : bright.brighter (0.18f), cx, y,
                                             down ? a.darker (0.25f) : a.darker (0.15f), cx, bottom, false));
    g.fillPath (shape);

    {
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (shape);

        auto s = juce::jmax (0.0f, h * 0.55f);
        fillGradient (g, { x, y, w, s }, white (down ? 0x2E : 0x6B), white (0), cx, y, y + s, 0.38, white (down ? 0x1A : 0x38));

        const auto m = bottom - h * 0.24f;
        fillGradient (g, { x, m, w, bottom - m }, white (0), white (0x2E), cx, m, bottom);

        g.setColour (withAlphaByte (a.darker (0.55f), 0x73));
        g.fillRect (juce::Rectangle<float> (x, bottom - 1.4f, w, 1.4f));

        // Comes after the gloss so that it darkens the gloss as well; drawn earlier, the white
        // bands would lie over it.
        if (down)
        {
            s = juce::jmax (0.0f, h * 0.48f);
            const auto c = a.darker (0.62f);
            fillGradient (g, { x, y, w, s }, withAlphaByte (c, 0x6B), withAlphaByte (c, 0), cx, y, y + s, 0.45, withAlphaByte (c, 0x29));
        }
    }

    g.setColour (withAlphaByte (bright.brighter (0.35f), down ? 0x4C : 0x99));
    g.drawRoundedRectangle ({ x + 0.9f, y + 0.9f, w - 1.8f, h - 1.8f }, r - 0.9f, 1.1f);
}

GlassLookAndFeel::GlassLookAndFeel()
{
    setColour (juce::ResizableWindow::backgroundColourId, juce::Colour (0xFF050608u));
    setColour (juce::Label::textColourId, textNormal);
    setColour (juce::Label::textWhenEditingColourId, textBright);
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0x00000000u));
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000u));
    setColour (juce::Slider::textBoxTextColourId, textBright);
    setColour (juce::TextEditor::backgroundColourId, fieldBottom);
    setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000u));
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0x00000000u));
    setColour (juce::TextEditor::textColourId, textBright);
    setColour (juce::ComboBox::backgroundColourId, fieldBottom);
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0x00000000u));
    setColour (juce::ComboBox::textColourId, textNormal);
    setColour (juce::ComboBox::arrowColourId, juce::Colour (0xFF79818Cu));
    setColour (juce::PopupMenu::backgroundColourId, fieldBottom);
    setColour (juce::PopupMenu::textColourId, textNormal);
    setColour (juce::PopupMenu::headerTextColourId, juce::Colour (0xFF79818Cu));
    // Sets the accent members and the colour ids derived from them, so construction and later
    // accent changes take the same path.
    setAccentColours (juce::Colour (0xFFFF4A2Bu), juce::Colour (0xFFFF7861u));
}

GlassLookAndFeel::~GlassLookAndFeel()
{
    for (auto& entry : knobCache)
        entry.image = {};
}

// The knob cache needs no clearing here, because getKnobImage compares a key made from the accent.
// Components are not repainted, and text boxes made earlier by createSliderTextBox keep the
// outline colour they were given.
void GlassLookAndFeel::setAccentColours (juce::Colour newAccent, juce::Colour newAccentBright)
{
    accent = newAccent;
    accentBright = newAccentBright;
    setColour (juce::PopupMenu::highlightedBackgroundColourId, withAlphaByte (accent, 0xE6));
    setColour (juce::PopupMenu::highlightedTextColourId, ink);
    setColour (juce::TextEditor::highlightColourId, withAlphaByte (accent, 0x59));
    setColour (juce::CaretComponent::caretColourId, accent);
}

// Returns a reference into the cache. A later call may render over that slot, so use the image at
// once or copy it.
const juce::Image& GlassLookAndFeel::getKnobImage (int diameter, float scale)
{
    // Rounding the accent lets close shades share one image, which saves renders while the accent
    // moves gradually. A hue of 0.03 becomes round(0.72) / 24, about 0.042.
    const auto quantise = [] (float v, float steps) { return std::round (v * steps) / steps; };
    const auto key = juce::Colour::fromHSV (quantise (accent.getHue(), 24.0f), quantise (accent.getSaturation(), 16.0f),
                                            quantise (accent.getBrightness(), 16.0f), 1.0f);

    KnobCacheEntry* slot = nullptr;

    // The search goes by diameter alone, so a new accent or scale renders again in the same slot
    // instead of pushing out other sizes. Sliders of equal diameter shown at different scales
    // therefore replace each other's image.
    for (auto& entry : knobCache)
        if (entry.diameter == diameter)
        {
            slot = &entry;
            break;
        }

    if (slot == nullptr)
    {
        // With no slot for this diameter, the least recently used one is given up; on a tie the
        // earliest wins.
        slot = &knobCache[0];
        for (auto& entry : knobCache)
            if (entry.lastUsed < slot->lastUsed)
                slot = &entry;
    }

    // The validity test also covers a slot whose numbers match but which holds no image.
    if (! (slot->diameter == diameter && slot->colourKey == key.getARGB() && juce::approximatelyEqual (slot->scale, scale)
           && slot->image.isValid()))
    {
        slot->diameter = diameter;
        slot->colourKey = key.getARGB();
        slot->scale = scale;
        slot->image = renderKnob (diameter, scale, key);
    }

    // Hits and fresh renders are both stamped, so the counter orders slots by their latest
    // request.
    slot->lastUsed = ++knobCacheClock;
    return slot->image;
}

// Draws in logical units with a margin e for the shadow around the body. For a diameter of 24, e
// is ceil(7.2) = 8 and the side is 40, which at scale 2 gives an 80 pixel image. Requests below 8
// are drawn as 8.
juce::Image GlassLookAndFeel::renderKnob (int requested, float scale, juce::Colour key) const
{
    const auto b = static_cast<float> (juce::jmax (8, requested));
    const auto d = b / 2;
    const auto e = std::ceil (b * 0.3f);
    const auto side = b + 2 * e;
    const auto pixels = juce::jmax (1, static_cast<int> (std::ceil (side * scale)));
    // Cleared to transparent, since the corners around the round shadow are left unpainted and
    // must let the background through.
    juce::Image image (juce::Image::ARGB, pixels, pixels, true, juce::NativeImageType());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));

    const auto o = side / 2;
    const auto t = e * 0.9f + d;
    // The radial gradient ends at distance t, which is also the ellipse's radius, so the shadow
    // reaches zero alpha at its edge. Its centre sits slightly below the knob's, as if lit from
    // above.
    juce::ColourGradient shadow (black (0x7A), o, o + d * 0.11f, black (0), o + t, o + d * 0.11f, true);
    shadow.addColour (0.6, black (0x52));
    shadow.addColour (0.78, black (0x21));
    shadow.addColour (0.91, black (0x0A));
    g.setGradientFill (shadow);
    g.fillEllipse (o - t, o + d * 0.11f - t, 2 * t, 2 * t);

    const juce::Rectangle<float> knob (o - d, o - d, b, b);
    juce::ColourGradient body (fieldTop.brighter (0.1f), o, o - d, fieldBottom.darker (0.16f), o, o + d, false);
    body.addColour (0.52, fieldTop.darker (0.03f));
    g.setGradientFill (body);
    g.fillEllipse (knob);

    {
        const juce::Graphics::ScopedSaveState saved (g);
        juce::Path circle;
        circle.addEllipse (knob);
        g.reduceClipRegion (circle);
        const auto sheen = juce::jmax (0.0f, b * 0.42f);
        fillGradient (g, { o - d, o - d, b, sheen }, white (0x11), white (0), o, o - d, o - d + sheen);
    }

    g.setColour (black (0x1A));
    g.drawEllipse (knob.reduced (d * 0.055f), juce::jmax (1.0f, d * 0.11f));
    g.setColour (withAlphaByte (rim, 0xF2));
    g.drawEllipse ({ o - d + 0.5f, o - d + 0.5f, b - 1, b - 1 }, 1.1f);
    g.setColour (black (0x57));
    strokeArc (g, o, o, d - 0.8f, juce::MathConstants<float>::pi - 1.15f, juce::MathConstants<float>::pi + 1.15f, 1.2f);

    // Keeps a hint of the accent's hue but lifts its brightness into 0.55 to 0.95, so that the
    // edge light stays visible even for a dark accent.
    const auto tint = juce::Colour::fromHSV (key.getHue(), key.getSaturation() * 0.16f,
                                             juce::jlimit (0.0f, 1.0f, key.getBrightness() * 0.4f + 0.55f), 1.0f);
    // Three arcs over the top of the knob, widest and faintest first. Where they overlap they add
    // up, so the light is strongest at the top and fades towards both ends.
    for (const auto& [a, thickness, alpha] : { std::tuple { 1.45f, 1.6f, 0.12f }, std::tuple { 1.15f, 1.3f, 0.3f },
                                              std::tuple { 0.8f, 1.0f, 0.6f } })
    {
        g.setColour (withAlphaByte (tint, juce::roundToInt (alpha * 255.0f)));
        strokeArc (g, o, o, d - 1, -a, a, thickness);
    }

    return image;
}

// The body keeps 2 units clear on each side for the shadow and focus ring. A toggled button
// ignores hover, and its pill starts at 2.6, which leaves the 1.8 unit halo inside the component.
void GlassLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                             bool highlighted, bool down)
{
    const DisabledLayer layer (g, button);
    const auto w = juce::jmax (0.0f, static_cast<float> (button.getWidth()) - 4.0f);
    const auto h = juce::jmax (0.0f, static_cast<float> (button.getHeight()) - 4.0f);
    const auto radius = h * 0.5f;

    if (button.getToggleState())
        paintAccentPill (g, { 2.6f, 2.6f, w - 1.2f, h - 1.2f }, accent, accentBright, radius, down);
    else
        paintGlassField (g, { 2.0f, 2.0f, w, h }, radius, highlighted, down);

    // The ring uses up the margin exactly: on a button 100 wide it runs from 0.6 to 99.4, and its
    // 1.2 stroke touches 0 and 100.
    if (button.hasKeyboardFocus (false))
    {
        g.setColour (withAlphaByte (accent, 0xA6));
        g.drawRoundedRectangle ({ 0.6f, 0.6f, w + 2.8f, h + 2.8f }, radius + 1.4f, 1.2f);
    }
}

juce::Font GlassLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return glassFont (10.5f, true).withExtraKerningFactor (0.08f);
}

void GlassLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool)
{
    // JUCE calls the background and text methods separately, so the text needs a layer of its own
    // to fade with the button.
    const DisabledLayer layer (g, button);
    g.setFont (getTextButtonFont (button, button.getHeight()));
    const auto w = juce::jmax (0, button.getWidth() - 8), h = juce::jmax (0, button.getHeight());

    if (button.getToggleState())
    {
        // A tinted copy one unit lower goes first, and the dark text drawn last covers most of it,
        // leaving a soft lower edge on the bright pill.
        g.setColour (withAlphaByte (accent.darker (0.55f), 0x8C));
        g.drawFittedText (button.getButtonText(), 4, 1, w, h, juce::Justification::centred, 1);
        g.setColour (ink);
    }
    else
    {
        g.setColour (highlighted ? textBright : textNormal);
    }

    g.drawFittedText (button.getButtonText(), 4, 0, w, h, juce::Justification::centred, 1);
}

juce::Font GlassLookAndFeel::getPopupMenuFont()
{
    return glassFont (13.0f, false);
}

void GlassLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
    g.setColour (withAlphaByte (rim, 0xF2));
    g.drawRect (0, 0, width, height);
}

void GlassLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String& name)
{
    g.setFont (getPopupMenuFont().withHeight (11.0f).withExtraKerningFactor (0.08f));
    g.setColour (findColour (juce::PopupMenu::headerTextColourId));
    // The text sits at the bottom of the upper 80 percent of the row: in a row 24 high the box is
    // 19 high, which leaves a gap above the first item.
    g.drawFittedText (name, area.getX() + 12, area.getY(), area.getWidth() - 16, static_cast<int> (static_cast<float> (area.getHeight()) * 0.8f),
                      juce::Justification::bottomLeft, 1);
}

void GlassLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool down, int, int, int, int, juce::ComboBox& box)
{
    const auto w = juce::jmax (0.0f, static_cast<float> (width) - 1.6f), h = juce::jmax (0.0f, static_cast<float> (height) - 1.6f);
    paintGlassField (g, { 0.8f, 0.8f, w, h }, 8.0f, box.isMouseOver(), down);

    if (isFocused (box))
    {
        g.setColour (withAlphaByte (accent, 0xA6));
        g.drawRoundedRectangle ({ 0.8f, 0.8f, w, h }, 8.0f, 1.0f);
    }

    // The arrow is placed from the field's right edge, not from the button rectangle JUCE passes
    // in. For a width of 100 the edge is at 99.2 and the arrow's centre at 85.2.
    const auto cx = w + 0.8f - 14.0f, cy = h * 0.5f + 0.8f + 0.5f;
    juce::Path arrow;
    arrow.startNewSubPath (cx - 4, cy - 2);
    arrow.lineTo (cx, cy + 2.5f);
    arrow.lineTo (cx + 4, cy - 2);
    g.setColour (juce::Colour (0xFF79818Cu));
    g.strokePath (arrow, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::Font GlassLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return glassFont (10.5f, true).withExtraKerningFactor (0.06f);
}

// A label whose parent is a slider is treated as its value text and painted without background or
// outline; others use the base drawing.
void GlassLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    auto* slider = dynamic_cast<juce::Slider*> (label.getParentComponent());

    if (slider == nullptr)
    {
        LookAndFeel_V4::drawLabel (g, label);
        return;
    }

    // The open editor shows the text itself, so painting here would show the old value behind it.
    if (label.isBeingEdited())
        return;

    // The label is a child component and paints outside the slider's DisabledLayer, so it has to
    // dim itself, to 40 percent.
    g.setColour (label.isEnabled() ? textBright : withAlphaByte (textBright, 0x66));
    g.setFont (glassFont (sliderValueFontHeight (*slider), true));
    g.drawFittedText (label.getText(), 0, 0, label.getWidth(), label.getHeight(), label.getJustificationType(), 1);
}

juce::Font GlassLookAndFeel::getLabelFont (juce::Label& label)
{
    if (auto* slider = dynamic_cast<juce::Slider*> (label.getParentComponent()))
        return glassFont (sliderValueFontHeight (*slider), true);

    return label.getFont();
}

void GlassLookAndFeel::drawLinearSlider (juce::Graphics& g, int xi, int yi, int wi, int hi, float position, float,
                                         float, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    if (style != juce::Slider::LinearHorizontal && style != juce::Slider::LinearVertical)
    {
        LookAndFeel_V4::drawLinearSlider (g, xi, yi, wi, hi, position, 0.0f, 0.0f, style, slider);
        return;
    }

    const DisabledLayer layer (g, slider);
    const auto x = static_cast<float> (xi), y = static_cast<float> (yi);
    const auto width = static_cast<float> (wi), height = static_cast<float> (hi);
    const auto horizontal = style == juce::Slider::LinearHorizontal;

    // The track is 5 units thick and stops 4 units short of both ends: 120 wide gives a length of
    // 112. The minimum of 8 keeps the limits used for p in the right order on a tiny slider.
    const auto tw = horizontal ? juce::jmax (8.0f, width - 8.0f) : 5.0f;
    const auto th = horizontal ? 5.0f : juce::jmax (8.0f, height - 8.0f);
    const auto tx = x + (width - tw) * 0.5f, ty = y + (height - th) * 0.5f;

    g.setColour (juce::Colour (0xFF10141Au));
    g.fillRoundedRectangle ({ tx, ty, tw, th }, 2.5f);

    g.setColour (black (0x73));
    g.fillRect (horizontal ? juce::Rectangle<float> (tx + 1.5f, ty, tw - 3, 1.2f) : juce::Rectangle<float> (tx, ty + 1.5f, 1.2f, th - 3));
    g.setColour (white (0x0F));
    g.fillRect (horizontal ? juce::Rectangle<float> (tx + 1.5f, ty + th + 0.4f, tw - 3, 1)
                           : juce::Rectangle<float> (tx + tw + 0.4f, ty + 1.5f, 1, th - 3));

    // Here position is a coordinate along the track, not a proportion. A vertical slider grows
    // upwards, so its fill runs from p down to the track's end.
    const auto p = horizontal ? juce::jlimit (tx, tx + tw, position) : juce::jlimit (ty, ty + th, position);
    const auto fill = horizontal ? juce::Rectangle<float> (tx, ty, juce::jmax (0.0f, p - tx), th)
                                 : juce::Rectangle<float> (tx, p, tw, juce::jmax (0.0f, ty + th - p));

    // The glow is 2 units larger than the fill on every side, so without this test an empty slider
    // would still show a spot of it.
    if ((horizontal ? fill.getWidth() : fill.getHeight()) > 1.0f)
    {
        g.setColour (withAlphaByte (accent, 0x33));
        g.fillRoundedRectangle (fill.expanded (2.0f), 4.5f);
        g.setGradientFill (juce::ColourGradient (accent, fill.getBottomLeft(), accentBright, fill.getTopRight(), false));
        g.fillRoundedRectangle (fill, 2.5f);
    }

    // The knob follows the slider's cross size: 30 gives 20, 18 gives 14, and 16 gives 12, where
    // it meets the fixed size used for anything narrower.
    const auto q = horizontal ? height : width;
    const auto diameter = q >= 16.0f ? juce::jmin (20.0f, q - 4.0f) : 12.0f;
    const auto s = physicalScale (g);
    const auto centre = horizontal ? juce::Point<float> (p, ty + th * 0.5f) : juce::Point<float> (tx + tw * 0.5f, p);
    drawImageAtScale (g, getKnobImage (static_cast<int> (diameter), s), centre, s);

    if (isFocused (slider))
    {
        g.setColour (withAlphaByte (textBright, 0xA6));
        g.drawRoundedRectangle ({ x + 1, y + 1, width - 2, height - 2 }, 4.0f, 1.2f);
    }

    g.setColour (withAlphaByte (textBright, 0xEB));
    const auto half = diameter * 0.21f;
    if (horizontal)
        strokeLine (g, { centre.x, centre.y - half }, { centre.x, centre.y + half }, 1.6f);
    else
        strokeLine (g, { centre.x - half, centre.y }, { centre.x + half, centre.y }, 1.6f);
}

// position is a proportion from 0 to 1, mapped onto the angle range. An area of 80 by 80 gives d =
// 68, r = 29.5 and a knob 39 across. The 4.5 taken off r is half the 9 unit glow stroke, which
// therefore ends exactly at the edge of d.
void GlassLookAndFeel::drawRotarySlider (juce::Graphics& g, int xi, int yi, int wi, int hi, float position,
                                         float startAngle, float endAngle, juce::Slider& slider)
{
    const DisabledLayer layer (g, slider);
    const auto innerW = juce::jmax (0.0f, static_cast<float> (wi) - 12.0f), innerH = juce::jmax (0.0f, static_cast<float> (hi) - 12.0f);
    const auto d = juce::jmin (innerW, innerH);
    const auto left = static_cast<float> (xi) + 6 + (innerW - d) * 0.5f, top = static_cast<float> (yi) + 6 + (innerH - d) * 0.5f;
    const auto cx = left + d / 2, cy = top + d / 2;
    const auto r = d / 2 - 4.5f, knobRadius = r * 0.66f;
    const auto angle = startAngle + (endAngle - startAngle) * position;

    const auto diameter = juce::jmax (10, static_cast<int> (std::nearbyint (2 * knobRadius)));
    const auto s = physicalScale (g);
    drawImageAtScale (g, getKnobImage (diameter, s), { cx, cy }, s);

    if (isFocused (slider))
    {
        g.setColour (withAlphaByte (textBright, 0xA6));
        g.drawEllipse ({ left - 1, top - 1, d + 2, d + 2 }, 1.3f);
    }
    else if (slider.isMouseOverOrDragging())
    {
        g.setColour (withAlphaByte (textBright, 0x40));
        g.drawEllipse ({ left - 1, top - 1, d + 2, d + 2 }, 0.8f);
    }

    // Ticks need a gap of 10.5 between knob and arc, which means r of about 30.9, or an area of
    // roughly 83 units. There are 21 of them, with every fifth stronger, and jmin keeps their
    // outer ends 5 units inside the arc.
    if (r - knobRadius >= 10.5f)
        for (int i = 0; i <= 20; ++i)
        {
            const auto a = startAngle + static_cast<float> (i) * (endAngle - startAngle) / 20.0f;
            g.setColour (withAlphaByte (juce::Colour (0xFF4E555Fu), i % 5 == 0 ? 0x8C : 0x52));
            strokeLine (g, onCircle (cx, cy, knobRadius + 2.5f, a), onCircle (cx, cy, juce::jmin (r - 5, knobRadius + 5.8f), a), 1.0f);
        }

    g.setColour (withAlphaByte (rim, 0xE6));
    strokeArc (g, cx, cy, r, startAngle, endAngle, 1.6f);

    // Near zero the value arc is left out, and the dot drawn below marks the start of the range
    // alone.
    if (position > 0.004f)
    {
        g.setColour (withAlphaByte (accent, 0x29));
        strokeArc (g, cx, cy, r, startAngle, angle, 9.0f);
        g.setGradientFill (juce::ColourGradient (accent, cx - r, cy + r, accentBright, cx + r, cy - r, false));
        strokeArc (g, cx, cy, r, startAngle, angle, 3.0f);
    }

    g.setColour (withAlphaByte (textBright, 0xEB));
    strokeLine (g, onCircle (cx, cy, knobRadius * 0.45f, angle), onCircle (cx, cy, knobRadius * 0.88f, angle), 2.0f);

    const auto dot = onCircle (cx, cy, r, angle);
    g.setColour (withAlphaByte (accentBright, 0x59));
    g.fillEllipse (dot.x - 4.5f, dot.y - 4.5f, 9.0f, 9.0f);
    g.setColour (accentBright);
    g.fillEllipse (dot.x - 2.1f, dot.y - 2.1f, 4.2f, 4.2f);
}

juce::Label* GlassLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* label = LookAndFeel_V4::createSliderTextBox (slider);

    if (label->getJustificationType() != juce::Justification::centred)
    {
        label->setJustificationType (juce::Justification::centred);
        label->repaint();
    }

    // Colours set on the label itself take precedence over those of the look-and-feel. The editing
    // outline is a copy of the current accent and does not follow a later change by itself.
    label->setColour (juce::Label::textColourId, textBright);
    label->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::backgroundWhenEditingColourId, fieldBottom);
    label->setColour (juce::Label::outlineWhenEditingColourId, withAlphaByte (accent, 0x99));
    return label;
}
} // namespace pavra3::glass
