/*
 * Builds a page of envelope, LFO and modulation-route controls and shows one view of them at a
 * time. The constructor creates the widgets for four envelopes, four LFOs and the route rows up
 * front, mostly hidden, with their places kept in design coordinates. Changes of the view,
 * envelope, LFO and routes tabs all go through setView, which decides visibility, rebinds the rows
 * when the routes page changes and picks the shape for the glass. refreshLfoRate then settles
 * which of two overlapping rate knobs is seen, so it has to follow that pass. Layout is separate:
 * resized scales the stored rectangles onto the plate, hidden widgets included.
 */
#include "ui/pages/MotionPage.h"

#include <cmath>

#include "processor/ParameterIds.h"
#include "processor/TeskAudioProcessor.h"
#include "ui/frame/Layout.h"
#include "ui/obj/Format.h"
#include "ui/obj/IndexDial.h"
#include "ui/obj/ParseTyped.h"
#include "ui/pages/PageGeometry.h"
#include "ui/pages/PlaceOnPlate.h"
#include "ui/pages/source/SourceKnobs.h"

namespace tesk::ui::pages
{
namespace
{
using Size = obj::KnobA::Size;

// juce::String built straight from a char pointer expects ASCII, so tooltips are decoded as UTF-8
// and may hold other characters.
juce::String tip (const char* text) { return juce::String::fromUTF8 (text); }

// The words count from 1 while the tabs' selection counts from 0, which is why setView adds 1 when
// it hands the selection to the shape.
juce::StringArray numbered (const char* stem)
{
    juce::StringArray words;
    for (int n = 1; n <= 4; ++n)
        words.add (juce::String (stem) + " " + juce::String (n));
    return words;
}

// Matches knobs alone, by the parameter ID that add() stores as component ID. This lets
// refreshLfoRate pick the rate knobs out of a mixed list without keeping separate pointers to
// them.
bool endsWith (const juce::Component& c, const char* suffix)
{
    return dynamic_cast<const obj::KnobA*> (&c) != nullptr && c.getComponentID().endsWith (suffix);
}

// The choice names of the parameter, read as the knob's text both ways.
void choiceTexts (obj::KnobA::Spec& s, const juce::AudioProcessorValueTreeState& tree)
{
    // If the parameter is missing or is not a choice, names stays empty: the knob then shows no
    // text and typed entry is refused.
    juce::StringArray names;
    if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (tree.getParameter (s.paramId)))
        names = choice->choices;

    // The names are captured by value because the lambda outlives this function. The value is an
    // index, rounded and clamped, so 2.6 shows the fourth name and a value past the end shows the
    // last.
    s.text = [names] (float v) -> format::Shown
    {
        if (names.isEmpty())
            return {};
        return { names[juce::jlimit (0, names.size() - 1, juce::roundToInt (v))], {} };
    };
    s.parse = [names] (const juce::String& t) -> std::optional<float>
    {
        // Spaces and case are dropped from what was typed, so " 1 / 16 " would match a choice
        // named 1/16. The first match wins, and its index is the new value.
        const auto typed = t.trim().removeCharacters (" ").toLowerCase();
        for (int i = 0; i < names.size(); ++i)
            if (names[i].toLowerCase() == typed)
                return static_cast<float> (i);
        return std::nullopt;
    };
}
} // namespace

MotionPage::MotionPage (TeskAudioProcessor& p)
    : processor (p),
      viewTabs ({ "Envelopes", "LFOs", "Matrix" }, { 648, 110, 240, 14 },
                tip ("View\nEnvelopes and LFOs move things over time; the Matrix routes them (and macros, velocity, the "
                     "wheels) to what they move.")),
      envTabs (numbered ("Env"), { 904, 110, 224, 14 },
               tip ("Envelope\nEnv 1 shapes every note's volume; Env 2, 3 and 4 move what the Matrix routes them to.")),
      lfoTabs (numbered ("LFO"), { 904, 110, 256, 14 }, tip ("LFO\nWhich LFO the plate shows.")),
      routeTabs (routePageWords(), { 904, 110, 352, 14 },
                 tip ("Routes\nSix pages of eight routes: 1 to 8, 9 to 16, and so on.")),
      shape (p)
{
    // The same empty mark setView writes when the routes page changes.
    targetIndex.fill (-1);

    // Neither the shape nor its children take the mouse, so clicks fall through to what lies
    // beneath.
    shape.setInterceptsMouseClicks (false, false);
    shape.setOpaque (false);
    shape.setShape (glass::GlassShape::Envelope, 1);

    setVisible (false);
    setTitle ("Motion");
    // The page's own empty area lets clicks pass, while its child controls still receive them.
    setInterceptsMouseClicks (false, true);

    addAndMakeVisible (viewTabs);
    // The second-level tabs start hidden; the setView call at the end of the constructor reveals
    // the set that belongs to the first view.
    addChildComponent (envTabs);
    addChildComponent (lfoTabs);
    addChildComponent (routeTabs);

    viewTabs.onChange = [this] (int selected) { setView (selected); };
    // The new selection is not passed on, because setView reads it from the tabs. Running the
    // current view again is enough to swap the widgets.
    envTabs.onChange = [this] (int) { setView (view); };
    lfoTabs.onChange = [this] (int) { setView (view); };
    routeTabs.onChange = [this] (int) { setView (view); };

    for (int i = 0; i < 4; ++i)
    {
        buildEnvelope (i);
        buildLfo (i);
    }
    for (int r = 0; r < kRows; ++r)
        buildRow (r);

    // Has to come after the build loops: setView dereferences the widgets of the envelopes, the
    // LFOs and the rows.
    setView (Envelopes);
}

MotionPage::~MotionPage() = default;

// Uses no member state, so the constructor can call it while its members are still being
// initialised. With kRows at 8, page 1 gives 1 * 8 + 1 = 9 and 2 * 8 = 16, joined by an en dash.
juce::StringArray MotionPage::routePageWords()
{
    juce::StringArray words;
    for (int page = 0; page < kRoutePages; ++page)
        words.add (juce::String (page * kRows + 1) + juce::String::fromUTF8 ("\xe2\x80\x93") + juce::String ((page + 1) * kRows));
    return words;
}

//==============================================================================
obj::KnobA::Spec MotionPage::knob (const juce::String& id, const juce::String& label, Size size, int cx, int top,
                                   const juce::String& tooltip)
{
    // Starts with percent text and entry, which timeKnob, curveKnob and the LFO code replace where
    // the value is something else. cx is the horizontal centre and top the upper edge, in design
    // coordinates.
    obj::KnobA::Spec s;
    s.paramId = id;
    s.label = label;
    s.size = size;
    s.tooltip = tooltip;
    s.valueJustification = juce::Justification::horizontallyCentred;
    s.labelJustification = juce::Justification::horizontallyCentred;
    s.text = [] (float v) { return format::percent (v); };
    s.parse = [] (const juce::String& t) { return format::parsePercent (t); };

    switch (size)
    {
        case Size::Hero:
            // The hero place is fixed, so cx and top are ignored here and callers pass 0.
            heroGeometry (200).applyTo (s);
            s.dragPixels = kHeroDragPixels;
            s.bigValue = true;
            s.tickRadius = kHeroTickRadius;
            break;
        case Size::Macro:
            // For cx 724 and top 180 the groove is 96 wide from x 676, the knob sits 8 inside it
            // from x 684, and the value and label are centred below at y 278 and 296.
            s.grooveRect = { cx - 48, top, 96, 96 };
            s.knobRect = { cx - 40, top + 8, 80, 80 };
            s.valueRect = { cx - 60, top + 98, 120, 16 };
            s.labelRect = { cx - 60, top + 116, 120, 14 };
            s.dragPixels = 220.0f;
            break;
        case Size::Secondary:
        case Size::Small:
            secondaryGeometry (cx, top).applyTo (s);
            s.dragPixels = kSecondaryDragPixels;
            break;
    }
    return s;
}

// Turns a knob into one measured in seconds. The limits serve typed entry alone, so they should
// agree with the range of the parameter itself.
obj::KnobA::Spec MotionPage::timeKnob (obj::KnobA::Spec spec, float min, float max)
{
    spec.text = [] (float seconds) { return format::duration (seconds); };
    spec.parse = [min, max] (const juce::String& typed) -> std::optional<float>
    {
        auto t = typed.trim().toLowerCase();
        // The unit has to be read before the next step strips the letters. "250 ms" becomes 250 *
        // 0.001 = 0.25 s, while a bare "1.5" is taken as seconds.
        const bool millis = t.endsWith ("ms");
        t = t.retainCharacters ("0123456789.");
        if (t.isEmpty())
            return std::nullopt;
        auto seconds = t.getFloatValue() * (millis ? 0.001f : 1.0f);
        // Out-of-range entry is refused, not pulled to the limit. The small tolerance forgives
        // float rounding, and the clamp below brings such a value back inside: with a minimum of
        // 0.001, an entry of 0.000995 is accepted as 0.001.
        if (seconds < min - 1.0e-5f || seconds > max + 1.0e-5f)
            return std::nullopt;
        return juce::jlimit (min, max, seconds);
    };
    return spec;
}

// For values from -1 to 1 with a detent at the centre: negative reads as Slow, positive as Fast.
obj::KnobA::Spec MotionPage::curveKnob (obj::KnobA::Spec spec)
{
    spec.bipolar = true;
    spec.detents = { 0.0 };
    spec.detentDistance = 0.03;
    spec.text = [] (float x) -> format::Shown
    {
        // The rounded number decides, not the raw value, so 0.004 reads "Even" instead of "Fast
        // 0". A value of -0.35 reads "Slow 35" with "%".
        const auto n = juce::roundToInt (std::abs (x) * 100.0f);
        if (n == 0)
            return { "Even", {} };
        return { (x < 0.0f ? "Slow " : "Fast ") + juce::String (n), "%" };
    };
    spec.parse = [] (const juce::String& t) { return format::parseTyped (t, -1.0f, 1.0f, true, 0.0f); };
    return spec;
}

//==============================================================================
obj::KnobA& MotionPage::add (ControlList& list, const obj::KnobA::Spec& spec) { return add (list, obj::KnobA::Spec (spec)); }

// The list takes ownership and knobs keeps a plain pointer for setKnobsLit, so a knob must not be
// removed from its list while knobs still holds it. The reference stays good after the move
// because the widget itself lives on the heap.
obj::KnobA& MotionPage::add (ControlList& list, obj::KnobA::Spec&& spec)
{
    auto widget = std::make_unique<obj::KnobA> (processor.parameters, std::move (spec));
    auto& w = *widget;
    // find and endsWith identify widgets by this ID.
    w.setComponentID (w.getSpec().paramId);
    // Added hidden; setView decides when it appears.
    addChildComponent (w);
    list.push_back ({ std::move (widget), w.designBounds });
    knobs.push_back (&w);
    return w;
}

// Like the knob version, but the key goes into animated, so tick and finishAnimations reach it.
// The returned reference lets buildLfo attach onChange directly.
obj::SwitchKey& MotionPage::add (ControlList& list, obj::SwitchKey::Spec spec)
{
    // Copied first, since the spec is moved into the widget on the next line.
    const auto id = spec.paramId;
    auto widget = std::make_unique<obj::SwitchKey> (processor.parameters, std::move (spec));
    auto& w = *widget;
    w.setComponentID (id);
    addChildComponent (w);
    list.push_back ({ std::move (widget), w.area });
    animated.push_back (&w);
    return w;
}

void MotionPage::buildEnvelope (int i)
{
    auto& list = envelopes[static_cast<size_t> (i)];
    // Envelopes are stored from 0 but their parameter IDs count from 1, so index 0 gives the IDs
    // of Env 1.
    const auto id = [i] (const char* suffix) { return envParamId (i + 1, suffix); };
    const auto macro = [&] (const char* suffix, const char* label, int cx, const char* tooltip)
    { return knob (id (suffix), label, Size::Macro, cx, 180, tip (tooltip)); };
    const auto secondary = [&] (const char* suffix, const char* label, int cx, const char* tooltip)
    { return knob (id (suffix), label, Size::Secondary, cx, 340, tip (tooltip)); };

    add (list, timeKnob (macro ("Attack", "Attack", 724, "Attack\nHow long the rise takes, 0 to 20 s."), 0.0f, 20.0f));
    add (list, timeKnob (macro ("Decay", "Decay", 876, "Decay\nHow long it falls to the Sustain level, 1 ms to 30 s."),
                         0.001f, 30.0f));
    // Keeps the percent text from knob(), unlike the time knobs around it.
    add (list, macro ("Sustain", "Sustain", 1028, "Sustain\nThe level held while the key is down."));
    add (list, timeKnob (macro ("Release", "Release", 1180, "Release\nHow long it fades after you let go, 1 ms to 30 s."),
                         0.001f, 30.0f));
    add (list, timeKnob (secondary ("Delay", "Delay", 698, "Delay\nA wait before the attack starts, 0 to 2 s."), 0.0f, 2.0f));
    add (list, timeKnob (secondary ("Hold", "Hold", 798, "Hold\nHow long it stays at the top before the decay, 0 to 2 s."),
                         0.0f, 2.0f));
    add (list, curveKnob (secondary ("AttCurve", "Attack curve", 898, "Attack curve\nSlow start to the left, fast start to the right.")));
    add (list, curveKnob (secondary ("DecCurve", "Decay curve", 998, "Decay curve\nThe shape of the fall to Sustain.")));
    add (list, curveKnob (secondary ("RelCurve", "Release curve", 1098, "Release curve\nThe shape of the fade after you let go.")));
    add (list, secondary ("Vel", "Velocity", 1198, "Velocity\nHow much harder playing raises this envelope."));
    add (list, obj::SwitchKey::Spec { id ("Loop"), "Loop",
                                      tip ("Loop\nOn: the envelope repeats from the attack while the key is held."),
                                      { 1144, 102, 112, 30 }, {} });
}

// Adds two knobs for the rate, one in Hz and one in note values, both in the same hero place. The
// Sync key calls refreshLfoRate whenever it changes so that just one of them shows.
void MotionPage::buildLfo (int i)
{
    auto& list = lfos[static_cast<size_t> (i)];
    const auto id = [i] (const char* suffix) { return lfoParamId (i + 1, suffix); };
    const auto withTicks = [] (obj::KnobA::Spec s, std::vector<obj::KnobA::Tick> ticks)
    {
        s.ticks = std::move (ticks);
        return s;
    };

    add (list, obj::SwitchKey::Spec { id ("Sync"), "Sync",
                                      tip ("Sync\nOn: the LFO runs at a note value in time with the song. Off: at the Rate in Hz."),
                                      { 648, 146, 96, 32 }, {} })
        .onChange = [this] { refreshLfoRate(); };
    add (list, obj::SwitchKey::Spec { id ("OneShot"), "One-shot",
                                      tip ("One-shot\nOn: it runs once per note, then stops, like an extra envelope."),
                                      { 760, 146, 96, 32 }, {} });
    add (list, obj::SwitchKey::Spec { id ("PerVoice"), "Per voice",
                                      tip ("Per voice\nOn: every note starts its own LFO. Off: one LFO moves every note together."),
                                      { 872, 146, 96, 32 }, {} });

    {
        auto s = withTicks (knob (id ("RateHz"), "Rate", Size::Hero, 0, 0, tip ("Rate\nHow fast it moves, 0.01 to 200 Hz.")),
                            { { 0.1, "0.1" }, { 1.0, "1" }, { 10.0, "10" }, { 100.0, "100" } });
        s.text = [] (float hz) { return format::frequency (hz); };
        s.parse = [] (const juce::String& t) { return format::parseTyped (t, 0.01f, 200.0f, false); };
        add (list, std::move (s));
    }
    {
        // The tick values are choice indices, since choiceTexts reads the knob's value as an
        // index: the mark "1/4" sits at index 6. Reordering the choices means changing these too.
        auto s = withTicks (knob (id ("RateSync"), "Rate", Size::Hero, 0, 0, tip ("Rate\nThe LFO's note value while Sync is on.")),
                            { { 3.0, "1/1" }, { 6.0, "1/4" }, { 11.0, "1/16" }, { 15.0, "1/64" } });
        choiceTexts (s, processor.parameters);
        add (list, std::move (s));
    }

    {
        obj::IndexDial::Spec s;
        s.paramId = id ("Shape");
        s.label = "Shape";
        s.tooltip = tip ("Shape\nSine, Triangle, Saw (falling), Square, S&H (a random step each cycle) or Custom (plays a sine).");
        s.dialRect = { 884, 204, 56, 56 };
        s.labelRect = { 892, 176, 124, 16 };
        s.listRect = { 888, 198, 128, 132 };
        // add() takes knobs and switch keys, so the dial repeats its steps by hand: ID, hidden
        // child, then ownership and rectangle into the list. It joins neither knobs nor animated.
        auto dial = std::make_unique<obj::IndexDial> (processor.parameters, std::move (s));
        auto& d = *dial;
        d.setComponentID (id ("Shape"));
        addChildComponent (d);
        list.push_back ({ std::move (dial), d.area });
    }

    {
        auto s = knob (id ("Phase"), "Phase", Size::Secondary, 1112, 196, tip ("Phase\nWhere in its cycle it starts at each note."));
        // Without the parameter the knob keeps the percent text from knob().
        if (auto* parameter = processor.parameters.getParameter (s.paramId))
        {
            s.text = source::valueTextFor (source::Kind::Degrees, *parameter);
            s.parse = source::typedEntryFor (source::Kind::Degrees, *parameter);
        }
        add (list, std::move (s));
    }
    add (list, knob (id ("Smooth"), "Smooth", Size::Secondary, 1208, 196, tip ("Smooth\nRounds the corners; tames S&H.")));
    add (list, timeKnob (knob (id ("Fade"), "Fade in", Size::Secondary, 1112, 336,
                               tip ("Fade in\nHow long after each note the LFO reaches full depth, up to 5 s. Off at 0.")),
                         0.0f, 5.0f));
}

// Returns the first widget with that ID, or null. The list still owns it.
juce::Component* MotionPage::find (const ControlList& list, const juce::String& paramId)
{
    for (const auto& c : list)
        if (c.widget->getComponentID() == paramId)
            return c.widget.get();
    return nullptr;
}

//==============================================================================
void MotionPage::setView (int v)
{
    view = juce::jlimit (0, 2, v);
    // Changing visibility can run outside callbacks, and one of them might delete this page. show
    // reports whether the page still exists, and setView returns at once if not. The || chains
    // stop at the first false, so no member is read after that.
    const juce::Component::SafePointer<MotionPage> self (this);
    const auto show = [&self] (juce::Component& c, bool visible)
    {
        c.setVisible (visible);
        return self != nullptr;
    };

    if (! show (envTabs, view == Envelopes) || ! show (lfoTabs, view == Lfos) || ! show (routeTabs, view == Matrix))
        return;

    for (int i = 0; i < 4; ++i)
    {
        for (auto& c : envelopes[static_cast<size_t> (i)])
            if (! show (*c.widget, view == Envelopes && i == envTabs.getSelected()))
                return;
        for (auto& c : lfos[static_cast<size_t> (i)])
            if (! show (*c.widget, view == Lfos && i == lfoTabs.getSelected()))
                return;
    }

    // Rebinds the rows only when the routes page has changed. This comes before the rows are
    // shown, because that loop dereferences row.depth.
    if (routePage() != boundRoutePage)
    {
        boundRoutePage = routePage();
        sourceIndex.fill (0);
        targetIndex.fill (-1);
        for (int r = 0; r < kRows; ++r)
            bindDepth (r);
    }

    for (auto& row : rows)
        if (! show (*row.source, view == Matrix) || ! show (*row.target, view == Matrix) || ! show (*row.depth, view == Matrix))
            return;

    // Matrix leaves the shape as it was, since glassView offers none in that view.
    if (view == Envelopes)
        shape.setShape (glass::GlassShape::Envelope, envTabs.getSelected() + 1);
    else if (view == Lfos)
        shape.setShape (glass::GlassShape::Lfo, lfoTabs.getSelected() + 1);

    // refreshLfoRate has to run after the loops above: they made both rate knobs of the selected
    // LFO visible, and it hides the one that does not apply.
    refreshRoutes();
    refreshLfoRate();
    repaint();
    if (onGlassChanged != nullptr)
        onGlassChanged();
}

// With LFO 2 selected and its Sync on, n = 2 shows RateSync and hides RateHz, while the other
// three LFOs hide both.
void MotionPage::refreshLfoRate()
{
    for (int n = 1; n <= 4; ++n)
    {
        bool sync = false;
        // getValue is normalised, so it is converted to the parameter's own range before the test.
        // A missing parameter counts as Sync off and leaves the Hz knob showing.
        if (auto* parameter = processor.parameters.getParameter (lfoParamId (n, "Sync")))
            sync = parameter->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->getValue())) > 0.5f;
        const bool shown = view == Lfos && n - 1 == lfoTabs.getSelected();

        for (auto& c : lfos[static_cast<size_t> (n - 1)])
        {
            if (endsWith (*c.widget, "RateHz"))
                c.widget->setVisible (shown && ! sync);
            else if (endsWith (*c.widget, "RateSync"))
                c.widget->setVisible (shown && sync);
        }
    }
}

void MotionPage::refresh()
{
    // A hidden page skips the work; pageShown catches up without this test.
    if (! isVisible())
        return;
    refreshRoutes();
    refreshLfoRate();
}

void MotionPage::pageShown()
{
    refreshRoutes();
    refreshLfoRate();
}

bool MotionPage::tick (float elapsedMs)
{
    // Animations stand still while the page is hidden, whereas finishAnimations completes them
    // regardless of visibility.
    if (isVisible())
        for (auto* a : animated)
            a->tick (elapsedMs);
    return false;
}

void MotionPage::finishAnimations()
{
    for (auto* a : animated)
        a->finish();
}

// Reaches the knobs of hidden views as well, so switching views needs no second pass.
void MotionPage::setKnobsLit (bool lit)
{
    knobsLit = lit;
    for (auto* k : knobs)
        k->setSounding (lit);
}

// The Matrix view has no glass, so callers must accept null.
juce::Component* MotionPage::glassView() { return view == Matrix ? nullptr : &shape; }

//==============================================================================
juce::Rectangle<int> MotionPage::onPage (juce::Rectangle<int> design) const
{
    return frame::scaleRect (design, plateBounds (frame::layout()), pageScale (*this));
}

void MotionPage::place (juce::Component& c, juce::Rectangle<int> design) { placeOnPlate (*this, c, design); }

void MotionPage::resized()
{
    for (auto* tabs : { &viewTabs, &envTabs, &lfoTabs, &routeTabs })
        place (*tabs, tabs->area);

    // Hidden widgets are placed too, which lets setView switch between them without a new layout.
    for (auto* lists : { &envelopes, &lfos })
        for (auto& list : *lists)
            for (auto& c : list)
                place (*c.widget, c.rect);

    for (auto& row : rows)
    {
        // These three are dereferenced unchecked, so buildRow must have created them; depth is
        // tested because a row may have none.
        for (auto* word : { row.source.get(), row.target.get(), row.clear.get() })
            place (*word, word->designRect);
        if (row.depth != nullptr)
            place (*row.depth, row.depth->designBounds);
    }
}
} // namespace tesk::ui::pages
