/*
 * Lays out a row of equally wide words of which one is selected, and lets a press near a tab's
 * left end flip that tab's power instead of selecting it. Power state sits in vectors indexed by
 * tab: a toggle writes through the tab's attachment, and the attachment's callback stores the
 * value, repaints and reports onPowerChange. Mouse, wheel and arrow keys all change the selection
 * through select(), which reports onChange only when the index moves. setPowers() discards all
 * earlier bindings, so setAmountPower() has to come after it.
 */
#include "ui/obj/WordTabs.h"

#include <cmath>

#include "ui/art/Draw.h"
#include "ui/frame/Layout.h"
#include "ui/obj/Animated.h"
#include "ui/obj/Interaction.h"

namespace tesk::ui::obj
{
WordTabs::WordTabs (juce::StringArray wordList, juce::Rectangle<int> r, const juce::String& tooltip)
    : words (std::move (wordList)), rect (r), area (areaFor (r))
{
    setTitle ("View");
    setTooltip (tooltip);
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

WordTabs::~WordTabs() = default;

juce::Rectangle<int> WordTabs::areaFor (juce::Rectangle<int> r)
{
    // The area is 38 px tall around the rect's middle and 5 px wider on each side: { 648, 110,
    // 240, 14 } gives { 643, 98, 250, 38 }.
    const juce::Rectangle<int> box (r.getX() - 5, r.getY() + r.getHeight() / 2 - 19, r.getWidth() + 10, 38);
    return r.isEmpty() ? box : box.getUnion (r);
}

juce::Rectangle<int> WordTabs::tabBounds() const
{
    auto strip = frame::scaleRect ({ rect.getX(), rect.getY() + rect.getHeight() / 2 - 15, rect.getWidth(), 30 }, area, scale);
    return strip.withHeight (std::max (strip.getHeight(), 1));
}

void WordTabs::setPowers (juce::AudioProcessorValueTreeState& tree, const juce::StringArray& ids)
{
    const auto n = static_cast<size_t> (count());
    powers.clear();
    powers.resize (n);
    // -1 marks a tab with no value yet; isPowered() asks for more than 0.5, so it reads as off.
    powerValues.assign (n, -1.0f);

    for (size_t i = 0; i < n; ++i)
    {
        const auto id = ids[static_cast<int> (i)];
        // An empty id leaves a null slot, which is how hasPowerKey() knows the tab has no key.
        if (id.isEmpty())
            continue;

        if (auto* parameter = tree.getParameter (id))
            powers[i] = std::make_unique<juce::ParameterAttachment> (
                *parameter,
                [this, i] (float v)
                {
                    powerValues[i] = v;
                    repaint();
                    if (onPowerChange != nullptr)
                        onPowerChange();
                },
                tree.undoManager);
    }

    // Initial values go out only once every slot is filled, since each one calls onPowerChange and
    // its listener may ask about other tabs.
    for (auto& p : powers)
        if (p != nullptr)
            p->sendInitialUpdate();
}

void WordTabs::setAmountPower (juce::AudioProcessorValueTreeState& tree, int tab, const juce::String& id, float defaultAmount)
{
    if (tab < 0 || tab >= words.size())
        return;

    const auto n = static_cast<size_t> (count());
    if (powers.size() < n)
    {
        powers.resize (n);
        powerValues.assign (n, -1.0f);
    }
    // Resizing keeps the entries of tabs bound earlier. A default of 0 marks a plain on/off tab
    // for togglePower().
    defaultAmounts.resize (n, 0.0f);
    lastAmounts.resize (n, 0.0f);

    const auto i = static_cast<size_t> (tab);
    defaultAmounts[i] = defaultAmount;

    if (auto* parameter = tree.getParameter (id))
    {
        powers[i] = std::make_unique<juce::ParameterAttachment> (
            *parameter,
            [this, i] (float v)
            {
                // The size decides, so -12 counts as on and is remembered with its sign. Zero
                // leaves lastAmounts alone, or switching off would forget the amount to restore.
                if (std::abs (v) > 0.0001f)
                {
                    lastAmounts[i] = v;
                    powerValues[i] = 1.0f;
                }
                else
                {
                    powerValues[i] = 0.0f;
                }
                repaint();
                if (onPowerChange != nullptr)
                    onPowerChange();
            },
            tree.undoManager);
        powers[i]->sendInitialUpdate();
    }
}

bool WordTabs::hasPowerKey (int tab) const
{
    return inRange (tab) && powers[static_cast<size_t> (tab)] != nullptr;
}

bool WordTabs::isPowered (int tab) const
{
    return hasPowerKey (tab) && powerValues[static_cast<size_t> (tab)] > 0.5f;
}

void WordTabs::togglePower (int tab)
{
    if (! hasPowerKey (tab) || ! interactionAllowed (*this))
        return;

    const auto i = static_cast<size_t> (tab);
    const auto powered = isPowered (tab);
    const auto amount = i < defaultAmounts.size() ? defaultAmounts[i] : 0.0f;
    // Writing the parameter can run listeners that delete this component, so it is checked before
    // the repaint.
    juce::Component::SafePointer<WordTabs> safe (this);

    // An amount of 7 goes to 0 and comes back as 7; a tab that has had no amount yet gets its
    // default.
    if (amount != 0.0f)
        powers[i]->setValueAsCompleteGesture (powered ? 0.0f : (lastAmounts[i] != 0.0f ? lastAmounts[i] : amount));
    else
        powers[i]->setValueAsCompleteGesture (powered ? 0.0f : 1.0f);

    if (safe != nullptr)
        repaint();
}

void WordTabs::select (int tab)
{
    const auto index = clampIndex (tab, words.size());
    if (index == selected)
        return;

    selected = index;
    repaint();
    if (onChange != nullptr)
        onChange (index);
}

int WordTabs::tabAt (float localX) const
{
    const auto strip = tabBounds();
    const auto cell = static_cast<float> (strip.getWidth()) / static_cast<float> (count());
    // floor() sends a point left of the strip to a negative index before the clamp. With the strip
    // at 5, 240 px wide and three tabs, x 170 gives 165 / 80, so tab 2.
    return clampIndex (static_cast<int> (std::floor ((localX - static_cast<float> (strip.getX())) / cell)), words.size());
}

bool WordTabs::hitsPowerKey (int tab, float localX) const
{
    if (! hasPowerKey (tab))
        return false;

    const auto strip = tabBounds();
    const auto n = count();
    // Only the right edge of the key is tested; the left one holds because callers pass the tab
    // that tabAt() found for the same x. At scale 1, tab 1 of that strip has its key up to 5 + 80
    // + 30 = 115.
    return localX < static_cast<float> (strip.getX() + std::min (tab, n - 1) * (strip.getWidth() / n)) + 30.0f * scale;
}

bool WordTabs::hitTest (int x, int y)
{
    return tabBounds().expanded (0, 2).contains (x, y);
}

void WordTabs::mouseDown (const juce::MouseEvent& e)
{
    if (keyboardFocused)
    {
        keyboardFocused = false;
        repaint();
    }

    if (! takePress (*this, e))
        return;

    const auto t = tabAt (e.position.x);
    if (hitsPowerKey (t, e.position.x))
        togglePower (t);
    else
        select (t);
}

void WordTabs::mouseMove (const juce::MouseEvent& e)
{
    const auto t = tabAt (e.position.x);
    const auto p = hitsPowerKey (t, e.position.x) ? t : -1;

    if (t != hoveredTab || p != hoveredPower)
    {
        hoveredTab = t;
        hoveredPower = p;
        repaint();
    }
}

void WordTabs::mouseExit (const juce::MouseEvent&)
{
    if (hoveredTab >= 0 || hoveredPower >= 0)
    {
        hoveredTab = hoveredPower = -1;
        repaint();
    }
}

void WordTabs::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& details)
{
    if (const auto step = wheelStepFor (*this, wheel, e, details))
        select (selected + step);
}

void WordTabs::focusGained (FocusChangeType cause)
{
    // Focus that arrives by a click leaves the focus line off; keyPressed() turns it on later if
    // the keys are used.
    keyboardFocused = cause != focusChangedByMouseClick;
    repaint();
}

bool WordTabs::keyPressed (const juce::KeyPress& key)
{
    const auto step = key == juce::KeyPress::leftKey ? -1 : key == juce::KeyPress::rightKey ? 1 : 0;
    // Space on a tab without a power key is not consumed, so it can travel on to the parent.
    const auto power = key.getKeyCode() == juce::KeyPress::spaceKey && hasPowerKey (selected);
    if (step == 0 && ! power)
        return false;

    keyboardFocused = true;
    repaint();
    if (power)
        togglePower (selected);
    else
        select (selected + step);
    return true;
}

void WordTabs::resized()
{
    scale = art::chassisScale (*this);
}

void WordTabs::paint (juce::Graphics& g)
{
    const auto strip = tabBounds().toFloat();
    std::function<int (int)> powerState;

    // The drawing code gets 1 for on, 0 for off and -1 for a tab without a key.
    if (! powers.empty())
        powerState = [this] (int tab) { return hasPowerKey (tab) ? (isPowered (tab) ? 1 : 0) : -1; };

    // While the pointer is on a power key the word's own hover is suppressed, so just one of the
    // two lights up.
    art::drawWordTabs (g, strip, words, selected, hoveredPower >= 0 ? -1 : hoveredTab, scale, {}, {}, powerState, hoveredPower);

    if (showsFocusLine())
        art::drawHoverLine (g, strip, scale);
}
} // namespace tesk::ui::obj
