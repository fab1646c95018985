/*
 * Shows the sound list through a filter and loads, saves, stars and previews sounds from it.
 * Search and sort write to the filter and call refresh(), which rebuilds rows, the indices into
 * soundList.sounds that the list shows. loadRow() claims the interaction, then changes the
 * processor. Installs run on a worker and report to installFinished(), while the registry
 * announces changed packs through changeListenerCallback(). Each rebuildSoundList() must be
 * followed by refresh(), because rows refers to the list it replaces.
 */
#include "ui/library/LibraryView.h"

#include "processor/PatchSlots.h"
#include "processor/TeskAudioProcessor.h"
#include "processor/presets/ExpansionRegistry.h"
#include "processor/presets/SoundCatalogue.h"
#include "ui/art/Draw.h"
#include "ui/frame/Layout.h"
#include "ui/frame/Palette.h"
#include "ui/library/FavouritesStore.h"
#include "ui/library/InstallReportLine.h"
#include "ui/library/UserPresetSave.h"
#include "ui/obj/Format.h"
#include "ui/obj/ParseTyped.h"
#include "ui/type/Faces.h"

namespace tesk::ui::library
{
namespace palette = frame::palette;

namespace
{
constexpr int kPlateTop = 96; // the view's origin in the design
const juce::String kDot = juce::String::fromUTF8 ("  \xc2\xb7  ");
} // namespace

LibraryView::LibraryView (TeskAudioProcessor& processorToUse)
    : processor (processorToUse),
      lens (processorToUse),
      macroRow (processorToUse),
      phrase (processorToUse.keyboardState)
{
    setTitle ("Library");
    setDescription ("Browse, play and save sounds. The keys play while it is open.");
    // JUCE paints nothing behind an opaque component, so paint() has to cover the whole area
    // itself and begins with the chassis.
    setOpaque (true);

    addAndMakeVisible (shelves);

    styleField (searchField, "Search sounds");
    searchField.onTextChange = [this] {
        filter.searchText = searchField.getText();
        // The bar above the list shows either the install message or the filter summary; typing
        // brings the summary back.
        installHeadline.clear();
        refresh (false);
        list.scrollToEnsureRowIsOnscreen (0);
    };
    searchField.onEscapeKey = [this] {
        // Escape leaves the search text as it is and passes the keyboard to the interaction host,
        // provided that host is also a component.
        if (auto* host = findInteractionHost (*this))
            if (auto* editor = dynamic_cast<juce::Component*> (host))
                editor->grabKeyboardFocus();
    };
    searchField.onReturnKey = [this] {
        list.grabKeyboardFocus();
        if (list.getSelectedRow() < 0 && ! rows.empty())
            list.selectRow (0);
    };
    addAndMakeVisible (searchField);

    sortRow.words = { "Best", juce::String::fromUTF8 ("A\xe2\x80\x93Z"), "Pack" };
    sortRow.onChange = [this] (int index) {
        // The position of the word is the sort mode, so the order of the words must agree with the
        // modes the filter knows: 0 Best, 1 A–Z, 2 Pack.
        filter.sortMode = index;
        refresh (false);
    };
    sortRow.setTooltip (juce::String::fromUTF8 ("Sort\nBest: the strongest sounds first, by type. A\xe2\x80\x93Z: by name. Pack: by pack."));
    addAndMakeVisible (sortRow);

    tagWords.setTooltip ("Character\nPick any number; a sound must have all of them.");
    addAndMakeVisible (tagWords);

    list.setModel (&model);
    // Runs after the selection has moved, so the selected row is the one to load.
    list.onStep = [this] { loadRow (list.getSelectedRow()); };
    list.setName ("Sounds");
    list.setTitle ("Sounds");
    list.setRowHeight (28);
    list.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    list.setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    list.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, palette::textFaint.withAlpha (juce::uint8 (0xCC)));
    list.getVerticalScrollBar().setColour (juce::ScrollBar::trackColourId, juce::Colours::transparentBlack);
    list.setTooltip ("Click a sound to load it and play the keys. Up / Down step and load. The star keeps it in Favourites.");
    addAndMakeVisible (list);

    styleField (nameField, "Name this sound");
    nameField.onReturnKey = [this] { saveSound(); };
    addAndMakeVisible (nameField);

    typeRow.words = soundTypes();
    // saveType is an index into soundTypes(), the same list that gives this row its words.
    typeRow.onChange = [this] (int index) { saveType = index; };
    typeRow.setTooltip ("Type\nWhat the saved sound is filed under.");
    addAndMakeVisible (typeRow);

    saveWord.text = "Save sound";
    saveWord.onClick = [this] { saveSound(); };
    saveWord.setTooltip ("Save\nSaves the sound as it is now under Your sounds. Factory and pack sounds never change.");
    addAndMakeVisible (saveWord);

    playWord.text = "Play a phrase";
    playWord.onClick = [this] {
        if (phrasePlaying)
            stopPhrase();
        else
            playPhrase();
    };
    playWord.setTooltip ("Play a phrase\nPlays a short line that suits the sound's type. Or play the keys.");
    addAndMakeVisible (playWord);

    addWord.text = "Add expansion";
    addWord.onClick = [this] { chooseExpansion(); };
    addWord.setTooltip ("Add expansion\nChoose the .zip you downloaded from your Morvane account. Or drop it anywhere on Tesk.");
    addAndMakeVisible (addWord);

    clearWord.text = "Clear";
    clearWord.onClick = [this] { clearFilters(); };
    clearWord.setTooltip ("Clear\nShows every sound in this view again: no type, pack, character or search.");
    // Added hidden: refresh() decides whether there is anything to clear.
    addChildComponent (clearWord);

    // Clicks pass through the lens to whatever lies behind it.
    lens.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (lens);

    // Each knob sits 100 design units to the right of the one before it, so the grooves start at x
    // 870, 970, 1070 and 1170.
    for (int i = 0; i < 4; ++i)
    {
        const auto n = juce::String (i + 1);
        const auto dx = 100 * i;
        obj::KnobA::Spec spec;
        spec.paramId = "macro" + n;
        spec.label = macroRow.caption (i);
        spec.tooltip = "Macro " + n + "\nOne knob that moves everything the sound routes to it.";
        spec.size = obj::KnobA::Size::Secondary;
        spec.grooveRect = { 870 + dx, 498, 72, 72 };
        spec.knobRect = { 878 + dx, 506, 56, 56 };
        spec.valueRect = { 858 + dx, 574, 96, 16 };
        spec.labelRect = { 858 + dx, 478, 96, 16 };
        spec.valueJustification = spec.labelJustification = juce::Justification::centred;
        spec.dragPixels = 200.0f;
        spec.labelFontSize = 13.0f;
        spec.labelColour = 0xFFC4CAD3;
        spec.valueGlow = 0.7f;
        // Routing is asked for each time the text is made, so a macro that moves nothing reads
        // "Not assigned" whatever its value. A routing change alone does not change the parameter,
        // which is why refreshMacroKnobs() has to repaint the value.
        spec.text = [this, i] (float v) { return macroRow.isRouted (i) ? format::percent (v) : format::Shown { "Not assigned", {} }; };
        spec.parse = [] (const juce::String& t) { return format::parsePercent (t); };
        auto& knob = macroKnobs[static_cast<size_t> (i)];
        knob = std::make_unique<obj::KnobA> (processor.parameters, spec);
        addAndMakeVisible (*knob);
    }

    // Scanned off the message thread from the start, so that preset stepping finds the packs.
    auto& registry = ExpansionRegistry::instance();
    // Registered before the scan is requested, so that its result cannot be missed.
    registry.addChangeListener (this);
    registry.rescanInBackground();
}

LibraryView::~LibraryView()
{
    // The registry is not owned by the view and would otherwise go on calling a destroyed
    // listener.
    ExpansionRegistry::instance().removeChangeListener (this);
    stopPhrase();
    // Detached while list and model both still exist, so the list asks nothing more of the model
    // as the members are destroyed.
    list.setModel (nullptr);
    list.updateContent();
}

// Gives the bounds of child components, as area() gives those of painted parts. Both take their
// origin from kPlateTop; if they differed, the plates and labels would drift away from the
// controls on them.
juce::Rectangle<int> LibraryView::placed (juce::Rectangle<int> design) const
{
    return frame::scaleRect (design, { 0, kPlateTop, frame::kDesignWidth, 0 }, scale);
}

// Moves the design's y up by kPlateTop, then scales everything. At a scale of 1.5 the search
// field's 232, 104, 384, 32 becomes 348, 12, 576, 48, since (104 - 96) * 1.5 is 12.
juce::Rectangle<float> LibraryView::area (float x, float y, float w, float h) const
{
    return { x * scale, (y - (float) kPlateTop) * scale, w * scale, h * scale };
}

void LibraryView::styleField (juce::TextEditor& field, const juce::String& hint)
{
    field.setTextToShowWhenEmpty (hint, palette::textDim);
    field.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    field.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    field.setColour (juce::TextEditor::focusedOutlineColourId, palette::textDim.withAlpha (juce::uint8 (0x80)));
    field.setColour (juce::TextEditor::textColourId, palette::textBright);
    field.setColour (juce::TextEditor::highlightColourId, palette::accent.withAlpha (juce::uint8 (0x59)));
    field.setColour (juce::TextEditor::highlightedTextColourId, palette::textBright);
    field.setColour (juce::CaretComponent::caretColourId, palette::accent);
    field.setJustification (juce::Justification::centredLeft);
    // Coming back to a field keeps its text unselected, so the next key adds to it instead of
    // replacing it.
    field.setSelectAllWhenFocused (false);
}

void LibraryView::resized()
{
    // Must come first: placed() and area() both multiply by it.
    scale = art::chassisScale (*this);

    shelves.setBounds (placed ({ 16, 104, 200, 600 }));
    searchField.setBounds (placed ({ 232, 104, 384, 32 }));
    sortRow.setBounds (placed ({ 668, 104, 172, 32 }));
    tagWords.setBounds (placed ({ 232, 146, 608, 60 }));
    clearWord.setBounds (placed ({ 760, 211, 84, 34 }));
    list.setBounds (placed ({ 232, 262, 608, 392 }));
    nameField.setBounds (placed ({ 232, 680, 160, 32 }));
    typeRow.setBounds (placed ({ 400, 680, 336, 32 }));
    saveWord.setBounds (placed ({ 744, 678, 100, 36 }));
    lens.setBounds (placed ({ 912, 196, 288, 288 }));
    playWord.setBounds (placed ({ 952, 612, 208, 38 }));
    for (auto& knob : macroKnobs)
        knob->setBounds (placed (knob->designBounds));

    for (auto* row : { &sortRow, &typeRow })
        row->scale = scale;
    for (auto* word : { &saveWord, &playWord, &addWord, &clearWord })
        word->scale = scale;

    for (auto* field : { &searchField, &nameField })
    {
        // Setting the font alone would affect only text typed later; this rescales what is already
        // in the field as well.
        field->applyFontToAllText (type::regular (13.0f * scale));
        field->setIndents (juce::roundToInt (12.0f * scale), 0);
    }
    // A very small scale would round the height to 0, as 28 * 0.01 does, so one pixel is the
    // least.
    list.setRowHeight (juce::jmax (1, juce::roundToInt (28.0f * scale)));
    // Comes after the shelves have their bounds, since the button hangs below their last item.
    placeAddExpansion();
}

void LibraryView::placeAddExpansion()
{
    // itemsBottom() is in scaled pixels measured from the top of the shelves, so it is divided
    // back into design units before the shelves' top of 104 and a gap of 10 are added. At a scale
    // of 1.5, a bottom of 450 gives 300 and a y of 414. The lower limit on the scale avoids a
    // division by zero before the first layout.
    const auto bottom = shelves.itemsBottom() / juce::jmax (scale, 0.01f);
    const auto y = juce::roundToInt (bottom + 104.0f + 10.0f);
    addWord.setBounds (placed ({ 12, y, 208, 38 }));
}

void LibraryView::visibilityChanged()
{
    // A hidden view has no Stop word to press, so the phrase ends with it.
    if (! isVisible())
        stopPhrase();
}

void LibraryView::cancelInteraction()
{
    stopPhrase();
}

// Looks up a list row through rows, which holds indices into soundList.sounds. Gives null for a
// row out of range, including the -1 of an empty selection. The pointer is good only until the
// sound list is next rebuilt.
const Sound* LibraryView::soundAtRow (int row) const
{
    if (! juce::isPositiveAndBelow (row, static_cast<int> (rows.size())))
        return nullptr;
    return &soundList.sounds[static_cast<size_t> (rows[static_cast<size_t> (row)])];
}

// Finds the listed sound from the name and pack kept in the parameter state, not from the row last
// clicked, so a sound loaded outside this view is found too. Callers must expect null when the
// list holds no match.
const Sound* LibraryView::currentSound() const
{
    const auto& state = processor.parameters.state;
    return filter.currentSound (state.getProperty ("patchName", "Init").toString(),
                                state.getProperty ("patchPack", {}).toString());
}

// With no folder at all this is an empty File, which the install job reports as an error when
// files are added.
juce::File LibraryView::firstExpansionFolder() const
{
    const auto folders = expansionFolders();
    return folders.empty() ? juce::File() : folders.front();
}

// Sets the search without triggering onTextChange, which would clear the install headline and
// refresh too early. The filter's copy then has to be set by hand. showInstallReport() relies on
// this, since it has already set its headline.
void LibraryView::setSearchSilently (const juce::String& text)
{
    searchField.setText (text, false);
    filter.searchText = text;
}

//==============================================================================
void LibraryView::refresh (bool reselect)
{
    filter.searchText = searchField.getText();
    // Set before placeAddExpansion() below, which measures where these items end.
    shelves.items = filter.shelfItems();

    auto& registry = ExpansionRegistry::instance();
    notice = expansionNotice (registry.packs(), registry.scanNotes(), catalogue());
    addWord.setTooltip (addExpansionTooltip (firstExpansionFolder(), juce::File::getSpecialLocation (juce::File::userHomeDirectory)));
    searchField.setTextToShowWhenEmpty (filter.searchPlaceholder(), palette::textDim);

    // Kept to compare with the new rows: only a real change sends the list back to the top, so a
    // refresh that leaves the rows alone also leaves the scroll position alone.
    const auto old = rows;
    rows = filter.buildRows();

    // The list must be told after rows is replaced, or it would go on with the old number of rows.
    list.updateContent();
    list.repaint();
    const bool changed = rows != old;
    if (changed)
        list.scrollToEnsureRowIsOnscreen (0);
    // New rows ask for the current sound to be scrolled to even when the caller did not.
    selectCurrentRow (reselect || changed);

    sortRow.selected = filter.sortMode;
    typeRow.selected = saveType;
    clearWord.setVisible (filter.clearVisible (installHeadline));

    placeAddExpansion();
    for (auto* c : std::initializer_list<juce::Component*> { &shelves, &tagWords, &sortRow, &typeRow, &list })
        c->repaint();
    repaint();
}

void LibraryView::selectCurrentRow (bool scroll)
{
    // Null when the loaded sound is not listed; the loop is then skipped and the selection
    // cleared.
    const auto* current = currentSound();
    for (size_t i = 0; current != nullptr && i < rows.size(); ++i)
    {
        // Compares addresses, which works because currentSound() points into the same
        // soundList.sounds.
        if (&soundList.sounds[static_cast<size_t> (rows[i])] != current)
            continue;
        const auto row = static_cast<int> (i);
        // The first true keeps the list from scrolling by itself; the filter decides on the next
        // line whether it should.
        list.selectRow (row, true, true);
        if (filter.scrollsToCurrent (*current, scroll))
            list.scrollToEnsureRowIsOnscreen (row);
        return;
    }
    // A sound the shown rows do not hold marks none of them, rather than the one before it.
    list.deselectAllRows();
}

void LibraryView::showCurrentSound()
{
    selectCurrentRow (true);
    list.repaint();
    // The strip runs from 104 to 224 in the design and so takes in the name at 106, the type line
    // at 140 and the description that ends at 178.
    repaint (area (856, 104, 400, 120).getSmallestIntegerContainer().getIntersection (getLocalBounds()));
}

// Drops type, pack, character and search but keeps the shelf, so the user stays in Featured,
// Favourites or All sounds.
void LibraryView::clearFilters()
{
    filter.typeFilter.clear();
    filter.packFilter.clear();
    filter.selectedTags.clear();
    setSearchSilently ({});
    installHeadline.clear();
    installDetail.clear();
    refresh (false);
    list.scrollToEnsureRowIsOnscreen (0);
}

//==============================================================================
void LibraryView::open()
{
    auto& registry = ExpansionRegistry::instance();
    registry.ensureFolder();
    installHeadline.clear();
    installDetail.clear();

    if (! installing)
    {
        // The report comes later on the message thread, when the view may be gone, so the callback
        // holds a weak reference.
        juce::WeakReference<LibraryView> self (this);
        // False when nothing new was left in the folder, and then the "Adding" message below is
        // skipped. The callback cannot run before this assignment, because it is posted to the
        // message thread that is busy here.
        installing = installJob().installLeftovers ([self] (const ExpansionInstallJob::Outcome& outcome) {
            if (self != nullptr)
                self->installFinished (outcome, true);
        });
    }

    rebuildSoundList();

    if (! openedOnce)
    {
        // Only the first opening picks a shelf: Featured if at least one sound has a featured
        // place, otherwise All sounds. Later openings keep the shelf the user left.
        const bool anyFeatured = std::any_of (soundList.sounds.begin(), soundList.sounds.end(),
                                              [] (const Sound& s) { return s.featuredOrder >= 0; });
        filter.shelf = anyFeatured ? SoundFilter::featured : SoundFilter::allSounds;
        openedOnce = true;
    }

    // refresh() would set this too, but matchesFilters() needs the text before that.
    filter.searchText = searchField.getText();
    if (const auto* current = currentSound())
    {
        // If the filters left from last time would hide the loaded sound, they are all dropped and
        // the shelf becomes All sounds, so that the list can show it.
        if (! filter.matchesFilters (*current))
        {
            filter.shelf = SoundFilter::allSounds;
            filter.typeFilter.clear();
            filter.packFilter.clear();
            filter.selectedTags.clear();
            setSearchSilently ({});
        }
        // Offers the loaded sound's own type for saving; a type without a place in the order falls
        // back to the first.
        saveType = juce::jmax (0, typeOrder (*current));
    }

    // Also true when files added before this opening are still being installed. The message is set
    // before refresh(), which passes the headline on when it decides about Clear.
    if (installing)
    {
        installHeadline = "Adding the expansions you left in the folder.";
        installDetail = "The list follows when they are in place.";
        installSucceeded = false;
    }

    saveMessage.clear();
    refresh (true);
    refreshMacroKnobs();
    lens.settle();
    // JUCE gives keyboard focus only to a component that is showing.
    if (isShowing())
        list.grabKeyboardFocus();
}

// Makes the job on first use. The folder is fixed at that moment, since the job keeps its own
// constant copy.
ExpansionInstallJob& LibraryView::installJob()
{
    if (job == nullptr)
        job = std::make_unique<ExpansionInstallJob> (ExpansionRegistry::instance(), firstExpansionFolder());
    return *job;
}

void LibraryView::addExpansion (const juce::StringArray& files)
{
    if (files.isEmpty())
        return;
    // Files always join the queue first. While an install runs they wait there, and
    // installFinished() starts them when it ends.
    pendingFiles.addArray (files);
    if (! installing)
        startPendingInstall();
}

void LibraryView::startPendingInstall()
{
    if (pendingFiles.isEmpty())
        return;
    ExpansionRegistry::instance().ensureFolder();
    // A copy is handed over and the queue is emptied only once the job has accepted it, so a
    // refusal leaves the files waiting.
    const auto files = pendingFiles;
    juce::WeakReference<LibraryView> self (this);
    if (! installJob().addFiles (files, [self] (const ExpansionInstallJob::Outcome& outcome) {
            if (self != nullptr)
                self->installFinished (outcome, false);
        }))
        return;

    pendingFiles.clear();
    installing = true;
    installHeadline = "Adding the expansion.";
    installDetail = "Tesk keeps playing; the list follows when it is in place.";
    installSucceeded = false;
    // The message bar covers the full width of the list, to x 840, and Clear starts at 760, so the
    // two would overlap.
    clearWord.setVisible (false);
    repaint();
}

void LibraryView::rebuildSoundList()
{
    // Sound pointers taken earlier and the indices in rows may no longer fit after this; callers
    // go on to refresh().
    buildSoundList (soundList);
    // Stars not yet in the file, another instance holding it, still show.
    if (favouriteStore != nullptr)
        favouriteStore->applyPending (soundList.favourites);
}

// A scan off the message thread found the packs changed: the list follows while it shows.
void LibraryView::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Nothing is lost by ignoring the change while hidden, because open() rebuilds the list
    // anyway.
    if (! isVisible())
        return;
    rebuildSoundList();
    refresh (false);
}

void LibraryView::installFinished (const ExpansionInstallJob::Outcome& outcome, bool fromOpening)
{
    // Cleared first: the painted mark depends on it, and the job already counts as finished, so a
    // new one can start from this callback.
    installing = false;
    if (outcome.changedAnything)
    {
        // The order matters: the new sounds must be listed before the report sets its pack filter,
        // and refresh() then builds the rows from both.
        rebuildSoundList();
        showInstallReport (outcome.report);
        refresh (true);
    }
    else if (fromOpening)
    {
        // The opening found nothing to tell, so its "Adding" message gives way to the filter
        // summary.
        installHeadline.clear();
        installDetail.clear();
        refresh (false);
    }
    // Files added meanwhile start now, and their "Adding" message replaces the report just shown.
    startPendingInstall();
}

void LibraryView::showInstallReport (const InstallReport& report)
{
    const auto line = describeInstall (report);
    installHeadline = line.headline;
    installDetail = line.detail;
    installSucceeded = line.succeeded;

    // Success opens the list on the first pack of the report, with the other filters dropped so
    // that none of them hides its sounds. After a failure the user's filters stay as they were.
    if (line.succeeded)
    {
        filter.shelf = SoundFilter::allSounds;
        filter.typeFilter.clear();
        filter.selectedTags.clear();
        setSearchSilently ({});
        filter.packFilter = line.firstPackLabel;
    }
    repaint();
}

void LibraryView::chooseExpansion()
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    juce::File start;
    // Starts in Downloads when that folder exists, otherwise in the home folder; with no home
    // folder the choice is left to the dialog.
    if (home != juce::File())
        start = home.getChildFile ("Downloads").isDirectory() ? home.getChildFile ("Downloads") : home;

    // Kept in a member because launchAsync() returns at once and the chooser must live until its
    // callback has run.
    chooser = std::make_unique<juce::FileChooser> ("Add a Tesk expansion: choose the .zip you downloaded", start,
                                                   "*.zip;*.xml;*.teskpack");
    juce::WeakReference<LibraryView> self (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::canSelectMultipleItems,
                          [self] (const juce::FileChooser& fc) {
                              juce::StringArray paths;
                              for (const auto& f : fc.getResults())
                                  paths.add (f.getFullPathName());
                              // A cancelled dialog gives no results and so adds nothing.
                              if (self != nullptr && ! paths.isEmpty())
                                  self->addExpansion (paths);
                          });
}

//==============================================================================
void LibraryView::loadRow (int row)
{
    const auto* listed = soundAtRow (row);
    if (listed == nullptr)
        return;

    juce::WeakReference<LibraryView> self (this);
    // Claiming the interaction can run code that destroys this view, hence the second test before
    // any member is used.
    if (! claimInteraction (*this) || self == nullptr)
        return;

    // The list may be rebuilt by what the load sets off; keep what is needed of the sound.
    const auto sound = *listed;
    switch (sound.kind)
    {
        case kindFactory:
        case kindPack:
            // A listed sound without a preset tree changes nothing in the processor.
            if (sound.preset != nullptr)
                applyPresetTree (processor, *sound.preset, sound.packId);
            break;
        case kindUser:
            processor.loadPresetFile (sound.file);
            break;
        case kindInit:
            processor.loadInitPatch();
            break;
        default:
            break;
    }

    // Loading reaches the processor and its host, whose callbacks may have closed the editor;
    // everything below uses members.
    if (self == nullptr)
        return;

    // Saving a variation now files it under the type of the sound it came from, unless the user
    // picks another.
    saveType = juce::jmax (0, typeOrder (sound));
    typeRow.selected = saveType;
    typeRow.repaint();
    saveMessage.clear();
    list.repaintRow (row);
    // Two areas change: the name and its details at the top, and the save message at the bottom,
    // which was just cleared.
    repaint (area (856, 100, 400, 90).getSmallestIntegerContainer());
    repaint (area (856, 664, 400, 48).getSmallestIntegerContainer());
    // Restarts the phrase, so that the line suits the type of the sound now loaded.
    if (phrasePlaying)
        playPhrase();
    refreshMacroKnobs();
    list.repaint();
    // Comes last, when the view is already up to date and nothing of it is used afterwards.
    if (onSoundChanged)
        onSoundChanged();
}

// Selects a row, scrolls it into view and loads it. A row out of range is ignored, so a caller can
// step past either end.
void LibraryView::selectAndLoad (int row)
{
    if (! juce::isPositiveAndBelow (row, getNumRows()))
        return;
    list.selectRow (row, false, true);
    loadRow (row);
}

void LibraryView::saveSound()
{
    juce::WeakReference<LibraryView> self (this);
    if (! claimInteraction (*this) || self == nullptr)
        return;

    // Saving may also end with the view gone, so the result is kept in a local and tested for only
    // after that check.
    const auto result = saveUserPreset (processor, nameField.getText(), saveType);
    if (self == nullptr)
        return;

    saveFailed = result.failed;
    saveMessage = result.message;

    // Only a successful save empties the name and moves the list to "Your sounds", with the
    // filters that could hide the new sound dropped. After a failure the name stays for another
    // try.
    if (! result.failed)
    {
        rebuildSoundList();
        nameField.clear();
        setSearchSilently ({});
        filter.selectedTags.clear();
        filter.typeFilter.clear();
        filter.packFilter = "Your sounds";
        filter.shelf = SoundFilter::allSounds;
        refresh (true);
        if (onSoundChanged)
            onSoundChanged();
    }
    repaint();
}

void LibraryView::toggleFavourite (int row)
{
    const auto* sound = soundAtRow (row);
    if (sound == nullptr)
        return;
    // The store is made with the first star; until then rebuildSoundList() has no waiting toggles
    // to lay over the list.
    if (favouriteStore == nullptr)
        favouriteStore = std::make_unique<FavouritesStore> (favouritesFile());
    favouriteStore->toggle (sound->key(), soundList.favourites);
    // On the Favourites shelf a star removed can take its row away, so the rows are built again.
    refresh (false);
}

void LibraryView::focusSaveName()
{
    if (isShowing())
        nameField.grabKeyboardFocus();
}

//==============================================================================
void LibraryView::setPlayWord (bool playing)
{
    // The flag and the word change together here, so the word reads "Stop" exactly while a phrase
    // is marked as playing.
    phrasePlaying = playing;
    playWord.lit = playing;
    playWord.text = playing ? "Stop" : "Play a phrase";
    playWord.repaint();
}

void LibraryView::playPhrase()
{
    // Stopping first makes a second call start the phrase again from its beginning.
    stopPhrase();
    const auto* current = currentSound();
    // A loaded sound that the list does not hold has no known type and gets the Lead phrase.
    phrase.play (current != nullptr ? current->type : juce::String ("Lead"));
    setPlayWord (true);
    startTimer (kPhraseStepMs);
}

void LibraryView::timerCallback()
{
    // The timer moves the phrase on by one step each time, until step() reports the end.
    if (! phrase.step())
        stopPhrase();
}

// May be called with nothing playing, as hiding the view and its destructor do. The play word is
// repainted only if it was reading "Stop".
void LibraryView::stopPhrase()
{
    stopTimer();
    phrase.stop();
    if (phrasePlaying)
        setPlayWord (false);
}

//==============================================================================
void LibraryView::refreshMacroKnobs()
{
    for (int i = 0; i < 4; ++i)
    {
        auto& knob = *macroKnobs[static_cast<size_t> (i)];
        const bool assigned = macroRow.isRouted (i);
        knob.setLabel (macroRow.caption (i));
        // inert is the opposite of assigned, so the two being equal means that the knob is out of
        // date.
        if (knob.inert != ! assigned)
        {
            knob.inert = ! assigned;
            knob.repaint();
        }
        auto& was = macroAssigned[static_cast<size_t> (i)];
        // Remembers the routing last shown, so that the text changes between a percentage and "Not
        // assigned" without a repaint on every call.
        if (was != assigned)
        {
            was = assigned;
            knob.valueText.repaint();
            knob.repaint();
        }
    }
}

//==============================================================================
void LibraryView::paint (juce::Graphics& g)
{
    art::paintChassisBehind (g, *this);

    // The first two plates repeat the bounds resized() gives the search and name fields, whose own
    // backgrounds are transparent; change them together. The third reaches from 242 to 666, around
    // the headings at 246 and the list from 262 to 654.
    art::fillPlainPlate (g, area (232, 104, 384, 32), scale, 6.0f, 0.85f);
    art::fillPlainPlate (g, area (232, 680, 160, 32), scale, 6.0f, 0.85f);
    art::fillPlainPlate (g, area (232, 242, 608, 424), scale, 6.0f, 0.5f);

    g.setFont (type::regular (11.0f * scale));
    g.setColour (palette::textDim);
    g.drawText ("Sort", area (628, 104, 36, 32), juce::Justification::centredRight, false);
    g.drawText ("Name", area (264, 246, 200, 14), juce::Justification::centredLeft, false);
    g.drawText ("Type", area (496, 246, 70, 14), juce::Justification::centredLeft, false);
    g.drawText ("Character", area (572, 246, 150, 14), juce::Justification::centredLeft, false);
    g.drawText ("Pack", area (724, 246, 100, 14), juce::Justification::centredLeft, false);

    paintListHeader (g);

    if (rows.empty())
    {
        g.setColour (palette::text);
        g.setFont (type::regular (13.0f * scale));
        // The hint about stars appears only when there are no favourites at all. Favourites hidden
        // by a filter get the other text, since Clear brings them back.
        const auto text = filter.shelf == SoundFilter::favourites && soundList.favourites.isEmpty()
                              ? "No favourites yet. Click a sound's star to keep it here."
                              : "No sounds match. Press Clear to see them all.";
        g.drawText (text, area (232, 300, 608, 20), juce::Justification::centred, false);
    }

    if (notice.isNotEmpty())
    {
        g.setColour (palette::textDim);
        g.setFont (type::regular (11.0f * scale));
        // Measured from the Add expansion button, which moves with the number of shelf items.
        const auto top = (float) addWord.getBottom() + 6.0f * scale;
        g.drawFittedText (notice, juce::Rectangle<float> (20.0f * scale, top, 196.0f * scale, 72.0f * scale).toNearestInt(),
                          juce::Justification::topLeft, 5, 1.0f);
    }

    paintCurrentSound (g);

    if (saveMessage.isNotEmpty())
    {
        g.setColour (saveFailed ? palette::accent.interpolatedWith (palette::textBright, 0.35f) : palette::text);
        g.setFont (type::regular (11.0f * scale));
        g.drawFittedText (saveMessage, area (856, 664, 400, 48).toNearestInt(), juce::Justification::centredLeft, 3, 1.0f);
    }
}

void LibraryView::paintCurrentSound (juce::Graphics& g)
{
    // The name comes straight from the state, so it is drawn even for a sound the list does not
    // hold; only the lines below it need a listed sound.
    const auto name = processor.parameters.state.getProperty ("patchName", "Init").toString();
    g.setColour (palette::textBright);
    g.setFont (type::light (24.0f * scale));
    g.drawText (name, area (856, 106, 400, 32), juce::Justification::centredLeft, true);

    const auto* current = currentSound();
    if (current == nullptr)
        return;

    auto line = current->type + kDot + current->packLabel;
    if (! current->tags.isEmpty())
        line << kDot << current->tags.joinIntoString (", ");
    g.setColour (palette::textDim);
    g.setFont (type::regular (11.0f * scale));
    g.drawText (line, area (856, 140, 400, 14), juce::Justification::centredLeft, true);

    if (current->desc.isNotEmpty())
    {
        g.setColour (palette::text);
        g.setFont (type::regular (13.0f * scale));
        g.drawText (current->desc, area (856, 162, 400, 16), juce::Justification::centredLeft, true);
    }
}

// Draws one of two things in the same place: without an install headline, a summary of the count,
// shelf and filters; otherwise a bar with a mark, the headline and its detail.
void LibraryView::paintListHeader (juce::Graphics& g)
{
    const auto r = area (232, 210, 608, 29);

    if (installHeadline.isEmpty())
    {
        static const char* const shelfNames[] { "Featured", "Favourites", "All sounds" };
        const auto count = static_cast<int> (rows.size());
        auto text = juce::String (count) + (count == 1 ? " sound" : " sounds");
        // Indexed by the shelf number, so the names must keep the order of the shelf values; the
        // limit keeps the index inside the three.
        text << kDot << shelfNames[juce::jlimit (0, 2, filter.shelf)];
        if (filter.typeFilter.isNotEmpty())
            text << kDot << filter.typeFilter;
        if (filter.packFilter.isNotEmpty())
            text << kDot << filter.packFilter;
        if (! filter.selectedTags.isEmpty())
            text << kDot << filter.selectedTags.joinIntoString (" + ");
        const auto query = searchField.getText().trim();
        if (query.isNotEmpty())
            text << kDot << juce::String::fromUTF8 ("\xe2\x80\x9c") << query << juce::String::fromUTF8 ("\xe2\x80\x9d");

        g.setColour (palette::text);
        g.setFont (type::regular (13.0f * scale));
        // Ending 96 units before the right edge, at x 744, leaves room for Clear, which starts at
        // 760.
        g.drawText (text, r.withTrimmedLeft (4.0f * scale).withTrimmedRight (96.0f * scale), juce::Justification::centredLeft, true);
        return;
    }

    art::fillPlainPlate (g, r, scale, 6.0f, 0.85f);
    const auto markSize = 14.0f * scale;
    // A square of 14 units centred 20 units from the bar's left edge, so it spans 13 to 27 and the
    // text at 36 stays free of it.
    const juce::Rectangle<float> mark (r.getX() + 20.0f * scale - markSize / 2, r.getCentreY() - markSize / 2, markSize, markSize);
    g.setColour (palette::accent);
    // Success draws a tick and a failure an exclamation mark; while an install runs neither is
    // drawn.
    if (installSucceeded)
    {
        juce::Path tick;
        tick.startNewSubPath (mark.getX() + 1.5f * scale, mark.getY() + 7.0f * scale);
        tick.lineTo (mark.getX() + 5.5f * scale, mark.getY() + 12.0f * scale);
        tick.lineTo (mark.getX() + 13.0f * scale, mark.getY() + 2.0f * scale);
        g.strokePath (tick, juce::PathStrokeType (2.0f * scale, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    else if (! installing)
    {
        g.setFont (type::regular (15.0f * scale));
        g.drawText ("!", mark, juce::Justification::centred, false);
    }

    const auto text = r.withTrimmedLeft (36.0f * scale).withTrimmedRight (12.0f * scale);
    const auto font = type::regular (13.0f * scale);
    const auto headWidth = font.getStringWidthFloat (installHeadline);
    const auto detailWidth = font.getStringWidthFloat (installDetail);
    // Both texts share a line when they fit with a gap of 10. The room is 608 - 36 - 12 = 560
    // units: 200 and 300 need 510 and fit, while 300 and 300 need 610 and go on two lines in a
    // smaller font.
    if (headWidth + 10.0f * scale + detailWidth <= text.getWidth())
    {
        g.setFont (font);
        g.setColour (palette::textBright);
        g.drawText (installHeadline, text, juce::Justification::centredLeft, true);
        g.setColour (palette::text);
        g.drawText (installDetail, text.withTrimmedLeft (headWidth + 10.0f * scale), juce::Justification::centredLeft, true);
    }
    else
    {
        g.setFont (type::regular (12.0f * scale));
        auto lines = text;
        // removeFromTop() returns the upper half and leaves the lower half in lines; the shifts of
        // one pixel bring the two texts closer together.
        const auto upper = lines.removeFromTop (text.getHeight() / 2);
        g.setColour (palette::textBright);
        g.drawText (installHeadline, upper.translated (0.0f, 1.0f), juce::Justification::centredLeft, true);
        g.setColour (palette::text);
        g.drawText (installDetail, lines.translated (0.0f, -1.0f), juce::Justification::centredLeft, true);
    }
}
} // namespace tesk::ui::library
