/*
 * Turns Scala scale and keyboard map texts into a table holding, for each MIDI note, an offset in
 * semitones from equal temperament and a flag for whether it plays. parseScalaTuning drives the
 * whole path: it parses the texts it is given, falls back to defaults for an empty one, builds the
 * table and then publishes it under the tuning lock. Both text parsers share one line splitter and
 * the same strict number readers. Lines and fields are views into the caller's text, so that text
 * must outlive the parse. Results are collected in locals and handed over on success, so a
 * rejected input leaves the previous scale, map or table as it was.
 */
#include "engine/tuning/ScalaParser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

namespace tesk
{
namespace
{
constexpr int kEqual12Notes = 12;
constexpr double kCentsPerSemitone = 100.0;
constexpr double kCentsPerOctave = 1200.0;
// Twelve digits always fit in a long long, so the digit loop in parseScalaInteger cannot overflow
// before its range check.
constexpr std::size_t kMaxIntegerDigits = 12;
constexpr std::size_t kMaxPitchChars = 40;
constexpr int kHeaderLines = 7;
constexpr int kMaxRatioTerm = std::numeric_limits<int>::max();

const char* const kSclPrefix = ".scl: ";
const char* const kKbmPrefix = ".kbm: ";

bool isBlank (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n';
}

std::string_view trim (std::string_view s) noexcept
{
    while (! s.empty() && isBlank (s.front()))
        s.remove_prefix (1);
    while (! s.empty() && isBlank (s.back()))
        s.remove_suffix (1);
    return s;
}

std::string_view cutBefore (std::string_view s, char c) noexcept
{
    const auto at = s.find (c);
    return at == std::string_view::npos ? s : s.substr (0, at);
}

bool allOf (std::string_view s, std::string_view allowed) noexcept
{
    return s.find_first_not_of (allowed) == std::string_view::npos;
}

juce::String fromUtf8 (std::string_view s)
{
    return juce::String::fromUTF8 (s.data(), static_cast<int> (s.size()));
}

// Floor division, so that keys below the middle note fall into the repetition below.
std::int64_t floorDiv (std::int64_t a, std::int64_t b) noexcept
{
    // C++ division rounds toward zero, so a negative inexact quotient is one too high: -1 / 12
    // gives 0 with remainder -1, and the next line corrects it to -1.
    const auto q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// A dot marks the field as cents; without one it is a ratio, or a whole number taken as a ratio
// over 1. So "701.955" is used as it stands, "3/2" becomes 1200 * log2(1.5), about 701.955 cents,
// and "2" becomes 1200. Cents may be negative, but both terms of a ratio must be at least 1.
std::optional<double> parseDegreeCents (std::string_view field)
{
    if (field.empty())
        return std::nullopt;

    double cents = 0.0;

    if (field.find ('.') != std::string_view::npos)
    {
        const auto pitch = parseScalaPitch (field);
        if (! pitch)
            return std::nullopt;
        cents = *pitch;
    }
    else
    {
        const auto slash = field.find ('/');
        // Without a slash the position is npos, and substr then yields the whole field as the
        // numerator.
        const auto numerator = parseScalaInteger (field.substr (0, slash), 1, kMaxRatioTerm);
        const auto denominator = slash == std::string_view::npos ? std::optional<int> (1)
                                                                  : parseScalaInteger (field.substr (slash + 1), 1, kMaxRatioTerm);
        if (! numerator || ! denominator)
            return std::nullopt;

        cents = kCentsPerOctave * std::log2 (static_cast<double> (*numerator) / static_cast<double> (*denominator));
    }

    // The limit of 19200 cents is sixteen octaves either way, which the ratio 65536/1 just
    // reaches.
    if (! std::isfinite (cents) || std::abs (cents) > kMaxDegreeCents)
        return std::nullopt;

    return cents;
}

// Extends the scale endlessly in both directions: q counts whole periods and r the steps above the
// root of that period. Because the root is not stored, step r sits at index r - 1. With twelve
// equal degrees, step -1 gives q = -1 and r = 11, so -1200 + 1100 = -100 cents. The degrees must
// not be empty, or the division would be by zero.
double stepPitch (const std::vector<double>& degrees, std::int64_t step) noexcept
{
    const auto n = static_cast<std::int64_t> (degrees.size());
    const auto q = floorDiv (step, n);
    const auto r = step - q * n;
    return static_cast<double> (q) * degrees.back() + (r > 0 ? degrees[static_cast<size_t> (r - 1)] : 0.0);
}

// The pitch a key plays relative to the scale's root, or none when its map entry is unmapped.
std::optional<double> keyPitch (const ScalaScale& scale, const KeyboardMap& map, int key) noexcept
{
    const std::int64_t k = key - map.middleNote;
    if (map.mapSize <= 0)
        return stepPitch (scale.degrees, k);

    const std::int64_t m = map.mapSize;
    // The map pattern repeats every m keys from the middle note; o is the repetition and at the
    // place inside it. With m = 12 and middle note 60, key 59 gives k = -1, o = -1 and at = 11.
    const auto o = floorDiv (k, m);
    const auto at = static_cast<size_t> (k - o * m);
    // Entries a hand-built map lacks count as unmapped rather than being read past.
    if (at >= map.mapping.size() || map.mapping[at] == kUnmappedKey)
        return std::nullopt;
    const auto entry = map.mapping[at];

    // Each repetition shifts the pitch by that of the formal octave degree, which need not be the
    // scale's period.
    return stepPitch (scale.degrees, entry) + static_cast<double> (o) * stepPitch (scale.degrees, map.formalOctaveDegree);
}
} // namespace

ScalaScale ScalaScale::makeEqual12()
{
    ScalaScale scale;
    scale.description = "12-TET";
    for (int i = 1; i <= kEqual12Notes; ++i)
        scale.degrees.push_back (kCentsPerSemitone * i);
    return scale;
}

bool readTuningText (std::string_view text, std::vector<std::string_view>& lines, juce::String& error)
{
    lines.clear();

    if (text.find ('\0') != std::string_view::npos)
    {
        error = "not a text file";
        return false;
    }

    if (text.size() > kMaxTuningTextBytes)
    {
        error = "file is larger than 64 KB";
        return false;
    }

    std::vector<std::string_view> all;
    std::size_t start = 0;
    for (;;)
    {
        // CR, LF and CRLF each end one line. Blank lines are kept because a scale's description
        // line may be blank. A text that ends in a break yields one last empty line, as start then
        // equals the size, which substr accepts.
        const auto end = text.find_first_of ("\r\n", start);
        all.push_back (text.substr (start, end == std::string_view::npos ? std::string_view::npos : end - start));

        // Counts comment lines too, and checks inside the loop so that the vector cannot grow far
        // past the limit.
        if (all.size() > kMaxTuningTextLines)
        {
            error = "file has too many lines";
            return false;
        }

        if (end == std::string_view::npos)
            break;

        start = end + 1;
        if (text[end] == '\r' && start < text.size() && text[start] == '\n')
            ++start;
    }

    // A comment needs its "!" in the very first column; a line with blanks before it stays in the
    // list.
    for (auto line : all)
        if (line.empty() || line.front() != '!')
            lines.push_back (line);

    return true;
}

// Trimming comes first, since a leading blank would otherwise cut the field down to nothing. "
// 3/2 ! fifth" and "3/2!fifth" both give "3/2"; a blank line gives an empty view, which the number
// readers refuse.
std::string_view splitScalaTokens (std::string_view line)
{
    return cutBefore (cutBefore (cutBefore (trim (line), ' '), '\t'), '!');
}

std::optional<int> parseScalaInteger (std::string_view field, int minimum, int maximum)
{
    field = trim (field);

    bool negative = false;
    if (! field.empty() && (field.front() == '-' || field.front() == '+'))
    {
        negative = field.front() == '-';
        field.remove_prefix (1);
    }

    // The length is measured after the sign is gone, and leading zeros count towards it. A second
    // sign fails the digit test.
    if (field.empty() || field.size() > kMaxIntegerDigits || ! allOf (field, "0123456789"))
        return std::nullopt;

    long long value = 0;
    for (auto c : field)
        value = value * 10 + (c - '0');

    if (negative)
        value = -value;

    // Checked while still a long long, so the cast to int below cannot change the value.
    if (value < minimum || value > maximum)
        return std::nullopt;

    return static_cast<int> (value);
}

std::optional<double> parseScalaPitch (std::string_view field)
{
    field = trim (field);

    // The character list also keeps out "inf" and "nan", which from_chars would accept.
    if (field.empty() || field.size() > kMaxPitchChars || ! allOf (field, "0123456789.+-eE"))
        return std::nullopt;

    // from_chars reads no leading "+"; it is also locale-free, which strtod is not.
    if (field.front() == '+')
    {
        field.remove_prefix (1);
        // Without this test "+-5" would be read as -5 once the plus is removed.
        if (field.empty() || field.front() == '+' || field.front() == '-')
            return std::nullopt;
    }

    double value = 0.0;
    const auto* end = field.data() + field.size();
    const auto result = std::from_chars (field.data(), end, value);
    // Requiring the whole field to be consumed refuses "1.2.3", where from_chars stops at the
    // second dot; a value too large for a double, such as "1e999", comes back as an error code.
    if (result.ec != std::errc() || result.ptr != end || ! std::isfinite (value))
        return std::nullopt;

    return value;
}

bool parseScalaScale (std::string_view text, ScalaScale& scale, juce::String& error)
{
    const auto fail = [&error] (const juce::String& message)
    {
        error = kSclPrefix + message;
        return false;
    };

    std::vector<std::string_view> lines;
    juce::String readError;
    if (! readTuningText (text, lines, readError))
        return fail (readError);

    if (lines.size() < 2)
        return fail ("missing description or note count");

    ScalaScale parsed;
    parsed.description = fromUtf8 (trim (lines[0])).substring (0, kMaxTuningNameLength);

    const auto count = parseScalaInteger (splitScalaTokens (lines[1]), 1, kMaxScaleNotes);
    if (! count)
        return fail ("note count must be 1 to " + juce::String (kMaxScaleNotes));

    parsed.degrees.reserve (static_cast<size_t> (*count));

    // Stops once the announced number of degrees is read, so whatever follows them is ignored.
    for (size_t i = 2; i < lines.size() && static_cast<int> (parsed.degrees.size()) < *count; ++i)
    {
        if (trim (lines[i]).empty())
            continue;

        const auto cents = parseDegreeCents (splitScalaTokens (lines[i]));
        if (! cents)
            return fail ("degree " + juce::String (parsed.degrees.size() + 1) + " is not a cents value or ratio");

        parsed.degrees.push_back (*cents);
    }

    if (static_cast<int> (parsed.degrees.size()) < *count)
        return fail ("fewer degrees than the note count");

    // A positive period makes each further repetition of the scale higher than the one before,
    // even though the degrees inside it may be in any order.
    if (! (parsed.degrees.back() > 0.0))
        return fail ("the period (last degree) must be above the root");

    scale = std::move (parsed);
    return true;
}

bool parseKeyboardMap (std::string_view text, KeyboardMap& map, juce::String& error)
{
    const auto fail = [&error] (const juce::String& message)
    {
        error = kKbmPrefix + message;
        return false;
    };

    std::vector<std::string_view> read;
    juce::String readError;
    if (! readTuningText (text, read, readError))
        return fail (readError);

    // Unlike in a scale, no line here may be meaningfully blank, so blanks are dropped before the
    // header is addressed by line index.
    std::vector<std::string_view> lines;
    for (auto line : read)
        if (! trim (line).empty())
            lines.push_back (line);

    if (lines.size() < static_cast<size_t> (kHeaderLines))
        return fail ("missing header lines");

    const auto field = [&lines] (int index) { return splitScalaTokens (lines[static_cast<size_t> (index)]); };

    struct IntegerHeader
    {
        int index;
        int maximum;
        const char* label;
        int KeyboardMap::* target;
    };

    // One row per integer header line, in file order, each with 0 as its lowest value. The loop
    // below writes through the member pointer, so a row must name the field that belongs to its
    // line.
    static constexpr IntegerHeader beforeFrequency[] {
        { 0, kMaxKeyboardMapSize, "map size", &KeyboardMap::mapSize },
        { 1, 127, "first note", &KeyboardMap::firstNote },
        { 2, 127, "last note", &KeyboardMap::lastNote },
        { 3, 127, "middle note", &KeyboardMap::middleNote },
        { 4, 127, "reference note", &KeyboardMap::referenceNote },
    };

    KeyboardMap parsed;

    for (const auto& header : beforeFrequency)
    {
        const auto value = parseScalaInteger (field (header.index), 0, header.maximum);
        if (! value)
            return fail (juce::String (header.label) + " is out of range");
        parsed.*header.target = *value;
    }

    const auto frequency = parseScalaPitch (field (5));
    if (! frequency || *frequency < kMinReferenceFrequency || *frequency > kMaxReferenceFrequency)
        return fail ("reference frequency must be 1 Hz to 20 kHz");
    parsed.referenceFrequency = *frequency;

    const auto octave = parseScalaInteger (field (6), 0, kMaxKeyboardMapDegree);
    if (! octave)
        return fail ("formal octave degree is out of range");
    parsed.formalOctaveDegree = *octave;

    // Equal notes pass, giving a range of a single key.
    if (parsed.lastNote < parsed.firstNote)
        return fail ("first note is above last note");

    parsed.mapping.reserve (static_cast<size_t> (parsed.mapSize));

    for (size_t i = static_cast<size_t> (kHeaderLines); i < lines.size(); ++i)
    {
        // Tested before the entry is read, so with a map size of 0 a single entry is already an
        // error.
        if (static_cast<int> (parsed.mapping.size()) >= parsed.mapSize)
            return fail ("more mapping entries than the map size");

        const auto entry = field (static_cast<int> (i));
        if (entry == "x" || entry == "X")
        {
            parsed.mapping.push_back (kUnmappedKey);
            continue;
        }

        // Negative degrees are allowed and reach below the root. The bounds also keep a number
        // from matching kUnmappedKey, which is the lowest int.
        const auto degree = parseScalaInteger (entry, -kMaxKeyboardMapDegree, kMaxKeyboardMapDegree);
        if (! degree)
            return fail ("mapping entry " + juce::String (parsed.mapping.size() + 1) + " is not a degree or x");

        parsed.mapping.push_back (*degree);
    }

    // A list shorter than the map size is filled up with unmapped keys; the loop above has already
    // refused a longer one.
    parsed.mapping.resize (static_cast<size_t> (parsed.mapSize), kUnmappedKey);

    map = std::move (parsed);
    return true;
}

// Tunes every key in the map's range relative to the reference key, which gets the reference
// frequency, then expresses the result as a distance from equal temperament at A = 440 Hz. The
// table is assigned after all notes have succeeded.
bool buildTuningTable (const ScalaScale& scale, const KeyboardMap& map, TuningTable& table, juce::String& error)
{
    if (scale.degrees.empty())
    {
        error = "empty scale";
        return false;
    }

    // The reference key may lie outside the first and last note, but it needs a mapped entry, as
    // every other pitch is measured from it.
    const auto reference = keyPitch (scale, map, map.referenceNote);
    if (! reference)
    {
        error = "the reference key is unmapped";
        return false;
    }

    TuningTable built;

    for (int note = 0; note < kTuningNotes; ++note)
    {
        const auto index = static_cast<size_t> (note);

        // Keys outside the range still sound, at their equal-tempered pitch, whereas an unmapped
        // key inside it is silenced through the plays flag.
        if (note < map.firstNote || note > map.lastNote)
        {
            built.pitchOffset[index] = 0.0;
            built.plays[index] = 1;
            continue;
        }

        const auto pitch = keyPitch (scale, map, note);
        if (! pitch)
        {
            built.pitchOffset[index] = 0.0;
            built.plays[index] = 0;
            continue;
        }

        // With 24 degrees of 50 cents and the default map, note 61 lies 50 cents above the
        // reference at note 60. Equal temperament puts it 100 cents above, so the offset comes out
        // at about -0.5.
        const auto frequency = map.referenceFrequency * std::exp2 ((*pitch - *reference) / kCentsPerOctave);
        const auto equalTempered = 440.0 * std::exp2 ((note - 69) / 12.0);
        const auto offset = 12.0 * std::log2 (frequency / equalTempered);

        // Large degrees combined with a long period can overflow exp2 or bring it to zero. This
        // has to come before the clamp, which would turn an infinity into an ordinary 127.
        if (! std::isfinite (offset))
        {
            error = "the tuning produces a non-finite pitch";
            return false;
        }

        built.pitchOffset[index] = std::clamp (offset, -kMaxTuningOffsetSemitones, kMaxTuningOffsetSemitones);
        built.plays[index] = 1;
    }

    table = built;
    return true;
}

bool parseScalaTuning (TuningState& state,
                       const juce::String& sclText, const juce::String& sclName,
                       const juce::String& kbmText, const juce::String& kbmName,
                       juce::String& error)
{
    if (sclText.isEmpty() && kbmText.isEmpty())
    {
        state.clear();
        return true;
    }

    // Each missing text keeps its default, so a map given alone retunes twelve equal steps and is
    // reported with that scale's description and note count.
    auto scale = ScalaScale::makeEqual12();
    if (sclText.isNotEmpty() && ! parseScalaScale (sclText.toStdString(), scale, error))
        return false;

    KeyboardMap map;
    if (kbmText.isNotEmpty() && ! parseKeyboardMap (kbmText.toStdString(), map, error))
        return false;

    // Held on the heap because publishTable takes ownership and keeps the table alive while it is
    // published.
    auto table = std::make_unique<TuningTable>();
    if (! buildTuningTable (scale, map, *table, error))
        return false;

    // Parsing and building are done before the lock is taken, which keeps the hold short.
    // publishTable expects the lock to be held, and the texts and table change together for anyone
    // who takes it.
    const juce::ScopedLock sl (state.tuningLock);
    state.info.sclText = sclText;
    state.info.kbmText = kbmText;
    // A name without its text is dropped, so the info cannot show a file that plays no part in the
    // tuning.
    state.info.sclName = sclText.isEmpty() ? juce::String() : sclName.substring (0, kMaxTuningNameLength);
    state.info.kbmName = kbmText.isEmpty() ? juce::String() : kbmName.substring (0, kMaxTuningNameLength);
    state.info.description = scale.description;
    state.info.noteCount = static_cast<int> (scale.degrees.size());
    state.publishTable (std::move (table));
    return true;
}
} // namespace tesk
