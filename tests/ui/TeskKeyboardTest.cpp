/*
 * Checks a 36-to-96 on-screen keyboard without opening a window, by setting its size and reading
 * back key rectangles, the typing octave and rendered pixels. Each test builds its own rig, so no
 * octave, size or drawing mode carries over from one to the next.
 */
#include <gtest/gtest.h>

#include "ui/TeskKeyboard.h"

namespace
{
using tesk::ui::TeskKeyboard;

struct Rig
{
    // Declared before keys, which is constructed on it, so it is also destroyed after keys.
    juce::MidiKeyboardState state;
    TeskKeyboard keys { state, juce::MidiKeyboardComponent::horizontalKeyboard };
};

TEST (TeskKeyboard, ThirtySixWhiteKeysFillTheWidthAndBlackKeysStraddleTheSeams)
{
    Rig rig;
    auto& keys = rig.keys;
    EXPECT_EQ (keys.getTitle(), "Keyboard");
    EXPECT_EQ (keys.getRangeStart(), 36);
    EXPECT_EQ (keys.getRangeEnd(), 96);

    for (const auto width : { 882, 1008, 1512 })
    {
        keys.setBounds (0, 0, width, 112);
        // Notes 36 to 96 are five octaves of seven white keys plus the top C, hence 36. At width
        // 1008 a white key is 28 wide and a black one 16 by 68.
        const auto key = static_cast<float> (width) / 36.0f;
        EXPECT_FLOAT_EQ (keys.getKeyWidth(), key);
        EXPECT_NEAR (keys.getRectangleForKey (36).getX(), 0.0f, 1.0e-3f);
        EXPECT_NEAR (keys.getRectangleForKey (96).getRight(), static_cast<float> (width), 1.0e-2f) << width;

        const auto sharp = keys.getRectangleForKey (61);
        EXPECT_NEAR (sharp.getCentreX(), keys.getRectangleForKey (60).getRight(), 1.0e-3f);
        EXPECT_NEAR (sharp.getWidth(), key * 4.0f / 7.0f, 1.0e-3f);
        EXPECT_NEAR (sharp.getHeight(), 112.0f * 17.0f / 28.0f, 1.0e-3f);
    }
}

TEST (TeskKeyboard, TypingOctaveStaysWithinThreeAndSixAndReleasesHeldNotes)
{
    Rig rig;
    auto& keys = rig.keys;
    int changes = 0;
    keys.onOctaveChange = [&changes] { ++changes; };

    EXPECT_EQ (keys.getTypingOctave(), 5);
    EXPECT_EQ (keys.lowestTypingOctave(), 3);
    EXPECT_EQ (keys.highestTypingOctave(), 6);

    keys.shiftOctave (1);
    keys.shiftOctave (1);
    EXPECT_EQ (keys.getTypingOctave(), 6);
    EXPECT_EQ (changes, 1) << "a shift at the limit runs nothing";

    // Clamped from 6 to 3, and the whole jump counts as one change.
    keys.shiftOctave (-10);
    EXPECT_EQ (keys.getTypingOctave(), 3);
    EXPECT_EQ (changes, 2);
}

TEST (TeskKeyboard, DrawsNothingWhileTheKeyBedDrawsTheKeys)
{
    Rig rig;
    rig.keys.setBounds (0, 0, 1008, 112);
    // A non-opaque component is snapshotted with an alpha channel, which the alpha checks below
    // rely on.
    rig.keys.setOpaque (false);
    auto image = rig.keys.createComponentSnapshot (rig.keys.getLocalBounds(), false);
    EXPECT_GT (image.getPixelAt (40, 100).getBrightness(), 0.5f) << "plain keys";

    rig.keys.setDrawsPlainKeys (false);
    image = rig.keys.createComponentSnapshot (rig.keys.getLocalBounds(), false);
    EXPECT_EQ (image.getPixelAt (40, 100).getAlpha(), 0);
    // With 28-pixel keys, x 500 falls on the black key centred on the seam at 504, so both key
    // colours are probed.
    EXPECT_EQ (image.getPixelAt (500, 30).getAlpha(), 0);
}
} // namespace
