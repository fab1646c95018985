/*
 * Builds the route rows, opens their source and target menus, and keeps the rows in step with the
 * stored routes. A menu answer lands in sourceIndex or targetIndex, and commitRoute writes a route
 * once the row has both halves. Each choice or clear ends in refreshRoutes, which reads the state
 * tree back into the indices, labels, depth knobs and Clear words. The rows must be built before
 * refreshRoutes runs, because it dereferences their widgets without a check.
 */
#include "engine/modulation/ModDestinations.h"
#include "pavra3/ui/MenuFrom.h"
#include "processor/ModRoutes.h"
#include "processor/ParameterIds.h"
#include "processor/TeskAudioProcessor.h"
#include "ui/obj/Format.h"
#include "ui/obj/ParseTyped.h"
#include "ui/pages/MotionPage.h"
#include "ui/pages/PlaceOnPlate.h"
#include "ui/type/Faces.h"

// The matrix rows of the Motion page: eight routes of the chosen route page, each a source, a
// target, a depth and, once stored, a Clear word. The page only writes through the processor's
// route calls; what it shows is always re-read from the state tree.
namespace tesk::ui::pages
{
namespace
{
constexpr int kRowPitch = 40;

// Where the target menu files a destination index, and under which name.
constexpr std::array<int, 4> kGroupEnds { 35, 53, 69, 73 };
const char* const kGroupNames[] { "Oscillators", "Filters", "Envelopes", "LFOs", "Sub, noise, drive, more" };

// Each end is inclusive: 35 is still in group 0, 36 starts group 1, and anything above 73 falls
// through to group 4, the last name.
int groupOf (int destination)
{
    for (size_t g = 0; g < kGroupEnds.size(); ++g)
        if (destination <= kGroupEnds[g])
            return static_cast<int> (g);
    return static_cast<int> (kGroupEnds.size());
}

// Row r sits r pitches below the first row, so a rectangle at y 168 moves to 248 for row 2.
juce::Rectangle<int> rowRect (juce::Rectangle<int> first, int r) { return first.translated (0, kRowPitch * r); }

// The first stored route of the slot, invalid when there is none.
juce::ValueTree storedRoute (const juce::ValueTree& state, int slot)
{
    // Without a routes element this is an invalid tree, which has no children, so the loop finds
    // nothing. A route lacking a slot property reads as -1 and cannot match a slot numbered from
    // zero.
    const auto routes = state.getChildWithName (modRouteTree::element);
    for (const auto& child : routes)
        if (child.hasType (modRouteTree::route) && static_cast<int> (child.getProperty (modRouteTree::slot, -1)) == slot)
            return child;
    return {};
}
} // namespace

// The position in this list is the source index that the menu ids, sourceIndex and modSourceId
// share, so the order must not change on its own.
const juce::StringArray& MotionPage::sourceNames()
{
    static const juce::StringArray names { "None",     "Env 1",   "Env 2",   "Env 3",    "Env 4",
                                           "LFO 1",    "LFO 2",   "LFO 3",   "LFO 4",    "Random",
                                           "Chaos",    "Macro 1", "Macro 2", "Macro 3",  "Macro 4",
                                           "Velocity", "Release Velocity",   "Note",     "Mod Wheel",
                                           "Pitch Wheel",         "Aftertouch",          "MPE Pressure",
                                           "MPE Slide",           "MPE Lift",            "Gate Count" };
    return names;
}

// The word is added without being made visible. The caller owns it, while the page holds it only
// as a child component.
std::unique_ptr<MotionPage::MenuWord> MotionPage::makeWord (juce::Rectangle<int> rect, const juce::String& placeholder,
                                                            const char* tooltip, std::function<void()> onOpen)
{
    auto word = std::make_unique<MenuWord> (rect);
    word->placeholder = placeholder;
    word->setTooltip (juce::String::fromUTF8 (tooltip));
    word->onOpen = std::move (onOpen);
    addChildComponent (*word);
    return word;
}

void MotionPage::buildRow (int r)
{
    auto& row = rows[static_cast<size_t> (r)];
    row.source = makeWord (rowRect ({ 680, 168, 200, 24 }, r), "Choose a source",
                           "Source\nWhat moves the target: an envelope, an LFO, a macro, velocity, the wheels.",
                           [this, r] { pickSource (r); });
    row.target = makeWord (rowRect ({ 892, 168, 200, 24 }, r), "Choose a target", "Target\nWhat the source moves.",
                           [this, r] { pickTarget (r); });
    row.clear = makeWord (rowRect ({ 1200, 168, 56, 24 }, r), {}, "Clear\nRemoves this route.", [this, r] { clearRoute (r); });
    row.clear->label = "Clear";
    bindDepth (r);
}

// Gives the row a depth knob for the route page in boundRoutePage. The parameter id is part of the
// knob's spec, so changing the route page means replacing the knob, not retargeting it.
void MotionPage::bindDepth (int r)
{
    auto& row = rows[static_cast<size_t> (r)];
    if (row.depth != nullptr)
    {
        // knobs holds raw pointers, so the old knob has to leave that list before reset destroys
        // it.
        knobs.erase (std::remove (knobs.begin(), knobs.end(), row.depth.get()), knobs.end());
        removeChildComponent (row.depth.get());
        row.depth.reset();
    }

    obj::KnobA::Spec s;
    // Parameter numbers start at 1 and run on across route pages: with eight rows, page 1 row 2
    // gives 1 * 8 + 2 + 1 = 11.
    s.paramId = modDepthParamId (boundRoutePage * kRows + r + 1);
    s.label = "Depth";
    s.tooltip = "Depth\nHow far the source moves the target, either way. Double-click for none.";
    s.size = obj::KnobA::Size::Small;
    s.bipolar = true;
    s.knobRect = rowRect ({ 1104, 162, 36, 36 }, r);
    s.valueRect = rowRect ({ 1146, 172, 52, 16 }, r);
    s.valueJustification = juce::Justification::left;
    s.labelJustification = juce::Justification::horizontallyCentred;
    s.dragPixels = 160.0f;
    s.detents = { 0.0 };
    s.detentDistance = 0.03;
    s.text = [] (float v)
    {
        auto shown = format::percent (v);
        // Only depths above 0.005, half a percent, get a plus sign, so a tiny positive depth stays
        // unsigned like zero.
        if (v > 0.005f)
            shown.value = "+" + shown.value;
        return shown;
    };
    s.parse = [] (const juce::String& t) { return format::parseTyped (t, -1.0f, 1.0f, true, 0.0f); };

    row.depth = std::make_unique<obj::KnobA> (processor.parameters, std::move (s));
    auto& knob = *row.depth;
    // The spec has been moved from by now, so the id is read back from the knob.
    knob.setComponentID (knob.getSpec().paramId);
    knob.setSounding (knobsLit);
    addChildComponent (knob);
    knobs.push_back (&knob);

    // On a page that already has a parent, a replaced knob needs its bounds at once, so the layout
    // is run again here. The knob's inert flag is left to refreshRoutes.
    if (getParentComponent() != nullptr)
        resized();
    knob.setVisible (view == Matrix);
}

// Item ids are source indices. Counting starts at 1 because a popup menu answers 0 when dismissed,
// which also leaves "None" off the menu; a stored route is emptied through Clear.
juce::PopupMenu MotionPage::sourceMenu (int r) const
{
    juce::PopupMenu menu;
    for (int i = 1; i < kSources; ++i)
        menu.addItem (i, sourceNames()[i], true, i == sourceOf (r));
    return menu;
}

// Destinations count from 0 but menu ids must not be 0, so each id is the index plus one, and
// targetChosen takes the one off again. Destination 36 goes into "Filters" with id 37.
juce::PopupMenu MotionPage::targetMenu (int r) const
{
    std::array<juce::PopupMenu, 5> groups;
    for (int i = 0; i < modDest::count; ++i)
        groups[static_cast<size_t> (groupOf (i))].addItem (i + 1, format::targetName (i), true, i == targetOf (r));

    juce::PopupMenu menu;
    for (size_t g = 0; g < groups.size(); ++g)
        menu.addSubMenu (kGroupNames[g], groups[g]);
    return menu;
}

void MotionPage::pickSource (int r)
{
    // The page may be gone by the time the menu answers, so the callback goes through a safe
    // pointer and not through this.
    const juce::Component::SafePointer<MotionPage> self (this);
    pavra3::ui::showMenuFrom (*rows[static_cast<size_t> (r)].source, sourceMenu (r),
                              [self, r] (int result)
                              {
                                  if (self != nullptr)
                                      self->sourceChosen (r, result);
                              });
}

void MotionPage::pickTarget (int r)
{
    const juce::Component::SafePointer<MotionPage> self (this);
    pavra3::ui::showMenuFrom (*rows[static_cast<size_t> (r)].target, targetMenu (r),
                              [self, r] (int result)
                              {
                                  if (self != nullptr)
                                      self->targetChosen (r, result);
                              });
}

// A result of 0 means the menu was dismissed, and the row then keeps what it had.
void MotionPage::sourceChosen (int r, int result)
{
    if (result <= 0 || r < 0 || r >= kRows)
        return;
    sourceIndex[static_cast<size_t> (r)] = result;
    commitRoute (r);
}

void MotionPage::targetChosen (int r, int result)
{
    if (result <= 0 || r < 0 || r >= kRows)
        return;
    targetIndex[static_cast<size_t> (r)] = result - 1;
    commitRoute (r);
}

void MotionPage::commitRoute (int r)
{
    const auto source = sourceIndex[static_cast<size_t> (r)];
    const auto target = targetIndex[static_cast<size_t> (r)];
    // Zero means no source and -1 no target, so a row with one half chosen writes nothing yet. The
    // refresh below still runs, which puts the chosen half on its word.
    if (source != 0 && target >= 0)
    {
        processor.setModRoute (slotOf (r), source < kSources ? modSourceId (source) : juce::String ("none"),
                               modDestinationId (target), 0.0f, true);
        // The first route of a sound may make the routes element; the other rows' choices stay.
        shownRoutes = processor.parameters.state.getChildWithName (modRouteTree::element);
    }
    refreshRoutes();
}

void MotionPage::clearRoute (int r)
{
    // Every copy of the slot goes, so a doubled route cannot survive a Clear.
    processor.removeModRoute (slotOf (r));
    // Both halves are emptied here so that the row ends up blank whatever rowStored says about it.
    sourceIndex[static_cast<size_t> (r)] = 0;
    targetIndex[static_cast<size_t> (r)] = -1;
    refreshRoutes();
}

// Brings each row in line with the state tree. A stored route overwrites the row's indices; a row
// without one keeps a half-made choice unless the routes element changed or the row was stored at
// the last refresh. Labels and knobs are repainted only where something differs, so repeated calls
// cost little.
void MotionPage::refreshRoutes()
{
    // A half-chosen row belongs to the sound it was chosen on: another sound's routes forget it, so
    // a target picked later never pairs with a source of the old sound.
    const auto routes = processor.parameters.state.getChildWithName (modRouteTree::element);
    // Value trees compare by identity, so this detects a replaced routes element, not an edit
    // inside the same one.
    const bool otherRoutes = routes != shownRoutes;
    shownRoutes = routes;

    for (int r = 0; r < kRows; ++r)
    {
        const auto k = static_cast<size_t> (r);
        auto& row = rows[k];
        const auto route = storedRoute (processor.parameters.state, slotOf (r));
        const bool stored = route.isValid();

        // A row stored last time and missing now has been removed, so its old indices must go too.
        // With rowStored false and the same routes, a lone source or target survives.
        if (! stored && (otherRoutes || rowStored[k]))
        {
            sourceIndex[k] = 0;
            targetIndex[k] = -1;
        }
        rowStored[k] = stored;

        if (stored)
        {
            const auto src = route.getProperty (modRouteTree::source, "none").toString();
            const auto dst = route.getProperty (modRouteTree::destination, "none").toString();
            // Starting from 0 means a source id that matches none of the known ones leaves the
            // source label empty.
            sourceIndex[k] = 0;
            for (int i = 1; i < kSources; ++i)
                if (modSourceId (i) == src)
                    sourceIndex[k] = i;
            // The limits keep the index usable by targetName, with -1 standing for no target.
            targetIndex[k] = juce::jlimit (-1, modDest::count - 1, modDestinationIndex (dst));
        }

        const auto sourceLabel = sourceIndex[k] == 0 ? juce::String()
                                 : sourceIndex[k] < kSources ? sourceNames()[sourceIndex[k]]
                                                             : juce::String ("None");
        const auto targetLabel = targetIndex[k] < 0 ? juce::String() : format::targetName (targetIndex[k]);

        if (row.source->label != sourceLabel)
        {
            row.source->label = sourceLabel;
            row.source->repaint();
        }
        if (row.target->label != targetLabel)
        {
            row.target->label = targetLabel;
            row.target->repaint();
        }

        // inert should be the opposite of stored, so equal values mean the knob is out of date.
        if (row.depth->inert == stored)
        {
            row.depth->inert = ! stored;
            row.depth->repaint();
        }
        row.clear->setVisible (view == Matrix && stored);
    }
}

void MotionPage::paint (juce::Graphics& g)
{
    // The captions and row numbers belong to the matrix view alone.
    if (view != Matrix)
        return;

    g.setColour (juce::Colour (0xFF828A96u));
    g.setFont (type::regular (11.0f * pageScale (*this)));
    const auto text = [&] (const juce::String& t, juce::Rectangle<int> design)
    { g.drawText (t, onPage (design), juce::Justification::centredLeft, false); };

    text ("Source", { 680, 140, 190, 14 });
    text ("Target", { 892, 140, 200, 14 });
    text ("Depth", { 1100, 140, 90, 14 });
    // Row numbers run on across route pages: with eight rows, the first row of page 1 is numbered
    // 9.
    for (int r = 0; r < kRows; ++r)
        text (juce::String (routePage() * kRows + 1 + r), { 648, 172 + kRowPitch * r, 24, 16 });
}
} // namespace tesk::ui::pages
