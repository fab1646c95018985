#pragma once

#include <memory>
#include <vector>

#include <juce_core/juce_core.h>

#include "processor/presets/FactoryBank.h"

namespace tesk
{
// Dotted versions in the order users expect: 1.10 above 1.9, 1.0 equal to 1.0.0 and 01.0, a plain
// number above the same number with a suffix (2.0 above 2.0-beta). -1, 0 or 1.
int compareVersions (const juce::String& a, const juce::String& b);
} // namespace tesk

namespace tesk::ui
{
inline constexpr juce::int64 kMaxPackFileBytes = 16 * 1024 * 1024;
inline constexpr int kMaxPackElements = 65536;
inline constexpr int kMaxPackPresets = 4096;
inline constexpr int kMaxPackNameLength = 80;

// An expansion pack read from outside. Filled once by parsePackXml, then only read; its preset
// elements live as long as the last shared pointer to it.
struct ExpansionPack
{
    juce::String packId;
    juce::String packName;
    juce::String packVersion;
    juce::String author;
    juce::File sourceFile;
    std::unique_ptr<juce::XmlElement> document;
    juce::StringArray messages;
    std::vector<FactoryPreset> presets;
    int skipped = 0;
};

// 1 to 80 characters, none of them a control character.
bool isValidPackName (const juce::String& text);

// Reads a pack's text into pack. Empty when accepted (the pack then owns the cleaned document),
// else the reason, one sentence without a final full stop. Declarations, oversized and over-deep
// texts are refused before anything is parsed.
juce::String parsePackXml (const juce::String& text, ExpansionPack& pack);

// Bytes as the pack reader takes them: UTF-16 when a byte-order mark says so, else UTF-8.
juce::String decodePackBytes (const void* data, size_t numBytes);

// The file's size is checked before it is read; sets sourceFile, then parsePackXml.
juce::String readPackFile (const juce::File& file, ExpansionPack& pack);
} // namespace tesk::ui
