/*
 * Exercises the road a sample file takes into an oscillator's slot, one layer at a time. The first
 * tests hand prepared samples straight to a bank and check the size budget, the next prepares
 * files without any page, and the rest load through a page. A page load reads on a worker, and its
 * result reaches the bank only once the message loop runs, so these tests pump the loop before
 * they look at the slot. Listeners on the processor count what the host is told. Sound comes from
 * WAV files written into a scratch folder just before use.
 */
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "engine/samples/SampleFileLoader.h"
#include "processor/TeskAudioProcessor.h"
#include "tests/support/GestureCounter.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WaitClock.h"
#include "tests/ui/frame/FrameFixture.h"
#include "ui/pages/SourcePage.h"

namespace
{
using tesk::ui::pages::SourcePage;
namespace source = tesk::ui::pages::source;

// Being 64 bits wide, it keeps sums such as 16 * kMiB + 1 exact to the byte. In 15 * kMiB / 2 the
// product comes first, which gives 7.5 MiB; 15 / 2 on its own would be cut to 7.
constexpr juce::int64 kMiB = 1048576;

// Writes a mono sine at 48 kHz and returns the file's full path. The default 4800 frames last a
// tenth of a second. A peak above 1 needs 32 bits, which JUCE writes as floating point; integer
// formats would clip it. Use a name once per test, because JUCE's file stream appends to a file
// that already exists.
juce::String writeWav (const juce::File& folder, const juce::String& name, float peak, int bits = 24, int frames = 4800)
{
    const auto file = folder.getChildFile (name);
    juce::AudioBuffer<float> audio (1, frames);
    for (int i = 0; i < frames; ++i)
        audio.setSample (0, i, peak * std::sin (static_cast<float> (i) * 0.0571f));
    juce::WavAudioFormat wav;
    // The writer owns the stream, and its destructor completes the WAV header. That happens as the
    // function returns, so the caller's path names a finished file.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 1, bits, {}, 0));
    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer (audio, 0, frames);
    return file.getFullPathName();
}

// Makes 64 silent mono frames, just enough for a slot to report a frame count other than zero.
// Each call builds a new object, so two slots or two fields do not share one.
tesk::SampleDataPtr tinyAudio()
{
    auto data = std::make_unique<tesk::SampleData>();
    data->audio.setSize (1, 64);
    data->audio.clear();
    return data;
}

// Installs directly in the bank and so goes round the budget check of installPrepared. The byte
// count is only declared: a slot can claim 12 MiB while it holds four characters of text, which
// keeps the budget cases small and quick.
void embedInto (tesk::SampleBank& bank, int slot, juce::int64 bytes, bool embedded = true)
{
    tesk::SampleSlot record;
    record.name = "held" + juce::String (slot) + ".wav";
    record.embedded = embedded;
    bank.install (slot, tinyAudio(), record, "AAAA", bytes);
}

// Builds what a successful preparation hands over, with both the file's audio and the embedded
// copy present, so installPrepared is free to choose either. The size it decides by is flacBytes,
// not the length of the text. The gain of 1.5 differs from the 1.0 of a linked slot and so shows
// which way the choice went.
source::PreparedSample preparedOf (int slot, juce::int64 flacBytes, const juce::String& note = {})
{
    source::PreparedSample p;
    p.slot = slot;
    p.note = note;
    p.record.name = "new.wav";
    p.record.status = note;
    p.fileAudio = tinyAudio();
    p.embeddedAudio = tinyAudio();
    p.base64 = "AAAA";
    p.flacBytes = flacBytes;
    p.gain = 1.5f;
    return p;
}

TEST (SampleInstall, EmbedsOnlyWithinTheBudgetTheOtherSlotsLeaveWhenItInstalls)
{
    // The two osc fields are bytes already held by slots 1 and 2, where 0 leaves the slot empty;
    // own is the size of the sample that then goes into slot 0.
    struct Case
    {
        const char* what;
        juce::int64 osc2, osc3;
        bool osc3Embedded;
        juce::int64 own;
        bool embeds;
    };
    // The budget is 16 MiB for all slots together. Beside 7 and 7.5 MiB there is room for 1.5 MiB,
    // so 3 * kMiB / 2 is embedded and one byte more is not. If the 7.5 MiB slot is merely linked,
    // the room grows to 9 MiB.
    const std::vector<Case> cases {
        { "fits beside 7 and 7.5 MiB", 7 * kMiB, 15 * kMiB / 2, true, 3 * kMiB / 2, true },
        { "one byte over beside 7 and 7.5 MiB", 7 * kMiB, 15 * kMiB / 2, true, 3 * kMiB / 2 + 1, false },
        { "a linked slot counts nothing", 7 * kMiB, 15 * kMiB / 2, false, 9 * kMiB, true },
        { "over beside a linked slot", 7 * kMiB, 15 * kMiB / 2, false, 9 * kMiB + 1, false },
        { "exactly the budget alone", 0, 0, false, 16 * kMiB, true },
        { "over the budget alone", 0, 0, false, 16 * kMiB + 1, false },
    };

    for (const auto& c : cases)
    {
        tesk::SampleBank bank;
        if (c.osc2 > 0)
            embedInto (bank, 1, c.osc2);
        if (c.osc3 > 0)
            embedInto (bank, 2, c.osc3, c.osc3Embedded);

        // Going over the budget is no failure: the install still returns true, and the sample is
        // kept as a linked one.
        ASSERT_TRUE (source::installPrepared (bank, preparedOf (0, c.own))) << c.what;
        const auto slot = bank.slotInfo (0);
        EXPECT_EQ (slot.embedded, c.embeds) << c.what;
        // A linked slot must report 0 bytes, or it would take room from the other slots at their
        // next install.
        EXPECT_EQ (bank.embeddedBytes[0], c.embeds ? c.own : 0) << c.what;
        EXPECT_FLOAT_EQ (slot.gain, c.embeds ? 1.5f : 1.0f) << c.what;
        EXPECT_EQ (slot.status, c.embeds ? juce::String() : juce::String (source::kLinkedSentence)) << c.what;
    }
}

// Slot 0 goes from 12 MiB to another 12 MiB. Counting the old bytes would make 24 and refuse to
// embed; leaving them out fits within 16. Slot 1 then asks for 5 MiB beside those 12, which makes
// 17, so it is linked, and its own note stays in front of the linked sentence.
TEST (SampleInstall, ReplacingAnEmbeddedSlotDoesNotCountItsOldBytesAndALinkedNoteKeepsItsText)
{
    tesk::SampleBank bank;
    embedInto (bank, 0, 12 * kMiB);
    ASSERT_TRUE (source::installPrepared (bank, preparedOf (0, 12 * kMiB)));
    EXPECT_TRUE (bank.slotInfo (0).embedded);

    ASSERT_TRUE (source::installPrepared (bank, preparedOf (1, 5 * kMiB, "shortened to 2097152 frames")));
    EXPECT_FALSE (bank.slotInfo (1).embedded);
    EXPECT_EQ (bank.slotInfo (1).status, juce::String ("shortened to 2097152 frames / ") + source::kLinkedSentence);
}

TEST (SampleInstall, ARefusedFileOnlyLeavesItsSentenceAndABadSlotChangesNothing)
{
    tesk::SampleBank bank;
    embedInto (bank, 0, kMiB);
    // Read after the first install, so that the differences below come from the refused installs
    // alone.
    const auto before = bank.changeCount.load();

    source::PreparedSample refused;
    refused.slot = 0;
    refused.error = "The file was not found.";
    // The error text alone marks the sample as refused. The slot keeps its audio, name and
    // embedding and takes over only the sentence as its status, which still counts as one change
    // of the bank.
    EXPECT_FALSE (source::installPrepared (bank, std::move (refused)));

    const auto slot = bank.slotInfo (0);
    EXPECT_EQ (slot.name, "held0.wav");
    EXPECT_EQ (slot.frames, 64);
    EXPECT_TRUE (slot.embedded);
    EXPECT_EQ (slot.status, "The file was not found.");
    EXPECT_EQ (bank.changeCount.load(), before + 1);

    // This sample carries no error, so it is the slot number 3 that is turned down. There is no
    // slot to write a status to, hence the counter stays where it was.
    EXPECT_FALSE (source::installPrepared (bank, preparedOf (3, 10)));
    EXPECT_EQ (bank.changeCount.load(), before + 1);
}

TEST (SamplePrepare, ReadsEncodesAndDecodesAgainAsTheSavedPatchWillRestore)
{
    const auto folder = tesk::test::makeScratchFolder ("prepare");

    // A float file louder than full scale comes back at its level through the encoder's scale.
    const auto loud = source::prepareSample (1, writeWav (folder, "left\\right.wav", 2.0f, 32), 0);
    ASSERT_TRUE (loud.error.isEmpty()) << loud.error;
    // The name holds a single backslash, an ordinary character in file names on Linux and macOS.
    // It has to come back whole, not cut there as if at a path separator.
    EXPECT_EQ (loud.record.name, "left\\right.wav");
    ASSERT_NE (loud.embeddedAudio, nullptr);
    // FLAC stores integers and cannot hold a level of 2.0, so the audio is scaled down for
    // encoding and the gain records the way back. The embedded audio checked next already has that
    // level restored.
    EXPECT_GT (loud.gain, 1.9f);
    EXPECT_NEAR (loud.embeddedAudio->audio.getMagnitude (0, 0, loud.embeddedAudio->frames()), 2.0f, 0.01f);
    juce::MemoryOutputStream decoded;
    ASSERT_TRUE (juce::Base64::convertFromBase64 (decoded, loud.base64));
    // The size held against the budget is that of the FLAC data, not of its Base64 text, which is
    // a third longer.
    EXPECT_EQ (static_cast<juce::int64> (decoded.getDataSize()), loud.flacBytes);

    // Nothing is decoded a second time for a sample that could not fit.
    const auto full = source::prepareSample (0, writeWav (folder, "quiet.wav", 0.5f), 16 * kMiB);
    // The file's own audio is still read, since a sample that cannot be embedded is played as a
    // linked one.
    ASSERT_NE (full.fileAudio, nullptr);
    EXPECT_EQ (full.embeddedAudio, nullptr);

    struct Refusal
    {
        juce::String path, sentence;
    };
    // The name ends in .wav but the content is plain words, so this refusal must come from reading
    // the file, not from its extension. The directory below likewise carries an audio file's name.
    folder.getChildFile ("notes.wav").replaceWithText ("not audio at all, only words");
    folder.getChildFile ("folder.wav").createDirectory();
    for (const auto& c : std::vector<Refusal> {
             { folder.getChildFile ("gone.wav").getFullPathName(), "The file was not found." },
             { folder.getChildFile ("notes.wav").getFullPathName(), "Use a WAV, AIFF or FLAC file." },
             { folder.getChildFile ("folder.wav").getFullPathName(), "That is not a regular audio file." },
             { writeWav (folder, "blip.wav", 0.5f, 24, 8), "The audio file is empty or too short." } })
    {
        // A refused file yields a sentence and no audio, and it is this sentence that
        // installPrepared puts into the slot's status.
        const auto r = source::prepareSample (0, c.path, 0);
        EXPECT_EQ (r.fileAudio, nullptr) << c.path;
        EXPECT_EQ (r.error, c.sentence) << c.path;
    }
}

//==============================================================================
struct HostNotes : juce::AudioProcessorListener
{
    // Listens for as long as it lives, so declare it after the processor; it then leaves the
    // listener list while the processor still exists. Where it is created in a test also decides
    // which changes it counts.
    explicit HostNotes (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostNotes() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& d) override
    {
        // Counts only notices that state outside the parameters has changed, which is how a new or
        // cleared sample reaches the host. The switch of the engine parameter does not add to it.
        stateChanges += d.nonParameterStateChanged ? 1 : 0;
    }

    juce::AudioProcessor& processor;
    int stateChanges = 0;
};

struct LoadRig
{
    LoadRig()
    {
        parent.setSize (1280, 860);
        parent.addAndMakeVisible (page);
        page.setBounds (0, 96, 1280, 624);
        page.setVisible (true);
    }

    // Pumps the message loop in slices of 5 ms until the load ends, for 20 seconds at the most,
    // and returns false if it is still running then. Sleeping instead would never finish, as the
    // result is installed from this loop.
    bool settle()
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;
        while (page.getLoader().isLoading() && juce::Time::getMillisecondCounter() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        // Delivers messages that were still queued when the loader stopped being busy, before the
        // test looks at the outcome.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        return ! page.getLoader().isLoading();
    }

    // Oscillators count from 1 here and slots from 0, so engine (1) goes with slotInfo (0). A
    // value of 2 is the Sample engine.
    float engine (int osc) const
    {
        return tesk::ui::parameterValue (processor.parameters, "osc" + juce::String (osc) + "Engine");
    }

    juce::String status()
    {
        juce::Colour colour;
        return page.sampleStatus (colour);
    }

    // The order of these members matters, as they are destroyed in reverse: the page goes first,
    // while the processor it refers to and the parent it sits in are still there.
    tesk::test::ArtScope art { false };
    juce::File folder { tesk::test::makeScratchFolder ("source") };
    juce::Component parent;
    TeskAudioProcessor processor;
    SourcePage page { processor };
};

TEST (SourcePageLoading, ReadsOnAWorkerThenInstallsSwitchesToSampleAndTellsTheHost)
{
    LoadRig rig;
    auto& engineParameter = *rig.processor.parameters.getParameter ("osc1Engine");
    tesk::test::GestureCounter gestures (rig.processor);
    HostNotes host (rig.processor);
    // The load has to switch the engine for the gesture counts below to mean anything, so it must
    // not start on Sample.
    ASSERT_EQ (rig.engine (1), 0.0f);

    rig.page.loadSample (writeWav (rig.folder, "tone.wav", 0.5f));
    // The loop has not run since the call, so the page still counts as loading and the slot is
    // still empty, however quick the worker was.
    EXPECT_TRUE (rig.page.getLoader().isLoading());
    EXPECT_EQ (rig.status(), juce::String::fromUTF8 ("Loading tone.wav\xe2\x80\xa6"));
    EXPECT_EQ (rig.processor.engine.sampleBank.slotInfo (0).frames, 0);

    ASSERT_TRUE (rig.settle());
    const auto slot = rig.processor.engine.sampleBank.slotInfo (0);
    EXPECT_EQ (slot.name, "tone.wav");
    EXPECT_TRUE (slot.embedded);
    EXPECT_EQ (rig.engine (1), 2.0f);
    // The engine switch must be one complete gesture, with its begin, its change and its end, so
    // that a host recording automation takes it as a single edit.
    EXPECT_EQ (gestures.of (engineParameter).begins, 1);
    EXPECT_EQ (gestures.of (engineParameter).ends, 1);
    EXPECT_EQ (gestures.of (engineParameter).changesOutsideGesture, 0);
    EXPECT_EQ (host.stateChanges, 1);
    juce::Colour colour;
    EXPECT_EQ (rig.page.sampleStatus (colour), "tone.wav");
    EXPECT_EQ (colour, juce::Colour (0xFFC4CAD3u));

    // Already on Sample: a second file changes no parameter.
    const auto changes = gestures.of (engineParameter).changes;
    rig.page.loadSample (writeWav (rig.folder, "other.wav", 0.3f));
    ASSERT_TRUE (rig.settle());
    EXPECT_EQ (rig.processor.engine.sampleBank.slotInfo (0).name, "other.wav");
    EXPECT_EQ (gestures.of (engineParameter).changes, changes);
    EXPECT_EQ (host.stateChanges, 2);
}

TEST (SourcePageLoading, AnEmbeddedSampleTravelsWithTheProjectAndPlaysExactlyWhatItRestores)
{
    LoadRig rig;
    const auto path = writeWav (rig.folder, "travel.wav", 1.5f, 32);
    rig.page.loadSample (path);
    ASSERT_TRUE (rig.settle());
    ASSERT_TRUE (rig.processor.engine.sampleBank.slotInfo (0).embedded);

    juce::MemoryBlock state;
    rig.processor.getStateInformation (state);
    // With the file gone, the restored processor can take the audio only from the saved state.
    ASSERT_TRUE (juce::File (path).deleteFile());

    TeskAudioProcessor restored;
    restored.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    const auto slot = restored.engine.sampleBank.slotInfo (0);
    EXPECT_FALSE (slot.missing);
    EXPECT_EQ (slot.name, "travel.wav");

    const auto* played = rig.processor.engine.sampleBank.sample (0);
    const auto* back = restored.engine.sampleBank.sample (0);
    ASSERT_NE (played, nullptr);
    ASSERT_NE (back, nullptr);
    // The loops below index both samples by the size of the playing one, so frames and channels
    // have to agree first.
    ASSERT_EQ (back->frames(), played->frames());
    ASSERT_EQ (back->channels(), played->channels());
    float worst = 0.0f;
    for (int c = 0; c < played->channels(); ++c)
        for (int i = 0; i < played->frames(); ++i)
            worst = std::max (worst, std::abs (back->audio.getSample (c, i) - played->audio.getSample (c, i)));
    // What plays now and what comes back are compared frame by frame to within a millionth. The
    // peak is compared with the 1.5 written to the file, and more loosely, within 0.01.
    EXPECT_LT (worst, 1.0e-6f);
    EXPECT_NEAR (played->audio.getMagnitude (0, 0, played->frames()), 1.5f, 0.01f);
}

TEST (SourcePageLoading, ARefusedFileKeepsThePlayingSampleAndTheEngine)
{
    LoadRig rig;
    rig.page.loadSample (writeWav (rig.folder, "keep.wav", 0.5f));
    ASSERT_TRUE (rig.settle());
    // The first load has switched the engine to Sample. Setting it back to 0 makes a wrong switch
    // by the refused load visible, and creating the listener afterwards starts its count at zero.
    rig.processor.parameters.getParameter ("osc1Engine")->setValueNotifyingHost (0.0f);
    HostNotes host (rig.processor);

    rig.page.loadSample (rig.folder.getChildFile ("missing.wav").getFullPathName());
    ASSERT_TRUE (rig.settle());
    const auto slot = rig.processor.engine.sampleBank.slotInfo (0);
    EXPECT_EQ (slot.name, "keep.wav");
    EXPECT_GT (slot.frames, 0);
    EXPECT_EQ (slot.status, "The file was not found.");
    EXPECT_EQ (rig.engine (1), 0.0f);
    EXPECT_EQ (host.stateChanges, 0);
}

TEST (SourcePageLoading, ASecondLoadReplacesTheOneRunningAndClosingDropsIt)
{
    LoadRig rig;
    // Relies on the tabs being the page's first child; the cast is dereferenced at once, so
    // another child in that place would crash the test.
    auto& tabs = *dynamic_cast<tesk::ui::obj::WordTabs*> (rig.page.getChildComponent (0));

    // Ten seconds of audio, a hundred times the length of the second file, so that this read is
    // still under way when the next one starts.
    rig.page.loadSample (writeWav (rig.folder, "first.wav", 0.5f, 24, 480000));
    tabs.select (1);
    rig.page.loadSample (writeWav (rig.folder, "second.wav", 0.5f));
    EXPECT_EQ (rig.page.getLoader().loadingSlot(), 1);
    ASSERT_TRUE (rig.settle());
    // Gives a result of the first load time to arrive late. Without this wait the empty slot 0
    // would prove little.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);

    EXPECT_EQ (rig.processor.engine.sampleBank.slotInfo (0).frames, 0);
    EXPECT_EQ (rig.processor.engine.sampleBank.slotInfo (1).name, "second.wav");

    // A page that goes while a file is read installs nothing afterwards.
    {
        SourcePage doomed (rig.processor);
        doomed.loadSample (writeWav (rig.folder, "late.wav", 0.5f));
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_EQ (rig.processor.engine.sampleBank.slotInfo (0).frames, 0);
}

// The longest file a slot takes, as stereo noise, which the encoder cannot shorten: reading,
// encoding and reading back take a good second.
juce::String writeLongNoise (const juce::File& folder)
{
    const auto file = folder.getChildFile ("long.wav");
    juce::AudioBuffer<float> audio (2, tesk::kMaxSampleFrames);
    // The fixed seed gives the same noise, and so the same encoding work, on each run. Subtracting
    // 0.5 centres the samples on zero.
    juce::Random random (91);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (c, i, random.nextFloat() - 0.5f);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 2, 24, {}, 0));
    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    return file.getFullPathName();
}

TEST (SourcePageLoading, ClosingDuringALongLoadReturnsAtOnceAndKeepsTheEarlierSample)
{
    LoadRig rig;
    rig.page.loadSample (writeWav (rig.folder, "keep.wav", 0.5f));
    ASSERT_TRUE (rig.settle());
    const auto kept = rig.processor.engine.sampleBank.slotInfo (0);
    // Written once and before any clock starts, as each of the four pages below reads the same
    // file.
    const auto path = writeLongNoise (rig.folder);
    HostNotes host (rig.processor);

    // AddressSanitizer makes each step between two checks several times slower; without the checks
    // a close waits for the whole load, seconds either way.
#if defined(__SANITIZE_ADDRESS__)
    constexpr double closeBoundMs = 1000.0;
#else
    constexpr double closeBoundMs = 200.0;
#endif

    // Closing at different moments of the load meets each of its steps.
    for (const int afterMs : { 5, 120, 400, 800 })
    {
        auto page = std::make_unique<SourcePage> (rig.processor);
        page->loadSample (path);
        // A sleep rather than a pumped loop: the worker goes on, but nothing can be installed
        // before the page is gone, however far the load has come.
        std::this_thread::sleep_for (std::chrono::milliseconds (afterMs));

        const tesk::test::WaitClock clock;
        // Only the destructor is timed. It has to stop a load that takes a good second in all, so
        // a close that waited for the end would miss the bound.
        page.reset();
        EXPECT_LT (clock.waitedMs(), closeBoundMs) << "closed after " << afterMs << " ms";
    }

    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    const auto slot = rig.processor.engine.sampleBank.slotInfo (0);
    EXPECT_EQ (slot.name, kept.name);
    EXPECT_EQ (slot.frames, kept.frames);
    EXPECT_EQ (slot.embedded, kept.embedded);
    EXPECT_EQ (host.stateChanges, 0);
}

TEST (SourcePageLoading, ClearTellsTheHostOnlyWhenThereWasASample)
{
    LoadRig rig;
    HostNotes host (rig.processor);
    // The call takes a normalised value, so 1.0 means the last choice, which reads back as 2, the
    // Sample engine.
    rig.processor.parameters.getParameter ("osc1Engine")->setValueNotifyingHost (1.0f);
    rig.page.refresh();

    rig.page.clearSample();
    EXPECT_EQ (host.stateChanges, 0);

    rig.page.loadSample (writeWav (rig.folder, "gone.wav", 0.5f));
    ASSERT_TRUE (rig.settle());
    rig.page.clearSample();
    // One notice for the load and one for the clear; the clear of the empty slot above added none.
    // Clearing also leaves the engine on Sample.
    EXPECT_EQ (host.stateChanges, 2);
    EXPECT_EQ (rig.status(), "No sample");
    EXPECT_EQ (rig.engine (1), 2.0f);

    // Clear while its slot is being read stops the read.
    rig.page.loadSample (writeWav (rig.folder, "again.wav", 0.5f));
    rig.page.clearSample();
    EXPECT_FALSE (rig.page.getLoader().isLoading());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_EQ (rig.processor.engine.sampleBank.slotInfo (0).frames, 0);
}

TEST (SourcePageLoading, TheClearWordActsOnALeftReleaseInsideIt)
{
    LoadRig rig;
    rig.processor.parameters.getParameter ("osc1Engine")->setValueNotifyingHost (1.0f);
    rig.page.refresh();
    rig.page.loadSample (writeWav (rig.folder, "word.wav", 0.5f));
    ASSERT_TRUE (rig.settle());

    auto& word = *rig.page.find (0, "Clear");
    ASSERT_TRUE (word.isVisible());
    // Sends the word a release without a press before it, with the position and modifiers given.
    // Empty modifiers serve as the plain left release.
    const auto release = [&word] (juce::Point<float> at, juce::ModifierKeys mods)
    {
        const auto t = juce::Time::getCurrentTime();
        word.mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f,
                                        0.0f, 0.0f, &word, &word, t, at, t, 1, false));
    };
    const auto inside = word.getLocalBounds().getCentre().toFloat();

    release (inside, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    // One full width to the right of the centre lies half a width outside the word. Neither this
    // release nor the right button's may clear the slot.
    release (inside.translated (static_cast<float> (word.getWidth()), 0.0f), {});
    EXPECT_GT (rig.processor.engine.sampleBank.slotInfo (0).frames, 0);

    release (inside, {});
    EXPECT_EQ (rig.processor.engine.sampleBank.slotInfo (0).frames, 0);
}

TEST (SourcePageLoading, TakesADragOfOneSampleFileOnly)
{
    LoadRig rig;
    struct Case
    {
        juce::StringArray files;
        bool wanted;
    };
    // The paths are mere names with no files behind them, so interest is decided by the count and
    // the extension, in upper or lower case.
    for (const auto& c : std::vector<Case> { { { "/a/one.wav" }, true },
                                             { { "/a/ONE.WAV" }, true },
                                             { { "/a/one.aif" }, true },
                                             { { "/a/one.aiff" }, true },
                                             { { "/a/one.flac" }, true },
                                             { { "/a/one.mp3" }, false },
                                             { { "/a/one.wav", "/a/two.wav" }, false },
                                             { {}, false } })
        EXPECT_EQ (rig.page.isInterestedInFileDrag (c.files), c.wanted) << c.files.joinIntoString (",");

    // A drop is checked again by itself, since this call reaches the page without the drag
    // question before it. Two files load nothing, not even the first.
    rig.page.filesDropped ({ writeWav (rig.folder, "a.wav", 0.5f), writeWav (rig.folder, "b.wav", 0.5f) }, 0, 0);
    EXPECT_FALSE (rig.page.getLoader().isLoading());
    rig.page.filesDropped ({ writeWav (rig.folder, "dropped.wav", 0.5f) }, 0, 0);
    ASSERT_TRUE (rig.settle());
    EXPECT_EQ (rig.processor.engine.sampleBank.slotInfo (0).name, "dropped.wav");
}
} // namespace
