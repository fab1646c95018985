/*
 * Builds parameter controls for a tabbed page, then shows, places, dims and animates them. The add
 * functions hand each new control to addEntry, which stores it under its view, and some also
 * record it in the animated or knobs lists. Those lists hold raw pointers into what views owns, so
 * entries must stay in views while the lists name them. A tab change goes to setView, which
 * switches visibility and then calls the subclass's refresh.
 */
#include "ui/pages/output/ViewedPage.h"

#include "processor/TeskAudioProcessor.h"
#include "ui/frame/Layout.h"
#include "ui/pages/PlaceOnPlate.h"
#include "ui/type/Faces.h"

namespace tesk::ui::pages::output
{
// At least one view exists even when viewCount is 0 or negative, which keeps the clamps on the
// view index valid.
ViewedPage::ViewedPage (TeskAudioProcessor& p, const juce::String& title, int viewCount, juce::StringArray words,
                        juce::Rectangle<int> tabsRect, const juce::String& tabsTooltip)
    : processor (p), tabs (std::move (words), tabsRect, tabsTooltip),
      views (static_cast<size_t> (std::max (viewCount, 1)))
{
    setVisible (false);
    setTitle (title);
    // The page itself lets clicks through, while its child controls still receive them.
    setInterceptsMouseClicks (false, true);

    tabs.setVisible (true);
    addAndMakeVisible (tabs);
    tabs.onChange = [this] (int tab) { setView (tab); };
}

ViewedPage::~ViewedPage()
{
    // The raw pointer lists are emptied before the controls they point to are destroyed.
    knobs.clear();
    animated.clear();
    views.clear();
}

// An index outside the range is clamped: with three views, 5 gives the last and -1 the first.
const std::vector<ViewedPage::Entry>& ViewedPage::controlsOf (int view) const
{
    return views[static_cast<size_t> (juce::jlimit (0, static_cast<int> (views.size()) - 1, view))];
}

// Matches on the component ID that the add functions set from the parameter id; the first match in
// view order wins.
juce::Component* ViewedPage::find (const juce::String& paramId) const
{
    for (const auto& view : views)
        for (const auto& e : view)
            if (e.widget->getComponentID() == paramId)
                return e.widget.get();
    return nullptr;
}

void ViewedPage::addEntry (int view, std::unique_ptr<juce::Component> widget, juce::Rectangle<int> rect)
{
    // The control joins the page hidden until setView shows its view. This has to come before the
    // move below, which empties widget.
    addChildComponent (*widget);
    views[static_cast<size_t> (juce::jlimit (0, static_cast<int> (views.size()) - 1, view))].push_back (
        { std::move (widget), rect });
}

obj::SwitchKey& ViewedPage::add (int view, obj::SwitchKey::Spec spec)
{
    // The id is copied before the spec is moved into the control. The reference returned stays
    // good because moving the unique_ptr does not move the control itself.
    const auto id = spec.paramId;
    auto widget = std::make_unique<obj::SwitchKey> (processor.parameters, std::move (spec));
    auto& w = *widget;
    w.setComponentID (id);
    w.onChange = [this] { refresh(); };
    addEntry (view, std::move (widget), w.area);
    animated.push_back (&w);
    return w;
}

obj::KnobA& ViewedPage::add (int view, obj::KnobA::Spec spec)
{
    const auto id = spec.paramId;
    auto widget = std::make_unique<obj::KnobA> (processor.parameters, std::move (spec));
    auto& w = *widget;
    w.setComponentID (id);
    addEntry (view, std::move (widget), w.designBounds);
    // Knobs go into the list setKnobsLit walks and not into animated, so tick and finishAnimations
    // do not reach them.
    knobs.push_back (&w);
    return w;
}

obj::SlideSelector& ViewedPage::add (int view, obj::SlideSelector::Spec spec)
{
    const auto id = spec.paramId;
    auto widget = std::make_unique<obj::SlideSelector> (processor.parameters, std::move (spec));
    auto& w = *widget;
    w.setComponentID (id);
    // The flag is read while the selector is being added, so changing it later does not affect
    // selectors already built.
    if (selectorsRefresh)
        w.onChange = [this] { refresh(); };
    addEntry (view, std::move (widget), w.area);
    animated.push_back (&w);
    return w;
}

obj::IndexDial& ViewedPage::addDial (int view, obj::IndexDial::Spec spec)
{
    const auto id = spec.paramId;
    auto widget = std::make_unique<obj::IndexDial> (processor.parameters, std::move (spec));
    auto& w = *widget;
    w.setComponentID (id);
    addEntry (view, std::move (widget), w.area);
    return w;
}

void ViewedPage::setView (int view)
{
    shownView = juce::jlimit (0, static_cast<int> (views.size()) - 1, view);
    const juce::Component::SafePointer<ViewedPage> self (this);

    for (size_t v = 0; v < views.size(); ++v)
        for (auto& e : views[v])
        {
            // A visibility change can run callbacks that delete this page. The check must come
            // straight after each call, before the loops touch views again.
            e.widget->setVisible (static_cast<int> (v) == shownView);
            if (self == nullptr)
                return;
        }

    refresh();
    repaint();
}

// The view index is used unclamped here, so it must name an existing view.
void ViewedPage::dimView (int view, bool on)
{
    const auto alpha = on ? 1.0f : 0.6f;
    for (auto& e : views[static_cast<size_t> (view)])
    {
        if (auto* k = dynamic_cast<obj::KnobA*> (e.widget.get()))
            k->setActive (on);
        else if (auto* d = dynamic_cast<obj::IndexDial*> (e.widget.get()))
            d->setActive (on);
        if (e.widget->getAlpha() != alpha)
            e.widget->setAlpha (alpha);
    }
}

bool ViewedPage::tick (float elapsedMs)
{
    // A hidden page does not advance its animations; finishAnimations completes them whether or
    // not the page is visible.
    if (! isVisible())
        return false;

    for (auto* a : animated)
        a->tick (elapsedMs);
    return false;
}

void ViewedPage::finishAnimations()
{
    for (auto* a : animated)
        a->finish();
}

void ViewedPage::setKnobsLit (bool lit)
{
    for (auto* k : knobs)
        k->setSounding (lit);
}

void ViewedPage::resized()
{
    placeOnPlate (*this, tabs, tabs.area);
    // Hidden views are placed as well, so switching tabs needs no new layout.
    for (auto& view : views)
        for (auto& e : view)
            placeOnPlate (*this, *e.widget, e.rect);
}

juce::Rectangle<int> ViewedPage::onPage (juce::Rectangle<int> design) const
{
    const auto r = frame::scaleRect (design, plateBounds (frame::layout()), pageScale (*this));
    return r.withSize (std::max (r.getWidth(), 1), std::max (r.getHeight(), 1));
}

void ViewedPage::drawCaption (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> design,
                              juce::uint32 colour, float size) const
{
    g.setFont (type::regular (size * pageScale (*this)));
    g.setColour (juce::Colour (colour));
    // The last argument turns the ellipsis off for captions too long for their rectangle.
    g.drawText (text, onPage (design), juce::Justification::centredLeft, false);
}
} // namespace tesk::ui::pages::output
