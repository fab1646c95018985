/*
 * Draws and handles a strip with a step key at each end and the table name between them. zoneAt
 * turns a mouse position into 0, 1 or 2, and both hover drawing and presses go by that number.
 * Stepping and picking from the menu both end in choose, which tells the processor and then reads
 * the name back from the parameter state. The name held here is a copy, so a table changed
 * elsewhere shows only after a call to refresh.
 */
#include "ui/pages/source/TablePicker.h"

#include "engine/samples/SampleBank.h"
#include "pavra3/ui/MenuFrom.h"
#include "processor/TeskAudioProcessor.h"
#include "ui/art/Draw.h"
#include "ui/obj/Animated.h"
#include "ui/type/Faces.h"

namespace tesk::ui::pages
{
SourcePage::TablePicker::TablePicker (TeskAudioProcessor& p, int oscNumber, juce::Rectangle<int> rect)
    : designRect (rect), processor (p), osc (oscNumber)
{
    setTooltip ("Table\nOne of Tesk's 80 wavetables. The arrows step through them; click the name to see them all. "
                "Position scans its frames.");
    refresh();
}

void SourcePage::TablePicker::refresh()
{
    // A state without the property counts as "Init Saw". The repaint is kept to real changes, so
    // repeated calls cost little.
    const auto current = processor.parameters.state.getProperty ("osc" + juce::String (osc) + "Table", "Init Saw").toString();
    if (current != name)
    {
        name = current;
        repaint();
    }
}

int SourcePage::TablePicker::zoneAt (int x) const
{
    const auto s = art::chassisScale (*this);
    // The margin of 3 and the key of 26, plus 2 unscaled pixels of tolerance. At scale 1 the edge
    // is 31, so in a picker 200 wide x up to 30 is the left key and x from 170 the right one.
    const auto edge = 3.0f * s + 26.0f * s + 2.0f;
    const auto fx = static_cast<float> (x);
    if (fx < edge)
        return 0;
    if (fx > static_cast<float> (getWidth()) - edge)
        return 2;
    return 1;
}

void SourcePage::TablePicker::choose (const juce::String& table)
{
    // The processor goes first because refresh reads its state, and onChange last so that its
    // receiver finds the name refreshed.
    processor.setOscTable (osc, table);
    refresh();
    if (onChange != nullptr)
        onChange();
}

juce::PopupMenu SourcePage::TablePicker::menu (const juce::StringArray& names, int ticked) const
{
    juce::PopupMenu m;
    for (int i = 0; i < names.size(); ++i)
    {
        // Breaks fall before indexes 20, 40 and 60, so 80 names make four columns.
        if (i > 0 && i % 20 == 0)
            m.addColumnBreak();
        // Ids start at 1 because a popup menu reports 0 when it is dismissed.
        m.addItem (i + 1, names[i], true, i == ticked);
    }
    return m;
}

void SourcePage::TablePicker::mouseDown (const juce::MouseEvent& e)
{
    if (! obj::takePress (*this, e))
        return;

    juce::Component::SafePointer<TablePicker> self (this);

    const auto names = wavetableNames();
    // An empty list would also make the modulo below divide by zero.
    if (names.isEmpty())
        return;

    // A name missing from the list gives -1 and is treated as the first table, both for the tick
    // and for stepping.
    const auto base = std::max (names.indexOf (name), 0);
    const auto zone = zoneAt (e.x);

    if (zone == 1)
    {
        // The answer comes later, when the picker may be gone. The callback tests the SafePointer
        // first and uses its own copy of the names the ids were made from.
        pavra3::ui::showMenuFrom (*this, menu (names, base),
                                  [self, names] (int result)
                                  {
                                      if (self != nullptr && result > 0 && result <= names.size())
                                          self->choose (names[result - 1]);
                                  });
        return;
    }

    pressedZone = zone;
    // Stepping back adds size - 1, which keeps the sum from going negative: with 80 names, index 0
    // goes to 79, and forward from 79 goes to 80 % 80 = 0.
    const auto step = zone == 2 ? 1 : names.size() - 1;
    choose (names[(base + step) % names.size()]);
}

void SourcePage::TablePicker::mouseUp (const juce::MouseEvent&)
{
    pressedZone = -1;
    repaint();
}

void SourcePage::TablePicker::mouseMove (const juce::MouseEvent& e)
{
    const auto zone = zoneAt (e.x);
    // Movement inside one zone changes nothing on screen, so only a crossing repaints.
    if (zone != hoverZone)
    {
        hoverZone = zone;
        repaint();
    }
}

void SourcePage::TablePicker::mouseExit (const juce::MouseEvent&)
{
    hoverZone = -1;
    repaint();
}

void SourcePage::TablePicker::paint (juce::Graphics& g)
{
    const auto s = art::chassisScale (*this);
    const auto w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());

    art::fillPlainPlate (g, { 0.0f, 0.0f, w, h }, s, 6.0f, 0.85f);

    for (const int z : { 0, 2 })
    {
        const auto k = 26.0f * s;
        const auto left = z == 0 ? 3.0f * s : w - 3.0f * s - k;
        const juce::Rectangle<float> key (left, h / 2.0f - k / 2.0f, k, k);
        const bool down = pressedZone == z;

        // When drawParts returns false, a flat plate is drawn in its place, so the key stays
        // visible.
        if (! art::drawParts (g, "plain28", down ? "_down" : "_up", key))
        {
            g.setColour (juce::Colour (0xFF34363Bu));
            if (4.0f * s > 0.0f)
                g.fillRoundedRectangle (key, 4.0f * s);
            else
                g.fillRect (key);
        }

        g.setColour (juce::Colour (hoverZone == z ? 0xFFF2F5F8u : 0xFFC4CAD3u));
        g.setFont (type::regular (16.0f * s));
        // The arrow sits one scaled pixel higher while the key is up and drops when it is pressed.
        g.drawText (juce::String::fromUTF8 (z == 0 ? "\xe2\x80\xb9" : "\xe2\x80\xba"), key.translated (0.0f, down ? 0.0f : -s),
                    juce::Justification::centred, false);
    }

    const auto font = type::regular (13.0f * s);
    const auto a = 3.0f * s + 26.0f * s + 6.0f * s;
    const auto b = w - 3.0f * s - 26.0f * s - 6.0f * s;
    const auto room = std::max (b - a, 0.0f);
    const auto tw = std::min (font.getStringWidthFloat (name), room - 16.0f * s);
    // Centres the name and chevron as one group, with 12 reserved for the chevron. At scale 1 and
    // width 270 the room is 200 from 35; a name 88 wide starts at 35 + 100 - 50 = 85 and the
    // chevron is centred at 181.
    const auto x = std::min (a, b) + room / 2.0f - (12.0f * s + tw) / 2.0f;

    g.setFont (font);
    g.setColour (juce::Colour (hoverZone == 1 ? 0xFFF2F5F8u : 0xEBF2F5F8u));
    // The extra pixel keeps rounding from shortening a name that fits with an ellipsis.
    g.drawText (name, juce::Rectangle<int> (juce::roundToInt (x), 0, juce::roundToInt (tw + 1.0f), getHeight()),
                juce::Justification::centredLeft, true);

    const auto c = x + tw + 8.0f * s, m = h / 2.0f + 0.5f * s;
    juce::Path chevron;
    chevron.startNewSubPath (c - 3.5f * s, m - 2.0f * s);
    chevron.lineTo (c, m + 2.0f * s);
    chevron.lineTo (c + 3.5f * s, m - 2.0f * s);
    g.setColour (juce::Colour (hoverZone == 1 ? 0xFFF2F5F8u : 0xFF828A96u));
    g.strokePath (chevron, juce::PathStrokeType (1.25f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace tesk::ui::pages
