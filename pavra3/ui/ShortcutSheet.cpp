/*
 * Lays out and draws the shortcut sheet. open copies the entries and triggers resized, which
 * derives the card, the viewport and the key column from them; both paint methods then draw from
 * those stored results. Row heights are added up twice, in rowEnds for measuring and in
 * ListComponent::paint for drawing, and the two must change together or the scroll range no longer
 * fits the rows. Token widths are likewise shared between measuring and drawing. Esc and a click
 * on the backdrop both end in close.
 */
#include "pavra3/ui/ShortcutSheet.h"

#include <cmath>

#include "pavra3/glass/GlassLookAndFeel.h"

namespace pavra3::ui
{
namespace
{
namespace colours
{
const juce::Colour backdrop { 0x8C000000u };
const juce::Colour shadow { 0x80000000u };
// 0xFF14161C made 0.05 brighter, then given alpha 0xFB.
const juce::Colour cardTop = juce::Colour (0xFF14161Cu).brighter (0.05f).withAlpha (static_cast<juce::uint8> (0xFB));
const juce::Colour cardBottom { 0xFB0B0D11u };
const juce::Colour sheen { 0x0EF2F5F8u };
const juce::Colour outline { 0xFF272C35u };
const juce::Colour words { 0xFF79818Cu };
const juce::Colour footer { 0xFF4E555Fu };
const juce::Colour rule { 0xFF1A1E25u };
const juce::Colour capFill { 0xFF1B1F26u };
const juce::Colour capOutline { 0xFF272C35u };
const juce::Colour capText { 0xFFC4CAD3u };
const juce::Colour thumb { 0xFF4E555Fu };
} // namespace colours

juce::Font titleFont() { return glass::glassFontWithKerning (11.0f, 0.22f, true); }
juce::Font footerFont() { return glass::glassFontWithKerning (9.5f, 0.1f, true); }
juce::Font headingFont() { return glass::glassFontWithKerning (9.5f, 0.18f, true); }
juce::Font capFont() { return glass::glassFontWithKerning (9.5f, 0.08f, true); }
juce::Font plainFont() { return glass::glassFont (11.5f, false); }
juce::Font descriptionFont() { return glass::glassFont (13.0f, false); }

constexpr float kTokenGap = 4.0f;
// Total for both sides: the text is centred in its cap, so 6 pixels fall on each.
constexpr float kCapPadding = 12.0f;
constexpr int kHeadingHeight = 24;
constexpr int kSectionGap = 10;
constexpr int kRowHeight = 25;
constexpr int kListTail = 4;
constexpr int kCardSideInset = 22;
constexpr int kCardTopInset = 40;
// The 40 pixels above the viewport plus 32 below it, where the footer is drawn. A change to
// kCardTopInset or the footer height has to be carried over here.
constexpr int kCardChrome = 72;
constexpr int kScrollBarThickness = 8;
constexpr int kDescriptionGap = 14;
constexpr int kMinKeyColumn = 110;
constexpr int kMaxKeyColumn = 240;

const char* const kTitle = "KEYBOARD SHORTCUTS";
const char* const kFooter = "ESC OR CLICK OUTSIDE TO CLOSE";

// Only neighbours are compared, so a section name that returns after another section gets a second
// heading. The first entry is compared with an empty name and has no heading when its own section
// is empty.
bool startsSection (const std::vector<ShortcutList::Entry>& entries, size_t index)
{
    const auto previous = index == 0 ? juce::String() : entries[index - 1].section;
    return entries[index].section != previous;
}

// Where each row ends, headings and section gaps included.
std::vector<int> rowEnds (const std::vector<ShortcutList::Entry>& entries)
{
    std::vector<int> ends;
    auto height = 0;

    for (size_t i = 0; i < entries.size(); ++i)
    {
        // The first heading has no gap above it. Two rows in one section and one in the next end
        // at 49, 74 and 133: 24 + 25, then 25, then 34 + 25.
        if (startsSection (entries, i))
            height += height == 0 ? kHeadingHeight : kHeadingHeight + kSectionGap;

        height += kRowHeight;
        ends.push_back (height);
    }

    return ends;
}
} // namespace

juce::StringArray ShortcutSheet::tokensOf (const juce::String& keyText)
{
    juce::StringArray tokens;
    tokens.addTokens (keyText, " ", {});
    return tokens;
}

bool ShortcutSheet::isKeyCap (const juce::String& token)
{
    // "CTRL", "7" and "?" become caps, while "drag" and "Double-click" are drawn as plain words.
    return token.isNotEmpty() && token != "+" && ! token.containsAnyOf ("abcdefghijklmnopqrstuvwxyz");
}

float ShortcutSheet::tokenWidth (const juce::String& token)
{
    return isKeyCap (token) ? capFont().getStringWidthFloat (token) + kCapPadding
                            : plainFont().getStringWidthFloat (token);
}

float ShortcutSheet::keyTextWidth (const juce::String& keyText)
{
    auto width = 0.0f;

    // The gap is added after the last token too, matching how far paint moves x.
    for (const auto& token : tokensOf (keyText))
        width += tokenWidth (token) + kTokenGap;

    return width;
}

int ShortcutSheet::ListComponent::contentHeight() const
{
    const auto ends = rowEnds (entries);
    return (ends.empty() ? 0 : ends.back()) + kListTail;
}

int ShortcutSheet::ListComponent::heightShowingWholeRows (int limit) const
{
    if (contentHeight() <= limit)
        return contentHeight();

    // The fallback for a limit above which even the first row ends: one row's height, or the limit
    // itself if that is smaller.
    auto shown = juce::jmin (limit, kRowHeight);

    // With rows ending at 49, 74 and 133, a limit of 100 gives 74.
    for (const auto end : rowEnds (entries))
        if (end <= limit)
            shown = end;

    return shown;
}

void ShortcutSheet::ListComponent::paint (juce::Graphics& g)
{
    const auto width = static_cast<float> (getWidth());
    auto y = 0.0f;

    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& entry = entries[i];

        if (startsSection (entries, i))
        {
            // Mirrors the height == 0 case in rowEnds: no gap above the first heading.
            if (y > 0.0f)
                y += static_cast<float> (kSectionGap);

            const auto heading = entry.section.toUpperCase();
            const auto font = headingFont();
            const auto hw = juce::jmin (width, font.getStringWidthFloat (heading) + 2.0f);
            g.setFont (font);
            g.setColour (colours::words);
            g.drawText (heading, juce::Rectangle<float> (0.0f, y, hw, static_cast<float> (kHeadingHeight)),
                        juce::Justification::centredLeft, true);

            const auto rest = width - hw;
            const auto gap = juce::jmin (rest, 8.0f);

            // The rule fills what the heading leaves free and is dropped when a pixel or less
            // remains.
            if (rest - gap > 1.0f)
            {
                g.setColour (colours::rule);
                // 11.5 above, 1 for the line and 11.5 below make up the 24 pixel heading.
                g.fillRect (juce::Rectangle<float> (hw + gap, y + 11.5f, rest - gap, 1.0f));
            }

            y += static_cast<float> (kHeadingHeight);
        }

        auto x = 0.0f;

        for (const auto& token : tokensOf (entry.keyText))
        {
            const auto tw = tokenWidth (token);

            if (isKeyCap (token))
            {
                const juce::Rectangle<float> cap (x, y + 3.5f, tw, 17.0f);
                g.setColour (colours::capFill);
                g.fillRoundedRectangle (cap, 4.0f);
                g.setColour (colours::capOutline);
                // A stroke is centred on its path, so insetting by half a pixel keeps the
                // one-pixel outline inside the cap. The jmax stops the width from going negative.
                g.drawRoundedRectangle ({ x + 0.5f, y + 4.0f, juce::jmax (tw - 1.0f, 0.0f), 16.0f }, 4.0f, 1.0f);
                g.setColour (colours::capText);
                g.setFont (capFont());
                g.drawText (token, cap, juce::Justification::centred, false);
            }
            else
            {
                g.setColour (colours::words);
                g.setFont (plainFont());
                g.drawText (token, juce::Rectangle<float> (x, y, tw + 2.0f, static_cast<float> (kRowHeight)),
                            juce::Justification::centredLeft, false);
            }

            x += tw + kTokenGap;
        }

        // Starts from the shared column width and not from x, so descriptions line up whatever the
        // length of the key text.
        const auto descriptionX = static_cast<float> (keyColumnWidth + kDescriptionGap);
        g.setColour (colours::capText);
        g.setFont (descriptionFont());
        g.drawText (entry.description,
                    juce::Rectangle<float> (descriptionX, y, juce::jmax (width - descriptionX, 0.0f), static_cast<float> (kRowHeight)),
                    juce::Justification::centredLeft, true);

        y += static_cast<float> (kRowHeight);
    }
}

ShortcutSheet::ShortcutSheet()
{
    setTitle ("Keyboard shortcuts");
    setDescription ("The plugin's shortcut and gesture guide");
    setWantsKeyboardFocus (true);
    // The escaped bytes are a dash in UTF-8; they need CharPointer_UTF8 because a juce::String
    // built from a plain char pointer expects ASCII.
    setTooltip (juce::CharPointer_UTF8 ("KEYBOARD SHORTCUTS \xe2\x80\x94 gesture and key guide; Esc or click outside closes"));

    // The false keeps ownership here: list is a member, and the viewport must not delete it.
    viewport.setViewedComponent (&list, false);
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (kScrollBarThickness);

    auto& bar = viewport.getVerticalScrollBar();
    bar.setColour (juce::ScrollBar::thumbColourId, colours::thumb);
    bar.setColour (juce::ScrollBar::trackColourId, juce::Colours::transparentBlack);
    bar.setColour (juce::ScrollBar::backgroundColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (viewport);
}

ShortcutSheet::~ShortcutSheet()
{
    // list is declared after viewport and so is destroyed before it; detaching first keeps the
    // viewport from holding a component that is gone.
    viewport.setViewedComponent (nullptr, false);
}

void ShortcutSheet::open (const ShortcutList& shortcuts)
{
    if (auto* parent = getParentComponent())
        setBounds (parent->getLocalBounds());

    // A copy, so later changes to the caller's list show only after the next open.
    list.entries = shortcuts.entries;

    // setBounds calls resized only when the size changes, and any such call above still measured
    // the old entries, so the layout is run again here.
    if (getWidth() > 0)
        resized();

    list.repaint();
    // Has to come before the focus call, since a component that is not showing cannot take
    // keyboard focus.
    setVisible (true);
    toFront (true);
    grabKeyboardFocus();
}

void ShortcutSheet::close()
{
    setVisible (false);

    // Called last, so the owner finds the sheet already hidden.
    if (onClose)
        onClose();
}

void ShortcutSheet::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto contentHeight = list.contentHeight();

    // Leaves 30 pixels on each side between the limits: an editor 500 wide gives a card of 440,
    // one 1000 wide gives 620, and one 300 wide gives the minimum of 280.
    const auto cw = juce::jmax (kMinCardWidth, juce::jmin (kMaxCardWidth, w - 60));
    // The card ends below a whole row, so that the first view cuts none.
    const auto shown = list.heightShowingWholeRows (static_cast<int> (h * 0.8) - kCardChrome);
    // The minimum of 97 is the 72 of chrome plus one row of 25. For an editor 600 high the list
    // may take up to 480 - 72 = 408.
    const auto ch = juce::jmax (kMinCardHeight, shown + kCardChrome);
    panel = { (w - cw) / 2, (h - ch) / 2, cw, ch };

    viewport.setBounds (panel.getX() + kCardSideInset, panel.getY() + kCardTopInset,
                        cw - 2 * kCardSideInset, ch - kCardChrome);

    auto widest = 0.0f;

    for (const auto& entry : list.entries)
        widest = juce::jmax (widest, keyTextWidth (entry.keyText));

    // Rounded up so that a fraction of a pixel is not lost, then held between 110 and 240 so that
    // one long key text cannot squeeze out the descriptions.
    list.keyColumnWidth = juce::jlimit (kMinKeyColumn, kMaxKeyColumn, static_cast<int> (std::ceil (widest)));
    // Room for the scroll bar and 2 spare pixels is kept even when no bar shows: a card of 620
    // gives a list of 566. The height is the full content, which the viewport scrolls.
    list.setSize (juce::jmax (cw - 2 * kCardSideInset - kScrollBarThickness - 2, 50), contentHeight);
}

void ShortcutSheet::parentSizeChanged()
{
    // The size change leads to resized, which lays the card out again for the new editor size.
    if (auto* parent = getParentComponent())
        setBounds (parent->getLocalBounds());
}

void ShortcutSheet::paint (juce::Graphics& g)
{
    g.fillAll (colours::backdrop);

    const auto card = panel.toFloat();
    const auto x = card.getX(), y = card.getY(), w = card.getWidth(), h = card.getHeight();

    juce::Path path;
    path.addRoundedRectangle (card, 10.0f);

    // Drawn before the card, which then covers the part of the shadow beneath it.
    juce::DropShadow (colours::shadow, 22, { 0, 8 }).drawForPath (g, path);

    g.setGradientFill (juce::ColourGradient (colours::cardTop, x + w / 2.0f, y, colours::cardBottom, x + w / 2.0f, y + h, false));
    g.fillPath (path);

    {
        // The clip to the rounded card must end with this block: the outline below is stroked
        // along the same path, and its outer half would be cut off.
        const juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (path);
        g.setColour (colours::sheen);
        g.fillRect (juce::Rectangle<float> (x + 6.0f, y + 0.8f, w - 12.0f, 1.0f));
    }

    g.setColour (colours::outline);
    g.strokePath (path, juce::PathStrokeType (1.0f));

    const auto pw = panel.getWidth(), ph = panel.getHeight();
    const auto textWidth = juce::jmax (pw - 2 * kCardSideInset, 0);

    g.setFont (titleFont());
    g.setColour (colours::words);
    // The title box runs from 14 to 40 pixels below the card's top, ending where the viewport
    // begins.
    g.drawText (kTitle, juce::Rectangle<int> (panel.getX() + kCardSideInset, panel.getY() + 14, textWidth,
                                              juce::jmax (juce::jmin (ph, 40) - 14, 0)),
                juce::Justification::centredLeft, true);

    g.setFont (footerFont());
    g.setColour (colours::footer);
    // Takes the bottom 32 pixels of the card, with the lowest 14 left empty.
    g.drawText (kFooter, juce::Rectangle<int> (panel.getX() + kCardSideInset, panel.getBottom() - juce::jmin (ph, 32), textWidth,
                                               juce::jmax (juce::jmin (ph, 32) - 14, 0)),
                juce::Justification::centredLeft, true);
}

bool ShortcutSheet::keyPressed (const juce::KeyPress& key)
{
    // Esc together with a modifier is not taken; returning false lets the key travel on to the
    // parent.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! key.getModifiers().isAnyModifierKeyDown())
    {
        close();
        return true;
    }

    return false;
}

void ShortcutSheet::mouseDown (const juce::MouseEvent& event)
{
    // Both the panel and the event position are in the sheet's own coordinates, so no conversion
    // is needed.
    if (! panel.contains (event.getPosition()))
        close();
}
} // namespace pavra3::ui
