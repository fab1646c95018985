/*
 * Checks the tempo division table against the choice texts shown for it, with a small parser as
 * the independent source of the lengths. Further tests pin the order of the lengths, the clamping
 * of indexes, and the conversion to hertz and seconds at a tempo.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/modulation/TempoDivisions.h"
#include "processor/SyncDivisions.h"

namespace
{
// The beat length a choice text names: "a/b" is a/b of a whole note, "T" two thirds of it and "D"
// three quarters (the dotted entries sit between their neighbours).
double beatsFromText (const std::string& text)
{
    // The text needs a slash and something after it, as back() on an empty string is undefined.
    // "1/8D" gives 4 * 1 / 8 * 0.75 = 0.375 beats.
    const auto slash = text.find ('/');
    const auto numerator = std::stod (text.substr (0, slash));
    auto rest = text.substr (slash + 1);
    double factor = 1.0;
    if (rest.back() == 'T')
        factor = 2.0 / 3.0;
    else if (rest.back() == 'D')
        factor = 0.75;
    if (factor != 1.0)
        rest.pop_back();
    return 4.0 * numerator / std::stod (rest) * factor;
}

TEST (TempoDivisions, EveryChoiceTextHasTheLengthItNames)
{
    // Must end the test on a mismatch, since the loop indexes the texts with the other list's
    // count.
    ASSERT_EQ (kNumSyncDivisions, tesk::kNumTempoDivisions);

    for (int i = 0; i < tesk::kNumTempoDivisions; ++i)
        EXPECT_DOUBLE_EQ (tesk::tempoDivisionBeats (i), beatsFromText (kSyncDivisionTexts[static_cast<size_t> (i)]))
            << kSyncDivisionTexts[static_cast<size_t> (i)];
}

TEST (TempoDivisions, LengthsFallStrictlyAndDottedIsNotDoubled)
{
    for (int i = 1; i < tesk::kNumTempoDivisions; ++i)
        EXPECT_LT (tesk::tempoDivisionBeats (i), tesk::tempoDivisionBeats (i - 1)) << i;

    EXPECT_DOUBLE_EQ (tesk::tempoDivisionBeats (5), 1.5);     // "1/2D"
    EXPECT_DOUBLE_EQ (tesk::tempoDivisionBeats (9), 0.375);   // "1/8D"
    EXPECT_DOUBLE_EQ (tesk::tempoDivisionBeats (12), 0.1875); // "1/16D"
}

TEST (TempoDivisions, IndexesAreClampedToTheList)
{
    // Below the list the first entry, "8/1" with 32 beats, is used; from 16 up the last, "1/64"
    // with 4 / 64 = 0.0625.
    EXPECT_DOUBLE_EQ (tesk::tempoDivisionBeats (-3), 32.0);
    EXPECT_DOUBLE_EQ (tesk::tempoDivisionBeats (16), 0.0625);
    EXPECT_DOUBLE_EQ (tesk::tempoDivisionBeats (1000), 0.0625);
}

TEST (TempoDivisions, RatesAndTimesAtATempo)
{
    // The rate is bpm / 60 / beats and the time is its inverse: 1.5 beats at 120 bpm last 0.75 s,
    // which is 4/3 Hz.
    struct Case { int index; double bpm; double hz; double seconds; };
    const Case cases[] {
        { 6, 120.0, 2.0, 0.5 },           // "1/4"
        { 5, 120.0, 4.0 / 3.0, 0.75 },    // "1/2D"
        { 13, 120.0, 12.0, 1.0 / 12.0 },  // "1/16T"
        { 0, 120.0, 1.0 / 16.0, 16.0 },   // "8/1"
        { 15, 90.0, 24.0, 1.0 / 24.0 },   // "1/64"
        { 8, 60.0, 2.0, 0.5 },            // "1/8"
    };

    for (const auto& c : cases)
    {
        EXPECT_NEAR (tesk::tempoDivisionRateHz (c.index, c.bpm), c.hz, 1e-12) << c.index;
        EXPECT_NEAR (tesk::tempoDivisionSeconds (c.index, c.bpm), c.seconds, 1e-12) << c.index;
    }
}
} // namespace
