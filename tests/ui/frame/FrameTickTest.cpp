#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "engine/voice/VoiceSnapshot.h"
#include "ui/frame/FrameTick.h"

// One frame's arithmetic, fed from a snapshot written by hand: which keys the voices light and
// how brightly, how the glows and the meter move from frame to frame.
namespace
{
namespace frame = tesk::ui::frame;
using frame::KeyGlow;

struct Voice
{
    int note = 60;
    float pitch = 60.0f;
    float other = 60.0f; // the glide's other end; pitch when not gliding
    float level = 1.0f;
    float heat = 0.0f;
    bool active = true;
};

tesk::VoiceSnapshot snapshotOf (std::initializer_list<Voice> voices, std::uint64_t stamp = 1)
{
    tesk::VoiceSnapshot slot;
    slot.blockCounter = stamp;
    size_t i = 0;
    for (const auto& v : voices)
    {
        auto& e = slot.entries[i++];
        e.active = v.active;
        e.note = static_cast<std::uint8_t> (v.note);
        e.pitch = v.pitch;
        e.displayPitch = v.other;
        e.level = v.level;
        e.driveDb = v.heat;
        slot.activeCount += v.active ? 1 : 0;
    }
    return slot;
}

float key (const std::array<float, KeyGlow::kKeys>& glows, int note)
{
    return glows[static_cast<size_t> (note - KeyGlow::kFirstNote)];
}

TEST (FrameTick, AVoiceGlowsByTheRootOfItsLevelAndBrighterWhenDriven)
{
    struct Case { float level, heat, glow; };
    for (const auto& c : { Case { 1.0f, 18.0f, 1.0f }, Case { 1.0f, 40.0f, 1.0f }, Case { 0.25f, 0.0f, 0.325f },
                           Case { 0.25f, 9.0f, 0.4125f }, Case { 4.0f, -6.0f, 0.65f }, Case { -1.0f, 18.0f, 0.0f } })
        EXPECT_NEAR (frame::voiceGlow (c.level, c.heat), c.glow, 1.0e-6f) << c.level << " " << c.heat;
}

TEST (FrameTick, VoicesLightTheirKeysAndLeaveATileAtTheirPitch)
{
    struct Case
    {
        const char* what;
        Voice voice;
        std::vector<std::pair<int, float>> lit; // every key above 0, with its glow
        std::optional<float> tile;
    };

    const Case cases[] {
        { "a plain voice", { 64, 64.0f, 64.0f, 0.25f, 0.0f }, { { 64, 0.325f } }, 64.0f },
        { "at the floor level nothing counts", { 64, 64.0f, 64.0f, 0.002f, 0.0f }, {}, std::nullopt },
        { "an idle voice", { 64, 64.0f, 64.0f, 1.0f, 0.0f, false }, {}, std::nullopt },
        { "below the keyboard: its lowest key", { 30, 30.0f, 30.0f, 1.0f, 18.0f }, { { 36, 1.0f } }, 35.5f },
        { "above it: the tile stops at the edge", { 96, 100.0f, 100.0f, 1.0f, 18.0f }, { { 96, 1.0f } }, 96.5f },
        // From 60 toward 67, 40 % of the way: the light is shared 0.6 and 0.4.
        { "a glide, as the note and its target", { 60, 62.8f, 67.0f, 1.0f, 18.0f }, { { 60, 0.6f }, { 67, 0.4f } }, 62.8f },
        // The engine's form of the same glide: the new note and where it came from.
        { "a glide, as the note and its start", { 67, 62.8f, 60.0f, 1.0f, 18.0f }, { { 60, 0.6f }, { 67, 0.4f } }, 62.8f },
        { "a glide whose far end lies off the keyboard", { 90, 92.0f, 100.0f, 1.0f, 18.0f }, { { 90, 0.8f } }, 92.0f },
        { "a bend too small to count as a glide", { 60, 60.01f, 60.01f, 1.0f, 18.0f }, { { 60, 1.0f } }, 60.01f },
    };

    for (const auto& c : cases)
    {
        std::array<float, KeyGlow::kKeys> targets {};
        juce::Array<KeyGlow::Tile> tiles;
        frame::addVoiceTargets (snapshotOf ({ c.voice }), targets, tiles);

        int litKeys = 0;
        for (auto g : targets)
            litKeys += g > 0.0f ? 1 : 0;
        EXPECT_EQ (litKeys, static_cast<int> (c.lit.size())) << c.what;
        for (const auto& [note, glow] : c.lit)
            EXPECT_NEAR (key (targets, note), glow, 1.0e-4f) << c.what << ", key " << note;

        ASSERT_EQ (tiles.size(), c.tile ? 1 : 0) << c.what;
        if (c.tile)
        {
            EXPECT_FLOAT_EQ (tiles[0].note, *c.tile) << c.what;
        }
    }

    // Two voices on one key: the brighter one shows, and each leaves its tile.
    std::array<float, KeyGlow::kKeys> targets {};
    juce::Array<KeyGlow::Tile> tiles;
    frame::addVoiceTargets (snapshotOf ({ { 60, 60.0f, 60.0f, 0.25f }, { 60, 60.0f, 60.0f, 1.0f, 18.0f } }), targets, tiles);
    EXPECT_FLOAT_EQ (key (targets, 60), 1.0f);
    EXPECT_EQ (tiles.size(), 2);
}

TEST (FrameTick, GlowsRiseInTwentyFiveMillisecondsAndFallInNinety)
{
    // Frame sizes do not change where a glow gets to in a given time.
    for (const float step : { 1.0f, 2.5f, 5.0f })
    {
        auto up = 0.0f, down = 0.5f;
        for (float t = 0.0f; t < 25.0f - 1.0e-3f; t += step)
            up = frame::smoothGlow (up, 1.0f, step);
        for (float t = 0.0f; t < 90.0f - 1.0e-3f; t += step)
            down = frame::smoothGlow (down, 0.0f, step);

        EXPECT_NEAR (up, 1.0f - std::exp (-1.0f), 1.0e-4f) << step;
        EXPECT_NEAR (down, 0.5f * std::exp (-1.0f), 1.0e-4f) << step;
    }

    // A fading glow ends at 0 rather than creeping toward it for ever; a lit one does not.
    EXPECT_EQ (frame::smoothGlow (0.0021f, 0.0f, 10.0f), 0.0f);
    EXPECT_GT (frame::smoothGlow (0.0021f, 0.001f, 10.0f), 0.0f);
}

TEST (FrameTick, TheOpeningShimmerIsAHalfSineOverItsFirst400Ms)
{
    struct Case { float ms, shimmer; };
    for (const auto& c : { Case { 0.0f, 0.0f }, Case { 100.0f, 0.12f * std::sqrt (0.5f) }, Case { 200.0f, 0.12f },
                           Case { 400.0f, 0.0f }, Case { 900.0f, 0.0f } })
        EXPECT_NEAR (frame::introShimmer (c.ms), c.shimmer, 1.0e-6f) << c.ms;

    // Played once: after its 400 ms it stays off.
    KeyGlow glow;
    juce::MidiKeyboardState keys;
    for (int i = 0; i < 20; ++i)
        frame::advanceKeyGlow (glow, nullptr, keys, 25.0f);
    EXPECT_EQ (glow.shimmer, 0.0f);
    EXPECT_FLOAT_EQ (glow.introMs, 400.0f);
}

TEST (FrameTick, KeysFadeOnce400MsPassWithoutANewSnapshot)
{
    KeyGlow glow;
    glow.introMs = 1000.0f;
    juce::MidiKeyboardState keys;
    const auto slot = snapshotOf ({ { 60, 60.0f, 60.0f, 1.0f, 18.0f } }, 7);

    // The same stamp for 300 ms still counts; at 400 ms the voice no longer does.
    for (int frameIndex = 0; frameIndex < 4; ++frameIndex)
    {
        frame::advanceKeyGlow (glow, &slot, keys, 100.0f);
        EXPECT_EQ (glow.tiles.size(), 1) << frameIndex;
    }
    const auto lit = glow.keyGlow[24];
    EXPECT_GT (lit, 0.9f);

    EXPECT_TRUE (frame::advanceKeyGlow (glow, &slot, keys, 100.0f));
    EXPECT_EQ (glow.tiles.size(), 0);
    EXPECT_NEAR (glow.keyGlow[24], lit * std::exp (-100.0f / 90.0f), 1.0e-4f);

    // A new stamp brings the voice back.
    const auto fresh = snapshotOf ({ { 60, 60.0f, 60.0f, 1.0f, 18.0f } }, 8);
    frame::advanceKeyGlow (glow, &fresh, keys, 10.0f);
    EXPECT_EQ (glow.tiles.size(), 1);
}

TEST (FrameTick, RepaintsOnlyForAMovedGlowAHeldKeyOrAMovedTile)
{
    KeyGlow glow;
    glow.introMs = 1000.0f;
    glow.keysDirty = glow.lightDirty = false;
    juce::MidiKeyboardState keys;

    // Nothing sounds and nothing is held: no repaint, nothing stale.
    EXPECT_FALSE (frame::advanceKeyGlow (glow, nullptr, keys, 16.0f));
    EXPECT_FALSE (glow.lightDirty);

    keys.noteOn (3, 48, 0.5f);
    EXPECT_TRUE (frame::advanceKeyGlow (glow, nullptr, keys, 16.0f));
    EXPECT_TRUE (glow.keyDown[12]);
    EXPECT_TRUE (glow.keysDirty && glow.lightDirty);

    glow.keysDirty = glow.lightDirty = false;
    EXPECT_FALSE (frame::advanceKeyGlow (glow, nullptr, keys, 16.0f));
    keys.noteOff (3, 48, 0.5f);
    EXPECT_TRUE (frame::advanceKeyGlow (glow, nullptr, keys, 16.0f));
    EXPECT_FALSE (glow.keyDown[12]);

    // A tile that moves redraws the light even where no glow moved by a step.
    glow.keysDirty = glow.lightDirty = false;
    std::uint64_t stamp = 1;
    tesk::VoiceSnapshot slot;
    for (int i = 0; i < 40; ++i)
    {
        slot = snapshotOf ({ { 60, 60.0f, 60.0f, 1.0f, 18.0f } }, ++stamp);
        frame::advanceKeyGlow (glow, &slot, keys, 16.0f);
    }
    slot = snapshotOf ({ { 60, 60.0f, 60.0f, 1.0f, 18.0f } }, ++stamp);
    EXPECT_FALSE (frame::advanceKeyGlow (glow, &slot, keys, 16.0f));
    glow.lightDirty = false;
    slot = snapshotOf ({ { 60, 60.1f, 60.1f, 1.0f, 18.0f } }, ++stamp);
    EXPECT_TRUE (frame::advanceKeyGlow (glow, &slot, keys, 16.0f));
    EXPECT_TRUE (glow.lightDirty);
}

TEST (FrameTick, TheMeterRisesFastFallsSlowlyAndItsPeakHoldsASecond)
{
    struct Case { float db, target; };
    for (const auto& c : { Case { -60.0f, 0.0f }, Case { -48.0f, 0.0f }, Case { -24.0f, 0.5f }, Case { 0.0f, 1.0f }, Case { 6.0f, 1.0f } })
    {
        // No time passing (a clock that went back): the level snaps to its target.
        const auto m = frame::advanceMeter ({ 0.3f, 0.3f, 0.0f }, c.db, 0.0f);
        EXPECT_FLOAT_EQ (m.level, c.target) << c.db;
    }

    frame::MeterBallistics m;
    m = frame::advanceMeter (m, 0.0f, 10.0f);
    EXPECT_NEAR (m.level, 1.0f - std::exp (-1.0f), 1.0e-5f);
    EXPECT_FLOAT_EQ (m.peak, m.level);

    m = frame::advanceMeter ({ 1.0f, 1.0f, 0.0f }, -48.0f, 300.0f);
    EXPECT_NEAR (m.level, std::exp (-1.0f), 1.0e-5f);

    // After a full-scale peak and silence: the mark holds 1000 ms, then falls 1/1500 per ms, to the level.
    m = frame::advanceMeter ({}, 0.0f, 0.0f);
    float elapsed = 0.0f;
    while (elapsed < 1000.0f)
    {
        m = frame::advanceMeter (m, -100.0f, 50.0f);
        elapsed += 50.0f;
        EXPECT_FLOAT_EQ (m.peak, 1.0f) << elapsed;
    }
    m = frame::advanceMeter (m, -100.0f, 150.0f);
    EXPECT_NEAR (m.peak, 0.9f, 1.0e-5f);
    for (int i = 0; i < 100; ++i)
        m = frame::advanceMeter (m, -100.0f, 50.0f);
    EXPECT_FLOAT_EQ (m.peak, m.level);

    EXPECT_EQ ((frame::MeterBallistics { 0.5f, 1.0f, 0.0f }.levelSteps()), 44);
    EXPECT_EQ ((frame::MeterBallistics { 0.5f, 1.0f, 0.0f }.peakSteps()), 88);
}

TEST (FrameTick, TheMeterRepaintsItsOwnStripOfTheOutCheek)
{
    const juce::Rectangle<int> cheek (1144, 720, 136, 140);
    EXPECT_EQ (frame::meterRepaintArea (1280, cheek), juce::Rectangle<int> (85, 19, 12, 90));
    EXPECT_EQ (frame::meterRepaintArea (1920, cheek * 1.5f), juce::Rectangle<int> (128, 28, 18, 136));
    EXPECT_TRUE (frame::meterRepaintArea (1280, {}).isEmpty());
}

TEST (FrameTick, ARefreshReportsTheTimeSinceTheLastFrameWithinATenthOfASecond)
{
    struct Case { double now, last; float elapsed; };
    for (const auto& c : { Case { 5.0, -1.0, 16.7f }, Case { 5.0139, 5.0, 13.9f }, Case { 5.0, 5.2, 0.0f }, Case { 9.0, 5.0, 100.0f } })
        EXPECT_NEAR (frame::refreshElapsedMs (c.now, c.last), c.elapsed, 1.0e-3f) << c.now << " " << c.last;
}
} // namespace
