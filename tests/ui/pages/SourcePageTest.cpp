/*
 * Checks the Source page, its table picker and the waveform on the glass against a real processor,
 * without the full editor. Tests change parameters as a host would or press the widgets, then call
 * refresh, refreshTable or updateShape themselves, because no editor timer runs here to do it. The
 * processor holds the state that page, picker and waveform share, so a change made through one is
 * read back through another. Oscillators count from 0 on the page but from 1 in parameter ids, in
 * setOscTable and on the waveform.
 */
#include <gtest/gtest.h>

#include <set>

#include "engine/oscillators/WavetableFactory.h"
#include "processor/PatchSlots.h"
#include "processor/TeskAudioProcessor.h"
#include "tests/ui/frame/FrameFixture.h"
#include "tests/ui/pages/PageFixture.h"
#include "ui/glass/GlassWave.h"
#include "ui/obj/KnobA.h"
#include "ui/pages/SourcePage.h"
#include "ui/pages/source/TablePicker.h"

namespace
{
using tesk::test::set;
using tesk::ui::obj::KnobA;
using tesk::ui::pages::SourcePage;


// The page inside a parent of the editor's width, as the editor holds it.
struct SourceRig : tesk::test::HeldPage<SourcePage>
{
    SourceRig() : HeldPage ({ 0, 96, 1280, 624 }) {}

    // Asks each widget for its own visible flag and collects the ids, which carry no oscillator
    // number. The result can therefore be compared with one list whichever oscillator is showing.
    std::set<juce::String> visible (int osc) const
    {
        std::set<juce::String> ids;
        for (const auto& c : page.controlsOf (osc).controls)
            if (c.widget->isVisible())
                ids.insert (c.widget->getComponentID());
        return ids;
    }

    // Sums the visible controls of the two oscillators not asked about; anything above 0 means
    // that a hidden oscillator's controls show through.
    int visibleElsewhere (int osc) const
    {
        int n = 0;
        for (int i = 0; i < 3; ++i)
            if (i != osc)
                n += static_cast<int> (visible (i).size());
        return n;
    }

    // Only for suffixes that belong to a KnobA: the cast is not checked, so the suffix of a
    // selector or button would dereference null.
    KnobA& knob (const char* suffix, int osc = 0) { return *dynamic_cast<KnobA*> (page.find (osc, suffix)); }
};

TEST (SourcePage, ShowsOnlyTheShownOscillatorsViewAndEngine)
{
    const tesk::test::ArtScope art (false);
    SourceRig rig;
    auto& tabs = *dynamic_cast<tesk::ui::obj::WordTabs*> (rig.page.getChildComponent (0));
    auto& views = *dynamic_cast<tesk::ui::obj::WordTabs*> (rig.page.getChildComponent (1));

    struct Case
    {
        int osc, view, engine;
        std::set<juce::String> shown;
    };
    // The sets are compared whole, so an extra control fails as surely as a missing one. The last
    // two cases pair the other views with the sample and analog engines to show that no engine
    // controls leak into them.
    const std::vector<Case> cases {
        { 1, 0, 1, { "Engine", "AnaShape", "AnaPw", "AnaSync", "Level", "Pan" } },
        { 0, 0, 0, { "Engine", "Table", "WtPos", "WtWarpMode", "WtWarpAmt", "Level", "Pan" } },
        { 2, 0, 2, { "Engine", "Load", "Clear", "SmpStart", "SmpLoop", "SmpReverse", "SmpXfade", "Level", "Pan" } },
        { 0, 1, 2, { "UniCount", "UniStack", "UniSpreadMode", "UniDetune", "UniSpread", "UniBlend", "UniCurve" } },
        { 2, 2, 1, { "Oct", "Semi", "Fine", "Phase", "FmSource", "FmAmt", "Retrig", "Route", "RingOn", "SyncOn" } },
    };

    for (const auto& c : cases)
    {
        set (rig.processor, "osc" + juce::String (c.osc + 1) + "Engine", static_cast<float> (c.engine));
        tabs.select (c.osc);
        views.select (c.view);
        // A change of engine coming from the host is picked up here, so this has to come before
        // the visible controls are read.
        rig.page.refresh();
        EXPECT_EQ (rig.visible (c.osc), c.shown) << c.osc << " " << c.view << " " << c.engine;
        EXPECT_EQ (rig.visibleElsewhere (c.osc), 0);
        EXPECT_EQ (rig.page.glassView(), rig.page.glassView());
        EXPECT_EQ (dynamic_cast<tesk::ui::glass::GlassWave*> (rig.page.glassView())->getOsc(), c.osc + 1);
    }
}

TEST (SourcePage, FollowsTheShownOscillatorsEngineFromTheHostWithinOneRefresh)
{
    const tesk::test::ArtScope art (false);
    SourceRig rig;
    ASSERT_TRUE (rig.visible (0).count ("WtPos"));

    // The third oscillator is not showing, so its new engine must leave the first one's controls
    // alone.
    set (rig.processor, "osc3Engine", 1.0f);
    rig.page.refresh();
    EXPECT_TRUE (rig.visible (0).count ("WtPos"));

    set (rig.processor, "osc1Engine", 1.0f);
    rig.page.refresh();
    EXPECT_FALSE (rig.visible (0).count ("WtPos"));
    EXPECT_TRUE (rig.visible (0).count ("AnaShape"));
}

TEST (SourcePage, AnOscillatorTurnedOffDimsItsControlsButNotTheTabs)
{
    const tesk::test::ArtScope art (false);
    SourceRig rig;
    auto& tabs = *dynamic_cast<tesk::ui::obj::WordTabs*> (rig.page.getChildComponent (0));
    ASSERT_TRUE (tabs.isPowered (0));

    tabs.togglePower (0);
    EXPECT_FALSE (rig.knob ("WtPos").isActive());
    // Hidden controls are dimmed too, so switching view or engine while the oscillator is off does
    // not bring up a bright one. No refresh is needed after the toggle.
    for (const auto& c : rig.page.controlsOf (0).controls)
        EXPECT_FLOAT_EQ (c.widget->getAlpha(), 0.6f) << c.widget->getComponentID();
    EXPECT_FLOAT_EQ (tabs.getAlpha(), 1.0f);

    tabs.togglePower (0);
    EXPECT_TRUE (rig.knob ("Pan").isActive());
    EXPECT_FLOAT_EQ (rig.page.find (0, "Engine")->getAlpha(), 1.0f);
}

TEST (SourcePage, KnobsShowAndReadTheirValuesByKind)
{
    const tesk::test::ArtScope art (false);
    SourceRig rig;
    // Negative values are shown with the true minus sign, not the keyboard hyphen, so it is built
    // from its UTF-8 bytes. Typed values further down use the plain hyphen.
    const auto minus = juce::String::fromUTF8 ("\xe2\x88\x92");

    struct Shown
    {
        const char* suffix;
        float value;
        juce::String text;
    };
    // Stored and shown units differ: phase is a fraction of a turn, so 0.25 reads as 90 degrees,
    // and pan 0.35 reads as 35 % to the right. A pan of 0.004, under half a percent, already reads
    // as the centre.
    for (const auto& c : std::vector<Shown> { { "Oct", 2.0f, "+2" },
                                              { "Oct", -3.0f, minus + "3" },
                                              { "Semi", 7.0f, "+7 st" },
                                              { "Fine", 0.0f, "0 ct" },
                                              { "Fine", -12.5f, minus + "12.5 ct" },
                                              { "AnaSync", 12.0f, "12 st" },
                                              { "Pan", 0.004f, "Centre" },
                                              { "Pan", -0.5f, "Left 50 %" },
                                              { "Pan", 0.35f, "Right 35 %" },
                                              { "Phase", 0.25f, juce::String::fromUTF8 ("90\xc2\xb0") },
                                              { "UniCurve", 2.0f, "Custom" },
                                              { "UniCurve", 7.0f, "Custom" },
                                              { "UniCount", 4.0f, "4" },
                                              { "WtPos", 0.5f, "50 %" } })
        EXPECT_EQ (rig.knob (c.suffix).getSpec().text (c.value).joined(), c.text) << c.suffix << " " << c.value;

    struct Typed
    {
        const char* suffix;
        const char* text;
        // Empty when the text must be refused. Case and outer spaces are forgiven but a shortened
        // word is not, and a number such as 400 degrees is turned down, not clamped.
        std::optional<float> value;
    };
    for (const auto& c : std::vector<Typed> { { "UniCurve", "  exponential ", 1.0f },
                                              { "UniCurve", "Expo", std::nullopt },
                                              { "Pan", "-25", -0.25f },
                                              { "Pan", "Right 40", 0.4f },
                                              { "Phase", "400", std::nullopt },
                                              { "Phase", "90", 0.25f },
                                              { "Phase", "", std::nullopt },
                                              { "Oct", "-5", std::nullopt },
                                              { "Semi", "-7", -7.0f } })
    {
        const auto got = rig.knob (c.suffix).getSpec().parse (c.text);
        // Has to stop the test case on a mismatch, because the comparison below reads both
        // optionals once the first is known to hold a value.
        ASSERT_EQ (got.has_value(), c.value.has_value()) << c.suffix << " " << c.text;
        if (got)
        {
            EXPECT_NEAR (*got, *c.value, 1.0e-5f) << c.suffix << " " << c.text;
        }
    }

    EXPECT_TRUE (rig.knob ("Oct").getSpec().bipolar);
    EXPECT_FALSE (rig.knob ("AnaSync").getSpec().bipolar);
    EXPECT_DOUBLE_EQ (rig.knob ("Pan").getSpec().detentDistance, 0.03);
}

TEST (SourcePage, CaptionsAndSampleStatusFollowTheViewAndTheSlot)
{
    const tesk::test::ArtScope art (false);
    SourceRig rig;
    set (rig.processor, "osc1Engine", 2.0f);
    rig.page.refresh();

    juce::Colour colour;
    // The colour is an output: the call fills it in along with the text.
    EXPECT_EQ (rig.page.sampleStatus (colour), "No sample");
    EXPECT_EQ (colour, juce::Colour (0xFF828A96u));

    tesk::SampleSlot missing;
    missing.name = "kick.wav";
    missing.missing = true;
    // Installs a slot with no audio, only a name and the missing flag, as for a file that cannot
    // be found. The status reads the bank directly, so no refresh comes between.
    rig.processor.engine.sampleBank.install (0, nullptr, missing);
    EXPECT_EQ (rig.page.sampleStatus (colour), "Missing: kick.wav");
}

//==============================================================================
struct PickerRig : SourceRig
{
    SourcePage::TablePicker& picker() { return *rig().page.controlsOf (0).picker; }
    SourceRig& rig() { return *this; }

    // Hands the picker a press and release at the same spot, bypassing the desktop. Only x varies:
    // 4 pixels in from the left edge is the back arrow, 4 in from the right edge the forward
    // arrow.
    void press (float x)
    {
        auto& p = picker();
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), { x, 10.0f },
                                  juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f,
                                  0.0f, &p, &p, juce::Time::getCurrentTime(), { x, 10.0f }, juce::Time::getCurrentTime(),
                                  1, false);
        p.mouseDown (e);
        p.mouseUp (e.withNewPosition (juce::Point<float> { x, 10.0f }));
    }
};

TEST (TablePicker, ArrowsWrapOverTheBuiltInTablesAndWriteThroughTheProcessor)
{
    const tesk::test::ArtScope art (false);
    PickerRig rig;
    const auto names = tesk::wavetableNames();
    ASSERT_EQ (names.size(), 80);
    auto& p = rig.picker();
    ASSERT_EQ (p.getName(), rig.processor.parameters.state.getProperty ("osc1Table", "Init Saw").toString());

    int changes = 0;
    // The page's own handler is copied before being replaced and is still called from the counter,
    // so the page goes on reacting as usual.
    const auto refreshed = p.onChange;
    p.onChange = [&] { ++changes; refreshed(); };

    rig.processor.setOscTable (1, names[0]);
    // The table was set behind the picker's back, so it must read the name again before an arrow
    // can step from it.
    p.refresh();
    rig.press (static_cast<float> (p.getWidth() - 4));
    EXPECT_EQ (p.getName(), names[1]);
    // The first press goes back from table 1 to 0, the second wraps from 0 to 79. The forward
    // press further down wraps from 79 to 0 again.
    rig.press (4.0f);
    rig.press (4.0f);
    EXPECT_EQ (p.getName(), names[79]);
    EXPECT_EQ (rig.processor.parameters.state.getProperty ("osc1Table").toString(), names[79]);
    rig.press (static_cast<float> (p.getWidth() - 4));
    EXPECT_EQ (p.getName(), "Init Saw");
    EXPECT_EQ (p.getPressedZone(), -1);
    // One change for each of the four presses; setting the table on the processor and refreshing
    // adds none.
    EXPECT_EQ (changes, 4);

    // A name the catalogue does not know counts as the first table.
    rig.processor.setOscTable (1, "Gone Table");
    p.refresh();
    rig.press (static_cast<float> (p.getWidth() - 4));
    EXPECT_EQ (p.getName(), names[1]);
}

TEST (TablePicker, MenuListsEveryTableInFourColumnsWithTheCurrentTicked)
{
    const tesk::test::ArtScope art (false);
    PickerRig rig;
    const auto names = tesk::wavetableNames();
    const auto menu = rig.picker().menu (names, 0);

    int items = 0, breaks = 0, ticked = -1;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // Id 0 marks entries that cannot be chosen, such as separators, and would index before the
        // first name below.
        if (item.itemID == 0)
            continue;
        breaks += item.shouldBreakAfter ? 1 : 0;
        // Item ids are the table's index plus one, because a JUCE menu returns 0 when it is
        // dismissed. So index 0, passed as the current table, must come back ticked as id 1.
        EXPECT_EQ (item.text, names[item.itemID - 1]);
        if (item.isTicked)
            ticked = item.itemID;
        ++items;
    }
    EXPECT_EQ (items, 80);
    // Four columns need three breaks: none follows the last column.
    EXPECT_EQ (breaks, 3);
    EXPECT_EQ (ticked, 1);
}

TEST (TablePicker, ChoosingATableChangesTheSound)
{
    const tesk::test::ArtScope art (false);
    PickerRig rig;
    auto& p = rig.processor;

    // Plays one note through a given table and reduces the left channel to a single number. Eight
    // blocks of 512 samples are rendered and only the last four counted, which leaves out the
    // start of the note.
    const auto render = [&p] (const juce::String& table)
    {
        p.setOscTable (1, table);
        p.prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        double sum = 0.0;
        for (int block = 0; block < 8; ++block)
        {
            juce::MidiBuffer midi;
            if (block == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 48, 0.9f), 0);
            buffer.clear();
            p.processBlock (buffer, midi);
            // The weight runs from 0 to 6 with the sample's place in the block, so the sum depends
            // on the shape of the wave as well as on its level.
            if (block >= 4)
                for (int i = 0; i < 512; ++i)
                    sum += std::abs (buffer.getSample (0, i)) * static_cast<double> (i % 7);
        }
        juce::MidiBuffer off;
        // Ends the held note before the resources are released, so that it does not carry over
        // into the next render.
        off.addEvent (juce::MidiMessage::allNotesOff (1), 0);
        p.processBlock (buffer, off);
        p.releaseResources();
        return sum;
    };

    p.loadInitPatch();
    const auto names = tesk::wavetableNames();
    const auto saw = render (names[0]);
    // The render set its table directly on the processor, so the picker catches up before it
    // chooses another. The second render then takes its table from the picker's name, which ties
    // the choice to the sound.
    rig.picker().refresh();
    rig.picker().choose (names[40]);
    const auto other = render (rig.picker().getName());
    EXPECT_GT (saw, 0.0);
    // The sums must differ by more than 1 % of the first one, which also has to be above zero so
    // that two silent renders cannot pass.
    EXPECT_GT (std::abs (saw - other), saw * 0.01);
}

//==============================================================================
TEST (GlassWave, DrawsTheTableFrameAtThePositionOrTheAnalogLane)
{
    const tesk::test::ArtScope art (false);
    SourceRig rig;
    auto& wave = *dynamic_cast<tesk::ui::glass::GlassWave*> (rig.page.glassView());

    // Eight frames at position 0.5: 3.5 rounds away from zero, to frame 4.
    const tesk::WavetableFactory::Recipe* many = nullptr;
    for (const auto& r : tesk::WavetableFactory::recipes())
        if (r.frames == 8 && many == nullptr)
            many = &r;
    ASSERT_NE (many, nullptr);

    rig.processor.setOscTable (1, many->name);
    set (rig.processor, "osc1WtPos", 0.5f);
    // The table is fetched first and the shape computed from it second; the other way round the
    // shape would come from the old table.
    wave.refreshTable();
    wave.updateShape();

    // The drawn shape holds every eighth sample of the 2048 in a frame, scaled so that the frame's
    // peak is 1. Stepping by 17 ends exactly on point 255, which is sample 2040. The tiny starting
    // peak avoids dividing by zero on a silent frame.
    const auto expectShapeOf = [&wave] (const std::vector<float>& frame)
    {
        float peak = 1.0e-6f;
        for (auto v : frame)
            peak = std::max (peak, std::abs (v));
        for (int j = 0; j < 256; j += 17)
            EXPECT_NEAR (wave.getShape()[static_cast<size_t> (j)], frame[static_cast<size_t> (8 * j)] / peak, 1.0e-5f) << j;
    };

    std::vector<float> frame (2048, 0.0f);
    many->fill (frame.data(), 4, 8);
    expectShapeOf (frame);

    // A name no recipe has plays, and shows, the engine's default saw.
    rig.processor.setOscTable (1, tesk::kDefaultSawTableName);
    wave.refreshTable();
    wave.updateShape();
    const auto defaultSaw = tesk::Wavetable::makeInitSaw();
    std::copy_n (defaultSaw.frame (0, 0), frame.size(), frame.begin());
    expectShapeOf (frame);
    EXPECT_GT (wave.getShape()[4], 0.5f);

    set (rig.processor, "osc1Engine", 1.0f);
    struct Lane
    {
        float shape;
        int at;
        float value;
    };
    // The points tell four waves apart over a cycle of 256: a sine at 1 after a quarter, a
    // triangle from -1 to 1 at the half, a rising saw and a square. The saw at 192 gives -1 + 2 *
    // 192 / 256 = 0.5.
    for (const auto& c : std::vector<Lane> { { 0.0f, 0, 0.0f }, { 0.0f, 64, 1.0f },   { 0.333f, 0, -1.0f },
                                             { 0.333f, 128, 1.0f }, { 0.666f, 0, -1.0f }, { 0.666f, 192, 0.5f },
                                             { 1.0f, 10, 1.0f },  { 1.0f, 200, -1.0f } })
    {
        set (rig.processor, "osc1AnaShape", c.shape);
        // The parameter change alone marks the wave as dirty; no table refresh is needed for the
        // analog engine.
        ASSERT_TRUE (wave.isDirty());
        wave.updateShape();
        EXPECT_NEAR (wave.getShape()[static_cast<size_t> (c.at)], c.value, 1.0e-3f) << c.shape << " @" << c.at;
    }
}

TEST (GlassWave, RedrawsOnlyForItsOwnOscillatorOrAnySampleChange)
{
    const tesk::test::ArtScope art (false);
    SourceRig rig;
    auto& wave = *dynamic_cast<tesk::ui::glass::GlassWave*> (rig.page.glassView());
    // Computing the shape also clears the dirty flag, so each step below starts from a known
    // state.
    wave.updateShape();

    set (rig.processor, "osc2WtPos", 0.7f);
    EXPECT_FALSE (wave.isDirty());
    set (rig.processor, "osc1WtPos", 0.7f);
    EXPECT_TRUE (wave.isDirty());
    wave.updateShape();

    rig.processor.engine.sampleBank.clearSlot (2);
    // Clearing a slot touches no parameter, so the change is noticed here. It counts although the
    // slot belongs to the third oscillator and the first is showing.
    wave.refreshTable();
    EXPECT_TRUE (wave.isDirty());
    wave.updateShape();

    // Osc 2 on the same table but another engine: showing it draws its own shape.
    set (rig.processor, "osc2Engine", 1.0f);
    set (rig.processor, "osc2AnaShape", 0.0f);
    EXPECT_FALSE (wave.isDirty());
    // The changes to oscillator 2 went by without marking the wave, so switching to it has to
    // bring in its engine and shape afresh. Point 64 is the quarter cycle, where the sine peaks.
    wave.setOsc (2);
    wave.updateShape();
    EXPECT_NEAR (wave.getShape()[64], 1.0f, 1.0e-3f);
}

TEST (GlassWave, AnEmptySampleSlotShowsItsHintWithoutTheCentreLine)
{
    const tesk::test::ArtScope art (false);
    TeskAudioProcessor processor;
    tesk::ui::glass::GlassWave wave (processor);
    wave.setSize (528, 528);
    // Paints the wave into a cleared transparent image and counts the painted pixels on one
    // stretch of row 264, half of 528. Any alpha above zero counts, so the result lies between 0
    // and 30.
    const auto lineAt = [&wave]
    {
        juce::Image image (juce::Image::ARGB, 528, 528, true);
        juce::Graphics g (image);
        wave.paintEntireComponent (g, true);
        // Left of where any hint text reaches, on the centre row.
        int lit = 0;
        for (int x = 70; x < 100; ++x)
            lit += image.getPixelAt (x, 264).getAlpha() > 0 ? 1 : 0;
        return lit;
    };

    EXPECT_GT (lineAt(), 20) << "a table draws over the line";
    set (processor, "osc1Engine", 2.0f);
    wave.updateShape();
    EXPECT_EQ (lineAt(), 0);
}
} // namespace
