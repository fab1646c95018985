/*
 * Checks how Scala scale (.scl) and keyboard map (.kbm) texts become a table with a pitch offset
 * and a plays flag for each note. Most tests build the two texts, pass them through applied or
 * parseError to parseScalaTuning, and compare the result with arithmetic done here. Offsets are in
 * semitones from the note's own twelve-tone pitch, so zero means unchanged. A TuningState holds
 * the table and its description; a refused text must leave a new state without a table.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/tuning/ScalaParser.h"

namespace
{
using tesk::TuningState;
using tesk::TuningTable;

constexpr double kDefaultReferenceHz = 261.6255653;

// The default reference frequency sits a hair away from equal-tempered middle C.
const double kReferenceShift = 12.0 * std::log2 (kDefaultReferenceHz / (440.0 * std::exp2 (-9.0 / 12.0)));

std::string equalScale (int notes)
{
    // The text opens with a comment line, so the description is the second line. The root is not
    // listed and the last degree, 1200 cents, is the period. Degrees are printed with decimals
    // because the point is what marks a value as cents: for 19 notes the first is 63.157894736842.
    std::string text = "! equal.scl\n" + std::to_string (notes) + "-tone equal\n " + std::to_string (notes) + "\n!\n";
    for (int i = 1; i <= notes; ++i)
    {
        char degree[32];
        std::snprintf (degree, sizeof (degree), "%.12f\n", 1200.0 * i / notes);
        text += degree;
    }
    return text;
}

// A seven-line header with nothing after it.
std::string kbmHeader (const std::string& size, const std::string& first, const std::string& last,
                       const std::string& middle, const std::string& reference, const std::string& hz,
                       const std::string& octave)
{
    // The values are strings so that a test can put a word or an out-of-range number in any one
    // field.
    return size + "\n" + first + "\n" + last + "\n" + middle + "\n" + reference + "\n" + hz + "\n" + octave + "\n";
}

const std::string kGoodScale = "Good\n1\n2/1\n";
const std::string kGoodMap = kbmHeader ("0", "0", "127", "60", "60", "261.6255653", "0");

juce::String parseError (const std::string& scl, const std::string& kbm)
{
    // Each refusal gets a new state, so a null table afterwards proves that a failed parse stores
    // nothing, even if one of the two texts was good.
    TuningState state;
    juce::String error;
    EXPECT_FALSE (tesk::parseScalaTuning (state, juce::String::fromUTF8 (scl.c_str()), "a.scl",
                                          juce::String::fromUTF8 (kbm.c_str()), "a.kbm", error));
    EXPECT_EQ (state.table(), nullptr);
    return error;
}

const TuningTable& applied (TuningState& state, const std::string& scl, const std::string& kbm)
{
    juce::String error;
    const bool ok = tesk::parseScalaTuning (state, juce::String::fromUTF8 (scl.c_str()), "t.scl",
                                            juce::String::fromUTF8 (kbm.c_str()), "t.kbm", error);
    EXPECT_TRUE (ok) << error;
    // A failed parse is reported without ending the test, so callers get this empty table instead
    // of a null reference. Otherwise the result refers to the state's own table: keep the state
    // alive and finish with the reference before parsing into that state again.
    static const TuningTable none {};
    return state.table() != nullptr ? *state.table() : none;
}

TEST (ScalaTuning, RefusedTextsGiveTheirSentence)
{
    struct Case
    {
        std::string scl;
        std::string kbm;
        const char* message;
    };

    // One byte above the limit; a later test shows that a text of exactly the limit is accepted.
    const std::string tooLong (tesk::kMaxTuningTextBytes + 1, 'a');
    std::string tooManyLines (tesk::kMaxTuningTextLines, '\n'); // one more line than breaks

    // Blank lines count differently by place. After the description one is read as the note count,
    // so Gap fails, but between degrees it is skipped, so Short has only two of three. In a map it
    // is no header line either. The largest ratio is 65536/1, which is 19200 cents, hence the
    // refusals just above both. Far passes that check and fails later: key 127 would lie 67 *
    // 19200 cents up, or 1072 octaves, more than a double can hold as a frequency.
    const Case cases[] {
        // The scale.
        { "Only a description", "", ".scl: missing description or note count" },
        { "! just a comment\n", "", ".scl: missing description or note count" },
        { "Zero\n0\n", "", ".scl: note count must be 1 to 1024" },
        { "Too many\n1025\n", "", ".scl: note count must be 1 to 1024" },
        { "Gap\n\n1\n2/1\n", "", ".scl: note count must be 1 to 1024" },
        { "Word\ntwelve\n", "", ".scl: note count must be 1 to 1024" },
        { "Short\n3\n100.0\n\n200.0\n", "", ".scl: fewer degrees than the note count" },
        { "Exp\n1\n1e2\n", "", ".scl: degree 1 is not a cents value or ratio" },
        { "Zero ratio\n2\n3/2\n0/1\n", "", ".scl: degree 2 is not a cents value or ratio" },
        { "Negative ratio\n1\n-5/4\n", "", ".scl: degree 1 is not a cents value or ratio" },
        { "Wide\n1\n65537/1\n", "", ".scl: degree 1 is not a cents value or ratio" },
        { "Wide cents\n1\n19200.5\n", "", ".scl: degree 1 is not a cents value or ratio" },
        { "Overflow\n1\n1.0e400\n", "", ".scl: degree 1 is not a cents value or ratio" },
        { "No denominator\n1\n3/\n", "", ".scl: degree 1 is not a cents value or ratio" },
        { "Two slashes\n1\n3/2/1\n", "", ".scl: degree 1 is not a cents value or ratio" },
        { "Two signs\n1\n+-5.0\n", "", ".scl: degree 1 is not a cents value or ratio" },
        { "Two points\n1\n1.2.3\n", "", ".scl: degree 1 is not a cents value or ratio" },
        { "Huge term\n1\n3000000000/2\n", "", ".scl: degree 1 is not a cents value or ratio" },
        { "Indented comment\n2\n100.0\n  ! not a comment\n", "", ".scl: degree 2 is not a cents value or ratio" },
        { "Flat\n2\n100.0\n0.0\n", "", ".scl: the period (last degree) must be above the root" },
        { "Down\n2\n100.0\n-5.5\n", "", ".scl: the period (last degree) must be above the root" },
        { tooLong, "", ".scl: file is larger than 64 KB" },
        { tooManyLines, "", ".scl: file has too many lines" },
        // A scale error ends the parse before the map is looked at.
        { "Zero\n0\n", "garbage", ".scl: note count must be 1 to 1024" },
        // The map.
        { "", "0\n0\n127\n60\n60\n! six lines and a blank one\n\n261.6\n", ".kbm: missing header lines" },
        { "", kbmHeader ("1025", "0", "127", "60", "60", "440.0", "0"), ".kbm: map size is out of range" },
        { "", kbmHeader ("-1", "0", "127", "60", "60", "440.0", "0"), ".kbm: map size is out of range" },
        { "", kbmHeader ("0", "128", "127", "60", "60", "440.0", "0"), ".kbm: first note is out of range" },
        { "", kbmHeader ("0", "0", "-1", "60", "60", "440.0", "0"), ".kbm: last note is out of range" },
        { "", kbmHeader ("0", "0", "127", "sixty", "60", "440.0", "0"), ".kbm: middle note is out of range" },
        { "", kbmHeader ("0", "0", "127", "60", "200", "440.0", "0"), ".kbm: reference note is out of range" },
        { "", kbmHeader ("0", "0", "127", "60", "60", "0.5", "0"), ".kbm: reference frequency must be 1 Hz to 20 kHz" },
        { "", kbmHeader ("0", "0", "127", "60", "60", "20001", "0"), ".kbm: reference frequency must be 1 Hz to 20 kHz" },
        { "", kbmHeader ("0", "0", "127", "60", "60", "A440", "0"), ".kbm: reference frequency must be 1 Hz to 20 kHz" },
        { "", kbmHeader ("0", "0", "127", "60", "60", "440.0", "16385"), ".kbm: formal octave degree is out of range" },
        // Checked in order: the reference note before the frequency, the frequency before the octave.
        { "", kbmHeader ("0", "0", "127", "60", "x", "0", "x"), ".kbm: reference note is out of range" },
        { "", kbmHeader ("0", "0", "127", "60", "60", "0", "x"), ".kbm: reference frequency must be 1 Hz to 20 kHz" },
        { "", kbmHeader ("0", "70", "60", "60", "60", "440.0", "0"), ".kbm: first note is above last note" },
        { "", kbmHeader ("0", "0", "127", "60", "60", "440.0", "0") + "0\n", ".kbm: more mapping entries than the map size" },
        { "", kbmHeader ("2", "0", "127", "60", "60", "440.0", "12") + "0\n1\n2\n", ".kbm: more mapping entries than the map size" },
        { "", kbmHeader ("2", "0", "127", "60", "60", "440.0", "12") + "y\n", ".kbm: mapping entry 1 is not a degree or x" },
        { "", kbmHeader ("2", "0", "127", "60", "60", "440.0", "12") + "0\n16385\n", ".kbm: mapping entry 2 is not a degree or x" },
        { "", kbmHeader ("2", "0", "127", "60", "60", "440.0", "12") + "0\nxx\n", ".kbm: mapping entry 2 is not a degree or x" },
        { "", tooLong, ".kbm: file is larger than 64 KB" },
        // Building the table.
        { "", kbmHeader ("2", "0", "127", "60", "61", "440.0", "12") + "0\nx\n", "the reference key is unmapped" },
        { "Far\n1\n19200.0\n", "", "the tuning produces a non-finite pitch" },
    };

    // A mismatch does not stop the loop, so one run reports all failing cases. Cutting the texts
    // to 60 characters keeps the oversized ones out of the message.
    for (const auto& c : cases)
        EXPECT_EQ (parseError (c.scl, c.kbm), c.message) << "scl: " << c.scl.substr (0, 60) << " kbm: " << c.kbm.substr (0, 60);
}

TEST (ScalaTuning, ACharacterZeroIsNotText)
{
    // The explicit length of 11 keeps the final zero, which a plain literal would lose. The
    // parsers are called directly because the helpers above go through c_str(), where the text
    // would end at the zero. As a map this text also lacks header lines, so the error shows that
    // the zero is looked for first.
    const std::string withZero ("Bin\n1\n2/1\n\0", 11);
    tesk::ScalaScale scale;
    tesk::KeyboardMap map;
    juce::String error;
    EXPECT_FALSE (tesk::parseScalaScale (withZero, scale, error));
    EXPECT_EQ (error, ".scl: not a text file");
    EXPECT_FALSE (tesk::parseKeyboardMap (withZero, map, error));
    EXPECT_EQ (error, ".kbm: not a text file");
}

TEST (ScalaTuning, DegreeFieldsReadAsCentsOrRatios)
{
    struct Case
    {
        const char* line;
        double cents;
    };

    // A decimal point makes a field cents; without one it is a ratio, and a bare 2 means 2/1. So
    // 1.5e3 is read as 1500 cents, while 1e2 is refused in the test above. A ratio becomes 1200 *
    // log2 (ratio), which gives 701.955 for 3/2. Text after a space, a tab or an exclamation mark
    // is ignored.
    const Case cases[] {
        { "100.0", 100.0 },
        { "-5.5", -5.5 },
        { "+250.", 250.0 },
        { "1.5e3", 1500.0 },
        { "3/2", 701.955000865 },
        { "+3/2", 701.955000865 },
        { "2", 1200.0 },
        { "65536/1", 19200.0 },
        { "  81/80   syntonic comma", 21.5062896 },
        { "700.0\tfifth", 700.0 },
        { "400.0!major third", 400.0 },
    };

    for (const auto& c : cases)
    {
        tesk::ScalaScale scale;
        juce::String error;
        // The field under test comes first and 2/1 closes the scale as its period. On its own,
        // -5.5 would be refused, since the last degree must lie above the root.
        const std::string text = "Degree\n2\n" + std::string (c.line) + "\n2/1\n";
        ASSERT_TRUE (tesk::parseScalaScale (text, scale, error)) << c.line << ": " << error;
        ASSERT_EQ (scale.degrees.size(), 2u);
        EXPECT_NEAR (scale.degrees[0], c.cents, 1e-6) << c.line;
    }
}

TEST (ScalaTuning, DescriptionCountAndExtraLines)
{
    tesk::ScalaScale scale;
    juce::String error;

    // CR LF and lone CR breaks, a blank first line, and degree lines past the count ignored.
    ASSERT_TRUE (tesk::parseScalaScale ("!x\r\n\r\n2\r100.0\r\n\r\n1200.0\rnot read\n", scale, error)) << error;
    // The comment line is skipped and the blank line after it becomes the description. Had it been
    // skipped too, 2 would have been taken as the description.
    EXPECT_EQ (scale.description, "");
    EXPECT_EQ (scale.degrees, (std::vector<double> { 100.0, 1200.0 }));

    // Longer than the name limit, so the description is cut to that length rather than refused.
    const std::string longName (300, 'd');
    ASSERT_TRUE (tesk::parseScalaScale ("  " + longName + "  \n1\n2/1\n", scale, error)) << error;
    EXPECT_EQ (scale.description.length(), tesk::kMaxTuningNameLength);

    // Exactly 64 KB is still a tuning text.
    std::string exact = "Exact\n1\n2/1\n!";
    // The text ends in an exclamation mark, so the padding only lengthens a comment and the scale
    // stays valid.
    exact.resize (tesk::kMaxTuningTextBytes, 'p');
    EXPECT_TRUE (tesk::parseScalaScale (exact, scale, error)) << error;
}

TEST (ScalaTuning, TwelveToneEqualChangesNothing)
{
    TuningState state;
    {
        // This reference lives in its own block because the second parse below puts a new table
        // into the same state.
        const auto& table = applied (state, equalScale (12), "");
        for (int note = 0; note < tesk::kTuningNotes; ++note)
        {
            EXPECT_EQ (table.plays[static_cast<size_t> (note)], 1) << note;
            EXPECT_NEAR (table.pitchOffset[static_cast<size_t> (note)], 0.0, 1e-9) << note;
        }
    }

    // A map of its own on the default scale: every key sounds at twelve-tone pitch.
    const auto& table = applied (state, "", kbmHeader ("12", "0", "127", "60", "69", "440", "12")
                                                + "0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n");
    for (int note = 0; note < tesk::kTuningNotes; ++note)
        EXPECT_NEAR (table.pitchOffset[static_cast<size_t> (note)], 0.0, 1e-9) << note;

    // Both names come from the latest parse, so nothing of the first scale remains in the info.
    const auto info = state.copyInfo();
    EXPECT_EQ (info.description, "12-TET");
    EXPECT_EQ (info.noteCount, 12);
    EXPECT_EQ (info.sclName, "");
    EXPECT_EQ (info.kbmName, "t.kbm");
}

TEST (ScalaTuning, NineteenToneScaleRetunesEveryKey)
{
    TuningState state;
    const auto& table = applied (state, equalScale (19), "");

    for (int note = 0; note < tesk::kTuningNotes; ++note)
    {
        // Each key moves one step of 12/19 semitone from note 60, and the key's own distance is
        // then taken off. Note 61 gives 0.632 - 1 = -0.368, and note 79 gives 12 - 19 = -7, so it
        // sounds at 72, one octave above 60.
        const double expected = (note - 60) * 12.0 / 19.0 - (note - 60) + kReferenceShift;
        EXPECT_NEAR (table.pitchOffset[static_cast<size_t> (note)], expected, 1e-9) << note;
        EXPECT_EQ (table.plays[static_cast<size_t> (note)], 1) << note;
    }

    // Note 60 + 19 sounds one period above note 60.
    EXPECT_NEAR (79 + table.pitchOffset[79] - (60 + table.pitchOffset[60]), 12.0, 1e-9);

    const auto info = state.copyInfo();
    EXPECT_EQ (info.description, "19-tone equal");
    EXPECT_EQ (info.noteCount, 19);
}

TEST (ScalaTuning, MappedKeyboardRetunesAndSilencesUnmappedKeys)
{
    // Twelve keys onto 19-tone steps, two of them unmapped and the last two padded as unmapped;
    // A above middle C at 440 Hz; keys outside 24..100 stay at twelve-tone pitch.
    const std::vector<int> steps { 0, -1, 3, 5, 6, 8, -1, 11, 13, 14, -1, -1 };
    // The map lists ten entries for a size of twelve, so the last two must be filled in as
    // unmapped. Lower-case and upper-case x both mean unmapped. The formal octave is degree 19,
    // the scale's period.
    const std::string kbm = kbmHeader ("12", "24", "100", "60", "69", "440.0", "19")
                            + "! entries\n0\nx\n3\n5\n6\n8\nX\n11\n13\n14\n";

    TuningState state;
    const auto& table = applied (state, equalScale (19), kbm);

    const auto stepCents = [] (int step) { return step * 1200.0 / 19.0; };
    // Note 69 is nine keys above the middle note and plays step 14, about 884.21 cents, so the
    // other keys are measured from there.
    const double reference = stepCents (steps[9]);

    for (int note = 0; note < tesk::kTuningNotes; ++note)
    {
        const auto index = static_cast<size_t> (note);
        // Both ends of the range belong to the map: 24 and 100 are retuned, 23 and 101 are not.
        if (note < 24 || note > 100)
        {
            EXPECT_EQ (table.plays[index], 1) << note;
            EXPECT_EQ (table.pitchOffset[index], 0.0) << note;
            continue;
        }

        const int k = note - 60;
        // Rounds down where plain integer division would round towards zero and give a negative
        // index. For note 59, k is -1, so repeat is -(12 / 12) = -1 and the index is -1 + 12 = 11.
        // For note 48, k is -12, so repeat is -(23 / 12) = -1 and the index is 0.
        const int repeat = k >= 0 ? k / 12 : -((-k + 11) / 12);
        const int step = steps[static_cast<size_t> (k - repeat * 12)];
        // A silent key also has offset 0, so only plays tells it from a key left at its usual
        // pitch.
        if (step < 0)
        {
            EXPECT_EQ (table.plays[index], 0) << note;
            EXPECT_EQ (table.pitchOffset[index], 0.0) << note;
            continue;
        }

        const double cents = stepCents (step) + repeat * 1200.0;
        EXPECT_EQ (table.plays[index], 1) << note;
        // For note 60 this is (0 - 884.21) / 100 + 9, about 0.158. Note 72 adds 1200 cents and
        // twelve keys, so it has the same offset.
        EXPECT_NEAR (table.pitchOffset[index], (cents - reference) / 100.0 - (note - 69), 1e-9) << note;
    }

    EXPECT_EQ (table.plays[61], 0);
    EXPECT_EQ (table.plays[49], 0); // the repetition below
    EXPECT_EQ (table.plays[71], 0); // a padded entry
    EXPECT_NEAR (table.pitchOffset[69], 0.0, 1e-12);
}

TEST (ScalaTuning, FormalOctaveZeroRepeatsTheMapAtOneHeight)
{
    TuningState state;
    // With a map of one entry every key is a repetition of degree 0, and a formal octave of 0 adds
    // nothing for each repetition. All keys sound at note 60, so note 127 has an offset near -67,
    // which must not be clamped.
    const auto& table = applied (state, "", kbmHeader ("1", "0", "127", "60", "60", "261.6255653", "0") + "0\n");
    for (int note = 0; note < tesk::kTuningNotes; ++note)
        EXPECT_NEAR (note + table.pitchOffset[static_cast<size_t> (note)], 60.0 + kReferenceShift, 1e-9) << note;
}

TEST (ScalaTuning, OctaveStepsAreClampedAndStillPlay)
{
    TuningState state;
    const auto& table = applied (state, "Octaves\n1\n1200.0\n", "");

    // Neighbouring keys lie 12 semitones apart instead of 1, hence 11. Taking the difference
    // cancels the small shift of the reference.
    EXPECT_NEAR (table.pitchOffset[61] - table.pitchOffset[60], 11.0, 1e-9);
    // Unclamped, note 72 would be 12 * 12 - 12 = 132 semitones off and note 0 would be -720 + 60 =
    // -660. Such finite pitches are held at the limit and the keys keep sounding; only a
    // non-finite pitch refuses the whole tuning.
    EXPECT_EQ (table.pitchOffset[72], tesk::kMaxTuningOffsetSemitones);
    EXPECT_EQ (table.pitchOffset[0], -tesk::kMaxTuningOffsetSemitones);
    EXPECT_EQ (table.plays[0], 1);
    EXPECT_EQ (table.plays[127], 1);
}
} // namespace
