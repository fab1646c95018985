/*
 * Shows the active tuning as a short text and lets the user load or reset it. A quarter-second
 * timer polls the processor's tuning block through refresh, which picks the text and repaints only
 * on a change. Menu items lead to the file chooser and on to load, which reads the file, parses it
 * into the tuning block and reports to the host. A refusal sets a notice that outranks the tuning
 * text until its time runs out. The processor is held by plain pointer, so it must outlive the
 * tag.
 */
#include "ui/TuningTag.h"

#include <algorithm>

#include "engine/tuning/ScalaParser.h"
#include "pavra3/ui/MenuFrom.h"
#include "processor/TeskAudioProcessor.h"
#include "ui/frame/Palette.h"
#include "ui/type/Faces.h"

namespace tesk::ui
{
namespace
{
namespace palette = frame::palette;

const juce::String kEllipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");

// The file's bytes when they are a usable text, else the reason they are not.
juce::String readTuningFile (const juce::File& file, bool keyboardMap, juce::String& content)
{
    if (! file.exists())
        return "file not found";
    if (file.isDirectory() || ! file.existsAsFile())
        return "not a regular file";
    if (file.getSize() > TuningTag::kMaxFileBytes)
        return "file is larger than 64 KB";

    juce::MemoryBlock bytes;
    {
        juce::FileInputStream in (file);
        if (! in.openedOk())
            return "file could not be read within 64 KB";
        // One byte past the limit tells a file that grew after the size check.
        in.readIntoMemoryBlock (bytes, TuningTag::kMaxFileBytes + 1);
        // A file of exactly 65536 bytes passes; one that grew yields 65537 bytes here and is
        // refused.
        if (static_cast<juce::int64> (bytes.getSize()) > TuningTag::kMaxFileBytes)
            return "file could not be read within 64 KB";
    }

    // A juce::String stops at a zero byte, which would quietly cut the text short.
    const auto* data = static_cast<const char*> (bytes.getData());
    if (std::find (data, data + bytes.getSize(), '\0') != data + bytes.getSize())
        return juce::String (keyboardMap ? ".kbm: " : ".scl: ") + "not a text file";

    // The block has no terminating zero, so the byte count must be passed along. An empty file
    // gets through the zero-byte search and is caught by the next test.
    content = juce::String::fromUTF8 (data, static_cast<int> (bytes.getSize()));
    if (content.isEmpty())
        return "empty file";

    return {};
}
} // namespace

TuningTag::TuningTag (TeskAudioProcessor& owner) : processor (&owner)
{
    setTooltip ("Tuning\nThe active scale or keyboard map. Click for the tuning items, also in the options menu.");
    setInterceptsMouseClicks (false, false);
    startTimer (250);
    // Fills the tag at once instead of leaving it blank until the first timer tick.
    timerCallback();
}

TuningTag::~TuningTag() = default;

void TuningTag::timerCallback()
{
    refresh();
}

void TuningTag::refresh()
{
    auto& tuning = processor->engine.tuning;
    juce::String shown, tip;
    // The notice text is not cleared when it expires; only the clock decides whether it still
    // counts.
    const auto noticeLive = notice.isNotEmpty() && clock() < noticeExpiry;

    if (noticeLive)
    {
        shown = notice;
    }
    else if (tuning.hasMaster())
    {
        shown = "MTS-ESP";
    }
    else if (tuning.table() != nullptr)
    {
        const auto info = tuning.copyInfo();
        // The tag drops the name from its first dot on: "pelog.scl" with a map shows "Scale: pelog
        // + Map". A map without a scale shows "Scale: 12-TET + Map".
        const auto label = info.sclName.isEmpty() ? juce::String ("12-TET") : info.sclName.upToFirstOccurrenceOf (".", false, false);
        shown = "Scale: " + label + (info.kbmName.isNotEmpty() ? " + Map" : "");
        tip = "Tuning\n" + (info.sclName.isEmpty() ? juce::String ("12-TET") : info.sclName)
              + (info.kbmName.isNotEmpty() ? " with " + info.kbmName : juce::String())
              + (info.description.isNotEmpty() ? " (" + info.description + ")" : juce::String())
              + ". The options menu loads or resets it.";
    }

    if (tip.isNotEmpty() && tip != getTooltip())
        setTooltip (tip);

    // The notice flag is compared as well because paint picks its colour by it.
    if (shown != text || noticeLive != showingNotice)
    {
        text = shown;
        showingNotice = noticeLive;
        // An empty tag lets clicks through to whatever lies beneath it.
        setInterceptsMouseClicks (text.isNotEmpty(), false);
        repaint();
    }
}

void TuningTag::addMenuItems (juce::PopupMenu& menu)
{
    menu.addSeparator();
    menu.addSectionHeader ("Tuning");

    // The menu may outlast the tag, so its actions hold a weak reference and do nothing once the
    // tag is gone.
    juce::WeakReference<TuningTag> self (this);
    menu.addItem ("Load scale (.scl)" + kEllipsis, [self] { if (self != nullptr) self->choose (false); });
    menu.addItem ("Load keyboard map (.kbm)" + kEllipsis, [self] { if (self != nullptr) self->choose (true); });
    menu.addItem ("Reset tuning to 12-TET", processor->engine.tuning.table() != nullptr, false,
                  [self] { if (self != nullptr) self->reset(); });
}

void TuningTag::choose (bool keyboardMap)
{
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    // The chooser is a member because launchAsync returns at once and the object must live on
    // until the callback.
    chooser = std::make_unique<juce::FileChooser> (keyboardMap ? "Load a Scala keyboard map" : "Load a Scala scale",
                                                   documents, keyboardMap ? "*.kbm" : "*.scl");

    juce::WeakReference<TuningTag> self (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [self] (const juce::FileChooser& fc)
                          {
                              if (self == nullptr)
                                  return;
                              const auto file = fc.getResult();
                              // A cancelled chooser gives an empty file. The returned reason can
                              // be dropped here, since load has already set the notice.
                              if (file != juce::File())
                                  self->load (file);
                          });
}

juce::String TuningTag::load (const juce::File& file)
{
    // The extension decides, not the menu item used: ".KBM" counts as a map and any other
    // extension as a scale.
    const auto keyboardMap = file.getFileExtension().equalsIgnoreCase (".kbm");
    juce::String content;
    auto reason = readTuningFile (file, keyboardMap, content);

    if (reason.isEmpty())
    {
        auto& tuning = processor->engine.tuning;
        // Starting from a copy of the current info keeps the other half: loading a map parses it
        // together with the scale text already in use.
        auto info = tuning.copyInfo();
        (keyboardMap ? info.kbmText : info.sclText) = content;
        (keyboardMap ? info.kbmName : info.sclName) = file.getFileName();

        if (parseScalaTuning (tuning, info.sclText, info.sclName, info.kbmText, info.kbmName, reason))
            processor->updateHostDisplay (juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true));
    }

    if (reason.isNotEmpty())
        refuse (reason);

    refresh();
    return reason;
}

void TuningTag::refuse (const juce::String& reason)
{
    notice = "Tuning refused: " + reason;
    // With the clock at 10000 the notice ends at 16000, and the next refresh from then on restores
    // the tuning text.
    noticeExpiry = clock() + kNoticeMs;
}

void TuningTag::reset()
{
    auto& tuning = processor->engine.tuning;

    if (tuning.table() != nullptr)
    {
        tuning.clear();
        processor->updateHostDisplay (juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true));
    }

    refresh();
}

void TuningTag::mouseUp (const juce::MouseEvent& e)
{
    // Releasing outside the tag cancels the click.
    if (! getLocalBounds().contains (e.getPosition()) || text.isEmpty())
        return;

    juce::PopupMenu menu;
    addMenuItems (menu);
    pavra3::ui::showMenuFrom (*this, std::move (menu));
}

void TuningTag::paint (juce::Graphics& g)
{
    if (text.isEmpty())
        return;

    g.setColour (showingNotice ? palette::textBright : palette::steel);
    // The font height follows the tag's height: 14 pixels give 11, 28 give 22.
    g.setFont (type::regular (static_cast<float> (getHeight()) * 11.0f / 14.0f));
    g.drawText (text, getLocalBounds(), juce::Justification::centredLeft, true);
}
} // namespace tesk::ui
