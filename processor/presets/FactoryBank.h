#pragma once

#include <memory>
#include <vector>

#include <juce_core/juce_core.h>

namespace tesk
{
// One sound of a bank. The element belongs to the document of the bank or pack that read it.
struct FactoryPreset
{
    juce::String presetName;
    juce::String presetTag;
    bool mpe = false;
    const juce::XmlElement* preset = nullptr;
};

// A parsed bank: the document it was read from, never modified afterwards, and its sounds in
// document order, pointing into it.
struct FactoryBank
{
    std::unique_ptr<juce::XmlElement> document;
    std::vector<FactoryPreset> presets;
};

// Parses a bank's bytes (a negative length: the text ends at its NUL). A null text or a length of 0
// gives no document and an empty list. Text that declares a document type or entities, or is not
// XML, is refused with a sentence in error and leaves the bank as it was. The root's name and
// attributes are not checked; every "TESKPRESET" child is a sound.
bool readFactoryBank (FactoryBank& bank, const char* text, int length, juce::String& error);
bool readFactoryBank (FactoryBank& bank, const char* text, int length);

// The two compiled-in banks, parsed on first use and kept for the life of the process.
const std::vector<FactoryPreset>& mainFactoryBank();
const std::vector<FactoryPreset>& additionsFactoryBank();

// The main bank then the additions. When the additions hold a sound tagged exactly "Bass", the
// main bank's "Bass" sounds are listed as "Legacy Bass" (their elements keep "Bass").
std::vector<FactoryPreset> buildFactorySounds (const std::vector<FactoryPreset>& main,
                                               const std::vector<FactoryPreset>& additions);

// The factory sound list everything steps through, built once.
const std::vector<FactoryPreset>& factorySounds();

// The first preset named exactly name, or null.
const FactoryPreset* findPresetNamed (const std::vector<FactoryPreset>& presets, const juce::String& name);
} // namespace tesk
