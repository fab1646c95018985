#include "ui/obj/SwitchKey.h"

#include "ui/art/Draw.h"
#include "ui/frame/Layout.h"
#include "ui/frame/Palette.h"
#include "ui/type/Faces.h"

namespace tesk::ui::obj
{
namespace
{
namespace palette = frame::palette;

constexpr float kLightTime = 33.0f, kLightSnap = 0.002f;
constexpr float kDimmedLight = 0.25f, kDimmedLed = 0.35f;
} // namespace

SwitchKey::SwitchKey (juce::AudioProcessorValueTreeState& treeToUse, Spec specToUse)
    : area (areaFor (specToUse, specToUse.keyRect.getHeight() > 29 ? "switch32" : "switch28")),
      tree (treeToUse),
      spec (std::move (specToUse)),
      artName (spec.keyRect.getHeight() > 29 ? "switch32" : "switch28")
{
    setName (spec.paramId);
    setTitle (spec.label);
    setTooltip (spec.tooltip);
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);

    // An id that names no parameter is the page's mistake; the key then just never turns on.
    jassert (tree.getParameter (spec.paramId) != nullptr);

    if (auto* parameter = tree.getParameter (spec.paramId))
    {
        attachment = std::make_unique<juce::ParameterAttachment> (*parameter, [this] (float v) { valueChanged (v); }, tree.undoManager);
        attachment->sendInitialUpdate();
    }

    light = lightTarget();
}

SwitchKey::~SwitchKey() = default;

juce::Rectangle<int> SwitchKey::areaFor (const Spec& s, const juce::String& art)
{
    const auto m = std::max (tesk::ui::art::sliceMargin (art, static_cast<float> (s.keyRect.getHeight())), 5);
    const juce::Rectangle<int> grown (s.keyRect.getX() - m, s.keyRect.getY() - m, std::max (s.keyRect.getWidth() + 2 * m, 0),
                                      std::max (s.keyRect.getHeight() + 2 * m, 0));

    if (s.captionRect.isEmpty())
        return grown;

    return grown.isEmpty() ? s.captionRect : grown.getUnion (s.captionRect);
}

juce::Rectangle<int> SwitchKey::localRect (juce::Rectangle<int> design) const
{
    return frame::scaleRect (design, area, scale);
}

float SwitchKey::lightTarget() const noexcept
{
    if (! on)
        return 0.0f;
    return dimmed ? kDimmedLight : 1.0f;
}

void SwitchKey::valueChanged (float value)
{
    const auto now = value > 0.5f;

    if (now == on)
        return;

    on = now;
    repaint();

    if (onChange != nullptr)
        onChange();
}

void SwitchKey::setLabel (const juce::String& text)
{
    if (text == caption)
        return;

    caption = text;
    repaint();
}

void SwitchKey::setDimmed (bool shouldBeDimmed)
{
    if (shouldBeDimmed == dimmed)
        return;

    dimmed = shouldBeDimmed;
    repaint();
}

void SwitchKey::toggle()
{
    if (! interactionAllowed (*this))
        return;

    const juce::Component::SafePointer<SwitchKey> alive (this);

    if (onToggle != nullptr)
    {
        const auto handled = onToggle (! on);

        if (alive == nullptr)
            return;

        if (handled)
        {
            repaint();
            return;
        }
    }

    if (attachment != nullptr)
        attachment->setValueAsCompleteGesture (on ? 0.0f : 1.0f);

    if (alive != nullptr)
        repaint();
}

bool SwitchKey::tick (float elapsedMs)
{
    if (! approach (light, lightTarget(), elapsedMs, kLightTime, kLightSnap))
        return false;

    repaint (localRect (spec.keyRect.expanded (6)).getIntersection (getLocalBounds()));
    return true;
}

void SwitchKey::finish()
{
    light = lightTarget();
}

void SwitchKey::cancelInteraction()
{
    pressed = false;
}

bool SwitchKey::hitTest (int x, int y)
{
    return localRect (spec.keyRect).contains (x, y);
}

void SwitchKey::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void SwitchKey::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    pressed = false;
    repaint();
}

void SwitchKey::mouseDown (const juce::MouseEvent& e)
{
    if (! takePress (*this, e))
        return;

    pressed = true;
    repaint();
}

void SwitchKey::mouseUp (const juce::MouseEvent& e)
{
    if (! pressed)
        return;

    pressed = false;
    const juce::Component::SafePointer<SwitchKey> alive (this);
    const auto p = e.getPosition();

    if (p.x >= 0 && p.y >= 0 && p.x < getWidth() && p.y < getHeight())
        toggle();

    if (alive != nullptr)
        repaint();
}

bool SwitchKey::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() != juce::KeyPress::spaceKey && key.getKeyCode() != juce::KeyPress::returnKey)
        return false;

    toggle();
    return true;
}

void SwitchKey::resized()
{
    scale = tesk::ui::art::chassisScale (*this);
}

void SwitchKey::paint (juce::Graphics& g)
{
    const auto s = scale;
    const auto k = localRect (spec.keyRect).toFloat();

    tesk::ui::art::fillPlainPlate (g, k, s, 6.0f, 0.85f);

    const auto font = type::regular (13.0f * s);
    const auto tw = font.getStringWidthFloat (spec.label);
    const auto ledX = static_cast<float> (tesk::ui::art::roundEven (k.getX() + k.getWidth() / 2 - (15.0f * s + tw) / 2));
    const auto ledY = k.getY() + k.getHeight() / 2 - 3.5f * s;

    g.setColour (juce::Colour (0xFF07090Bu));
    g.fillEllipse (ledX, ledY, 7.0f * s, 7.0f * s);
    g.setColour (palette::textFaint.withAlpha (juce::uint8 (0x8C)));
    const auto ring = std::max (7.0f * s - 1.0f, 0.0f);
    g.drawEllipse (ledX + 0.5f, ledY + 0.5f, ring, ring, std::max (0.75f * s, 1.0f));

    const auto e = juce::jlimit (0.0f, 1.0f, light) * (dimmed ? kDimmedLed : 1.0f);
    if (e > 0.01f)
    {
        g.setColour (palette::accent.withAlpha (static_cast<juce::uint8> (tesk::ui::art::roundEven (e * 255.0f))));
        g.fillEllipse (ledX + 0.75f * s, ledY + 0.75f * s, 5.5f * s, 5.5f * s);
    }

    const auto bright = (on && ! dimmed) || hovered || pressed;
    g.setColour (bright ? palette::textBright : palette::text);
    g.setFont (font);
    g.drawText (spec.label,
                juce::Rectangle<float> (static_cast<float> (tesk::ui::art::roundEven (ledX + 15.0f * s)), k.getY(),
                                        static_cast<float> (tesk::ui::art::roundEven (tw + 2.0f * s)), k.getHeight()),
                juce::Justification::centredLeft, false);

    // The status caption, quietly under the key; a little brighter while it says why the key
    // cannot act (the dimmed light).
    if (caption.isNotEmpty() && ! spec.captionRect.isEmpty())
    {
        g.setColour (dimmed && on ? palette::text : palette::textDim);
        g.setFont (type::regular (11.0f * s));
        g.drawText (caption, localRect (spec.captionRect).toFloat(), juce::Justification::centred, true);
    }

    if (hasKeyboardFocus (false))
        tesk::ui::art::drawHoverLine (g, k, s);
}
} // namespace tesk::ui::obj
