/*
 * Tests the panel that takes a target sound, searches for patches near it and applies one to the
 * user's processor. PanelFixture gives each test its own scratch folder, processor and panel, and
 * the helpers write synthesised audio files that the tests load by path. The tests stand in for
 * the message loop: they call timerCallback to move a search on, and run the dispatch loop briefly
 * after a click. Two tests wait for a search to finish; the others cover loading, refusals,
 * layout, cancelling and drawing.
 */
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <thread>

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include "anneal/AnnealPanel.h"
#include "processor/TeskAudioProcessor.h"
#include "tests/anneal/TestNote.h"
#include "tests/support/ScratchFolder.h"
#include "tests/ui/ArtFixtures.h"
#include "ui/TeskLookAndFeel.h"

namespace
{
using tesk::ui::AnnealPanel;

// A tone with a quick attack and a slow fall, so that a search has something to aim at.
float toneSample (int i, double rate)
{
    // Time comes from the file's own rate, so the tone is 220 Hz in a file of any rate. After one
    // second the envelope has fallen from 0.6 to about 0.08.
    const auto t = static_cast<double> (i) / rate;
    return static_cast<float> (0.6 * std::exp (-2.0 * t) * std::sin (2.0 * M_PI * 220.0 * t));
}

juce::File writeBuffer (const juce::File& file, juce::AudioFormat& format, const juce::AudioBuffer<float>& buffer, double rate, int bits)
{
    // createOutputStream appends to a file that exists, so an old one has to go first.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), rate, static_cast<unsigned int> (buffer.getNumChannels()), bits, {}, 0));
    EXPECT_NE (writer, nullptr) << file.getFileName();
    if (writer == nullptr)
        return file;
    // The writer owns the stream once it has been created, so the unique_ptr lets go only now. Had
    // creation failed, the pointer would still hold the stream and delete it. The writer itself is
    // destroyed on return, which completes the file before the caller opens it.
    stream.release();
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    return file;
}

// Puts the same tone in each channel. A planted value replaces sample 10 of the first channel, and
// 0 means none; NaN compares unequal to 0, so it is planted too.
juce::File writeAudio (const juce::File& file, juce::AudioFormat& format, int channels, double rate, int samples,
                       int bits = 16, float planted = 0.0f)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, toneSample (i, rate));
    if (planted != 0.0f && samples > 10)
        buffer.setSample (0, 10, planted);

    return writeBuffer (file, format, buffer, rate, bits);
}

// The panel is built on user, so user has to stay declared before it: members are destroyed in
// reverse order, and the processor must outlive the panel.
struct PanelFixture : ::testing::Test
{
    juce::File folder = tesk::test::makeScratchFolder ("anneal");
    TeskAudioProcessor user;
    AnnealPanel panel { user };
    juce::WavAudioFormat wav;

    PanelFixture() { panel.setBounds (0, 0, 1280, 860); }

    juce::File wavFile (const juce::String& name, int channels, double rate, int samples, int bits = 16, float planted = 0.0f)
    {
        return writeAudio (folder.getChildFile (name), wav, channels, rate, samples, bits, planted);
    }

    // Plays the part of the panel's timer, which would not fire while this loop holds the thread.
    // It gives up after ten minutes without failing the test, so callers must check getHasResults
    // themselves.
    void waitForResults()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes (10);
        while (panel.isSearching() && std::chrono::steady_clock::now() < deadline)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
            panel.timerCallback();
        }
    }
};

TEST_F (PanelFixture, LoadsTargetsInEveryFormatAndSaysHowLong)
{
    EXPECT_EQ (panel.getStatus(), "Choose a short sound to begin.");
    EXPECT_EQ (panel.getDescription(), "Choose a short sound to begin.");
    EXPECT_FALSE (panel.getAnnealButton().isEnabled());

    // 110250 samples at 44100 Hz are 2.50 s.
    ASSERT_TRUE (panel.loadTarget (wavFile ("short.wav", 2, 44100.0, 110250).getFullPathName()));
    EXPECT_EQ (panel.getStatus(), "Target ready / 2.50 s");
    EXPECT_EQ (panel.getTargetName(), "short.wav");
    EXPECT_TRUE (panel.getAnnealButton().isEnabled());

    // Ten seconds of sound, 480000 / 48000, are cut to four: 4 x 48000 = 192000 samples.
    ASSERT_TRUE (panel.loadTarget (wavFile ("long.wav", 1, 48000.0, 480000).getFullPathName()));
    EXPECT_EQ (panel.getStatus(), "Target ready / 4.00 s / first four seconds");
    EXPECT_EQ (panel.getTargetLength(), 192000);

    // The length shown has to follow the file's rate: 9600 samples at 96000 Hz are 0.10 s, but
    // would be 0.20 s if counted at 48000.
    ASSERT_TRUE (panel.loadTarget (wavFile ("high.wav", 1, 96000.0, 9600).getFullPathName()));
    EXPECT_EQ (panel.getStatus(), "Target ready / 0.10 s");

    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    // The first pair is spelt out because it fixes the list's element type; the braced pairs after
    // it convert to that type.
    for (auto [format, name] : { std::pair<juce::AudioFormat*, const char*> { &aiff, "t.aiff" }, { &flac, "t.flac" }, { &ogg, "t.ogg" } })
    {
        const auto file = writeAudio (folder.getChildFile (name), *format, 2, 48000.0, 24000);
        EXPECT_TRUE (panel.loadTarget (file.getFullPathName())) << name << ": " << panel.getStatus();
        EXPECT_EQ (panel.getTargetName(), name);
    }

    // MP3 can be read but not written here; the encoder comes with the test dependencies.
    const auto source = wavFile ("for-mp3.wav", 1, 44100.0, 44100);
    const auto mp3 = folder.getChildFile ("t.mp3");
    const juce::File encoder ("/usr/bin/lame");
    // The skip comes after the other formats have been checked, so a machine without the encoder
    // leaves out only the MP3 part.
    if (! encoder.existsAsFile())
        GTEST_SKIP() << "lame is not installed";
    juce::ChildProcess lame;
    ASSERT_TRUE (lame.start (juce::StringArray { encoder.getFullPathName(), "--quiet", source.getFullPathName(), mp3.getFullPathName() }));
    ASSERT_TRUE (lame.waitForProcessToFinish (30000));
    EXPECT_TRUE (panel.loadTarget (mp3.getFullPathName())) << panel.getStatus();
    // Encoding to MP3 can pad the sound, so the one second of source may come back slightly
    // longer. The prefix accepts 1.00 to 1.09 s.
    EXPECT_TRUE (panel.getStatus().startsWith ("Target ready / 1.0")) << panel.getStatus();
}

// One good target is loaded first and stays through every refusal; its name and its 48000 samples
// are checked after each, so a failed load that replaced or cleared it would show.
TEST_F (PanelFixture, RefusalsNameTheProblemAndKeepTheTarget)
{
    ASSERT_TRUE (panel.loadTarget (wavFile ("good.wav", 1, 48000.0, 48000).getFullPathName()));
    const auto text = folder.getChildFile ("notes.wav");
    text.replaceWithText ("not audio at all");

    // Three channels, a rate above 384 kHz and no samples at all share one message. The NaN case
    // asks for 32 bits because the WAV writer stores floats at that depth; integer samples could
    // not carry a NaN.
    const struct
    {
        juce::File file;
        const char* message;
    } cases[] = {
        { wavFile ("three.wav", 3, 48000.0, 4800), "Use non-empty mono or stereo audio, 8-384 kHz." },
        { wavFile ("fast.wav", 1, 400000.0, 4800), "Use non-empty mono or stereo audio, 8-384 kHz." },
        { wavFile ("empty.wav", 1, 48000.0, 0), "Use non-empty mono or stereo audio, 8-384 kHz." },
        { wavFile ("nan.wav", 1, 48000.0, 4800, 32, std::numeric_limits<float>::quiet_NaN()), "The audio contains non-finite samples." },
        { text, "Could not read that audio file." },
        { folder.getChildFile ("missing.wav"), "Could not read that audio file." },
    };

    for (const auto& c : cases)
    {
        EXPECT_FALSE (panel.loadTarget (c.file.getFullPathName())) << c.file.getFileName();
        EXPECT_EQ (panel.getStatus(), c.message) << c.file.getFileName();
        EXPECT_TRUE (panel.isStatusError());
        EXPECT_EQ (panel.getDescription(), c.message);
        EXPECT_EQ (panel.getTargetName(), "good.wav");
        EXPECT_EQ (panel.getTargetLength(), 48000);
    }

    // Two files are turned away although each has a good extension, and the extension counts in
    // upper case too.
    EXPECT_FALSE (panel.isInterestedInFileDrag ({ "a.wav", "b.wav" }));
    EXPECT_FALSE (panel.isInterestedInFileDrag ({ "a.txt" }));
    EXPECT_TRUE (panel.isInterestedInFileDrag ({ "/x/A.WAV" }));
    // Calling filesDropped directly passes over the drag check, so the drop itself has to refuse
    // the file.
    panel.filesDropped ({ "a.txt" }, 0, 0);
    EXPECT_EQ (panel.getStatus(), "Choose one supported audio file.");
    EXPECT_EQ (panel.getTargetName(), "good.wav");
}

// Loading and measuring have separate limits: 4000 samples at 48000 Hz, about 0.083 s, load as a
// target, and only startSearch finds them too short. That message is not marked as an error,
// unlike a refused load, and the engine's thread must not have been started.
TEST_F (PanelFixture, ATargetTooShortToMeasureStartsNothing)
{
    ASSERT_TRUE (panel.loadTarget (wavFile ("tiny.wav", 1, 48000.0, 4000).getFullPathName()));
    EXPECT_EQ (panel.getStatus(), "Target ready / 0.08 s");

    panel.startSearch();
    EXPECT_EQ (panel.getStatus(), "The target could not be analyzed. Choose another sound.");
    EXPECT_FALSE (panel.isStatusError());
    EXPECT_FALSE (panel.isSearching());
    EXPECT_FALSE (panel.getEngine().isThreadRunning());
}

TEST_F (PanelFixture, LaysOutItsBoxRowsAndButtonsAtAnySize)
{
    // The box is centred in the fixture's 1280 x 860 panel: (1280 - 620) / 2 = 330 and (860 - 292)
    // / 2 = 284. The first three buttons start 18 in from its left edge with gaps of 8, and Close
    // ends 18 before its right edge, at 932 of 950.
    EXPECT_EQ (panel.boxBounds(), juce::Rectangle<int> (330, 284, 620, 292));
    EXPECT_EQ (panel.getOpenButton().getBounds(), juce::Rectangle<int> (348, 354, 118, 28));
    EXPECT_EQ (panel.getAnnealButton().getBounds(), juce::Rectangle<int> (474, 354, 92, 28));
    EXPECT_EQ (panel.getCancelButton().getBounds(), juce::Rectangle<int> (574, 354, 88, 28));
    EXPECT_EQ (panel.getCloseButton().getBounds(), juce::Rectangle<int> (858, 354, 74, 28));

    // Sizes smaller than the box's own margins and rows, down to nothing. The box keeps at least
    // one pixel each way; what lies inside it may shrink to zero but never below.
    for (const auto& [w, h] : { std::pair { 40, 40 }, std::pair { 0, 0 }, std::pair { 90, 100 } })
    {
        panel.setBounds (0, 0, w, h);
        EXPECT_GE (panel.boxBounds().getWidth(), 1);
        EXPECT_GE (panel.boxBounds().getHeight(), 1);
        for (auto* b : { &panel.getOpenButton(), &panel.getAnnealButton(), &panel.getCancelButton(), &panel.getCloseButton() })
        {
            EXPECT_GE (b->getWidth(), 0);
            EXPECT_GE (b->getHeight(), 0);
        }
        EXPECT_GE (panel.resultsBounds().getHeight(), 0);
        EXPECT_GE (panel.progressBounds().getHeight(), 0);
    }
}

TEST_F (PanelFixture, HidingOrCancellingASearchKeepsTheTarget)
{
    panel.setVisible (true);
    ASSERT_TRUE (panel.loadTarget (wavFile ("t.wav", 1, 48000.0, 48000).getFullPathName()));

    // Cancels by the call first, then by hiding the panel. The target is loaded once, before the
    // loop, so the second round can start only if the first kept it.
    for (const bool hide : { false, true })
    {
        panel.setVisible (true);
        panel.startSearch();
        ASSERT_TRUE (panel.isSearching());
        EXPECT_EQ (panel.getStatus(), "Searching toward the target's tone and envelope...");
        // The box is taller during a search than the 292 it has at rest.
        EXPECT_EQ (panel.boxBounds().getHeight(), 316);
        EXPECT_TRUE (panel.getCancelButton().isVisible());
        EXPECT_FALSE (panel.getAnnealButton().isEnabled());

        // No timer tick or message runs between the call and the checks below, so the call alone
        // must stop the search and restore the status and buttons, all within 250 ms.
        const auto asked = std::chrono::steady_clock::now();
        if (hide)
            panel.setVisible (false);
        else
            panel.cancelSearch();
        EXPECT_LT (std::chrono::steady_clock::now() - asked, std::chrono::milliseconds (250));

        EXPECT_EQ (panel.getStatus(), "Search cancelled / target retained");
        EXPECT_FALSE (panel.isSearching());
        EXPECT_FALSE (panel.getHasResults());
        EXPECT_EQ (panel.getTargetName(), "t.wav");
        EXPECT_TRUE (panel.getAnnealButton().isEnabled());
    }
}

// The whole road: a target, a search to the end, four candidates, APPLY on the user's patch.
TEST_F (PanelFixture, ASearchEndsInFourCandidatesThatApplyToTheUsersPatch)
{
    panel.setVisible (true);
    ASSERT_TRUE (panel.loadTarget (wavFile ("pluck.wav", 1, 48000.0, 36000).getFullPathName()));

    // A live patch with more switched on than the search renders: filter 2, oscillator 3, reverb.
    for (const auto* id : { "flt2On", "osc3On", "fxRevOn" })
        user.parameters.getParameter (id)->setValueNotifyingHost (1.0f);

    // Snapshot of the user's parameter values by ID, taken before and after the search to show
    // that it changed none of them.
    const auto values = [this]
    {
        std::map<juce::String, float> v;
        for (auto* parameter : user.getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
                v[withId->getParameterID()] = parameter->getValue();
        return v;
    };
    const auto before = values();

    panel.startSearch();
    waitForResults();
    EXPECT_EQ (values(), before); // the search renders on its own processor alone

    ASSERT_TRUE (panel.getHasResults());
    EXPECT_EQ (panel.getStatus(), "Search complete / apply a candidate, then edit its sound");
    EXPECT_EQ (panel.boxBounds().getHeight(), 452);
    ASSERT_EQ (panel.getShownResults().size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (panel.getApplyButton (i).isVisible());

    juce::File (TESK_TEST_ARTEFACTS_DIR).createDirectory();
    tesk::test::writePng (juce::File (TESK_TEST_ARTEFACTS_DIR).getChildFile ("anneal_panel_results.png"),
                          panel.createComponentSnapshot (panel.getLocalBounds()));

    // APPLY makes the candidate the whole patch, as the search had it: the extras go.
    for (const int row : { 0, 2 })
    {
        // triggerClick only posts a message, so the click takes effect once the dispatch loop has
        // run.
        panel.getApplyButton (row).triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

        // The reference is a new processor given the same candidate. The user's processor still
        // holds the three extras at row 0, and row 0's patch at row 2, so anything left from
        // before makes the two differ. Names count from one: row 2 becomes "Anneal 3".
        TeskAudioProcessor expected;
        tesk::anneal::applyCandidate (expected, panel.getShownResults()[static_cast<size_t> (row)].values);

        SCOPED_TRACE (row);
        tesk::test::expectSameParameters (user, expected);
        EXPECT_EQ (user.parameters.state.getProperty ("patchName").toString(), "Anneal " + juce::String (row + 1));
    }

    // Applying leaves the results in place, so another candidate can still be tried.
    EXPECT_TRUE (panel.getHasResults());
}

// What APPLY gives is what the search measured: a target rendered from a patch of no template, a
// short search, and its best candidate applied over the first patch and the player's own edits.
TEST_F (PanelFixture, ApplyGivesTheSoundTheSearchMeasured)
{
    // Genes not set below stay at 0.6.
    std::vector<float> known (tesk::anneal::kGeneCount, 0.6f);
    known[0] = 0.5f;   // osc1Engine: Analog
    known[9] = 0.0f;   // osc2On: off
    known[21] = 0.5f;  // flt1Cutoff
    known[28] = 0.0f;  // env1Attack
    known[29] = 0.3f;  // env1Decay
    known[30] = 0.1f;  // env1Sustain
    const auto note = tesk::test::renderCandidateNote (known);
    juce::AudioBuffer<float> target (1, static_cast<int> (note.size()));
    target.copyFrom (0, 0, note.data(), target.getNumSamples());

    panel.setVisible (true);
    // The note reaches the panel through a file, as a player's sound would. Later scores use the
    // target the engine measured from that file, so rounding to 24 bits affects both sides alike.
    ASSERT_TRUE (panel.loadTarget (writeBuffer (folder.getChildFile ("known.wav"), wav, target, 48000.0, 24).getFullPathName()));

    user.initialisePatchSlots();
    ASSERT_EQ (user.parameters.state.getProperty ("patchName").toString(), "Slow Pour");
    // Switches and a modulation route that the candidate must not inherit; the switches are
    // checked to be off again after APPLY.
    for (const auto* id : { "osc3On", "flt2On", "drvOn", "fxRevOn", "fxDlyOn" })
        user.parameters.getParameter (id)->setValueNotifyingHost (1.0f);
    user.setModRoute (0, "lfo1", "flt1Cutoff", 0.0f, true);
    // The user's processor gets the rate and block size of the search's own renders, so that the
    // live note below can be compared with them.
    user.prepareToPlay (tesk::anneal::kCandidateSampleRate, tesk::anneal::kCandidateBlock);

    // Set before the search starts. Two generations are enough, because the test asks whether the
    // score and the sound agree, not whether the match is close.
    panel.getEngine().generations = 2;
    panel.startSearch();
    waitForResults();
    ASSERT_TRUE (panel.getHasResults());
    const auto best = panel.getShownResults().front();

    panel.getApplyButton (0).triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (user.parameters.state.getProperty ("patchName").toString(), "Anneal 1");
    for (const auto* id : { "osc3On", "flt2On", "drvOn", "fxRevOn", "fxDlyOn" })
        EXPECT_EQ (user.parameters.getParameter (id)->getValue(), 0.0f) << id;

    // A separate engine with its own processor measures the winning genes again. The score must be
    // exactly equal, since it may depend on nothing but the genes.
    tesk::anneal::AnnealEngine measuring;
    measuring.processor = tesk::anneal::makeSearchProcessor();
    const auto candidate = measuring.measure (best.values);
    EXPECT_EQ (tesk::anneal::scoreFeatures (panel.getEngine().target, candidate), best.score);

    // Now the user's own processor plays the note, after all the edits above, so anything APPLY
    // failed to undo would be heard here. This path is held to small tolerances, not to equality,
    // and the level is compared on the samples themselves, to within half a decibel.
    const auto live = tesk::test::renderLiveNote (user);
    tesk::test::expectSameFeatures (tesk::test::measureNote (live), candidate);
    EXPECT_NEAR (tesk::anneal::scoreFeatures (panel.getEngine().target, tesk::test::measureNote (live)), best.score, 1.0e-4f);
    EXPECT_NEAR (tesk::test::levelDifferenceDb (live, tesk::test::renderCandidateNote (best.values)), 0.0, 0.5);
}

TEST_F (PanelFixture, TheAnnealKeyLooksDisabledUntilThereIsATarget)
{
    tesk::ui::TeskLookAndFeel look;
    panel.setLookAndFeel (&look);
    // Takes the brightest pixel of a key, on a scale from 0 to 1. The key's bounds are relative to
    // its parent, so this works for direct children of the panel.
    const auto brightest = [this] (juce::Component& key)
    {
        const auto image = panel.createComponentSnapshot (key.getBounds(), true, 1.0f);
        float most = 0.0f;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                most = std::max (most, image.getPixelAt (x, y).getBrightness());
        return most;
    };

    ASSERT_FALSE (panel.getAnnealButton().isEnabled());
    // Measured against the Open key, not a fixed figure, so a change of palette does not break the
    // test. If Open reaches 0.9, the disabled key must stay below 0.6.
    EXPECT_LT (brightest (panel.getAnnealButton()), brightest (panel.getOpenButton()) - 0.3f);
    tesk::test::writePng (juce::File (TESK_TEST_ARTEFACTS_DIR).getChildFile ("anneal_panel_keys.png"),
                          panel.createComponentSnapshot (panel.getLocalBounds()));

    ASSERT_TRUE (panel.loadTarget (wavFile ("bell.wav", 1, 48000.0, 48000).getFullPathName()));
    ASSERT_TRUE (panel.getAnnealButton().isEnabled());
    EXPECT_NEAR (brightest (panel.getAnnealButton()), brightest (panel.getOpenButton()), 0.05f);
    // The look is a local, while the panel belongs to the fixture and lives on after this body, so
    // it must let go of the look before the look is destroyed.
    panel.setLookAndFeel (nullptr);
}

// Saves pictures of the panel when empty, with a target and after a refused load. They are not
// compared with a reference here; the checks cover only the load and the error state.
TEST_F (PanelFixture, DrawsEachState)
{
    const juce::File artefacts (TESK_TEST_ARTEFACTS_DIR);
    artefacts.createDirectory();
    tesk::test::writePng (artefacts.getChildFile ("anneal_panel_empty.png"), panel.createComponentSnapshot (panel.getLocalBounds()));

    ASSERT_TRUE (panel.loadTarget (wavFile ("Glass Bell.wav", 2, 48000.0, 96000).getFullPathName()));
    tesk::test::writePng (artefacts.getChildFile ("anneal_panel_target.png"), panel.createComponentSnapshot (panel.getLocalBounds()));

    // The missing file is tried while a good target is loaded, so the picture shows the error
    // together with the target it kept.
    panel.loadTarget (folder.getChildFile ("missing.wav").getFullPathName());
    tesk::test::writePng (artefacts.getChildFile ("anneal_panel_error.png"), panel.createComponentSnapshot (panel.getLocalBounds()));
    EXPECT_TRUE (panel.isStatusError());
}
} // namespace
