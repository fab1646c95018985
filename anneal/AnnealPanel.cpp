/*
 * An overlay panel that loads a short target sound, starts the search for it and lets the user
 * apply one of the patches found. A file chosen or dropped goes through loadTarget, which checks
 * it before replacing the current target; startSearch then mixes it to mono, measures it and
 * starts the engine's thread. A timer polls the engine from the message thread and copies the
 * results when it is done. The searching and hasResults flags decide the box height, the visible
 * buttons and what paint draws, so a change to them is followed by updateButtons, resized and
 * repaint.
 */
#include "anneal/AnnealPanel.h"

#include <algorithm>
#include <cmath>

#include <juce_audio_formats/juce_audio_formats.h>

#include "anneal/CandidatePatch.h"
#include "engine/samples/FlacFileReader.h"
#include "pavra3/glass/GlassLookAndFeel.h"
#include "processor/TeskAudioProcessor.h"
#include "ui/obj/Interaction.h"

namespace tesk::ui
{
namespace
{
constexpr int kBoxWidth = 620;
// The total for both sides, so the box stays at least 30 pixels from each edge of a small panel.
constexpr int kBoxMargin = 60;
constexpr int kInset = 18;
constexpr int kResultRow = 42;
constexpr int kWaveColumns = 180;
constexpr double kTargetSeconds = 4.0;
constexpr int kTimerMs = 100;

const juce::Colour kText { 0xffe4ddd2 };
const juce::Colour kQuiet { 0xff79818c };
const juce::Colour kError { 0xffef8f82 };
const juce::Colour kAccent { 0xffe8402c };
const juce::Colour kLight { 0xffffede9 };
const juce::Colour kDeep { 0xff8e1a0c };

const juce::StringArray& audioExtensions()
{
    static const juce::StringArray extensions { ".wav", ".aif", ".aiff", ".flac", ".mp3", ".ogg" };
    return extensions;
}

// Looks at the name alone; whether the contents can be read is settled in loadTarget.
bool isSupportedAudio (const juce::String& path)
{
    for (const auto& extension : audioExtensions())
        if (path.endsWithIgnoreCase (extension))
            return true;

    return false;
}

// A row cut from the top of the inner area, no taller than what is left below its offset.
juce::Rectangle<int> rowAt (juce::Rectangle<int> inner, int offset, int height)
{
    const auto top = inner.getY() + offset;
    // The inner std::max keeps the upper limit from going below 0, since std::clamp requires its
    // limits in order. An offset past the bottom yields a row of no height.
    return { inner.getX(), top, inner.getWidth(), std::clamp (height, 0, std::max (0, inner.getBottom() - top)) };
}

// Cuts the piece off the row passed in, so successive calls place items side by side and the order
// of the calls is the layout.
juce::Rectangle<int> takeLeft (juce::Rectangle<int>& row, int width)
{
    return row.removeFromLeft (std::min (width, row.getWidth()));
}

juce::Rectangle<int> takeRight (juce::Rectangle<int>& row, int width)
{
    return row.removeFromRight (std::min (width, row.getWidth()));
}

// JUCE's own FLAC reader shifts negative samples (undefined) and reads a damaged file as silence;
// the engine's reader refuses it, so a FLAC target goes through that one whatever its name.
std::unique_ptr<juce::AudioFormatReader> openTarget (const juce::File& file)
{
    if (auto stream = file.createInputStream())
        if (auto flac = FlacFileReader::create (stream.release()))
            return flac;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
}

void drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, juce::Colour colour,
               const juce::Font& font, juce::Justification justification = juce::Justification::centredLeft)
{
    g.setColour (colour);
    g.setFont (font);
    // The final argument lets text that does not fit end in an ellipsis.
    g.drawText (text, area, justification, true);
}
} // namespace

AnnealPanel::AnnealPanel (TeskAudioProcessor& p) : processor (p)
{
    status = "Choose a short sound to begin.";

    for (auto* button : { &openButton, &annealButton, &cancelButton, &closeButton })
        addAndMakeVisible (*button);

    openButton.onClick = [this] { chooseFile(); };
    annealButton.onClick = [this] { startSearch(); };
    cancelButton.onClick = [this] { cancelSearch(); };
    closeButton.onClick = [this] { setVisible (false); };

    for (int i = 0; i < anneal::kResultCount; ++i)
    {
        auto* apply = applyButtons.add (std::make_unique<juce::TextButton> ("APPLY"));
        // Added hidden: updateButtons shows a button once there is a result for its index.
        addChildComponent (*apply);
        apply->onClick = [this, i] { applyResult (i); };
    }

    setDescription (status);
    updateButtons();
}

AnnealPanel::~AnnealPanel()
{
    stopTimer();
    // Makes the answer to a chooser still open out of date, so its callback does nothing. The
    // search thread is then joined before the members it uses are destroyed.
    ++chooserRequest;
    chooser.reset();
    engine.cancelled = true;
    engine.signalThreadShouldExit();
    engine.stopThread (-1);
}

//==============================================================================
bool AnnealPanel::showMessage (const juce::String& text)
{
    setStatus (text, true);
    return false;
}

void AnnealPanel::setStatus (const juce::String& text, bool isError)
{
    status = text;
    statusIsError = isError;
    setDescription (text);
    repaint();
}

// Reads at most four seconds into local variables and touches the current target only after every
// check has passed. A rejected file therefore leaves the previous target, and a search running on
// it, as they were.
bool AnnealPanel::loadTarget (const juce::String& path)
{
    juce::AudioBuffer<float> loaded;
    double rate = 0.0;
    juce::int64 length = 0;

    try
    {
        const auto reader = openTarget (juce::File (path));

        if (reader == nullptr)
            return showMessage ("Could not read that audio file.");

        rate = reader->sampleRate;
        length = reader->lengthInSamples;
        const auto channels = static_cast<int> (reader->numChannels);

        // The isfinite test is needed because a NaN rate would pass both range comparisons. Two
        // channels are the limit because startSearch mixes just channels 0 and 1.
        if (! std::isfinite (rate) || rate < 8000.0 || rate > 384000.0 || length < 1 || channels < 1 || channels > 2)
            return showMessage ("Use non-empty mono or stereo audio, 8-384 kHz.");

        if (reader->bitsPerSample < 1 || reader->bitsPerSample > 32)
            return showMessage ("That audio file's sample format is not supported.");

        // The smaller value is taken in 64 bits before narrowing, so a very long file cannot
        // overflow the int. At the highest rate allowed this is 4 x 384000 = 1536000 frames.
        const auto n = static_cast<int> (std::min (static_cast<juce::int64> (kTargetSeconds * rate), length));
        loaded.setSize (channels, n);

        if (! reader->read (&loaded, 0, n, 0, true, channels > 1))
            return showMessage ("The audio file could not be read completely.");

        for (int c = 0; c < channels; ++c)
        {
            // Floating-point files can hold NaN or infinity, which would carry over into the mono
            // mix that is analysed.
            const auto* samples = loaded.getReadPointer (c);

            if (! std::all_of (samples, samples + n, [] (float x) { return std::isfinite (x); }))
                return showMessage ("The audio contains non-finite samples.");
        }
    }
    catch (...)
    {
        // Also reached when memory for the samples cannot be allocated; the target members are
        // still untouched at this point.
        return showMessage ("The audio file exceeded safe resource limits.");
    }

    // Stops the search for the old target and drops its results. It comes before setStatus below
    // because it may set a status of its own, which the new text then replaces.
    cancelSearch();

    targetBuffer = std::move (loaded);
    targetRate = rate;
    targetName = juce::File (path).getFileName();

    const auto n = targetBuffer.getNumSamples();
    auto text = "Target ready / " + juce::String (static_cast<double> (n) / rate, 2) + " s";
    // True only when the file was cut. Ten seconds at 48 kHz give n = 192000 of 480000 frames and
    // the text "4.00 s / first four seconds".
    if (length > n)
        text += " / first four seconds";
    setStatus (text, false);

    rebuildWaveform();
    updateButtons();
    resized();
    repaint();
    return true;
}

// Builds one vertical line per column, as high as the loudest sample of its slice, in a unit
// square that paint stretches to the space available. Resizing therefore needs no rebuild.
void AnnealPanel::rebuildWaveform()
{
    waveform.clear();
    const auto length = static_cast<juce::int64> (targetBuffer.getNumSamples());

    for (int i = 0; i < kWaveColumns; ++i)
    {
        const auto start = length * i / kWaveColumns;
        // Gives each column at least one frame. With 90 frames, columns 0 and 1 both start at
        // frame 0 and show the same sample.
        const auto end = std::max (length * (i + 1) / kWaveColumns, start + 1);
        float peak = 0.0f;

        if (! targetBuffer.hasBeenCleared())
            for (int c = 0; c < targetBuffer.getNumChannels(); ++c)
                for (auto s = start; s < std::min (end, length); ++s)
                    peak = std::max (peak, std::abs (targetBuffer.getSample (c, static_cast<int> (s))));

        // Full scale spans 0.06 to 0.94 of the height, and a peak of 0.5 spans 0.28 to 0.72.
        const auto t = std::clamp (peak, 0.0f, 1.0f) * 0.44f;
        const auto x = static_cast<float> (i) / static_cast<float> (kWaveColumns - 1);
        waveform.startNewSubPath (x, 0.5f - t);
        waveform.lineTo (x, 0.5f + t);
    }
}

void AnnealPanel::chooseFile()
{
    // Tags this request so that the callback can tell whether it still is the latest one.
    const auto request = ++chooserRequest;
    // Held in a member because the chooser has to outlive this call: launchAsync returns before
    // the user has picked anything.
    chooser = std::make_unique<juce::FileChooser> ("Choose target audio", juce::File(), "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.ogg");

    const SafePointer<AnnealPanel> safe (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [safe, request] (const juce::FileChooser& fc)
                          {
                              // The panel may have been deleted or hidden, or another chooser
                              // opened, while this one was on screen.
                              if (safe == nullptr || ! safe->isVisible() || request != safe->chooserRequest)
                                  return;

                              const auto result = fc.getResult();
                              // False as well when the user backs out, as the result is then an
                              // empty File.
                              if (result.existsAsFile())
                                  safe->loadTarget (result.getFullPathName());
                          });
}

//==============================================================================
void AnnealPanel::startSearch()
{
    if (targetBuffer.getNumSamples() == 0 || engine.isThreadRunning())
        return;

    const SafePointer<AnnealPanel> safe (this);
    // Claimed before anything changes, so a refusal leaves the shown results alone. The pointer is
    // tested in case the panel did not outlive the call.
    if (! claimInteraction (*this) || safe == nullptr)
        return;

    shownResults.clear();
    hasResults = false;
    statusIsError = false;

    const auto n = targetBuffer.getNumSamples();
    std::vector<float> mono (static_cast<size_t> (n));
    // Averages stereo just as the engine does with its own renders, so both sides of the
    // comparison are mixed alike.
    for (int i = 0; i < n; ++i)
        mono[static_cast<size_t> (i)] = targetBuffer.getNumChannels() == 1
                                            ? targetBuffer.getSample (0, i)
                                            : (targetBuffer.getSample (0, i) + targetBuffer.getSample (1, i)) * 0.5f;

    engine.target = anneal::extractFeatures (mono.data(), n, targetRate);

    if (engine.target.valid)
    {
        // Built once per panel, here on the message thread since its MIDI learn reads the shared
        // settings; later searches only restart it.
        if (engine.processor == nullptr)
            engine.processor = anneal::makeSearchProcessor();
        else
            anneal::resetSearchProcessor (*engine.processor);

        // The seed is a constant, so searching again with the same target starts from the same
        // first population.
        engine.seed = anneal::kSearchSeed;
        engine.progress = 0.0f;
        // Both flags must be cleared before the thread starts. A cancelled left over from
        // cancelSearch, which loadTarget also calls, would end the run at its first check; a
        // leftover done would make the timer take the search for finished.
        engine.cancelled = false;
        engine.done = false;
        {
            const juce::ScopedLock sl (engine.lock);
            engine.results.clear();
        }

        engine.startThread();
        searching = true;
        setStatus ("Searching toward the target's tone and envelope...", false);
    }
    else
    {
        setStatus ("The target could not be analyzed. Choose another sound.", false);
    }

    updateButtons();
    resized();
    repaint();
}

// Stops the thread and forgets the results, also when no search is running: loading a target and
// hiding the panel both rely on that.
void AnnealPanel::cancelSearch()
{
    const auto wasSearching = searching;

    engine.cancelled = true;
    engine.signalThreadShouldExit();
    // Waits without a time limit, but the engine checks for a stop before each block, so the wait
    // is short. After it the engine's fields can be written again.
    engine.stopThread (-1);

    searching = false;
    hasResults = false;
    shownResults.clear();

    // Without a search to cancel, the existing status stays in place.
    if (wasSearching)
    {
        status = "Search cancelled / target retained";
        statusIsError = false;
    }

    updateButtons();
    resized();
    repaint();
}

void AnnealPanel::applyResult (int index)
{
    if (! hasResults || index < 0 || index >= static_cast<int> (shownResults.size()))
        return;

    // Copied before the claim, so that what gets applied does not depend on shownResults staying
    // unchanged during that call.
    const auto values = shownResults[static_cast<size_t> (index)].values;

    const SafePointer<AnnealPanel> safe (this);
    if (! claimInteraction (*this) || safe == nullptr)
        return;

    // Goes to the processor the panel was given, not the search's own. The + 1 matches the numbers
    // that paint shows, which start at 1.
    anneal::applyCandidatePatch (processor, values, anneal::candidatePatchName (index + 1));
}

void AnnealPanel::updateButtons()
{
    // Tests the thread rather than the searching flag, because startSearch refuses to run until
    // the previous thread has ended.
    annealButton.setEnabled (targetBuffer.getNumSamples() > 0 && ! engine.isThreadRunning());
    cancelButton.setVisible (searching);
    cancelButton.setEnabled (searching);

    for (int i = 0; i < applyButtons.size(); ++i)
    {
        const auto shown = hasResults && i < static_cast<int> (shownResults.size());
        applyButtons[i]->setVisible (shown);
        applyButtons[i]->setEnabled (shown);
    }
}

void AnnealPanel::timerCallback()
{
    if (! searching)
    {
        // When done is first seen, the thread may still be on its way out and ANNEAL stays
        // disabled. A later tick enables it here.
        if (! engine.isThreadRunning())
            updateButtons();
        return;
    }

    if (! engine.done.load())
    {
        // While the search runs only the progress strip changes, so the rest of the panel is not
        // redrawn.
        repaint (progressBounds());
        return;
    }

    // The engine fills its results before it sets done, so this copy is complete.
    shownResults = engine.copyResults();
    hasResults = ! shownResults.empty();
    searching = false;
    setStatus (hasResults ? "Search complete / apply a candidate, then edit its sound" : "No complete candidates were produced.", false);
    updateButtons();
    resized();
    repaint();
}

// The timer runs only while the panel is visible. Hiding it, by the close button or by a click
// outside the box, ends the search, discards the results and makes an open chooser's answer out of
// date; the target is kept.
void AnnealPanel::visibilityChanged()
{
    if (isVisible())
    {
        startTimer (kTimerMs);
        updateButtons();
        return;
    }

    cancelSearch();
    stopTimer();
    ++chooserRequest;
    chooser.reset();
}

void AnnealPanel::mouseDown (const juce::MouseEvent& e)
{
    // Both positions are in the panel's own coordinates. A press on the dimmed area around the box
    // closes the panel.
    if (e.mods.isLeftButtonDown() && ! boxBounds().contains (e.getPosition()))
        setVisible (false);
}

bool AnnealPanel::isInterestedInFileDrag (const juce::StringArray& files)
{
    return files.size() == 1 && isSupportedAudio (files[0]);
}

void AnnealPanel::filesDropped (const juce::StringArray& files, int, int)
{
    // Tested again here, so an unsuitable list ends in a message instead of a load.
    if (isInterestedInFileDrag (files))
        loadTarget (files[0]);
    else
        showMessage ("Choose one supported audio file.");
}

//==============================================================================
int AnnealPanel::boxHeight() const noexcept
{
    // The idle box grows by 24 pixels for the progress strip and by 160 for the result rows.
    return hasResults ? 452 : searching ? 316 : 292;
}

juce::Rectangle<int> AnnealPanel::boxBounds() const
{
    // In a panel 1000 wide the box is 620 wide and starts at 190; in one 500 wide it is 440 wide
    // and starts at 30. The lower limit of 1 keeps a tiny panel from giving a negative size.
    const auto w = std::max (1, std::min (kBoxWidth, getWidth() - kBoxMargin));
    const auto h = std::max (1, std::min (boxHeight(), getHeight() - kBoxMargin));
    return { (getWidth() - w) / 2, (getHeight() - h) / 2, w, h };
}

juce::Rectangle<int> AnnealPanel::innerBounds() const
{
    const auto box = boxBounds();
    return { box.getX() + kInset, box.getY() + kInset, std::max (0, box.getWidth() - 2 * kInset), std::max (0, box.getHeight() - 2 * kInset) };
}

juce::Rectangle<int> AnnealPanel::progressBounds() const
{
    return rowAt (innerBounds(), 202, 10);
}

juce::Rectangle<int> AnnealPanel::resultsBounds() const
{
    const auto inner = innerBounds();
    // Starts just below the progress strip, which ends at 212, and leaves 31 pixels for the
    // footer. At the full height of 452 that makes 452 - 36 - 31 - 213 = 172, enough for four rows
    // of 42.
    return rowAt (inner, 213, inner.getHeight() - 31 - 213);
}

// Has to be called after searching or hasResults changes as well as after a real resize, because
// the height of the centred box depends on them.
void AnnealPanel::resized()
{
    auto row = rowAt (innerBounds(), 52, 28);
    // Taken first, so in a narrow box the close button keeps its width and the buttons on the left
    // shrink instead.
    closeButton.setBounds (takeRight (row, 74));
    takeRight (row, 6);
    openButton.setBounds (takeLeft (row, 118));
    takeLeft (row, 8);
    annealButton.setBounds (takeLeft (row, 92));
    takeLeft (row, 8);
    cancelButton.setBounds (takeLeft (row, 88));

    auto rows = resultsBounds();

    for (int k = 0; k < applyButtons.size(); ++k)
    {
        // Steps through the rows exactly as paint does, which keeps each APPLY button beside its
        // candidate. Rows that no longer fit get no height.
        auto line = rows.removeFromTop (std::min (kResultRow, rows.getHeight()));
        const auto width = std::min (82, line.getWidth());
        applyButtons[k]->setBounds (line.getRight() - width, line.getY() + 4, width, std::max (0, line.getHeight() - 8));
    }
}

void AnnealPanel::paint (juce::Graphics& g)
{
    using pavra3::glass::glassFont;
    using pavra3::glass::glassFontWithKerning;

    // Dims the whole panel first; everything after this is drawn on top.
    g.fillAll (juce::Colour (0x8c000000));

    const auto box = boxBounds();
    const auto boxF = box.toFloat();
    g.setColour (juce::Colour (0xff0b0d11).brighter (0.06f));
    g.fillRoundedRectangle (boxF, 10.0f);
    // The cast picks the withAlpha overload that takes 0 to 255; the float overload expects 0 to
    // 1.
    g.setColour (juce::Colours::white.withAlpha (static_cast<juce::uint8> (0x1a)));
    g.drawLine (boxF.getX() + 8.0f, boxF.getY() + 1.5f, boxF.getRight() - 8.0f, boxF.getY() + 1.5f, 1.0f);
    g.setColour (juce::Colours::black.withAlpha (static_cast<juce::uint8> (0x99)));
    g.drawRoundedRectangle (boxF, 10.0f, 1.0f);

    const auto inner = innerBounds();
    drawText (g, "ANNEAL", rowAt (inner, 0, 23), kText, glassFontWithKerning (16.0f, 0.18f, true));
    drawText (g, "Find editable patches with a related tone and envelope.", rowAt (inner, 23, 20), kQuiet, glassFont (12.5f, false));

    const auto zone = rowAt (inner, 88, 76);
    const auto zoneF = zone.toFloat();
    const auto hasTarget = targetName.isNotEmpty();
    g.setColour (juce::Colours::black.withAlpha (static_cast<juce::uint8> (0x3d)));
    g.fillRoundedRectangle (zoneF, 4.0f);
    // The outline is stronger once there is a target: 0.65 x 255 rounds to 166, against 89 without
    // one.
    g.setColour (kAccent.withMultipliedBrightness (0.58f).withAlpha (static_cast<juce::uint8> (juce::roundToInt ((hasTarget ? 0.65f : 0.35f) * 255.0f))));
    g.drawRoundedRectangle (zoneF, 4.0f, 1.0f);

    const auto content = zone.withTrimmedLeft (10).withTrimmedRight (10);

    if (hasTarget)
    {
        drawText (g, targetName, { content.getX(), zone.getY() + 5, content.getWidth(), std::min (22, zone.getHeight() - 10) }, kText, glassFont (13.0f, false));

        // Clears the name line, which ends 27 pixels below the top of the zone. In a full zone of
        // 76 the waveform gets 76 - 30 - 7 = 39 pixels.
        const auto top = static_cast<float> (zone.getY() + 30);
        const auto bottom = static_cast<float> (zone.getBottom() - 7);

        if (bottom > top && content.getWidth() > 0)
        {
            const auto area = juce::Rectangle<float> (static_cast<float> (content.getX()), top, static_cast<float> (content.getWidth()), bottom - top);
            g.setColour (kAccent.withAlpha (static_cast<juce::uint8> (0xbf)));
            // The transform acts on the path's points before they are stroked, so the lines stay
            // one pixel thick however far the unit square is stretched.
            g.strokePath (waveform, juce::PathStrokeType (1.0f),
                          juce::AffineTransform::scale (area.getWidth(), area.getHeight()).translated (area.getX(), area.getY()));
        }
    }
    else
    {
        const auto line = std::min (24, zone.getHeight() - 18);
        drawText (g, "Drop a sound here", { content.getX(), zone.getY() + 9, content.getWidth(), line }, kText, glassFont (13.0f, false),
                  juce::Justification::centred);
        drawText (g, "WAV / AIFF / FLAC / MP3 / OGG  /  up to four seconds", { content.getX(), zone.getBottom() - 9 - line, content.getWidth(), line },
                  kQuiet, glassFont (11.5f, false), juce::Justification::centred);
    }

    drawText (g, status, rowAt (inner, 169, 25), statusIsError ? kError : kQuiet, glassFont (12.0f, false));

    if (searching)
    {
        const auto strip = progressBounds().toFloat();
        g.setColour (juce::Colours::white.withAlpha (static_cast<juce::uint8> (0x14)));
        g.fillRoundedRectangle (strip, 3.0f);

        // The thread updates this value while paint runs, hence the atomic load. At 0.5 a strip
        // 584 wide is filled for 292 pixels.
        const auto done = strip.getWidth() * std::clamp (engine.progress.load(), 0.0f, 1.0f);

        if (done > 0.0f)
        {
            const auto part = strip.withWidth (done);
            // The gradient spans the filled part, not the whole strip, so the lightest colour sits
            // at the moving edge.
            g.setGradientFill (juce::ColourGradient (kDeep, part.getX(), 0.0f, kLight, part.getRight(), 0.0f, false));
            g.fillRoundedRectangle (part, 3.0f);
        }
    }

    if (hasResults && ! shownResults.empty())
    {
        auto rows = resultsBounds();

        for (size_t k = 0; k < shownResults.size(); ++k)
        {
            auto line = rows.removeFromTop (std::min (kResultRow, rows.getHeight()));
            const auto label = std::min (150, line.getWidth());
            const auto textArea = juce::Rectangle<int> (line.getX(), line.getY() + 4, label, std::max (0, line.getHeight() - 8));
            drawText (g, "CANDIDATE " + juce::String (k + 1), textArea, kText, glassFontWithKerning (12.0f, 0.12f, true));

            const auto match = shownResults[k].match;
            // The 90 pixels kept free hold the 82 wide APPLY button and a gap of 8.
            const auto matchArea = juce::Rectangle<int> (textArea.getRight(), textArea.getY(), std::max (0, line.getWidth() - label - 90), textArea.getHeight());
            // The cast drops the fraction, so 0.497 reads 49%. The colour moves from light towards
            // deep red as the match falls.
            drawText (g, juce::String (static_cast<int> (match * 100.0f)) + "% feature match", matchArea,
                      kLight.interpolatedWith (kDeep, std::clamp (1.0f - match, 0.0f, 1.0f)), glassFont (12.0f, false));
        }
    }

    // Anchored to the bottom of the inner area, so it moves with the box height.
    drawText (g, "Local analysis. Results approximate the sound; they are not exact copies.",
              { inner.getX(), inner.getBottom() - std::min (23, inner.getHeight()), inner.getWidth(), std::min (23, inner.getHeight()) },
              kQuiet.withAlpha (static_cast<juce::uint8> (0xd9)), glassFont (11.0f, false));
}
} // namespace tesk::ui
