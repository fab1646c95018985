/*
 * Shows a choice parameter as a column of rows and lets the user pick one. The constructor reads
 * the choice names, fixes the row geometry in design pixels from their count, then attaches to the
 * parameter. Clicks, wheel steps and arrow keys all end in choose(), which writes only the
 * parameter. The selected row moves when the attachment calls valueChanged(), so automation and
 * undo take the same path as the user. resized() sets the scale that hit testing and painting
 * share.
 */
#include "ui/obj/IndexDial.h"

#include "pavra3/ui/Feel.h"
#include "ui/art/Draw.h"
#include "ui/frame/Layout.h"
#include "ui/frame/Palette.h"
#include "ui/obj/Animated.h"
#include "ui/type/Faces.h"

namespace tesk::ui::obj
{
namespace
{
namespace palette = tesk::ui::frame::palette;

// An unknown id and a parameter of another type both give an empty list, since the cast of a null
// pointer is null.
juce::StringArray choiceNames (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (id)))
        return choice->choices;
    return {};
}

// At least 1, because laidOut() divides the list height by this count.
int rowCount (const juce::StringArray& words)
{
    return std::max (words.size(), 1);
}
} // namespace

// Without a usable listRect the list goes 12 px right of the dial, centred on its height: 4 rows
// are 88 px high and start 44 px above the dial's middle.
IndexDial::Spec IndexDial::laidOut (Spec s, int n)
{
    if (s.listRect.getWidth() <= 0 || s.listRect.getHeight() <= 0)
        s.listRect = { s.dialRect.getRight() + 12, s.dialRect.getY() + s.dialRect.getHeight() / 2 - 11 * n, 108, 22 * n };

    // Whole pixels per row: a 100 px list of 3 rows gets 33 px each, and the last pixel belongs to
    // no row.
    const auto q = s.listRect.getHeight() / n;
    s.wordRects.clear();
    for (int i = 0; i < n; ++i)
        s.wordRects.emplace_back (s.listRect.getX(), s.listRect.getY() + i * q, s.listRect.getWidth(), q);
    return s;
}

// The 4 px margin leaves room for the plate, which paint() draws 3 px past the list above and
// below.
juce::Rectangle<int> IndexDial::areaFor (const Spec& s)
{
    const auto grown = s.listRect.expanded (4);
    return s.labelRect.isEmpty() ? grown : grown.getUnion (s.labelRect);
}

// Members are initialised in declaration order, so area comes first and has to work from the
// argument, not from spec. words must precede spec, which needs the row count and moves the
// argument away.
IndexDial::IndexDial (juce::AudioProcessorValueTreeState& treeToUse, Spec specToUse)
    : area (areaFor (laidOut (specToUse, rowCount (choiceNames (treeToUse, specToUse.paramId))))),
      tree (treeToUse),
      words (choiceNames (treeToUse, specToUse.paramId)),
      spec (laidOut (std::move (specToUse), rowCount (words)))
{
    setName (spec.paramId);
    setTitle (spec.label);
    setTooltip (spec.tooltip);
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);

    jassert (tree.getParameter (spec.paramId) != nullptr);

    if (auto* parameter = tree.getParameter (spec.paramId))
    {
        attachment = std::make_unique<juce::ParameterAttachment> (*parameter, [this] (float v) { valueChanged (v); }, tree.undoManager);
        // Brings selected to the parameter's present value; otherwise row 0 would show until the
        // next change.
        attachment->sendInitialUpdate();
    }
}

// The attachment is the last member and so is destroyed first, ending its callbacks while the
// members they use still exist.
IndexDial::~IndexDial() = default;

juce::Rectangle<int> IndexDial::localRect (juce::Rectangle<int> design) const
{
    return frame::scaleRect (design, area, scale);
}

// onChange runs only when the index really changes. It is still unset during the constructor's
// initial update, so an owner reads the starting row from getSelected().
void IndexDial::valueChanged (float value)
{
    const auto index = clampIndex (art::roundEven (value), words.size());
    if (index == selected)
        return;

    selected = index;
    repaint();
    if (onChange != nullptr)
        onChange();
}

// Picking the selected row again writes nothing, so the host sees no empty gesture. Any other row
// is written as one complete gesture.
void IndexDial::choose (int index)
{
    const auto target = clampIndex (index, words.size());
    if (target != selected && attachment != nullptr)
        attachment->setValueAsCompleteGesture (static_cast<float> (target));
}

void IndexDial::setActive (bool shouldBeActive)
{
    if (shouldBeActive == active)
        return;

    active = shouldBeActive;
    setAlpha (active ? 1.0f : 0.6f);
    repaint();
}

// Gives -1 for a point on the margin, the label or pixels left over by the row division.
int IndexDial::wordAt (juce::Point<int> local) const
{
    for (size_t i = 0; i < spec.wordRects.size(); ++i)
        if (localRect (spec.wordRects[i]).contains (local))
            return static_cast<int> (i);
    return -1;
}

// Only rows take the mouse; elsewhere it passes through to whatever lies behind.
bool IndexDial::hitTest (int x, int y)
{
    return wordAt ({ x, y }) >= 0;
}

void IndexDial::mouseMove (const juce::MouseEvent& e)
{
    const auto now = wordAt (e.getPosition());
    if (now != hovered)
    {
        hovered = now;
        repaint();
    }
}

void IndexDial::mouseExit (const juce::MouseEvent&)
{
    hovered = -1;
    repaint();
}

void IndexDial::mouseDown (const juce::MouseEvent& e)
{
    if (! takePress (*this, e))
        return;

    const auto i = wordAt (e.getPosition());
    if (i >= 0)
        choose (i);
    repaint();
}

void IndexDial::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& details)
{
    if (const auto step = wheelStepFor (*this, wheel, e, details))
        choose (selected + step);
}

// An arrow key counts as used even when the selection cannot move further, so it does not travel
// on to the parent.
bool IndexDial::keyPressed (const juce::KeyPress& key)
{
    const auto direction = pavra3::ui::arrowDirection (key);
    if (direction != 0)
        choose (selected + direction);
    return direction != 0;
}

void IndexDial::resized()
{
    scale = art::chassisScale (*this);
}

void IndexDial::paint (juce::Graphics& g)
{
    const auto s = scale;
    const auto list = localRect (spec.listRect).toFloat();
    art::fillPlainPlate (g, { list.getX(), list.getY() - 3.0f * s, list.getWidth(), list.getHeight() + 6.0f * s }, s, 6.0f, 0.85f);

    const auto font = type::regular (13.0f * s);

    for (int i = 0; i < static_cast<int> (spec.wordRects.size()); ++i)
    {
        const auto r = localRect (spec.wordRects[static_cast<size_t> (i)]).toFloat();

        if (i == selected)
        {
            const juce::Rectangle<float> inset (r.getX() + 3.0f * s, r.getY() + s, std::max (r.getWidth() - 6.0f * s, 0.0f),
                                                std::max (r.getHeight() - 2.0f * s, 0.0f));
            // The row height is turned back into design px to pick the art: a default 22 px row
            // leaves 20 and takes plain28, a 34 px row leaves 32 and takes plain32. The lower
            // limit on s avoids a division by zero.
            const auto plate = inset.getHeight() / std::max (s, 0.01f) >= 30.0f ? "plain32" : "plain28";
            if (! art::drawParts (g, plate, "_up", inset))
                art::fillBox (g, inset, palette::plainPlate, 4.0f * s);

            g.setColour (palette::accent.withAlpha (static_cast<juce::uint8> (active ? 0xFF : 0x59)));
            g.fillRoundedRectangle (inset.getX() + 2.0f * s, inset.getY() + 4.0f * s, 2.0f * s, std::max (inset.getHeight() - 8.0f * s, 0.0f), s);
        }
        else if (i > 0 && i - 1 != selected)
        {
            // A hairline on the row's top edge, left out next to the raised plate: with row 2 of 5
            // selected, only rows 1 and 4 get one.
            g.setColour (palette::textFaint.withAlpha (static_cast<juce::uint8> (0x40)));
            g.fillRect (juce::Rectangle<float> (r.getX() + 8.0f * s, static_cast<float> (art::roundEven (r.getY())), r.getWidth() - 16.0f * s, 1.0f));
        }

        const auto bright = i == selected ? active : i == hovered;
        g.setColour (bright ? palette::textBright : palette::text);
        g.setFont (font);
        // A parameter without choices still has one row, but no word to draw in it.
        if (i < words.size())
            g.drawText (words[i],
                        juce::Rectangle<int> (art::roundEven (r.getX() + 16.0f * s), art::roundEven (r.getY()),
                                              art::roundEven (std::max (std::max (r.getWidth() - 16.0f * s, 0.0f) - 6.0f * s, 0.0f)),
                                              art::roundEven (r.getHeight())),
                        juce::Justification::centredLeft, true);
    }

    if (! spec.labelRect.isEmpty())
    {
        g.setColour (palette::text);
        g.setFont (type::regular (12.0f * s));
        g.drawText (spec.label, localRect (spec.labelRect), juce::Justification::centredLeft, false);
    }

    if (hasKeyboardFocus (false))
    {
        g.setColour (palette::textDim.withAlpha (static_cast<juce::uint8> (0x80)));
        g.fillRect (juce::Rectangle<float> (list.getX() + 8.0f * s, list.getBottom() + 5.0f * s, list.getWidth() - 16.0f * s, 1.0f));
    }
}
} // namespace tesk::ui::obj
