/*
 * Joins a rotary slider and an editable value text on one parameter and paints the knob art, label
 * and scale marks around them. The layout is worked out in design pixels from the Spec and placed
 * at the current scale. Through the hooks set in wire(), starting to adjust in one child ends what
 * the other holds and then claims the interaction from the host. Ending a gesture or claiming can
 * run outside code that deletes the knob, so these paths check a SafePointer after such calls.
 */
#include "ui/obj/KnobA.h"

#include <cmath>

#include "pavra3/GuardedUndo.h"
#include "ui/art/Draw.h"
#include "ui/frame/Layout.h"
#include "ui/frame/Palette.h"
#include "ui/obj/KnobFeel.h"
#include "ui/type/Faces.h"

namespace tesk::ui::obj
{
namespace
{
namespace palette = frame::palette;

constexpr float kTravel = 270.0f, kStart = -135.0f;
constexpr float kTickHeight = 11.0f;
constexpr float kPointsAtTick = 0.02f;

// Rounds outwards so that no edge is cut off: 10.2 to 20.1 becomes 10 to 21.
juce::Rectangle<int> widened (juce::Rectangle<float> r)
{
    const auto x0 = static_cast<int> (std::floor (r.getX())), y0 = static_cast<int> (std::floor (r.getY()));
    const auto x1 = static_cast<int> (std::ceil (r.getRight())), y1 = static_cast<int> (std::ceil (r.getBottom()));
    return { x0, y0, x1 - x0, y1 - y0 };
}

// Snapping first puts a mark where the parameter can really stand, even if the page gives a value
// between two steps.
float normalised (const juce::RangedAudioParameter& parameter, double value)
{
    const auto& range = parameter.getNormalisableRange();
    return range.convertTo0to1 (range.snapToLegalValue (static_cast<float> (value)));
}
} // namespace

juce::RangedAudioParameter& KnobA::parameterFor (juce::AudioProcessorValueTreeState& t, const juce::String& id,
                                                 std::unique_ptr<juce::RangedAudioParameter>& stand)
{
    if (auto* found = t.getParameter (id))
        return *found;

    // A page naming no parameter is a mistake of the page; the knob still stands and shows 0.
    jassertfalse;
    stand = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id.isEmpty() ? juce::String ("missing") : id, 1 }, id, 0.0f, 1.0f, 0.0f);
    return *stand;
}

juce::Rectangle<int> KnobA::grooveAreaOf (const Spec& s)
{
    return widened (tesk::ui::art::contractBounds (grooveArtName (s.grooveRect, s.bipolar), s.grooveRect.toFloat()));
}

juce::Rectangle<int> KnobA::tickRect (const Spec& s, const juce::RangedAudioParameter& p, const Tick& tick)
{
    // Degrees to radians, with 0 pointing straight up: a proportion of 0.5 gives 0 and puts the
    // mark directly above the knob's centre, while 0 gives -135 degrees, at the lower left.
    const auto a = (normalised (p, tick.value) * kTravel + kStart) / 57.295776f;
    const auto c = s.knobRect.toFloat().getCentre();
    // Measured at the unscaled font height because the result is in design px; placed() scales it
    // later.
    const auto k = std::ceil (type::regular (kTickHeight).getStringWidthFloat (tick.text)) + 4.0f;
    return widened ({ c.x + std::sin (a) * s.tickRadius - k / 2, c.y - std::cos (a) * s.tickRadius - 7.0f, k, 14.0f });
}

// Covers everything the knob shows, since a component's drawing and children are clipped to its
// bounds. The result is also the origin that placed() measures from.
juce::Rectangle<int> KnobA::boundsFor (const Spec& s, const juce::RangedAudioParameter& p)
{
    auto bounds = s.grooveRect.isEmpty() ? s.knobRect : grooveAreaOf (s);
    bounds = bounds.getUnion (s.valueRect);

    if (! s.labelRect.isEmpty())
        bounds = bounds.getUnion (s.labelRect);

    for (const auto& tick : s.ticks)
        bounds = bounds.getUnion (tickRect (s, p, tick));

    return bounds;
}

KnobA::KnobA (juce::AudioProcessorValueTreeState& treeToUse, Spec specToUse)
    : tree (treeToUse),
      spec (std::move (specToUse)),
      parameter (parameterFor (tree, spec.paramId, placeholder)),
      valueText (parameter, morvane::findGuardedUndo (tree))
{
    setName (spec.paramId);
    setTitle (spec.label);
    // The knob itself ignores the mouse; only its slider and value text receive it.
    setInterceptsMouseClicks (false, true);
    designBounds = boundsFor (spec, parameter);

    const auto feel = knobFeelFor (parameter);
    slider.feel = feel;
    // Alt-click resets as well as a double click, and both are off when resetEnabled is false.
    slider.setDoubleClickReturnValue (feel.resetEnabled, feel.defaultValue, juce::ModifierKeys::altModifier);
    slider.setMouseDragSensitivity (juce::roundToInt (spec.dragPixels));
    // 225 to 495 degrees is the same 270 degree sweep as -135 to 135, so the knob's positions line
    // up with the marks from tickRect().
    slider.setRotaryParameters (juce::degreesToRadians (225.0f), juce::degreesToRadians (495.0f), true);
    slider.detents = spec.detents;
    slider.detentDistance = spec.detentDistance;
    slider.offRange = spec.offRange;
    slider.setName (spec.label);
    slider.setTitle (spec.label);
    slider.setTooltip (spec.tooltip);
    slider.getProperties().set ("morvane.controller.parameter", spec.paramId);
    addAndMakeVisible (slider);

    if (tree.getParameter (spec.paramId) != nullptr)
        attachment = std::make_unique<juce::SliderParameterAttachment> (parameter, slider, tree.undoManager);

    valueText.shown = spec.text;
    valueText.justification = juce::Justification (spec.valueJustification);
    valueText.big = spec.bigValue;
    if (spec.bigValue)
    {
        valueText.valueSize = 28.0f;
        valueText.unitSize = 13.0f;
    }
    valueText.setFeel (feel);
    valueText.setName (spec.paramId + " value");
    valueText.setTooltip (spec.label + "\n" + valueTextHelp());
    if (spec.parse != nullptr)
        valueText.setConverters ([this] (float v) { return typedText (v); }, spec.parse);
    addAndMakeVisible (valueText);

    wire();
}

void KnobA::wire()
{
    const juce::Component::SafePointer<KnobA> self (this);
    // The cancelling flag keeps a new interaction from starting out of callbacks that run while
    // the old one is being dropped.
    const auto gate = [self] { return self != nullptr && ! self->cancelling && interactionAllowed (*self); };
    const auto relight = [self]
    {
        if (self != nullptr)
            self->repaint();
    };

    slider.beforeDrag = [self] { return self != nullptr && self->beginAdjust(); };
    slider.beforeInteraction = [self]
    {
        if (self != nullptr)
            self->beginAdjust();
    };
    slider.gate = gate;
    slider.interactionGate = gate;
    slider.onValueChange = relight;
    slider.onStateChange = relight;
    slider.onDragEnd = relight;

    valueText.interactionGate = gate;
    valueText.beforeInteraction = [self]
    {
        if (self == nullptr)
            return;
        // The slider's drag ends before the value text claims, and the knob may be gone once it
        // has ended.
        self->slider.endDrag();
        if (self != nullptr)
            claimInteraction (*self);
    };
}

// Open gestures end while the attachment still exists, so that the end of a drag reaches the
// parameter. The attachment goes next, before the slider it listens to. Setting cancelling first
// makes the gates refuse anything new meanwhile.
KnobA::~KnobA()
{
    cancelling = true;
    valueText.endGesture();
    valueText.cancelTyping();
    slider.endDrag();
    attachment.reset();
}

void KnobA::setActive (bool shouldBeActive)
{
    if (shouldBeActive == active)
        return;

    active = shouldBeActive;
    setAlpha (active ? 1.0f : 0.6f);
    repaint();
}

void KnobA::setSounding (bool shouldSound)
{
    if (shouldSound == sounding)
        return;

    sounding = shouldSound;
    // Only the ring depends on sounding, so the label, marks and value need no repaint.
    const auto r = knobArea.getIntersection (getLocalBounds());
    if (! r.isEmpty())
        repaint (r);
}

void KnobA::setLabel (const juce::String& text)
{
    if (text == spec.label)
        return;

    spec.label = text;
    repaint();
}

// The previous flag is restored instead of cleared, so a nested call, made from a callback of an
// outer cancel, leaves the outer one still marked as cancelling.
void KnobA::cancelInteraction()
{
    const auto was = cancelling;
    cancelling = true;
    const juce::Component::SafePointer<KnobA> self (this);

    valueText.endGesture();
    if (self != nullptr)
        valueText.cancelTyping();
    if (self != nullptr)
        slider.endDrag();
    if (self != nullptr)
        cancelling = was;
}

// True only if the slider may go on. The value text is emptied of gesture and typing before the
// claim, and permission is asked again afterwards because the claim makes other controls run their
// cancel code, which can change the answer.
bool KnobA::beginAdjust()
{
    if (cancelling || ! interactionAllowed (*this))
        return false;

    const juce::Component::SafePointer<KnobA> self (this);
    valueText.endGesture();
    if (self == nullptr)
        return false;
    valueText.cancelTyping();
    if (self == nullptr)
        return false;

    const auto claimed = claimInteraction (*this);
    return claimed && self != nullptr && ! cancelling && interactionAllowed (*this);
}

// A value of "-6.0" with the unit "dB" reads "-6.0 dB"; without a unit, trim() takes off the
// trailing space.
juce::String KnobA::typedText (float value) const
{
    if (spec.text == nullptr)
        return {};

    const auto shown = spec.text (value);
    return (shown.value + " " + shown.unit).trim();
}

juce::Rectangle<int> KnobA::grooveArea() const
{
    return grooveAreaOf (spec);
}

juce::Rectangle<int> KnobA::placed (juce::Rectangle<int> design) const
{
    return frame::scaleRect (design, designBounds, scale);
}

// A hidden knob can no longer be let go by the user, so it drops its press, drag or typing at
// once.
void KnobA::visibilityChanged()
{
    if (! isVisible())
        cancelInteraction();
}

void KnobA::resized()
{
    scale = tesk::ui::art::chassisScale (*this);
    slider.setBounds (placed (spec.knobRect));
    // The value text sizes its typed field's font from the scale when it is placed.
    valueText.scale = scale;
    valueText.setBounds (placed (spec.valueRect));

    juce::Rectangle<int> area;
    // Without a groove the picture area is the knob widened by a quarter of its width on each
    // side: a 60 px wide knob gets an area 90 px wide.
    if (spec.grooveRect.getWidth() < 1 || spec.grooveRect.getHeight() < 1)
        area = spec.knobRect.expanded (spec.knobRect.getWidth() / 4);
    else
        area = grooveArea();

    knobArea = placed (area).getIntersection (getLocalBounds());
    if (knobArea.isEmpty())
        knobArea = {};

    picture.forgetAngles();
}

// 2 is pressed, 1 is hovered and 0 is at rest. A forced state of 0 or more overrides the mouse; a
// negative one is ignored.
int KnobA::drawnState() const
{
    if (const auto* forced = getProperties().getVarPointer ("p3ForceState"))
        if (const auto b = static_cast<int> (*forced); b >= 0)
            return b;

    if (slider.isMouseButtonDown())
        return 2;

    return slider.isMouseOverOrDragging() ? 1 : 0;
}

float KnobA::ringLevel()
{
    const auto off = spec.isOff != nullptr && spec.isOff (static_cast<float> (slider.getValue()));
    return knobRingLevel (drawnState(), active, inert, off, sounding);
}

// The proportion follows the slider's skew, so the glow matches the knob's angle rather than the
// raw value. An inert knob counts as inactive here, whereas ringLevel() passes the two on
// separately.
float KnobA::lensGlow()
{
    const auto p = static_cast<float> (slider.valueToProportionOfLength (slider.getValue()));
    return knobLensGlow (drawnState(), active && ! inert, p, spec.valueGlow, glowFloor);
}

void KnobA::composeKnobImage (juce::Graphics& g, float position, float ring, float glow)
{
    if (knobArea.isEmpty())
        return;

    KnobPicture::Layers layers;
    layers.body = knobArtName (spec.size);
    layers.groove = grooveArtName (spec.grooveRect, spec.bipolar);
    layers.bipolar = spec.bipolar;
    layers.knob = placed (spec.knobRect).toFloat();
    layers.area = knobArea;

    // With no groove art the two groove rectangles stay at their defaults.
    if (layers.groove.isNotEmpty())
    {
        layers.grooveRect = placed (spec.grooveRect).toFloat();
        layers.groovePlaced = placed (grooveArea()).toFloat();
    }

    picture.compose (g, *this, layers, position, ring, glow);
}

void KnobA::paint (juce::Graphics& g)
{
    const auto s = scale;
    const auto b = drawnState();
    const auto lit = active && ! inert;
    const auto p = static_cast<float> (slider.valueToProportionOfLength (slider.getValue()));

    composeKnobImage (g, p, ringLevel(), lensGlow());

    // Set here because a parent paints before its children, so the value text uses the new colour
    // in the same pass. A big value turns to the accent colour while the knob is pressed, unless
    // the knob is inactive or inert.
    juce::Colour valueColour;
    if (spec.bigValue)
        valueColour = b == 2 && lit ? palette::accent : inert ? palette::textDim : palette::textBright;
    else
        valueColour = inert ? palette::textDim : active ? palette::textBright : palette::text;
    valueText.valueColour = valueColour.getARGB();

    const auto label = placed (spec.labelRect);
    if (spec.labelRect.getWidth() > 0 && spec.labelRect.getHeight() > 0)
    {
        g.setColour (inert ? palette::textDim.withAlpha (0.8f) : juce::Colour (spec.labelColour));
        g.setFont (type::regular (spec.labelFontSize * s));
        // The mask keeps only the horizontal flags of the spec's justification; vertically the
        // label is centred whatever the spec says.
        g.drawText (spec.label, label.toFloat(), juce::Justification ((spec.labelJustification & 0x47) | juce::Justification::verticallyCentred), false);
    }

    if (! spec.ticks.empty())
    {
        g.setFont (type::regular (kTickHeight * s));
        for (const auto& tick : spec.ticks)
        {
            const auto at = normalised (parameter, tick.value);
            // A mark brightens within 2 percent of the travel, about 5.4 degrees: a knob at 0.51
            // lights the mark at 0.5, one at 0.53 does not.
            g.setColour (lit && std::abs (p - at) < kPointsAtTick ? palette::text : palette::textDim);
            g.drawText (tick.text, placed (tickRect (spec, parameter, tick)).toFloat(), juce::Justification::centred, false);
        }
    }
}
} // namespace tesk::ui::obj
