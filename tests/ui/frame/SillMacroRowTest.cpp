/*
 * Checks the voice sill and the macro row, two parts that show processor state and, in the sill's
 * case, hold controls installed from outside. Both keep a copy of what they last showed, and
 * refresh compares it with the processor, returning true when something visible has changed. The
 * tests therefore call refresh after a change to see whether it counts, and once more without a
 * change to see it stay quiet.
 */
#include <gtest/gtest.h>

#include "tests/ui/frame/FrameFixture.h"

namespace
{
using tesk::test::ArtScope;
using tesk::test::FrameRig;
using tesk::test::set;
namespace frame = tesk::ui::frame;

// Counts its living instances in the caller's variable, which shows whether the sill has destroyed
// a control it was handed.
struct Counted : juce::Component
{
    explicit Counted (int& liveCount) : live (liveCount) { ++live; }
    ~Counted() override { --live; }
    int& live;
};

TEST (Sill, SlotsPlaceTheirControlsAndReplaceThemWhole)
{
    const ArtScope art (false);
    FrameRig rig;
    auto& sill = rig.frame.sill;
    EXPECT_EQ (sill.getTitle(), "Voice");
    // The two flags start as the opposite of what is expected, so the check cannot pass unless the
    // call really writes them.
    bool self = true, children = false;
    sill.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_TRUE (children);

    int live = 0;
    const auto& l = frame::layout();
    sill.install (0, std::make_unique<Counted> (live), l.voiceModeSelector);
    // Installing into an occupied slot destroys the previous control, so the count stays at 1 and
    // there is still one child.
    sill.install (0, std::make_unique<Counted> (live), l.voiceModeSelector);
    EXPECT_EQ (live, 1);
    EXPECT_EQ (sill.getNumChildComponents(), 1);
    // Slot bounds are relative to the sill, whose corner is at (640, 488), so the control lies at
    // (648, 514) in the frame. At 1920 that becomes (972, 771), and less the sill's (960, 732) it
    // gives (12, 39).
    EXPECT_EQ (sill.slotBounds (0), juce::Rectangle<int> (8, 26, 192, 16));
    // The slot number is out of range, so the sill does not keep the control, and it is destroyed
    // with the pointer that carried it.
    sill.install (7, std::make_unique<Counted> (live), l.voiceModeSelector);
    EXPECT_EQ (live, 1) << "no slot 7";
    EXPECT_TRUE (sill.slotBounds (5).isEmpty());

    rig.frame.setSize (1920, 1290);
    EXPECT_EQ (sill.slotControl (0)->getBounds(), juce::Rectangle<int> (12, 39, 288, 24));

    // However small the frame, a positive design size keeps a pixel.
    rig.frame.setSize (40, 27);
    sill.install (3, std::make_unique<Counted> (live), { 1147, 511, 1, 1 });
    EXPECT_EQ (sill.slotBounds (3).getWidth(), 1);
    EXPECT_EQ (sill.slotBounds (3).getHeight(), 1);
}

TEST (Sill, RefreshesOnTheTextOfTheGlideTimeNotItsValue)
{
    TeskAudioProcessor p;
    frame::Sill sill (p);
    // Construction has already taken in the current values, so the first refresh finds nothing
    // new.
    EXPECT_FALSE (sill.refresh());

    set (p, "glideTime", 0.5f);
    EXPECT_TRUE (sill.refresh());
    const auto text = sill.getGlideText();
    set (p, "glideTime", 0.50001f);
    // Makes sure that both values really read the same, since the next check would mean nothing
    // otherwise.
    ASSERT_EQ (p.parameters.getParameter ("glideTime")->getCurrentValueAsText(), text);
    EXPECT_FALSE (sill.refresh()) << "same text, no repaint";

    set (p, "voiceMode", 1);
    EXPECT_TRUE (sill.refresh());
    EXPECT_EQ (sill.getVoiceMode(), 1);
    set (p, "polyGlide", 1);
    EXPECT_TRUE (sill.refresh());
    EXPECT_TRUE (sill.isChordGlideOn());
}

TEST (MacroRow, CaptionsComeFromTheNameThenTheFirstLiveRoute)
{
    TeskAudioProcessor p;
    auto& state = p.parameters.state;
    // Clears the stored routes and macro names, so that the captions start from their numbered
    // fallback.
    state.removeChild (state.getChildWithName ("MODROUTES"), nullptr);
    for (int i = 1; i <= 4; ++i)
        state.removeProperty ("macroName" + juce::String (i), nullptr);

    frame::MacroRow row (p);
    EXPECT_EQ (row.getTitle(), "Macros");
    EXPECT_EQ (row.caption (0), "Macro 1");

    auto routes = state.getOrCreateChildWithName ("MODROUTES", nullptr);
    const auto add = [&routes] (int slot, const char* src, const char* dst, bool mute)
    {
        juce::ValueTree r ("ROUTE");
        r.setProperty ("slot", slot, nullptr).setProperty ("src", src, nullptr).setProperty ("dst", dst, nullptr).setProperty ("mute", mute, nullptr);
        routes.appendChild (r, nullptr);
    };

    // Ignored: muted, unset and another macro's.
    add (0, "macro1", "flt1Cutoff", true);
    add (1, "macro1", "none", false);
    add (2, "macro2", "outGain", false);
    EXPECT_EQ (row.caption (0), "Macro 1");
    EXPECT_FALSE (row.isRouted (0));

    add (7, "macro1", "outGain", false);
    // Slot 3 is appended after slot 7 and still wins: the first route is the one with the lowest
    // slot, not the earliest child.
    add (3, "macro1", "flt1Cutoff", false);
    EXPECT_TRUE (row.isRouted (0));
    EXPECT_EQ (static_cast<int> (row.routes (0).getProperty ("slot")), 3);
    EXPECT_EQ (row.caption (0), p.parameters.getParameter ("flt1Cutoff")->getName (24));

    add (4, "macro3", "notAParameter", false);
    // A target that matches no parameter is shown by its raw id.
    EXPECT_EQ (row.caption (2), "notAParameter");

    state.setProperty ("macroName2", "Width", nullptr);
    EXPECT_EQ (row.caption (1), "Width") << "the preset's name whatever its routes";

    // Percents round to the nearest whole; one refresh for any number of changes.
    EXPECT_TRUE (row.refresh());
    EXPECT_FALSE (row.refresh());
    set (p, "macro1", 0.506f);
    set (p, "macro2", 0.004f);
    EXPECT_TRUE (row.refresh());
    // 50.6 rounds up to 51 and 0.4 down to 0.
    EXPECT_EQ (row.storedPercent (0), 51);
    EXPECT_EQ (row.storedPercent (1), 0);

    // Child 5 is macro 3's route, the sixth one added. Children are numbered in the order they
    // were appended, not by slot.
    routes.getChild (5).setProperty ("dst", "outGain", nullptr);
    EXPECT_TRUE (row.refresh());
    EXPECT_EQ (row.storedCaption (2), p.parameters.getParameter ("outGain")->getName (24));
}
} // namespace
