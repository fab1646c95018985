/*
 * Draws the editor's scroll bars, buttons, combo boxes, labels and rotary knobs, mostly as vector
 * shapes. Buttons and knobs first reduce pointer input to a small state number, which a property
 * on the component can override, and pick colours and opacities from it. A knob's body is a
 * picture from the art store, decoded once and cached by size in a static shared by every look and
 * feel; if it cannot be loaded, the knob is drawn without it. That cache has no lock, so painting
 * has to stay on one thread.
 */
#include "ui/TeskLookAndFeel.h"

#include <cmath>
#include <map>

#include "ui/art/Store.h"
#include "ui/frame/Palette.h"
#include "ui/type/Faces.h"

namespace tesk::ui
{
namespace
{
namespace palette = frame::palette;

constexpr const char* kForceState = "p3ForceState";
constexpr const char* kKnobBodyFile = "knob_body.png";
constexpr int kKnobBodyCacheEntries = 24;

juce::Colour alphaByte (juce::Colour c, int alpha)
{
    // Clamped before the cast, since 300 would otherwise wrap to 44 instead of giving full
    // opacity.
    return c.withAlpha (static_cast<juce::uint8> (juce::jlimit (0, 255, alpha)));
}

int forcedValue (const juce::Component& c)
{
    // An absent property reads as void and becomes -1, which callers take as "use the real pointer
    // state"; 0 is a forced idle state.
    const auto& v = c.getProperties()[kForceState];
    return v.isVoid() ? -1 : static_cast<int> (v);
}

bool enabledWithParents (const juce::Component& c)
{
    return c.isEnabled(); // false when it or any parent is disabled
}

void strokeArc (juce::Graphics& g, juce::Point<float> c, float radius, float from, float to, float thickness)
{
    juce::Path arc;
    arc.addCentredArc (c.x, c.y, radius, radius, 0.0f, from, to, true);
    g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void strokeLine (juce::Graphics& g, juce::Point<float> a, juce::Point<float> b, float thickness)
{
    juce::Path line;
    line.startNewSubPath (a);
    line.lineTo (b);
    g.strokePath (line, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::Point<float> polar (juce::Point<float> c, float radius, float angle)
{
    // Angles run clockwise from twelve o'clock, as in addCentredArc: 0 lies straight above the
    // centre and pi / 2 to its right. Ticks and pointers therefore line up with the arcs.
    return { c.x + radius * std::sin (angle), c.y - radius * std::cos (angle) };
}

// The knob body picture, tried once per store (once per process in the editor), and its sizes.
struct KnobBody
{
    const art::Store* from = nullptr;
    juce::Image source;
    std::map<std::pair<int, int>, juce::Image> sized;

    const juce::Image* at (int pixels, float diameter, float scale)
    {
        auto& store = art::Store::instance();

        if (from != &store)
        {
            // Set before the load, so a missing or undecodable picture also counts as the one try
            // and is not read again at each paint.
            from = &store;
            sized.clear();
            const auto bytes = store.loadFile (kKnobBodyFile);
            const auto decoded = bytes.getSize() > 0 ? juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getSize()) : juce::Image();
            source = decoded.isValid() ? juce::SoftwareImageType().convert (decoded) : juce::Image();
        }

        if (! source.isValid())
            return nullptr;

        // Sizes are matched in quarter steps: diameters 50.0 and 50.1 both give 200, 50.2 gives
        // 201. The pixel count is not in the key, so a hit may differ slightly from the size asked
        // for; the caller stretches the picture to fit.
        const auto key = std::make_pair (static_cast<int> (std::round (4 * diameter)), static_cast<int> (std::round (4 * scale)));

        if (auto found = sized.find (key); found != sized.end())
            return &found->second;

        // Bounds the memory used while the editor is being resized. Clearing destroys the images
        // that earlier calls returned pointers to, so a caller must draw at once and not keep the
        // pointer.
        if (sized.size() > static_cast<size_t> (kKnobBodyCacheEntries))
            sized.clear();

        return &(sized[key] = source.rescaled (pixels, pixels, juce::Graphics::highResamplingQuality));
    }
};

KnobBody& knobBody()
{
    static KnobBody body;
    return body;
}
} // namespace

TeskLookAndFeel::TeskLookAndFeel()
{
    setAccentColours (palette::accent, palette::accentSoft);

    // The library's cards, sheets and labels are set in the editor's face too.
    pavra3::glass::setTypefaceSource ([]
                                      {
                                          // Looked up on each call and nothing is captured, so the
                                          // source stays usable when Faces does not exist, and
                                          // does not depend on this object's lifetime.
                                          auto* faces = type::Faces::instance();
                                          return faces != nullptr ? faces->regularFace() : juce::Typeface::Ptr();
                                      });
}

int TeskLookAndFeel::forcedState (const juce::Button& button, bool highlighted, bool down)
{
    // The result is 0 idle, 1 hover, 2 pressed, 3 on, 4 on and pressed. Hover makes no difference
    // to a button that is on. A forced state is still combined with the toggle: 2 on a button that
    // is on gives 4, while 0 or 1 gives 3.
    const auto forced = forcedValue (button);

    if (forced < 0)
    {
        if (button.getToggleState())
            return down ? 4 : 3;
        return down ? 2 : (highlighted ? 1 : 0);
    }

    if (button.getToggleState())
        return forced == 2 ? 4 : 3;

    return forced;
}

juce::String TeskLookAndFeel::buttonWords (const juce::String& text)
{
    // Only text that is all capitals and at least three characters long is changed: "SAVE AS"
    // becomes "Save As", while "OK" and "Save" stay as they are. Runs of spaces shrink to one.
    if (text.length() < 3 || text != text.toUpperCase())
        return text;

    juce::StringArray words;
    words.addTokens (text.toLowerCase(), " ", {});
    words.removeEmptyStrings();

    for (auto& word : words)
        word = word.substring (0, 1).toUpperCase() + word.substring (1);

    return words.joinIntoString (" ");
}

void TeskLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                     bool vertical, int thumbStart, int thumbSize, bool mouseOver, bool)
{
    const auto fx = static_cast<float> (x), fy = static_cast<float> (y);
    const auto fw = static_cast<float> (width), fh = static_cast<float> (height);
    // The track is 3 pixels thick and centred; the thumb is 5, one more on each side. In a bar 11
    // wide they start at 4 and 3.
    const auto track = vertical ? juce::Rectangle<float> (fx + (fw - 3) / 2, fy, 3, fh)
                                : juce::Rectangle<float> (fx, fy + (fh - 3) / 2, fw, 3);
    g.setColour (palette::seamDark);
    g.fillRoundedRectangle (track, 1.5f);

    if (thumbSize <= 0)
        return;

    const auto start = static_cast<float> (thumbStart), size = static_cast<float> (thumbSize);
    const auto thumb = vertical ? juce::Rectangle<float> (track.getX() - 1, fy + start, 5, size)
                                : juce::Rectangle<float> (fx + start, track.getY() - 1, size, 5);
    g.setColour (mouseOver ? palette::plainPlate.withMultipliedBrightness (1.25f) : palette::plainPlate);
    g.fillRoundedRectangle (thumb, 2.5f);
}

void TeskLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                            bool highlighted, bool down)
{
    const auto state = forcedState (button, highlighted, down);
    // One pixel less than the button, with a half pixel offset, puts the one pixel outline on
    // whole pixels and keeps it inside the bounds.
    const auto w = juce::jmax (static_cast<float> (button.getWidth()) - 1, 0.0f);
    const auto h = juce::jmax (static_cast<float> (button.getHeight()) - 1, 0.0f);

    g.setColour (juce::Colour (0xFF0D0F13u));
    g.fillRoundedRectangle ({ 0.5f, 0.5f, w, h }, 3.0f);
    g.setColour (juce::Colours::white.withAlpha (state == 1 ? 0.10f : 0.06f));
    g.fillRect (juce::Rectangle<float> (3.5f, 0.5f, w - 6, 1));
    g.setColour (alphaByte (juce::Colours::black, 0x80));
    g.drawRoundedRectangle ({ 0.5f, 0.5f, w, h }, 3.0f, 1.0f);

    if (button.getToggleState())
    {
        // The accent bar marking a button that is on is at most 12 high and centred: for h = 23 it
        // runs from 6 to 18.
        const auto b = juce::jmin (h - 6, 12.0f);
        g.setColour (palette::accent);
        g.fillRect (juce::Rectangle<float> (5.5f, h / 2 + 0.5f - b / 2, 2, b));
    }

    // Keyboard focus shows as a line just inside the bottom edge, where the button can paint it.
    if (button.hasKeyboardFocus (false))
    {
        g.setColour (alphaByte (palette::textDim, 0x99));
        g.fillRect (juce::Rectangle<float> (4.5f, juce::jmax (h - 1.5f, 0.0f), w - 8, 1));
    }
}

void TeskLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down)
{
    const auto state = forcedState (button, highlighted, down);
    const auto height = static_cast<float> (button.getHeight());
    // Half the height, held between 11 and 13: a button 24 high gets 12, one 30 high gets 13.
    // getTextButtonFont() repeats this formula, so change both together or text is measured in one
    // size and drawn in another.
    g.setFont (type::regular (juce::jlimit (11.0f, 13.0f, height / 2)));
    // A key that cannot act now reads faint, so it never passes for one that can.
    if (! enabledWithParents (button))
        g.setColour (palette::textFaint);
    else
        g.setColour (button.getToggleState() || state == 1 ? palette::textBright : palette::text);

    // Leaves space for the accent bar on the left, which moves the centred words 3 pixels to the
    // right.
    const auto inset = button.getToggleState() ? juce::jmin (button.getWidth(), 6) : 0;
    g.drawText (buttonWords (button.getButtonText()), inset, 0, button.getWidth() - inset, button.getHeight(),
                juce::Justification::centred, false);
}

void TeskLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool down, int, int, int, int, juce::ComboBox& box)
{
    const juce::Rectangle<float> r (0.5f, 0.5f, static_cast<float> (width) - 1, static_cast<float> (height) - 1);
    g.setColour (juce::Colour (0xFF0E1117u).withAlpha (down ? 0.96f : 0.88f));
    g.fillRoundedRectangle (r, 5.0f);
    g.setColour (juce::Colour (0xFF232833u));
    g.drawRoundedRectangle (r, 5.0f, 1.0f);

    const auto x0 = static_cast<float> (width) - 12.5f, y0 = static_cast<float> (height) / 2 - 1;
    juce::Path chevron;
    chevron.startNewSubPath (x0 - 3.5f, y0);
    chevron.lineTo (x0, y0 + 3);
    chevron.lineTo (x0 + 3.5f, y0);
    g.setColour (juce::Colour (0xFF79818Cu).withAlpha (enabledWithParents (box) ? 0.9f : 0.4f));
    g.strokePath (chevron, juce::PathStrokeType (1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void TeskLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // Starting at 8 and 26 narrower than the box, the text ends 18 pixels from the right edge,
    // just clear of the chevron, which begins at 16.
    label.setBounds (8, 1, box.getWidth() - 26, box.getHeight() - 2);
    // Font and colour are stored on the label because drawLabel() reads them from there.
    label.setFont (getComboBoxFont (box));
    label.setColour (juce::Label::textColourId, palette::text);
}

juce::Font TeskLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return type::regular (10.5f).withExtraKerningFactor (0.02f);
}

juce::Font TeskLookAndFeel::getPopupMenuFont()
{
    return type::regular (13.0f);
}

juce::Font TeskLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return type::regular (juce::jlimit (11.0f, 13.0f, static_cast<float> (buttonHeight) / 2));
}

juce::Font TeskLookAndFeel::getLabelFont (juce::Label& label)
{
    // A label whose parent is a slider is its value box. The size follows the height within
    // limits: 18 gives about 11.2, while 20 would give 12.4 and is held at 11.5.
    if (dynamic_cast<juce::Slider*> (label.getParentComponent()) != nullptr)
        return type::regular (juce::jlimit (10.0f, 11.5f, 0.62f * static_cast<float> (label.getHeight())));

    return label.getFont();
}

void TeskLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    if (label.isBeingEdited())
    {
        GlassLookAndFeel::drawLabel (g, label);
        return;
    }

    const auto enabled = enabledWithParents (label);

    if (dynamic_cast<juce::Slider*> (label.getParentComponent()) != nullptr)
    {
        g.setColour (juce::Colour (0xFFE4DDD2u).withAlpha (enabled ? 0.88f : 0.4f));
        g.setFont (getLabelFont (label).withExtraKerningFactor (0.02f));
        g.drawText (label.getText(), label.getLocalBounds(), juce::Justification::centred, false);
        return;
    }

    g.setColour (label.findColour (juce::Label::textColourId).withAlpha (enabled ? 1.0f : 0.4f));
    g.setFont (label.getFont());
    g.drawText (label.getText(), label.getLocalBounds(), label.getJustificationType(), false);
}

void TeskLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                                        float start, float end, juce::Slider& slider)
{
    if (juce::jmin (width, height) < 8)
        return;

    using std::sin, std::cos;
    const auto pi = juce::MathConstants<float>::pi;
    const auto d = static_cast<float> (juce::jmin (220, width, height));
    const juce::Point<float> c (static_cast<float> (x) + static_cast<float> (width) / 2, static_cast<float> (y) + static_cast<float> (height) / 2);
    // Used for the resolution of the body picture; the shapes are drawn in logical units.
    const auto s = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const auto span = end - start;
    // With JUCE's default angles of 1.2 pi and 2.8 pi, position 0.5 gives 2 pi, straight up.
    const auto a = start + span * position;
    const auto small = d < 48;

    const auto forced = forcedValue (slider);
    const auto state = forced >= 0 ? forced : (slider.isMouseButtonDown() ? 2 : (slider.isMouseOver() ? 1 : 0));
    const auto hue = palette::accent;

    // Radii are worked out from the outside in. For d = 100 the tick band w is 10, the track m 5.4
    // and outer 39, so the track is centred at r = 36.3 and the body radius z is 33.6 - 4 = 29.6.
    // Below 96 there are no ticks, so w is 0 and the track moves out.
    const auto w = small ? 0.0f : (d >= 96 ? juce::jlimit (7.0f, 13.0f, 0.1f * d) : 0.0f);
    const auto m = small ? juce::jmax (0.09f * d, 2.4f) : juce::jlimit (2.8f, 6.2f, 0.054f * d);
    const auto outer = small ? d / 2 - 1 : d / 2 - w - 1;
    const auto gap = small ? juce::jmax (0.055f * d, 1.6f) : juce::jlimit (2.5f, 5.0f, 0.04f * d);
    const auto r = outer - m / 2, ri = r - m / 2, ro = r + m / 2, z = ri - gap;
    // The light comes from slightly left of the top, about -0.17 radians, and shadowDir points
    // exactly the opposite way. Rim, groove and pointer shading share this pair, so change both
    // together.
    const auto light = std::atan2 (-0.17f, 0.985f);
    const juce::Point<float> shadowDir (0.17f, 0.985f);

    if (d >= 96)
        for (int k = 0; k <= 20; ++k)
        {
            // Of the 21 ticks, every fifth is longer and brighter. At d = 100 they start at radius
            // 41 and end at 48 or 45.5, inside the knob's 50.
            const auto major = k % 5 == 0;
            const auto angle = start + static_cast<float> (k) * span / 20;
            g.setColour (juce::Colour (0xFFE8E4DCu).withAlpha (major ? 0.78f : 0.4f));
            strokeLine (g, polar (c, outer + 2, angle), polar (c, outer + 2 + w - (major ? 3.0f : 5.5f), angle), major ? 1.3f : 1.0f);
        }

    g.setColour (juce::Colour (0xFF0A0C10u));
    strokeArc (g, c, r, start, end, m);
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    strokeArc (g, c, ri, start, end, 0.8f);
    strokeArc (g, c, ro, start, end, 0.8f);
    // A dark upper edge and a light lower one make the track look sunken.
    g.setColour (alphaByte (juce::Colours::black, 0x59));
    strokeArc (g, c, ro - 0.5f, light - 1.4f, light + 1.4f, 1.1f);
    g.setColour (alphaByte (juce::Colours::white, 0x14));
    strokeArc (g, c, ro + 0.5f, light + pi - 1.2f, light + pi + 1.2f, 1.0f);

    // A range that crosses zero grows its arc from the middle, to either side; other ranges grow
    // from the start. Very small arcs are skipped, as their round caps would still show as a dot.
    const auto bipolar = slider.getMinimum() < 0.0 && slider.getMaximum() > 0.0;
    const auto middle = (start + end) / 2;
    const auto hasArc = bipolar ? std::abs (a - middle) > 0.02f : position > 0.004f;

    if (hasArc)
    {
        const auto from = juce::jmin (bipolar ? middle : start, a), to = juce::jmax (bipolar ? middle : start, a);
        const auto alpha = state == 2 ? 1.0f : (state == 1 ? (small ? 0.55f : 0.62f) : (small ? 0.38f : 0.5f));

        if (state == 2 && ! small)
        {
            // The clip must end with this block, or the body and pointer drawn later would be cut
            // away. Turning off non-zero winding makes the inner ellipse a hole, leaving a ring.
            const juce::Graphics::ScopedSaveState saved (g);
            juce::Path ring;
            ring.addEllipse (c.x - (r + 1.1f * m), c.y - (r + 1.1f * m), 2 * (r + 1.1f * m), 2 * (r + 1.1f * m));
            ring.addEllipse (c.x - (r - 1.1f * m), c.y - (r - 1.1f * m), 2 * (r - 1.1f * m), 2 * (r - 1.1f * m));
            ring.setUsingNonZeroWinding (false);
            g.reduceClipRegion (ring);
            g.setColour (hue.withAlpha (0.16f));
            strokeArc (g, c, r, from, to, m + 2);
        }

        g.setColour (hue.withAlpha (alpha));
        strokeArc (g, c, r, from, to, small ? 0.7f * m : 0.55f * m);

        if (! small)
        {
            g.setColour (hue.interpolatedWith (juce::Colours::white, 0.35f).withAlpha (alpha));
            strokeArc (g, c, r, from, to, 0.26f * m);
        }

        const auto tip = polar (c, r, a);
        const auto glow = state == 2 ? 0.22f : (state == 1 ? 0.18f : 0.12f);
        g.setGradientFill (juce::ColourGradient (hue.withAlpha (glow), tip, hue.withAlpha (0.0f), tip.translated (1.6f * m, 0), true));
        g.fillEllipse (tip.x - 1.6f * m, tip.y - 1.6f * m, 3.2f * m, 3.2f * m);
    }

    // The picture covers 1.6 times the body's diameter in physical pixels: z = 29.6 at scale 2
    // gives 189. Dividing by s below turns that back into logical units, so it is drawn at its
    // native resolution.
    const auto bodyPixels = juce::jmax (8, static_cast<int> (std::nearbyint (1.6f * 2 * z * s)));

    if (const auto* body = knobBody().at (bodyPixels, 2 * z, s))
    {
        const auto side = static_cast<float> (bodyPixels) / s;
        // Images are drawn with the opacity of the current fill, which the steps above left
        // translucent.
        g.setOpacity (1.0f);
        g.drawImage (*body, { c.x - side / 2, c.y - side / 2, side, side }, juce::RectanglePlacement::stretchToFit);
    }

    const auto tint = juce::Colour::fromHSV (hue.getHue(), 0.16f * hue.getSaturation(),
                                             juce::jmin (1.0f, 0.4f * hue.getBrightness() + 0.55f), 1.0f);
    // Three strokes on the same arc, from wide and faint to thin and strong, build a soft
    // highlight on the side facing the light.
    for (const auto& [thickness, alpha] : { std::pair { 1.8f, 0x1A }, std::pair { 1.2f, 0x3D }, std::pair { 0.8f, 0x80 } })
    {
        g.setColour (alphaByte (tint, alpha));
        strokeArc (g, c, z - 0.6f, light - 0.7f, light + 0.7f, thickness);
    }

    if (d >= 150)
    {
        g.setColour (alphaByte (juce::Colours::black, 0x4C));
        strokeArc (g, c, 0.55f * z, light + pi - 1.9f, light + pi + 1.9f, 1.1f);
        g.setColour (alphaByte (juce::Colours::white, 0x12));
        strokeArc (g, c, 0.55f * z + 1, light - 1.4f, light + 1.4f, 1.0f);
    }

    const auto t = small ? juce::jmax (0.17f * z, 1.8f) : juce::jmax (0.095f * z, 2.6f);
    // The unit normal to the pointer, flipped if needed to face the light. For a pointer straight
    // up it starts as (1, 0) and becomes (-1, 0), the left side.
    auto n = juce::Point<float> (cos (a), sin (a));
    if (0.17f * n.x + 0.985f * n.y > 0)
        n = -n;

    const auto p0 = polar (c, 0.3f * z, a), p1 = polar (c, 0.86f * z, a);
    const auto shifted = [&] (juce::Point<float> by, float thickness, juce::Colour colour)
    {
        g.setColour (colour);
        strokeLine (g, p0 + by, p1 + by, thickness);
    };

    // Painted back to front: dark surround, dark line on the lit side, shadow, glow when pressed,
    // then the pointer's face over them. The last, light line sits on the side away from the
    // light, so the pointer looks cut into the body.
    shifted ({}, t + 1.8f, juce::Colour (0xD907090Bu));
    shifted (n * (t / 2 + 0.8f), 0.7f, alphaByte (juce::Colours::black, 0x66));
    shifted (shadowDir * juce::jmax (0.032f * z, 1.1f), t, alphaByte (juce::Colours::black, 0x4C));
    if (state == 2 && ! small)
        shifted ({}, t + 3, alphaByte (hue, 0x40));
    shifted ({}, t, alphaByte (state == 2 ? hue.interpolatedWith (juce::Colours::white, 0.55f) : juce::Colour (0xFFF2EDE8u), 0xEB));
    if (! small)
        shifted (-n * (t / 2), 0.7f, juce::Colours::white.withAlpha (state == 1 ? 0.4f : 0.28f));
}
} // namespace tesk::ui
