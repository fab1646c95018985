/*
 * Shows one of two filters at a time, with the controls that suit its model, plus the routing that
 * both share. The constructor builds both full sets of widgets on top of each other, and refresh
 * then picks what is visible from the chosen tab, the routing and each filter's model. Tabs, keys,
 * dials and parameter attachments lead back to refresh, so changes from the page and from the host
 * take one path. Filters are numbered from 0 in the page's arrays but from 1 in parameter IDs and
 * in the glass view. Layout covers hidden widgets too, so a change of model needs no new layout.
 */
#include "ui/pages/FilterPage.h"

#include <algorithm>

#include "processor/ParameterIds.h"
#include "processor/TeskAudioProcessor.h"
#include "ui/frame/Layout.h"
#include "ui/frame/Palette.h"
#include "ui/obj/ParseTyped.h"
#include "ui/pages/PageGeometry.h"
#include "ui/pages/PlaceOnPlate.h"
#include "ui/type/Faces.h"

namespace tesk::ui::pages
{
namespace
{
namespace palette = frame::palette;

// Positions in the Model parameter's choices, in the order of the dial's captions: SVF 0, Ladder
// 1, Comb 2, Formant 3, Glass 4. Reordering the models means changing these as well.
constexpr int kGlassModel = 4, kLadderModel = 1, kSvfModel = 0, kFormantModel = 3;
// Position of Split among the routing selector's words.
constexpr int kSplitRouting = 2;
constexpr float kInactiveAlpha = 0.6f;

// Like the rectangles in the specs below, these are design coordinates that have to go through
// onPlate or placeOnPlate before use.
const juce::Rectangle<int> kTabsRect { 648, 110, 224, 14 };
const juce::Rectangle<int> kRoutingRect { 1040, 109, 216, 16 };
const juce::Rectangle<int> kRoutingCaption { 956, 109, 76, 16 };
const juce::Rectangle<int> kSlopeCaption { 648, 427, 44, 14 };
const juce::Rectangle<int> kModelCaption { 856, 316, 192, 14 };

std::function<format::Shown (float)> percentText()
{
    return [] (float v) { return format::percent (v); };
}

// Makes a typed-entry parser with its limits stored by value, so it stays valid after the spec
// that carries it has been moved into a knob.
std::function<std::optional<float> (const juce::String&)> typed (float lo, float hi, bool percent, float off = format::kNoOffValue)
{
    return [lo, hi, percent, off] (const juce::String& t) { return format::parseTyped (t, lo, hi, percent, off); };
}

format::Shown balanceText (float v)
{
    // Rounds first, so anything under half a percent reads as Centre. A value of -0.3 reads as
    // Filter 1 30 %, and the sign shows up as the filter's name alone.
    const auto n = juce::roundToInt (std::abs (v) * 100.0f);
    if (n == 0)
        return { "Centre", {} };
    return { (v < 0.0f ? "Filter 1 " : "Filter 2 ") + juce::String (n), "%" };
}

format::Shown materialText (float v)
{
    // The words split the range at a quarter and three quarters: 0.24 reads Glass 24 %, 0.25 reads
    // Metal 25 % and 0.75 reads Wood 75 %. The tick words sit at 0, 0.5 and 1, inside their own
    // zones.
    const char* word = v < 0.25f ? "Glass" : v < 0.75f ? "Metal" : "Wood";
    return { juce::String (word) + " " + juce::String (juce::roundToInt (v * 100.0f)), "%" };
}

std::optional<float> parseMaterial (const juce::String& text)
{
    // The word before the number is dropped, but a typed negative must not become a positive.
    if (format::withPlainMinus (text).containsChar ('-'))
        return std::nullopt;
    // Lets the knob's own text be typed back: "Metal 50 %" is reduced to "50%" before parsing.
    return format::parseTyped (text.retainCharacters ("0123456789.%"), 0.0f, 1.0f, true);
}

// Fills in what the cutoff and material knobs have in common, including the same position. They
// can share it because one belongs to the Glass list and the other to the list for the remaining
// models. The caller still has to add text, parser and ticks.
obj::KnobA::Spec heroSpec (const juce::String& id, const char* label, const char* tooltip)
{
    obj::KnobA::Spec spec;
    spec.paramId = id;
    spec.label = label;
    spec.tooltip = tooltip;
    spec.size = obj::KnobA::Size::Hero;
    heroGeometry (200).applyTo (spec);
    spec.bigValue = true;
    spec.dragPixels = kHeroDragPixels;
    spec.tickRadius = kHeroTickRadius;
    return spec;
}

template <typename Widget>
bool listed (const std::vector<Widget*>& list, const Widget* w)
{
    return std::find (list.begin(), list.end(), w) != list.end();
}
} // namespace

// Prepares a knob for a 0 to 1 parameter shown in percent. A parameter with another range has to
// replace both text and parse afterwards, as Drive does with its 0 to 24 dB.
obj::KnobA::Spec FilterPage::secondary (const juce::String& paramId, const char* label, int x, int y, const char* tooltip)
{
    obj::KnobA::Spec spec;
    spec.paramId = paramId;
    spec.label = label;
    spec.tooltip = tooltip;
    spec.size = obj::KnobA::Size::Secondary;
    secondaryGeometry (x, y).applyTo (spec);
    spec.dragPixels = kSecondaryDragPixels;
    spec.text = percentText();
    spec.parse = typed (0.0f, 1.0f, true);
    return spec;
}

FilterPage::FilterPage (TeskAudioProcessor& p)
    : processor (p),
      tabs ({ "Filter 1", "Filter 2" }, kTabsRect,
            "Filter\nWhich filter the plate shows, and (the mark at each tab's left) whether it is on. Both run per voice, "
            "after the oscillators; Glass rings at the note."),
      glass (p)
{
    auto& tree = processor.parameters;
    setVisible (false);
    setTitle ("Filter");
    // Clicks between the widgets pass through the page, while the widgets themselves still receive
    // them.
    setInterceptsMouseClicks (false, true);

    addAndMakeVisible (tabs);
    tabs.onChange = [this] (int index) { showFilter (index); };
    // The IDs follow the order of the tabs, so each tab's mark switches its own filter.
    tabs.setPowers (tree, { fltParamId (1, "On"), fltParamId (2, "On") });
    tabs.onPowerChange = [this] { refresh(); };

    routingSelector = std::make_unique<obj::SlideSelector> (
        tree, obj::SlideSelector::Spec ("fltRouting", { "Serial", "Parallel", "Split" }, kRoutingRect,
                                        "Routing\nSerial: Filter 1 feeds Filter 2. Parallel: each filters what is routed to it. "
                                        "Split: Filter 1 left, Filter 2 right."));
    addAndMakeVisible (*routingSelector);
    animated.push_back (routingSelector.get());

    obj::KnobA::Spec balance;
    balance.paramId = "fltBalance";
    balance.label = "Balance";
    balance.size = obj::KnobA::Size::Small;
    balance.bipolar = true;
    // Clear of the routing strip above it and of the model list's heading to its left.
    balance.grooveRect = { 1024, 137, 54, 54 };
    balance.knobRect = { 1031, 144, 40, 40 };
    balance.valueRect = { 1084, 145, 96, 16 };
    balance.labelRect = { 1084, 163, 96, 14 };
    balance.valueJustification = balance.labelJustification = juce::Justification::left;
    balance.dragPixels = 160.0f;
    balance.detents = { 0.0 };
    balance.detentDistance = 0.03;
    balance.text = balanceText;
    balance.parse = typed (-1.0f, 1.0f, true, 0.0f);
    balance.tooltip = "Balance\nSplit only. Filter 1 plays on the left, Filter 2 on the right; turn left and Filter 1 also fills "
                      "the right side, turn right and Filter 2 fills the left. Centre: each reaches halfway. Double-click for the centre.";
    balanceKnob = std::make_unique<obj::KnobA> (tree, std::move (balance));
    // Added without being shown; refresh makes it visible while the routing is Split.
    addChildComponent (*balanceKnob);

    // Catches routing changes that do not come from the selector, such as automation or a loaded
    // state, so that the balance knob appears and disappears with them.
    if (auto* routing = tree.getParameter ("fltRouting"))
        routingAttachment = std::make_unique<juce::ParameterAttachment> (*routing, [this] (float) { refresh(); }, tree.undoManager);

    build (0);
    build (1);

    // Watches both models, including that of the filter not shown. The dial's own onChange does
    // not cover a change made by the host.
    for (size_t i = 0; i < modelAttachments.size(); ++i)
        if (auto* model = tree.getParameter (fltParamId (static_cast<int> (i) + 1, "Model")))
            modelAttachments[i] = std::make_unique<juce::ParameterAttachment> (*model, [this] (float) { refresh(); }, tree.undoManager);

    // Both filters have to be built before this is set, because refresh walks through the widgets
    // of both. Calls before this point return at once.
    built = true;
    shownFilter = 0;
    // The glass counts filters from 1, so this matches shownFilter 0.
    glass.showFilter (1);
    // Attachments report later changes and send nothing on creation unless asked, so the first
    // state has to be applied by hand.
    refresh();
    repaint();
}

FilterPage::~FilterPage()
{
    // Stops refresh first and then drops the attachments, so that a parameter change cannot reach
    // the page while its widgets are being destroyed.
    built = false;
    for (auto& a : modelAttachments)
        a.reset();
    routingAttachment.reset();
}

// Creates a hidden knob and files it under the models that use it. A knob may be in both lists, as
// Mix is; one in neither would stay hidden, because refresh hides what is not listed.
obj::KnobA& FilterPage::addKnob (FilterControls& controls, obj::KnobA::Spec spec, bool forGlass, bool forOthers)
{
    controls.knobs.push_back (std::make_unique<obj::KnobA> (processor.parameters, std::move (spec)));
    // The raw pointers kept in the lists stay valid when the vector grows, because the knobs
    // themselves live on the heap.
    auto* knob = controls.knobs.back().get();
    addChildComponent (*knob);
    if (forGlass)
        controls.glassKnobs.push_back (knob);
    if (forOthers)
        controls.otherModelKnobs.push_back (knob);
    return *knob;
}

// Creates the complete set of widgets for one filter, for Glass and for the other models alike.
// Knobs of the two groups are stacked on the same spots: Resonance and Size both stand at 1112,
// 196, for example, and Morph and Damping at 1112, 336. This works as long as refresh shows one
// group at a time.
void FilterPage::build (int filter)
{
    auto& tree = processor.parameters;
    auto& c = filters[static_cast<size_t> (filter)];
    const auto n = filter + 1;
    // Builds this filter's parameter IDs from a suffix; n is one more than the array index.
    const auto id = [n] (const char* suffix) { return fltParamId (n, suffix); };
    const auto refreshPage = [this] { refresh(); };

    c.onKey = std::make_unique<obj::SwitchKey> (tree, obj::SwitchKey::Spec { id ("On"), "Filter " + juce::String (n),
                                                                              "Filter " + juce::String (n) + "\nTurns this filter on or off.",
                                                                              { 648, 146, 112, 32 }, {} });
    c.onKey->onChange = refreshPage;
    addChildComponent (*c.onKey);
    animated.push_back (c.onKey.get());

    auto cutoff = heroSpec (id ("Cutoff"), "Cutoff", "Cutoff\nWhere the filter acts, 20 Hz to 20 kHz. Drag, or drag the point in the glass. Shift is fine.");
    cutoff.text = [] (float v) { return format::frequency (v); };
    cutoff.parse = typed (20.0f, 20000.0f, false);
    cutoff.ticks = { { 20.0, "20" }, { 200.0, "200" }, { 2000.0, "2k" }, { 20000.0, "20k" } };
    addKnob (c, std::move (cutoff), false, true);

    auto material = heroSpec (id ("GlassMaterial"), "Material", "Material\nWhat the resonator is made of: glass, then metal in the middle, then wood.");
    material.text = materialText;
    material.parse = parseMaterial;
    material.ticks = { { 0.0, "Glass" }, { 0.5, "Metal" }, { 1.0, "Wood" } };
    addKnob (c, std::move (material), true, false);

    obj::IndexDial::Spec model;
    model.paramId = id ("Model");
    model.label = "Model";
    model.tooltip = "Model\nSVF, Ladder, Comb, Formant or the Glass resonator. Click a word, or step with the wheel or the arrow keys.";
    model.dialRect = { 884, 204, 56, 56 };
    model.listRect = { 888, 198, 128, 110 };
    model.labelRect = { 892, 176, 124, 16 };
    // One caption per model, in the order of the model indices; paint picks the line by that
    // index.
    model.captions = { "Low, band or high pass, by Morph", "Warm 24 dB ladder, drive it hot", "Pitched comb, metallic echoes",
                       "Vowels, Morph sweeps them", "A resonator ringing at the note" };
    model.captionRect = { 856, 300, 192, 14 };
    c.modelDial = std::make_unique<obj::IndexDial> (tree, std::move (model));
    c.modelDial->onChange = refreshPage;
    addChildComponent (*c.modelDial);

    addKnob (c, secondary (id ("Reso"), "Resonance", 1112, 196, "Resonance\nEmphasis at the cutoff. The Ladder sings near the top."), false, true);
    auto drive = secondary (id ("Drive"), "Drive", 1208, 196, "Drive\nHeat into the Ladder, 0 to 24 dB.");
    // Replaces the percent text and parser that secondary put in.
    drive.text = [] (float v) { return format::Shown { format::fixed (v, 1), "dB" }; };
    drive.parse = typed (0.0f, 24.0f, false);
    addKnob (c, std::move (drive), false, true);
    addKnob (c, secondary (id ("Morph"), "Morph", 1112, 336, "Morph\nSVF: low pass, through band pass, to high pass. Formant: sweeps the vowel."), false, true);
    // The one knob that both groups use, which is why both flags are set.
    addKnob (c, secondary (id ("Mix"), "Mix", 1208, 336, "Mix\nBlend of the unfiltered sound and the filtered one."), true, true);
    addKnob (c, secondary (id ("Keytrack"), "Keytrack", 952, 336, "Keytrack\nHow far the cutoff follows the note you play."), false, true);
    addKnob (c, secondary (id ("GlassSize"), "Size", 1112, 196, "Size\nThe resonator's body: small rings high, large rings low."), true, false);
    addKnob (c, secondary (id ("GlassPos"), "Position", 1208, 196, "Position\nWhere it is struck; it picks which modes ring."), true, false);
    addKnob (c, secondary (id ("GlassDamp"), "Damping", 1112, 336, "Damping\nHow fast the ring dies; the high modes go first."), true, false);
    addKnob (c, secondary (id ("GlassShimmer"), "Shimmer", 952, 336, "Shimmer\nA slow drift in the modes that keeps the ring alive."), true, false);

    obj::KnobA::Spec modes;
    // Stands in the same corner as the slope selector, which is hidden for Glass, the one model
    // that shows this knob.
    modes.paramId = id ("GlassModes");
    modes.label = "Modes";
    modes.tooltip = "Modes\nHow many partials ring, 4 to 64. More is richer and costs more.";
    modes.size = obj::KnobA::Size::Small;
    modes.grooveRect = { 657, 410, 54, 54 };
    modes.knobRect = { 664, 417, 40, 40 };
    modes.valueRect = { 720, 418, 110, 16 };
    modes.labelRect = { 720, 436, 110, 14 };
    modes.valueJustification = modes.labelJustification = juce::Justification::left;
    modes.dragPixels = 160.0f;
    modes.text = [] (float v) { return format::Shown { juce::String (juce::roundToInt (v)), {} }; };
    modes.parse = typed (4.0f, 64.0f, false);
    addKnob (c, std::move (modes), true, false);

    c.followsNoteKey = std::make_unique<obj::SwitchKey> (
        tree, obj::SwitchKey::Spec { id ("GlassKeytrack"), "Follows note",
                                     "Follows note\nOn: the resonator is tuned to each note you play. Off: it rings at one fixed pitch.",
                                     { 1144, 146, 112, 32 }, {} });
    c.followsNoteKey->onChange = refreshPage;
    addChildComponent (*c.followsNoteKey);
    animated.push_back (c.followsNoteKey.get());

    // Shown for each model except Glass; paint draws its caption under the same condition, so the
    // two have to change together.
    c.slopeSelector = std::make_unique<obj::SlideSelector> (
        tree, obj::SlideSelector::Spec (id ("Slope"), { "12 dB", "24 dB" }, { 696, 426, 112, 16 },
                                        "Slope\nHow steep the SVF cuts: 12 dB or 24 dB an octave."));
    addChildComponent (*c.slopeSelector);
    animated.push_back (c.slopeSelector.get());
}

int FilterPage::modelIndex (int filter) const
{
    // A choice parameter's value is its index held as a float, so it is rounded before being
    // compared with the model constants.
    return juce::roundToInt (parameterValue (processor.parameters, fltParamId (filter + 1, "Model")));
}

obj::KnobA* FilterPage::findKnob (int filter, const juce::String& suffix) const
{
    // An index outside the two filters is clamped, so 5 finds the second filter's knob. The lookup
    // relies on a knob's component name being its full parameter ID and also finds hidden knobs.
    const auto id = fltParamId (juce::jlimit (0, 1, filter) + 1, suffix.toRawUTF8());
    for (const auto& knob : controlsOf (filter).knobs)
        if (knob->getName() == id)
            return knob.get();
    return nullptr;
}

void FilterPage::showFilter (int index)
{
    // Set before refresh runs, since refresh and paint both take the filter to show from here.
    shownFilter = juce::jlimit (0, 1, index);
    // The glass drops what it holds and measures the other filter when it changes.
    glass.showFilter (shownFilter + 1);
    refresh();
    repaint();
}

void FilterPage::refresh()
{
    if (! built)
        return;

    // Showing or hiding a component runs callbacks that could delete the page, so this is checked
    // before members are used again.
    const juce::Component::SafePointer<FilterPage> self (this);
    const auto routing = juce::roundToInt (parameterValue (processor.parameters, "fltRouting"));
    balanceKnob->setVisible (routing == kSplitRouting);
    if (self == nullptr)
        return;

    for (int n = 0; n < 2; ++n)
    {
        auto& c = filters[static_cast<size_t> (n)];
        const auto shown = n == shownFilter;
        const auto model = modelIndex (n);
        const auto on = parameterValue (processor.parameters, fltParamId (n + 1, "On")) > 0.5f;
        // Glass has its own set of knobs and the other four models share one. The reference points
        // into the page, another reason to return as soon as the page is gone.
        const auto& list = model == kGlassModel ? c.glassKnobs : c.otherModelKnobs;

        // Hides unwanted knobs before the wanted ones are shown, so that two knobs stacked on one
        // spot are not visible together.
        for (const auto& knob : c.knobs)
            if (! shown || ! listed (list, knob.get()))
                knob->setVisible (false);

        c.slopeSelector->setVisible (shown && model != kGlassModel);
        c.followsNoteKey->setVisible (shown && model == kGlassModel);
        c.onKey->setVisible (shown);
        c.modelDial->setVisible (shown);
        if (self == nullptr)
            return;

        // Dimming follows each filter's own power, so one filter can be off and dimmed while the
        // other is not.
        c.modelDial->setActive (on);
        c.slopeSelector->setAlpha (on ? 1.0f : kInactiveAlpha);
        c.followsNoteKey->setAlpha (on ? 1.0f : kInactiveAlpha);

        for (auto* knob : list)
        {
            knob->setVisible (shown);
            if (self == nullptr)
                return;
            knob->setActive (on);
        }

        if (auto* drive = findKnob (n, "Drive"))
        {
            // Drive stays in place for SVF, Comb and Formant but is marked inert, and its label
            // then names the model it belongs to. The knob is repainted here when the flag
            // changes.
            const auto inert = model != kLadderModel;
            if (drive->inert != inert)
            {
                drive->inert = inert;
                drive->repaint();
            }
            drive->setLabel (model == kLadderModel ? "Drive" : "Drive: Ladder");
        }

        if (auto* morph = findKnob (n, "Morph"))
        {
            // Morph is live for SVF and Formant. With Comb, for example, both Drive and Morph are
            // inert while Resonance, Keytrack and Mix are not.
            const auto inert = model != kSvfModel && model != kFormantModel;
            if (morph->inert != inert)
            {
                morph->inert = inert;
                morph->repaint();
            }
        }
    }

    repaint();
}

bool FilterPage::tick (float elapsedMs)
{
    if (! isVisible())
        return false;

    // Advances the animated widgets of both filters, so those behind the other tab do not stop
    // halfway.
    for (auto* a : animated)
        a->tick (elapsedMs);
    return false;
}

void FilterPage::finishAnimations()
{
    for (auto* a : animated)
        a->finish();
}

void FilterPage::setKnobsLit (bool lit)
{
    // The balance knob belongs to neither filter, so the loops below would miss it.
    balanceKnob->setSounding (lit);
    for (auto& c : filters)
        for (auto& knob : c.knobs)
            knob->setSounding (lit);
}

juce::Rectangle<int> FilterPage::onPlate (juce::Rectangle<int> design) const
{
    return frame::scaleRect (design, plateBounds (frame::layout()), pageScale (*this));
}

void FilterPage::resized()
{
    placeOnPlate (*this, tabs, tabs.area);
    placeOnPlate (*this, *routingSelector, routingSelector->area);
    placeOnPlate (*this, *balanceKnob, balanceKnob->designBounds);

    // Hidden widgets are placed as well, so refresh can show any of them without laying out the
    // page again.
    for (auto& c : filters)
    {
        placeOnPlate (*this, *c.onKey, c.onKey->area);
        placeOnPlate (*this, *c.followsNoteKey, c.followsNoteKey->area);
        placeOnPlate (*this, *c.modelDial, c.modelDial->area);
        placeOnPlate (*this, *c.slopeSelector, c.slopeSelector->area);
        for (auto& knob : c.knobs)
            placeOnPlate (*this, *knob, knob->designBounds);
    }
}

void FilterPage::paint (juce::Graphics& g)
{
    const auto s = pageScale (*this);
    g.setFont (type::regular (12.0f * s));
    g.setColour (palette::text);
    g.drawText ("Routing", onPlate (kRoutingCaption).toFloat(), juce::Justification::centredRight, false);

    // Read from the parameter at each paint, so the caption follows the same model value that
    // refresh uses.
    const auto model = modelIndex (shownFilter);
    if (model != kGlassModel)
        g.drawText ("Slope", onPlate (kSlopeCaption).toFloat(), juce::Justification::centredLeft, false);

    // The model's one-line character under its list, dimmed like the list while the filter is off.
    const auto& dial = *filters[static_cast<size_t> (shownFilter)].modelDial;
    const auto& captions = dial.getSpec().captions;
    // Guards against a model index that has no caption; nothing is drawn then.
    if (juce::isPositiveAndBelow (model, captions.size()))
    {
        g.setFont (type::regular (11.0f * s));
        // isActive carries the filter's power as refresh last set it on the dial, so the caption
        // depends on refresh having run.
        g.setColour (palette::textDim.withMultipliedAlpha (dial.isActive() ? 1.0f : 0.6f));
        g.drawText (captions[model], onPlate (kModelCaption).toFloat(), juce::Justification::centred, true);
    }
}
} // namespace tesk::ui::pages
