// The Library's own small components: word rows, action words, the shelf column, the tag grid
// and the sound list's rows.

#include "ui/library/LibraryView.h"

#include <cmath>

#include "ui/art/Draw.h"
#include "ui/frame/Palette.h"
#include "ui/type/Faces.h"

namespace tesk::ui::library
{
namespace palette = frame::palette;

namespace
{
// Draws and hit-tests the Library's widgets and turns mouse and key input into changes on the
// view. Word rows and action words hold their own state and scale and report through callbacks,
// while the shelves, tags and list model keep a reference to the owning view and read its scale,
// filter and sounds on each paint. A click on a shelf or tag edits the shared filter first and
// then calls the view's refresh, so the refresh sees the new choice. Hit tests use the same
// geometry as painting and give -1 where nothing can be picked.
bool isLeftClick (const juce::MouseEvent& e)
{
    return e.mods.isLeftButtonDown() && ! e.mods.isRightButtonDown();
}

// Shared by the shelf column and the tag grid, so a chosen entry gets the same plate in both.
void drawChosenPlate (juce::Graphics& g, juce::Rectangle<float> r, float scale)
{
    art::drawPlainPlate (g, r, scale, false);
}

// Builds a five-pointed star from ten points 36 degrees apart, alternating between the outer
// radius and 0.45 of it. Angle 0 points straight up because the cosine is subtracted from y, which
// grows downwards. With an outer radius of 10, point 0 lies 10 above the centre and point 1 lies
// 4.5 away at 36 degrees clockwise.
juce::Path starPath (juce::Point<float> centre, float outer)
{
    juce::Path star;
    const auto inner = 0.45f * outer;
    for (int i = 0; i < 10; ++i)
    {
        const auto radius = i % 2 == 0 ? outer : inner;
        const auto angle = juce::degreesToRadians (36.0f * static_cast<float> (i));
        const juce::Point<float> p (centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle));
        if (i == 0)
            star.startNewSubPath (p);
        else
            star.lineTo (p);
    }
    star.closeSubPath();
    return star;
}
} // namespace

//==============================================================================
int LibraryView::WordRow::wordAt (float x) const
{
    // Guards the division below and keeps the upper limit of the clamp from becoming -1.
    if (words.isEmpty() || getWidth() <= 0)
        return -1;
    const auto w = static_cast<float> (getWidth()) / static_cast<float> (words.size());
    // The clamp gives positions outside the row to the nearest end word. With four words in 300
    // pixels each is 75 wide: x = 160 gives word 2, and x = 300 computes 4 and is held at 3.
    return juce::jlimit (0, words.size() - 1, static_cast<int> (std::floor (x / w)));
}

void LibraryView::WordRow::paint (juce::Graphics& g)
{
    // The band is at most 30 design units high and centred, but wordAt looks only at x, so a click
    // above or below the band still picks a word.
    const auto h = juce::jmin (30.0f * scale, static_cast<float> (getHeight()));
    const auto band = juce::Rectangle<float> (0.0f, (static_cast<float> (getHeight()) - h) / 2, static_cast<float> (getWidth()), h);
    art::drawWordTabs (g, band, words, selected, hover, scale, {}, {}, {}, -1);
}

void LibraryView::WordRow::mouseMove (const juce::MouseEvent& e)
{
    const auto now = wordAt (e.position.x);
    if (now != hover)
    {
        hover = now;
        repaint();
    }
}

void LibraryView::WordRow::mouseExit (const juce::MouseEvent&)
{
    hover = -1;
    repaint();
}

void LibraryView::WordRow::mouseDown (const juce::MouseEvent& e)
{
    if (! isLeftClick (e))
        return;
    const auto index = wordAt (e.position.x);
    if (index < 0)
        return;
    // The choice is stored before the callback runs, so a handler that reads selected sees the new
    // word. Clicking the word already chosen calls the handler again.
    selected = index;
    repaint();
    if (onChange)
        onChange (index);
}

//==============================================================================
LibraryView::ActionWord::ActionWord()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void LibraryView::ActionWord::paint (juce::Graphics& g)
{
    // Only the drawing is inset; the release test in mouseUp uses the full bounds, so the margin
    // around the key also responds.
    const auto r = getLocalBounds().toFloat().reduced (4.0f * scale, 3.0f * scale);
    art::drawWordKey (g, r, text, scale, lit, hover, lit || pressed);
}

void LibraryView::ActionWord::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void LibraryView::ActionWord::mouseExit (const juce::MouseEvent&)
{
    // Leaving drops the press as well as the hover, so the key is not left drawn as held down.
    hover = pressed = false;
    repaint();
}

void LibraryView::ActionWord::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;
    pressed = true;
    repaint();
}

void LibraryView::ActionWord::mouseUp (const juce::MouseEvent& e)
{
    // The press is remembered before it is cleared, because the test below needs it while the
    // repaint must show the key released.
    const bool wasPressed = pressed;
    pressed = false;
    repaint();
    // The action needs a press that began here and a release inside the bounds, so dragging off
    // the word cancels it. The callback comes last, and no member is touched after it.
    if (wasPressed && ! e.mods.isRightButtonDown() && getLocalBounds().contains (e.getPosition()) && onClick)
        onClick();
}

//==============================================================================
float LibraryView::Shelves::itemHeight (size_t index) const
{
    // The single source of row heights: painting, bounds and hit tests all build on it, so a
    // change here moves them together. The index must be valid, as it is not checked.
    return (items[index].kind == ShelfItem::heading ? 30.0f : 28.0f) * owner.scale;
}

// Adds up the heights of the items above, since headings and items differ. At scale 1, a heading
// followed by two items puts index 2 at y = 30 + 28 = 58, ending at 86.
juce::Rectangle<float> LibraryView::Shelves::itemBounds (size_t index) const
{
    float y = 0.0f;
    for (size_t i = 0; i < index; ++i)
        y += itemHeight (i);
    return { 0.0f, y, static_cast<float> (getWidth()), itemHeight (index) };
}

// The height used by the whole column, which is 0 when there are no items.
float LibraryView::Shelves::itemsBottom() const
{
    float y = 0.0f;
    for (size_t i = 0; i < items.size(); ++i)
        y += itemHeight (i);
    return y;
}

int LibraryView::Shelves::itemAt (float y) const
{
    if (getWidth() <= 8)
        return -1;
    float top = 0.0f;
    for (size_t i = 0; i < items.size(); ++i)
    {
        const auto h = itemHeight (i);
        // Each item owns its top edge but not its bottom one, so a y on a shared border belongs to
        // the lower item only. Headings return -1 and so can be neither hovered nor clicked.
        if (y >= top && y < top + h)
            return items[i].kind == ShelfItem::heading ? -1 : static_cast<int> (i);
        top += h;
    }
    return -1;
}

void LibraryView::Shelves::paint (juce::Graphics& g)
{
    const auto s = owner.scale;
    const auto& filter = owner.filter;

    // One dark box behind every run of items between headings.
    for (size_t i = 0; i < items.size();)
    {
        if (items[i].kind == ShelfItem::heading)
        {
            ++i;
            continue;
        }
        // This item is known not to be a heading, so the inner loop advances j at least once and
        // the outer loop always moves on. The boxes get their own pass so that they lie under all
        // the rows drawn later.
        auto box = itemBounds (i);
        size_t j = i;
        while (j < items.size() && items[j].kind != ShelfItem::heading)
            box = box.getUnion (itemBounds (j++));
        // The cast selects the 0 to 255 overload of withAlpha rather than the one that takes a
        // fraction; 0xD9 is 217 of 255, about 85 percent.
        art::fillBox (g, box, palette::plateShade.withAlpha (juce::uint8 (0xD9)), 6.0f * s);
        g.setColour (juce::Colours::white.withAlpha (juce::uint8 (0x09)));
        g.fillRect (juce::Rectangle<float> (box.getX() + 6.0f * s, box.getBottom() - 1.0f, box.getWidth() - 12.0f * s, 1.0f));
        i = j;
    }

    for (size_t i = 0; i < items.size(); ++i)
    {
        const auto& item = items[i];
        const auto r = itemBounds (i);
        if (item.kind == ShelfItem::heading)
        {
            g.setColour (palette::text);
            g.setFont (type::regular (12.0f * s));
            g.drawText (item.label, r.withTrimmedLeft (4.0f * s).withTrimmedBottom (5.0f * s), juce::Justification::bottomLeft, false);
            continue;
        }

        const bool chosen = filter.isItemSelected (item);
        const bool hovered = hover == static_cast<int> (i);
        const auto count = filter.countFor (item);
        if (chosen)
        {
            drawChosenPlate (g, r.reduced (3.0f * s, 2.0f * s), s);
            art::fillBox (g, { r.getX() + 5.0f * s, r.getY() + 7.0f * s, 2.0f * s, r.getHeight() - 14.0f * s }, palette::accent, 1.0f * s);
        }

        // Label and count share one box, aligned to opposite sides, with margins of 16 design
        // units on the left and 12 on the right.
        const auto textBox = juce::Rectangle<float> (16.0f * s, r.getY(), r.getWidth() - 28.0f * s, r.getHeight());
        // Chosen or hovered wins over the dimming of items that match nothing, so an empty item
        // still brightens under the mouse.
        g.setColour (chosen || hovered ? palette::textBright : count == 0 ? palette::textDim : palette::text);
        g.setFont (type::regular (13.0f * s));
        g.drawText (item.label, textBox, juce::Justification::centredLeft, true);
        g.setColour (chosen ? palette::text : palette::textDim);
        g.setFont (type::regular (11.0f * s));
        g.drawText (juce::String (count), textBox, juce::Justification::centredRight, false);

        // A divider is drawn only between two neighbouring items that are both unchosen, so it
        // never cuts against a chosen plate. The size check must come first, as it protects the
        // access to the next item.
        const bool nextIsItem = i + 1 < items.size() && items[i + 1].kind != ShelfItem::heading;
        if (nextIsItem && ! chosen && ! filter.isItemSelected (items[i + 1]))
        {
            g.setColour (palette::textFaint.withAlpha (juce::uint8 (0x40)));
            g.fillRect (juce::Rectangle<float> (10.0f * s, r.getBottom() - 1.0f, r.getWidth() - 20.0f * s, 1.0f));
        }
    }
}

void LibraryView::Shelves::mouseMove (const juce::MouseEvent& e)
{
    const auto now = itemAt (e.position.y);
    setMouseCursor (now >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    if (now != hover)
    {
        hover = now;
        repaint();
    }
}

void LibraryView::Shelves::mouseExit (const juce::MouseEvent&)
{
    hover = -1;
    repaint();
}

void LibraryView::Shelves::mouseDown (const juce::MouseEvent& e)
{
    if (! isLeftClick (e))
        return;
    const auto index = itemAt (e.position.y);
    if (index < 0)
        return;

    // Taken as a copy, so it does not depend on the items vector staying unchanged.
    const auto item = items[static_cast<size_t> (index)];
    auto& filter = owner.filter;
    owner.installHeadline.clear();
    switch (item.kind)
    {
        case ShelfItem::shelfItem:
            // For shelf entries the id holds the shelf number as text, whereas types and packs use
            // the id itself as the filter value.
            filter.shelf = item.id.getIntValue();
            if (filter.shelf == SoundFilter::allSounds)
            {
                // Choosing the shelf of all sounds also lifts the type and pack filters; the
                // picked tags are left as they are.
                filter.typeFilter.clear();
                filter.packFilter.clear();
            }
            break;
        case ShelfItem::typeItem:
            // Clicking the active type again clears it, and clicking another replaces it, so at
            // most one type is active. Packs below work the same way.
            filter.typeFilter = filter.typeFilter == item.id ? juce::String() : item.id;
            break;
        case ShelfItem::packItem:
            filter.packFilter = filter.packFilter == item.id ? juce::String() : item.id;
            break;
        case ShelfItem::heading:
        default:
            break;
    }
    owner.refresh (false);
}

//==============================================================================
juce::Rectangle<float> LibraryView::TagWords::cellBounds (int index) const
{
    const auto count = owner.soundList.allTags.size();
    // Rounds up to whole rows of eight: 18 tags give (18 + 7) / 8 = 3 rows, and index 10 falls in
    // column 2 of row 1. The minimum of one row avoids dividing by zero when there are no tags.
    const auto rowsOfTags = juce::jmax (1, (count + 7) / 8);
    const auto w = static_cast<float> (getWidth()) / 8.0f;
    const auto h = static_cast<float> (getHeight()) / static_cast<float> (rowsOfTags);
    return { static_cast<float> (index % 8) * w, static_cast<float> (index / 8) * h, w, h };
}

int LibraryView::TagWords::tagAt (juce::Point<float> p) const
{
    for (int i = 0; i < owner.soundList.allTags.size(); ++i)
        if (cellBounds (i).contains (p))
            return i;
    // Reached for the unused cells at the end of a last row that is not full.
    return -1;
}

void LibraryView::TagWords::paint (juce::Graphics& g)
{
    const auto s = owner.scale;
    art::fillPlainPlate (g, getLocalBounds().toFloat(), s, 6.0f, 0.85f);

    const auto& tags = owner.soundList.allTags;
    for (int i = 0; i < tags.size(); ++i)
    {
        // Drawn cells are inset by 3 design units, while tagAt tests the full cell, so there are
        // no dead gaps between tags.
        const auto cell = cellBounds (i).reduced (3.0f * s);
        const auto& tag = tags[i];
        const bool selected = owner.filter.selectedTags.contains (tag);
        g.setFont (type::regular (12.0f * s));
        if (selected)
        {
            drawChosenPlate (g, cell, s);
            g.setColour (palette::textBright);
            g.drawText (tag, cell, juce::Justification::centred, true);
            art::drawLitBar (g, { cell.getCentreX() - 8.0f * s, cell.getBottom() - 3.5f * s - 1.0f * s, 16.0f * s, 2.0f * s }, s, 1.0f);
            continue;
        }

        const bool hovered = hover == i;
        g.setColour (juce::Colours::white.withAlpha (hovered ? 0.06f : 0.025f));
        g.fillRoundedRectangle (cell, 4.0f * s);
        g.setColour (palette::textFaint.withAlpha (hovered ? 0.6f : 0.35f));
        g.drawRoundedRectangle (cell.reduced (0.5f), 4.0f * s, 1.0f);
        g.setColour (hovered ? palette::textBright : owner.filter.countWithTag (tag) == 0 ? palette::textDim : palette::text);
        g.drawText (tag, cell, juce::Justification::centred, true);
    }
}

void LibraryView::TagWords::mouseMove (const juce::MouseEvent& e)
{
    const auto now = tagAt (e.position);
    if (now != hover)
    {
        hover = now;
        repaint();
    }
}

void LibraryView::TagWords::mouseExit (const juce::MouseEvent&)
{
    hover = -1;
    repaint();
}

void LibraryView::TagWords::mouseDown (const juce::MouseEvent& e)
{
    if (! isLeftClick (e))
        return;
    const auto index = tagAt (e.position);
    if (index < 0)
        return;
    const auto tag = owner.soundList.allTags[index];
    auto& picked = owner.filter.selectedTags;
    owner.installHeadline.clear();
    // Unlike types and packs, tags add up: each click adds or removes one tag and leaves the
    // others picked.
    if (picked.contains (tag))
        picked.removeString (tag);
    else
        picked.add (tag);
    owner.refresh (false);
}

//==============================================================================
bool LibraryView::AuditionListBox::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    const bool steps = code == juce::KeyPress::pageUpKey || code == juce::KeyPress::pageDownKey || code == juce::KeyPress::endKey
                       || code == juce::KeyPress::homeKey || code == juce::KeyPress::upKey || code == juce::KeyPress::downKey;
    // The row must be read before the base class handles the key, since that is what moves the
    // selection.
    const auto before = getSelectedRow();
    const auto handled = juce::ListBox::keyPressed (key);
    // Comparing rows keeps a key that moves nothing, such as Down on the last row, from triggering
    // another step. The base class result is passed on unchanged.
    if (steps && getSelectedRow() != before && onStep)
        onStep();
    return handled;
}

//==============================================================================
int LibraryView::Model::getNumRows()
{
    return owner.getNumRows();
}

void LibraryView::Model::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    const auto* sound = owner.soundAtRow (row);
    if (sound == nullptr)
        return;

    const auto s = owner.scale;
    const auto w = static_cast<float> (width);
    const auto h = static_cast<float> (height);
    // Compares addresses, not contents, so soundAtRow and currentSound must point into the same
    // set of sounds for the mark to appear.
    const bool current = sound == owner.currentSound();

    if (current || selected)
    {
        // The current sound and the selected row can differ; the current one gets the stronger
        // tint, also when it is selected.
        g.setColour (juce::Colours::white.withAlpha (juce::uint8 (current ? 0x16 : 0x0B)));
        g.fillRoundedRectangle ({ 0.0f, 1.0f, w, h - 2.0f }, 3.0f * s);
    }
    if (current)
    {
        g.setColour (palette::accent);
        g.fillRect (juce::Rectangle<float> (0.0f, (h - 14.0f * s) / 2, 2.0f * s, 14.0f * s));
    }

    // The star spans 10.5 to 21.5 design units across, inside the first 30 that the click handlers
    // treat as the star zone. Move both together.
    const auto star = starPath ({ 16.0f * s, h / 2 }, 5.5f * s);
    if (owner.soundList.favourites.contains (sound->key()))
    {
        g.setColour (palette::accent);
        g.fillPath (star);
    }
    else
    {
        g.setColour (palette::textDim.withAlpha (juce::uint8 (0xCC)));
        g.strokePath (star, juce::PathStrokeType (1.0f));
    }

    g.setColour (current ? palette::textBright : palette::text);
    g.setFont (type::regular (13.0f * s));
    g.drawText (sound->name, juce::Rectangle<float> (32.0f * s, 0.0f, 226.0f * s, h), juce::Justification::centredLeft, true);

    g.setColour (palette::textDim);
    g.setFont (type::regular (11.0f * s));
    g.drawText (sound->type, juce::Rectangle<float> (264.0f * s, 0.0f, 70.0f * s, h), juce::Justification::centredLeft, true);
    g.drawText (sound->tags.joinIntoString (", "), juce::Rectangle<float> (340.0f * s, 0.0f, 144.0f * s, h),
                juce::Justification::centredLeft, true);
    // The pack column takes what is left after the fixed columns, ending 8 design units before the
    // right edge. On rows narrower than 500 design units the width is held at zero instead of
    // going negative.
    g.drawText (sound->packLabel, juce::Rectangle<float> (492.0f * s, 0.0f, juce::jmax (0.0f, w - 500.0f * s), h),
                juce::Justification::centredLeft, true);
}

void LibraryView::Model::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    if (! isLeftClick (e))
        return;
    // The first 30 design units toggle the favourite without loading the sound; the rest of the
    // row loads it.
    if (e.position.x < 30.0f * owner.scale)
        owner.toggleFavourite (row);
    else
        owner.loadRow (row);
}

void LibraryView::Model::listBoxItemDoubleClicked (int row, const juce::MouseEvent& e)
{
    // Double-clicking the star zone does not load or close, so quick clicks on a star keep the
    // panel open.
    if (e.position.x < 30.0f * owner.scale)
        return;
    // The model is a member of the view, so if loading leads to the view being destroyed, both
    // owner and this are gone. The weak reference then reads null, and the check after the load
    // stops before owner is used.
    juce::WeakReference<LibraryView> view (&owner);
    owner.loadRow (row);
    if (view != nullptr && owner.onClose)
        owner.onClose();
}

// Loads the row but, unlike a double-click, does not ask for the panel to close.
void LibraryView::Model::returnKeyPressed (int lastRowSelected)
{
    owner.loadRow (lastRowSelected);
}

juce::String LibraryView::Model::getTooltipForRow (int)
{
    return "Click to load and play. Up / Down step. Double-click loads and closes. The star keeps it in Favourites.";
}
} // namespace tesk::ui::library
