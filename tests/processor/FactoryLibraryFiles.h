#pragma once

#include <memory>

#include <juce_core/juce_core.h>

// The committed factory library as files of the source tree, for the tests that check what the
// generator in tools/factorygen wrote.
namespace tesk::test
{
inline juce::File sourceTreeFile (const char* relativePath)
{
    return juce::File (TESK_SOURCE_DIR).getChildFile (relativePath);
}

inline juce::File mainBankFile() { return sourceTreeFile ("resources/factory-bank.xml"); }
inline juce::File additionsBankFile() { return sourceTreeFile ("resources/factory-additions.xml"); }
inline juce::File catalogueFile() { return sourceTreeFile ("resources/catalog.json"); }
inline juce::File norridPackFile() { return sourceTreeFile ("tests/data/Norrid.teskpack"); }

inline std::unique_ptr<juce::XmlElement> parseBank (const juce::File& file)
{
    return juce::XmlDocument::parse (file);
}
} // namespace tesk::test
