/*
 * Moves the editor from page to page and opens or closes what lies over the pages. Opening paths
 * go through prepareControl first and change nothing more when it answers false, while closing the
 * Library goes ahead whatever the answer. The Library is treated apart from the sheets and Anneal:
 * isOverlayOpen leaves it out, so the keys still play and step the list while it is open.
 */
#include "ui/shell/TeskAudioProcessorEditor.h"

#include "midi/ui/ControllerSheet.h"

// Page switching, the glass view, the Library and the overlays over the whole editor.

void TeskAudioProcessorEditor::showPage (int index)
{
    const auto i = juce::jlimit (0, tesk::ui::frame::kPageCount - 1, index);

    // Done before the test for the same page, so picking the current page still uncovers it.
    if (library.isVisible())
        closeLibrary();

    if (i == currentPage || ! prepareControl (nullptr))
        return;

    auto* oldPage = getPage (currentPage);
    auto* newPage = getPage (i);
    // Set before the page callbacks run, so code they reach that reads currentPage, such as
    // syncGlassWindow, already sees the new page.
    currentPage = i;

    if (oldPage != nullptr && oldPage != newPage)
    {
        oldPage->pageHidden();
        oldPage->setVisible (false);
    }

    frame.plate = newPage;

    if (frame.rail.selected != i)
    {
        frame.rail.selected = i;
        frame.rail.repaint();
    }

    if (glassWindow != nullptr && frame.glassWindow != nullptr)
        glassWindow->setMode (i, newPage != nullptr && newPage->hidesGlassLens());

    frame.layoutPlate();

    if (newPage != nullptr && ! newPage->isVisible())
    {
        newPage->setVisible (true);
        newPage->pageShown();
    }

    syncGlassWindow();
    updateLowKeepMarker();
}

void TeskAudioProcessorEditor::syncGlassWindow()
{
    if (glassWindow == nullptr)
        return;

    auto* page = getPage (currentPage);
    auto* view = page != nullptr ? page->glassView() : nullptr;
    auto& lens = glassWindow->getLens();

    // A page without a glass view gives null here, which takes the last page's overlay off the
    // lens.
    if (view != lens.getOverlay())
        lens.setOverlay (view);
}

void TeskAudioProcessorEditor::openLibrary()
{
    if (! prepareControl (nullptr))
        return;

    frame.setLibraryOpen (true);

    if (! frame.header.library.lit)
    {
        frame.header.library.lit = true;
        frame.header.library.repaint();
    }

    if (glassWindow != nullptr)
        glassWindow->setCovered (true);

    library.open();
}

void TeskAudioProcessorEditor::closeLibrary()
{
    if (! library.isVisible())
        return;

    prepareControl (nullptr);
    frame.setLibraryOpen (false);

    if (frame.header.library.lit)
    {
        frame.header.library.lit = false;
        frame.header.library.repaint();
    }

    if (glassWindow != nullptr)
        glassWindow->setCovered (false);

    // Hands the keys back to the editor for typed notes, unless a text field has them. JUCE
    // expects a component to be showing when it grabs the focus.
    if (! isTextEntryFocused() && isShowing())
        grabKeyboardFocus();
}

void TeskAudioProcessorEditor::toggleLibrary()
{
    if (library.isVisible())
        closeLibrary();
    else
        openLibrary();
}

void TeskAudioProcessorEditor::openAnneal()
{
    if (! releaseTypedNotes() || ! prepareControl (nullptr))
        return;

    anneal.setVisible (true);
    anneal.toFront (false);
}

void TeskAudioProcessorEditor::showShortcutSheet()
{
    if (! releaseTypedNotes() || ! prepareControl (nullptr))
        return;

    if (shortcutSheet == nullptr)
    {
        shortcutSheet = std::make_unique<pavra3::ui::ShortcutSheet>();
        addChildComponent (*shortcutSheet);
    }

    shortcutSheet->open (shortcuts);
}

// Closes one layer a call, in a fixed order: controller sheet, shortcut sheet, Anneal, then the
// Library. False means nothing was open, and keyPressed passes that on so Escape stays unused.
bool TeskAudioProcessorEditor::closeTopOverlay()
{
    if (controllerSheet != nullptr && controllerSheet->isVisible())
    {
        controllerSheet->close();
        if (isShowing())
            grabKeyboardFocus();
        return true;
    }

    if (shortcutSheet != nullptr && shortcutSheet->isVisible())
    {
        shortcutSheet->close();
        return true;
    }

    if (anneal.isVisible())
    {
        anneal.setVisible (false);
        return true;
    }

    if (library.isVisible())
    {
        closeLibrary();
        return true;
    }

    return false;
}

bool TeskAudioProcessorEditor::isOverlayOpen() const
{
    return (controllerSheet != nullptr && controllerSheet->isVisible()) || anneal.isVisible()
           || (shortcutSheet != nullptr && shortcutSheet->isVisible());
}

bool TeskAudioProcessorEditor::isTextEntryFocused()
{
    return dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr;
}
