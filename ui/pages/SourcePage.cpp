/*
 * Shows one oscillator at a time through one of three views, with controls that depend on its
 * engine. The constructor builds a full set of widgets for each oscillator from one shared table,
 * and from then on nothing is created or destroyed; updateVisibility() merely shows those that
 * match the chosen oscillator, view and engine. syncOsc() applies the oscillator's power state and
 * notices engine changes made elsewhere, while refresh() brings in whatever else may have changed.
 * The controls lists own the widgets, and the animated, knobs and picker pointers only refer to
 * them.
 */
#include "ui/pages/SourcePage.h"

#include "processor/ParameterIds.h"
#include "processor/TeskAudioProcessor.h"
#include "ui/art/Draw.h"
#include "ui/frame/Layout.h"
#include "ui/obj/Interaction.h"
#include "ui/pages/PlaceOnPlate.h"
#include "ui/pages/source/TablePicker.h"
#include "ui/type/Faces.h"

namespace tesk::ui::pages
{
namespace
{
// These follow the order of the words in the view tabs.
constexpr int kSound = 0, kUnison = 1, kPitch = 2;
// The engine numbers follow the words of the Engine selector and are compared with its parameter.
// kAll is negative so that it can't match a real engine; updateVisibility() tests for it
// separately.
constexpr int kAll = -1, kWavetable = 0, kAnalog = 1, kSample = 2;

using Size = obj::KnobA::Size;
using Kind = source::Kind;

// Oscillators count from 0 on this page but from 1 in parameter ids, so index 0 asks for
// oscillator 1. The wave and the table picker also count from 1.
juce::String paramOf (int osc, const char* suffix) { return oscParamId (osc + 1, suffix); }

// The suffix a widget stands for, so tests and the host can find it.
void nameWidget (juce::Component& widget, const juce::String& suffix) { widget.setComponentID (suffix); }

// One oscillator control below the engine selector, the table picker and the sample words: a knob,
// a slide selector or a switch key, with the view and engine it belongs to.
struct ControlRow
{
    // Decides which widget build() makes and so which of the fields below are read; the rest hold
    // fillers.
    enum Type { knob, selector, key };

    Type type;
    int view, engine;
    // Used twice: as the ending of the parameter id and as the widget's component id, which find()
    // searches for.
    const char* suffix;
    const char* label;           // knobs and keys
    Size size;                   // knobs
    int x, y;                    // a secondary knob's centre and groove top
    Kind kind;                   // knobs
    std::vector<obj::KnobA::Tick> ticks;
    juce::StringArray words;     // selectors
    juce::Rectangle<int> rect;   // selectors and keys
    const char* tooltip;
};

// The braces fill ControlRow by position, so this and the two helpers below must change together
// with the order of its fields.
ControlRow knobRow (int view, int engine, const char* suffix, const char* label, Size size, int x, int y, Kind kind,
                    const char* tooltip, std::vector<obj::KnobA::Tick> ticks = {})
{
    return { ControlRow::knob, view, engine, suffix, label, size, x, y, kind, std::move (ticks), {}, {}, tooltip };
}

ControlRow selectorRow (int view, int engine, const char* suffix, juce::StringArray words, juce::Rectangle<int> rect,
                        const char* tooltip)
{
    // The size, position and kind are fillers here, as build() reads only the id, words, rectangle
    // and tooltip for a selector.
    return { ControlRow::selector, view, engine, suffix, "", Size::Small, 0, 0, Kind::Percent, {}, std::move (words), rect, tooltip };
}

ControlRow keyRow (int view, int engine, const char* suffix, const char* label, juce::Rectangle<int> rect, const char* tooltip)
{
    return { ControlRow::key, view, engine, suffix, label, Size::Small, 0, 0, Kind::Percent, {}, {}, rect, tooltip };
}

// In build order, the same for every oscillator; tooltips in UTF-8.
const std::vector<ControlRow>& oscillatorRows()
{
    // Made on the first call and then shared, so build() must copy from a row and never move out
    // of it. Rows may use the same spot when they can't show together: Warp and Pulse width both
    // sit at 952, 196, but one belongs to Wavetable and the other to Analog. Tooltips that begin
    // with a minus sign are split after it, so that the hex escape doesn't swallow the digits that
    // follow.
    static const std::vector<ControlRow> rows {
        knobRow (kSound, kWavetable, "WtPos", "Position", Size::Hero, 0, 0, Kind::Percent, "Position\nScans through the table's frames.",
                 { { 0.0, "0" }, { 1.0, "100" } }),
        knobRow (kSound, kAnalog, "AnaShape", "Shape", Size::Hero, 0, 0, Kind::Percent,
                 "Shape\nOne lane: sine, triangle, saw, pulse. Double-click for the sine.",
                 { { 0.0, "Sine" }, { 0.333, "Tri" }, { 0.666, "Saw" }, { 1.0, "Pulse" } }),
        knobRow (kSound, kSample, "SmpStart", "Start", Size::Hero, 0, 0, Kind::Percent,
                 "Start\nWhere the sample begins, 0 to 100 % of its length (from the end when reversed)."),
        knobRow (kSound, kWavetable, "WtWarpMode", "Warp", Size::Secondary, 952, 196, Kind::Choice,
                 "Warp\nBends the table's frames: Bend, Sync, PWM, Formant, Mirror, Quantize or FM from its sibling. Off "
                 "leaves them as they are."),
        knobRow (kSound, kWavetable, "WtWarpAmt", "Warp amount", Size::Secondary, 952, 336, Kind::Percent,
                 "Warp amount\nHow far the warp goes."),
        knobRow (kSound, kAnalog, "AnaPw", "Pulse width", Size::Secondary, 952, 196, Kind::Percent,
                 "Pulse width\nThe pulse's duty, in the lane's pulse end."),
        knobRow (kSound, kAnalog, "AnaSync", "Sync", Size::Secondary, 952, 336, Kind::Semitones,
                 "Sync\nHard-sync pitch above the note, 0 to 48 semitones: the classic sync sweep."),
        selectorRow (kSound, kSample, "SmpLoop", { "Off", "Loop", "X-fade" }, { 872, 244, 160, 16 },
                     "Loop\nOff plays once; Loop repeats the loop; X-fade blends across the loop's seam."),
        keyRow (kSound, kSample, "SmpReverse", "Reverse", { 896, 196, 112, 32 }, "Reverse\nPlays the sample backwards from its end."),
        knobRow (kSound, kSample, "SmpXfade", "Crossfade", Size::Secondary, 952, 336, Kind::Percent,
                 "Crossfade\nHow much of the loop blends across its seam (X-fade loop)."),
        knobRow (kSound, kAll, "Level", "Level", Size::Secondary, 1160, 196, Kind::Percent, "Level\nThis oscillator's level."),
        knobRow (kSound, kAll, "Pan", "Pan", Size::Secondary, 1160, 336, Kind::Pan, "Pan\nLeft to right. Double-click for the centre."),

        knobRow (kUnison, kAll, "UniCount", "Voices", Size::Hero, 0, 0, Kind::Whole, "Voices\nHow many stacked copies each note plays, 1 to 16.",
                 { { 1.0, "1" }, { 4.0, "4" }, { 8.0, "8" }, { 16.0, "16" } }),
        selectorRow (kUnison, kAll, "UniStack", { "Unison", "Octave", "Fifth" }, { 872, 200, 160, 16 },
                     "Stack\nUnison: all copies at the note. Octave or Fifth: copies stacked an octave or a fifth apart."),
        // Wide enough that "Formant" keeps inside its cell.
        selectorRow (kUnison, kAll, "UniSpreadMode", { "Stereo", "Phase", "Table", "Formant" }, { 840, 340, 224, 16 },
                     "Spread across\nWhat the copies differ in: stereo place, start phase, table position or formant."),
        knobRow (kUnison, kAll, "UniDetune", "Detune", Size::Secondary, 1112, 196, Kind::Cents,
                 "Detune\nHow far the outer copies are detuned, 0 to 100 cents."),
        knobRow (kUnison, kAll, "UniSpread", "Spread", Size::Secondary, 1208, 196, Kind::Percent, "Spread\nHow far the copies spread."),
        knobRow (kUnison, kAll, "UniBlend", "Blend", Size::Secondary, 1112, 336, Kind::Percent,
                 "Blend\nHow loud the outer copies are against the centre."),
        knobRow (kUnison, kAll, "UniCurve", "Detune curve", Size::Secondary, 1208, 336, Kind::Choice,
                 "Detune curve\nHow the detune spreads across the copies: Linear, Exponential or Custom."),

        knobRow (kPitch, kAll, "Oct", "Octave", Size::Secondary, 724, 196, Kind::Whole, "Octave\n\xe2\x88\x92" "4 to +4 octaves."),
        knobRow (kPitch, kAll, "Semi", "Semitone", Size::Secondary, 876, 196, Kind::Semitones, "Semitone\n\xe2\x88\x92" "12 to +12."),
        knobRow (kPitch, kAll, "Fine", "Fine", Size::Secondary, 1028, 196, Kind::Cents, "Fine\n\xe2\x88\x92" "100 to +100 cents."),
        knobRow (kPitch, kAll, "Phase", "Phase", Size::Secondary, 1180, 196, Kind::Degrees, "Phase\nWhere the wave starts (with Retrigger)."),
        knobRow (kPitch, kAll, "FmSource", "FM from", Size::Secondary, 724, 336, Kind::Choice,
                 "FM from\nWhich oscillator modulates this one's phase. Only a higher-numbered oscillator that is on can "
                 "(Osc 1 from Osc 2 or 3). Wavetable and Analog only."),
        knobRow (kPitch, kAll, "FmAmt", "FM amount", Size::Secondary, 876, 336, Kind::Percent, "FM amount\nHow hard the FM source pushes."),
        knobRow (kPitch, kAll, "Retrig", "Retrigger", Size::Secondary, 1028, 336, Kind::Choice,
                 "Retrigger\nFree: the wave runs on. Retrig: every note starts at Phase. Random: every note starts somewhere new."),
        knobRow (kPitch, kAll, "Route", "Route", Size::Secondary, 1180, 336, Kind::Choice,
                 "Route\nWhere this oscillator goes: Filter 1, Filter 2, both, or straight past the filters."),
        keyRow (kPitch, kAll, "RingOn", "Ring", { 1016, 146, 112, 32 },
                "Ring\nMultiplies this oscillator by the one chosen in FM from, which must be higher-numbered and on. Does "
                "nothing while FM from is None."),
        keyRow (kPitch, kAll, "SyncOn", "Sync", { 1144, 146, 112, 32 },
                "Sync\nHard-syncs this oscillator to the next one's pitch: Osc 1 to Osc 2, Osc 2 to Osc 3, Osc 3 to Osc 1. "
                "Wavetable and Analog only."),
    };
    return rows;
}
} // namespace

//==============================================================================
SourcePage::ActWord::ActWord (juce::String word, juce::Rectangle<int> rect) : text (std::move (word)), designRect (rect)
{
}

void SourcePage::ActWord::paint (juce::Graphics& g)
{
    // The 13 px design size is multiplied by the chassis scale, so the word grows and shrinks with
    // the window.
    g.setFont (type::regular (13.0f * art::chassisScale (*this)));
    g.setColour (juce::Colour (hover ? 0xFFF2F5F8u : 0xFFC4CAD3u));
    g.drawText (text, getLocalBounds(), juce::Justification::centred, false);
}

void SourcePage::ActWord::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void SourcePage::ActWord::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint();
}

// Acts on release, so a press can still be called off by dragging away from the word.
void SourcePage::ActWord::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;

    const auto p = e.getPosition();
    // JUCE sends the release to the component where the press began, wherever the pointer is by
    // then, so the position must be checked. A word 48 px wide accepts x from 0 to 47.
    if (p.x >= 0 && p.x < getWidth() && p.y >= 0 && p.y < getHeight() && interactionAllowed (*this) && onClick != nullptr)
        onClick();
}

//==============================================================================
SourcePage::SourcePage (TeskAudioProcessor& p)
    : processor (p),
      oscTabs ({ "Osc 1", "Osc 2", "Osc 3" }, { 648, 110, 240, 14 },
               "Oscillator\nWhich oscillator the plate shows. The mark at each tab's left turns that oscillator on or off."),
      viewTabs ({ "Sound", "Unison", "Pitch" }, { 1064, 110, 192, 14 },
                "View\nSound: the engine and its wave. Unison: the stacked copies. Pitch: tuning, FM, ring, sync and routing."),
      wave (p)
{
    // The wave takes no clicks, for itself or for its children, and is not opaque, so whatever
    // lies behind it still gets painted.
    wave.setInterceptsMouseClicks (false, false);
    wave.setOpaque (false);
    wave.setOsc (1);

    setVisible (false);
    setTitle ("Source");
    // The plate's empty areas let clicks through to what lies behind, while the widgets on it
    // still receive theirs.
    setInterceptsMouseClicks (false, true);

    oscTabs.setVisible (true);
    addAndMakeVisible (oscTabs);
    viewTabs.setVisible (true);
    addAndMakeVisible (viewTabs);

    oscTabs.onChange = [this] (int) { updateVisibility(); };
    oscTabs.setPowers (processor.parameters, { "osc1On", "osc2On", "osc3On" });
    // A power change leaves the set of visible controls alone, so syncOsc() is enough, where a
    // change of tab needs the full updateVisibility().
    oscTabs.onPowerChange = [this] { syncOsc(); };
    viewTabs.onChange = [this] (int) { updateVisibility(); };

    // Widgets are added hidden, so all three sets must exist before the updateVisibility() call
    // below can reveal the first selection.
    for (int osc = 0; osc < 3; ++osc)
        build (osc);

    updateVisibility();
}

SourcePage::~SourcePage() = default;

obj::KnobA::Spec SourcePage::knob (int osc, const char* suffix, const char* label, Size size, int x, int y, Kind kind,
                                   const char* tooltip) const
{
    return source::oscKnobSpec (processor.parameters, paramOf (osc, suffix), label, size, x, y, kind,
                                juce::String::fromUTF8 (tooltip));
}

// Takes ownership of the widget and files it with the view and engine it belongs to. The list may
// reallocate as it grows, but that moves only the owning pointers and not the widgets, so raw
// pointers kept elsewhere stay valid.
void SourcePage::addControl (int osc, std::unique_ptr<juce::Component> widget, juce::Rectangle<int> rect, int view,
                             int engine)
{
    // Added without being made visible; updateVisibility() alone decides what shows.
    addChildComponent (*widget);
    oscs[static_cast<size_t> (osc)].controls.push_back ({ std::move (widget), rect, view, engine });
}

obj::SlideSelector& SourcePage::add (int osc, int view, int engine, obj::SlideSelector::Spec spec)
{
    auto widget = std::make_unique<obj::SlideSelector> (processor.parameters, std::move (spec));
    // The reference is taken before ownership moves away, because the unique_ptr is empty
    // afterwards while the widget itself lives on in the controls list.
    auto& w = *widget;
    addControl (osc, std::move (widget), w.area, view, engine);
    animated.push_back (&w);
    return w;
}

obj::SwitchKey& SourcePage::add (int osc, int view, int engine, obj::SwitchKey::Spec spec)
{
    auto widget = std::make_unique<obj::SwitchKey> (processor.parameters, std::move (spec));
    auto& w = *widget;
    w.onChange = [this] { syncOsc(); };
    addControl (osc, std::move (widget), w.area, view, engine);
    animated.push_back (&w);
    return w;
}

obj::KnobA& SourcePage::add (int osc, int view, int engine, const obj::KnobA::Spec& spec)
{
    // The other overload consumes its spec, so this one hands it a copy and leaves the caller's
    // untouched.
    return add (osc, view, engine, obj::KnobA::Spec (spec));
}

obj::KnobA& SourcePage::add (int osc, int view, int engine, obj::KnobA::Spec&& spec)
{
    auto widget = std::make_unique<obj::KnobA> (processor.parameters, std::move (spec));
    auto& w = *widget;
    addControl (osc, std::move (widget), w.designBounds, view, engine);
    // Knobs are also listed on their own so that setKnobsLit() can reach them without searching
    // through every control.
    knobs.push_back (&w);
    return w;
}

// Builds one oscillator's set. The engine selector, table picker and sample words are made by hand
// because they need handlers or types that the table of rows can't describe.
void SourcePage::build (int osc)
{
    const auto id = [osc] (const char* suffix) { return paramOf (osc, suffix); };
    const auto tip = [] (const char* text) { return juce::String::fromUTF8 (text); };

    // Filed under kAll, so the selector stays in place whichever engine is chosen and there is
    // always a way back.
    auto& engineSelector = add (osc, kSound, kAll,
                                obj::SlideSelector::Spec (id ("Engine"), { "Wavetable", "Analog", "Sample" }, { 648, 154, 336, 16 },
                                                          tip ("Engine\nWavetable: scans one of 80 tables. Analog: one lane from "
                                                               "sine to pulse. Sample: plays a file you load.")));
    nameWidget (engineSelector, "Engine");
    engineSelector.onChange = [this] { updateVisibility(); };

    {
        auto picker = std::make_unique<TablePicker> (processor, osc + 1, juce::Rectangle<int> { 1016, 146, 240, 32 });
        // Kept because the picker is needed again after the move, for its rectangle here and for
        // refresh() later.
        auto* raw = picker.get();
        nameWidget (*raw, "Table");
        raw->onChange = [this] { wave.refreshTable(); };
        addControl (osc, std::move (picker), raw->designRect, kSound, kWavetable);
        oscs[static_cast<size_t> (osc)].picker = raw;
    }

    {
        // Load and Clear take the right end of the strip from 1016 to 1256 that the table picker
        // fills in the Wavetable engine. The two never clash, since a control shows only with its
        // own engine.
        auto load = std::make_unique<ActWord> ("Load", juce::Rectangle<int> { 1152, 146, 48, 32 });
        load->setTooltip ("Load\nLoad a WAV, AIFF or FLAC into this oscillator. You can also drop one on the plate.");
        load->onClick = [this] { openChooser(); };
        nameWidget (*load, "Load");
        // Copied first: reading it through load inside the call could happen after load has been
        // moved from and is null.
        const auto rect = load->designRect;
        addControl (osc, std::move (load), rect, kSound, kSample);

        auto clear = std::make_unique<ActWord> ("Clear", juce::Rectangle<int> { 1204, 146, 52, 32 });
        clear->setTooltip ("Clear\nRemoves this oscillator's sample.");
        clear->onClick = [this] { clearSample(); };
        nameWidget (*clear, "Clear");
        const auto clearRect = clear->designRect;
        addControl (osc, std::move (clear), clearRect, kSound, kSample);
    }

    for (const auto& row : oscillatorRows())
    {
        juce::Component* widget = nullptr;
        if (row.type == ControlRow::knob)
        {
            auto spec = knob (osc, row.suffix, row.label, row.size, row.x, row.y, row.kind, row.tooltip);
            // Assigned after knob() has made the spec, so the row's ticks replace any set there,
            // and a row without ticks leaves the knob with none.
            spec.ticks = row.ticks;
            widget = &add (osc, row.view, row.engine, std::move (spec));
        }
        else if (row.type == ControlRow::selector)
        {
            widget = &add (osc, row.view, row.engine, obj::SlideSelector::Spec (id (row.suffix), row.words, row.rect, tip (row.tooltip)));
        }
        else
        {
            widget = &add (osc, row.view, row.engine, obj::SwitchKey::Spec { id (row.suffix), row.label, tip (row.tooltip), row.rect, {} });
        }
        nameWidget (*widget, row.suffix);
    }
}

// Searches one oscillator only, because the names repeat: "Level" exists once in each of the three
// sets. Gives null when nothing matches.
juce::Component* SourcePage::find (int osc, const juce::String& suffixOrWord) const
{
    for (const auto& c : controlsOf (osc).controls)
        if (c.widget->getComponentID() == suffixOrWord)
            return c.widget.get();
    return nullptr;
}

int SourcePage::currentEngine() const
{
    // The parameter is a float holding an index, so 2.0 becomes 2, Sample. Reading it afresh each
    // time also picks up changes that didn't come from the selector.
    return juce::roundToInt (parameterValue (processor.parameters, paramOf (shownOsc(), "Engine")));
}

// Goes through all three sets, so the controls of the previous oscillator are hidden in the same
// pass that shows the new ones.
void SourcePage::updateVisibility()
{
    const auto shown = shownOsc();
    const auto view = viewTabs.getSelected();
    const auto engine = currentEngine();
    // setVisible() can run callbacks outside this class. Should one of them delete the page, this
    // pointer turns null and the loop stops before it touches the freed lists.
    const juce::Component::SafePointer<SourcePage> self (this);

    for (int i = 0; i < 3; ++i)
        for (auto& c : oscs[static_cast<size_t> (i)].controls)
        {
            // With oscillator 0, Sound and Analog chosen, AnaShape shows (engine 1), Level shows
            // (engine -1) and WtPos stays hidden (engine 0).
            c.widget->setVisible (i == shown && c.view == view && (c.engine < 0 || c.engine == engine));
            if (self == nullptr)
                return;
        }

    wave.setOsc (shown + 1);
    syncLoading();
    syncOsc();
    repaint();
}

// Touches only the shown oscillator. The others catch up when their tab is chosen, since
// updateVisibility() ends up here as well.
void SourcePage::syncOsc()
{
    const auto on = parameterValue (processor.parameters, paramOf (shownOsc(), "On")) > 0.5f;
    const auto alpha = on ? 1.0f : 0.6f;

    for (auto& c : oscs[static_cast<size_t> (shownOsc())].controls)
    {
        // Only knobs have an active state to set; selectors, keys and words show a switched-off
        // oscillator by their lower alpha alone.
        if (auto* k = dynamic_cast<obj::KnobA*> (c.widget.get()))
            k->setActive (on);
        if (c.widget->getAlpha() != alpha)
            c.widget->setAlpha (alpha);
    }

    const auto engine = currentEngine();
    // Catches an engine changed by something other than the selector, such as the host, and swaps
    // the controls to match.
    if (engine != lastEngine)
    {
        // Must be stored before the call: updateVisibility() calls syncOsc() again, and that inner
        // call has to find the engine unchanged or the two would call each other without end.
        lastEngine = engine;
        updateVisibility();
    }
}

void SourcePage::refresh()
{
    // A hidden page does no work here, so its controls may be out of date until the first refresh
    // after it is shown.
    if (! isVisible())
        return;

    wave.refreshTable();
    if (auto* picker = oscs[static_cast<size_t> (shownOsc())].picker)
        picker->refresh();
    syncOsc();
    // This band, y 140 to 180, covers the sample status text. paint() takes that text from the
    // loader and the sample bank, which can change without any widget here asking for a redraw.
    repaint (onPage ({ 648, 140, 608, 40 }));
}

// Uses the same origin and scale as placeOnPlate(), so text drawn by paint() lines up with the
// widgets at any window size.
juce::Rectangle<int> SourcePage::onPage (juce::Rectangle<int> design) const
{
    const auto s = pageScale (*this);
    const auto origin = plateBounds (frame::layout());
    auto r = frame::scaleRect (design, origin, s);
    // Neither side drops below 1 px, so even an empty design rectangle gives an area that can be
    // drawn and repainted.
    return r.withSize (std::max (r.getWidth(), 1), std::max (r.getHeight(), 1));
}

void SourcePage::resized()
{
    placeOnPlate (*this, oscTabs, oscTabs.area);
    placeOnPlate (*this, viewTabs, viewTabs.area);

    // Hidden controls are placed too, which is why switching tab or engine needs no new layout.
    for (auto& osc : oscs)
        for (auto& c : osc.controls)
            placeOnPlate (*this, *c.widget, c.rect);
}

// Returns the text and sets its colour through the argument. The dim grey is set first so that the
// early returns share it; only the name of a loaded sample gets the brighter one.
juce::String SourcePage::sampleStatus (juce::Colour& colour) const
{
    colour = juce::Colour (0xFF828A96u);
    // Checked ahead of the slot itself, so a load in progress is reported even if the slot still
    // holds an earlier sample.
    if (loader.loadingSlot() == shownOsc())
        return "Loading " + loader.loadingName() + juce::String::fromUTF8 ("\xe2\x80\xa6");

    const auto slot = processor.engine.sampleBank.slotInfo (shownOsc());
    // Comes before the length test so that a missing file is named, even if its slot has no
    // frames, and isn't reported as "No sample".
    if (slot.missing)
        return "Missing: " + slot.name;
    if (slot.frames < 1)
        return "No sample";

    colour = juce::Colour (0xFFC4CAD3u);
    return slot.name;
}

void SourcePage::paint (juce::Graphics& g)
{
    const auto s = pageScale (*this);
    const auto view = viewTabs.getSelected();
    const juce::Colour dim (0xFF828A96u);

    // The captions sit 6 px below their selectors: Stack's ends at y 216 and its caption starts at
    // 222, and Spread across goes from 356 to 362. Both are centred on x 952.
    if (view == kUnison)
    {
        g.setColour (dim);
        g.setFont (type::regular (11.0f * s));
        g.drawText ("Stack", onPage ({ 856, 222, 192, 14 }), juce::Justification::centred, false);
        g.drawText ("Spread across", onPage ({ 856, 362, 192, 14 }), juce::Justification::centred, false);
        return;
    }

    // Past this point only the Sample engine's Sound view is left; the Pitch view and the other
    // engines' Sound views have no text of their own to draw.
    if (view != kSound || currentEngine() != kSample)
        return;

    juce::Colour colour;
    const auto status = sampleStatus (colour);
    g.setColour (colour);
    g.setFont (type::regular (13.0f * s));
    // Set against the right edge at x 1144, 8 px short of Load; a name too long for the box is cut
    // with an ellipsis.
    g.drawText (status, onPage ({ 1016, 146, 128, 32 }), juce::Justification::centredRight, true);

    g.setColour (dim);
    g.setFont (type::regular (11.0f * s));
    g.drawText ("Loop", onPage ({ 856, 266, 192, 14 }), juce::Justification::centred, false);
}

bool SourcePage::tick (float elapsedMs)
{
    // Runs every selector and key in the list, those of hidden oscillators included, so an
    // animation isn't left half done when the tab changes.
    if (isVisible())
        for (auto* a : animated)
            a->tick (elapsedMs);
    return false;
}

// Has no visibility test, unlike tick(), so animations can be brought to their end on a hidden
// page as well.
void SourcePage::finishAnimations()
{
    for (auto* a : animated)
        a->finish();
}

void SourcePage::setKnobsLit (bool lit)
{
    knobsLit = lit;
    // Reaches the knobs of all three oscillators, so the ones now hidden already have the right
    // state when their tab is chosen.
    for (auto* k : knobs)
        k->setSounding (lit);
}
} // namespace tesk::ui::pages
