/*
 * Checks the controller sheet, the panel laid over an editor where MIDI controllers are bound to
 * parameters, by opening it on a plain editor and reading back its rows, fields and texts. SheetOn
 * builds processor, editor, size helper and sheet together; the processor is either the real one
 * or a tiny one with named parameters. A controller event travels from processBlock to MidiLearn,
 * is bound or applied by pumpTick, and shows in the sheet after its timerCallback, so tests that
 * call these by hand must keep that order. Saved defaults go to a settings folder on disk that
 * outlives a single test, so the fixture deletes it before and after each one.
 */
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/BareProcessor.h"

#include "midi/ui/ControllerSheet.h"
#include "pavra3/SharedSettingsFile.h"
#include "pavra3/ui/FeelSlider.h"
#include "processor/TeskAudioProcessor.h"
#include "tests/ui/ArtFixtures.h"

namespace
{
using morvane::midi::ControllerSheet;
using morvane::midi::ControllerWord;
using morvane::midi::MidiLearn;
using morvane::midi::Role;
using morvane::midi::SheetLook;
using morvane::midi::SheetTheme;
using pavra3::ui::EditorSize;
using pavra3::ui::detail::SharedSettingsFile;
using Mapping = MidiLearn::Mapping;

constexpr int kBlockSize = 64;
// The bytes e2 80 93 are an en dash in UTF-8. The literal is cut after each dash because a hex
// escape takes in all hex digits that follow: without the cut, \x93 and 31 would be read as one
// oversized escape.
const juce::String kRejected (juce::CharPointer_UTF8 ("Not a usable CC. 14-bit needs 0\xe2\x80\x93" "31;\n6, 38, 96\xe2\x80\x93" "101 and 120\xe2\x80\x93" "127 are reserved."));

// Range ends are normalised: 0.25 to 0.875 appears in the sheet's fields as 25.0 to 87.5. The last
// two arguments are neighbouring bools, so a toggle mapping has to spell out fine as false first.
Mapping mapping (const char* parameter, int cc, int channel = 0, float min = 0.0f, float max = 1.0f, bool fine = false, bool toggle = false)
{
    return { parameter, cc, channel, min, max, fine, toggle };
}

// A processor with a handful of named parameters and a MIDI learn of its own, for the list's
// filter, sort and compact cases.
class TinyProcessor : public tesk::test::BareProcessor
{
public:
    // Holds bare pointers, so the texts must outlive the call to layoutOf; the tests pass string
    // literals.
    struct Param
    {
        const char* id;
        const char* name;
        bool isOnOff = false;
    };

    // learn is handed the parameter tree and the address of the lock, so both must be complete
    // before it. Members are built in the order they are declared, whatever the order of this
    // list.
    explicit TinyProcessor (const std::vector<Param>& params)
        : tesk::test::BareProcessor ("Tiny", true),
          parameters (*this, nullptr, "PARAMETERS", layoutOf (params)),
          learn (parameters, &stateLock, "Tesk")
    {
        learn.start();
    }

    // Stops learn while the parameter tree and the lock still exist; members are destroyed only
    // after this body has run.
    ~TinyProcessor() override { learn.stop(); }

    // Static because it runs inside the initialiser list, before the tree it feeds exists. An
    // empty vector gives an empty layout, which the case without learnable parameters uses.
    static juce::AudioProcessorValueTreeState::ParameterLayout layoutOf (const std::vector<Param>& params)
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        for (const auto& p : params)
        {
            // The parameter's type matters to the sheet: toggle mapping is offered for on/off
            // parameters, not for continuous ones.
            if (p.isOnOff)
                layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { p.id, 1 }, p.name, false));
            else
                layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { p.id, 1 }, p.name, 0.0f, 1.0f, 0.5f));
        }
        return layout;
    }

    // Declared ahead of learn, which keeps its address, and so destroyed after it. Keep this order
    // when adding members.
    juce::CriticalSection stateLock;
    juce::AudioProcessorValueTreeState parameters;
    MidiLearn learn;
};

class PlainEditor : public juce::AudioProcessorEditor
{
public:
    // 1280 x 860 is the base size that SheetOn also gives to EditorSize, so a new editor starts at
    // scale 1.
    explicit PlainEditor (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p) { setSize (1280, 860); }

    void paint (juce::Graphics& g) override
    {
        // Something for the scrim to dim in the pictures.
        g.fillAll (juce::Colour (0xFF1B1D22));
        g.setColour (juce::Colour (0xFF2E323A));
        // At the base width this draws circles at x = 60, 240 and so on up to 1140. Their size and
        // height on the page stay fixed when the editor is resized.
        for (int x = 60; x < getWidth(); x += 180)
            g.fillEllipse (static_cast<float> (x), 260.0f, 110.0f, 110.0f);
        g.setColour (juce::Colour (0xFFE8402C));
        g.fillRect (0, 0, getWidth(), 56);
    }
};

// One sheet over a plain editor, on the real processor or on a tiny one.
template <typename Processor>
struct SheetOn
{
    // Hands its arguments straight to the processor: none for the real one, the parameter list for
    // the tiny one.
    template <typename... Args>
    explicit SheetOn (Args&&... args) : processor (std::forward<Args> (args)...)
    {
    }

    MidiLearn& learn()
    {
        // The two processors name their MidiLearn member differently. With if constexpr the branch
        // not taken is not instantiated, so a processor needs just its own member; a plain if
        // would fail to compile.
        if constexpr (std::is_same_v<Processor, TeskAudioProcessor>)
            return processor.midiLearn;
        else
            return processor.learn;
    }

    // The order of these four members matters. The editor needs the processor, the size helper
    // needs the editor, and the sheet needs all three, with learn() already called while the sheet
    // is being built. Destruction runs backwards, so the sheet goes first.
    Processor processor;
    PlainEditor editor { processor };
    EditorSize size { editor, "Tesk", { 1280, 860 } };
    ControllerSheet sheet { learn(), editor, size, SheetTheme() };
};

class ControllerSheetTest : public ::testing::Test
{
protected:
    // Deletes the whole settings folder, not just the file, so a default saved by an earlier run
    // cannot fill a new processor with mappings. In the on-screen fixture the processor is a
    // member and is built before SetUp, so there the deletion in the previous TearDown is the one
    // that counts.
    void SetUp() override { SharedSettingsFile::defaultFile().getParentDirectory().deleteRecursively(); }
    void TearDown() override { SharedSettingsFile::defaultFile().getParentDirectory().deleteRecursively(); }
};

// Gives the ids in display order, after the sheet's filter and sort, so one comparison checks both
// which controls are shown and where.
std::vector<juce::String> idsOf (const ControllerSheet& sheet)
{
    std::vector<juce::String> ids;
    for (const auto& c : sheet.getVisibleControls())
        ids.push_back (c.parameterId);
    return ids;
}

// A list box keeps components just for the rows near its view, so the row is scrolled in before
// its component is asked for. Returns null if the filter hides the id. Fetch the row again after
// anything that may refresh or reorder the list, because row components are reused for other rows.
ControllerSheet::Row* rowOf (ControllerSheet& sheet, const juce::String& id)
{
    const auto& visible = sheet.getVisibleControls();
    for (size_t i = 0; i < visible.size(); ++i)
        if (visible[i].parameterId == id)
        {
            sheet.getList().scrollToEnsureRowIsOnscreen (static_cast<int> (i));
            return dynamic_cast<ControllerSheet::Row*> (sheet.getList().getComponentForRowNumber (static_cast<int> (i)));
        }
    return nullptr;
}

// Sends one controller event at the first sample of a silent stereo block. Channels count from 1
// to 16, as JUCE does. The processor must be prepared first, and nothing is bound or moved until
// the learn pump runs afterwards.
void hostBlock (TeskAudioProcessor& p, int channel, int cc, int value)
{
    juce::AudioBuffer<float> audio (2, kBlockSize);
    audio.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (channel, cc, value), 0);
    p.processBlock (audio, midi);
}

//==============================================================================
TEST_F (ControllerSheetTest, PanelGeometryFollowsTheEditorsScale)
{
    // One editor size and what the sheet should make of it; panel and body are in the sheet's own
    // coordinates.
    struct Case
    {
        int w, h;
        float scale;
        juce::Rectangle<int> panel;
        int inset, header;
        juce::Rectangle<int> body;
        bool wide;
    };

    // At scale 1 the 880 x 560 panel is centred: (1280 - 880) / 2 = 200 and (860 - 560) / 2 = 150.
    // The body loses the inset on both sides, the header above and 8 below: 560 - 52 - 8 = 500.
    // The scale stops at 0.75 and 2: 800 wide would give 0.625 and 3000 about 2.34. At 560 the
    // full 660 panel no longer fits, so it shrinks and the layout turns compact.
    const Case cases[] = {
        { 1280, 860, 1.0f, { 200, 150, 880, 560 }, 24, 52, { 224, 202, 832, 500 }, true },
        { 960, 645, 0.75f, { 150, 112, 660, 420 }, 18, 39, { 168, 151, 624, 375 }, true },
        { 800, 538, 0.75f, { 70, 59, 660, 420 }, 18, 39, { 88, 98, 624, 375 }, true },
        { 560, 376, 0.75f, { 24, 23, 512, 330 }, 18, 39, { 42, 62, 476, 285 }, false },
        { 2560, 1720, 2.0f, { 400, 300, 1760, 1120 }, 48, 104, { 448, 404, 1664, 1000 }, true },
        { 3000, 2000, 2.0f, { 620, 440, 1760, 1120 }, 48, 104, { 668, 544, 1664, 1000 }, true },
    };

    SheetOn<TeskAudioProcessor> s;
    // Opened once, before the loop: from here on the sheet has to follow each resize of the editor
    // by itself, with no tick in between.
    s.sheet.open();

    for (const auto& c : cases)
    {
        s.editor.setSize (c.w, c.h);
        const auto& a = s.sheet.getAreas();
        const auto label = juce::String (c.w) + "x" + juce::String (c.h);
        EXPECT_EQ (s.sheet.getBounds(), s.editor.getLocalBounds()) << label;
        EXPECT_FLOAT_EQ (s.sheet.getLook().scale, c.scale) << label;
        EXPECT_EQ (a.panel, c.panel) << label;
        EXPECT_EQ (a.inset, c.inset) << label;
        EXPECT_EQ (a.headerHeight, c.header) << label;
        EXPECT_EQ (a.body, c.body) << label;
        EXPECT_EQ (s.sheet.isWideLayout(), c.wide) << label;
        // The close word ends flush with the body's right edge and fills the header's height, so
        // its click area is as tall as the header.
        EXPECT_EQ (s.sheet.getCloseWord().getRight(), c.body.getRight()) << label;
        EXPECT_EQ (s.sheet.getCloseWord().getHeight(), c.header) << label;
    }
}

TEST_F (ControllerSheetTest, WideAndCompactLayouts)
{
    SheetOn<TeskAudioProcessor> s;
    s.sheet.open();
    auto& sheet = s.sheet;

    // Wide at the base size: the list left of the divider, the side column right of it, no scrolling.
    const auto& a = sheet.getAreas();
    // These references are taken once and read again after the editor has been resized, so the
    // getters have to hand out the live layout. With copies the compact checks below would compare
    // old numbers.
    const auto& body = sheet.getBody();
    EXPECT_EQ (body.getHeight(), 500);
    // Coordinates here are local to the body, which is why the search box starts at x = 0. The
    // list column is 539 wide, and the side column runs from 600 to 832, the body's full width.
    EXPECT_EQ (sheet.getDividerX(), 575);
    EXPECT_EQ (sheet.getSearchBox().getBounds(), juce::Rectangle<int> (0, 20, 539, 32));
    EXPECT_EQ (a.heads, juce::Rectangle<int> (0, 66, 539, 24));
    // The status strip closes the column: 460 + 40 is the body's height of 500.
    EXPECT_EQ (a.strip, juce::Rectangle<int> (0, 460, 539, 40));
    // The list height is a whole number of 32 pixel rows, so no row is cut off at its lower edge.
    EXPECT_EQ (sheet.getList().getHeight() % 32, 0);
    EXPECT_EQ (a.inputHead, juce::Rectangle<int> (600, 20, 232, 36));
    EXPECT_EQ (a.sizeHead.getY(), a.hostMidi.getBottom() + 22);
    EXPECT_TRUE (a.mappingHead.isEmpty()) << "nothing is selected yet";
    // The prompt counts the candidates, not the rows that a filter happens to leave.
    EXPECT_EQ (sheet.getSearchBox().getTextToShowWhenEmpty(),
               "Search " + juce::String (sheet.getCandidates().size()) + " controls");

    // The row columns: every column fits at this width.
    const auto& c = sheet.getColumns();
    EXPECT_EQ (c.wordWidth, 64);
    // Two words of 64 with a margin of 12 end the row, so the learn word starts at 539 - 12 - 128
    // = 399.
    EXPECT_EQ (c.learnX, 539 - 12 - 128);
    EXPECT_EQ (c.rangeWidth, 92);

    // Compact on a narrow editor: the side sections above the list, which shows every row; the body scrolls.
    s.editor.setSize (560, 376);
    EXPECT_FALSE (sheet.isWideLayout());
    // -1 means there is no divider to draw.
    EXPECT_EQ (sheet.getDividerX(), -1);
    // The list is as tall as all its rows and so has nothing to scroll itself; the viewport around
    // the body does the scrolling, and the next checks depend on that.
    EXPECT_EQ (sheet.getList().getHeight(), static_cast<int> (sheet.getVisibleControls().size()) * sheet.getList().getRowHeight());
    EXPECT_GT (body.getHeight(), sheet.getBodyViewport().getHeight());
    EXPECT_LT (body.getWidth(), a.body.getWidth()) << "room for the body's scroll bar";
    EXPECT_LT (a.sizeHead.getY(), sheet.getList().getY());
    EXPECT_LT (a.inputHead.getY(), sheet.getList().getY());
    EXPECT_TRUE (sheet.getSearchBox().isVisible());

    // Selecting a row far down scrolls the body to it, and back up again.
    const auto rowH = sheet.getList().getRowHeight();
    const auto lastIndex = static_cast<int> (sheet.getVisibleControls().size()) - 1;
    sheet.selectControl (sheet.getVisibleControls().back().parameterId);
    auto& view = sheet.getBodyViewport();
    // The view moves no further than needed. Going down, the row's lower edge meets the bottom of
    // the view, hence lastIndex + 1; going back up, the row's upper edge meets the top.
    EXPECT_EQ (view.getViewPositionY() + view.getViewHeight(), sheet.getList().getY() + rowH * (lastIndex + 1));
    sheet.selectControl (sheet.getVisibleControls()[1].parameterId);
    EXPECT_EQ (view.getViewPositionY(), sheet.getList().getY() + rowH);

    // A narrower list drops the range column first, then narrows its words.
    struct Columns { int width, height, rangeWidth, wordWidth; };
    // All three widths sit at the smallest scale, 0.75, where the full columns are 92 x 0.75 = 69
    // and 64 x 0.75 = 48. At 400 the range column is gone and the words keep 48; at 360 the words
    // shrink to 42. The right margin stays 12 x 0.75 = 9 throughout.
    for (const auto& k : { Columns { 560, 376, 69, 48 }, Columns { 400, 269, 0, 48 }, Columns { 360, 242, 0, 42 } })
    {
        s.editor.setSize (k.width, k.height);
        EXPECT_EQ (c.rangeWidth, k.rangeWidth) << k.width;
        EXPECT_EQ (c.wordWidth, k.wordWidth) << k.width;
        EXPECT_EQ (c.learnX + 2 * c.wordWidth, sheet.getSearchBox().getWidth() - 9) << k.width;
    }

    // Fewer than nine controls: no search box.
    SheetOn<TinyProcessor> tiny (std::vector<TinyProcessor::Param> { { "a", "Alpha" }, { "b", "Beta" } });
    tiny.editor.setSize (560, 376);
    tiny.sheet.open();
    EXPECT_FALSE (tiny.sheet.isWideLayout());
    EXPECT_FALSE (tiny.sheet.getSearchBox().isVisible());
    // Without the search box the list still takes exactly its own two rows.
    EXPECT_EQ (tiny.sheet.getList().getHeight(), 2 * tiny.sheet.getList().getRowHeight());

    // No learnable parameters at all.
    SheetOn<TinyProcessor> none (std::vector<TinyProcessor::Param> {});
    none.sheet.open();
    EXPECT_TRUE (none.sheet.getVisibleControls().empty());
}

// Several names differ from their ids on purpose: osc1On is called Oscillator One and outGain is
// called Level, so a query can match one and miss the other. The expected ids are in the order of
// the names, which is why drvDrive (Drive) comes before flt1Cutoff (Filter 1 Cutoff). Six controls
// are too few for the search box to be shown, yet setting its text still filters.
TEST_F (ControllerSheetTest, FilterMatchesNameOrIdTrimmedAndInAnyCase)
{
    SheetOn<TinyProcessor> s (std::vector<TinyProcessor::Param> {
        { "flt1Cutoff", "Filter 1 Cutoff" }, { "flt2Cutoff", "Filter 2 Cutoff" }, { "osc1On", "Oscillator One", true },
        { "macro1", "Macro 1" }, { "drvDrive", "Drive" }, { "outGain", "Level" } });
    s.sheet.open();

    struct Case
    {
        const char* query;
        std::vector<juce::String> ids;
    };

    const Case cases[] = {
        { "", { "drvDrive", "flt1Cutoff", "flt2Cutoff", "outGain", "macro1", "osc1On" } },
        { "   ", { "drvDrive", "flt1Cutoff", "flt2Cutoff", "outGain", "macro1", "osc1On" } },
        { "cut", { "flt1Cutoff", "flt2Cutoff" } },
        { "  CUT ", { "flt1Cutoff", "flt2Cutoff" } },
        { "OSC1", { "osc1On" } },     // by id only
        { "gain", { "outGain" } },    // by id only
        { "lEvE", { "outGain" } },    // by name only
        { "1", { "flt1Cutoff", "macro1", "osc1On" } },
        { "zzz", {} },
    };

    // Typing runs the filter (the field reports its change from the message loop).
    for (const auto& c : cases)
    {
        // Passing true asks for a change message, which is delivered later. Without the short run
        // of the message loop below, the list would still show the result of the previous query.
        s.sheet.getSearchBox().setText (c.query, true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        EXPECT_EQ (idsOf (s.sheet), c.ids) << "\"" << c.query << "\"";
    }
}

// The sort key is mapped or not, then the name without regard to case, then the original order.
// With nothing mapped: Attack, bloom, Cutoff, then drive, Drive, Drive as p1, p3, p6. A
// case-sensitive sort would put bloom and drive last. Mapping p6 before p1 still lists p1 first,
// so neither the CC number nor the order of binding counts.
TEST_F (ControllerSheetTest, MappedControlsComeFirstInAStableCaseBlindOrder)
{
    SheetOn<TinyProcessor> s (std::vector<TinyProcessor::Param> {
        { "p1", "drive" }, { "p2", "Attack" }, { "p3", "Drive" }, { "p4", "bloom" }, { "p5", "Cutoff" }, { "p6", "Drive" } });

    struct Case
    {
        std::vector<const char*> mapped;
        std::vector<juce::String> ids;
    };

    const Case cases[] = {
        { {}, { "p2", "p4", "p5", "p1", "p3", "p6" } },                 // equal names keep their order
        { { "p6" }, { "p6", "p2", "p4", "p5", "p1", "p3" } },
        { { "p5", "p3", "p2" }, { "p2", "p5", "p3", "p4", "p1", "p6" } },
        { { "p6", "p1" }, { "p1", "p6", "p2", "p4", "p5", "p3" } },
    };

    for (const auto& c : cases)
    {
        // The processor lives through all cases, so the mappings of the previous one are replaced
        // by an empty set first.
        s.learn().replaceControllerTree (MidiLearn::writeMappings ({}), true);
        // Counting up gives each control of a case its own CC. With at most three controls, the
        // numbers stay below the reserved 6.
        int cc = 1;
        for (const auto* id : c.mapped)
            ASSERT_TRUE (s.learn().setMapping (mapping (id, cc++)));

        // Opened after the mappings are set and closed at the end of the case, so each case sees
        // the order the sheet builds on opening.
        s.sheet.open();
        EXPECT_EQ (idsOf (s.sheet), c.ids);

        // One line under the last mapped row, and only there.
        for (size_t i = 0; i < c.ids.size(); ++i)
        {
            auto* row = rowOf (s.sheet, c.ids[i]);
            ASSERT_NE (row, nullptr);
            // size() is unsigned, so with nothing mapped size() - 1 would wrap to a huge number;
            // the empty test comes first to state plainly that no row then has a line.
            EXPECT_EQ (row->divider, ! c.mapped.empty() && i == c.mapped.size() - 1) << c.ids[i];
        }
        s.sheet.close();
    }
}

// Walks one control through its whole life: listening, bound, moving the parameter, removed.
// Calling the pump and the sheet's tick by hand makes each step exact; the last part lets the real
// timers do the same work.
TEST_F (ControllerSheetTest, LearnsFromTheHostsMidiAndRemoves)
{
    SheetOn<TeskAudioProcessor> s;
    auto& p = s.processor;
    // Needed before hostBlock, and with the same block size that it sends.
    p.prepareToPlay (48000.0, kBlockSize);
    s.sheet.open();
    auto& sheet = s.sheet;

    // Nothing mapped: the hint, no CC column heads.
    EXPECT_EQ (sheet.statusText(), "Nothing received");
    EXPECT_TRUE (sheet.getSheetMappings().empty());
    // With nothing to save the word is both disabled and given empty bounds, so it takes no room
    // and cannot be hit.
    EXPECT_FALSE (sheet.getSaveDefaultWord().isEnabled());
    EXPECT_TRUE (sheet.getSaveDefaultWord().getBounds().isEmpty());

    // Learn from the row's word; the row listens.
    auto* row = rowOf (sheet, "flt1Cutoff");
    ASSERT_NE (row, nullptr);
    // Calls the word's handler directly instead of faking a mouse click. Starting to learn also
    // selects the row.
    row->learnWord.onClick();
    EXPECT_EQ (s.learn().getListeningParameter(), "flt1Cutoff");
    EXPECT_EQ (sheet.getSelectedId(), "flt1Cutoff");
    // Fetched again, because the click may have refreshed the list and handed the component to
    // another row.
    row = rowOf (sheet, "flt1Cutoff");
    ASSERT_NE (row, nullptr);
    EXPECT_TRUE (row->learning);
    EXPECT_EQ (row->learnWord.getButtonText(), "Listening");
    // The cancel word replaces both other words while listening, although the learn word's text is
    // set too.
    EXPECT_FALSE (row->learnWord.isVisible());
    EXPECT_FALSE (row->removeWord.isVisible());
    EXPECT_TRUE (row->cancelWord.isVisible());
    EXPECT_TRUE (sheet.getAreas().mappingHead.isEmpty()) << "no mapping section while learning";

    // A controller arrives through the block callback; the pump binds it; the sheet's tick shows it.
    hostBlock (p, 3, 7, 90);
    s.learn().pumpTick();
    sheet.timerCallback();

    EXPECT_EQ (sheet.statusText(), "Bound: CC 7, channel 3");
    ASSERT_FALSE (sheet.getVisibleControls().empty());
    const auto& first = sheet.getVisibleControls().front();
    EXPECT_EQ (first.parameterId, "flt1Cutoff");
    EXPECT_TRUE (first.hasMapping);
    // Only the controller and the channel come from the event. Its value, 90, leaves no trace in
    // the mapping, which gets the full range.
    EXPECT_EQ (first.mapping, mapping ("flt1Cutoff", 7, 3));
    EXPECT_EQ (sheet.getSelectedId(), "flt1Cutoff");
    EXPECT_FALSE (sheet.getAreas().mappingHead.isEmpty());
    EXPECT_EQ (sheet.getCcField().getText(), "7");
    EXPECT_EQ (sheet.getChannelField().getText(), "3");
    // The fields show the range in percent with one decimal, not the stored 0 to 1.
    EXPECT_EQ (sheet.getRangeStartField().getText(), "0.0");
    EXPECT_EQ (sheet.getRangeEndField().getText(), "100.0");
    EXPECT_TRUE (sheet.getSaveDefaultWord().isEnabled());
    EXPECT_FALSE (sheet.getSaveDefaultWord().getBounds().isEmpty());

    row = rowOf (sheet, "flt1Cutoff");
    ASSERT_NE (row, nullptr);
    EXPECT_TRUE (row->hasMapping);
    EXPECT_TRUE (row->selected);
    EXPECT_TRUE (row->divider);
    EXPECT_FALSE (row->learning);
    EXPECT_TRUE (row->removeWord.isVisible());
    EXPECT_TRUE (row->getTooltip().endsWith ("select to edit its mapping"));

    // The mapping moves the parameter from now on.
    hostBlock (p, 3, 7, 127);
    s.learn().pumpTick();
    // 127 is the top controller value and the range is 0 to 1, so the parameter lands exactly on
    // 1.
    EXPECT_FLOAT_EQ (p.parameters.getParameter ("flt1Cutoff")->getValue(), 1.0f);

    // Remove from the row; learning of another control is untouched by it.
    row->removeWord.onClick();
    // No tick is called here: a removal made through the sheet has to show at once, unlike changes
    // that come in from outside.
    EXPECT_TRUE (s.learn().getMappings().empty());
    EXPECT_EQ (sheet.statusText(), "Mapping removed");
    EXPECT_TRUE (sheet.getSheetMappings().empty());
    EXPECT_FALSE (sheet.getVisibleControls().front().hasMapping);

    // Removing the mapping of the control being learned ends learning for it.
    ASSERT_TRUE (s.learn().setMapping (mapping ("macro1", 20)));
    // The mapping was set on MidiLearn directly, so the sheet learns of it with this tick. That
    // moves macro1 to row 0, the row the delete key is tried on below.
    sheet.timerCallback();
    sheet.learn ("macro1");
    EXPECT_EQ (s.learn().getListeningParameter(), "macro1");
    sheet.deleteKeyPressed (0);
    EXPECT_TRUE (s.learn().getListeningParameter().isEmpty());
    EXPECT_EQ (sheet.statusText(), "Mapping removed");

    // Delete on a row without a mapping does nothing; rows outside the list are ignored.
    sheet.deleteKeyPressed (0);
    // A row number far past the end must be ignored, as must -1 below; neither may start learning.
    sheet.returnKeyPressed (100000);
    EXPECT_TRUE (s.learn().getListeningParameter().isEmpty());
    EXPECT_TRUE (sheet.getNameForRow (-1).isEmpty());

    // Return learns; Cancel stops.
    sheet.returnKeyPressed (0);
    EXPECT_EQ (s.learn().getListeningParameter(), sheet.getVisibleControls().front().parameterId);
    sheet.cancelLearn();
    EXPECT_TRUE (s.learn().getListeningParameter().isEmpty());
    EXPECT_EQ (sheet.statusText(), "Nothing received");

    // The same on the running timers alone: the pump binds, the sheet's own tick shows it.
    sheet.learn ("macro3");
    hostBlock (p, 5, 21, 64);
    // Gives the timers up to two seconds. The loop ends as soon as the text is right, and the
    // check after it reports the failure if time runs out.
    const auto deadline = juce::Time::getMillisecondCounter() + 2000;
    while (sheet.statusText() != "Bound: CC 21, channel 5" && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (sheet.statusText(), "Bound: CC 21, channel 5");
    // Both earlier mappings have been removed, so macro3 is the one mapped control and leads the
    // list.
    EXPECT_EQ (sheet.getVisibleControls().front().mapping, mapping ("macro3", 21, 5));
    EXPECT_EQ (sheet.getSelectedId(), "macro3");
}

// The fields are checked in stages: first that each holds a number, then that CC and channel are
// whole, then that the mapping is usable. The message names the first stage that fails, and a
// refused entry leaves the stored mapping as it was.
TEST_F (ControllerSheetTest, ApplyChecksTheTypedFields)
{
    SheetOn<TeskAudioProcessor> s;
    auto& sheet = s.sheet;
    const auto original = mapping ("flt1Cutoff", 5, 2, 0.25f, 0.875f);
    ASSERT_TRUE (s.learn().setMapping (original));
    sheet.open();
    sheet.selectControl ("flt1Cutoff");
    EXPECT_EQ (sheet.getRangeStartField().getText(), "25.0");
    EXPECT_EQ (sheet.getRangeEndField().getText(), "87.5");
    EXPECT_FALSE (sheet.getToggleWord().isEnabled()) << "toggle only for on/off parameters";
    EXPECT_TRUE (sheet.getToggleWord().getBounds().isEmpty());
    EXPECT_TRUE (sheet.getAreas().buttonLabel.isEmpty());

    // What is typed, the message expected, and the mapping that should be stored afterwards.
    struct Case
    {
        const char *cc, *channel, *from, *to;
        bool fine;
        juce::String message;
        Mapping stored;
    };

    const auto updated = juce::String ("Mapping updated.");
    const auto numbers = juce::String ("Enter a number in each field.");
    const auto whole = juce::String ("CC and channel must be whole numbers.");
    auto last = original;
    // The refused entries come first because they all expect the original to be still in place;
    // the two accepted ones change it. "7." counts as a number but not as a whole one. CC 40 fails
    // only for 14-bit, which needs 0 to 31. The last entry, 80 to 20, shows that a reversed range
    // is allowed and stored as 0.8 to 0.2.
    const Case cases[] = {
        { "", "2", "0", "100", false, numbers, original },
        { "7", "", "0", "100", false, numbers, original },
        { "7", "0", "", "100", false, numbers, original },
        { "7", "0", ".", "100", false, numbers, original },
        { "7", "0", "1.2.3", "100", false, numbers, original },
        { "7.", "0", "0", "100", false, whole, original },
        { "7", "1.5", "0", "100", false, whole, original },
        { "6", "0", "0", "100", false, kRejected, original },
        { "38", "0", "0", "100", false, kRejected, original },
        { "96", "0", "0", "100", false, kRejected, original },
        { "101", "0", "0", "100", false, kRejected, original },
        { "120", "0", "0", "100", false, kRejected, original },
        { "127", "0", "0", "100", false, kRejected, original },
        { "7", "17", "0", "100", false, kRejected, original },
        { "7", "0", "0", "150", false, kRejected, original },
        { "40", "0", "0", "100", true, kRejected, original },
        { "7", "0", "0.0", "100.0", false, updated, mapping ("flt1Cutoff", 7, 0, 0.0f, 1.0f) },
        { "1", "16", "80", "20", true, updated, mapping ("flt1Cutoff", 1, 16, 0.8f, 0.2f, true) },
    };

    for (const auto& c : cases)
    {
        // Every field is set again for each case and without notification, so a case does not
        // depend on what the previous one left there, and nothing happens until applyTypedFields
        // reads them.
        sheet.getCcField().setText (c.cc, false);
        sheet.getChannelField().setText (c.channel, false);
        sheet.getRangeStartField().setText (c.from, false);
        sheet.getRangeEndField().setText (c.to, false);
        sheet.getFourteenBitWord().setToggleState (c.fine, juce::dontSendNotification);
        sheet.applyTypedFields();

        const auto label = juce::String (c.cc) + "/" + c.channel + "/" + c.from + "/" + c.to + (c.fine ? " 14-bit" : "");
        EXPECT_EQ (sheet.getEditMessage(), c.message) << label;
        // Applying must replace the control's mapping, not add a second one beside it.
        ASSERT_EQ (s.learn().getMappings().size(), 1u) << label;
        EXPECT_EQ (s.learn().getMappings().front(), c.stored) << label;
        EXPECT_FALSE (sheet.getAreas().message.isEmpty()) << label;
        last = s.learn().getMappings().front();
    }

    // The row and the note for a 14-bit mapping.
    auto* row = rowOf (sheet, "flt1Cutoff");
    ASSERT_NE (row, nullptr);
    EXPECT_EQ (row->mapping, last);
    // The fine controller of a 14-bit pair is the coarse one plus 32: 1 + 32 = 33.
    EXPECT_TRUE (row->getTooltip().contains ("14-bit: CC 1 coarse with CC 33 fine"));
    EXPECT_TRUE (sheet.getFourteenBitWord().getToggleState());
    EXPECT_FALSE (sheet.getSevenBitWord().getToggleState()) << "the 7 word mirrors 14";
    // The 7 and 14 words act as a pair, so choosing 7 has to switch 14 off.
    sheet.getSevenBitWord().onClick();
    EXPECT_FALSE (sheet.getFourteenBitWord().getToggleState());

    // Apply without a mapped control does nothing.
    sheet.selectControl ("flt2Cutoff");
    EXPECT_FALSE (sheet.getApplyWord().isEnabled());
    sheet.applyTypedFields();
    // The message of the last apply was still showing, so an empty text here also proves that
    // selecting another control clears it.
    EXPECT_TRUE (sheet.getEditMessage().isEmpty());
    EXPECT_TRUE (sheet.getAreas().mappingHead.isEmpty());
}

// Toggle and 14-bit exclude each other, and a toggle mapping does not use its range. The range is
// kept in the mapping all the same, so 0.2 to 0.9 is still there if the control goes back to
// following.
TEST_F (ControllerSheetTest, ToggleIsOfferedForOnOffParametersAndKeepsTheRange)
{
    SheetOn<TeskAudioProcessor> s;
    auto& sheet = s.sheet;
    ASSERT_TRUE (s.learn().setMapping (mapping ("osc2On", 20, 0, 0.2f, 0.9f)));
    sheet.open();
    sheet.selectControl ("osc2On");

    auto& toggle = sheet.getToggleWord();
    EXPECT_TRUE (toggle.isEnabled());
    EXPECT_FALSE (toggle.getBounds().isEmpty());
    EXPECT_TRUE (sheet.getFollowWord().getToggleState());

    // 14-bit is switched on first so that there is something for the toggle to switch off. The
    // toggle's state is set by hand because calling onClick directly runs the handler without
    // flipping the button.
    sheet.getFourteenBitWord().setToggleState (true, juce::dontSendNotification);
    toggle.setToggleState (true, juce::dontSendNotification);
    toggle.onClick();
    EXPECT_FALSE (sheet.getFourteenBitWord().getToggleState()) << "toggle is 7-bit only";
    EXPECT_FALSE (sheet.getRangeStartField().isEnabled());
    EXPECT_FALSE (sheet.getRangeEndField().isEnabled());
    EXPECT_FALSE (sheet.getFourteenBitWord().isEnabled());
    EXPECT_TRUE (sheet.editorMessage().startsWith ("Toggle switches Off/On once per press; range is unused.\n"));

    // An empty range field would stop a following mapping with a request for a number. For a
    // toggle the fields are not read, and the stored range stays.
    sheet.getRangeStartField().setText ({}, false);
    sheet.applyTypedFields();
    EXPECT_EQ (sheet.getEditMessage(), "Mapping updated.");
    EXPECT_EQ (s.learn().getMappings().front(), mapping ("osc2On", 20, 0, 0.2f, 0.9f, false, true));
    auto* row = rowOf (sheet, "osc2On");
    ASSERT_NE (row, nullptr);
    EXPECT_TRUE (row->mapping.toggle);

    // Choosing follow switches toggle off and enables the range and 14-bit controls again, with no
    // apply needed for that.
    sheet.getFollowWord().onClick();
    EXPECT_FALSE (toggle.getToggleState());
    EXPECT_TRUE (sheet.getRangeStartField().isEnabled());
    EXPECT_TRUE (sheet.getFourteenBitWord().isEnabled());
}

// The default is one value in the shared settings file, and this follows it through saving, use by
// a new processor, clearing, and a folder that cannot be written. The sheet's own message and
// MidiLearn's status text are checked side by side because both report the outcome in their own
// words.
TEST_F (ControllerSheetTest, SavesAndClearsTheDefaultForNewInstances)
{
    SheetOn<TeskAudioProcessor> s;
    auto& sheet = s.sheet;
    ASSERT_TRUE (s.learn().setMapping (mapping ("macro1", 7)));
    ASSERT_TRUE (s.learn().setMapping (mapping ("osc2On", 20, 0, 0.0f, 1.0f, false, true)));
    sheet.open();
    EXPECT_FALSE (sheet.getClearDefaultWord().isVisible());

    sheet.getSaveDefaultWord().onClick();
    const auto key = juce::String ("controller.Tesk.default");
    const auto stored = SharedSettingsFile::getShared()->properties()->getValue (key);
    // The stored text is exactly the XML of the current mappings, with its declaration and CRLF
    // line ends, so any change to how it is written shows up here.
    EXPECT_EQ (stored, MidiLearn::writeMappings (s.learn().getMappings()).toXmlString());
    EXPECT_TRUE (stored.startsWith ("<?xml"));
    EXPECT_TRUE (stored.contains ("\r\n"));
    EXPECT_EQ (sheet.getStatusMessage(), "Saved as the default for new instances.");
    EXPECT_EQ (s.learn().getStatusText(), "Default saved for new instances");
    EXPECT_EQ (sheet.statusText(), "Saved as the default for new instances.");
    EXPECT_TRUE (sheet.getClearDefaultWord().isVisible());
    EXPECT_LT (sheet.getSaveDefaultWord().getRight(), sheet.getClearDefaultWord().getX());

    {
        TeskAudioProcessor fresh;
        // A new processor is pumped once before its mappings are compared. The inner scope ends it
        // before the default is cleared.
        fresh.midiLearn.pumpTick();
        EXPECT_EQ (fresh.midiLearn.getMappings(), s.learn().getMappings()) << "a new instance starts with the default";
    }

    sheet.getClearDefaultWord().onClick();
    // Clearing keeps the key and empties its value, so the presence of the key alone does not mean
    // that a default exists.
    EXPECT_TRUE (SharedSettingsFile::getShared()->properties()->containsKey (key));
    EXPECT_TRUE (SharedSettingsFile::getShared()->properties()->getValue (key).isEmpty());
    EXPECT_EQ (sheet.getStatusMessage(), "New instances start with nothing mapped.");
    EXPECT_EQ (s.learn().getStatusText(), "Default cleared");
    EXPECT_FALSE (sheet.getClearDefaultWord().isVisible());
    EXPECT_EQ (s.learn().getMappings().size(), 2u) << "this instance keeps its mappings";

    TeskAudioProcessor fresh;
    fresh.midiLearn.pumpTick();
    EXPECT_TRUE (fresh.midiLearn.getMappings().empty());

    // A new opening shows what is stored.
    sheet.close();
    // Saving works while the sheet is closed. Opening it afterwards has to read the flag from the
    // settings and drop the old message.
    sheet.getSaveDefaultWord().onClick();
    sheet.open();
    EXPECT_TRUE (sheet.hasSavedDefaultFlag());
    EXPECT_TRUE (sheet.getStatusMessage().isEmpty());

    // A plain file where the settings folder should be: neither can be written, and both say so.
    const auto folder = SharedSettingsFile::defaultFile().getParentDirectory();
    // The folder must be gone first, since a file cannot be written over a directory. With a file
    // of that name in its place, the settings file can no longer be created inside it.
    ASSERT_TRUE (folder.deleteRecursively());
    ASSERT_TRUE (folder.replaceWithText ("in the way"));
    ASSERT_TRUE (s.learn().setMapping (mapping ("macro2", 8)));
    // Lets the sheet take in the mapping that was added behind its back.
    sheet.timerCallback();
    sheet.getSaveDefaultWord().onClick();
    EXPECT_EQ (sheet.getStatusMessage(), "Could not save default - please try again");
    EXPECT_EQ (s.learn().getStatusText(), "Could not save default - please try again");
    sheet.getClearDefaultWord().onClick();
    EXPECT_EQ (sheet.getStatusMessage(), "Could not clear default - please try again");
    EXPECT_EQ (s.learn().getStatusText(), "Could not clear default - please try again");
    // Removes the blocking file so that the next settings folder can be created; the assert also
    // shows that it was still there.
    ASSERT_TRUE (folder.deleteFile());
}

// Closing by Escape, by Escape in a text field and by a click on the scrim must each call onClose
// exactly once, so the counter goes up by one per way.
TEST_F (ControllerSheetTest, KeysAndClicksCloseTheSheet)
{
    SheetOn<TeskAudioProcessor> s;
    auto& sheet = s.sheet;
    int closed = 0;
    sheet.onClose = [&closed] { ++closed; };

    // A knob in the middle of a wheel burst ends it before the sheet covers it.
    juce::Component page;
    // Both are declared after s and so are destroyed before the editor they were added to. The
    // knob sits inside a page, not directly on the editor, so opening has to reach nested
    // children.
    pavra3::ui::FeelSlider knob;
    s.editor.addAndMakeVisible (page);
    page.addAndMakeVisible (knob);
    knob.stepBy (1, false);
    ASSERT_TRUE (knob.isBurstOpen());

    sheet.open();
    EXPECT_FALSE (knob.isBurstOpen());
    EXPECT_TRUE (sheet.isVisible());
    EXPECT_EQ (sheet.getParentComponent(), &s.editor);
    EXPECT_TRUE (sheet.isTimerRunning());

    // Learning is started here so that the close below has something to cancel.
    sheet.learn ("macro2");
    // True means the key was used up, so it does not pass on to the editor behind the sheet. Tab
    // and shift-Tab return false, which leaves them to move the keyboard focus.
    EXPECT_TRUE (sheet.keyPressed (juce::KeyPress ('a')));
    EXPECT_TRUE (sheet.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_FALSE (sheet.keyPressed (juce::KeyPress (juce::KeyPress::tabKey)));
    EXPECT_FALSE (sheet.keyPressed (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE (sheet.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE (sheet.isVisible()) << "only a plain Escape closes";

    EXPECT_TRUE (sheet.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (sheet.isVisible());
    EXPECT_FALSE (sheet.isTimerRunning());
    EXPECT_TRUE (s.learn().getListeningParameter().isEmpty()) << "closing cancels learning";
    EXPECT_EQ (closed, 1);

    // Escape inside a text field (which reports it from the message loop).
    sheet.open();
    sheet.selectControl ("macro2");
    // The field takes the key itself and tells the sheet later, so the sheet closes during the
    // message loop run and not inside this call.
    EXPECT_TRUE (sheet.getSearchBox().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_FALSE (sheet.isVisible());
    EXPECT_EQ (closed, 2);

    // A click on the panel does nothing; one on the scrim closes.
    const auto click = [&sheet] (juce::Point<int> at)
    {
        // The sheet is both the event's component and its source, so the position is in the
        // sheet's coordinates, the same ones the panel's rectangle uses.
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(), {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  &sheet, &sheet, juce::Time::getCurrentTime(), at.toFloat(), juce::Time::getCurrentTime(), 1, false);
        sheet.mouseDown (e);
    };
    sheet.open();
    const auto panel = sheet.getAreas().panel;
    click (panel.getTopLeft());
    // A rectangle's bottom right is one past its last pixel. For a panel at 200, 150 sized 880 x
    // 560 the last pixel is 1079, 709; the point 1080, 710 is already scrim, and the click below
    // uses it to close.
    click (panel.getBottomRight() - juce::Point<int> (1, 1));
    EXPECT_TRUE (sheet.isVisible());
    click (panel.getBottomRight());
    EXPECT_FALSE (sheet.isVisible());
    EXPECT_EQ (closed, 3);
}

// The sheet's tick runs on the message thread and must not wait for the state lock. If it did,
// this test would hang at its first tick, because the lock is let go only afterwards.
TEST_F (ControllerSheetTest, ABusyLockKeepsTheListUntilALaterTick)
{
    SheetOn<TeskAudioProcessor> s;
    s.sheet.open();

    std::atomic<bool> held { false }, release { false };
    // A JUCE critical section can be entered again by the thread that owns it, so the lock has to
    // be held by a second thread; held on this one, the sheet's attempt would succeed.
    std::thread holder ([&]
    {
        const juce::ScopedLock sl (s.processor.stateLock);
        held = true;
        while (! release)
            std::this_thread::yield();
    });
    // Waits until the other thread really has the lock; otherwise the tick could get in first.
    while (! held)
        std::this_thread::yield();

    // Stored straight into the state while the lock is busy: what counts is that the sheet only tries the lock.
    auto tree = MidiLearn::writeMappings ({ mapping ("macro1", 7) });
    s.processor.parameters.state.appendChild (tree, nullptr);
    s.sheet.timerCallback();
    EXPECT_TRUE (s.sheet.getSheetMappings().empty());

    release = true;
    // Joined before the next tick so that the lock is certainly free. The join is needed in any
    // case, since destroying a thread that is still joinable ends the program.
    holder.join();
    s.sheet.timerCallback();
    EXPECT_EQ (s.sheet.getSheetMappings().size(), 1u);
    EXPECT_TRUE (s.sheet.getVisibleControls().front().hasMapping);
}

// Needs no processor or sheet, so it covers the theme, the look and the word button on their own.
TEST (ControllerSheetTheme, RolesCaseAndWords)
{
    SheetLook look;
    EXPECT_EQ (look.shownText (Role::title, "Controller"), "CONTROLLER");
    EXPECT_EQ (look.shownText (Role::label, "Input"), "INPUT");
    EXPECT_EQ (look.shownText (Role::text, "Input"), "Input");

    // The theme is changed on the existing look, so the case has to be chosen at each call and not
    // once at the start.
    look.theme.upperCaseTitle = false;
    look.theme.upperCaseLabels = false;
    EXPECT_EQ (look.shownText (Role::title, "Controller"), "Controller");
    EXPECT_EQ (look.shownText (Role::label, "Window size"), "Window size");

    struct Case { Role role; float height; };
    // Each role has a base height that is multiplied by the scale: a title is 12 x 1.5 = 18 high,
    // a note 11 x 1.5 = 16.5.
    for (const auto& c : { Case { Role::title, 12.0f }, Case { Role::text, 13.0f }, Case { Role::value, 13.0f },
                           Case { Role::word, 13.0f }, Case { Role::label, 10.0f }, Case { Role::note, 11.0f } })
        EXPECT_FLOAT_EQ (look.theme.fontFor (c.role, 1.5f).getHeight(), c.height * 1.5f) << static_cast<int> (c.role);

    std::vector<int> asked;
    // A font function set on the theme replaces the built-in sizes altogether: a note at scale 2
    // gets 20 x 2 = 40 instead of 22.
    look.theme.font = [&asked] (Role role, float scale) { asked.push_back (static_cast<int> (role)); return juce::Font (20.0f * scale); };
    EXPECT_FLOAT_EQ (look.theme.fontFor (Role::note, 2.0f).getHeight(), 40.0f);
    // 5 is the position of Role::note in its enum, so reordering the roles breaks this line. The
    // single entry also shows that the function is called once per request.
    EXPECT_EQ (asked, std::vector<int> { 5 });

    // A word without a look draws with the fallback; its width follows its shown text.
    ControllerWord word ("100%", "help");
    EXPECT_EQ (word.getTooltip(), "help");
    EXPECT_EQ (word.getTitle(), "100%");
    const auto full = word.preferredWidth();
    // The shown text can differ from the button's name; the width has to follow the shorter one.
    word.displayText = "100";
    EXPECT_LT (word.preferredWidth(), full);
    word.setSize (60, 20);
    juce::Image image (juce::Image::ARGB, 60, 20, true);
    juce::Graphics g (image);
    word.setToggleState (true, juce::dontSendNotification);
    word.paintButton (g, false, false);
    // Row 19 is the lowest of the 20 pixel rows, where the underline for a switched-on word is
    // drawn.
    EXPECT_EQ (image.getPixelAt (1, 19).getARGB(), SheetLook::fallback().theme.markColour.getARGB()) << "an underline when on";
}

//==============================================================================
// On a real window: the size words offered depend on the display.
class ControllerSheetOnScreenTest : public ControllerSheetTest
{
protected:
    // The scaler sits between window and editor: a transform on it changes how much of the display
    // the editor takes while the editor keeps its own size.
    void SetUp() override
    {
        // A skip leaves SetUp here and the test body does not run, but GoogleTest still calls
        // TearDown, so that has to cope with a window never put on the desktop.
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display (run under xvfb-run)";

        ControllerSheetTest::SetUp();
        window.setSize (2000, 1400);
        window.addAndMakeVisible (scaler);
        scaler.setSize (2000, 1400);
        scaler.addAndMakeVisible (s.editor);
        window.addToDesktop (0);
        window.setVisible (true);
    }

    void TearDown() override
    {
        if (window.isOnDesktop())
            window.removeFromDesktop();
        ControllerSheetTest::TearDown();
    }

    std::vector<int> offered() const
    {
        std::vector<int> p;
        for (const auto& w : s.sheet.getSizeWords())
            p.push_back (w.percent);
        return p;
    }

    // Returns a list instead of a single value so that both no lit word and more than one can be
    // told apart from the right one.
    std::vector<int> lit() const
    {
        std::vector<int> p;
        for (const auto& w : s.sheet.getSizeWords())
            if (w.word->getToggleState())
                p.push_back (w.percent);
        return p;
    }

    // Declared before s, so the editor is destroyed while its parents still exist.
    juce::Component window, scaler;
    SheetOn<TeskAudioProcessor> s;
};

TEST_F (ControllerSheetOnScreenTest, OffersTheSizesThatFitTheDisplay)
{
    s.sheet.open();

    // The display through a scale: 0.5 makes room for every size, 0.8 leaves out 150 and 160 %.
    struct Case { float scale; std::vector<int> percents; };
    // At 0.8, 135 % needs about 1382 x 929 screen pixels and 150 % needs 1536 x 1032, so these
    // lists hold for a display with room for the first but not the second. The transform does not
    // touch the editor's own 1280 x 860, so 100 stays lit in both cases.
    for (const auto& c : { Case { 0.5f, { 75, 100, 125, 135, 150, 160 } }, Case { 0.8f, { 75, 100, 125, 135 } } })
    {
        scaler.setTransform (juce::AffineTransform::scale (c.scale));
        // The sheet looks at the display again on its tick, so a changed transform shows in the
        // words only after this call.
        s.sheet.timerCallback();
        EXPECT_EQ (offered(), c.percents) << c.scale;
        EXPECT_EQ (lit(), std::vector<int> { 100 }) << c.scale;
        for (const auto& w : s.sheet.getSizeWords())
            EXPECT_EQ (w.word->getButtonText(), juce::String (w.percent) + "%");
    }

    // A size the display cannot hold is fitted, and the notice says so under the words.
    s.sheet.chooseSize (160);
    // The 0.8 transform of the last case still applies. Full 160 % would be 1376 high; the fitted
    // size is smaller and matches no offered percentage, so no word is lit.
    EXPECT_LT (s.editor.getHeight(), juce::roundToInt (1.6 * 860));
    EXPECT_EQ (s.sheet.getSizeNotice(), EditorSize::kNoticeFitted);
    EXPECT_FALSE (s.sheet.getAreas().notice.isEmpty());
    EXPECT_TRUE (lit().empty());

    s.sheet.chooseSize (125);
    EXPECT_EQ (s.editor.getWidth(), 1600);
    // A choice that fits takes the earlier notice away.
    EXPECT_TRUE (s.sheet.getSizeNotice().isEmpty());
    EXPECT_EQ (lit(), std::vector<int> { 125 });
    EXPECT_FLOAT_EQ (s.sheet.getLook().scale, 1.25f);

    // A dragged size that is no offered percentage lights no word.
    s.editor.setSize (1300, 874);
    s.sheet.timerCallback();
    EXPECT_TRUE (lit().empty());

    // The editor's own limits leave out what they would change.
    s.editor.setResizeLimits (1120, 752, 1920, 1290);
    s.editor.getConstrainer()->setFixedAspectRatio (1280.0 / 860.0);
    // Back at 0.5 the display has room for all sizes, so just the limits decide. 75 % is 960 wide,
    // below the minimum of 1120, and 160 % is 2048, above the maximum of 1920; 150 % is exactly
    // 1920 x 1290 and stays.
    scaler.setTransform (juce::AffineTransform::scale (0.5f));
    s.sheet.timerCallback();
    EXPECT_EQ (offered(), (std::vector<int> { 100, 125, 135, 150 }));
}

TEST_F (ControllerSheetOnScreenTest, TheLearningRowStaysInViewAfterASizeChoice)
{
    scaler.setTransform (juce::AffineTransform::scale (0.5f));
    s.sheet.open();
    s.sheet.timerCallback();
    const auto ids = idsOf (s.sheet);
    ASSERT_GT (ids.size(), 40u);
    // The third row from the end of a list of more than 40 is out of view until learn scrolls to
    // it. It is an index, so the checks below rely on the order not changing.
    const auto index = static_cast<int> (ids.size()) - 3;
    s.sheet.learn (ids[static_cast<size_t> (index)]);

    auto& list = s.sheet.getList();
    // True only if the whole row is in view. The row height is read anew on each call because it
    // changes with the editor's scale.
    const auto inView = [&]
    {
        const auto* view = list.getViewport();
        const auto top = index * list.getRowHeight();
        return top >= view->getViewPositionY() && top + list.getRowHeight() <= view->getViewPositionY() + view->getViewHeight();
    };
    ASSERT_TRUE (inView());

    // Goes up and down in turn, since growing and shrinking both change the row height and so the
    // scroll position that keeps the row in view.
    for (const auto percent : { 125, 75, 150, 100 })
    {
        s.sheet.chooseSize (percent);
        // Multiplying before dividing keeps the whole-number result exact: 1280 x 75 / 100 = 960.
        EXPECT_EQ (s.editor.getWidth(), 1280 * percent / 100);
        EXPECT_TRUE (inView()) << percent << "%";
    }
}

// Draws the sheet in its main states and hands the pictures to writeArtefact; a few pixels and the
// layout are checked along the way. The four mappings differ in kind so that the rows show a plain
// one, a 14-bit one, a partial range and a toggle.
TEST_F (ControllerSheetOnScreenTest, Pictures)
{
    scaler.setTransform (juce::AffineTransform::scale (0.5f));
    auto& learn = s.learn();
    ASSERT_TRUE (learn.setMapping (mapping ("flt1Cutoff", 74, 1, 0.0f, 1.0f)));
    ASSERT_TRUE (learn.setMapping (mapping ("macro1", 1, 0, 0.0f, 1.0f, true)));
    ASSERT_TRUE (learn.setMapping (mapping ("outGain", 7, 2, 0.25f, 0.875f)));
    ASSERT_TRUE (learn.setMapping (mapping ("drvOn", 64, 0, 0.0f, 1.0f, false, true)));
    s.sheet.open();
    s.sheet.selectControl ("flt1Cutoff");

    for (const auto size : { EditorSize::Size { 1280, 860 }, EditorSize::Size { 960, 645 } })
    {
        s.editor.setSize (size.width, size.height);
        s.sheet.timerCallback();
        // The pixel read at 5, 5 lies in the editor's red band, whose brightness is 232 / 255,
        // about 0.91, so a value under 0.3 cannot come from an undimmed editor.
        const auto image = s.editor.createComponentSnapshot (s.editor.getLocalBounds(), true, 1.0f);
        tesk::test::writeArtefact (image, "controller_sheet_" + juce::String (size.width) + "x" + juce::String (size.height));

        // The scrim dims the editor; the panel is the panel's colour.
        EXPECT_LT (image.getPixelAt (5, 5).getBrightness(), 0.3f);
        // Taken after the resize, so the probe 4 pixels in from the panel's lower left corner
        // moves with the panel.
        const auto& panel = s.sheet.getAreas().panel;
        EXPECT_EQ (image.getPixelAt (panel.getX() + 4, panel.getBottom() - 4).getARGB(), SheetTheme().panelColour.getARGB());
    }

    // The compact layout of a narrow editor, scrolled to the mapping section.
    s.editor.setSize (560, 376);
    s.sheet.timerCallback();
    ASSERT_FALSE (s.sheet.isWideLayout());
    tesk::test::writeArtefact (s.editor.createComponentSnapshot (s.editor.getLocalBounds(), true, 1.0f), "controller_sheet_compact_top");
    // Stops 200 pixels above the mapping section so that some of what precedes it is in the
    // picture too.
    s.sheet.getBodyViewport().setViewPosition (0, s.sheet.getAreas().mappingHead.getY() - 200);
    tesk::test::writeArtefact (s.editor.createComponentSnapshot (s.editor.getLocalBounds(), true, 1.0f), "controller_sheet_compact");
    // Back to the top, so that the scroll position does not carry over into the next picture.
    s.sheet.getBodyViewport().setViewPosition (0, 0);

    // Learning, at the base size.
    s.editor.setSize (1280, 860);
    // Learning hides the mapping section, so this picture shows a side column the earlier ones do
    // not.
    s.sheet.learn ("osc1Engine");
    s.sheet.timerCallback();
    tesk::test::writeArtefact (s.editor.createComponentSnapshot (s.editor.getLocalBounds(), true, 1.0f), "controller_sheet_learning");
}
} // namespace
