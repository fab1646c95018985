// The controller sheet's list: the filter and sort, the rows, the column heads and the status line.
#include <algorithm>
#include <cmath>

#include "midi/ui/ControllerSheet.h"

namespace morvane::midi
{
namespace
{
constexpr float kHoverFieldAlpha = 0.55f;
constexpr float kRestingNameDim = 0.55f;
const juce::String kNothingReceived { "Nothing received" };

// A normalised value as a percentage with one decimal, a trailing ".0" dropped.
juce::String percentText (float normalised)
{
    // 0.5 gives "50.0" and is cut to "50"; 0.125 stays "12.5".
    auto text = juce::String (static_cast<double> (normalised) * 100.0, 1);
    return text.endsWith (".0") ? text.dropLastCharacters (2) : text;
}

// A 14-bit mapping takes two controllers, shown as coarse+fine. In MIDI, controllers 0 to 31 have
// their fine part 32 higher, so CC 1 pairs with CC 33.
juce::String ccText (const MidiLearn::Mapping& m)
{
    return m.highResolution ? juce::String (m.cc) + "+" + juce::String (m.cc + MidiLearn::kFineControllerOffset) : juce::String (m.cc);
}
} // namespace

int ControllerSheet::getNumRows()
{
    return static_cast<int> (visible.size());
}

// Nothing to paint here, as each row is a Row component supplied by refreshComponentForRow, but
// ListBoxModel requires the method.
void ControllerSheet::paintListBoxItem (int, juce::Graphics&, int, int, bool)
{
}

juce::String ControllerSheet::getNameForRow (int row)
{
    return juce::isPositiveAndBelow (row, visible.size()) ? visible[static_cast<size_t> (row)].name : juce::String();
}

// Ends the loop between the list and selectControl: selectControl sets selectedId before it
// selects the row, so this call finds the ids equal. Deselecting reports -1, which the range check
// drops.
void ControllerSheet::selectedRowsChanged (int lastRowSelected)
{
    if (juce::isPositiveAndBelow (lastRowSelected, visible.size())
        && visible[static_cast<size_t> (lastRowSelected)].parameterId != selectedId)
        selectControl (visible[static_cast<size_t> (lastRowSelected)].parameterId);
}

void ControllerSheet::returnKeyPressed (int lastRowSelected)
{
    if (juce::isPositiveAndBelow (lastRowSelected, visible.size()))
        learn (visible[static_cast<size_t> (lastRowSelected)].parameterId);
}

void ControllerSheet::deleteKeyPressed (int lastRowSelected)
{
    if (juce::isPositiveAndBelow (lastRowSelected, visible.size()) && visible[static_cast<size_t> (lastRowSelected)].hasMapping)
    {
        // Copied because the refresh after the removal can rebuild visible, which would leave a
        // reference into it dangling.
        const auto control = visible[static_cast<size_t> (lastRowSelected)];
        removeMapping (control);
    }
}

juce::Component* ControllerSheet::refreshComponentForRow (int row, bool isSelected, juce::Component* existing)
{
    if (! juce::isPositiveAndBelow (row, visible.size()))
        return existing;

    // The list hands back a component it was given earlier, perhaps for a different row; a Row is
    // reused and update overwrites its contents. A component of another type is deleted here,
    // since ownership passes to this call, and the list owns what is returned.
    auto* rowComponent = dynamic_cast<Row*> (existing);

    if (rowComponent == nullptr)
    {
        delete existing;
        rowComponent = new Row (*this);
    }

    const auto& control = visible[static_cast<size_t> (row)];
    const auto next = static_cast<size_t> (row) + 1;
    // Mapped rows come first, so this is true for one row at most. With two mapped controls and
    // three unmapped ones it is row 1; when all rows are of one kind, no row has the divider.
    const auto divider = control.hasMapping && next < visible.size() && ! visible[next].hasMapping;
    rowComponent->update (control, isSelected, learningId.isNotEmpty() && control.parameterId == learningId, divider);
    return rowComponent;
}

void ControllerSheet::applyFilter()
{
    // The selection is taken down before visible is emptied, because the list refers to it by
    // index, and is restored by id at the end. If the filter now hides that control, selectControl
    // leaves nothing selected.
    const auto remembered = selectedId;
    selectedId.clear();
    list.deselectAllRows();
    enableEditor (false);

    visible.clear();
    const auto query = searchBox.getText().trim();

    for (const auto& candidate : candidates)
    {
        if (query.isNotEmpty() && ! candidate.name.containsIgnoreCase (query) && ! candidate.parameterId.containsIgnoreCase (query))
            continue;

        Control control;
        control.parameterId = candidate.parameterId;
        control.name = candidate.name;

        if (const auto* m = lookupMapping (candidate.parameterId))
        {
            control.hasMapping = true;
            control.mapping = *m;
        }

        visible.push_back (control);
    }

    // Mapped before unmapped, then by name without regard to case; equal names keep the order of
    // candidates because the sort is stable.
    std::stable_sort (visible.begin(), visible.end(), [] (const Control& a, const Control& b)
    {
        if (a.hasMapping != b.hasMapping)
            return a.hasMapping;

        return a.name.compareIgnoreCase (b.name) < 0;
    });

    list.updateContent();

    // enableEditor laid the sheet out while visible still held the old rows, so the narrow layout
    // is computed again for the new ones.
    if (! wide)
        layOutAgain();

    if (remembered.isNotEmpty())
        selectControl (remembered);

    repaint();
}

juce::String ControllerSheet::statusText() const
{
    return statusMessage.isNotEmpty() ? statusMessage : learnStatus;
}

void ControllerSheet::paintListHeads (juce::Graphics& g)
{
    const auto& t = look.theme;
    const auto& c = columns;
    // Columns count from the list's left edge, but the heads are painted in body coordinates, so
    // lx is added.
    const auto lx = areas.list.getX();
    const auto heads = areas.heads;
    const auto headText = [&] (const juce::String& text, int x, int w)
    {
        look.drawText (g, text, { lx + x, heads.getY(), w, heads.getHeight() }, Role::label, t.dimTextColour,
                       juce::Justification::centredLeft);
    };

    headText ("Control", c.nameX, c.nameWidth);

    // These heads would stand over empty columns when nothing is mapped or being learned.
    if (! mappings.empty() || learningId.isNotEmpty())
    {
        headText ("CC", c.ccX, c.chX - c.ccX);
        headText ("Ch", c.chX, c.rangeX - c.chX);

        if (c.rangeWidth > 0)
            headText ("Range", c.rangeX, c.rangeWidth);
    }

    g.setColour (t.ruleColour);
    g.fillRect (heads.getX(), heads.getBottom() - 1, heads.getWidth(), 1);

    if (visible.empty())
        look.drawText (g, searchBox.getText().isNotEmpty() ? "No control has that name." : "No controls.",
                       { lx + c.nameX, areas.list.getY(), juce::jmax (0, areas.list.getWidth() - c.nameX), juce::jmax (0, list.getRowHeight()) },
                       Role::text, t.dimTextColour, juce::Justification::centredLeft);
}

void ControllerSheet::paintStatusLine (juce::Graphics& g)
{
    const auto& t = look.theme;
    g.setColour (t.ruleColour);
    g.fillRect (areas.strip.getX(), areas.strip.getY(), areas.strip.getWidth(), 1);

    // Learning in progress, or a status that begins with one of these words, gets the accent dot.
    // The test depends on the exact, case-sensitive start of the status text.
    const auto active = learningId.isNotEmpty() || learnStatus.startsWith ("Receiving") || learnStatus.startsWith ("Bound");
    const auto status = statusText();
    // The hint replaces the status only when nothing is mapped, nothing is being learned, no
    // result is waiting and the status is empty or says nothing arrived. With one mapping,
    // "Nothing received" is shown as it is.
    const auto showStatus = statusMessage.isNotEmpty() || learningId.isNotEmpty() || ! mappings.empty()
                         || (status.isNotEmpty() && status != kNothingReceived);
    const auto text = showStatus ? status : juce::String ("Pick a control, then Learn. Or right-click a control on the plugin.");

    // While learning, the row itself carries the prompt, so the line stays empty unless there is a
    // result message.
    if (text.isEmpty() || (learningId.isNotEmpty() && statusMessage.isEmpty()))
        return;

    const auto& area = areas.status;
    auto colour = t.dimTextColour;

    if (showStatus)
    {
        const auto d = static_cast<float> (juce::jmax (4, r (6)));
        g.setColour (active ? t.accentColour : t.faintTextColour);
        g.fillEllipse (static_cast<float> (area.getX() + r (2)), static_cast<float> (area.getCentreY()) - d / 2.0f, d, d);
        colour = active ? t.textColour : t.dimTextColour;
    }

    look.drawText (g, text, { area.getX() + r (14), area.getY(), juce::jmax (0, area.getWidth() - r (14)), area.getHeight() },
                   Role::note, colour, juce::Justification::centredLeft);
}

//==============================================================================
ControllerSheet::Row::Row (ControllerSheet& owner)
    : sheet (owner),
      learnWord ("Learn", juce::CharPointer_UTF8 ("LEARN \xe2\x80\x94 move a hardware control to bind the next CC to this parameter")),
      removeWord ("Remove", juce::CharPointer_UTF8 ("REMOVE \xe2\x80\x94 remove this mapping; the parameter stays at its current value")),
      cancelWord ("Cancel", juce::CharPointer_UTF8 ("CANCEL \xe2\x80\x94 stop listening for a controller"))
{
    const auto setUp = [this] (ControllerWord& word, juce::Justification justification, bool dim)
    {
        word.look = &sheet.look;
        word.justification = justification;
        word.dim = dim;
        addChildComponent (word);
        // The row listens to its words' mouse events too, so moving onto or off a word updates the
        // hover state; the destructor takes the listener off again.
        word.addMouseListener (this, false);
    };

    setUp (learnWord, juce::Justification::centredLeft, false);
    setUp (removeWord, juce::Justification::centredRight, true);
    setUp (cancelWord, juce::Justification::centredRight, true);

    // Reads parameterId when clicked, not when built, so a reused row acts on the control it shows
    // now.
    learnWord.onClick = [this] { sheet.learn (parameterId); };
    removeWord.onClick = [this]
    {
        // A separate Control, as the refresh that follows may call update and overwrite this row's
        // fields.
        Control control;
        control.parameterId = parameterId;
        control.name = name;
        control.hasMapping = hasMapping;
        control.mapping = mapping;
        sheet.removeMapping (control);
    };
    cancelWord.onClick = [this] { sheet.cancelLearn(); };
}

ControllerSheet::Row::~Row()
{
    for (auto* word : { &learnWord, &removeWord, &cancelWord })
        word->removeMouseListener (this);
}

void ControllerSheet::Row::update (const Control& control, bool isSelected, bool isLearning, bool withDivider)
{
    parameterId = control.parameterId;
    name = control.name;
    hasMapping = control.hasMapping;
    mapping = control.mapping;
    selected = isSelected;
    learning = isLearning;
    divider = withDivider;

    learnWord.setToggleState (learning, juce::dontSendNotification);
    learnWord.setButtonText (learning ? "Listening" : "Learn");
    learnWord.setTitle ("Learn " + name);
    removeWord.setTitle ("Remove mapping for " + name);
    cancelWord.setTitle ("Cancel learn for " + name);
    removeWord.setEnabled (hasMapping);

    const auto em = juce::String (juce::CharPointer_UTF8 (" \xe2\x80\x94 "));
    juce::String detail;

    if (hasMapping && mapping.highResolution)
        detail = "14-bit: CC " + juce::String (mapping.cc) + " coarse with CC " + juce::String (mapping.cc + MidiLearn::kFineControllerOffset)
               + " fine; select to edit";
    else if (hasMapping)
        detail = "select to edit its mapping";
    else
        detail = "choose Learn, then move a hardware control";

    setTooltip (name + em + detail);
    setTitle (name);

    updateWords();
    // Called directly because the columns can change while the row keeps its size, and then JUCE
    // would not call it.
    resized();
    repaint();
}

bool ControllerSheet::Row::isHovered() const
{
    // The true argument counts the pointer over a child as well, so the words do not vanish when
    // the pointer reaches them.
    return isMouseOver (true);
}

// While learning only Cancel shows. Otherwise Learn and, with a mapping, Remove show on a selected
// or hovered row or one whose word has focus; hiding a focused word would take the focus away from
// it.
void ControllerSheet::Row::updateWords()
{
    const auto wordFocused = learnWord.hasKeyboardFocus (false) || removeWord.hasKeyboardFocus (false) || cancelWord.hasKeyboardFocus (false);
    const auto active = selected || learning || isHovered() || wordFocused;
    learnWord.setVisible (active && ! learning);
    removeWord.setVisible (active && hasMapping && ! learning);
    cancelWord.setVisible (learning);
}

void ControllerSheet::Row::resized()
{
    const auto& c = sheet.columns;
    learnWord.setBounds (c.learnX, 0, c.wordWidth, getHeight());
    removeWord.setBounds (c.learnX + c.wordWidth, 0, c.wordWidth, getHeight());
    // Cancel takes Remove's place; updateWords never shows both, since one needs learning off and
    // the other on.
    cancelWord.setBounds (removeWord.getBounds());
}

void ControllerSheet::Row::mouseDown (const juce::MouseEvent& e)
{
    // Clicks on the words arrive here as well through the listener and must not select the row.
    if (e.eventComponent == this)
        sheet.selectControl (parameterId);
}

void ControllerSheet::Row::mouseEnter (const juce::MouseEvent&)
{
    updateWords();
    repaint();
}

void ControllerSheet::Row::mouseExit (const juce::MouseEvent&)
{
    updateWords();
    repaint();
}

void ControllerSheet::Row::paint (juce::Graphics& g)
{
    const auto& look = sheet.look;
    const auto& t = look.theme;
    const auto& c = sheet.columns;
    // Backgrounds and the divider go no further than the search box's width or the row's own,
    // whichever is smaller, but cover at least one pixel.
    const auto w = juce::jmax (1, juce::jmin (sheet.searchBox.getWidth(), getWidth()));
    const auto h = getHeight();
    const auto hovered = isHovered();

    if (selected)
    {
        g.setColour (t.fieldColour);
        g.fillRect (0, 0, w, h);
        g.setColour (t.markColour);
        g.fillRect (0, look.r (7), juce::jmax (2, look.r (2)), juce::jmax (1, h - 2 * look.r (7)));
    }
    else if (hovered)
    {
        g.setColour (t.fieldColour.withMultipliedAlpha (kHoverFieldAlpha));
        g.fillRect (0, 0, w, h);
    }

    const auto nameColour = (selected || hasMapping || learning) ? t.strongTextColour
                          : hovered                              ? t.textColour
                                                                 : t.textColour.interpolatedWith (t.dimTextColour, kRestingNameDim);
    look.drawText (g, name, { c.nameX, 0, c.nameWidth, h }, Role::text, nameColour, juce::Justification::centredLeft);

    if (learning)
    {
        const auto d = juce::jmax (4, look.r (6));
        g.setColour (t.accentColour);
        g.fillEllipse (static_cast<float> (c.ccX), static_cast<float> (h / 2 - d / 2), static_cast<float> (d), static_cast<float> (d));

        const auto x = c.ccX + d + look.r (10);
        // Space left between the dot and Cancel. A narrow row gets the short prompt; a negative
        // width picks it too and is clamped to 0 for drawing.
        const auto width = cancelWord.getX() - look.r (8) - x;
        juce::String prompt ("Move a control on your device");

        if (look.textWidth (Role::note, prompt) > static_cast<float> (width))
            prompt = "Move a control";

        look.drawText (g, prompt, { x, 0, juce::jmax (0, width), h }, Role::note, t.textColour, juce::Justification::centredLeft);
    }
    else if (hasMapping)
    {
        const auto colour = selected ? t.strongTextColour : t.textColour;
        look.drawText (g, ccText (mapping), { c.ccX, 0, c.chX - c.ccX - look.r (6), h }, Role::value, colour, juce::Justification::centredLeft);
        // Channel 0 stands for any channel.
        look.drawText (g, mapping.channel == 0 ? juce::String ("Any") : juce::String (mapping.channel),
                       { c.chX, 0, c.rangeX - c.chX - look.r (6), h }, Role::value, colour, juce::Justification::centredLeft);

        if (c.rangeWidth >= 1)
        {
            // A toggle mapping does not use its range, so the word takes the place of the numbers.
            if (mapping.toggle)
            {
                look.drawText (g, "Toggle", { c.rangeX, 0, c.rangeWidth, h }, Role::value, colour, juce::Justification::centredLeft);
            }
            else
            {
                const auto range = percentText (mapping.min) + juce::String (juce::CharPointer_UTF8 (" \xe2\x80\x93 ")) + percentText (mapping.max);
                look.drawText (g, range, { c.rangeX, 0, c.rangeWidth, h }, Role::value, colour, juce::Justification::centredLeft);
                // The sign follows the measured width of the range text, rounded up to a whole
                // pixel so that the two do not overlap.
                const auto px = c.rangeX + static_cast<int> (std::ceil (look.textWidth (Role::value, range))) + look.r (4);
                look.drawText (g, "%", { px, 0, look.r (14), h }, Role::note, t.dimTextColour, juce::Justification::centredLeft);
            }
        }
    }

    if (divider)
    {
        g.setColour (t.edgeColour);
        g.fillRect (0, h - 1, w, 1);
    }
}
} // namespace morvane::midi
