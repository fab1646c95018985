#include "ui/obj/SlideSelector.h"

#include <cmath>

#include "pavra3/ui/Feel.h"
#include "ui/art/Draw.h"
#include "ui/frame/Layout.h"

namespace tesk::ui::obj
{
namespace
{
constexpr float kHighlightTime = 40.0f, kHighlightSnap = 0.01f;
constexpr float kDragStep = 24.0f; // design px of drag per word
} // namespace

SlideSelector::Spec::Spec (juce::String id, juce::StringArray wordList, juce::Rectangle<int> rect, juce::String tip)
    : paramId (std::move (id)), tooltip (std::move (tip)), words (std::move (wordList)), stripRect (rect), labelRect (rect)
{
}

SlideSelector::SlideSelector (juce::AudioProcessorValueTreeState& treeToUse, Spec specToUse)
    : area (areaFor (specToUse)), tree (treeToUse), spec (std::move (specToUse))
{
    setName (spec.paramId);
    setTitle (spec.paramId);
    setTooltip (spec.tooltip);
    setWantsKeyboardFocus (true);

    // An id that names no parameter is the page's mistake; the selector then stays on its first word.
    jassert (tree.getParameter (spec.paramId) != nullptr);

    if (auto* parameter = tree.getParameter (spec.paramId))
    {
        attachment = std::make_unique<juce::ParameterAttachment> (*parameter, [this] (float v) { valueChanged (v); }, tree.undoManager);
        attachment->sendInitialUpdate();
    }

    highlight = static_cast<float> (selected);
}

SlideSelector::~SlideSelector() = default;

juce::Rectangle<int> SlideSelector::spanOf (const Spec& s)
{
    if (s.labelRect.getWidth() <= 0 || s.labelRect.getHeight() <= 0)
        return s.stripRect;

    auto span = s.labelRect;
    if (! s.stripRect.isEmpty())
        span = span.getUnion (s.stripRect);
    return span;
}

juce::Rectangle<int> SlideSelector::areaFor (const Spec& s)
{
    const auto span = spanOf (s);
    const juce::Rectangle<int> box (s.stripRect.getX() - 5, span.getY() + span.getHeight() / 2 - 19, s.stripRect.getWidth() + 10, 38);
    return s.labelRect.isEmpty() ? box : box.getUnion (s.labelRect);
}

juce::Rectangle<int> SlideSelector::localRect (juce::Rectangle<int> design) const
{
    return frame::scaleRect (design, area, scale);
}

juce::Rectangle<int> SlideSelector::stripBounds() const
{
    const auto span = spanOf (spec);
    const juce::Rectangle<int> strip (spec.stripRect.getX(),
                                      tesk::ui::art::roundEven (static_cast<float> (span.getY()) + static_cast<float> (span.getHeight()) * 0.5f - 15.0f),
                                      spec.stripRect.getWidth(), 30);
    auto r = localRect (strip);
    return r.withHeight (std::max (r.getHeight(), 1));
}

int SlideSelector::wordAt (float localX) const
{
    const auto strip = stripBounds();
    const auto cell = static_cast<float> (strip.getWidth()) / static_cast<float> (count());
    return clampIndex (static_cast<int> (std::floor ((localX - static_cast<float> (strip.getX())) / cell)), spec.words.size());
}

void SlideSelector::valueChanged (float value)
{
    const auto index = clampIndex (tesk::ui::art::roundEven (value), spec.words.size());

    if (index == selected)
        return;

    selected = index;
    repaint();

    if (onChange != nullptr)
        onChange();
}

void SlideSelector::choose (int index)
{
    const auto target = clampIndex (index, spec.words.size());

    if (target != selected && attachment != nullptr)
        attachment->setValueAsCompleteGesture (static_cast<float> (target));
}

bool SlideSelector::tick (float elapsedMs)
{
    if (! approach (highlight, static_cast<float> (selected), elapsedMs, kHighlightTime, kHighlightSnap))
        return false;

    const auto& r = spec.stripRect;
    repaint (localRect ({ r.getX() - 8, r.getY() - 10, r.getWidth() + 16, r.getHeight() + 20 }).getIntersection (getLocalBounds()));
    return true;
}

void SlideSelector::finish()
{
    highlight = static_cast<float> (selected);
}

void SlideSelector::cancelInteraction()
{
    dragArmed = false;
}

bool SlideSelector::hitTest (int x, int y)
{
    return stripBounds().expanded (0, 2).contains (x, y);
}

void SlideSelector::mouseMove (const juce::MouseEvent& e)
{
    const auto now = stripBounds().contains (e.getPosition()) ? wordAt (e.position.x) : -1;

    if (now != hovered)
    {
        hovered = now;
        repaint();
    }
}

void SlideSelector::mouseExit (const juce::MouseEvent&)
{
    if (hovered >= 0)
    {
        hovered = -1;
        repaint();
    }
}

void SlideSelector::mouseDown (const juce::MouseEvent& e)
{
    if (! takePress (*this, e))
        return;

    dragStart = selected;
    const auto i = wordAt (e.position.x);

    if (i == selected && stripBounds().contains (e.getPosition()))
    {
        dragArmed = true;
        return;
    }

    dragArmed = false;
    choose (i);
}

void SlideSelector::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragArmed)
        return;

    // Truncated toward zero: a word is passed only once the whole step is dragged.
    const auto steps = static_cast<int> (static_cast<float> (e.getDistanceFromDragStartX()) / (kDragStep * scale));
    choose (dragStart + steps);
}

void SlideSelector::mouseUp (const juce::MouseEvent&)
{
    dragArmed = false;
}

void SlideSelector::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& details)
{
    if (const auto step = wheelStepFor (*this, wheel, e, details))
        choose (selected + step);
}

bool SlideSelector::keyPressed (const juce::KeyPress& key)
{
    const auto direction = pavra3::ui::arrowDirection (key);
    if (direction != 0)
        choose (selected + direction);
    return direction != 0;
}

void SlideSelector::resized()
{
    scale = tesk::ui::art::chassisScale (*this);
}

void SlideSelector::paint (juce::Graphics& g)
{
    const auto strip = stripBounds().toFloat();
    tesk::ui::art::drawWordTabs (g, strip, spec.words, selected, hovered, scale, {}, {}, {}, -1);

    if (hasKeyboardFocus (false))
        tesk::ui::art::drawHoverLine (g, strip, scale);
}
} // namespace tesk::ui::obj
