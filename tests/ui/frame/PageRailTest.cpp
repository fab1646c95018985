/*
 * Checks the row of page tabs: which tab a point belongs to, what a click asks for, and the short
 * summary a tooltip gives for its page. A mouse position is mapped to a tab index. A press passes
 * the page on to a callback, and a move decides which summary the tooltip shows. The summaries are
 * built from the processor's parameters and stored state, so the tests set those and compare the
 * words. Within a test the settings add up, so the order of the steps matters.
 */
#include <gtest/gtest.h>

#include "tests/ui/frame/FrameFixture.h"
#include "ui/frame/PageSummary.h"

namespace
{
using tesk::test::ArtScope;
using tesk::test::FrameRig;
using tesk::test::set;
namespace frame = tesk::ui::frame;

// The expected texts hold characters outside ASCII, which juce::String's plain char constructor
// does not accept, so they are decoded explicitly.
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

TEST (PageRail, HitsTabsInABandSixPixelsTallerAtEveryWidth)
{
    const ArtScope art (false);
    FrameRig rig;
    auto& rail = rig.frame.rail;
    EXPECT_EQ (rail.getTitle(), "Pages");
    EXPECT_FALSE (rail.getWantsKeyboardFocus());

    // A page of -1 means that the point hits no tab.
    struct Case
    {
        int width;
        juce::Point<int> at;
        int page;
    };
    // At 1280 the strip is x 24..1256, y 7..41; at 1920 x 36..1884, y 10..62.
    const Case cases[] {
        { 1280, { 30, 2 }, 0 },      // five pixels above the strip
        { 1280, { 30, 0 }, -1 },     // seven above
        { 1280, { 30, 46 }, 0 },     // five below
        { 1280, { 30, 47 }, -1 },
        { 1280, { 23, 20 }, -1 },    // left of the first tab
        { 1280, { 1256, 20 }, -1 },  // right of the last
        { 1280, { 1255, 20 }, 7 },
        { 1280, { 332, 20 }, 2 },    // exactly on the boundary of the second and third tab
        { 1280, { 331, 20 }, 1 },
        { 1920, { 40, 5 }, 0 },      // five above: the margin does not grow
        { 1920, { 40, 3 }, -1 },
        { 1920, { 1883, 30 }, 7 },
    };

    for (const auto& c : cases)
    {
        rig.frame.setSize (c.width, c.width * 860 / 1280);
        EXPECT_EQ (rail.pageAt (c.at), c.page) << c.width << " " << c.at.toString();
    }

    std::vector<frame::PageId> asked;
    rail.onPage = [&asked] (frame::PageId id) { asked.push_back (id); };
    rig.frame.setSize (1280, 860);
    rail.dimmed = true; // while the Library is open clicks still ask
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    // The three presses fall on tab 0, on tab 3, as (600 - 24) / 154 is 3.7, and left of the
    // strip. The last one must ask for nothing, so two requests arrive.
    for (const auto x : { 40.0f, 600.0f, 5.0f })
        rail.mouseDown ({ source, { x, 30 }, {}, {}, {}, {}, {}, {}, &rail, &rail, now, { x, 30 }, now, 1, false });
    ASSERT_EQ (asked.size(), 2u);
    EXPECT_EQ (asked[0], frame::PageId::Play);
    EXPECT_EQ (asked[1], frame::PageId::Filter);
    // The rail merely asks. Its selection must not move by itself, or it could show a page that
    // the editor never switched to.
    EXPECT_EQ (rail.selected, 0) << "the editor's page switch sets it";
}

TEST (PageRail, TooltipsSummariseEachPage)
{
    const ArtScope art (false);
    FrameRig rig;
    auto& p = rig.processor;
    auto& rail = rig.frame.rail;

    EXPECT_EQ (rail.getTooltip(), "");
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    const auto hover = [&] (int tab)
    {
        // Aims near the middle of a 154 pixel tab. The move has to come before the tooltip is
        // read, because the tooltip belongs to the hovered tab and is empty until there is one.
        const auto x = 24.0f + 154.0f * static_cast<float> (tab) + 70.0f;
        rail.mouseMove ({ source, { x, 20 }, {}, {}, {}, {}, {}, {}, &rail, &rail, now, { x, 20 }, now, 0, false });
        return rail.getTooltip();
    };

    set (p, "flt1On", 1);
    set (p, "flt1Model", 1);
    set (p, "flt1Cutoff", 2500);
    // The key in the tooltip is the tab index plus one.
    EXPECT_EQ (hover (3), "Filter\nLadder 2.5 kHz. Key 4.");
    EXPECT_EQ (frame::pageSummary (3, p), "Ladder 2.5 kHz");
    EXPECT_EQ (rail.getHovered(), 3);

    // Drops the routes the processor starts with, so that the counts below begin at zero.
    p.parameters.state.removeChild (p.parameters.state.getChildWithName ("MODROUTES"), nullptr);
    EXPECT_EQ (hover (7), "Motion\nNo routes. Key 8.");
    p.setModRoute (0, "macro1", "flt1Cutoff", 0.0f, false);
    EXPECT_EQ (frame::pageSummary (7, p), "1 route");
    // Slot 5 after slot 0 shows that routes are counted, not read from the highest slot number.
    p.setModRoute (5, "macro2", "flt2Cutoff", 0.0f, false);
    EXPECT_EQ (frame::pageSummary (7, p), "2 routes");
    EXPECT_EQ (frame::pageSummary (0, p), utf8 ("Heat \xc2\xb7 Macros"));
    // There are eight pages, 0 to 7, so index 8 gives an empty text.
    EXPECT_EQ (frame::pageSummary (8, p), "");
}

TEST (PageRail, SummaryWords)
{
    TeskAudioProcessor p;
    const auto summary = [&p] (frame::PageId page) { return frame::pageSummary (static_cast<int> (page), p); };

    // Voice.
    set (p, "voiceMode", 0);
    set (p, "polyMax", 16);
    set (p, "glideTime", 0.2f);
    set (p, "polyGlide", 0);
    EXPECT_EQ (summary (frame::PageId::Voice), utf8 ("Poly 16 \xc2\xb7 Glide"));
    set (p, "polyGlide", 1);
    set (p, "voiceMode", 2);
    EXPECT_EQ (summary (frame::PageId::Voice), utf8 ("Legato \xc2\xb7 Chord Glide"));

    // Source.
    for (const auto* id : { "osc1On", "osc2On", "osc3On", "subOn", "noiseOn" })
        set (p, id, 0);
    EXPECT_EQ (summary (frame::PageId::Source), "Off");
    set (p, "subOn", 1);
    EXPECT_EQ (summary (frame::PageId::Source), "Sub");
    set (p, "osc1On", 1);
    set (p, "osc1Engine", 0);
    // With engine 0 the summary shows the table's name without its "Init" prefix, and with engine
    // 1 it says Analog. The parts appear in the order of the sources, so Sub comes last although
    // it was switched on first.
    p.parameters.state.setProperty ("osc1Table", "Init Saw", nullptr);
    set (p, "osc3On", 1);
    set (p, "osc3Engine", 1);
    EXPECT_EQ (summary (frame::PageId::Source), utf8 ("Saw \xc2\xb7 Analog \xc2\xb7 Sub"));

    // Filter cutoffs.
    set (p, "flt1On", 0);
    set (p, "flt2On", 0);
    EXPECT_EQ (summary (frame::PageId::Filter), "Off");
    // The unit is chosen before rounding: 999.6 is below 1000, so it stays in hertz and reads 1000
    // Hz. From 10 kHz up the decimal is dropped.
    for (const auto& [hz, text] : { std::pair<float, const char*> { 999.6f, "1000 Hz" }, { 1000.0f, "1.0 kHz" }, { 10000.0f, "10 kHz" },
                                    { 12000.0f, "12 kHz" }, { 440.0f, "440 Hz" } })
        EXPECT_EQ (frame::cutoffText (hz), text) << hz;

    // Drive.
    set (p, "drvOn", 0);
    EXPECT_EQ (summary (frame::PageId::Drive), "Off");
    set (p, "drvOn", 1);
    set (p, "drvType", 1);
    set (p, "drvDrive", 12.5f);
    // Reads the stored value back instead of assuming 12.5, so the check still holds if the
    // parameter snaps to a step.
    EXPECT_EQ (summary (frame::PageId::Drive), "Tube " + juce::String (juce::roundToInt (p.parameters.getRawParameterValue ("drvDrive")->load())) + " dB");

    // Effects in the stored order; a malformed order keeps the rack's.
    for (const auto* id : { "fxEqOn", "fxCmpOn", "fxSatOn", "fxChoOn", "fxPhsOn", "fxFlgOn", "fxDlyOn", "fxRevOn", "fxUtlOn" })
        set (p, id, 0);
    EXPECT_EQ (summary (frame::PageId::Effects), "Off");
    set (p, "fxEqOn", 1);
    set (p, "fxRevOn", 1);
    // The order lists effect indices. EQ is 0 and Reverb is 7, so the reversed list names Reverb
    // first. The list of three further down is incomplete and is ignored as a whole, which puts EQ
    // back in front.
    p.parameters.state.setProperty ("fxOrder", "8,7,6,5,4,3,2,1,0", nullptr);
    EXPECT_EQ (summary (frame::PageId::Effects), utf8 ("Reverb \xc2\xb7 EQ"));
    p.parameters.state.setProperty ("fxOrder", "8,7,6", nullptr);
    EXPECT_EQ (summary (frame::PageId::Effects), utf8 ("EQ \xc2\xb7 Reverb"));

    // Output.
    for (const auto& [gain, text] : { std::pair<float, const char*> { -6.0f, "\xe2\x88\x92" "6.0 dB" }, { 0.0f, "0.0 dB" }, { 3.5f, "3.5 dB" },
                                      { -0.04f, "0.0 dB" } })
        EXPECT_EQ (frame::signedDecibels (gain), utf8 (text)) << gain;
}
} // namespace
