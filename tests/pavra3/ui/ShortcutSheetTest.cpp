/*
 * Tests the list of keyboard shortcuts and the sheet that shows it over an editor. The list
 * gathers lines under the current section, spells keys as text and finds the line for a pressed
 * key. The sheet copies a list when it opens, then works out its key column, rows and headings,
 * and from those the card and whether it scrolls. Most sheet tests share a fixture with a hidden
 * sheet inside a 1280 by 860 editor. The layout checks use exact pixels, so a changed row or
 * heading height has to be carried through their sums.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "pavra3/ui/ShortcutList.h"
#include "pavra3/ui/ShortcutSheet.h"

namespace
{
using pavra3::ui::ShortcutList;
using pavra3::ui::ShortcutSheet;

// The synthesizer editor's lines, in its order.
ShortcutList editorShortcuts (int* actionsRun = nullptr)
{
    ShortcutList list;
    // Keeps a copy of the pointer, because the actions outlive this function. The counter it
    // points to must therefore last as long as the list's actions can be run; with null they do
    // nothing.
    const auto count = [actionsRun] { if (actionsRun != nullptr) ++*actionsRun; };
    list.addControlsSection (false);

    // Applies to the lines added after it, until it is set again.
    list.currentSection = "THE GLASS";
    // An empty key list and an empty action make a line that is shown but can never match a key
    // press.
    list.addEntry ({}, "DRAG A POINT", "EQ: Low and High set their gain, Mid moves in frequency and gain. Filter: Cutoff sideways, Resonance up and down", {});
    list.addEntry ({}, "SHIFT + DRAG", "Fine adjustment", {});
    list.addEntry ({}, "DOUBLE-CLICK", "Resets the point", {});
    list.addEntry ({}, "WHEEL / UP, DOWN", "EQ: steps the selected point's gain", {});
    list.addEntry ({}, "LEFT, RIGHT", "EQ: steps Mid's frequency", {});

    list.currentSection = "LIBRARY";
    list.addEntry ({}, "CLICK", "Loads the sound; the Library stays open and the keys play it", {});
    list.addEntry ({}, "UP, DOWN", "The next or previous sound, loaded as you go", {});
    list.addEntry ({}, "DOUBLE-CLICK", "Loads the sound and closes the Library", {});

    list.currentSection = "TESK";
    list.addEntry ({}, "QWERTY", "Musical typing: a w s e d f t g y h u j k o l p ; play C upward", {});
    // 122 and 120 are the character codes of lower-case z and x.
    list.addShortcut (juce::KeyPress (122), "Typing octave down", count);
    list.addShortcut (juce::KeyPress (120), "Typing octave up", count);
    // The code of the digit 1. It goes up with each page, so Play is on 1, Source on 3 (code 51)
    // and Motion on 8.
    int code = 49;
    for (const auto* page : { "Play", "Voice", "Source", "Filter", "Drive", "Effects", "Output", "Motion" })
        list.addShortcut (juce::KeyPress (code++), juce::String (page) + " page", count);
    // 91 and 93 are the square brackets.
    list.addShortcut (juce::KeyPress (91), "Previous preset", count);
    list.addShortcut (juce::KeyPress (93), "Next preset", count);
    list.addEntry ({}, "ESC", "Close the Library (the sound stays), Anneal or this sheet", {});
    list.addEntry ({}, "?", "Open this shortcut sheet", {});
    return list;
}

// Builds a single left press with the component as both target and origin, so mouseDown can be
// called directly without a real pointer. The position is in the component's own coordinates.
juce::MouseEvent pressAt (juce::Component& c, juce::Point<int> position)
{
    const auto p = position.toFloat();
    return { juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys::leftButtonModifier,
             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(), p,
             juce::Time::getCurrentTime(), 1, false };
}

TEST (ShortcutList, SpellsEachKeyWithItsModifiersInFront)
{
    const auto ctrl = juce::ModifierKeys::ctrlModifier, alt = juce::ModifierKeys::altModifier,
               shift = juce::ModifierKeys::shiftModifier;

    struct Case { juce::KeyPress key; const char* text; };
    // The order in which modifiers are combined does not matter: alt | ctrl still reads "CTRL
    // ALT". A key that carries a typed character shows that character, so '/' typed as '?' gives
    // "SHIFT ?" and not "SHIFT /". Backspace and Delete share one text.
    for (const auto& c : { Case { juce::KeyPress (122), "Z" },
                           Case { juce::KeyPress (91), "[" },
                           Case { juce::KeyPress (49), "1" },
                           Case { juce::KeyPress (122, ctrl | shift, 0), "CTRL SHIFT Z" },
                           Case { juce::KeyPress (juce::KeyPress::tabKey, alt | ctrl, 0), "CTRL ALT TAB" },
                           Case { juce::KeyPress ('/', shift, '?'), "SHIFT ?" },
                           Case { juce::KeyPress (juce::KeyPress::escapeKey), "ESC" },
                           Case { juce::KeyPress (juce::KeyPress::returnKey), "ENTER" },
                           Case { juce::KeyPress (juce::KeyPress::backspaceKey), "DELETE" },
                           Case { juce::KeyPress (juce::KeyPress::deleteKey), "DELETE" },
                           Case { juce::KeyPress (juce::KeyPress::spaceKey), "SPACE" },
                           Case { juce::KeyPress (juce::KeyPress::upKey, shift, 0), "SHIFT UP" },
                           Case { juce::KeyPress (juce::KeyPress::leftKey), "LEFT" },
                           Case { juce::KeyPress (juce::KeyPress::F1Key, ctrl, 0), "CTRL F1" },
                           Case { juce::KeyPress (juce::KeyPress::pageDownKey), "PAGE DOWN" } })
        EXPECT_EQ (ShortcutList::keyTextFor (c.key), c.text);
}

TEST (ShortcutList, TheControlsSectionNamesTheModifiersThatWorkInThisHost)
{
    ShortcutList elsewhere, proTools;
    elsewhere.addControlsSection (false);
    proTools.addControlsSection (true);

    const juce::StringArray expected { "Drag|Adjust",
                                       "SHIFT + drag|Fine adjust, 10x finer",
                                       "Wheel|Step on the parameter grid",
                                       "SHIFT + wheel|Fine steps",
                                       "Double-click|Reset to default; value box: type an exact value",
                                       "CTRL + click|Reset to default",
                                       "ARROWS|Nudge one grid step; SHIFT = fine" };
    // Has to stop the test on failure, as the fixed indexes below would otherwise read past the
    // end.
    ASSERT_EQ (elsewhere.entries.size(), 7u);

    for (size_t i = 0; i < elsewhere.entries.size(); ++i)
    {
        const auto& e = elsewhere.entries[i];
        EXPECT_EQ (e.keyText + "|" + e.description, expected[static_cast<int> (i)]);
        EXPECT_EQ (e.section, "CONTROLS");
        // These lines describe mouse moves and general habits, so a key press must not find them.
        EXPECT_TRUE (e.keys.isEmpty());
        EXPECT_FALSE (e.action);
    }

    // Ctrl is the key that works here: no line speaks of a key this keyboard does not have.
    EXPECT_EQ (proTools.entries[1].keyText, "CTRL + drag");
    // Pro Tools swaps the roles: Ctrl gives the fine drag there, so the reset click moves to Alt.
    EXPECT_EQ (proTools.entries[5].keyText, "ALT + click");
    for (const auto* list : { &elsewhere, &proTools })
        for (const auto& e : list->entries)
            EXPECT_FALSE (e.keyText.contains ("CMD")) << e.keyText;

    // The test program itself is the host here.
    EXPECT_FALSE (ShortcutList::isProToolsHost());
}

TEST (ShortcutList, MatchesKeysByModifiersCharacterAndCodeInEitherCase)
{
    int run = 0;
    auto list = editorShortcuts (&run);
    const auto shift = juce::ModifierKeys::shiftModifier, ctrl = juce::ModifierKeys::ctrlModifier;

    struct Case { juce::KeyPress pressed; const char* description; };
    // Letter case is ignored but modifiers are not: code 'Z' without Shift finds the line stored
    // as 122, while Shift with z finds nothing, and neither does Ctrl with 1.
    for (const auto& c : { Case { juce::KeyPress (122, 0, 'z'), "Typing octave down" },
                           Case { juce::KeyPress ('Z', 0, 0), "Typing octave down" },
                           Case { juce::KeyPress (122, shift, 'Z'), nullptr },
                           Case { juce::KeyPress (49, ctrl, 0), nullptr },
                           Case { juce::KeyPress (51, 0, '3'), "Source page" },
                           Case { juce::KeyPress (93, 0, ']'), "Next preset" },
                           // Listed only to be seen: Esc is the editor's own.
                           Case { juce::KeyPress (juce::KeyPress::escapeKey), nullptr } })
    {
        const auto* entry = list.findMatch (c.pressed);

        const auto found = entry != nullptr ? entry->description : juce::String ("<none>");
        EXPECT_EQ (found, c.description != nullptr ? c.description : "<none>") << c.pressed.getTextDescription();
    }

    // The count ends at 1 although the loop above found four lines, so finding a line does not run
    // its action; the caller does.
    list.findMatch (juce::KeyPress (120))->action();
    EXPECT_EQ (run, 1);
}

// The sheet is declared after the editor and so is destroyed first, while its parent still exists.
class ShortcutSheetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        editor.setSize (1280, 860);
        // Adds the sheet without showing it, as opening it is what makes it visible.
        editor.addChildComponent (sheet);
    }

    juce::Component editor;
    ShortcutSheet sheet;
    ShortcutList shortcuts = editorShortcuts();
};

TEST_F (ShortcutSheetTest, ItsCardIsCentredAndAtMost620WideOverTheWholeEditor)
{
    sheet.open (shortcuts);

    EXPECT_TRUE (sheet.isVisible());
    EXPECT_EQ (sheet.getBounds(), editor.getLocalBounds());
    EXPECT_EQ (sheet.panel.getWidth(), 620);
    // One pixel is allowed because an odd card height cannot be centred exactly: 673 in 860 starts
    // at 93 and has its middle at 429, not 430.
    EXPECT_LE (sheet.panel.getCentre().getDistanceFrom (editor.getLocalBounds().getCentre()), 1);

    // The editor's 30 lines under four headings do not fit into 80 percent of 860: the list
    // scrolls, and the card ends below the last whole row of the 616 pixels (the fourth of TESK).
    const auto content = sheet.list.contentHeight();
    EXPECT_EQ (content, 24 + 3 * 34 + 30 * 25 + 4);
    const auto wholeRows = 24 + 3 * 34 + 19 * 25;
    // 80 percent of 860 is 688, less 72 for the card's edges leaves 616. Nineteen lines reach 601
    // and a twentieth would reach 626, so the card stops at 601 and no line is cut in half.
    EXPECT_EQ (sheet.list.heightShowingWholeRows (616), wholeRows);
    EXPECT_EQ (sheet.panel.getHeight(), wholeRows + 72);
    // The 72 splits into 40 above the list and 32 below, and 22 on each side turns the 620 into
    // 576. The top is (860 - 673) / 2 + 40 = 133.
    EXPECT_EQ (sheet.viewport.getBounds(), (juce::Rectangle<int> (330 + 22, (860 - wholeRows - 72) / 2 + 40, 576, wholeRows)));
    // Ten less than the view, which leaves room for the scroll bar on the right.
    EXPECT_EQ (sheet.list.getWidth(), 566);
    EXPECT_TRUE (sheet.viewport.canScrollVertically());

    // Resizing the editor lays the sheet out again.
    editor.setSize (1920, 1290);
    EXPECT_EQ (sheet.getBounds(), editor.getLocalBounds());
    EXPECT_EQ (sheet.panel.getWidth(), 620);
    // Now 80 percent of 1290 is 1032, and 880 + 72 = 952 fits, so the card takes the height of its
    // content.
    EXPECT_EQ (sheet.panel.getHeight(), content + 72);
    EXPECT_FALSE (sheet.viewport.canScrollVertically());

    editor.setSize (200, 60);
    // The least height is 97, the 72 of edges plus one line of 25. Centring 280 by 97 in 200 by 60
    // gives negative corners: (200 - 280) / 2 = -40 and (60 - 97) / 2 = -18 in whole numbers.
    EXPECT_EQ (sheet.panel, (juce::Rectangle<int> (-40, -18, 280, 97))) << "never narrower or lower, even overhanging";
}

TEST_F (ShortcutSheetTest, KeyCapsAreTheTokensWithoutLowerCaseLetters)
{
    struct Case { const char* keyText; const char* kinds; };
    // Text is split at spaces, so "UP," keeps its comma and "Double-click" stays one token. A "+"
    // is drawn as a plain word although it has no lower-case letter, whereas "/" and "?" count as
    // caps.
    for (const auto& c : { Case { "SHIFT + wheel", "cpp" },
                           Case { "DRAG A POINT", "ccc" },
                           Case { "WHEEL / UP, DOWN", "cccc" },
                           Case { "Double-click", "p" },
                           Case { "ESC", "c" },
                           Case { "?", "c" } })
    {
        juce::String kinds;
        for (const auto& token : ShortcutSheet::tokensOf (c.keyText))
            kinds << (ShortcutSheet::isKeyCap (token) ? "c" : "p");
        EXPECT_EQ (kinds, c.kinds) << c.keyText;
    }

    // A cap is its text plus 12 wide, a word just its text, each followed by 4.
    EXPECT_GT (ShortcutSheet::tokenWidth ("SHIFT"), 12.0f);
    // Two tokens, so two gaps of 4: the last token's gap is part of the width as well.
    EXPECT_FLOAT_EQ (ShortcutSheet::keyTextWidth ("SHIFT +"),
                     ShortcutSheet::tokenWidth ("SHIFT") + ShortcutSheet::tokenWidth ("+") + 8.0f);
}

TEST_F (ShortcutSheetTest, TheKeyColumnFollowsTheWidestKeysWithinItsLimits)
{
    sheet.open (shortcuts);
    const auto widest = ShortcutSheet::keyTextWidth ("WHEEL / UP, DOWN");
    // The widest key text sets the column, rounded up so that it is not clipped, then held between
    // 110 and 240.
    EXPECT_EQ (sheet.list.keyColumnWidth, juce::jlimit (110, 240, static_cast<int> (std::ceil (widest))));

    ShortcutList narrow, wide;
    narrow.addEntry ({}, "X", "One key", {});
    wide.addEntry ({}, "CTRL ALT SHIFT PAGE DOWN AND ANOTHER VERY LONG KEY", "Too many keys", {});

    // Opening again without closing replaces the lines and measures the column afresh.
    sheet.open (narrow);
    EXPECT_EQ (sheet.list.keyColumnWidth, 110);
    EXPECT_EQ (sheet.list.contentHeight(), 25 + 4) << "a line without a section gets no heading";
    sheet.open (wide);
    EXPECT_EQ (sheet.list.keyColumnWidth, 240);
}

TEST_F (ShortcutSheetTest, HeadingsComeWithEachChangeOfSectionAndNotOtherwise)
{
    ShortcutList list;
    for (const auto* section : { "A", "A", "B", "A" })
    {
        list.currentSection = section;
        list.addEntry ({}, "K", "line", {});
    }

    sheet.open (list);
    // The second A continues its section, but the last A follows B and gets a heading again,
    // although that section has been shown before: 24 + 25 + 25 + 34 + 25 + 34 + 25 + 4 = 196.
    EXPECT_EQ (sheet.list.contentHeight(), 24 + 25 + 25 + 34 + 25 + 34 + 25 + 4);
}

TEST_F (ShortcutSheetTest, EscOrAClickOutsideTheCardClosesItAndNothingElseDoes)
{
    int closed = 0;
    sheet.onClose = [&closed] { ++closed; };
    sheet.open (shortcuts);

    // Esc has to come without modifiers. A key the sheet does not use returns false, so that it
    // can be passed on.
    EXPECT_FALSE (sheet.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (sheet.keyPressed (juce::KeyPress (51, 0, '3')));
    EXPECT_TRUE (sheet.isVisible());

    EXPECT_TRUE (sheet.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (sheet.isVisible());
    EXPECT_EQ (closed, 1);

    sheet.open (shortcuts);
    // A point in the strip of 40 above the list. It lies on the sheet itself and not on a child,
    // so the sheet has to compare it with the card.
    const auto title = sheet.panel.getTopLeft() + juce::Point<int> (40, 20);
    sheet.mouseDown (pressAt (sheet, title));
    EXPECT_TRUE (sheet.isVisible());

    // The scroll bar belongs to the card: the press never reaches the sheet.
    const auto bar = sheet.viewport.getBounds().getTopRight() + juce::Point<int> (-3, 20);
    EXPECT_NE (sheet.getComponentAt (bar), &sheet);

    sheet.mouseDown (pressAt (sheet, { 10, 10 }));
    EXPECT_FALSE (sheet.isVisible());
    // The callback runs once for each closing, whether by key or by click.
    EXPECT_EQ (closed, 2);
}

TEST_F (ShortcutSheetTest, EachOpeningShowsAFreshCopyOfTheLines)
{
    sheet.open (shortcuts);
    // Asserted as equal here so that the later comparison shows the new line arriving and not an
    // old difference.
    ASSERT_EQ (sheet.list.entries.size(), shortcuts.entries.size());
    sheet.close();

    shortcuts.addEntry ({}, "F", "Later line", {});
    sheet.open (shortcuts);
    EXPECT_EQ (sheet.list.entries.size(), shortcuts.entries.size());
    EXPECT_EQ (sheet.list.entries.back().description, "Later line");
    EXPECT_EQ (sheet.getTitle(), "Keyboard shortcuts");
    EXPECT_TRUE (sheet.getWantsKeyboardFocus());
}

// Something of an editor behind the sheet, so that the dimming shows.
class BusyEditor : public juce::Component
{
public:
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xFF141519));
        g.setColour (juce::Colour (0xFF2A2E36));
        // Squares of 120 with corners of 60 come out as discs, one every 160 pixels.
        for (int x = 40; x < getWidth(); x += 160)
            g.fillRoundedRectangle (juce::Rectangle<float> (static_cast<float> (x), 120.0f, 120.0f, 120.0f), 60.0f);
        g.setColour (juce::Colour (0xFFE8402C));
        g.fillRect (0, 0, getWidth(), 64);
        g.setColour (juce::Colours::white);
        g.setFont (28.0f);
        g.drawText ("Tesk Synthesizer", 24, 0, 600, 64, juce::Justification::centredLeft);
    }
};

TEST (ShortcutSheetPicture, DrawsTheEditorsLines)
{
    BusyEditor editor;
    ShortcutSheet sheet;
    editor.setSize (1280, 860);
    editor.addChildComponent (sheet);
    // The list is a temporary that is gone after this statement, so the sheet can draw below only
    // from its own copy.
    sheet.open (editorShortcuts());

    const auto picture = [&editor] (const char* name)
    {
        // At scale 1 a pixel of the image is a point of the editor, so the checks below can use
        // the sheet's coordinates directly.
        const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
        const juce::File folder (TESK_TEST_ARTEFACTS_DIR);
        folder.createDirectory();
        const auto file = folder.getChildFile (name);
        // A JUCE file stream writes on at the end of an existing file, so an old picture would
        // stay in front of the new one.
        file.deleteFile();
        juce::FileOutputStream out (file);
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
        return image;
    };

    // The largest editor shows every line without scrolling.
    editor.setSize (1920, 1290);
    picture ("shortcut_sheet_1920x1290.png");
    // The smaller size comes last because the checks read the sheet's present layout, which has to
    // be the one in the picture.
    editor.setSize (1280, 860);
    const auto image = picture ("shortcut_sheet_1280x860.png");

    // The dimmed backdrop, the card and a key cap's fill where the second row's "SHIFT" sits.
    const auto backdrop = image.getPixelAt (20, 400);
    EXPECT_LT (backdrop.getBrightness(), juce::Colour (0xFF2A2E36).getBrightness());
    const auto card = image.getPixelAt (sheet.panel.getX() + 300, sheet.panel.getY() + 30);
    EXPECT_NEAR (card.getRed(), 0x1F, 8);
    // Counted from the top of the list: 24 for the heading, 25 for the first line and 12 to the
    // middle of the second, 61 in all. This holds only while the list is not scrolled.
    const auto firstRow = sheet.viewport.getPosition() + juce::Point<int> (3, 24 + 25 + 12);
    EXPECT_EQ (image.getPixelAt (firstRow.x, firstRow.y), juce::Colour (0xFF1B1F26));
}
} // namespace
