/*
 * Checks a two-bar level meter at three levels: the mapping from decibels to pixels, the movement
 * of levels and peaks over time, and the painted pixels. Time passes solely through explicit
 * ticks, so the ballistics are exact and need no clock. Live levels ease toward what was set,
 * whereas preview and off take it over at once. The painting test compares colours with a picture
 * of the unlit meter rather than with fixed values, first with the drawn art and then without it.
 */
#include <gtest/gtest.h>

#include "tests/ui/ArtFixtures.h"
#include "ui/art/Store.h"
#include "ui/obj/HeatMeter.h"

namespace
{
using tesk::ui::art::Store;
using tesk::ui::obj::HeatMeter;
using Mode = HeatMeter::Mode;

// The Drive page's meter.
HeatMeter::Spec driveSpec()
{
    HeatMeter::Spec s;
    s.barsRect = { 680, 420, 480, 32 };
    s.inLabelRect = { 648, 421, 28, 14 };
    s.outLabelRect = { 648, 437, 28, 14 };
    s.scaleRect = { 680, 456, 480, 13 };
    // The scale covers 36 dB, so one dB is 468 / 36 = 13 px of the lit span.
    s.minDb = -24.0f;
    s.maxDb = 12.0f;
    s.marksDb = { -24, -12, -6, 0, 6, 12 };
    return s;
}

struct Meter
{
    Meter() { meter.setBounds (meter.area); }
    void run (float ms, float frame)
    {
        // Splits the time into frames and shortens the last one: 35 ms at 16.67 gives 16.67, 16.67
        // and 1.66. The small tolerance keeps a rounding remainder from adding an extra tick.
        for (float t = 0; t < ms - 1e-3f; t += frame)
            meter.tick (std::min (frame, ms - t));
    }
    HeatMeter meter { driveSpec() };
};

TEST (HeatMeter, PositionsSpanTheSlitsAndClampOutsideTheScale)
{
    Meter m;
    // The grown bars are 490 px: the lit span runs from 11 to 479.
    const struct
    {
        // 0 dB is 24 dB above the bottom, two thirds of the span: 11 + 312 = 323. Values beyond
        // the scale stop at its ends.
        float db, position;
    } cases[] { { -24, 11 }, { 12, 479 }, { -6, 11 + 0.5f * 468 }, { 0, 11 + 468 * 24.0f / 36.0f }, { -120, 11 }, { 40, 479 } };
    for (const auto& c : cases)
        EXPECT_NEAR (m.meter.dbToPosition (c.db), c.position, 1e-3f) << c.db;

    // Positions are in device pixels, so at scale 2 the ends 11 and 479 double.
    m.meter.scale = 2.0f;
    EXPECT_NEAR (m.meter.dbToPosition (-24), 22.0f, 1e-3f);
    EXPECT_NEAR (m.meter.dbToPosition (12), 958.0f, 1e-3f);
}

TEST (HeatMeter, LiveLevelsRiseInTensOfMillisecondsFallSlowlyAndPeaksHold)
{
    // However the time is split into frames, a step from -30 to 0 dB is within 1 dB by 10 ms x ln 30.
    for (const auto frame : { 1.0f, 5.0f, 16.67f, 35.0f })
    {
        Meter m;
        m.meter.setLevels (Mode::live, -30, -30);
        // Lets the level settle at -30 first, so the rise below starts from a known point.
        m.run (3000, 10);
        ASSERT_NEAR (m.meter.levelIn(), -30.0f, 0.01f);
        m.meter.setLevels (Mode::live, 0, 0);
        // With a 10 ms time constant, 35 ms leaves 30 x e^-3.5, about 0.9 dB, which is just inside
        // the 1 dB limit. An easing that depended on the frame length would miss it at some of
        // these rates.
        m.run (35, frame);
        EXPECT_GT (m.meter.levelIn(), -1.0f) << frame;
        EXPECT_FLOAT_EQ (m.meter.peakIn(), m.meter.levelIn()) << "the peak follows a rise at once";
    }

    Meter m;
    m.meter.setLevels (Mode::live, 0, 0);
    m.run (500, 10);
    m.meter.setLevels (Mode::live, -120, -120);
    m.run (300, 10);
    // One time constant covers 63 % of the way, so the level is near -19 dB. Easing toward the
    // given -120 would put it near -76.
    EXPECT_NEAR (m.meter.levelIn(), -30.0f * (1.0f - std::exp (-1.0f)), 0.2f) << "300 ms fall toward -30 (the floor is 6 dB below the scale)";
    EXPECT_NEAR (m.meter.peakIn(), 0.0f, 1e-4f);
    // With the 300 ms above this makes exactly 1500 ms, the end of the hold, so the next 500 ms
    // are all fall: 6 dB.
    m.run (1200, 10);
    EXPECT_NEAR (m.meter.peakIn(), 0.0f, 1e-4f) << "held for 1500 ms";
    m.run (500, 10);
    EXPECT_NEAR (m.meter.peakIn(), -0.012f * 500, 0.15f) << "then 12 dB per second";
    // Long enough for the peak to fall 60 dB, so it must have been stopped by the level on the
    // way.
    m.run (5000, 10);
    EXPECT_FLOAT_EQ (m.meter.peakIn(), m.meter.levelIn()) << "down to the level, never below";
    EXPECT_GT (m.meter.levelIn(), -30.01f);
}

TEST (HeatMeter, OffAndPreviewShowTheGivenLevelsAtOnceAndRepaintOnlyOnChange)
{
    Meter m;
    // No tick follows before the levels are read: outside live mode they apply immediately.
    m.meter.setLevels (Mode::preview, -6, 3);
    EXPECT_FLOAT_EQ (m.meter.levelIn(), -6.0f);
    EXPECT_FLOAT_EQ (m.meter.peakOut(), 3.0f);
    EXPECT_TRUE (m.meter.tick (16)) << "the mode change is drawn";
    // Painting brings the picture up to date, so the next tick has nothing new to show and returns
    // false.
    m.meter.createComponentSnapshot (m.meter.getLocalBounds());
    EXPECT_FALSE (m.meter.tick (16)) << "nothing moved since the last paint";
    m.meter.setLevels (Mode::preview, -6, 3);
    EXPECT_FALSE (m.meter.tick (16));
    m.meter.setLevels (Mode::preview, -5, 3);
    EXPECT_TRUE (m.meter.tick (16)) << "a whole pixel moved";
    m.meter.setLevels (Mode::off, -120, -120);
    EXPECT_TRUE (m.meter.tick (16));
    // The -120 is kept as given here; the floor just below the scale applies to live movement.
    EXPECT_FLOAT_EQ (m.meter.levelIn(), -120.0f);

    // finish jumps to the targets in live mode too.
    m.meter.setLevels (Mode::live, 6, -3);
    m.meter.finish();
    EXPECT_FLOAT_EQ (m.meter.levelIn(), 6.0f);
    EXPECT_FLOAT_EQ (m.meter.levelOut(), -3.0f);
}

TEST (HeatMeter, ScaleLabelsStartAtTheFirstMarkEndAtTheLastAndCentreBetween)
{
    Meter m;
    // Inner marks centre their text: 100 - 10 = 90. The first starts 1 px left of its mark at 99,
    // and the last ends 1 px right of it, 101 - 20 = 81, so neither text sticks out past the bars.
    const struct
    {
        float db;
        // The literals are split after the minus sign because a hex escape takes in all hex digits
        // that follow, and the "24" would become part of it.
        const char* text;
        float x; // text left edge for a mark at 100 and a text 20 wide
    } cases[] { { -24, "\xe2\x88\x92" "24", 99 }, { -12, "\xe2\x88\x92" "12", 90 }, { -6, "\xe2\x88\x92" "6", 90 },
                { 0, "0", 90 },                  { 6, "+6", 90 },                  { 12, "+12", 81 } };
    for (const auto& c : cases)
    {
        EXPECT_EQ (HeatMeter::markText (c.db), juce::String (juce::CharPointer_UTF8 (c.text))) << c.db;
        EXPECT_FLOAT_EQ (m.meter.markTextX (c.db, 100, 20), c.x) << c.db;
    }
}

juce::Image paintAt (HeatMeter& meter, float deviceScale)
{
    return meter.createComponentSnapshot (meter.getLocalBounds(), true, deviceScale);
}

// Red minus blue at a pixel of the In slit, design position x along the bars.
int heatAt (const juce::Image& image, const HeatMeter& meter, float x, float deviceScale, int bar = 0)
{
    // The snapshot starts at the meter's area, so the bars' offset inside it is added before
    // scaling to device pixels. The rows 6 and 26 lie in the In and the Out slit.
    const auto origin = meter.spec.barsRect.getPosition() - meter.area.getPosition();
    const auto p = image.getPixelAt (juce::roundToInt ((static_cast<float> (origin.x) + x) * deviceScale),
                                     juce::roundToInt ((static_cast<float> (origin.y) + (bar == 0 ? 6.0f : 26.0f)) * deviceScale));
    // The channels are promoted to int, so a bluish pixel gives a negative number instead of
    // wrapping. A warm glow raises the result.
    return p.getRed() - p.getBlue();
}

TEST (HeatMeter, ModesLightTheSlitsWithTheArtAndStillShowLevelsWithout)
{
    const juce::File folder (TESK_DRAWN_ART_DIR);
    Store store (Store::Source::folder (folder));
    const Store::ScopedUse use (store);

    Meter m;
    // A meter that was given no level is the dark reference for the comparisons below.
    const auto off = paintAt (m.meter, 2.0f);
    ASSERT_TRUE (m.meter.hasHousing());
    EXPECT_FLOAT_EQ (m.meter.housingScale(), 2.0f);

    // Live at 0 dB: glow from the left to two thirds; beyond it dark as when off.
    m.meter.setLevels (Mode::live, 0, -12);
    m.meter.finish();
    m.meter.tick (16);
    const auto live = paintAt (m.meter, 2.0f);
    // 0 dB is at 323 on the grown bars, or 318 from the left of the design bars, which start 5 px
    // further in. So 200 and 300 are lit and 400 is dark. On the Out bar -12 dB ends at 162, so
    // 250 is dark there.
    EXPECT_GT (heatAt (live, m.meter, 200, 2), heatAt (off, m.meter, 200, 2) + 40);
    EXPECT_GT (heatAt (live, m.meter, 300, 2), heatAt (live, m.meter, 40, 2)) << "hotter toward the right";
    EXPECT_NEAR (heatAt (live, m.meter, 400, 2), heatAt (off, m.meter, 400, 2), 3);
    EXPECT_NEAR (heatAt (live, m.meter, 250, 2, 1), heatAt (off, m.meter, 250, 2, 1), 3) << "the Out bar stops at -12 dB";

    // Preview: only a dim marker at the level.
    m.meter.setLevels (Mode::preview, 0, -12);
    const auto preview = paintAt (m.meter, 2.0f);
    // 646 device pixels / 2 = 323, less the 5 px growth and 0.75 px to land inside the marker:
    // 317.25.
    const auto marker = m.meter.dbToPosition (0) / 2.0f - 5.0f - 0.75f; // the device pixel left of the position
    EXPECT_GT (heatAt (preview, m.meter, marker, 2), heatAt (off, m.meter, marker, 2) + 10);
    EXPECT_LT (heatAt (preview, m.meter, marker, 2), heatAt (live, m.meter, marker, 2));
    // Well left of the marker the slit stays dark, which tells the preview from a filled live bar.
    EXPECT_NEAR (heatAt (preview, m.meter, 200, 2), heatAt (off, m.meter, 200, 2), 3);

    // Another device scale builds the housing again.
    paintAt (m.meter, 1.0f);
    EXPECT_FLOAT_EQ (m.meter.housingScale(), 1.0f);

    // Without the housing art the bars are flat, and a live level still shows.
    Store none { Store::Source {} };
    // Takes the place of the drawn art for the rest of the test; the store is declared first so
    // that it outlives its use.
    const Store::ScopedUse useNone (none);
    Meter flat;
    const auto flatOff = paintAt (flat.meter, 1.0f);
    EXPECT_FALSE (flat.meter.hasHousing());
    flat.meter.setLevels (Mode::live, 0, 0);
    flat.meter.finish();
    const auto flatLive = paintAt (flat.meter, 1.0f);
    EXPECT_GT (heatAt (flatLive, flat.meter, 200, 1), heatAt (flatOff, flat.meter, 200, 1) + 40);
    EXPECT_NEAR (heatAt (flatLive, flat.meter, 400, 1), heatAt (flatOff, flat.meter, 400, 1), 3);
}
} // namespace
