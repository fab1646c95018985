/*
 * Declares the overlay that holds a target recording, the engine that searches for it and the
 * results on show. The recording sits in one buffer next to its sample rate, name and drawn
 * outline, while a few flags and a status line describe where the search stands. A JUCE timer
 * calls back on the message thread, and the same callback is public so that it can be driven
 * without waiting. The getters hand out references into this shared state rather than copies.
 */
#pragma once

#include <memory>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "anneal/AnnealEngine.h"

// Only references to the processor appear here, so a forward declaration is enough.
class TeskAudioProcessor;

namespace tesk::ui
{
// The editor's overlay for Anneal: a target recording in, a search on its own thread, four
// candidates out, any of which APPLY turns into the live patch.
class AnnealPanel : public juce::Component,
                    public juce::FileDragAndDropTarget,
                    private juce::Timer
{
public:
    explicit AnnealPanel (TeskAudioProcessor& processor);
    ~AnnealPanel() override;

    // False, with the reason in the status line and the previous target kept, when refused.
    bool loadTarget (const juce::String& path);
    void startSearch();
    void cancelSearch();
    void applyResult (int index);
    void updateButtons();
    bool showMessage (const juce::String& text);

    juce::Rectangle<int> boxBounds() const;
    juce::Rectangle<int> progressBounds() const;
    juce::Rectangle<int> resultsBounds() const;

    void paint (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;
    void mouseDown (const juce::MouseEvent&) override;
    // JUCE asks this while files hover, and calls filesDropped only if the answer was true.
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // Read by tests and the editor.
    const juce::String& getStatus() const noexcept { return status; }
    bool isStatusError() const noexcept { return statusIsError; }
    bool isSearching() const noexcept { return searching; }
    bool getHasResults() const noexcept { return hasResults; }
    // This is the panel's own list, so copy it to keep results past the next change.
    const std::vector<anneal::Result>& getShownResults() const noexcept { return shownResults; }
    const juce::String& getTargetName() const noexcept { return targetName; }
    // Counts samples per channel, 0 before a target is held; 96000 at a targetRate of 48000 is two
    // seconds.
    int getTargetLength() const noexcept { return targetBuffer.getNumSamples(); }
    const juce::Path& getWaveform() const noexcept { return waveform; }
    juce::TextButton& getOpenButton() noexcept { return openButton; }
    juce::TextButton& getAnnealButton() noexcept { return annealButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }
    juce::TextButton& getCloseButton() noexcept { return closeButton; }
    // The index must lie within applyButtons: OwnedArray returns null outside its range, and that
    // is dereferenced here.
    juce::TextButton& getApplyButton (int index) noexcept { return *applyButtons[index]; }
    anneal::AnnealEngine& getEngine() noexcept { return engine; }

    // The timer's work, callable directly by tests.
    void timerCallback() override;

private:
    void chooseFile();
    void setStatus (const juce::String& text, bool isError);
    void rebuildWaveform();
    int boxHeight() const noexcept;
    juce::Rectangle<int> innerBounds() const;

    // Not owned, so the processor must outlive the panel.
    TeskAudioProcessor& processor;
    anneal::AnnealEngine engine;
    juce::AudioBuffer<float> targetBuffer;
    double targetRate = 48000.0;
    juce::String targetName;
    juce::String status;
    juce::Path waveform;
    bool searching = false, hasResults = false, statusIsError = false;
    std::vector<anneal::Result> shownResults;
    int chooserRequest = 0;
    juce::TextButton openButton { "OPEN AUDIO" }, annealButton { "ANNEAL" }, cancelButton { "CANCEL" }, closeButton { "CLOSE" };
    juce::OwnedArray<juce::TextButton> applyButtons;
    // Kept as a member because an asynchronous chooser must stay alive until its callback has run.
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnnealPanel)
};
} // namespace tesk::ui
