/*
 * Checks the finished look of the editor by drawing it and measuring the result. Some tests paint
 * into memory through a renderer that notes each typeface used; others show the editor on a real
 * desktop, grab the screen and count bright columns or matching pixels. The desktop tests skip
 * themselves where there is no display, and they run the message loop after each action, because
 * windows, menus and cards appear only then. The screen grabs are also written out as artefacts
 * for a person to look at. The small measuring helpers come first and the tests share them.
 */
#include <gtest/gtest.h>

#include <TeskWordmark.h>

#include <set>

#include "pavra3/ui/ShortcutSheet.h"
#include "pavra3/ui/TooltipCardWindow.h"
#include "tests/pavra3/ui/TestDesktop.h"
#include "tests/support/PointerEvents.h"
#include "tests/support/ScratchFolder.h"
#include "tests/ui/ArtFixtures.h"
#include "tests/ui/shell/EditorFixture.h"
#include "ui/obj/KnobA.h"
#include "ui/pages/MotionPage.h"
#include "ui/pages/SourcePage.h"
#include "ui/pages/source/TablePicker.h"
#include "ui/type/Faces.h"

// What a player sees of the editor's finish: its menus, its type, where a tab's card lands, the
// header's marks and the shortcut sheet's first view.
namespace
{
using tesk::test::ArtScope;
using tesk::test::EditorRig;

// Searches depth first below the root, which is not tested itself. A child is tried before its own
// children, and the first match wins; null means there is none.
template <typename Wanted>
Wanted* findChild (juce::Component& root)
{
    for (auto* child : root.getChildren())
    {
        if (auto* wanted = dynamic_cast<Wanted*> (child))
            return wanted;
        if (auto* deeper = findChild<Wanted> (*child))
            return deeper;
    }
    return nullptr;
}

// The software renderer, noting the face of every glyph it draws.
class FaceRecorder : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    explicit FaceRecorder (const juce::Image& image) : juce::LowLevelGraphicsSoftwareRenderer (image) {}

    void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
    {
        const auto& font = getFont();
        // A glyph without a typeface is noted as "none" rather than left out, so it fails the
        // comparison with the expected face.
        faces.insert (font.getTypefacePtr() != nullptr ? font.getTypefacePtr()->getName() : juce::String ("none"));
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, t);
    }

    // Holds each name once, however many glyphs used it, and in sorted order, so lists made from
    // it are stable.
    std::set<juce::String> faces;
};

// Paints the component with its children into a software image of its size. Only what is visible
// gets painted, so a page or an overlay has to be open before the call.
std::set<juce::String> facesDrawnBy (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true, juce::SoftwareImageType());
    FaceRecorder recorder (image);
    juce::Graphics g (recorder);
    c.paintEntireComponent (g, true);
    return recorder.faces;
}

// Joining the names lets one string comparison demand exactly one face: a second face, or no text
// at all, fails too, and the message shows which faces were drawn.
juce::String listed (const std::set<juce::String>& names)
{
    juce::StringArray all;
    for (const auto& name : names)
        all.add (name);
    return all.joinIntoString (", ");
}

// The columns of an area that hold a pixel much brighter than the area's darkest, left to right.
std::vector<bool> inkColumns (const juce::Image& image, juce::Rectangle<int> area, float above = 0.25f)
{
    // Entry 0 is the area's left edge, not the image's, so positions in the result are relative to
    // the area.
    std::vector<bool> ink (static_cast<size_t> (area.getWidth()), false);
    for (int x = area.getX(); x < area.getRight(); ++x)
        for (int y = area.getY(); y < area.getBottom(); ++y)
            if (image.getPixelAt (x, y).getBrightness() > above)
                ink[static_cast<size_t> (x - area.getX())] = true;
    return ink;
}

// From the first inked column to the last, in pixels.
int inkWidth (const std::vector<bool>& ink)
{
    // A value of -1 marks that no ink has been seen, and the result is then 0. Both end columns
    // count, so ink from column 3 to column 7 is 5 wide, gaps included.
    int first = -1, last = -1;
    for (size_t x = 0; x < ink.size(); ++x)
        if (ink[x])
        {
            first = first < 0 ? static_cast<int> (x) : first;
            last = static_cast<int> (x);
        }
    return first < 0 ? 0 : last - first + 1;
}

// Runs of inked columns: one per letter where letters stand apart.
int inkRuns (const std::vector<bool>& ink)
{
    int runs = 0;
    // A run is counted at its first column, where the column to the left is blank or there is
    // none. The pattern blank, ink, ink, blank, ink gives 2.
    for (size_t x = 0; x < ink.size(); ++x)
        runs += ink[x] && (x == 0 || ! ink[x - 1]) ? 1 : 0;
    return runs;
}

juce::Component* openMenuWindow()
{
    auto& desktop = juce::Desktop::getInstance();
    // Goes backwards because JUCE keeps the frontmost window at the end of the list. "menu" is the
    // name JUCE gives its popup windows.
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->getName() == "menu" && c->isShowing())
            return c;
    return nullptr;
}

// The share of an image's pixels within a few steps of a colour.
float shareNear (const juce::Image& image, juce::Colour colour)
{
    int near = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            near += std::abs (p.getRed() - colour.getRed()) <= 6 && std::abs (p.getGreen() - colour.getGreen()) <= 6
                            && std::abs (p.getBlue() - colour.getBlue()) <= 6
                        ? 1
                        : 0;
        }
    // An image without pixels gives 0 instead of a division by zero.
    return static_cast<float> (near) / static_cast<float> (juce::jmax (1, image.getWidth() * image.getHeight()));
}

TEST (EditorType, EveryPageAndOverlayIsSetInArchivo)
{
    // Created before the editor and destroyed after it, so the art setting holds for the editor's
    // whole life.
    const ArtScope art (true);
    EditorRig rig;
    auto& e = *rig;

    struct Step
    {
        const char* what;
        std::function<void()> show;
    };
    std::vector<Step> steps;
    // The page number is captured by value, since the lambda runs long after the loop variable is
    // gone.
    for (int page = 0; page < tesk::ui::frame::kPageCount; ++page)
        steps.push_back ({ "a page", [&e, page] { e.showPage (page); } });
    steps.push_back ({ "the Library", [&e] { e.openLibrary(); } });
    steps.push_back ({ "Anneal", [&e] { e.openAnneal(); } });
    steps.push_back ({ "the shortcut sheet", [&e] { e.showShortcutSheet(); } });
    steps.push_back ({ "the controller sheet", [&e] { e.openControllerSheet(); } });
    steps.push_back ({ "the text fields, typed in",
                       [&e]
                       {
                           // The Library is opened again, so that its fields are visible when the
                           // text goes in and are painted with it.
                           e.openLibrary();
                           // A std::function captured by reference can call itself, which a plain
                           // lambda has no name to do. Text is set without notifying listeners, so
                           // typing the probe starts no search or edit.
                           std::function<void (juce::Component&)> typeInto = [&typeInto] (juce::Component& c)
                           {
                               if (auto* field = dynamic_cast<juce::TextEditor*> (&c))
                                   field->setText ("Probe 12", false);
                               for (auto* child : c.getChildren())
                                   typeInto (*child);
                           };
                           typeInto (e);
                       } });

    // The steps share one editor and run in order, each on top of what the earlier ones left open.
    for (size_t i = 0; i < steps.size(); ++i)
    {
        steps[i].show();
        EXPECT_EQ (listed (facesDrawnBy (e)), "Archivo") << steps[i].what << " (step " << i << ")";
    }

    // A card and the keyboard's octave labels, drawn on their own.
    auto* card = findChild<pavra3::ui::TooltipCardWindow> (e);
    ASSERT_NE (card, nullptr);
    juce::Image image (juce::Image::ARGB, 300, 80, true);
    FaceRecorder recorder (image);
    juce::Graphics g (recorder);
    const auto tip = pavra3::ui::detail::writeCardText ({ "Cutoff", "Where the filter closes.", "Drag to set it.", "A note." });
    // Calls the card's look directly, which needs neither a desktop nor a pointer resting on a
    // control.
    card->getLook().drawTooltip (g, tip, 300, 80);
    EXPECT_EQ (listed (recorder.faces), "Archivo") << "a card";
}

TEST (EditorScreenshot, ACardAndTheShortcutSheetHaveArchivosGlyphWidths)
{
    if (! tesk::test::haveDesktop())
        GTEST_SKIP() << "needs an X display";

    const ArtScope art (true);
    EditorRig rig;
    tesk::test::showOnDesktop (*rig, { 0, 0 });
    tesk::test::runLoopFor (300);

    // One body line, no title: its ink spans the line's glyph advances.
    auto* card = findChild<pavra3::ui::TooltipCardWindow> (*rig);
    ASSERT_NE (card, nullptr);
    const juce::String body ("Where the filter starts to close the top end");
    card->displayTip (rig->localPointToGlobal (juce::Point<int> (640, 500)), body);
    ASSERT_TRUE (card->isVisible());

    // Before the message loop runs again: the card's own timer hides a tip the pointer is not on.
    const auto cardShot = card->createComponentSnapshot (card->getLocalBounds());
    tesk::test::writeArtefact (cardShot, "editor_card_type");
    // Leaves out four pixels on each side, so that a line along the card's edge does not count as
    // ink.
    const auto text = cardShot.getBounds().reduced (4);
    const auto archivo = tesk::ui::type::regular (12.5f).getStringWidthFloat (body);
    const auto dejaVu = juce::Font (12.5f).getStringWidthFloat (body);
    // The two faces must differ by more than 20 pixels on this text; only then does a match within
    // 3 pixels rule out the fallback face.
    ASSERT_GT (dejaVu - archivo, 20.0f) << "the probe tells the faces apart";
    EXPECT_NEAR (static_cast<float> (inkWidth (inkColumns (cardShot, text))), archivo, 3.0f) << "DejaVu would be " << dejaVu;
    card->hideTip();

    // A description on the sheet, in the row of Esc.
    rig->showShortcutSheet();
    tesk::test::runLoopFor (300);
    auto* sheet = rig->getShortcutSheet();
    ASSERT_NE (sheet, nullptr);
    const auto sheetShot = tesk::test::grabScreen (rig->getScreenBounds());
    tesk::test::writeArtefact (sheetShot, "editor_shortcut_sheet_1280");
    const auto& entries = sheet->list.entries;
    const auto esc = std::find_if (entries.begin(), entries.end(), [] (const auto& entry) { return entry.keyText == "ESC"; });
    ASSERT_NE (esc, entries.end());
    const auto row = static_cast<int> (esc - entries.begin());
    // The position worked out below allows for a single heading of 24 pixels, so it is right only
    // for rows of the first section.
    ASSERT_EQ (entries[static_cast<size_t> (row)].section, entries.front().section) << "in the first section";
    const auto viewed = sheet->viewport.getBoundsInParent();
    const auto descriptionX = viewed.getX() + sheet->list.keyColumnWidth + 14;
    // Rows are 25 pixels high, so row 10 begins 24 + 250 = 274 pixels below the top of the
    // viewport. The rectangle is in the sheet's coordinates but is used on a grab of the whole
    // editor, so both must share their top left corner and an unscaled size.
    const juce::Rectangle<int> line (descriptionX, viewed.getY() + 24 + 25 * row, viewed.getRight() - descriptionX, 25);
    const auto archivoLine = tesk::ui::type::regular (13.0f).getStringWidthFloat (esc->description);
    const auto dejaVuLine = juce::Font (13.0f).getStringWidthFloat (esc->description);
    ASSERT_GT (dejaVuLine - archivoLine, 20.0f);
    EXPECT_NEAR (static_cast<float> (inkWidth (inkColumns (sheetShot, line))), archivoLine, 3.0f) << "DejaVu would be " << dejaVuLine;
}

TEST (EditorScreenshot, EveryMenuOpensInTheGlassLook)
{
    if (! tesk::test::haveDesktop())
        GTEST_SKIP() << "needs an X display";

    const ArtScope art (true);
    EditorRig rig;
    auto& e = *rig;
    tesk::test::showOnDesktop (e, { 0, 0 });
    tesk::test::runLoopFor (300);

    // A tuning of its own, so that the tag shows and takes clicks.
    const auto folder = tesk::test::makeScratchFolder ("menus");
    // A keyboard map that sends the twelve keys to degrees 0 to 11 in order, with key 69 at 440
    // Hz. Its content matters less than its being loaded, which brings up the tag that the tuning
    // case clicks.
    const auto map = folder.getChildFile ("pure.kbm");
    map.replaceWithText ("! pure.kbm\n12\n0\n127\n60\n69\n440.0\n12\n0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n");
    ASSERT_EQ (e.getTuningTag().load (map), "");
    auto& tag = e.getTuningTag();

    auto* motion = dynamic_cast<tesk::ui::pages::MotionPage*> (e.getPage (7));
    ASSERT_NE (motion, nullptr);

    // Pairs a name, used in messages and file names, with the action that opens the menu. The
    // actions send real mouse events where a menu belongs to a widget.
    struct Opener
    {
        const char* menu;
        std::function<void()> open;
    };
    const Opener openers[] {
        { "options", [&e] { e.showOptionsMenu(); } },
        { "tuning", [&tag] { tag.mouseUp (tesk::test::mouseAt (tag, tag.getLocalBounds().getCentre().toFloat(), {})); } },
        { "learn",
          [&e]
          {
              auto& knob = e.getGlideKnob()->slider;
              // This menu opens on the right button's press, so no release is sent; the table
              // picker below gets both.
              knob.mouseDown (tesk::test::mouseAt (knob, knob.getLocalBounds().getCentre().toFloat(), tesk::test::rightButton()));
          } },
        { "table",
          [&e]
          {
              e.showPage (2);
              auto* picker = findChild<tesk::ui::pages::SourcePage::TablePicker> (*e.getPage (2));
              // A failed assertion here leaves only the lambda, not the test. The wait for a menu
              // window after the call then fails as well and ends it.
              ASSERT_NE (picker, nullptr);
              picker->mouseDown (tesk::test::mouseAt (*picker, picker->getLocalBounds().getCentre().toFloat(), tesk::test::leftButton()));
              picker->mouseUp (tesk::test::mouseAt (*picker, picker->getLocalBounds().getCentre().toFloat(), {}));
          } },
        { "matrix source", [&e, motion] { e.showPage (7); motion->pickSource (0); } },
        { "matrix target", [&e, motion] { e.showPage (7); motion->pickTarget (0); } },
    };

    // The expected colour is read from the editor's own look and first pinned to its value, so
    // that a change of the theme fails here and not only in the pixel counts.
    const auto field = e.getLookAndFeel().findColour (juce::PopupMenu::backgroundColourId);
    EXPECT_EQ (field, juce::Colour (0xFF1B1F26u));

    for (const auto& opener : openers)
    {
        opener.open();
        // Menus open asynchronously, so the window is waited for, up to two seconds, and then
        // given 250 ms to finish drawing before the grab.
        ASSERT_TRUE (tesk::test::runLoopUntil ([] { return openMenuWindow() != nullptr; }, 2000)) << opener.menu;
        tesk::test::runLoopFor (250);
        auto* window = openMenuWindow();
        ASSERT_NE (window, nullptr) << opener.menu;
        // Compares addresses: the menu must use the editor's very look object, not just one that
        // resembles it.
        EXPECT_EQ (&window->getLookAndFeel(), &e.getLookAndFeel()) << opener.menu;

        const auto shot = tesk::test::grabScreen (window->getScreenBounds());
        tesk::test::writeArtefact (shot, juce::String ("editor_menu_") + juce::String (opener.menu).replace (" ", "_"));
        // Items, text and borders cover some of the field, hence a share of 60 percent and not the
        // whole window.
        EXPECT_GT (shareNear (shot, field), 0.6f) << opener.menu << ": the glass field behind the items";

        juce::PopupMenu::dismissAllActiveMenus();
        // The next opener must start without a menu on screen; otherwise its wait would end at
        // once on this window and the test would grab the wrong one.
        tesk::test::runLoopUntil ([] { return openMenuWindow() == nullptr; }, 2000);
    }
}

TEST (EditorScreenshot, APageTabsCardSitsBesideItsTab)
{
    if (! tesk::test::haveDesktop())
        GTEST_SKIP() << "needs an X display";

    const ArtScope art (true);

    for (const auto width : { 1280, 1920 })
    {
        // The height follows the width in the ratio 1280 to 860, so the wide case is 1920 by 1290.
        EditorRig rig (width, width * 860 / 1280);
        auto& e = *rig;
        tesk::test::showOnDesktop (e, { 0, 0 });
        tesk::test::runLoopFor (300);
        ASSERT_EQ (e.getWidth(), width);
        auto* card = findChild<pavra3::ui::TooltipCardWindow> (e);
        ASSERT_NE (card, nullptr);
        card->setTipsEnabled (true);
        auto& rail = e.getFrame().rail;

        struct Case
        {
            int page, tab;
        };
        for (const auto& c : { Case { 0, 0 }, Case { 0, 5 }, Case { 3, 7 }, Case { 3, 1 } })
        {
            e.showPage (c.page);
            // Hides the card left from the previous case, since the wait below would otherwise be
            // satisfied by it.
            card->hideTip();
            const auto strip = rail.tabStrip();
            const auto tabWidth = strip.getWidth() / tesk::ui::frame::kPageCount;
            // Tabs share the strip equally, so a tab's left edge is its index times the tab width.
            // The result is turned into the editor's coordinates, in which the card is measured
            // too.
            const auto tab = e.getLocalArea (&rail, strip.withX (strip.getX() + c.tab * tabWidth).withWidth (tabWidth));
            // Starts 20 pixels below the tab's centre and then moves onto it, so the pointer
            // really moves even if the last case left it there.
            tesk::test::movePointer (e.localPointToGlobal (tab.getCentre().translated (0, 20)));
            tesk::test::runLoopFor (150);
            tesk::test::movePointer (e.localPointToGlobal (tab.getCentre()));
            ASSERT_TRUE (tesk::test::runLoopUntil ([card] { return card->isVisible(); }, 4000)) << "tab " << c.tab;
            tesk::test::runLoopFor (100);

            const auto shown = e.getLocalArea (card->getParentComponent(), card->getBounds());
            if (c.tab == 7)
                tesk::test::writeArtefact (tesk::test::grabScreen (e.getScreenBounds()), "editor_tab_card_filter_" + juce::String (width));
            EXPECT_TRUE (shown.getX() < tab.getRight() && tab.getX() < shown.getRight())
                << width << ", tab " << c.tab << " at " << tab.toString() << ", card at " << shown.toString();
            // The card may sit below or above its tab. Only the side it is on gives a distance of
            // 0 or more: a tab ending at 72 and a card starting at 80 give 8. If they overlap
            // vertically, both differences are negative, and so is the larger.
            const auto gap = juce::jmax (shown.getY() - tab.getBottom(), tab.getY() - shown.getBottom());
            EXPECT_GE (gap, 0) << width << ", tab " << c.tab << ": the card leaves its tab readable";
            // The limit grows with the editor: 14 pixels at a width of 1280 and 21 at 1920.
            EXPECT_LE (gap, 14 * width / 1280) << width << ", tab " << c.tab << " at " << tab.toString() << ", card at " << shown.toString();
        }
    }
}

TEST (EditorScreenshot, TheHeaderShowsTheMakersMarkBesideTheProductWord)
{
    if (! tesk::test::haveDesktop())
        GTEST_SKIP() << "needs an X display";

    // The mark itself: two words, many more letters than the product word's four.
    const auto mark = juce::ImageFileFormat::loadFrom (TeskWordmark::tesk_wordmark_png, (size_t) TeskWordmark::tesk_wordmark_pngSize);
    ASSERT_TRUE (mark.isValid());
    // The mark is drawn over black because brightness alone decides what is ink; transparent parts
    // then count as blank whatever colour they store.
    juce::Image onBlack (juce::Image::RGB, mark.getWidth(), mark.getHeight(), true);
    {
        juce::Graphics g (onBlack);
        g.fillAll (juce::Colours::black);
        g.drawImageAt (mark, 0, 0);
    }
    const auto letters = inkRuns (inkColumns (onBlack, { 0, 0, mark.getWidth(), 74 }, 0.5f));
    // Asks for fewer runs than there are letters, because neighbours that touch merge into one
    // run.
    EXPECT_GE (letters, 10) << "\"Morvane Audio\" has twelve letters";

    for (const auto width : { 1280, 1920 })
    {
        const ArtScope art (true);
        EditorRig rig (width, width * 860 / 1280);
        tesk::test::showOnDesktop (*rig, { 0, 0 });
        tesk::test::runLoopFor (400);
        ASSERT_EQ (rig->getWidth(), width);

        // The layout is given for a width of 1280 and scaled from there: at 1920 the factor is
        // 1.5, so the bar of 48 pixels is grabbed 72 high and the box at x = 24 starts at 36.
        const auto s = static_cast<float> (width) / 1280.0f;
        const auto header = tesk::test::grabScreen (rig->getScreenBounds().withHeight (juce::roundToInt (48 * s)));
        tesk::test::writeArtefact (header, "editor_header_" + juce::String (width));

        // The wordmark's box and the product word's, side by side on the bar.
        const auto markBox = juce::Rectangle<float> (24, 14, 96, 20) * s;
        const auto wordBox = juce::Rectangle<float> (140, 14, 64, 20) * s;
        const auto markRuns = inkRuns (inkColumns (header, markBox.toNearestInt(), 0.45f));
        const auto wordRuns = inkRuns (inkColumns (header, wordBox.toNearestInt(), 0.45f));
        EXPECT_EQ (wordRuns, 4) << width << ": the product word, TESK";
        // With four runs in the product word this asks for at least seven. The bound is lower than
        // for the mark at full size, since small letters run together more easily.
        EXPECT_GT (markRuns, wordRuns + 2) << width << ": the maker's mark is not the product word again";
    }
}

TEST (EditorShortcutSheet, OpensOnTheInstrumentsOwnKeysAndCutsNoRow)
{
    const ArtScope art (true);

    for (const auto width : { 1280, 1920 })
    {
        EditorRig rig (width, width * 860 / 1280);
        rig->setSize (width, width * 860 / 1280);
        rig->showShortcutSheet();
        auto* sheet = rig->getShortcutSheet();
        ASSERT_NE (sheet, nullptr);
        const auto& entries = sheet->list.entries;

        juce::StringArray firstKeys;
        for (size_t i = 0; i < 12; ++i)
        {
            EXPECT_EQ (entries[i].section, "TESK") << i;
            firstKeys.add (entries[i].keyText);
        }
        // Joins the keys in list order, so a key that is missing, added or moved shows up in one
        // readable comparison.
        EXPECT_EQ (firstKeys.joinIntoString (" "), "1 2 3 4 5 6 7 8 [ ] ESC ?");

        // The first view ends below a whole row, and holds the instrument's keys.
        std::vector<int> ends;
        auto y = 0;
        for (size_t i = 0; i < entries.size(); ++i)
        {
            // Rebuilds the list's layout: 24 pixels for the first heading, 34 for each later one
            // and 25 per row. The first row ends at 49 and the twelfth at 24 + 12 * 25 = 324.
            // These numbers must follow the list if its spacing changes.
            y += i == 0 ? 24 : (entries[i].section != entries[i - 1].section ? 34 : 0);
            ends.push_back (y += 25);
        }
        const auto shown = sheet->viewport.getHeight();
        // Either the whole list fits, or the height of the viewport equals the end of some row
        // exactly; a value in between would cut a row.
        EXPECT_TRUE (shown >= sheet->list.getHeight() || std::find (ends.begin(), ends.end(), shown) != ends.end())
            << width << ": " << shown << " pixels show part of a row";
        // Index 11 is the last of the twelve keys checked above, so all of them are in view
        // without scrolling.
        EXPECT_GE (shown, ends[11]) << width;
    }
}
} // namespace
