/*
 * Builds the editor, drives its animation and routes its keys. Display refreshes come in through
 * frameTick and the watchdog's frames come in directly, and both end in advanceFrame, which moves
 * what animates. A slower timer brings captions, title and pages up to date with state that
 * changed without a callback. Keys are offered in a fixed order: text field, overlays, musical
 * typing, Library list, then shortcuts. The destructor stops the clocks before it takes anything
 * apart.
 */
#include "ui/shell/TeskAudioProcessorEditor.h"

#include "processor/TeskAudioProcessor.h"
#include "ui/frame/FrameTick.h"
#include "ui/frame/VoiceSummary.h"
#include "ui/obj/KnobA.h"
#include "ui/type/Faces.h"

using tesk::ui::frame::PageId;

// The one upward reference of the layers: the processor's editor is made here.
juce::AudioProcessorEditor* TeskAudioProcessor::createEditor()
{
    return new TeskAudioProcessorEditor (*this);
}

// The frame is given the keyboard and tuningTag, and playPage is given frame.macroRow. C++ makes
// members in the order the class declares them, not the order of this list, so the declarations
// must keep each of these ahead of its user.
TeskAudioProcessorEditor::TeskAudioProcessorEditor (TeskAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      keyboard (p.keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard),
      tuningTag (p),
      frame (p, keyboard, tuningTag),
      drivePage (p),
      effectsPage (p),
      filterPage (p),
      outputPage (p),
      voicePage (p),
      motionPage (p),
      sourcePage (p),
      playPage (p, frame.macroRow),
      library (p),
      anneal (p),
      editorSize (*this, "Tesk", { kBaseWidth, kBaseHeight }),
      tooltips (*this),
      vblank (this, [this] { frameTick(); })
{
    if (auto* faces = tesk::ui::type::Faces::instance())
        if (auto face = faces->regularFace())
            lookAndFeel.setDefaultSansSerifTypeface (face);

    // JUCE 7 never asks the look above for its default face: the cards name theirs.
    tooltips.getCard().getLook().style.fontFor = [] (float height, int) { return tesk::ui::type::regular (height); };

    if (&getLookAndFeel() != &lookAndFeel)
        setLookAndFeel (&lookAndFeel);

    frame.setVisible (true);
    addAndMakeVisible (frame);

    glassWindow = std::make_unique<tesk::ui::glass::GlassWindow> (p);
    frame.glassWindow = glassWindow.get();
    glassWindow->setVisible (true);
    frame.addAndMakeVisible (*glassWindow);
    glassWindow->toBehind (&frame.sill);
    frame.layoutPlate();

    frame.keyBed.glow.snapshot = &p.engine.monitor;

    // A page's place here is its index. getPage, the PageId casts, the page names in
    // buildShortcuts and the bare 0 and 4 in updateLowKeepMarker all count on this order, so a
    // page can't be moved here alone.
    pages = { &playPage, &voicePage, &sourcePage, &filterPage, &drivePage, &effectsPage, &outputPage, &motionPage };

    for (auto* page : pages)
    {
        frame.addChildComponent (page);
        page->toBehind (&frame.sill);
        glassWindow->toBehind (page);
        page->onGlassChanged = [this] { syncGlassWindow(); };
    }

    frame.rail.onPage = [this] (PageId page) { showPage (static_cast<int> (page)); };

    installPerformanceControls();

    auto& header = frame.header;
    header.rocker.onStep = [this] (int step) { stepPreset (step); };
    header.title.onClick = [this] { openLibrary(); };
    header.save.onClick = [this]
    {
        if (! library.isVisible())
            openLibrary();
        library.focusSaveName();
    };
    header.library.onClick = [this] { toggleLibrary(); };
    header.options.onClick = [this] { showOptionsMenu(); };

    keyboard.onOctaveChange = [this]
    {
        frame.octaveCheek.layoutGlyphs();
        frame.octaveCheek.repaint();
        frame.keyBed.repaint();
    };
    keyboard.setTooltip ("Keyboard\nPlay with the mouse or the computer keys (a w s e d f t g y h u j k o l p ;). "
                         "Z and X shift the octave.");

    frame.library = &library;
    frame.addChildComponent (library);
    frame.layoutPlate();

    library.onSoundChanged = [this]
    {
        updatePatchTitle();
        refreshPerformanceCaptions();
        playPage.refreshMacros();
    };
    library.onClose = [this] { closeLibrary(); };

    addChildComponent (anneal);

    // The notice holds the process's checker while the editor lives, and shows what it finds.
    frame.header.addChildComponent (updateNotice);
    updateNotice.start();

    setResizable (true, true);
    setResizeLimits (kMinWidth, kMinHeight, kMaxWidth, kMaxHeight);
    setSize (kBaseWidth, kBaseHeight);
    if (auto* bounds = getConstrainer())
        bounds->setFixedAspectRatio (static_cast<double> (kBaseWidth) / static_cast<double> (kBaseHeight));

    buildShortcuts();
    setWantsKeyboardFocus (true);

    // showPage returns early when asked for the current page. Starting from Motion makes the call
    // for Play a real change, so Play is made visible and gets its pageShown.
    currentPage = static_cast<int> (PageId::Motion);
    showPage (static_cast<int> (PageId::Play));
    updatePatchTitle();

    watchdog.shouldRun = [this] { return isShowing(); };
    watchdog.onFrame = [this] (float elapsedMs) { advanceFrame (elapsedMs); };
    watchdog.start();

    startTimer (333);

    // Comes after the limits, the aspect ratio and the base size, as an earlier restore would be
    // overwritten by setSize.
    editorSize.restore();
}

TeskAudioProcessorEditor::~TeskAudioProcessorEditor()
{
    // Both clocks stop first, so no timer tick reaches the pages or the frame while they are being
    // taken down.
    watchdog.stopTimer();
    stopTimer();
    prepareControl (nullptr);
    interactionWalk = true;
    // The keyboard lets go of keys it holds when it loses the focus, so a note held at closing
    // does not stay on in the processor.
    keyboard.focusLost (juce::Component::focusChangedDirectly);

    if (optionsMenuOpen)
        juce::PopupMenu::dismissAllActiveMenus();

    // JUCE needs a look to be detached before it is destroyed, and lookAndFeel is a member that
    // goes with this object.
    setLookAndFeel (nullptr);

    // The frame only borrows these; none may point at a member once the members start to go.
    frame.glassWindow = nullptr;
    frame.library = nullptr;
    frame.plate = nullptr;
}

// Gives null for an index outside the pages, so callers test the result before using it.
tesk::ui::frame::PagePlate* TeskAudioProcessorEditor::getPage (int index) const noexcept
{
    return index >= 0 && index < tesk::ui::frame::kPageCount ? pages[static_cast<size_t> (index)] : nullptr;
}

void TeskAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF141519u));
}

void TeskAudioProcessorEditor::resized()
{
    if (! prepareControl (nullptr))
        return;

    frame.setBounds (getLocalBounds());
    anneal.setBounds (getLocalBounds());

    // Between the Library and Options keys, on the header's design grid.
    const auto headerScale = frame.header.getScale();
    // The rectangle is in design units and grows with the header: at scale 2 it becomes x 2120, y
    // 14, 288 wide and 68 high. The scale is passed along as well, so the notice can match its
    // contents to the bounds.
    updateNotice.setScaledBounds (juce::Rectangle<float> (1060.0f, 7.0f, 144.0f, 34.0f).transformedBy (
                                      juce::AffineTransform::scale (headerScale)).toNearestInt(),
                                  headerScale);
}

void TeskAudioProcessorEditor::restoreSizeIfMissed()
{
    // A plug-in's editor can be built before the host has lent its run loop, while JUCE still
    // counts another thread as the message thread: the size keeper then skipped its restore.
    if (! editorSize.restored && juce::MessageManager::existsAndIsCurrentThread())
        editorSize.restore();
}

void TeskAudioProcessorEditor::parentHierarchyChanged()
{
    rendererChoice.update (*this);
    restoreSizeIfMissed();
}

// A hidden editor gets no key releases, so typed notes are let go here. prepareControl is skipped
// when releaseTypedNotes answers false.
void TeskAudioProcessorEditor::visibilityChanged()
{
    rendererChoice.update (*this);
    restoreSizeIfMissed();

    if (! isVisible() && releaseTypedNotes())
        prepareControl (nullptr);
}

//==============================================================================
void TeskAudioProcessorEditor::frameTick()
{
    const auto now = watchdog.now();
    // Before the thinning, so that the watchdog stays quiet while refreshes arrive at all.
    watchdog.lastRefreshSeconds = now;

    // Drops refreshes that follow the last accepted one too closely. A negative lastTickSeconds
    // means there has been none yet, so the first always passes. Dropped refreshes leave both
    // times alone, and the next accepted one measures from the last advance.
    if (lastTickSeconds >= 0.0 && now - lastTickSeconds < minFrameSpacing)
        return;

    lastTickSeconds = now;
    const auto elapsedMs = tesk::ui::frame::refreshElapsedMs (now, lastAdvanceSeconds);
    lastAdvanceSeconds = now;
    advanceFrame (elapsedMs);
}

// Moves everything animated by the given milliseconds. Hidden parts are not ticked, and the
// lenses, key bed and page repaint only when their own step reports a change, which keeps an idle
// editor from redrawing.
void TeskAudioProcessorEditor::advanceFrame (float elapsedMs)
{
    if (glassWindow != nullptr && glassWindow->isVisible() && glassWindow->tick (elapsedMs))
        glassWindow->repaintLens();

    if (library.isVisible() && library.lens.advance (elapsedMs))
        library.lens.repaint();

    namespace frames = tesk::ui::frame;

    // Without key art the keyboard draws its own keys, and the bed has nothing to light.
    const auto hasArt = frames::KeyBed::hasKeyboardArt();
    keyboard.setOpaque (false);
    keyboard.setDrawsPlainKeys (! hasArt);

    if (hasArt)
    {
        auto& glow = frame.keyBed.glow;
        // The snapshot source is the engine's monitor, set in the constructor. Without it slot is
        // null, and the glow is advanced from the keyboard state with no voice data.
        const auto* slot = glow.snapshot != nullptr ? &glow.snapshot->readSnapshot() : nullptr;
        if (frames::advanceKeyGlow (glow, slot, processor.keyboardState, elapsedMs))
            frame.keyBed.repaint();
    }

    for (auto* control : animated)
        if (control != nullptr)
            control->tick (elapsedMs);

    advanceMeter (elapsedMs);

    const auto summary = frames::readVoiceSummary (processor.engine.monitor);
    // Time since a voice last sounded. Knobs stay lit for 1.5 s after that: with 16 ms frames, 93
    // quiet frames give 1488 and still count as lit, and the 94th gives 1504 and puts them out.
    // The upper bound stops the sum from growing without end in a long silence.
    quietMs = summary.anyActive ? 0.0f : juce::jmin (quietMs + elapsedMs, 1.0e9f);
    const auto lit = quietMs < 1500.0f;

    // Visits the knobs only when the lit state flips, not on each frame.
    if (lit != knobsLit)
    {
        knobsLit = lit;
        for (auto* page : pages)
            page->setKnobsLit (lit);
        for (auto* knob : { glideKnob, outKnob })
            if (knob != nullptr)
                knob->setSounding (lit);
        for (auto* knob : macroKnobs)
            if (knob != nullptr)
                knob->setSounding (lit);
    }

    if (auto* page = getPage (currentPage))
        if (page->isVisible() && page->tick (elapsedMs))
            page->repaint();
}

// The exact level, peak and hold time are stored on each frame, since the next step continues from
// them. Painting waits until the level or peak reaches another drawn step, and then covers just
// the meter's area.
void TeskAudioProcessorEditor::advanceMeter (float elapsedMs)
{
    auto& cheek = frame.outCheek;
    const auto meter = tesk::ui::frame::advanceMeter ({ cheek.meterLevel, cheek.meterPeak, cheek.peakHoldMs },
                                                      processor.getOutputPeakDb(), elapsedMs);
    cheek.meterLevel = meter.level;
    cheek.meterPeak = meter.peak;
    cheek.peakHoldMs = meter.holdMs;

    if (meter.levelSteps() == cheek.levelSteps && meter.peakSteps() == cheek.peakSteps)
        return;

    cheek.levelSteps = meter.levelSteps();
    cheek.peakSteps = meter.peakSteps();

    const auto width = cheek.getParentComponent() != nullptr ? cheek.getParentComponent()->getWidth() : getWidth();
    const auto area = tesk::ui::frame::meterRepaintArea (width, cheek.getBounds());
    if (! area.isEmpty())
        cheek.repaint (area);
}

// Runs about three times a second and catches what no callback reports, such as parameters moved
// by the host or a sound changed elsewhere.
void TeskAudioProcessorEditor::timerCallback()
{
    restoreSizeIfMissed();

    refreshPerformanceCaptions();
    playPage.refreshMacros();
    updatePatchTitle();
    sourcePage.refresh();
    motionPage.refresh();
    frame.sill.refresh();
    frame.macroRow.refresh();
    frame.outCheek.refresh();
    updateLowKeepMarker();

    // The Library's visibility decides. If it was hidden by some path other than closeLibrary, the
    // header key goes dark and the glass is uncovered here.
    if (! library.isVisible())
    {
        if (frame.header.library.lit)
        {
            frame.header.library.lit = false;
            frame.header.library.repaint();
        }

        if (glassWindow != nullptr)
            glassWindow->setCovered (false);
    }
    else
    {
        library.refreshMacroKnobs();
    }

    // Pages whose controls follow parameters they have no attachment on catch up here.
    if (! library.isVisible() && currentPage == static_cast<int> (PageId::Filter))
        filterPage.refresh();
    if (! library.isVisible() && currentPage == static_cast<int> (PageId::Effects))
        effectsPage.refresh();
    if (! library.isVisible() && currentPage == static_cast<int> (PageId::Output))
        outputPage.refresh();
    if (! library.isVisible() && currentPage == static_cast<int> (PageId::Voice))
        voicePage.refresh();
    tuningTag.refresh();
}

//==============================================================================
bool TeskAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Musical typing and the list arrows need a key without Shift, Ctrl or Alt; shortcuts are
    // matched with their modifiers further down.
    const auto plain = ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown();

    // While a text field has the focus, only Escape is taken, to leave the field. False for the
    // rest keeps typed letters from playing notes or firing shortcuts.
    if (isTextEntryFocused())
    {
        if (key.getKeyCode() != juce::KeyPress::escapeKey)
            return false;

        keyboard.focusLost (juce::Component::focusChangedDirectly);
        grabKeyboardFocus();
        return true;
    }

    if (key.getKeyCode() == juce::KeyPress::escapeKey)
        return closeTopOverlay();

    // Under an open sheet or Anneal, keys neither play nor trigger shortcuts. The Library does not
    // count here.
    if (isOverlayOpen())
        return false;

    // Matched by character, because the key that types it differs between keyboard layouts.
    if (key.getTextCharacter() == '?')
    {
        showShortcutSheet();
        return true;
    }

    // Comes before the shortcuts, so a key that both could use plays its note.
    if (plain && keyboard.keyPressed (key))
        return true;

    if (plain && library.isVisible() && (key.getKeyCode() == juce::KeyPress::upKey || key.getKeyCode() == juce::KeyPress::downKey))
        return stepLibraryList (key.getKeyCode() == juce::KeyPress::downKey ? 1 : -1);

    if (const auto* entry = shortcuts.findMatch (key))
    {
        // A copy, so the function being run stays alive even if it brings down the editor and the
        // shortcut list with it.
        const auto action = entry->action;
        action();
        return true;
    }

    return false;
}

bool TeskAudioProcessorEditor::stepLibraryList (int direction)
{
    const auto n = library.getNumRows();
    if (n == 0)
        return false;

    const auto sel = library.getSelectedRow();
    // With no row selected, down starts at the first and up at the last. Otherwise the ends hold,
    // unlike stepPreset's wrapping: from row 4 of 5, down gives 5, which is limited back to 4.
    const auto target = sel < 0 ? (direction > 0 ? 0 : n - 1) : juce::jlimit (0, n - 1, sel + direction);
    library.selectAndLoad (target);
    return true;
}

// Key releases reach the keyboard through here. If a text field or overlay has come up while a
// note was held, the keyboard is told to let go instead, as it won't be following the keys.
bool TeskAudioProcessorEditor::keyStateChanged (bool isKeyDown)
{
    if (isTextEntryFocused() || isOverlayOpen())
    {
        keyboard.focusLost (juce::Component::focusChangedDirectly);
        return false;
    }

    return keyboard.keyStateChanged (isKeyDown);
}

void TeskAudioProcessorEditor::focusLost (FocusChangeType)
{
    auto* now = juce::Component::getCurrentlyFocusedComponent();

    // Focus that moves to a child of the editor is not a loss, so held notes carry on.
    if (now == this || (now != nullptr && isParentOf (now)))
        return;

    if (releaseTypedNotes())
        prepareControl (nullptr);
}

// Fills the list that keyPressed searches and the shortcut sheet displays. Entries with an empty
// key and no action are there to be read; their keys and gestures are handled elsewhere.
// currentSection applies to the entries added after it, so the order of these calls is the order
// on the sheet.
void TeskAudioProcessorEditor::buildShortcuts()
{
    // The instrument's own keys come first, where the sheet opens.
    shortcuts.currentSection = "TESK";
    // One name for each page, in the order of pages; a new page needs its name here or the loop
    // reads past the end. The digit is the index plus one, so 4 opens Filter at index 3.
    const char* names[] = { "Play", "Voice", "Source", "Filter", "Drive", "Effects", "Output", "Motion" };
    for (int i = 0; i < tesk::ui::frame::kPageCount; ++i)
        shortcuts.addShortcut (juce::KeyPress ('1' + i), juce::String (names[i]) + " page", [this, i] { showPage (i); });

    shortcuts.addShortcut (juce::KeyPress ('['), "Previous preset", [this] { stepPreset (-1); });
    shortcuts.addShortcut (juce::KeyPress (']'), "Next preset", [this] { stepPreset (1); });
    shortcuts.addEntry ({}, "ESC", "Close the Library (the sound stays), Anneal or this sheet", {});
    shortcuts.addEntry ({}, "?", "Open this shortcut sheet", {});
    shortcuts.addEntry ({}, "QWERTY", "Musical typing: a w s e d f t g y h u j k o l p ; play C upward", {});
    shortcuts.addShortcut (juce::KeyPress ('z'), "Typing octave down", [this] { keyboard.shiftOctave (-1); });
    shortcuts.addShortcut (juce::KeyPress ('x'), "Typing octave up", [this] { keyboard.shiftOctave (1); });

    shortcuts.addControlsSection();

    shortcuts.currentSection = "THE GLASS";
    for (const auto& [keys, what] : { std::pair<const char*, const char*> { "DRAG A POINT", "EQ: Low and High set their gain, Mid moves in frequency and gain. Filter: Cutoff sideways, Resonance up and down" },
                                      { "SHIFT + DRAG", "Fine adjustment" },
                                      { "DOUBLE-CLICK", "Resets the point" },
                                      { "WHEEL / UP, DOWN", "EQ: steps the selected point's gain" },
                                      { "LEFT, RIGHT", "EQ: steps Mid's frequency" } })
        shortcuts.addEntry ({}, keys, what, {});

    shortcuts.currentSection = "LIBRARY";
    // The arrows listed here are handled by keyPressed and stepLibraryList while the Library is
    // visible, not by an action in this list.
    for (const auto& [keys, what] : { std::pair<const char*, const char*> { "CLICK", "Loads the sound; the Library stays open and the keys play it" },
                                      { "UP, DOWN", "The next or previous sound, loaded as you go" },
                                      { "DOUBLE-CLICK", "Loads the sound and closes the Library" } })
        shortcuts.addEntry ({}, keys, what, {});
}
