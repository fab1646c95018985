#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include <juce_core/juce_core.h>

#include "engine/tuning/TuningState.h"

namespace tesk
{
constexpr std::size_t kMaxTuningTextBytes = 65536;
constexpr std::size_t kMaxTuningTextLines = 8192;
constexpr int kMaxScaleNotes = 1024;
constexpr int kMaxKeyboardMapSize = 1024;
constexpr int kMaxKeyboardMapDegree = 16384;
constexpr int kMaxTuningNameLength = 256;
constexpr double kMaxDegreeCents = 19200.0;
constexpr double kMinReferenceFrequency = 1.0;
constexpr double kMaxReferenceFrequency = 20000.0;
constexpr int kUnmappedKey = std::numeric_limits<int>::min();

// A parsed ".scl": degrees in cents in file order, the last one the period; the root is implicit.
struct ScalaScale
{
    juce::String description;
    std::vector<double> degrees;

    static ScalaScale makeEqual12();
};

// A parsed ".kbm"; the defaults are the map used when no map text is given.
struct KeyboardMap
{
    int mapSize = 0; // 0: every key is the next scale step
    int firstNote = 0;
    int lastNote = 127;
    int middleNote = 60;
    int referenceNote = 60;
    double referenceFrequency = 261.6255653;
    int formalOctaveDegree = 0;
    std::vector<int> mapping; // scale steps, or kUnmappedKey
};

// Splits a UTF-8 text into lines and drops the comment lines. The views point into the text.
// On failure the error carries no prefix.
bool readTuningText (std::string_view text, std::vector<std::string_view>& lines, juce::String& error);

// The first field of a line.
std::string_view splitScalaTokens (std::string_view line);

std::optional<int> parseScalaInteger (std::string_view field, int minimum, int maximum);
std::optional<double> parseScalaPitch (std::string_view field);

// Texts are UTF-8; the error comes with its ".scl: " or ".kbm: " prefix.
bool parseScalaScale (std::string_view text, ScalaScale& scale, juce::String& error);
bool parseKeyboardMap (std::string_view text, KeyboardMap& map, juce::String& error);

bool buildTuningTable (const ScalaScale& scale, const KeyboardMap& map, TuningTable& table, juce::String& error);

// Parses both texts (either may be empty), builds the table and, only when all of it is valid,
// installs texts and table under the tuning lock. Both texts empty: back to twelve-tone tuning.
// Message thread. A juce::String cannot hold a character 0, so a caller holding a file's raw
// bytes refuses those with one ("not a text file") before making the string.
bool parseScalaTuning (TuningState& state,
                       const juce::String& sclText, const juce::String& sclName,
                       const juce::String& kbmText, const juce::String& kbmName,
                       juce::String& error);
} // namespace tesk
