// The Library panel on a real processor with the compiled-in factory sounds: opening, loading by
// click and keys, favourites from the star, saving, the shelves, the phrase word and expansions.

#include <memory>

#include <gtest/gtest.h>

#include "processor/TeskAudioProcessor.h"
#include "processor/presets/ExpansionRegistry.h"
#include "processor/presets/UserPresets.h"
#include "tests/pavra3/ui/TestDesktop.h"
#include "tests/processor/FactoryLibraryFiles.h"
#include "tests/support/PointerEvents.h"
#include "tests/ui/ArtFixtures.h"
#include "tests/ui/shell/EditorFixture.h"
#include "ui/library/LibraryView.h"

using tesk::ui::library::LibraryView;
using tesk::ui::library::SoundFilter;

namespace
{
// The tests recognise a load by this name in the parameter state, so a before and after comparison
// needs two sounds with different names. "Init" is returned when the property is not set.
juce::String patchName (TeskAudioProcessor& p)
{
    return p.parameters.state.getProperty ("patchName", "Init").toString();
}

// Runs a LibraryView without an editor around it: the tests call its handlers directly and count
// its two callbacks. Saved sounds and packs live on disk and in a registry singleton that outlasts
// a test, so both are reset before and after each one.
struct LibraryFixture : ::testing::Test
{
    void SetUp() override
    {
        tesk::userPresetFolder().front().deleteRecursively();
        for (const auto& f : tesk::ui::expansionFolders())
            f.deleteRecursively();
        // Comes after the folders are deleted and before the view is built, so that the registry
        // has dropped the packs of earlier tests.
        tesk::ui::ExpansionRegistry::instance().rescan();
        processor = std::make_unique<TeskAudioProcessor>();
        processor->initialisePatchSlots();
        view = std::make_unique<LibraryView> (*processor);
        view->setBounds (0, 0, 1280, 764);
        view->setVisible (true);
        view->onSoundChanged = [this] { ++soundChanges; };
        view->onClose = [this] { ++closes; };
    }

    void TearDown() override
    {
        // The view goes before the folders its sounds come from, and while the processor it was
        // built on still exists.
        view.reset();
        tesk::userPresetFolder().front().deleteRecursively();
        for (const auto& f : tesk::ui::expansionFolders())
            f.deleteRecursively();
        tesk::ui::ExpansionRegistry::instance().rescan();
    }

    // Pumps the message loop for up to ten seconds, since the end of an install is delivered
    // there. Passes at once when nothing is installing, so it may follow any opening.
    void waitForInstall()
    {
        EXPECT_TRUE (tesk::test::runLoopUntil ([this] { return ! view->isInstalling(); }, 10000));
    }

    int rowOf (const juce::String& name) const
    {
        for (int i = 0; i < view->getNumRows(); ++i)
            if (view->soundAtRow (i)->name == name)
                return i;
        return -1;
    }

    // Only x matters to the tests: 12 lies in the star column, 100 on the rest of the row. The row
    // is passed to the list box handlers separately, so y stays fixed.
    juce::MouseEvent clickAt (float x, int clicks = 1)
    {
        return tesk::test::mouseAt (view->list, { x, 10.0f }, tesk::test::leftButton(), 0, clicks);
    }

    std::unique_ptr<TeskAudioProcessor> processor;
    std::unique_ptr<LibraryView> view;
    int soundChanges = 0, closes = 0;
};
} // namespace

TEST_F (LibraryFixture, FirstOpeningShowsFeaturedAndAHiddenCurrentSoundClearsTheFilters)
{
    view->open();
    ASSERT_GT (view->soundList.sounds.size(), 10u);
    EXPECT_EQ (view->filter.shelf, SoundFilter::featured);
    ASSERT_GT (view->getNumRows(), 0);
    // A featuredOrder below zero marks a sound that is not featured.
    for (int i = 0; i < view->getNumRows(); ++i)
        EXPECT_GE (view->soundAtRow (i)->featuredOrder, 0);
    // The placeholder counts the whole library, not the rows the featured shelf shows.
    EXPECT_EQ (view->searchField.getTextToShowWhenEmpty(),
               "Search " + juce::String ((int) view->soundList.sounds.size()) + " sounds");

    // A later opening keeps the shelf the user picked while the current sound stays visible.
    view->filter.shelf = SoundFilter::allSounds;
    // Taken from the current sound itself, so this filter cannot hide it and open has no reason to
    // clear it.
    view->filter.typeFilter = view->currentSound()->type;
    view->open();
    EXPECT_EQ (view->filter.shelf, SoundFilter::allSounds);
    EXPECT_EQ (view->filter.typeFilter, view->currentSound()->type);
    EXPECT_EQ (view->soundAtRow (view->getSelectedRow()), view->currentSound());

    // Filters that hide it are cleared.
    view->filter.shelf = SoundFilter::favourites;
    view->filter.packFilter = "Legacy";
    // No sound carries this tag. The opening has to reset all the filters together, because
    // dropping just one of them would leave the current sound hidden.
    view->filter.selectedTags.add ("no such tag");
    view->setSearchSilently ("zzz");
    view->open();
    EXPECT_EQ (view->filter.shelf, SoundFilter::allSounds);
    EXPECT_TRUE (view->filter.typeFilter.isEmpty() && view->filter.packFilter.isEmpty());
    EXPECT_TRUE (view->filter.selectedTags.isEmpty());
    EXPECT_TRUE (view->searchField.getText().isEmpty());
    EXPECT_EQ (view->soundAtRow (view->getSelectedRow()), view->currentSound());
}

TEST_F (LibraryFixture, ClicksLoadTheStarOnlyFavouritesAndDoubleClickCloses)
{
    view->open();
    view->filter.shelf = SoundFilter::allSounds;
    // The filter fields are written directly here, so the rows follow only at a refresh.
    view->refresh (false);
    const auto before = patchName (*processor);
    // Avoids the selected row, so that the click further down has to change the patch: row 2 if
    // row 1 is selected, otherwise row 1.
    const int target = view->getSelectedRow() == 1 ? 2 : 1;
    const auto targetName = view->soundAtRow (target)->name;

    // The star column flips the favourite and never loads, not even on a double-click.
    view->model.listBoxItemClicked (target, clickAt (12.0f));
    EXPECT_EQ (patchName (*processor), before);
    EXPECT_TRUE (view->soundList.favourites.contains (view->soundAtRow (target)->key()));
    // The star is written to disk with the click, not when the view closes.
    EXPECT_TRUE (tesk::ui::library::favouritesFile().existsAsFile());
    view->model.listBoxItemDoubleClicked (target, clickAt (12.0f, 2));
    EXPECT_EQ (closes, 0);

    // A leftover message, put here to show that a load empties it.
    view->saveMessage = "old";
    view->model.listBoxItemClicked (target, clickAt (100.0f));
    EXPECT_EQ (patchName (*processor), targetName);
    EXPECT_EQ (soundChanges, 1);
    EXPECT_TRUE (view->saveMessage.isEmpty());
    // typeOrder can be negative, in which case the save type falls back to 0.
    EXPECT_EQ (view->saveType, juce::jmax (0, tesk::ui::library::typeOrder (*view->soundAtRow (target))));

    // The sound is loaded by the click before, so the double-click just has to close: closes goes
    // from 0 to 1.
    view->model.listBoxItemDoubleClicked (target, clickAt (100.0f, 2));
    EXPECT_EQ (closes, 1);

    // On the Favourites shelf the star takes the sound off at once; the last one leaves the
    // shelf empty.
    view->filter.shelf = SoundFilter::favourites;
    view->refresh (false);
    // One row also proves that the double-click on the star did not flip the favourite back.
    ASSERT_EQ (view->getNumRows(), 1);
    view->toggleFavourite (0);
    EXPECT_EQ (view->getNumRows(), 0);
    EXPECT_TRUE (view->soundList.favourites.isEmpty());
}

TEST_F (LibraryFixture, NavigationKeysLoadTheRowTheyLandOnAndOthersNever)
{
    view->open();
    view->filter.shelf = SoundFilter::allSounds;
    view->refresh (true);
    auto& list = view->list;
    const int start = list.getSelectedRow();
    // The keys move on from the selected row, so there has to be one before the table starts.
    ASSERT_GE (start, 0);

    struct Case
    {
        int key;
        bool loads;
    };
    // The order matters, because a loading key must land on another row or the name check fails.
    // Down comes before Up so that Up has a row to return to, End comes before Home so that both
    // jump, and Page Down starts from the top with rows below it. Left and Right in between must
    // leave the patch as it is.
    const Case cases[] { { juce::KeyPress::downKey, true }, { juce::KeyPress::leftKey, false },
                         { juce::KeyPress::rightKey, false }, { juce::KeyPress::upKey, true },
                         { juce::KeyPress::endKey, true },   { juce::KeyPress::homeKey, true },
                         { juce::KeyPress::pageDownKey, true } };
    for (const auto& c : cases)
    {
        // Names the key code in a failure, since the checks in the loop are the same for all keys.
        SCOPED_TRACE (c.key);
        const auto before = patchName (*processor);
        const auto changes = soundChanges;
        list.keyPressed (juce::KeyPress (c.key));
        EXPECT_EQ (soundChanges, changes + (c.loads ? 1 : 0));
        if (c.loads)
        {
            EXPECT_EQ (patchName (*processor), view->soundAtRow (list.getSelectedRow())->name);
            EXPECT_NE (patchName (*processor), before);
        }
    }

    // The editor's own arrow path moves the selection along as it loads.
    list.selectRow (0);
    // The argument is a row and not a distance: from row 1, a 2 leads to row 2 and not to row 3.
    view->selectAndLoad (1);
    view->selectAndLoad (2);
    EXPECT_EQ (list.getSelectedRow(), 2);
    EXPECT_EQ (patchName (*processor), view->soundAtRow (2)->name);

    // Return in the search field picks the first row without loading it.
    view->searchField.setText ("a");
    // Without this, row 0 could be selected already and the check below would prove nothing.
    list.deselectAllRows();
    const auto changes = soundChanges;
    view->searchField.onReturnKey();
    EXPECT_EQ (list.getSelectedRow(), 0);
    EXPECT_EQ (soundChanges, changes);
}

TEST_F (LibraryFixture, ShelfAndTagClicksFilterAndClearShowsEverythingAgain)
{
    view->open();
    auto& shelves = view->shelves;
    // Finds an item by its label. The click helper below passes the index on as it is, so the
    // labels used here have to exist on the shelves.
    const auto indexOf = [&] (const juce::String& label) {
        for (size_t i = 0; i < shelves.items.size(); ++i)
            if (shelves.items[i].label == label)
                return static_cast<int> (i);
        return -1;
    };
    // Sends just a press at the centre of the item; the shelves react to mouseDown, so no release
    // is needed.
    const auto click = [&] (const juce::String& label) {
        const auto r = shelves.itemBounds (static_cast<size_t> (indexOf (label)));
        shelves.mouseDown (tesk::test::mouseAt (shelves, r.getCentre(), tesk::test::leftButton()));
    };

    // A type and a pack are separate filters and hold at the same time; the second click does not
    // replace the first.
    click ("Bass");
    click ("Factory");
    EXPECT_EQ (view->filter.typeFilter, "Bass");
    EXPECT_EQ (view->filter.packFilter, "Factory");
    EXPECT_TRUE (view->clearWord.isVisible());
    for (int i = 0; i < view->getNumRows(); ++i)
        EXPECT_EQ (view->soundAtRow (i)->type, "Bass");

    click ("Featured"); // keeps both
    EXPECT_EQ (view->filter.typeFilter, "Bass");
    click ("Bass"); // again: off
    EXPECT_TRUE (view->filter.typeFilter.isEmpty());
    click ("Bass");
    click ("All sounds"); // clears both
    EXPECT_EQ (view->filter.shelf, SoundFilter::allSounds);
    EXPECT_TRUE (view->filter.typeFilter.isEmpty() && view->filter.packFilter.isEmpty());

    // A heading is no item.
    const auto heading = shelves.itemBounds (static_cast<size_t> (indexOf ("Type")));
    EXPECT_EQ (shelves.itemAt (heading.getCentreY()), -1);

    ASSERT_FALSE (view->soundList.allTags.isEmpty());
    auto& tags = view->tagWords;
    // Counted with all filters off, which makes it the number that clearing must bring back.
    const auto all = view->getNumRows();
    tags.mouseDown (tesk::test::mouseAt (tags, tags.cellBounds (0).getCentre(), tesk::test::leftButton()));
    EXPECT_EQ (view->filter.selectedTags, juce::StringArray (view->soundList.allTags[0]));
    // Strictly fewer rows, so the first tag must be missing from at least one sound.
    EXPECT_LT (view->getNumRows(), all);
    // Any headline counts as a report. The tag is still selected, so Clear would be visible
    // without it.
    view->installHeadline = "x";
    view->refresh (false);
    EXPECT_FALSE (view->clearWord.isVisible()); // a report hides Clear

    // Drops the report along with the filters and refreshes the rows itself; no refresh call
    // follows.
    view->clearFilters();
    EXPECT_EQ (view->getNumRows(), all);
    EXPECT_TRUE (view->filter.selectedTags.isEmpty());
    EXPECT_TRUE (view->installHeadline.isEmpty());
    EXPECT_FALSE (view->clearWord.isVisible());
}

TEST_F (LibraryFixture, SavingFilesTheSoundUnderYourSoundsAndSelectsIt)
{
    view->open();
    // The spaces around the name are trimmed, so the patch ends up as "Night Bus".
    view->nameField.setText ("  Night Bus ");
    // An index into the sound types: 3 is read back as "Pad" below.
    view->saveType = 3;
    view->saveSound();
    EXPECT_FALSE (view->saveFailed);
    EXPECT_EQ (view->saveMessage, "Saved under Your sounds.");
    EXPECT_EQ (patchName (*processor), "Night Bus");
    // A successful save turns the filters to the user's own pack, so the new sound is sure to be
    // in view. The fixture emptied that folder, which is why exactly one row follows.
    EXPECT_EQ (view->filter.packFilter, "Your sounds");
    EXPECT_EQ (view->filter.shelf, SoundFilter::allSounds);
    EXPECT_TRUE (view->nameField.getText().isEmpty());
    ASSERT_EQ (view->getNumRows(), 1);
    EXPECT_EQ (view->list.getSelectedRow(), 0);
    EXPECT_EQ (view->soundAtRow (0)->type, "Pad");
    EXPECT_EQ (soundChanges, 1);

    // The same name again fails and changes nothing.
    view->nameField.setText ("Night Bus");
    // Widens the list to the whole library, so that the row count would show a sound added by the
    // failed save.
    view->filter.packFilter.clear();
    view->refresh (false);
    const auto rows = view->getNumRows();
    view->saveSound();
    EXPECT_TRUE (view->saveFailed);
    EXPECT_EQ (view->saveMessage, "A user patch already has this name. Choose another name.");
    EXPECT_EQ (view->getNumRows(), rows);
    // After a failure the name stays in the field to be edited, while a success empties it.
    EXPECT_EQ (view->nameField.getText(), "Night Bus");
    EXPECT_EQ (soundChanges, 1);

    // A load empties the message.
    view->loadRow (0);
    EXPECT_TRUE (view->saveMessage.isEmpty());
}

TEST_F (LibraryFixture, PhraseWordPlaysStopsAndHidingReleasesItsNotes)
{
    view->open();
    auto& keys = processor->keyboardState;
    // Counts the notes held on MIDI channel 1, over the full range from 0 to 127.
    const auto sounding = [&] {
        int n = 0;
        for (int note = 0; note < 128; ++note)
            n += keys.isNoteOn (1, note) ? 1 : 0;
        return n;
    };

    view->playWord.onClick();
    EXPECT_TRUE (view->isPhrasePlaying());
    EXPECT_EQ (view->playWord.text, "Stop");
    EXPECT_TRUE (view->playWord.lit);
    // Called by hand because no message loop runs here. The first notes come with this tick, not
    // with the click that starts the phrase.
    view->timerCallback();
    EXPECT_GT (sounding(), 0);

    view->playWord.onClick();
    EXPECT_FALSE (view->isPhrasePlaying());
    EXPECT_EQ (view->playWord.text, "Play a phrase");
    // Stopping releases the notes within the click, with no further tick in between.
    EXPECT_EQ (sounding(), 0);

    // Another control claiming the pointer and hiding the view both end it.
    view->playPhrase();
    view->timerCallback();
    // The notes have to be released by this call itself; no tick follows before the count.
    view->cancelInteraction();
    EXPECT_EQ (sounding(), 0);
    view->playPhrase();
    view->timerCallback();
    view->setVisible (false);
    EXPECT_EQ (sounding(), 0);
    EXPECT_EQ (view->playWord.text, "Play a phrase");
}

TEST_F (LibraryFixture, LoadingAPadWhileABassPhrasePlaysStartsThePadChord)
{
    view->open();
    view->filter.shelf = SoundFilter::allSounds;
    view->filter.sortMode = SoundFilter::sortAtoZ;
    view->refresh (false);
    // Become the first row of each type, or stay at -1 when the library has none, which the
    // assertion below catches.
    int bass = -1, pad = -1;
    for (int i = 0; i < view->getNumRows(); ++i)
    {
        const auto& type = view->soundAtRow (i)->type;
        if (type == "Bass" && bass < 0)
            bass = i;
        if (type == "Pad" && pad < 0)
            pad = i;
    }
    ASSERT_TRUE (bass >= 0 && pad >= 0);
    view->loadRow (bass);
    view->playPhrase();
    view->timerCallback();
    auto& keys = processor->keyboardState;
    // Note 36 is the first note of the bass phrase.
    EXPECT_TRUE (keys.isNoteOn (1, 36));

    view->loadRow (pad);
    // Loading another sound does not stop the phrase; it goes on with the part that suits the new
    // type.
    EXPECT_TRUE (view->isPhrasePlaying());
    view->timerCallback();
    // The bass note has to be released at the change, or it would hang under the pad chord of 48,
    // 52, 55 and 59 (C, E, G and B).
    EXPECT_FALSE (keys.isNoteOn (1, 36));
    for (const auto note : { 48, 52, 55, 59 })
        EXPECT_TRUE (keys.isNoteOn (1, note)) << note;
    view->stopPhrase();
}

TEST_F (LibraryFixture, AddedPackIsReportedAndListedAlone)
{
    view->open();
    // Waits out an install the opening may have started, because a job refuses a second one while
    // it runs.
    waitForInstall();
    const auto sounds = view->soundList.sounds.size();
    // This tag and the type below would narrow the list after the install, so a successful one has
    // to remove both before it shows the new pack.
    view->filter.selectedTags.add (view->soundList.allTags[0]);
    view->filter.typeFilter = "Bass";

    view->addExpansion ({ tesk::test::norridPackFile().getFullPathName() });
    // Still true here because the end of the install is delivered through the message loop, which
    // has not run since the call.
    EXPECT_TRUE (view->isInstalling());
    waitForInstall();
    EXPECT_TRUE (view->installSucceeded);
    EXPECT_TRUE (view->installHeadline.endsWith (" is installed.")) << view->installHeadline;
    EXPECT_TRUE (view->installDetail.endsWith (" in the Library now."));
    EXPECT_GT (view->soundList.sounds.size(), sounds);
    EXPECT_EQ (view->filter.shelf, SoundFilter::allSounds);
    EXPECT_TRUE (view->filter.typeFilter.isEmpty() && view->filter.selectedTags.isEmpty());
    ASSERT_TRUE (view->filter.packFilter.isNotEmpty());
    // With no rows, the loop below would pass without checking anything.
    ASSERT_GT (view->getNumRows(), 0);
    for (int i = 0; i < view->getNumRows(); ++i)
        EXPECT_EQ (view->soundAtRow (i)->packLabel, view->filter.packFilter);

    // The same pack again is reported as there already; a file with no pack keeps the filters.
    view->addExpansion ({ tesk::test::norridPackFile().getFullPathName() });
    waitForInstall();
    // A pack that is there already counts as a success; only the wording differs.
    EXPECT_TRUE (view->installSucceeded);
    EXPECT_TRUE (view->installHeadline.endsWith (" is already installed."));

    // Placed beside the expansions folder and not in it, so it is not taken for a leftover. The
    // fixture does not clean up there, hence the deletion below.
    const auto junk = tesk::ui::expansionFolders().front().getSiblingFile ("junk.zip");
    junk.replaceWithText ("not a zip");
    const auto pack = view->filter.packFilter;
    view->addExpansion ({ junk.getFullPathName() });
    waitForInstall();
    EXPECT_FALSE (view->installSucceeded);
    EXPECT_TRUE (view->installHeadline.isNotEmpty());
    // A failed install must not take away the pack filter that the earlier one set.
    EXPECT_EQ (view->filter.packFilter, pack);
    junk.deleteFile();

    // The next opening empties the report.
    view->open();
    waitForInstall();
    EXPECT_TRUE (view->installHeadline.isEmpty());
}

TEST_F (LibraryFixture, APackLeftInTheExpansionsFolderIsInstalledAtTheNextOpeningOnce)
{
    // The fixture has deleted the expansion folders, so the folder has to exist again before a
    // pack can be left in it.
    tesk::ui::ExpansionRegistry::instance().ensureFolder();
    const auto folder = tesk::ui::expansionFolders().front();
    const auto left = folder.getChildFile ("Left here");
    left.createDirectory();
    ASSERT_TRUE (tesk::test::norridPackFile().copyFileTo (left.getChildFile ("Norrid.teskpack")));

    view->open();
    // No file was handed over here: the opening itself started this install.
    waitForInstall();
    EXPECT_TRUE (view->installSucceeded);
    EXPECT_TRUE (view->installHeadline.endsWith (" is installed.")) << view->installHeadline;

    view->open();
    EXPECT_FALSE (view->isInstalling()); // nothing new: no second install
    // The second opening also clears the report of the first.
    EXPECT_TRUE (view->installHeadline.isEmpty());
}

TEST_F (LibraryFixture, MacroKnobsWithoutRoutesSayNotAssigned)
{
    processor->loadInitPatch();
    view->open();
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (i);
        // The checks below hold for unrouted macros only, so the loop first makes sure that the
        // init patch routes none.
        ASSERT_FALSE (view->macroRow.isRouted (i));
        const auto& knob = *view->macroKnobs[(size_t) i];
        EXPECT_TRUE (knob.inert);
        // An inert knob ignores the value it is given and shows this text in place of a
        // percentage.
        EXPECT_EQ (knob.typedText (0.5f), "Not assigned");
        // Parameter ids count from 1 and knobs from 0, so knob 0 belongs to macro1.
        EXPECT_EQ (knob.getSpec().paramId, "macro" + juce::String (i + 1));
    }

    // A route makes the knob live with its percentage at the next refresh.
    processor->setModRoute (0, "macro2", "flt1Cutoff", 0.0f, false);
    // The route was set on the processor directly, and the knobs pick it up in this call. It names
    // macro2, which is index 1; knob 0 has to stay inert.
    view->refreshMacroKnobs();
    const auto& second = *view->macroKnobs[1];
    EXPECT_FALSE (second.inert);
    EXPECT_NE (second.typedText (0.5f), "Not assigned");
    EXPECT_TRUE (view->macroAssigned[1]);
    EXPECT_FALSE (view->macroAssigned[0]);
    EXPECT_TRUE (view->macroKnobs[0]->inert);
}

TEST (LibraryScreenshot, TheOpenLibraryListsTheFactorySoundsOverThePlate)
{
    const tesk::test::ArtScope art (true);

    for (const auto width : { 1280, 1920 })
    {
        SCOPED_TRACE (width);
        // Keeps the proportions of 1280 by 860: a width of 1920 gives 1920 * 860 / 1280 = 1290.
        tesk::test::EditorRig rig (width, width * 860 / 1280);
        auto& e = *rig;
        e.openLibrary();
        auto& library = e.getLibrary();
        ASSERT_TRUE (library.isVisible());
        library.filter.shelf = SoundFilter::allSounds;
        library.refresh (true);
        ASSERT_GT (library.getNumRows(), 10);

        const auto image = e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);
        // 1.0 at the first width and 1.5 at the second; the design coordinates below are
        // multiplied by it.
        const auto s = static_cast<float> (e.getWidth()) / 1280.0f;
        tesk::test::writeArtefact (image, "library_" + juce::String (width),
                                   { { "_list", juce::Rectangle<float> (16.0f, 96.0f, 840.0f, 640.0f).transformedBy (juce::AffineTransform::scale (s)).toNearestInt() } });

        // The view lies over the plate between the header and the key bed, at the frame's scale.
        EXPECT_EQ (library.getY(), juce::roundToInt (96.0f * s));
        // At 1920 wide the list starts at 232 * 1.5 = 348, its rows are 42 high, and the lens
        // starts at 1368 and is 432 wide. One pixel of tolerance covers rounding in the layout.
        EXPECT_NEAR (library.list.getX(), 232.0f * s, 1.0f);
        EXPECT_EQ (library.list.getRowHeight(), juce::roundToInt (28.0f * s));
        EXPECT_NEAR (library.lens.getX(), 912.0f * s, 1.0f);
        EXPECT_NEAR (library.lens.getWidth(), 288.0f * s, 1.0f);
        EXPECT_TRUE (library.lens.isVisible());

        // Bright text of the current sound's name where the design puts it.
        const auto nameArea = image.getClippedImage (juce::Rectangle<float> (856.0f, 106.0f, 300.0f, 32.0f).transformedBy (
                                                         juce::AffineTransform::scale (s)).toNearestInt());
        // Takes the peak and not the average, because letters cover a small part of the area and a
        // mostly dark background would hide them.
        float brightest = 0.0f;
        for (int y = 0; y < nameArea.getHeight(); ++y)
            for (int x = 0; x < nameArea.getWidth(); ++x)
                brightest = juce::jmax (brightest, nameArea.getPixelAt (x, y).getBrightness());
        EXPECT_GT (brightest, 0.8f);
    }
}

TEST (LibraryScreenshot, TheEditorStepsTheLibrarysLiveLensWhileItIsOpen)
{
    const tesk::test::ArtScope art (true);
    tesk::test::EditorRig rig;
    auto& e = *rig;
    e.openLibrary();
    auto& lens = e.getLibrary().lens;

    // Has to come before the first processBlock, and its block size matches the buffer below.
    rig.processor.prepareToPlay (48000.0, 512);
    // The pitches are C, E, G and B with C doubled below, which the lens is expected to name
    // Cmaj7. They enter through the keyboard state, so the MIDI buffer stays empty.
    for (const auto note : { 48, 60, 64, 67, 71 })
        rig.processor.keyboardState.noteOn (1, note, 0.8f);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // 60 blocks of 512 samples at 48 kHz are 640 ms of sound. One block lasts about 10.67 ms, so
    // steps of 10.7 keep the editor's frames level with the audio.
    for (int b = 0; b < 60; ++b)
    {
        // processBlock writes its output into this buffer, so it is emptied to keep one block's
        // sound from being the next one's input.
        buffer.clear();
        rig.processor.processBlock (buffer, midi);
        rig->advanceFrame (10.7f);
    }

    EXPECT_EQ (lens.getLabel(), "Cmaj7");
    EXPECT_GT (lens.getBrightness(), 0.8f);
    tesk::test::writeArtefact (e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f), "library_playing",
                               { { "_right", { 848, 96, 432, 624 } } });
}
