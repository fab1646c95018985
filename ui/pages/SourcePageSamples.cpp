/*
 * Loads a sample into the shown oscillator, from a drop or the file chooser, and clears it again.
 * Both ways in meet in loadSample, which hands the path to the loader; the loader's callback leads
 * to sampleReady, which installs the result, tells the host and switches the oscillator's Engine
 * parameter. Loading, clearing and installing each pass the loader's state on to the wave and
 * repaint the page.
 */
#include "processor/ParameterIds.h"
#include "processor/TeskAudioProcessor.h"
#include "ui/pages/SourcePage.h"

namespace tesk::ui::pages
{
namespace
{
// hasFileExtension takes this list with semicolons and no dots; the chooser's wildcard list below
// must name the same types.
constexpr const char* kSampleExtensions = "wav;aif;aiff;flac";
} // namespace

bool SourcePage::isInterestedInFileDrag (const juce::StringArray& files)
{
    return files.size() == 1 && juce::File (files[0]).hasFileExtension (kSampleExtensions);
}

void SourcePage::filesDropped (const juce::StringArray& files, int, int)
{
    if (files.size() == 1)
        loadSample (files[0]);
}

void SourcePage::openChooser()
{
    chooser = std::make_unique<juce::FileChooser> ("Load a sample into Osc " + juce::String (shownOsc() + 1), juce::File(),
                                                   "*.wav;*.aif;*.aiff;*.flac");
    // The dialog may outlast the page, so the callback holds a pointer that turns null when the
    // page is deleted.
    const juce::Component::SafePointer<SourcePage> self (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [self] (const juce::FileChooser& fc)
                          {
                              const auto path = fc.getResult().getFullPathName();
                              // A cancelled dialog gives an empty path.
                              if (self != nullptr && path.isNotEmpty())
                                  self->loadSample (path);
                          });
}

void SourcePage::clearSample()
{
    const auto slot = shownOsc();
    auto& bank = processor.engine.sampleBank;

    // A running load into this slot would put the sample straight back.
    if (loader.loadingSlot() == slot)
        loader.cancel();

    // Read before the slot is cleared, because it decides whether the host hears of a change.
    const bool had = bank.slotInfo (slot).name.isNotEmpty();
    bank.clearSlot (slot);

    if (had)
        tellHostStateChanged();

    syncLoading();
    wave.refreshTable();
    repaint();
}

void SourcePage::loadSample (const juce::String& path)
{
    const auto slot = shownOsc();
    if (slot < 0 || slot > 2)
        return;

    const juce::Component::SafePointer<SourcePage> self (this);
    loader.start (slot, path, source::otherEmbeddedBytes (processor.engine.sampleBank, slot),
                  [self] (source::PreparedSample prepared)
                  {
                      if (self != nullptr)
                          self->sampleReady (std::move (prepared));
                  });
    syncLoading();
    repaint();
}

void SourcePage::sampleReady (source::PreparedSample prepared)
{
    // Kept aside because prepared is moved away in the install call, and the user may have changed
    // tabs since the load began.
    const auto slot = prepared.slot;

    if (source::installPrepared (processor.engine.sampleBank, std::move (prepared)))
    {
        tellHostStateChanged();
        switchToSample (slot);
    }

    syncLoading();
    wave.refreshTable();
    if (slot == shownOsc())
        syncOsc();
    repaint();
}

void SourcePage::switchToSample (int osc)
{
    // Oscillators count from 0 here and from 1 in parameter ids, so osc 0 is asked for as 1.
    auto* parameter = processor.parameters.getParameter (oscParamId (osc + 1, "Engine"));
    if (parameter == nullptr || juce::roundToInt (parameter->convertFrom0to1 (parameter->getValue())) == 2)
        return;

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (2.0f));
    parameter->endChangeGesture();
}

void SourcePage::tellHostStateChanged()
{
    processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true));
}

void SourcePage::syncLoading()
{
    wave.setLoading (loader.loadingSlot() + 1, loader.loadingName());
}
} // namespace tesk::ui::pages
