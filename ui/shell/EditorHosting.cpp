/*
 * Ends running interactions before a control takes over, and routes files dragged onto the editor.
 * prepareControl walks the interaction groups, while a flag for that walk and a count of active
 * interactions together decide isIdle. Dragged files are offered to the Source page first; the
 * others go to the library as expansions, with an overlay drawn above the children during the
 * drag. Where a called step may close the editor, prepareControl, releaseTypedNotes and
 * filesDropped test a SafePointer before going on.
 */
#include "ui/shell/TeskAudioProcessorEditor.h"

#include <cmath>

#include "ui/type/Faces.h"

namespace
{
// A sample dragged over the Source page's glass plate or its empty space goes to the page, which
// its own hint invites.
bool sampleForSource (const tesk::ui::frame::PagePlate* current, tesk::ui::pages::SourcePage& source,
                      const juce::StringArray& files)
{
    // The page is asked only while it is the one showing; on another page the same files are
    // judged as expansions.
    return current == &source && source.isInterestedInFileDrag (files);
}
} // namespace

// The editor as every control's interaction host, and as the target of dropped expansion files.

bool TeskAudioProcessorEditor::prepareControl (juce::Component* keep)
{
    // A cancel that leads back here is turned away, so walks never nest. False means the walk was
    // not completed.
    if (interactionWalk)
        return false;

    juce::Component::SafePointer<TeskAudioProcessorEditor> self (this);
    interactionWalk = true;

    const auto groups = tesk::ui::collectInteractionGroups (*this, keep);

    for (const auto& group : groups)
    {
        // An earlier cancel may have deleted this group's component, so it is fetched and tested
        // just before use.
        if (auto* component = group.getComponent())
            if (auto* g = dynamic_cast<tesk::ui::InteractionGroup*> (component))
                g->cancelInteraction();

        // A cancel may run code that closes the editor: then nothing of it is touched again.
        if (self == nullptr)
            return false;
    }

    // Reached only while the editor lives. The early return above must not reset the flag, since
    // the flag went with the editor.
    interactionWalk = false;
    return true;
}

bool TeskAudioProcessorEditor::isIdle()
{
    return ! interactionWalk && activeInteractions == 0;
}

bool TeskAudioProcessorEditor::releaseTypedNotes()
{
    juce::Component::SafePointer<TeskAudioProcessorEditor> self (this);
    // Calls the focus handler directly, as if focus had left the keyboard. After a false result
    // the caller must not touch the editor.
    keyboard.focusLost (juce::Component::focusChangedDirectly);
    return self != nullptr;
}

int TeskAudioProcessorEditor::setInteractionActive (bool active)
{
    // The floor keeps a surplus false from leaving -1, which the next true would raise to 0, and
    // isIdle would then report idle during an interaction.
    activeInteractions = juce::jmax (0, activeInteractions + (active ? 1 : -1));
    return activeInteractions;
}

//==============================================================================
bool TeskAudioProcessorEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    if (sampleForSource (getPage (currentPage), sourcePage, files))
        return true;

    for (const auto& path : files)
    {
        const juce::File file (path);
        // One folder or matching file is enough to accept the drag, and a drop then passes the
        // whole list on.
        if (file.isDirectory() || file.hasFileExtension ("zip;xml;teskpack"))
            return true;
    }

    return false;
}

void TeskAudioProcessorEditor::fileDragEnter (const juce::StringArray& files, int, int)
{
    // The overlay speaks of expansions, so it stays off when the Source page would take the files.
    fileDragActive = ! sampleForSource (getPage (currentPage), sourcePage, files);
    repaint();
}

void TeskAudioProcessorEditor::fileDragExit (const juce::StringArray&)
{
    fileDragActive = false;
    repaint();
}

void TeskAudioProcessorEditor::filesDropped (const juce::StringArray& files, int x, int y)
{
    // JUCE sends no fileDragExit after a drop, so without this the overlay would stay on screen.
    fileDragActive = false;
    repaint();

    if (sampleForSource (getPage (currentPage), sourcePage, files))
    {
        sourcePage.filesDropped (files, x, y);
        return;
    }

    juce::Component::SafePointer<TeskAudioProcessorEditor> self (this);

    if (! library.isVisible())
        openLibrary();

    // Opening the library may close the editor, so self is tested before library, which is a
    // member of it.
    if (self != nullptr && library.isVisible())
        library.addExpansion (files);
}

void TeskAudioProcessorEditor::addExpansion()
{
    if (! library.isVisible())
        openLibrary();

    if (library.isVisible())
        library.chooseExpansion();
}

juce::Rectangle<int> TeskAudioProcessorEditor::dropCardArea() const
{
    const auto s = static_cast<float> (getWidth()) / static_cast<float> (kBaseWidth);
    const auto x0 = juce::roundToInt (0.0f * s);
    const auto y0 = juce::roundToInt (96.0f * s);
    // The size is the rounded far edge minus the rounded origin, so the far edges land on whole
    // scaled pixels. At scale 1.5, y0 is 144 and the height 1080 - 144 = 936. The minimum of 1
    // keeps the area from being empty in an editor without width.
    return { x0, y0, juce::jmax (juce::roundToInt (1280.0f * s) - x0, 1), juce::jmax (juce::roundToInt (720.0f * s) - y0, 1) };
}

void TeskAudioProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    if (! fileDragActive)
        return;

    const auto s = static_cast<float> (getWidth()) / static_cast<float> (kBaseWidth);
    const auto area = dropCardArea();
    const auto x0 = static_cast<float> (area.getX()), y0 = static_cast<float> (area.getY());
    const auto w = static_cast<float> (area.getWidth()), h = static_cast<float> (area.getHeight());
    const juce::Colour accent (0xFFE8402Cu);

    // The cast picks the withAlpha overload that takes 0 to 255; the float one expects 0 to 1.
    // 0xE0 is 224 of 255, about 88 percent, so the page still shows faintly.
    g.setColour (juce::Colour (0xFF07080Au).withAlpha (static_cast<juce::uint8> (0xE0)));
    g.fillRect (area);

    // The dashed frame, inset 24 design px.
    juce::Path outline;
    outline.addRoundedRectangle (x0 + 24.0f * s, y0 + 24.0f * s, juce::jmax (w - 48.0f * s, 0.0f), juce::jmax (h - 48.0f * s, 0.0f), 14.0f * s);
    juce::Path dashed;
    const float dashes[] = { 10.0f * s, 7.0f * s };
    // The result holds the outlines of the dashes, which is why it is filled and not stroked. The
    // 2 is the number of entries in dashes, 10 on and 7 off.
    juce::PathStrokeType (1.5f * s).createDashedStroke (dashed, outline, dashes, 2);
    g.setColour (accent.withAlpha (static_cast<juce::uint8> (0xCC)));
    g.fillPath (dashed);

    // At scale 1 the area is 1280 by 624 from y = 96, so left is 640 - 180 = 460, top is 408 - 62
    // = 346 and y, the icon's reference height, is 382.
    const auto left = x0 + w / 2.0f - 180.0f * s;
    const auto top = y0 + h / 2.0f - 62.0f * s;
    const auto cx = x0 + w / 2.0f;
    const auto y = top + 36.0f * s;

    juce::Path icon;
    // One path holds three strokes: the shaft, the arrowhead meeting its lower end, and an open
    // tray around the tip.
    icon.startNewSubPath (cx, y - 14.0f * s);
    icon.lineTo (cx, y + 4.0f * s);
    icon.startNewSubPath (cx - 7.0f * s, y - 3.0f * s);
    icon.lineTo (cx, y + 4.0f * s);
    icon.lineTo (cx + 7.0f * s, y - 3.0f * s);
    icon.startNewSubPath (cx - 14.0f * s, y + 2.0f * s);
    icon.lineTo (cx - 14.0f * s, y + 12.0f * s);
    icon.lineTo (cx + 14.0f * s, y + 12.0f * s);
    icon.lineTo (cx + 14.0f * s, y + 2.0f * s);
    g.setColour (accent);
    g.strokePath (icon, juce::PathStrokeType (2.0f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // dy counts down from top in design pixels. At scale 1 the first line covers 406 to 428 and
    // the second 434 to 452, so a taller first line needs a larger dy for the second.
    const auto line = [&] (const char* text, juce::Colour colour, float size, float dy, float height)
    {
        g.setColour (colour);
        g.setFont (tesk::ui::type::regular (size * s));
        g.drawText (text, juce::Rectangle<int> (juce::roundToInt (left), juce::roundToInt (top + dy * s), juce::roundToInt (360.0f * s),
                                                juce::roundToInt (height * s)),
                    juce::Justification::centred, false);
    };
    line ("Drop to add the expansion", juce::Colour (0xFFF2F5F8u), 16.0f, 60.0f, 22.0f);
    line ("Tesk installs it and shows its sounds.", juce::Colour (0xFFC4CAD3u), 13.0f, 88.0f, 18.0f);
}
