/*
 * Drives whole editors over a live processor and checks what their performance controls, patch
 * title, Library mark, controller sheet, key glow, meters and options menu show after a change. A
 * test typically sets parameters or state on the rig's processor, calls the editor's refresh, step
 * or frame method directly, then reads the controls back, so that little rests on timers. The
 * frame tests write voice snapshots into the engine's monitor in place of running audio. Tests
 * that need key art or an X display skip without it.
 */
#include <gtest/gtest.h>

#include "processor/presets/ExpansionRegistry.h"
#include "processor/presets/FactoryBank.h"
#include "processor/presets/UserPresets.h"
#include "tests/processor/presets/PackFixtures.h"
#include "tests/ui/ArtFixtures.h"
#include "tests/ui/shell/EditorFixture.h"
#include "ui/frame/KeyBed.h"
#include "ui/frame/Layout.h"
#include "ui/library/UserPresetSave.h"
#include "ui/obj/KnobA.h"
#include "ui/obj/SlideSelector.h"
#include "ui/obj/SwitchKey.h"
#include "ui/shell/GlideText.h"

// The controls the editor makes for the sill, the macro row and the out cheek, the patch title
// and stepping through the sounds.
namespace
{
using tesk::test::ArtScope;
using tesk::test::EditorRig;
using tesk::test::keyOf;

// Spelled as UTF-8 bytes and decoded explicitly, because juce::String takes a plain char literal
// as ASCII.
const juce::String dot = juce::String::fromUTF8 (" \xc2\xb7 ");

// Reads in the parameter's own units, so that a Glide of 180 ms compares as 0.18 and not as a
// slider position.
float valueOf (TeskAudioProcessor& p, const char* id)
{
    return tesk::ui::parameterValue (p.parameters, id);
}

// Takes the value in the parameter's own units. The ID has to be one the processor registers.
void setValue (TeskAudioProcessor& p, const char* id, float value)
{
    // The host side of a parameter speaks 0 to 1, so the value is normalised first; reading it
    // back can therefore differ by a rounding error, which the tests allow for.
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// A state without the property also reads as "Init", so this alone can't tell a missing name from
// a stored one.
juce::String patchName (TeskAudioProcessor& p)
{
    return p.parameters.state.getProperty ("patchName", "Init").toString();
}

TEST (GlideText, TakesMillisecondsSecondsAndOffAndRefusesWhatIsNotATime)
{
    // An empty optional means the text is refused, which is not the same as 0, the value for Glide
    // off.
    struct Case { const char* typed; std::optional<float> seconds; };
    // A bare number up to 5 counts as seconds and a larger one as milliseconds: "5" is 5 s, but
    // "5.5" is 0.0055 s. Five seconds is the ceiling in either unit, so "5000" passes while "5001"
    // and "6 s" are refused. Signs, exponents and a second unit are refused too.
    const Case cases[] {
        { "1.5", 1.5f }, { "1500", 1.5f }, { "7", 0.007f }, { "5", 5.0f }, { "5.5", 0.0055f }, { "5000", 5.0f },
        { "250 ms", 0.25f }, { "300ms", 0.3f }, { "1.2 s", 1.2f }, { "2s", 2.0f }, { " 2 S ", 2.0f }, { ".5", 0.5f },
        { "off", 0.0f }, { "OFF", 0.0f }, { "0", 0.0f },
        { "6 s", std::nullopt }, { "5001", std::nullopt }, { "-1", std::nullopt }, { "1e3", std::nullopt },
        { "abc12", std::nullopt }, { "12abc", std::nullopt }, { "1.2.3", std::nullopt }, { "", std::nullopt },
        { "ms", std::nullopt }, { ".", std::nullopt }, { "1 s ms", std::nullopt }, { "+2", std::nullopt },
    };

    for (const auto& c : cases)
    {
        const auto parsed = tesk::ui::parseGlideTime (c.typed);
        // An ASSERT, since the value is dereferenced below and a refused text has none.
        ASSERT_EQ (parsed.has_value(), c.seconds.has_value()) << '"' << c.typed << '"';
        if (c.seconds)
        {
            EXPECT_NEAR (*parsed, *c.seconds, 1.0e-6f) << '"' << c.typed << '"';
        }
    }
}

TEST (EditorPerformance, ControlsSitInTheirRectanglesWithTheirTipsAndCaptions)
{
    // Declared before the rig, so that it holds while the editor is built and until it has been
    // destroyed.
    const ArtScope art (false);
    EditorRig rig;
    auto& e = *rig;
    const auto& l = tesk::ui::frame::layout();

    auto* glide = e.getGlideKnob();
    auto* out = e.getOutKnob();
    auto* mode = e.getVoiceModeSelector();
    auto* chord = e.getChordGlideKey();
    auto* clean = e.getCleanLegatoKey();
    // All five are dereferenced below, so a missing one has to end the test here.
    ASSERT_TRUE (glide && out && mode && chord && clean);

    // Each knob's bounds are the smallest rectangle around its art, its value and its caption, so
    // all three belong to one control.
    EXPECT_EQ (glide->designBounds, l.glideGroove.getUnion (l.glideValue).getUnion (l.glideCaption));
    EXPECT_EQ (out->designBounds, l.outKnob.getUnion (l.outValue).getUnion (l.outCaption));
    EXPECT_EQ (out->getSpec().valueRect, l.outValue);
    // Keys and the selector take their art's margins around the table's rectangles.
    EXPECT_TRUE (mode->area.contains (l.voiceModeSelector));
    EXPECT_TRUE (chord->area.contains (l.chordGlideKey));
    EXPECT_TRUE (clean->area.contains (l.cleanLegatoKey));
    // The four knobs stand edge to edge: the first starts at x 648 and the last at 648 + 3 * 152 =
    // 1104, ending at 1256 within the 1280 base width.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (e.getMacroKnobs()[static_cast<size_t> (i)]->designBounds, juce::Rectangle<int> (648 + 152 * i, 564, 152, 136)) << i;

    EXPECT_TRUE (glide->getSpec().tooltip.startsWith ("Glide\nHow long a note takes"));
    // The literal is split after the minus sign because a hex escape takes every hex digit that
    // follows: "\x9260" would be read as one escape.
    EXPECT_EQ (out->getSpec().tooltip, juce::String::fromUTF8 ("Out\nTesk's master output, \xe2\x88\x92" "60 to +12 dB. Wheel steps 0.5 dB; double-click for 0 dB."));
    EXPECT_TRUE (chord->getTooltip().startsWith ("Chord Glide\nIn Poly,"));
    EXPECT_TRUE (clean->getTooltip().startsWith ("Clean Legato\nA sounding voice"));
    EXPECT_EQ (e.getMacroKnobs()[2]->getSpec().tooltip.upToFirstOccurrenceOf ("\n", false, false), "Macro 3");

    // The Init patch: Glide off, both keys off, no macro routed.
    EXPECT_EQ (glide->typedText (0.0f), "Off");
    EXPECT_EQ (chord->getCaption(), juce::String::fromUTF8 ("Off \xc2\xb7 Poly only"));
    EXPECT_EQ (clean->getCaption(), "Off");
    // Unrouted macros wear the Library's unassigned look, not a faded knob.
    for (auto* knob : e.getMacroKnobs())
    {
        // The text ignores the value passed in: halfway up still reads as unassigned while nothing
        // is routed.
        EXPECT_EQ (knob->typedText (0.5f), "Not assigned");
        EXPECT_TRUE (knob->inert);
        // Inert is a state of its own: the knob stays active and fully opaque.
        EXPECT_TRUE (knob->isActive());
        EXPECT_EQ (knob->getAlpha(), 1.0f);
    }
    auto& library = e.getLibrary();
    // The Library holds its own four macro knobs; they are brought up to date before the two sets
    // are compared.
    library.refreshMacroKnobs();
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (e.getMacroKnobs()[i]->inert, library.macroKnobs[i]->inert) << i;

    // Chord Glide under each voice mode, and Clean Legato on.
    struct Case { float mode; const char* caption; bool dimmed; };
    // A Glide time is set before Chord Glide goes on, so the captions below are read with both in
    // effect.
    setValue (rig.processor, "glideTime", 0.3f);
    setValue (rig.processor, "polyGlide", 1.0f);
    setValue (rig.processor, "monoClean", 1.0f);
    // Poly comes last, so the caption and the dimming also have to recover after the two modes
    // that don't suit the key.
    for (const auto& c : { Case { 1.0f, "Needs Poly", true }, Case { 2.0f, "Needs Poly", true },
                           Case { 0.0f, "On \xc2\xb7 Poly", false } })
    {
        setValue (rig.processor, "voiceMode", c.mode);
        // Gives callbacks queued by the mode change 20 ms to run. The captions are then refreshed
        // by a direct call, so the check doesn't wait for a timer.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        e.refreshPerformanceCaptions();
        EXPECT_EQ (chord->getCaption(), juce::String::fromUTF8 (c.caption)) << c.mode;
        EXPECT_EQ (chord->isDimmed(), c.dimmed) << c.mode;
    }
    EXPECT_EQ (clean->getCaption(), juce::String::fromUTF8 ("On \xc2\xb7 no clicks"));
}

TEST (EditorPerformance, ChordGlideOnWithGlideOffSetsAGlideInTheSameUndoStep)
{
    const ArtScope art (false);
    EditorRig rig;
    auto& p = rig.processor;
    auto* chord = rig->getChordGlideKey();
    ASSERT_NE (chord, nullptr);

    // The tree takes parameter values on its own timer; copying the state hands them over now.
    const auto settle = [&p] { p.parameters.copyState(); };
    // Values still pending from construction go into the tree before the history is cleared;
    // arriving later, they would show up as undo steps of their own.
    settle();
    p.undoManager.clearUndoHistory();
    chord->toggle();
    // Both changes have to reach the tree before the undo, or there would be nothing there yet to
    // take back.
    settle();
    EXPECT_EQ (valueOf (p, "polyGlide"), 1.0f);
    // Glide was off, so the key supplied 0.18 s itself.
    EXPECT_NEAR (valueOf (p, "glideTime"), 0.18f, 1.0e-4f);
    EXPECT_EQ (p.undoManager.getUndoDescription(), "Chord Glide on");

    EXPECT_FALSE (p.undoManager.canRedo());
    p.undoManager.undo();
    EXPECT_FALSE (p.undoManager.canUndo()) << "one step holds both changes";
    EXPECT_EQ (valueOf (p, "polyGlide"), 0.0f);
    EXPECT_EQ (valueOf (p, "glideTime"), 0.0f);

    // With a Glide time already set, the key only switches itself.
    setValue (p, "glideTime", 0.3f);
    // The undo left the key off, so this toggle switches it on again, this time with 0.3 s to
    // leave alone.
    chord->toggle();
    EXPECT_EQ (valueOf (p, "polyGlide"), 1.0f);
    EXPECT_NEAR (valueOf (p, "glideTime"), 0.3f, 1.0e-4f);

    // Switching off never touches the Glide time.
    setValue (p, "glideTime", 0.0f);
    // The key is on here, so this switches it off. Glide is at 0, the very value that switching on
    // would have replaced with 0.18.
    chord->toggle();
    EXPECT_EQ (valueOf (p, "polyGlide"), 0.0f);
    EXPECT_EQ (valueOf (p, "glideTime"), 0.0f);
}

TEST (EditorPerformance, StepsWrapBothWaysAndASoundOutsideTheListStepsToAnEnd)
{
    const ArtScope art (false);
    EditorRig rig;
    auto& e = *rig;
    auto& p = rig.processor;

    // A user preset, so that the list ends with a file rather than an element.
    p.parameters.state.setProperty ("patchName", "Init", nullptr);
    // Saved before the list is collected, so that the list includes it.
    const auto saved = tesk::ui::library::saveUserPreset (p, "Zz Mine", 0);
    ASSERT_FALSE (saved.failed) << saved.message;
    // Back to Init, which is not in the list, so the first step below starts from outside it.
    p.loadInitPatch();

    const auto list = tesk::collectAllPresets();
    // At least three entries keep the first, the second and the last apart; with fewer, a wrong
    // step could land on the right name.
    ASSERT_GT (list.size(), 2u);
    const auto& first = list.front();
    const auto& last = list.back();
    ASSERT_EQ (last.name, "Zz Mine");
    // An entry without a preset element is one loaded from its file, so the wrap below goes
    // through that path as well.
    ASSERT_EQ (last.preset, nullptr);

    EXPECT_EQ (patchName (p), "Init");
    // From outside the list, a step forward lands on the first sound; the same start with '[' at
    // the end of the test lands on the last.
    EXPECT_TRUE (e.keyPressed (keyOf (']')));
    EXPECT_EQ (patchName (p), first.name);
    EXPECT_EQ (e.getFrame().header.title.getSoundName(), first.name);

    e.stepPreset (-1);
    EXPECT_EQ (patchName (p), last.name) << "the first sound steps back to the last";
    EXPECT_EQ (e.getFrame().header.title.getPackLine(), "User");

    e.stepPreset (1);
    EXPECT_EQ (patchName (p), first.name) << "the last sound steps on to the first";
    e.stepPreset (1);
    EXPECT_EQ (patchName (p), list[1].name);

    p.loadInitPatch();
    EXPECT_TRUE (e.keyPressed (keyOf ('[')));
    EXPECT_EQ (patchName (p), last.name);
}

TEST (EditorPerformance, StepsWithTheLibraryOpenMarkTheNewSoundsRow)
{
    const ArtScope art (false);
    EditorRig rig;
    auto& e = *rig;
    auto& library = e.getLibrary();
    e.openLibrary();
    ASSERT_TRUE (library.isVisible());
    // The widest shelf, so that the steps below land on sounds that have a row. The filter is set
    // directly and only takes effect with the refresh.
    library.filter.shelf = tesk::ui::library::SoundFilter::allSounds;
    library.refresh (true);
    const auto marked = [&] { return library.soundAtRow (library.getSelectedRow()); };
    // Checked before the comparison, because two null pointers would compare equal and pass
    // without any mark.
    ASSERT_NE (library.currentSound(), nullptr);
    ASSERT_EQ (marked(), library.currentSound());

    // The keys and the rocker both move the mark with the sound.
    const std::function<void()> steps[] { [&] { EXPECT_TRUE (e.keyPressed (keyOf (']'))); },
                                          [&] { EXPECT_TRUE (e.keyPressed (keyOf ('['))); },
                                          [&] { e.getFrame().header.rocker.onStep (1); },
                                          [&] { e.getFrame().header.rocker.onStep (1); } };
    for (const auto& step : steps)
    {
        const auto before = patchName (rig.processor);
        step();
        // The sound must really have changed, or a mark that stayed put would pass.
        ASSERT_NE (patchName (rig.processor), before);
        ASSERT_NE (library.currentSound(), nullptr);
        EXPECT_EQ (marked(), library.currentSound()) << patchName (rig.processor);
    }

    // A sound the shown rows do not hold leaves no row marked.
    library.filter.shelf = tesk::ui::library::SoundFilter::featured;
    library.refresh (true);
    bool hidden = false;
    // Steps until a sound off the featured shelf turns up, giving up after 40; the ASSERT after
    // the loop catches a search that found none.
    for (int i = 0; i < 40 && ! hidden; ++i)
    {
        e.stepPreset (1);
        hidden = library.currentSound() == nullptr || library.currentSound()->featuredOrder < 0;
    }
    ASSERT_TRUE (hidden);
    EXPECT_EQ (marked(), nullptr);
}

TEST (EditorPerformance, TheTitlesSecondLineNamesTheTypeAndWhereTheSoundComesFrom)
{
    const ArtScope art (false);
    EditorRig rig;
    auto& e = *rig;
    auto& state = rig.processor.parameters.state;
    const auto& title = e.getFrame().header.title;

    // The cases expect the factory sound of this name, so its absence is reported here and not as
    // a wrong title.
    const auto* slowPour = tesk::findPresetNamed (tesk::factorySounds(), "Slow Pour");
    ASSERT_NE (slowPour, nullptr);

    // A pack that also holds a "Slow Pour".
    const auto folder = tesk::ui::expansionFolders().front();
    // The pack shares the sound's name but has a different tag, so the title line shows which of
    // the two was found.
    tesk::test::writeText (folder.getChildFile ("drift.xml"),
                           tesk::test::packXml ("drift", "Drift Works", "1.2",
                                                tesk::test::presetXml ("Slow Pour", "presetTag=\"Bass\"")));
    // The file counts only once the registry has scanned the folder again.
    tesk::ui::ExpansionRegistry::instance().rescan();

    struct Case { const char* name; const char* pack; juce::String line; };
    // The same name goes from factory to pack and back, so the line has to follow the pack
    // property and not the name alone. A name that is found nowhere reads "Sound", even with a
    // pack that exists.
    const Case cases[] {
        { "Init", "", "Default sound" },
        { "Slow Pour", "", "Pad" + dot + "Factory" },
        { "Slow Pour", "drift", "Bass" + dot + "Drift Works 1.2" },
        { "Slow Pour", "", "Pad" + dot + "Factory" },
        { "Nowhere", "", "Sound" },
        { "Nowhere", "drift", "Sound" },
        { "Init", "", "Default sound" },
    };

    for (const auto& c : cases)
    {
        // The null undo manager keeps these writes out of the history. Name and pack are both set
        // before the title is updated, since the lookup needs the pair.
        state.setProperty ("patchName", c.name, nullptr);
        state.setProperty ("patchPack", c.pack, nullptr);
        e.updatePatchTitle();
        EXPECT_EQ (title.getSoundName(), c.name);
        EXPECT_EQ (title.getPackLine(), c.line) << c.name << " / " << c.pack;
        EXPECT_EQ (title.getDescription(), juce::String (c.name) + ", " + c.line);
    }

    // The registry is shared by the whole process: without this second scan, later tests would
    // still see the pack.
    folder.getChildFile ("drift.xml").deleteFile();
    tesk::ui::ExpansionRegistry::instance().rescan();
}
TEST (EditorPerformance, TheLowKeepMarkerShowsOnPlayAndDriveWhileTheDriveKeepsTheLows)
{
    const ArtScope art (false);
    EditorRig rig;
    auto& e = *rig;

    struct Case { int page; float on, hz; const char* label; };
    // Pages count from 0, so 0 is Play, 3 is Filter and 4 is Drive. The marker needs one of its
    // two pages, the drive switched on and at least 20 Hz: 20.0 shows it and 19.9 does not.
    const Case cases[] {
        { 0, 1.0f, 119.6f, "Low Keep 120 Hz" }, { 4, 1.0f, 20.0f, "Low Keep 20 Hz" }, { 4, 1.0f, 19.9f, nullptr },
        { 4, 0.0f, 119.6f, nullptr }, { 3, 1.0f, 119.6f, nullptr }, { 4, 1.0f, 300.0f, "Low Keep 300 Hz" },
    };

    for (const auto& c : cases)
    {
        setValue (rig.processor, "drvOn", c.on);
        setValue (rig.processor, "drvLowKeep", c.hz);
        e.showPage (c.page);
        e.updateLowKeepMarker();
        const auto& marker = e.getFrame().keyBed.getMarker();
        ASSERT_EQ (marker.has_value(), c.label != nullptr) << c.page << " " << c.on << " " << c.hz;
        if (marker)
        {
            EXPECT_EQ (marker->label, c.label);
            // Only the label is rounded: 119.6 reads "120 Hz" while the marker stays at 119.6.
            EXPECT_NEAR (marker->frequency, c.hz, 0.01f);
        }
    }
}

// A control that holds an interaction until it is cancelled, and then does something.
struct Holder : juce::Component,
                tesk::ui::InteractionGroup
{
    // The callback must be set before a cancel can reach this control, since calling an empty
    // std::function throws.
    void cancelInteraction() override { onCancel(); }
    std::function<void()> onCancel;
};

TEST (EditorPerformance, LearningStartsEvenWhenTheControllerSheetCannotOpen)
{
    const ArtScope art (false);
    EditorRig rig;
    auto& e = *rig;
    auto& learn = rig.processor.midiLearn;

    e.learnController ("flt1Cutoff");
    ASSERT_NE (e.getControllerSheet(), nullptr);
    EXPECT_TRUE (e.getControllerSheet()->isVisible());
    EXPECT_EQ (learn.getListeningParameter(), "flt1Cutoff");
    // Ends the first round, listening and sheet alike, so that what the second half sees comes
    // from its own call.
    learn.cancelLearning();
    e.closeTopOverlay();

    // Asked from inside a cancel walk, the sheet stays shut, but the controller is still learned.
    Holder holder;
    holder.onCancel = [&e] { e.learnController ("outGain"); };
    // The cancel walk reaches the holder through the editor, so it has to be a child before the
    // walk starts.
    e.addAndMakeVisible (holder);
    // Starts the cancel walk, which calls the holder and through it learnController while the walk
    // is still going on.
    e.prepareControl (nullptr);
    EXPECT_FALSE (e.getControllerSheet()->isVisible());
    EXPECT_EQ (learn.getListeningParameter(), "outGain");
    e.removeChildComponent (&holder);
}

TEST (EditorPerformance, TheControllerSheetWearsTheProductsColoursAndFaces)
{
    const auto theme = TeskAudioProcessorEditor::teskControllerTheme();
    EXPECT_EQ (theme.ruleColour.getARGB(), 0xFF1C1E23u);
    EXPECT_EQ (theme.accentColour.getARGB(), 0xFFE8402Cu);
    EXPECT_EQ (theme.panelColour.getARGB(), 0xFF141519u);
    EXPECT_FALSE (theme.upperCaseTitle || theme.upperCaseLabels);

    using morvane::midi::Role;
    struct Case { Role role; float height; };
    // At 1.5 the heights are 16, 11 and 13 times the scale. The halves in 16.5 and 19.5 show that
    // they are not rounded to whole pixels.
    for (const auto& c : { Case { Role::title, 24.0f }, Case { Role::label, 16.5f }, Case { Role::note, 16.5f },
                           Case { Role::text, 19.5f }, Case { Role::word, 19.5f }, Case { Role::value, 19.5f } })
        EXPECT_FLOAT_EQ (theme.fontFor (c.role, 1.5f).getHeight(), c.height) << static_cast<int> (c.role);
}

} // namespace

namespace
{
// Does the audio engine's part for one block: fills a snapshot with a single sounding voice and
// hands it to the readers.
void publishVoice (TeskAudioProcessor& p, int note, float level)
{
    auto& monitor = p.engine.monitor;
    auto& slot = monitor.writeSlot();
    // Clears whatever the slot held before, so that only the voice set below is active.
    slot = {};
    // Each snapshot gets a new number, which sets it apart from the one before even when the voice
    // is the same.
    slot.blockCounter = ++monitor.snapshotCounter;
    slot.activeCount = 1;
    // The voice sits in entry 5 although only one is active, so a reader that looked at just the
    // first activeCount entries would miss it.
    auto& voice = slot.entries[5];
    voice.active = true;
    voice.note = static_cast<std::uint8_t> (note);
    voice.pitch = voice.displayPitch = static_cast<float> (note);
    voice.level = level;
    voice.driveDb = 18.0f;
    // Comes last, once the slot is completely filled.
    monitor.publishSnapshot();
}

TEST (EditorFrameTick, RefreshesFasterThan80PerSecondAreThinnedAndTheFirstFrameIs16Ms)
{
    const ArtScope art (true);
    if (! tesk::ui::frame::KeyBed::hasKeyboardArt())
        GTEST_SKIP() << "needs the built key art";

    // The intro shimmer's clock adds up the elapsed time of the frames that ran.
    struct Case { double spacing; int refreshes; float frameTime; };
    // At 144 Hz refreshes are 6.9 ms apart, under the 12.5 ms of 80 per second, so every second
    // one runs: 5 frames out of 9, the first counted as 16.7 ms and the other four as 13.9 ms
    // each, about 72.3 ms. At 60 Hz all 5 run, giving about 83.4 ms.
    for (const auto& c : { Case { 1.0 / 144.0, 9, 16.7f + 4.0f * 2000.0f / 144.0f }, Case { 1.0 / 60.0, 5, 16.7f + 4.0f * 1000.0f / 60.0f } })
    {
        EditorRig rig;
        double t = 50.0;
        // Time now moves only when the loop below moves it, so the sums come out the same on a
        // slow machine.
        rig->getWatchdog().clock = [&t] { return t; };
        auto& glow = rig->getFrame().keyBed.glow;

        // The clock moves on after the tick, so the last refresh lies one spacing behind t when
        // the loop ends.
        for (int i = 0; i < c.refreshes; ++i, t += c.spacing)
            rig->frameTick();
        EXPECT_NEAR (glow.introMs, c.frameTime, 0.01f) << c.spacing;
        EXPECT_DOUBLE_EQ (rig->getWatchdog().lastRefreshSeconds, t - c.spacing) << "every refresh feeds the watchdog";
    }
}

TEST (EditorFrameTick, AFrameLightsTheKeyOfASoundingVoiceAndMovesTheMeter)
{
    const ArtScope art (true);
    if (! tesk::ui::frame::KeyBed::hasKeyboardArt())
        GTEST_SKIP() << "needs the built key art";

    EditorRig rig;
    auto& p = rig.processor;
    auto& glow = rig->getFrame().keyBed.glow;
    auto& cheek = rig->getFrame().outCheek;
    EXPECT_FALSE (rig->getKeyboard().drawsPlainKeys());

    p.outputPeakDb.store (0.0f);
    // Twenty frames of 12.5 ms make 250 ms, time enough for the glow to rise almost to full.
    for (int i = 0; i < 20; ++i)
    {
        publishVoice (p, 64, 1.0f);
        // The elapsed time is passed in directly, so neither the clock nor the thinning of
        // refreshes plays a part here.
        rig->advanceFrame (12.5f);
    }
    // The glow array starts at note 36, so note 64 is entry 28. Its neighbour, entry 27, has to
    // stay dark.
    EXPECT_GT (glow.keyGlow[64 - 36], 0.99f);
    EXPECT_EQ (glow.keyGlow[63 - 36], 0.0f);
    ASSERT_EQ (glow.tiles.size(), 1);
    EXPECT_EQ (cheek.levelSteps, 88);
    EXPECT_EQ (cheek.peakSteps, 88);

    // The engine stops publishing: after 400 ms the key fades, the meter falls, the peak holds.
    p.outputPeakDb.store (-100.0f);
    // Forty frames make 500 ms: the last snapshot passes the 400 ms limit and the key has about
    // 100 ms left to fade.
    for (int i = 0; i < 40; ++i)
        rig->advanceFrame (12.5f);
    EXPECT_LT (glow.keyGlow[64 - 36], 0.5f);
    EXPECT_TRUE (glow.tiles.isEmpty());
    EXPECT_LT (cheek.levelSteps, 88);
    EXPECT_EQ (cheek.peakSteps, 88);
}
} // namespace

#include "tests/pavra3/ui/TestDesktop.h"

namespace
{
// Writes a menu as one line per item so that it can be compared as text: a header becomes
// "[Tuning]", a disabled item ends in " (off)". The iterator stays on the top level and does not
// enter submenus.
juce::StringArray linesOf (const juce::PopupMenu& menu)
{
    juce::StringArray lines;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // The suffixes belong to the second branch only, so a separator is always a bare "---". A
        // tick is written before the off mark.
        lines.add (item.isSeparator ? juce::String ("---")
                                    : (item.isSectionHeader ? "[" + item.text + "]" : item.text)
                                          + (item.isTicked ? " (ticked)" : "") + (item.isEnabled ? "" : " (off)"));
    }
    return lines;
}

TEST (EditorOptionsMenu, HoldsItsSectionsWithTheTuningItemsOfTheTag)
{
    const ArtScope art (false);
    EditorRig rig;
    auto lines = linesOf (rig->buildOptionsMenu());

    // Tick states follow the shared settings; they are the tooltip host's to test.
    for (auto& line : lines)
        line = line.replace (" (ticked)", "");

    // Pins the order as well as the wording. The tuning reset is off because a new editor has no
    // other tuning loaded.
    EXPECT_EQ (lines.joinIntoString ("\n"),
               juce::String::fromUTF8 ("Controller...\n[OPTIONS]\nShow tooltips\nCheck for updates\nKeyboard shortcuts\xe2\x80\xa6\n---\n[Tuning]\n"
                                       "Load scale (.scl)\xe2\x80\xa6\nLoad keyboard map (.kbm)\xe2\x80\xa6\nReset tuning to 12-TET (off)\n---\n"
                                       "Anneal from audio\xe2\x80\xa6\nAdd expansion\xe2\x80\xa6"));

    // The tag's own menu is the same function's.
    juce::PopupMenu tagMenu;
    rig->getTuningTag().addMenuItems (tagMenu);
    const auto tagLines = linesOf (tagMenu);
    // Looks only for presence, since the exact text above already fixes the order.
    for (const auto& line : tagLines)
        EXPECT_TRUE (lines.contains (line)) << line;
}

TEST (EditorScreenshot, TheSillAndMacroRowWithTheOptionsMenuOpen)
{
    if (! tesk::test::haveDesktop())
        GTEST_SKIP() << "needs an X display";

    const ArtScope art (true);
    EditorRig rig;
    auto& p = rig.processor;
    // A voice mode other than Poly with Chord Glide on, so that the picture shows the key in its
    // "Needs Poly" state.
    setValue (p, "voiceMode", 1.0f);
    setValue (p, "polyGlide", 1.0f);
    setValue (p, "glideTime", 0.25f);
    setValue (p, "macro2", 0.6f);
    tesk::test::showOnDesktop (*rig, { 0, 0 });
    // The Play page has no sill; the Filter page shows it under its plate.
    rig->showPage (3);
    tesk::test::runLoopFor (500);
    rig->showOptionsMenu();
    // The menu opens and paints only while the message loop runs, so the grab has to wait for it.
    tesk::test::runLoopFor (400);

    // Reaches 220 pixels past the editor's 1280 width, so a menu that hangs over the right edge is
    // still caught.
    const auto shot = tesk::test::grabScreen ({ 0, 0, 1500, 860 });
    // The crop runs from x 620 to 1280 and from y 470 to 720, which takes in the macro row at 564
    // to 700. The picture is for looking at; the caption below is what the test checks.
    tesk::test::writeArtefact (shot, "editor_options_menu", { { "_sill", { 620, 470, 660, 250 } } });
    EXPECT_EQ (rig->getChordGlideKey()->getCaption(), "Needs Poly");
}
} // namespace
