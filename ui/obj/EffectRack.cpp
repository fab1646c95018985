/*
 * Draws nine effect rows and turns mouse, wheel and keyboard input into two actions: choosing a
 * row and switching its effect. select changes local state and calls onChange, while togglePower
 * writes the parameter through its attachment. The on or off state is read from the parameter tree
 * when needed rather than stored, so a change from elsewhere needs just the repaint that the
 * attachment asks for. Painting and hit testing share the same bounds methods, in local pixels
 * that depend on the scale set by resized.
 */
#include "ui/obj/EffectRack.h"

#include <cmath>

#include "ui/art/Draw.h"
#include "ui/frame/Layout.h"
#include "ui/frame/Palette.h"
#include "ui/obj/Animated.h"
#include "ui/obj/Interaction.h"
#include "ui/type/Faces.h"

namespace tesk::ui::obj
{
namespace
{
namespace palette = tesk::ui::frame::palette;
} // namespace

EffectRack::EffectRack (juce::AudioProcessorValueTreeState& treeToUse, juce::StringArray nameList, juce::StringArray ids,
                        juce::Rectangle<int> r)
    : names (std::move (nameList)), powerIds (std::move (ids)), rect (r), area (r.expanded (4)), tree (treeToUse)
{
    setTitle ("Effects rack");
    setTooltip ("Effects\nThe rack, top to bottom in the order the sound passes through it. Click a name to show its controls; "
                "the key at its left turns it on or off.");
    setWantsKeyboardFocus (true);

    // A row whose id has no parameter keeps a null attachment; it reads as off and togglePower
    // ignores it.
    for (int i = 0; i < rows; ++i)
        if (auto* parameter = tree.getParameter (powerIds[i]))
            powers[static_cast<size_t> (i)] = std::make_unique<juce::ParameterAttachment> (*parameter, [this] (float) { repaint(); }, tree.undoManager);

    for (auto& p : powers)
        if (p != nullptr)
            p->sendInitialUpdate();
}

EffectRack::~EffectRack() = default;

juce::Rectangle<float> EffectRack::rackBounds() const
{
    return frame::scaleRect (rect, area, scale).toFloat();
}

juce::Rectangle<float> EffectRack::keyBounds (int row) const
{
    const auto k = rackBounds();
    const auto q = k.getHeight() / rows;
    const auto s = scale;
    // A 26 px key centred in its row: at scale 1 with 40 px rows, row 2 has its middle at 100 and
    // the key starts 87 px below the rack's top.
    return { k.getX() + 10.0f * s, k.getY() + static_cast<float> (row) * q + q / 2.0f - 13.0f * s, 26.0f * s, 26.0f * s };
}

juce::Rectangle<float> EffectRack::nameBounds (int row) const
{
    const auto k = rackBounds();
    const auto q = k.getHeight() / rows;
    const auto s = scale;
    const auto left = keyBounds (row).getRight() + 8.0f * s;
    // The floor of zero keeps a very narrow rack from giving a negative width.
    return { left, k.getY() + static_cast<float> (row) * q + q / 2.0f - 16.0f * s, std::max (k.getRight() - 8.0f * s - left, 0.0f), 32.0f * s };
}

bool EffectRack::isPowered (int row) const
{
    const auto* parameter = tree.getParameter (powerIds[clampRow (row)]);
    return parameter != nullptr && parameter->getValue() > 0.5f;
}

void EffectRack::select (int row)
{
    // Clamping comes before the comparison, so stepping up from the first row or down from the
    // last changes nothing and does not call onChange.
    const auto r = clampRow (row);
    if (r == selected)
        return;

    selected = r;
    repaint();
    if (onChange != nullptr)
        onChange (r);
}

void EffectRack::togglePower (int row)
{
    // The space key arrives here without passing takePress, so permission is checked again.
    if (! interactionAllowed (*this))
        return;

    const auto r = clampRow (row);
    auto& power = powers[static_cast<size_t> (r)];
    if (power == nullptr)
        return;

    // Changing the parameter runs listeners that may delete the rack, so no member is touched
    // until the pointer is checked.
    juce::Component::SafePointer<EffectRack> safe (this);
    power->setValueAsCompleteGesture (isPowered (r) ? 0.0f : 1.0f);

    if (safe == nullptr)
        return;

    repaint();
    if (onPowerToggle != nullptr)
        onPowerToggle();
}

int EffectRack::rowIndexAt (float localY) const
{
    const auto k = rackBounds();
    if (localY < k.getY() || localY >= k.getBottom())
        return -1;
    // With 40 px rows a point 100 px down gives floor (2.5), row 2. The clamp catches a rounding
    // result of 9 just above the bottom edge.
    return clampRow (static_cast<int> (std::floor ((localY - k.getY()) / (k.getHeight() / rows))));
}

bool EffectRack::hitsKey (int row, float localX) const
{
    // The key's zone reaches from the left edge to 4 px past the key, so the margin counts as the
    // key too.
    return localX < keyBounds (clampRow (row)).getRight() + 4.0f * scale;
}

bool EffectRack::hitTest (int x, int y)
{
    return rackBounds().contains (static_cast<float> (x), static_cast<float> (y));
}

void EffectRack::mouseDown (const juce::MouseEvent& e)
{
    if (! takePress (*this, e))
        return;

    const auto r = rowIndexAt (e.position.y);
    if (r < 0)
        return;

    if (hitsKey (r, e.position.x))
    {
        // A press on a key just arms it; mouseUp does the switching, so sliding off to the right
        // cancels. A name is chosen at once on the press.
        pressedKey = r;
        repaint();
    }
    else
    {
        select (r);
    }
}

void EffectRack::mouseUp (const juce::MouseEvent& e)
{
    const auto key = std::exchange (pressedKey, -1);

    // Only the sideways position counts: a release anywhere up or down the key column switches.
    if (key >= 0 && e.position.x < keyBounds (key).getRight() + 4.0f * scale)
        togglePower (key);

    repaint();
}

void EffectRack::mouseMove (const juce::MouseEvent& e)
{
    const auto r = rowIndexAt (e.position.y);
    const auto onKey = r >= 0 && hitsKey (r, e.position.x);
    setMouseCursor (r >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);

    if (r != hoveredRow || onKey != keyHovered)
    {
        hoveredRow = r;
        keyHovered = onKey;
        repaint();
    }
}

void EffectRack::mouseExit (const juce::MouseEvent&)
{
    if (hoveredRow >= 0)
    {
        hoveredRow = -1;
        keyHovered = false;
        repaint();
    }
}

void EffectRack::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& details)
{
    if (const auto step = wheelStepFor (*this, wheel, e, details))
        select (selected - step);
}

bool EffectRack::keyPressed (const juce::KeyPress& key)
{
    // Space is matched by key code alone, so modifiers don't matter; the arrows must come without
    // them.
    if (key.getKeyCode() == juce::KeyPress::spaceKey)
        togglePower (selected);
    else if (key == juce::KeyPress::upKey)
        select (selected - 1);
    else if (key == juce::KeyPress::downKey)
        select (selected + 1);
    else
        return false;
    return true;
}

void EffectRack::resized()
{
    scale = art::chassisScale (*this);
}

void EffectRack::paint (juce::Graphics& g)
{
    const auto s = scale;
    const auto k = rackBounds();
    const auto q = k.getHeight() / rows;
    art::fillPlainPlate (g, k, s, 6.0f, 0.85f);

    const auto font = type::regular (13.0f * s);

    for (int i = 0; i < rows; ++i)
    {
        const auto powered = isPowered (i);

        // Lines beside the selected plate are left out: with row 3 selected, none is drawn above
        // rows 3 and 4.
        if (i > 0 && i != selected && i != selected + 1)
        {
            g.setColour (palette::textFaint.withAlpha (static_cast<juce::uint8> (0x59)));
            g.fillRect (juce::Rectangle<float> (k.getX() + 10.0f * s, static_cast<float> (art::roundEven (k.getY() + q * static_cast<float> (i))),
                                                k.getWidth() - 20.0f * s, 1.0f));
        }

        const auto key = keyBounds (i);
        // A powered key looks pressed, and its mark moves down one design pixel with it.
        const auto down = powered || pressedKey == i;
        if (! art::drawParts (g, "plain28", down ? "_down" : "_up", key))
            art::fillBox (g, key, palette::plainPlate, 4.0f * s);

        const auto onThisKey = keyHovered && hoveredRow == i;
        art::drawPowerMark (g, key.getCentre().translated (0.0f, down ? s : 0.0f), s,
                            powered ? palette::accent : onThisKey ? palette::textBright : palette::textDim);

        const auto name = nameBounds (i);
        if (i == selected)
        {
            art::drawPlainPlate (g, name, s, false);
            art::drawPlateWord (g, names[i], name, palette::textBright, s, 13.0f);
            art::drawLitBar (g, name, s, 1.0f);
        }
        else
        {
            const auto bright = (hoveredRow == i && ! keyHovered) || powered;
            g.setColour (bright ? palette::textBright : palette::text);
            g.setFont (font);
            g.drawText (names[i], name, juce::Justification::centred, true);
        }
    }

    if (hasKeyboardFocus (false))
        art::drawHoverLine (g, k, s);
}
} // namespace tesk::ui::obj
