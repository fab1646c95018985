/*
 * Checks pixel and rectangle arithmetic of the editor's drawing code against values worked out by
 * hand. The art tests write small pictures and a contracts.json into a fixture, make a store from
 * it and open a ScopedUse on that store. The art helpers take no store argument, so that scope has
 * to be open while they run. Drawing goes into small flat images, and single pixels on both sides
 * of an expected edge are then compared. The fallback tests do the same with an empty store, where
 * helpers either report that nothing was drawn or paint plain palette colours.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "processor/TeskAudioProcessor.h"
#include "tests/ui/ArtFixtures.h"
#include "ui/art/Draw.h"
#include "ui/frame/ChassisSource.h"
#include "ui/frame/Layout.h"
#include "ui/frame/Palette.h"

namespace
{
using tesk::test::ArtFixture;
using tesk::ui::art::Store;
namespace art = tesk::ui::art;
namespace frame = tesk::ui::frame;
namespace palette = tesk::ui::frame::palette;

// Black is the default background, so a probe that expects black asserts that nothing was painted
// there.
juce::Image canvas (int w, int h, juce::Colour background = juce::Colours::black)
{
    auto image = tesk::test::flatImage (w, h, background);
    return image;
}

// A store with no art at all, as the editor has when no folder was found.
struct NoArt
{
    // The store must stay declared before the scope: members are built in this order and destroyed
    // in reverse, so the scope closes while its store still exists.
    Store store { Store::Source {} };
    Store::ScopedUse use { store };
};

// Neighbouring rectangles must still meet after scaling. At 0.7 the rail covers y 34 to 67 and the
// plate starts at 67 and ends at 504, whereas heights rounded apart from their positions could
// leave a gap or an overlap. An origin makes the result relative to that scaled parent, and a
// width of zero stays zero.
TEST (EditorGeometry, ScaleRectRoundsEdgesNotSizes)
{
    const auto& l = frame::layout();

    struct Case
    {
        juce::Rectangle<int> r, origin;
        float scale;
        juce::Rectangle<int> expected;
    };

    for (const auto& c : { Case { l.sill, {}, 1.0f, l.sill }, Case { l.sill, {}, 1.5f, { 960, 732, 924, 114 } },
                           Case { l.voiceModeSelector, l.sill, 1.5f, { 12, 39, 288, 24 } },
                           Case { l.voiceModeSelector, l.sill, 1.0f, { 8, 26, 192, 16 } },
                           Case { l.wordmarkDivider, {}, 0.3f, { 40, 4, 1, 6 } },
                           Case { { 10, 10, 0, 5 }, {}, 2.0f, { 20, 20, 0, 10 } },
                           Case { l.rail, {}, 0.7f, { 0, 34, 896, 33 } }, Case { l.plate, {}, 0.7f, { 0, 67, 896, 437 } } })
        EXPECT_EQ (frame::scaleRect (c.r, c.origin, c.scale), c.expected) << c.r.toString() << " at " << c.scale;

    EXPECT_EQ (palette::accentDim.getARGB(), 0xFF87251Au);
}

TEST (EditorGeometry, ParameterValueReadsTheOwnRange)
{
    TeskAudioProcessor processor;
    auto* engine = processor.parameters.getParameter ("osc1Engine");
    ASSERT_NE (engine, nullptr);
    // The host-facing setter takes a value from 0 to 1, so the engine number 2 is converted first;
    // the read below must give 2 again and not the normalised figure.
    engine->setValueNotifyingHost (engine->convertTo0to1 (2.0f));

    EXPECT_FLOAT_EQ (tesk::ui::parameterValue (processor.parameters, "osc1Engine"), 2.0f);
    // An unknown ID reads as zero instead of failing.
    EXPECT_FLOAT_EQ (tesk::ui::parameterValue (processor.parameters, "noSuchParameter"), 0.0f);
}

// The margin grows with the body, which is the contract height less a margin at each end. For "a"
// that is 34 - 2 * 3 = 28, so drawing 56 high doubles the margin to 6, and 14 high gives 1.5,
// rounded to 2. For "b", 6 - 2 * 3 leaves no body, so the answer is 0, as it is without a margin
// or without a contract.
TEST (ArtHelpers, SliceMarginsGrowWithTheDrawnHeight)
{
    ArtFixture art;
    art.text ("contracts.json", R"({ "a": { "size_1x": [40, 34], "margin1xPx": 3 }, "b": { "size_1x": [40, 6], "margin1xPx": 3 },
                                     "c": { "size_1x": [40, 34] } })");
    auto store = art.makeStore();
    const Store::ScopedUse use (store);

    struct Case
    {
        const char* name;
        float height;
        int margin;
    };

    for (const auto& c : { Case { "a", 56, 6 }, Case { "a", 28, 3 }, Case { "a", 14, 2 }, Case { "b", 56, 0 },
                           Case { "c", 56, 0 }, Case { "none", 56, 0 } })
        EXPECT_EQ (art::sliceMargin (c.name, c.height), c.margin) << c.name << " " << c.height;
}

TEST (ArtHelpers, ThreeSlicesScaleTheEndsAndStretchTheMiddle)
{
    ArtFixture art;
    art.png ("p_left_2x.png", 24, 56, juce::Colours::red).png ("p_mid_2x.png", 8, 56, juce::Colours::lime)
        .png ("p_right_2x.png", 24, 56, juce::Colours::blue);
    auto store = art.makeStore();
    const Store::ScopedUse use (store);

    auto image = canvas (200, 56);
    {
        juce::Graphics g (image);
        ASSERT_TRUE (art::drawThreeSlice (g, "p_{part}", { 0, 0, 200, 56 }));
    }
    // Left piece 12 x 28 at 1x, drawn 56 high: k = 2, so 24 pixels wide.
    EXPECT_EQ (image.getPixelAt (23, 20), juce::Colours::red);
    // The middle fills x 24 to 175; the right piece is also 24 wide and starts at 200 - 24 = 176.
    EXPECT_EQ (image.getPixelAt (24, 20), juce::Colours::lime);
    EXPECT_EQ (image.getPixelAt (175, 20), juce::Colours::lime);
    EXPECT_EQ (image.getPixelAt (176, 20), juce::Colours::blue);

    // At this height the two ends need 24 + 24 = 48 pixels, more than the 40 available, so no room
    // is left for the middle. The name has no {part} marker here, which also exercises the form
    // that appends the part.
    auto narrow = canvas (40, 56);
    {
        juce::Graphics g (narrow);
        art::drawThreeSlice (g, "p", { 0, 0, 40, 56 });
    }
    for (int x = 0; x < 40; ++x)
        EXPECT_NE (narrow.getPixelAt (x, 20), juce::Colours::lime) << "no middle when the ends fill the width";

    // A {part} marker is replaced where it stands; a name without one gets an underscore and the
    // part at its end.
    EXPECT_EQ (art::partName ("plain28_{part}_up", "mid"), "plain28_mid_up");
    EXPECT_EQ (art::partName ("heat", "left"), "heat_left");
}

TEST (ArtHelpers, NamedPicturesLandOnWholeDevicePixels)
{
    ArtFixture art;
    art.png ("box_2x.png", 80, 80, juce::Colours::white);
    auto store = art.makeStore();
    const Store::ScopedUse use (store);

    auto image = canvas (100, 100);
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (1.5f));
        ASSERT_TRUE (art::drawNamed (g, "box", { 10.2f, 0, 40, 40 }));
    }

    // The cached copy is keyed by its size in device pixels, 40 * 1.5 = 60, and not by the 40
    // units asked for.
    EXPECT_TRUE (store.isCached (Store::Cache::sized, "box|60x60"));
    EXPECT_EQ (image.getPixelAt (14, 10), juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (15, 10), juce::Colours::white) << "x = round(1.5 * 10.2) = 15 device pixels";
    // The picture covers x 15 to 74 and y 0 to 59, so this is its last pixel and the next two
    // probes lie just outside it.
    EXPECT_EQ (image.getPixelAt (74, 59), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (75, 10), juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (20, 60), juce::Colours::black);
}

TEST (ArtHelpers, ContractBoundsFindTheNearestContract)
{
    ArtFixture art;
    art.text ("contracts.json", R"({ "knob": { "margin1xPx": 5 }, "switch_small": { "cutRect1xPx": [4, 2, 20, 10], "size_1x": [28, 14] } })");
    art.png ("knob_big_hero_2x.png", 60, 60).png ("switch_small_on_2x.png", 56, 28).png ("plain_2x.png", 20, 20);
    auto store = art.makeStore();
    const Store::ScopedUse use (store);

    // "knob_big_hero" has no contract of its own, nor "knob_big": "knob" gives the margin.
    EXPECT_EQ (art::contractBounds ("knob_big_hero", { 100, 100, 40, 40 }), juce::Rectangle<float> (90, 90, 60, 60));
    // The rectangle passed in is where the cut rectangle must land, and the result is where the
    // whole picture goes. A 20 x 10 cut drawn at 40 x 20 gives a factor of 2, so the picture
    // starts 4 * 2 left and 2 * 2 above, and measures 56 x 28.
    EXPECT_EQ (art::contractBounds ("switch_small_on", { 0, 0, 40, 20 }), juce::Rectangle<float> (-8, -4, 56, 28));
    // Without a contract, or without a picture, the rectangle comes back unchanged.
    EXPECT_EQ (art::contractBounds ("plain", { 1, 2, 3, 4 }), juce::Rectangle<float> (1, 2, 3, 4));
    EXPECT_EQ (art::contractBounds ("missing", { 1, 2, 3, 4 }), juce::Rectangle<float> (1, 2, 3, 4));
}

TEST (ArtHelpers, LightAddsInLinearColour)
{
    ArtFixture art;
    // The image is created without being cleared, so both of its pixels have to be set below.
    juce::Image mask (juce::Image::ARGB, 2, 1, false, juce::SoftwareImageType());
    mask.setPixelAt (0, 0, juce::Colour (0xFF808080u));
    mask.setPixelAt (1, 0, juce::Colours::black);
    art.png ("glow_2x.png", mask);
    auto store = art.makeStore();
    const Store::ScopedUse use (store);

    auto destination = tesk::test::flatImage (2, 1, juce::Colour (0xFF404040u));
    ASSERT_TRUE (art::addLight (destination, "glow", { 0, 0, 2, 1 }, 1.0f, juce::Colours::white, 1.0f));

    // The sRGB curve from byte to linear light. 0x80 gives about 0.216 and 0x40 about 0.051; their
    // sum of 0.267 encodes back to about 141, while adding the bytes directly would give 192.
    const auto lin = [] (double v) { v /= 255.0; return v <= 0.04045 ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4); };
    const auto sum = lin (0x80) + lin (0x40);
    const auto expected = static_cast<int> (std::round ((1.055 * std::pow (std::floor (sum * 4095 + 0.5) / 4095, 1 / 2.4) - 0.055) * 255));
    EXPECT_NEAR (destination.getPixelAt (0, 0).getRed(), expected, 1);
    EXPECT_EQ (destination.getPixelAt (1, 0), juce::Colour (0xFF404040u)) << "black in the mask adds nothing";

    EXPECT_FALSE (art::addLight (destination, "missing", { 0, 0, 2, 1 }, 1.0f, juce::Colours::white, 1.0f));

    // Index 40 is row 4, column 4, the centre of the 9 x 9 plane. Two three-tap passes leave 3/9
    // at the centre along one axis, so 1/9 over both. They reach two cells, short of the border,
    // so the total must stay 1.
    std::vector<float> plane (81, 0.0f);
    plane[40] = 1.0f;
    art::boxBlur (plane, 9, 9, 1);
    EXPECT_NEAR (plane[40], 1.0f / 9.0f, 1e-6f) << "two passes of three taps each way";
    float total = 0.0f;
    for (auto v : plane)
        total += v;
    EXPECT_NEAR (total, 1.0f, 1e-5f);
}

// A parent that paints the chassis, as the editor frame does.
struct ChassisParent : juce::Component, frame::chassis::ChassisSource
{
    void paintChassis (juce::Graphics& g) override
    {
        g.setColour (juce::Colours::orange);
        g.fillRect (0, 0, 50, 50);
        g.setColour (juce::Colours::purple);
        g.fillRect (50, 0, 50, 50);
    }
};

TEST (ArtFallbacks, WithoutArtEveryHelperDrawsItsFlatStandIn)
{
    NoArt none;
    int frameIndex = -1;
    auto blank = canvas (4, 4);
    // Copying a juce::Image shares its pixels, so a deep copy is needed for the later comparison
    // to detect a change.
    const auto untouched = blank.createCopy();

    EXPECT_FALSE (none.store.has ("chassis_static"));
    EXPECT_EQ (art::contractBounds ("knob", { 1, 2, 3, 4 }), juce::Rectangle<float> (1, 2, 3, 4));
    EXPECT_TRUE (art::frameRect ("knob_hero", 0.5f, { 10, 10 }, 20, frameIndex).isEmpty());
    EXPECT_FALSE (art::addLight (blank, "key_glow_black_up", { 0, 0, 4, 4 }, 1.0f, palette::accent, 1.0f));
    EXPECT_EQ (blank.getPixelAt (1, 1), untouched.getPixelAt (1, 1));
    EXPECT_EQ (art::sliceMargin ("plain28", 28), 0);

    struct Case
    {
        const char* what;
        std::function<void (juce::Graphics&)> draw;
        juce::Point<int> probe;
        juce::Colour expected;
    };

    // The first two helpers must return false and leave the background alone; the rest paint their
    // own plain shapes. Probes avoid the lettering: with two tabs across 120 pixels the selected
    // one spans x 60 to 119, so its bar is probed at the middle, x 90, and its plate near the top.
    const std::vector<Case> cases {
        { "named picture", [] (juce::Graphics& g) { EXPECT_FALSE (art::drawNamed (g, "chassis_static", { 0, 0, 60, 40 })); }, { 30, 20 }, juce::Colours::black },
        { "plates", [] (juce::Graphics& g) { EXPECT_FALSE (art::drawParts (g, "plain28", "_up", { 0, 0, 60, 40 })); }, { 30, 20 }, juce::Colours::black },
        { "plain plate", [] (juce::Graphics& g) { art::drawPlainPlate (g, { 0, 0, 60, 40 }, 1.0f, false); }, { 30, 5 }, palette::plainPlate },
        { "plain plate corner", [] (juce::Graphics& g) { art::drawPlainPlate (g, { 0, 0, 60, 40 }, 1.0f, true); }, { 0, 0 }, juce::Colours::black },
        { "word key lit bar", [] (juce::Graphics& g) { art::drawWordKey (g, { 0, 0, 60, 40 }, "Save", 1.0f, true, false, false); }, { 30, 36 }, palette::accent },
        { "word tabs selected plate", [] (juce::Graphics& g) { art::drawWordTabs (g, { 0, 0, 120, 40 }, { "Play", "Voice" }, 1, -1, 1.0f, {}, {}, {}, -1); }, { 100, 6 }, palette::plainPlate },
        { "word tabs lit bar", [] (juce::Graphics& g) { art::drawWordTabs (g, { 0, 0, 120, 40 }, { "Play", "Voice" }, 1, -1, 1.0f, {}, {}, {}, -1); }, { 90, 33 }, palette::accent },
    };

    for (const auto& c : cases)
    {
        // A fresh image per case keeps one helper's paint from satisfying the next probe.
        auto image = canvas (120, 40);
        {
            juce::Graphics g (image);
            c.draw (g);
        }
        EXPECT_EQ (image.getPixelAt (c.probe.x, c.probe.y), c.expected) << c.what;
    }

    // The chassis behind a component: its parent's chassis, or flat without one.
    ChassisParent parent;
    parent.setBounds (0, 0, 1280, 100);
    juce::Component child;
    parent.addAndMakeVisible (child);
    // The child straddles the colour change at x 50: its pixel 5 is parent pixel 45, orange, and
    // its pixel 15 is parent pixel 55, purple. A chassis painted without the child's offset would
    // show orange at both.
    child.setBounds (40, 0, 20, 20);
    juce::Component orphan;

    auto behind = canvas (20, 20);
    {
        juce::Graphics g (behind);
        art::paintChassisBehind (g, child);
    }
    EXPECT_EQ (behind.getPixelAt (5, 5), juce::Colours::orange);
    EXPECT_EQ (behind.getPixelAt (15, 5), juce::Colours::purple);
    EXPECT_FLOAT_EQ (art::chassisScale (child), 1.0f);

    {
        juce::Graphics g (behind);
        // The image still holds the parent's purple at this probe, so the flat colour proves that
        // the orphan's background was really painted over it.
        art::paintChassisBehind (g, orphan);
    }
    EXPECT_EQ (behind.getPixelAt (15, 5), palette::chassis);
    EXPECT_FLOAT_EQ (art::chassisScale (orphan), 1.0f);
    // The scale follows the parent's width, 1920 / 1280 = 1.5, although the child keeps its own
    // size.
    parent.setBounds (0, 0, 1920, 100);
    EXPECT_FLOAT_EQ (art::chassisScale (child), 1.5f);
}

TEST (ArtFallbacks, PlainChromeArithmetic)
{
    NoArt none;

    // The lit bar: 16 x 2 at 1x, centred 3.5 above the bottom; at least 1 pixel tall.
    for (const auto& [scale, width, height] : { std::tuple { 1.0f, 16, 2 }, std::tuple { 2.0f, 32, 4 }, std::tuple { 3.0f, 48, 6 } })
    {
        auto image = canvas (200, 100);
        {
            juce::Graphics g (image);
            art::drawLitBar (g, { 0, 0, 200, 100 }, scale, 1.0f);
        }
        const auto bounds = juce::Rectangle<int> (0, 0, 200, 100);
        // The limits start inside out so that the first match sets all four. If nothing matched,
        // the width would come out as -200 and the check would fail.
        int left = 200, right = -1, top = 100, bottom = -1;
        for (int y = 0; y < bounds.getHeight(); ++y)
            for (int x = 0; x < bounds.getWidth(); ++x)
                if (image.getPixelAt (x, y) == palette::accent)
                {
                    left = juce::jmin (left, x);
                    right = juce::jmax (right, x);
                    top = juce::jmin (top, y);
                    bottom = juce::jmax (bottom, y);
                }
        EXPECT_EQ (right - left + 1, width) << scale;
        EXPECT_EQ (bottom - top + 1, height) << scale;
        // Adding 1 turns the last row into the bar's lower edge. At scale 2, rows 91 to 94 give a
        // centre of 93, which is 100 - 7; the tolerance of one pixel allows for rounding when 3.5
        // * scale is not whole.
        EXPECT_NEAR ((top + bottom + 1) / 2.0f, std::round (100.0f - 3.5f * scale), 1.0f) << scale;
    }
}
} // namespace
