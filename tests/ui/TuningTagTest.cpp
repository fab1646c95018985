/*
 * Drives a tuning tag on a real processor with small scale and map files written to a scratch
 * folder. A load passes from the tag to the engine's tuning, and the tests follow it in the tag's
 * text, the tuning table and the number of state changes the host hears of. Refusals are checked
 * for leaving all of these as they were apart from a timed notice, and a fake MTS-ESP library
 * shows what the tag names while a master is present. The tag's clock is replaced by a plain
 * number, so nothing here waits in real time.
 */
#include <gtest/gtest.h>

#include <cstring>

#include <dlfcn.h>

#include "engine/tuning/ScalaParser.h"
#include "processor/TeskAudioProcessor.h"
#include "tests/support/ScratchFolder.h"
#include "ui/TuningTag.h"

namespace
{
using tesk::ui::TuningTag;

// One repeating step of 1200 / 19 cents is enough to describe the whole equal scale.
const juce::String kNineteen = "19 equal\n1\n63.1578947368\n";
// In order: map size, first and last note, middle note, reference note and its frequency, formal
// octave, then the twelve degrees.
const juce::String kMap = "12\n0\n127\n60\n69\n440.0\n12\n0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n";

// A scale padded with a comment line to exactly the given size.
juce::File scaleOfSize (const juce::File& folder, const juce::String& name, int bytes)
{
    // The 2 stands for the "!" and the newline that ends the comment line. The scale text is 25
    // bytes, so 65536 asks for 65509 of padding. The subtraction is unsigned, so bytes must be at
    // least 27.
    const auto padding = static_cast<size_t> (bytes) - kNineteen.getNumBytesAsUTF8() - 2;
    const auto file = folder.getChildFile (name);
    // The explicit "\n" matters: JUCE's default line ending is "\r\n", which would add bytes and
    // miss the exact size.
    file.replaceWithText ("!" + juce::String::repeatedString ("x", static_cast<int> (padding)) + "\n" + kNineteen, false, false, "\n");
    return file;
}

// Counts only the notifications flagged as a non-parameter state change, so other change details
// do not disturb the expected totals.
struct HostWatch : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        nonParameterChanges += details.nonParameterStateChanged ? 1 : 0;
    }
    int nonParameterChanges = 0;
};

// The host is declared after the processor and so is destroyed before it, which is why the
// destructor unregisters it first.
struct Rig
{
    Rig()
    {
        processor.addListener (&host);
        // Captures this, so the tag sees a test's later changes to now.
        tag.clock = [this] { return now; };
    }
    ~Rig() { processor.removeListener (&host); }

    juce::File folder = tesk::test::makeScratchFolder ("tuning");
    TeskAudioProcessor processor;
    HostWatch host;
    TuningTag tag { processor };
    juce::uint32 now = 1000;
};

TEST (TuningTag, NamesTheActiveTuningAndLetsClicksPassWhenThereIsNone)
{
    Rig rig;
    auto& tag = rig.tag;
    EXPECT_EQ (tag.getText(), "");
    bool self = true, children = true;
    tag.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self) << "12-TET: clicks pass through";

    const auto map = rig.folder.getChildFile ("pure.kbm");
    map.replaceWithText (kMap);
    // An empty string means the load succeeded; otherwise load returns the reason.
    EXPECT_EQ (tag.load (map), "");
    EXPECT_EQ (tag.getText(), "Scale: 12-TET + Map");
    EXPECT_TRUE (tag.getTooltip().startsWith ("Tuning\n12-TET with pure.kbm"));
    EXPECT_EQ (rig.host.nonParameterChanges, 1);
    tag.getInterceptsMouseClicks (self, children);
    EXPECT_TRUE (self);

    const auto scale = rig.folder.getChildFile ("nineteen.equal.v2.scl");
    scale.replaceWithText (kNineteen);
    // The map loaded earlier stays in force: a scale and a map are replaced independently.
    EXPECT_EQ (tag.load (scale), "");
    EXPECT_EQ (tag.getText(), "Scale: nineteen + Map") << "up to the first dot";
    EXPECT_EQ (tag.getTooltip(), "Tuning\nnineteen.equal.v2.scl with pure.kbm (19 equal). The options menu loads or resets it.");
    EXPECT_EQ (rig.host.nonParameterChanges, 2);

    juce::PopupMenu menu;
    tag.addMenuItems (menu);
    juce::StringArray items;
    juce::Array<bool> enabled;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        // Brackets set the section header apart from an ordinary item in the joined string.
        items.add (it.getItem().isSectionHeader ? "[" + it.getItem().text + "]" : it.getItem().text);
        enabled.add (it.getItem().isEnabled);
    }
    EXPECT_EQ (items.joinIntoString ("|"),
               juce::String::fromUTF8 ("[Tuning]|Load scale (.scl)\xe2\x80\xa6|Load keyboard map (.kbm)\xe2\x80\xa6|Reset tuning to 12-TET"));
    // The reset item comes last, and it is enabled because a tuning is loaded.
    EXPECT_TRUE (enabled.getLast());

    tag.reset();
    EXPECT_EQ (tag.getText(), "");
    // A null table stands for plain 12-TET.
    EXPECT_EQ (rig.processor.engine.tuning.table(), nullptr);
    EXPECT_EQ (rig.host.nonParameterChanges, 3);

    // A second menu is filled because the first one's items were built while there was still a
    // tuning to reset.
    juce::PopupMenu after;
    tag.addMenuItems (after);
    juce::PopupMenu::MenuItemIterator it (after);
    bool last = true;
    while (it.next())
        last = it.getItem().isEnabled;
    EXPECT_FALSE (last) << "nothing to reset";
}

TEST (TuningTag, RefusesFilesItCannotUseAndKeepsTheTuningInForce)
{
    Rig rig;
    auto& tag = rig.tag;
    auto& tuning = rig.processor.engine.tuning;

    EXPECT_EQ (tag.load (scaleOfSize (rig.folder, "exact.scl", 65536)), "") << "exactly 64 KB is accepted";
    // Confirms that the helper hit the limit exactly; without this the acceptance above could pass
    // on a smaller file.
    ASSERT_EQ (rig.folder.getChildFile ("exact.scl").getSize(), 65536);
    const auto before = tuning.copyInfo();
    // Kept as a pointer, so the later comparison also catches a table that was rebuilt with equal
    // contents.
    const auto* table = tuning.table();
    ASSERT_NE (table, nullptr);
    const auto changes = rig.host.nonParameterChanges;

    const auto binary = rig.folder.getChildFile ("binary.scl");
    // The length is passed explicitly because the zero byte would end the text early if it were
    // read as a C string.
    binary.replaceWithData ("19\0\n1\n", 6);
    const auto empty = rig.folder.getChildFile ("empty.kbm");
    empty.create();
    const auto broken = rig.folder.getChildFile ("broken.scl");
    // A description with no note count after it: readable text that gets past the file checks and
    // fails in the parser.
    broken.replaceWithText ("only a description\n");

    struct Case
    {
        juce::File file;
        juce::String reason;
    };
    for (const auto& c : { Case { scaleOfSize (rig.folder, "large.scl", 65537), "file is larger than 64 KB" },
                           Case { rig.folder.getChildFile ("missing.scl"), "file not found" },
                           Case { rig.folder, "not a regular file" },
                           Case { empty, "empty file" },
                           Case { binary, ".scl: not a text file" } })
    {
        // The tag is not reset between cases, so each refusal must also replace the notice left by
        // the one before.
        EXPECT_EQ (tag.load (c.file), c.reason);
        EXPECT_EQ (tag.getText(), "Tuning refused: " + c.reason);
        EXPECT_TRUE (tag.isShowingNotice());
    }

    // Just the prefix is compared, which leaves the parser free to word its own message.
    const auto parserReason = tag.load (broken);
    EXPECT_TRUE (parserReason.startsWith (".scl: ")) << parserReason;

    // Nothing of the tuning that was there changed, and the host heard of no change.
    EXPECT_EQ (tuning.table(), table);
    EXPECT_EQ (tuning.copyInfo().sclText, before.sclText);
    EXPECT_EQ (tuning.copyInfo().sclName, "exact.scl");
    EXPECT_EQ (rig.host.nonParameterChanges, changes);

    // The notice lasts six seconds, then the tag shows the tuning again.
    rig.now += 5999;
    tag.refresh();
    EXPECT_TRUE (tag.isShowingNotice());
    // The clock stood at 1000 for the last refusal, so 6999 still shows the notice and 7000,
    // exactly 6000 ms on, ends it.
    rig.now += 1;
    tag.refresh();
    EXPECT_FALSE (tag.isShowingNotice());
    EXPECT_EQ (tag.getText(), "Scale: exact");
}

TEST (TuningTag, ReadsMtsEspWhileAMasterRuns)
{
    // Opening a library that is already loaded yields the same instance, so a master switched on
    // through this handle is visible to whoever else opened that path.
    auto* handle = dlopen (TESK_FAKE_MTS_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (handle, nullptr);
    const auto call = [handle] (const char* name, bool on)
    {
        void (*fn) (bool) = nullptr;
        auto* address = dlsym (handle, name);
        // Copies the bits of the address because a direct conversion from an object pointer to a
        // function pointer is only conditionally supported in C++.
        std::memcpy (&fn, &address, sizeof (fn));
        fn (on);
    };

    {
        // Declared first, so the processor's client deregisters before the library closes.
        const tesk::MtsEspLibrary library (TESK_FAKE_MTS_PATH);
        Rig rig;
        rig.processor.engine.tuning.registerMtsClient (library);
        const auto scale = rig.folder.getChildFile ("n.scl");
        scale.replaceWithText (kNineteen);
        rig.tag.load (scale);

        // The master takes precedence over the loaded scale without discarding it, so the scale's
        // name returns once the master is gone.
        call ("fakeMtsSetMaster", true);
        rig.tag.refresh();
        EXPECT_EQ (rig.tag.getText(), "MTS-ESP");
        call ("fakeMtsSetMaster", false);
        rig.tag.refresh();
        EXPECT_EQ (rig.tag.getText(), "Scale: n");
    }
    dlclose (handle);
}
} // namespace
