/*
 * Decides when a tooltip card may show and what it says. The base window polls getTipFor, which
 * makes a key from the component and its tip and asks Pacing::advance whether a card is due; an
 * empty string means no card. When a card is to be shown, the look calls back into anchorFor,
 * avoidOnFace and colourFor for its place and tint. Presses, drags and wheel turns arrive through
 * the global listener at dismissFor, which mutes the pacing and hides the card. The pacing state
 * and the stored card text must change together, or a poll would repeat the text of a card that is
 * over.
 */
#include "pavra3/ui/TooltipCardWindow.h"

#include "pavra3/ui/TooltipAnchor.h"

namespace pavra3::ui
{
namespace
{
constexpr float kSliderTrackMargin = 20.0f;
constexpr double kLargePanelShare = 0.6;
constexpr double kLargeTipShare = 0.12;
constexpr float kLargeTipWeight = 0.35f;
constexpr float kControlWeight = 1.0f;
constexpr float kOwnPartsWeight = 4.0f;
constexpr float kSnapshotScale = 0.125f;
constexpr int kSmallestSampledFace = 8;

bool isControl (const juce::Component& c)
{
    return dynamic_cast<const juce::Slider*> (&c) != nullptr || dynamic_cast<const juce::Button*> (&c) != nullptr
           || dynamic_cast<const juce::ComboBox*> (&c) != nullptr;
}

// Wider than isControl: text editors and labels are kept clear of even without a tip, but as
// anchors they can still count as large displays.
bool isPlainWidget (const juce::Component& c)
{
    return isControl (c) || dynamic_cast<const juce::TextEditor*> (&c) != nullptr
           || dynamic_cast<const juce::Label*> (&c) != nullptr;
}

juce::String clientTooltipOf (juce::Component& c)
{
    if (auto* client = dynamic_cast<juce::TooltipClient*> (&c))
        return client->getTooltip();
    return {};
}

// Walks the component tree and either records a child as an obstacle or looks inside it. Areas are
// converted to the parent's coordinates, the ones anchorArea is given in. A hidden or empty child
// is skipped together with its children.
void collectAvoids (juce::Component& parent, juce::Component& holder, const juce::Component* card,
                    juce::Rectangle<int> anchorArea, double parentArea, std::vector<detail::Avoid>& avoids)
{
    for (auto* child : holder.getChildren())
    {
        if (child == card || ! child->isVisible() || child->getWidth() <= 0 || child->getHeight() <= 0)
            continue;

        const auto r = parent.getLocalArea (child->getParentComponent(), child->getBounds());
        const auto a = (double) r.getWidth() * (double) r.getHeight();

        // A panel this big would cover nearly all places for a card, so its contents count
        // instead. In a parent of 800 by 600 the limit is 288000 square pixels, which a panel of
        // 700 by 500 passes. The test comes first, so it holds for panels with a tip of their own
        // too.
        if (a >= kLargePanelShare * parentArea)
        {
            collectAvoids (parent, *child, card, anchorArea, parentArea, avoids);
        }
        else if (r == anchorArea)
        {
            // The anchor is the card's target, which placeCard keeps clear of by itself; its
            // children are not visited either.
            continue;
        }
        else if (isPlainWidget (*child))
        {
            auto area = r.toFloat();
            // Room for the drag above and below: a slider 40 high at y 100 becomes an obstacle 80
            // high at y 80.
            if (dynamic_cast<juce::Slider*> (child) != nullptr)
                area = area.withY (area.getY() - kSliderTrackMargin).withHeight (area.getHeight() + 2.0f * kSliderTrackMargin);
            avoids.push_back ({ area, kControlWeight });
        }
        else if (clientTooltipOf (*child).isNotEmpty())
        {
            // The rest of a component whose part the card is about (the other tabs of a strip) is
            // where the pointer goes next.
            const auto ownParts = dynamic_cast<TooltipAnchor*> (child) != nullptr && r.contains (anchorArea);
            // A large area with a tip gets a low weight, so that covering it costs less than
            // covering a control. The component's own other parts outrank both, whatever its size.
            const auto weight = ownParts ? kOwnPartsWeight : (a > kLargeTipShare * parentArea ? kLargeTipWeight : kControlWeight);
            avoids.push_back ({ r.toFloat(), weight });
        }
        else
        {
            // A plain container is no obstacle, only what it holds.
            collectAvoids (parent, *child, card, anchorArea, parentArea, avoids);
        }
    }
}
} // namespace

//==============================================================================
void TooltipCardWindow::Pacing::hide (juce::uint32 now)
{
    // Calls made while nothing shows leave hiddenAtMs alone, so repeated hides do not stretch the
    // quick window.
    if (! showing)
        return;
    showing = false;
    recentlyHidden = true;
    hiddenAtMs = now;
}

// Two separate holds: the quiet time applies to all tips, while the key stays muted after it until
// advance sees a different key.
void TooltipCardWindow::Pacing::suppress (juce::uint32 now, const juce::String& key)
{
    hide (now);
    suppressedKey = key;
    lastChangeMs = now;
    quietUntilMs = now + (juce::uint32) pressQuietMs;
}

// The counter wraps every 49.7 days: "before" is read from the distance still to go, so a press
// just before the wrap does not keep tips away for another cycle.
bool TooltipCardWindow::Pacing::isQuietAt (juce::uint32 now) const
{
    // Unsigned subtraction. With quietUntilMs 5000, a time of 4000 leaves 1000 and is quiet; 5000
    // leaves 0 and 5001 wraps to a huge value, and neither is quiet.
    const auto remaining = quietUntilMs - now;
    return remaining != 0 && remaining <= (juce::uint32) pressQuietMs;
}

// Called once per poll, and the order of the tests matters: a held button overrides the rest, a
// changed key hides the old card before an empty key returns, and only a mouse at rest gets as far
// as the delays.
int TooltipCardWindow::Pacing::advance (juce::uint32 now, juce::Point<float> mouse, bool buttonHeld, const juce::String& key,
                                        bool mayRelease)
{
    // Repeated at each poll while the button is down, so the rest and the quiet time are counted
    // from the last poll that saw it held.
    if (buttonHeld)
    {
        hide (now);
        suppressedKey = key;
        quietUntilMs = now + (juce::uint32) pressQuietMs;
        currentKey = key;
        lastChangeMs = now;
        restPosition = mouse;
        return 0;
    }

    if (key != currentKey)
    {
        hide (now);
        currentKey = key;
        lastChangeMs = now;
        restPosition = mouse;
        // Moving off the pressed component lifts its mute, even onto a place without a tip, so a
        // return can show the card again.
        if (key != suppressedKey)
            suppressedKey.clear();
    }

    if (key.isEmpty())
        return 0;

    if (showing)
    {
        // shownKind is repeated and not worked out anew: the key is normally in seenKeys by now,
        // so a first card would otherwise turn into a seen one at the next poll.
        if (shownPosition.getDistanceFrom (mouse) <= moveTolerance)
            return shownKind;

        hide (now);
        lastChangeMs = now;
        restPosition = mouse;
        return 0;
    }

    // restPosition moves only when the tolerance is passed, so jitter within 3 pixels does not
    // restart the wait.
    if (restPosition.getDistanceFrom (mouse) > restTolerance)
    {
        lastChangeMs = now;
        restPosition = mouse;
        return 0;
    }

    if (key == suppressedKey || isQuietAt (now))
        return 0;

    // Seen wins over quick. With the default delays a new tip waits 850 ms, or 400 if a card was
    // hidden less than 900 ms ago, and a seen tip waits 1800 in both cases. recentlyHidden keeps
    // the initial hiddenAtMs of 0 from counting as a hide.
    const auto seen = seenKeys.count (key) > 0;
    const auto quick = recentlyHidden && now - hiddenAtMs < (juce::uint32) quickWindowMs;
    const auto delay = seen ? seenDelayMs : (quick ? quickDelayMs : restDelayMs);
    // Nothing is changed when mayRelease is false, so a tip that has rested long enough is
    // released by the first poll that allows it.
    if (now - lastChangeMs < (juce::uint32) delay || ! mayRelease)
        return 0;

    showing = true;
    shownPosition = mouse;
    shownKind = seen ? 2 : 1;
    // Once the set is full, further keys are not recorded and go on counting as new tips.
    if (seenKeys.size() < kMostSeenKeys)
        seenKeys.insert (key);
    return shownKind;
}

//==============================================================================
TooltipCardWindow::TooltipCardWindow (juce::Component* parent, int restDelayMs)
    : juce::TooltipWindow (parent, 0)
{
    pacing.restDelayMs = juce::jmax (restDelayMs, kShortestRestDelayMs);

    // The base window makes itself opaque, but a card has rounded corners over the face.
    setOpaque (false);
    // The card lies over the face, so the mouse has to reach the components under it.
    setInterceptsMouseClicks (false, false);

    look.anchorFor = [this] (const juce::String& tip, juce::Point<int> mouse) { return anchorFor (tip, mouse); };
    look.avoidFor = [this] (juce::Rectangle<int> anchorArea)
    {
        auto* face = getParentComponent();
        return face != nullptr ? avoidOnFace (*face, this, anchorArea) : std::vector<detail::Avoid>();
    };
    look.colourFor = [this] { return colourFor(); };
    setLookAndFeel (&look);

    // Must come before the listener is added, since dismissFor calls inputs.now without a check.
    setInputs ({});
    juce::Desktop::getInstance().addGlobalMouseListener (&watch);
}

TooltipCardWindow::~TooltipCardWindow()
{
    // The watch and the look are members and are destroyed before the base component, so both are
    // detached while they still exist.
    juce::Desktop::getInstance().removeGlobalMouseListener (&watch);
    setLookAndFeel (nullptr);
}

// Fills in each empty function, so the callers can use them all without checking. Passing an empty
// Inputs restores the defaults.
void TooltipCardWindow::setInputs (Inputs newInputs)
{
    if (! newInputs.now)
        newInputs.now = [] { return juce::Time::getMillisecondCounter(); };

    if (! newInputs.mouse)
        newInputs.mouse = []
        {
            auto& desktop = juce::Desktop::getInstance();
            auto position = desktop.getMainMouseSource().getScreenPosition();
            const auto scale = desktop.getGlobalScaleFactor();
            return scale != 1.0f ? position / scale : position;
        };

    if (! newInputs.buttonHeld)
        newInputs.buttonHeld = [] { return juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown(); };

    // The base window shows nothing while the mouse is where it last went down.
    if (! newInputs.atLastPress)
        newInputs.atLastPress = []
        {
            const auto source = juce::Desktop::getInstance().getMainMouseSource();
            return source.getLastMouseDownPosition() == source.getScreenPosition();
        };

    // The qualified call reaches the base version. A plain getTipFor would land in the override,
    // which calls baseTip again, without end.
    if (! newInputs.baseTip)
        newInputs.baseTip = [this] (juce::Component& c) { return juce::TooltipWindow::getTipFor (c); };

    inputs = std::move (newInputs);
}

void TooltipCardWindow::setTipsEnabled (bool enabled)
{
    // An unchanged value must not disturb a card that is showing: TooltipHost passes its own
    // switch on to itself as well.
    if (enabled == tooltipsEnabled)
        return;

    tooltipsEnabled = enabled;
    pacing.hide (inputs.now());
    // With no current key the next tip counts as a change and has to rest from the start. The seen
    // keys are kept.
    pacing.currentKey.clear();
    pacing.suppressedKey.clear();
    hideTip();
}

juce::String TooltipCardWindow::hintNote()
{
    return juce::String::fromUTF8 ("Turn tooltips off in the options menu (\xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2).");
}

juce::String TooltipCardWindow::tooltipOf (juce::Component& component)
{
    if (component.isCurrentlyBlockedByAnotherModalComponent())
        return {};
    return clientTooltipOf (component);
}

// The key combines the component's address with the title, so a tip whose text changes under the
// same title keeps its timing, while equal tips on two components are told apart. Without a title
// the whole tip is used, and any change to it starts a new wait.
juce::String TooltipCardWindow::tipKey (const juce::Component& component, const juce::String& rawTip)
{
    if (rawTip.isEmpty())
        return {};

    const auto title = detail::readCardText (rawTip).title;
    return juce::String::toHexString ((juce::pointer_sized_int) &component) + "|" + (title.isNotEmpty() ? title : rawTip);
}

juce::String TooltipCardWindow::hintText (juce::Component&, const juce::String& rawTip, int mode) const
{
    auto parts = detail::parseTip (rawTip);
    if (mode == cardWithoutDetail)
        parts.detail.clear();
    else if (mode == cardWithHint)
        parts.note = hintNote();
    return detail::writeCardText (parts);
}

juce::String TooltipCardWindow::getTipFor (juce::Component& component)
{
    const auto now = inputs.now();
    const auto mouse = inputs.mouse();
    const auto buttonHeld = inputs.buttonHeld();

    // The base window hides the card on its own (the mouse left, another window came in front).
    if (pacing.showing && isVisible())
    {
        wasVisible = true;
    }
    else if (pacing.showing && wasVisible)
    {
        pacing.hide (now);
        pacing.lastChangeMs = now;
        wasVisible = false;
    }

    juce::String rawTip;
    // The base window gives no tip while a button is down, so the test is skipped then; the
    // pressed component's key still has to reach the pacing to be muted. baseTip serves only as a
    // test, and the text comes from tooltipOf.
    if (tooltipsEnabled && (buttonHeld || inputs.baseTip (component).isNotEmpty()))
        rawTip = tooltipOf (component);

    const auto key = tipKey (component, rawTip);
    // A card the base window would refuse to show is held back, so it is neither counted as
    // seen nor given a hint; it shows at the first small move once the rest is over.
    const auto kind = pacing.advance (now, mouse, buttonHeld, key, buttonHeld || ! inputs.atLastPress());

    if (kind == 0)
    {
        cardText.clear();
        return {};
    }

    // Runs once per card. The mode is settled and a hint is spent here, not at later polls, which
    // return the stored text so that the base window sees an unchanged tip.
    if (cardText.isEmpty() || key != cardKey)
    {
        auto mode = kind == 2 ? cardWithoutDetail : plainCard;
        if (kind == 1 && hintsLeft > 0)
        {
            --hintsLeft;
            if (onHintShown)
                onHintShown();
            mode = cardWithHint;
        }
        cardText = hintText (component, rawTip, mode);
        cardKey = key;
        cardTip = rawTip;
        hintMode = mode;
        wasVisible = false;
        tipComponent = &component;
    }
    else if (rawTip != cardTip)
    {
        // The tip changed while its card is up, as a live value does. The text is rewritten in the
        // same mode, with no further hint spent.
        cardText = hintText (component, rawTip, hintMode);
        cardTip = rawTip;
    }

    return cardText;
}

void TooltipCardWindow::dismissFor (const juce::MouseEvent& e)
{
    auto* parent = getParentComponent();
    auto* source = e.eventComponent;
    // The listener is global, so events from other windows and editors arrive here too; only those
    // from this parent and the components inside it count.
    if (parent == nullptr || source == nullptr || ! (source == parent || parent->isParentOf (source)))
        return;

    pacing.suppress (inputs.now(), tipKey (*source, tooltipOf (*source)));
    cardText.clear();
    hideTip();
}

// Finds the component a card belongs to and returns its area in the parent's coordinates. No
// result makes the look place the card by the mouse.
std::optional<TooltipCardLookAndFeel::Anchor> TooltipCardWindow::anchorFor (const juce::String& tip, juce::Point<int> mouse)
{
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return std::nullopt;

    juce::Component* candidate = nullptr;
    // The component remembered by getTipFor is preferred, as the mouse may have moved on since. If
    // it has been deleted, or the text is not card text, the nearest component with a tip is
    // searched from the mouse upwards.
    if (detail::isCardText (tip) && tipComponent != nullptr)
    {
        candidate = tipComponent.getComponent();
    }
    else
    {
        for (auto* c = parent->getComponentAt (mouse); c != nullptr && c != parent; c = c->getParentComponent())
            if (clientTooltipOf (*c).isNotEmpty())
            {
                candidate = c;
                break;
            }
    }

    if (candidate == nullptr || ! parent->isParentOf (candidate))
        return std::nullopt;

    auto area = candidate->getLocalBounds();
    if (auto* part = dynamic_cast<TooltipAnchor*> (candidate))
        if (const auto partArea = part->getTooltipAnchor(); ! partArea.isEmpty())
            area = partArea;

    TooltipCardLookAndFeel::Anchor anchor;
    anchor.area = parent->getLocalArea (candidate, area);
    anchor.isControl = isControl (*candidate);
    anchor.trackMargin = dynamic_cast<juce::Slider*> (candidate) != nullptr ? kSliderTrackMargin : 0.0f;
    return anchor;
}

std::vector<detail::Avoid> TooltipCardWindow::avoidOnFace (juce::Component& parent, const juce::Component* card,
                                                           juce::Rectangle<int> anchorArea)
{
    std::vector<detail::Avoid> avoids;
    const auto parentArea = (double) parent.getWidth() * (double) parent.getHeight();
    collectAvoids (parent, parent, card, anchorArea, parentArea, avoids);
    return avoids;
}

std::optional<juce::Colour> TooltipCardWindow::colourFor()
{
    auto* parent = getParentComponent();
    // The card is a child of the parent and would be in its own sample, so nothing is sampled
    // while it is visible. At a scale of 1/8 a side of 8 is the least that still gives a full
    // pixel.
    if (parent == nullptr || isVisible() || parent->getWidth() < kSmallestSampledFace
        || parent->getHeight() < kSmallestSampledFace)
        return std::nullopt;

    const auto snapshot = parent->createComponentSnapshot (parent->getLocalBounds(), true, kSnapshotScale);
    const juce::Image::BitmapData pixels (snapshot, juce::Image::BitmapData::readOnly);

    double red = 0.0, green = 0.0, blue = 0.0, alpha = 0.0;
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
        {
            const auto c = pixels.getPixelColour (x, y);
            const auto a = (double) c.getFloatAlpha();
            // Weighted by alpha, so clear pixels do not darken the average: an opaque red pixel
            // and a fully transparent one give full red, not half.
            red += (double) c.getFloatRed() * a;
            green += (double) c.getFloatGreen() * a;
            blue += (double) c.getFloatBlue() * a;
            alpha += a;
        }

    // Nothing has been painted, so there is no colour to divide out; the look will ask again for a
    // later card.
    if (alpha <= 0.0)
        return std::nullopt;

    return juce::Colour::fromFloatRGBA ((float) (red / alpha), (float) (green / alpha), (float) (blue / alpha), 1.0f);
}
} // namespace pavra3::ui
