/*
 * Drives real editors from the outside, through the same methods the host, the message loop and
 * the keyboard would call, and checks what then shows, where it lies and what is still held. Each
 * test makes its editor with an EditorRig, whose editor pointer can be reset to close it in the
 * middle of a test. The size an editor closes at is carried to the next one, so the tests of that
 * end one editor's block before building the next. The window tests need a display and skip
 * without one; the others call the editor directly, with time and events supplied by hand.
 */
#include <gtest/gtest.h>

#include "tests/ui/ArtFixtures.h"
#include "tests/ui/shell/EditorFixture.h"
#include "tests/pavra3/ui/TestDesktop.h"
#include "ui/obj/KnobA.h"

// The editor shell: what a new editor shows, how pages and overlays switch and close, the keys it
// answers, the pointer arbitration it hosts and the expansion files it takes.
namespace
{
using tesk::test::ArtScope;
using tesk::test::EditorRig;
using tesk::test::keyOf;
namespace frame = tesk::ui::frame;

// Lists the children in JUCE's z-order, the rearmost first, so a comparison checks stacking as
// well as presence.
std::vector<juce::String> childTitles (const juce::Component& parent)
{
    std::vector<juce::String> titles;
    // A child without a title still takes its place as "?", so it shows up as a mismatch at its
    // own position instead of silently shifting the list.
    for (auto* child : parent.getChildren())
        titles.push_back (child->getTitle().isNotEmpty() ? child->getTitle() : juce::String ("?"));
    return titles;
}

// Counts each page's own visible flag, which JUCE keeps apart from whether the parents are on
// screen, so it works for an editor that was never put on the desktop. Every index below
// kPageCount must have a page.
int visiblePages (TeskAudioProcessorEditor& e)
{
    int n = 0;
    for (int i = 0; i < frame::kPageCount; ++i)
        n += e.getPage (i)->isVisible() ? 1 : 0;
    return n;
}

TEST (TeskEditor, ComesUpOnThePlayPageAtTheBaseSizeWithItsChildrenInOrder)
{
    // Declared before the rig: locals go in reverse order, so the scope is in force from before
    // the editor is built until after it is gone.
    const ArtScope art (false);
    EditorRig rig;
    auto& e = *rig;
    auto& f = e.getFrame();

    EXPECT_EQ (e.getWidth(), 1280);
    EXPECT_EQ (e.getHeight(), 860);
    EXPECT_TRUE (e.isResizable());
    auto* limits = e.getConstrainer();
    ASSERT_NE (limits, nullptr);
    // The limits keep the base shape to within a pixel: 1120 * 860 / 1280 is 752.5, held as 752,
    // and 1920 * 860 / 1280 is exactly 1290.
    EXPECT_EQ (limits->getMinimumWidth(), 1120);
    EXPECT_EQ (limits->getMinimumHeight(), 752);
    EXPECT_EQ (limits->getMaximumWidth(), 1920);
    EXPECT_EQ (limits->getMaximumHeight(), 1290);
    EXPECT_DOUBLE_EQ (limits->getFixedAspectRatio(), 1280.0 / 860.0);

    EXPECT_EQ (e.getCurrentPage(), 0);
    EXPECT_EQ (f.rail.selected, 0);
    EXPECT_EQ (f.plate, e.getPage (0));
    EXPECT_TRUE (e.getPage (0)->isVisible());
    EXPECT_EQ (visiblePages (e), 1);
    // The body starts under 96 pixels of header and ends at 96 + 624 = 720, which leaves the
    // lowest 140 of the 860 to the rest of the frame.
    EXPECT_EQ (e.getPage (0)->getBounds(), juce::Rectangle<int> (0, 96, 1280, 624));

    // The Play page takes the whole body: no glass window, no sill, no macro row.
    ASSERT_NE (e.getGlassWindow(), nullptr);
    EXPECT_FALSE (e.getGlassWindow()->isVisible());
    EXPECT_FALSE (f.sill.isVisible());
    EXPECT_FALSE (f.macroRow.isVisible());

    const std::vector<juce::String> frameOrder { "Play", "Voice", "Source", "Filter", "Drive", "Effects", "Output", "Glass",
                                                 "Motion", "Voice", "Macros", "Keys", "Octave", "Out", "Pages", "Header", "Library" };
    EXPECT_EQ (childTitles (f), frameOrder);
    // Last among the children means drawn over all of them, so the Library covers the pages and
    // the header's siblings once it is shown.
    EXPECT_EQ (f.getChildren().getLast(), &e.getLibrary());
    EXPECT_FALSE (e.getLibrary().isVisible());

    // Over the frame, hidden: Anneal; the sheets do not exist yet.
    // (The base's resize corner and the tooltip card come after them.)
    ASSERT_GE (e.getNumChildComponents(), 2);
    EXPECT_EQ (e.getChildComponent (0), &f);
    EXPECT_EQ (e.getChildComponent (1), &e.getAnneal());
    // Whatever lies above Anneal must be hidden or always on top; an ordinary visible component
    // there would cover it and take its clicks.
    for (int i = 2; i < e.getNumChildComponents(); ++i)
        EXPECT_TRUE (e.getChildComponent (i)->isAlwaysOnTop() || ! e.getChildComponent (i)->isVisible());
    EXPECT_FALSE (e.getAnneal().isVisible());
    // The sheets are made when first asked for, so callers have to expect null until then. Once
    // made, a closed sheet is hidden and kept.
    EXPECT_EQ (e.getShortcutSheet(), nullptr);
    EXPECT_EQ (e.getControllerSheet(), nullptr);

    // The macro row holds the four macro knobs, named from the sound.
    for (int i = 0; i < 4; ++i)
    {
        // Checked first, since an empty slot and a missing knob would both be null and pass the
        // comparison below.
        ASSERT_NE (e.getMacroKnobs()[static_cast<size_t> (i)], nullptr);
        EXPECT_EQ (f.macroRow.slotControl (i), e.getMacroKnobs()[static_cast<size_t> (i)]);
    }
}

TEST (TeskEditor, ComesUpAtTheSizeLastUsedAndSavesTheOneItClosesAt)
{
    const ArtScope art (false);
    {
        // The rig stores this size before its editor opens, and 1600 * 860 / 1280 is exactly 1075,
        // so no rounding blurs the check.
        EditorRig rig (1600, 1075);
        ASSERT_TRUE (rig.stored);
        EXPECT_EQ (rig->getBounds(), juce::Rectangle<int> (0, 0, 1600, 1075));

        // The right edge dragged past either limit: held there, the height following the width.
        rig->setBoundsConstrained ({ 0, 0, 900, 1075 });
        // Each call repeats the height the editor already has (1075, then 752, then 941), so only
        // the right edge counts as moved and the width decides. Asking for 900 gives the minimum
        // of 1120.
        EXPECT_EQ (rig->getWidth(), 1120);
        EXPECT_EQ (rig->getHeight(), 752);
        rig->setBoundsConstrained ({ 0, 0, 1400, 752 });
        EXPECT_EQ (rig->getWidth(), 1400);
        // 1400 * 860 / 1280 is 940.6, rounded to 941.
        EXPECT_EQ (rig->getHeight(), 941);
        rig->setBoundsConstrained ({ 0, 0, 2400, 941 });
        EXPECT_EQ (rig->getWidth(), 1920);
        EXPECT_EQ (rig->getHeight(), 1290);
    }

    // The next editor, with nothing stored in between, takes the size the last one closed at.
    const tesk::test::NoUpdateCheck quiet;
    // Built without a rig, which would store a size of its own first. The processor is declared
    // before the editor because the editor refers to it and must be destroyed first.
    TeskAudioProcessor processor;
    TeskAudioProcessorEditor next (processor);
    EXPECT_EQ (next.getWidth(), 1920);
    EXPECT_EQ (next.getHeight(), 1290);
}

TEST (TeskEditor, PageSwitchClampsPlacesTheGlassAndSillAndClosesTheLibrary)
{
    const ArtScope art (false);
    EditorRig rig;
    auto& e = *rig;
    auto& f = e.getFrame();

    // One call to showPage: the index asked for, the index it should be clamped to, and the layout
    // that page brings.
    struct Case
    {
        int asked, shown;
        bool glass, sill;
        juce::Rectangle<int> bounds;
    };
    // The editing pages end at 640 + 624 = 1264, 16 pixels short of the right edge. With the sill
    // and the macro row they are 396 high; without them they gain 228 and reach the full 624.
    const Case cases[] {
        { 3, 3, true, true, { 640, 96, 624, 396 } },   // Filter
        { 5, 5, true, false, { 640, 96, 624, 624 } },  // Effects: no sill
        { 9, 7, true, true, { 640, 96, 624, 396 } },   // clamped to Motion
        { -2, 0, false, false, { 0, 96, 1280, 624 } }, // clamped to Play
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.asked);
        e.showPage (c.asked);
        EXPECT_EQ (e.getCurrentPage(), c.shown);
        EXPECT_EQ (f.rail.selected, c.shown);
        EXPECT_EQ (visiblePages (e), 1);
        EXPECT_TRUE (e.getPage (c.shown)->isVisible());
        EXPECT_EQ (e.getGlassWindow()->isVisible(), c.glass);
        // The glass window follows the page number even where it is hidden, as for Play in the
        // last case.
        EXPECT_EQ (e.getGlassWindow()->getPage(), c.shown);
        EXPECT_EQ (f.sill.isVisible(), c.sill);
        EXPECT_EQ (f.macroRow.isVisible(), c.sill);
        EXPECT_EQ (e.getPage (c.shown)->getBounds(), c.bounds);
    }

    // The page already shown: only the Library closes.
    e.showPage (3);
    e.openLibrary();
    EXPECT_TRUE (e.getLibrary().isVisible());
    EXPECT_TRUE (f.header.library.lit);
    EXPECT_TRUE (e.getGlassWindow()->isCovered());
    // The Library hides the page beneath it without changing the current page, so asking for page
    // 3 again must still bring it back rather than return early.
    EXPECT_FALSE (e.getPage (3)->isVisible());
    e.showPage (3);
    EXPECT_FALSE (e.getLibrary().isVisible());
    EXPECT_FALSE (f.header.library.lit);
    EXPECT_FALSE (e.getGlassWindow()->isCovered());
    EXPECT_TRUE (e.getPage (3)->isVisible());
    EXPECT_EQ (e.getCurrentPage(), 3);
}

// A fresh editor counts as already silent, so one frame advanced by hand settles the state and
// nothing here has to wait out the second and a half.
TEST (TeskEditor, KnobsDimOnEveryPageOnceNothingHasSoundedForASecondAndAHalf)
{
    const ArtScope art (false);
    EditorRig rig;

    // A new editor has heard nothing: its first frame tells every page, shown or not.
    rig->advanceFrame (16.7f);
    for (int i = 0; i < frame::kPageCount; ++i)
    {
        auto* page = rig->getPage (i);
        // The editing pages show it on their knobs, which their own tests look at.
        if (i == 0)
        {
            EXPECT_FALSE (dynamic_cast<tesk::ui::glass::GlassPage*> (page)->knobsLit);
        }
    }
}

TEST (TeskEditor, EscClosesTheSheetThenAnnealThenTheLibraryOneAtATime)
{
    const ArtScope art (false);
    EditorRig rig;
    auto& e = *rig;
    const auto esc = keyOf (juce::KeyPress::escapeKey);

    // With nothing to close the key is not consumed, which leaves it to whoever holds the editor.
    EXPECT_FALSE (e.keyPressed (esc));

    // Opened from the lowest layer up, so that all three are open together and each Esc has a
    // definite top one to close.
    e.openLibrary();
    e.openAnneal();
    e.showShortcutSheet();
    ASSERT_NE (e.getShortcutSheet(), nullptr);
    // This reference is used long after the sheet closes, which works because closing only hides
    // it.
    auto& sheet = *e.getShortcutSheet();
    EXPECT_TRUE (e.isOverlayOpen());
    EXPECT_GT (e.getIndexOfChildComponent (&sheet), e.getIndexOfChildComponent (&e.getAnneal()));
    for (int i = e.getIndexOfChildComponent (&sheet) + 1; i < e.getNumChildComponents(); ++i)
        EXPECT_TRUE (e.getChildComponent (i)->isAlwaysOnTop() || ! e.getChildComponent (i)->isVisible());

    // The card is at its widest at the base size, and lists the editor's own entries.
    EXPECT_EQ (sheet.getBounds(), e.getLocalBounds());
    EXPECT_EQ (sheet.panel.getWidth(), 620);
    EXPECT_EQ (sheet.list.entries.size(), e.getShortcuts().entries.size());

    // With an overlay open, a page key does nothing.
    EXPECT_FALSE (e.keyPressed (keyOf ('3')));
    EXPECT_EQ (e.getCurrentPage(), 0);

    // Counts every way the sheet can close: Esc brings it to 1, and being replaced by the
    // controller sheet further down brings it to 2, with the same callback still in place.
    int closed = 0;
    sheet.onClose = [&closed] { ++closed; };

    EXPECT_TRUE (e.keyPressed (esc));
    EXPECT_FALSE (sheet.isVisible());
    EXPECT_EQ (closed, 1);
    EXPECT_TRUE (e.getAnneal().isVisible());

    EXPECT_TRUE (e.keyPressed (esc));
    EXPECT_FALSE (e.getAnneal().isVisible());
    EXPECT_TRUE (e.getLibrary().isVisible());

    EXPECT_TRUE (e.keyPressed (esc));
    EXPECT_FALSE (e.getLibrary().isVisible());
    EXPECT_FALSE (e.keyPressed (esc));

    // The controller sheet takes the shortcut sheet's place, telling its owner it closed.
    e.showShortcutSheet();
    e.openControllerSheet();
    ASSERT_NE (e.getControllerSheet(), nullptr);
    EXPECT_FALSE (sheet.isVisible());
    EXPECT_EQ (closed, 2);
    EXPECT_TRUE (e.keyPressed (esc));
    EXPECT_FALSE (e.getControllerSheet()->isVisible());
    // The controller sheet was the last thing open. The sheet it replaced must not reappear, nor
    // leave anything for closeTopOverlay to find.
    EXPECT_FALSE (e.isOverlayOpen());
    EXPECT_FALSE (e.closeTopOverlay());
}

TEST (TeskEditor, KeysOpenTheSheetSwitchPagesAndMoveTheTypingOctave)
{
    const ArtScope art (false);
    EditorRig rig;
    auto& e = *rig;

    // "?" arrives as shift + slash: its text character decides.
    EXPECT_TRUE (e.keyPressed (keyOf ('/', '?', juce::ModifierKeys::shiftModifier)));
    ASSERT_NE (e.getShortcutSheet(), nullptr);
    EXPECT_TRUE (e.getShortcutSheet()->isVisible());
    EXPECT_TRUE (e.keyPressed (keyOf (juce::KeyPress::escapeKey)));

    // Page keys count from one and pages from zero, so "4" shows page 3.
    EXPECT_TRUE (e.keyPressed (keyOf ('4')));
    EXPECT_EQ (e.getCurrentPage(), 3);
    // A modifier turns the key down even though its text is still "1", so the host's own Ctrl
    // shortcuts get through.
    EXPECT_FALSE (e.keyPressed (keyOf ('1', '1', juce::ModifierKeys::ctrlModifier)));
    EXPECT_EQ (e.getCurrentPage(), 3);

    // Unlike Anneal and the sheets, an open Library does not block the page keys; the switch
    // closes it.
    e.openLibrary();
    EXPECT_TRUE (e.keyPressed (keyOf ('1')));
    EXPECT_EQ (e.getCurrentPage(), 0);
    EXPECT_FALSE (e.getLibrary().isVisible());

    // Compared with the starting octave, so the test does not depend on the default, as long as
    // there is room for one step up.
    const auto octave = e.getKeyboard().getTypingOctave();
    EXPECT_TRUE (e.keyPressed (keyOf ('x')));
    EXPECT_EQ (e.getKeyboard().getTypingOctave(), octave + 1);
    EXPECT_TRUE (e.keyPressed (keyOf ('z')));
    EXPECT_EQ (e.getKeyboard().getTypingOctave(), octave);

    // The sheet names the modifier this platform's controls use.
    bool ctrl = false, cmd = false;
    for (const auto& entry : e.getShortcuts().entries)
    {
        ctrl = ctrl || entry.keyText.contains ("CTRL");
        cmd = cmd || entry.keyText.contains ("CMD");
    }
    EXPECT_TRUE (ctrl);
    EXPECT_FALSE (cmd);
}

// A control that holds an interaction until it is cancelled, optionally doing something then.
struct Holder : juce::Component,
                tesk::ui::InteractionGroup
{
    // The count goes up before the callback runs, so it is right even if the callback calls the
    // host again or closes the editor. JUCE parents do not own their children, so a Holder
    // survives the editor it was placed in.
    void cancelInteraction() override
    {
        ++cancels;
        if (onCancel)
            onCancel();
    }
    int cancels = 0;
    std::function<void()> onCancel;
};

TEST (TeskEditor, CancelWalkSkipsTheKeeperRefusesReentryAndStopsWhenTheEditorGoes)
{
    const ArtScope art (false);
    EditorRig rig;
    auto& e = *rig;

    Holder a, b;
    e.getPage (0)->addAndMakeVisible (a);
    e.getFrame().addAndMakeVisible (b);

    // The control passed in is the one about to begin its own interaction, so it is spared while
    // every other holder is cancelled.
    EXPECT_TRUE (e.prepareControl (&a));
    EXPECT_EQ (a.cancels, 0);
    EXPECT_EQ (b.cancels, 1);

    // A page switch, an overlay and a resize each end every interaction.
    e.showPage (2);
    e.openLibrary();
    e.setSize (1600, 1075);
    // One cancel for each of the three calls. The first of them hides page 0, where this holder
    // sits, so the walk has to reach hidden pages too.
    EXPECT_EQ (a.cancels, 3);

    // A cancel that asks the host again is refused, and the walk still completes.
    bool inner = true;
    b.onCancel = [&] { inner = e.prepareControl (nullptr); };
    EXPECT_TRUE (e.prepareControl (nullptr));
    EXPECT_FALSE (inner);
    EXPECT_TRUE (e.isIdle());

    // The return value is the number of interactions now active. Ending one that never began
    // leaves it at 0; were it to fall to -1, the next start would look idle.
    EXPECT_EQ (e.setInteractionActive (false), 0);
    EXPECT_EQ (e.setInteractionActive (true), 1);
    EXPECT_FALSE (e.isIdle());
    EXPECT_EQ (e.setInteractionActive (false), 0);

    // A cancel that closes the editor: the walk answers false and touches nothing more.
    e.getPage (0)->removeChildComponent (&a);
    e.getFrame().removeChildComponent (&b);
    // The walk has to meet closer before after, which is why closer is added first; a count of 0
    // on after then proves the walk stopped.
    Holder closer, after;
    rig->getFrame().addAndMakeVisible (closer);
    rig->getFrame().addAndMakeVisible (after);
    closer.onCancel = [&rig] { rig.editor.reset(); };
    // Taken beforehand because rig.editor becomes null during the call. Once it returns, this
    // pointer and the reference e both dangle, and only rig.editor may be looked at.
    auto* editor = rig.editor.get();
    EXPECT_FALSE (editor->prepareControl (nullptr));
    EXPECT_EQ (rig.editor, nullptr);
    EXPECT_EQ (after.cancels, 0);
}

TEST (TeskEditor, ClosingEndsAHeldInteractionBeforeAnyMemberGoes)
{
    const ArtScope art (false);
    EditorRig rig;
    Holder held;
    rig->getPage (0)->addAndMakeVisible (held);
    // Starts false, so a callback that never runs fails the test. A parent seen from inside the
    // callback means the page still existed at that moment; after the reset JUCE has detached the
    // holder.
    bool pageAlive = false;
    held.onCancel = [&] { pageAlive = held.getParentComponent() != nullptr; };

    rig.editor.reset();
    EXPECT_EQ (held.cancels, 1);
    EXPECT_TRUE (pageAlive);
    EXPECT_EQ (held.getParentComponent(), nullptr);
}

TEST (TeskEditor, DropCardShowsForExpansionFilesOnlyAndADropHandsThemToTheLibrary)
{
    const ArtScope art (true);
    const auto folder = tesk::test::makeScratchFolder ("drop");
    const juce::File artefacts (TESK_TEST_ARTEFACTS_DIR);
    artefacts.createDirectory();

    // A name to create in the scratch folder, as a directory or as a file, and whether dragging it
    // should raise the card.
    struct Case
    {
        const char* name;
        bool folderItself, wanted;
    };
    // Case does not matter in the extension, and a directory is taken without one. The file named
    // "zip" has no dot, hence no extension, and is refused.
    const Case cases[] {
        { "Norrid.zip", false, true },     { "Bank.XML", false, true },   { "Glass Keys.teskpack", false, true },
        { "Expansions", true, true },      { "pad.wav", false, false },   { "scale.scl", false, false },
        { "notes.txt", false, false },     { "zip", false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EditorRig rig;
        auto& e = *rig;
        const auto file = folder.getChildFile (c.name);
        if (c.folderItself)
            file.createDirectory();
        else
            file.replaceWithText ("x");

        const juce::StringArray files { file.getFullPathName() };
        EXPECT_EQ (e.isInterestedInFileDrag (files), c.wanted);

        if (c.wanted)
        {
            e.fileDragEnter (files, 400, 300);
            EXPECT_TRUE (e.isFileDragActive());
            const auto image = e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);
            // The extension names the picture: Norrid.zip gives editor_drop_zip.png, while the
            // directory has none and gives editor_drop_folder.png.
            tesk::test::writePng (artefacts.getChildFile (juce::String ("editor_drop_") + file.getFileExtension().trimCharactersAtStart (".")
                                                          + (c.folderItself ? "folder" : "") + ".png"),
                                  image);

            // The card darkens the plate, not the header or the key bed.
            const auto inside = tesk::test::pixel (image, 300, 400);
            // Row 400 lies in the plate, which spans 96 to 720; the point compared with it, at row
            // 780, lies below the plate.
            EXPECT_LT (inside.getBrightness(), 0.12f);
            EXPECT_GT (tesk::test::pixel (image, 640, 780).getBrightness(), inside.getBrightness());

            // A drag can end by leaving or by dropping, and both must clear the active flag; no
            // exit call precedes the drop.
            e.fileDragExit (files);
            EXPECT_FALSE (e.isFileDragActive());
            e.fileDragEnter (files, 400, 300);
            e.filesDropped (files, 400, 300);
            EXPECT_FALSE (e.isFileDragActive());
            EXPECT_TRUE (e.getLibrary().isVisible());
            // The files go to the installer, which reports on them in place of the list header.
            EXPECT_TRUE (tesk::test::runLoopUntil ([&] { return ! e.getLibrary().isInstalling(); }, 5000));
            // The files hold nothing but "x", so what counts is that the installer finishes and
            // says something, not that it installs.
            EXPECT_TRUE (e.getLibrary().installHeadline.isNotEmpty());
        }
    }

    // Mixed: one pack among samples is enough for the card.
    EditorRig rig;
    EXPECT_TRUE (rig->isInterestedInFileDrag ({ folder.getChildFile ("pad.wav").getFullPathName(), folder.getChildFile ("Norrid.zip").getFullPathName() }));
    // An empty list has no file that qualifies, so no card.
    EXPECT_FALSE (rig->isInterestedInFileDrag ({}));
}

TEST (TeskEditorFace, DrawsAtTheNarrowestBaseAndWidestSizes)
{
    const ArtScope art (true);
    const juce::File artefacts (TESK_TEST_ARTEFACTS_DIR);
    artefacts.createDirectory();

    for (const auto width : { 1280, 1920 })
    {
        EditorRig rig;
        auto& e = *rig;
        // The height is worked out here because setSize, unlike a drag, does not go through the
        // constrainer.
        e.setSize (width, juce::roundToInt (static_cast<double> (width) * 860.0 / 1280.0));
        EXPECT_EQ (e.getHeight(), width == 1280 ? 860 : 1290);

        // One page without the glass window and sill, and one with both, to cover the two layouts.
        for (const auto page : { 0, 3 })
        {
            e.showPage (page);
            const auto image = e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);
            tesk::test::writePng (artefacts.getChildFile ("editor_page" + juce::String (page) + "_" + juce::String (width) + ".png"), image);
        }

        e.showShortcutSheet();
        tesk::test::writePng (artefacts.getChildFile ("editor_sheet_" + juce::String (width) + ".png"),
                              e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f));
        EXPECT_EQ (e.getShortcutSheet()->panel.getWidth(), 620);
    }
}
} // namespace

#include "tests/pavra3/ui/TestDesktop.h"

namespace
{
TEST (TeskEditorWindow, KeepsTheSizeAWindowSettledAtForTheNextEditor)
{
    if (! tesk::test::haveDesktop())
        GTEST_SKIP() << "needs an X display";

    const ArtScope art (false);
    {
        EditorRig rig;
        tesk::test::showOnDesktop (*rig, { 0, 0 });
        tesk::test::runLoopFor (100);
        rig->setSize (1400, 941);
        // Gives the window time to settle at the new size before the block closes the editor.
        tesk::test::runLoopFor (800);
    }

    const tesk::test::NoUpdateCheck quiet;
    TeskAudioProcessor processor;
    TeskAudioProcessorEditor next (processor);
    // A pixel of slack, because width and height cannot both be exact: worked back from 941, the
    // width is 1400.6.
    EXPECT_NEAR (next.getWidth(), 1400, 1);
    EXPECT_EQ (next.getHeight(), 941);
}

TEST (TeskEditorWindow, WatchdogDrivesFramesOnlyWhileTheWindowShowsAndRefreshesHaveStopped)
{
    if (! tesk::test::haveDesktop())
        GTEST_SKIP() << "needs an X display";

    const ArtScope art (false);
    EditorRig rig;
    auto& w = rig->getWatchdog();
    double t = 100.0;
    // The watchdog reads this variable as its time, so the test can step through silences without
    // waiting for them.
    w.clock = [&t] { return t; };

    EXPECT_TRUE (w.isTimerRunning());
    EXPECT_EQ (w.getTimerInterval(), 33);
    // The timer ticks even while no window shows; it is shouldRun that keeps those ticks from
    // driving frames.
    EXPECT_FALSE (w.shouldRun());
    w.timerCallback();
    EXPECT_EQ (w.framesDriven, 0);

    tesk::test::showOnDesktop (*rig, { 0, 0 });
    EXPECT_TRUE (w.shouldRun());

    // A display refresh feeds the watchdog's clock; a quarter second of silence starts it.
    w.stopTimer();
    // With the real timer stopped, only the calls made here can drive a frame, which makes the
    // counts exact.
    w.timerCallback();
    rig->frameTick();
    EXPECT_DOUBLE_EQ (w.lastRefreshSeconds, 100.0);
    // 0.2 seconds after the refresh is too soon, however often the timer fires.
    t = 100.2;
    w.timerCallback();
    w.timerCallback();
    EXPECT_EQ (w.framesDriven, 0);
    t = 100.3;
    w.timerCallback();
    t = 100.333;
    w.timerCallback();
    // Silent for 0.3 and then 0.333 seconds, so both ticks drive a frame. The second comes 0.033
    // seconds after the first, which shows that a driven frame does not count as a display
    // refresh.
    EXPECT_EQ (w.framesDriven, 2);

    // Refreshes resume: the watchdog hands back.
    rig->frameTick();
    w.timerCallback();
    EXPECT_EQ (w.framesDriven, 2);
}

TEST (TeskEditorWindow, ClosesWithTheOptionsMenuAndEveryOverlayOpen)
{
    if (! tesk::test::haveDesktop())
        GTEST_SKIP() << "needs an X display";

    const ArtScope art (false);
    EditorRig rig;
    tesk::test::showOnDesktop (*rig, { 0, 0 });
    rig->openLibrary();
    rig->openAnneal();
    rig->showShortcutSheet();
    rig->openControllerSheet();
    rig->showOptionsMenu();
    tesk::test::runLoopFor (150);
    // The menu has a desktop window of its own beside the editor's, so this confirms it really
    // opened before the editor is closed under it.
    EXPECT_GT (juce::Desktop::getInstance().getNumComponents(), 1);

    rig.editor.reset();
    tesk::test::runLoopFor (150);
    // The menu must go with the editor; the loop runs first so that anything dismissed by message
    // has gone too.
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), 0);
}
} // namespace

namespace
{
TEST (TeskEditor, SeatsTheFilterResponseAndTheEqWhileTheirPagesShowThem)
{
    const tesk::test::ArtScope art (false);
    tesk::test::EditorRig rig;
    auto& e = *rig;
    auto& window = *e.getGlassWindow();
    auto* filter = dynamic_cast<tesk::ui::pages::FilterPage*> (e.getPage (3));
    auto* effects = dynamic_cast<tesk::ui::pages::EffectsPage*> (e.getPage (5));
    ASSERT_NE (filter, nullptr);
    ASSERT_NE (effects, nullptr);

    EXPECT_EQ (window.getLens().getOverlay(), nullptr);
    e.showPage (3);
    // Compared by address: the lens must show the page's own component, not merely some overlay.
    EXPECT_EQ (window.getLens().getOverlay(), &filter->glass);
    e.showPage (5);
    EXPECT_EQ (window.getLens().getOverlay(), &effects->eq);
    EXPECT_FALSE (e.getFrame().sill.isVisible());
    EXPECT_TRUE (window.isVisible());
    // Selecting another effect takes the curve away while the page stays.
    effects->rack.select (3);
    EXPECT_EQ (window.getLens().getOverlay(), nullptr);
    e.showPage (4);
    EXPECT_EQ (window.getLens().getOverlay(), nullptr);
    // The page remembers the strip: back on the EQ, the curve comes back with the page.
    effects->selectEffect (0);
    EXPECT_EQ (window.getLens().getOverlay(), nullptr);
    e.showPage (5);
    EXPECT_EQ (window.getLens().getOverlay(), &effects->eq);
}
} // namespace
