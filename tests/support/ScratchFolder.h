#pragma once

#include <juce_core/juce_core.h>

namespace tesk::test
{
// A fresh folder under this test process's own HOME (TestMain gives every process its own), so
// tests running in parallel processes never share or delete each other's files.
inline juce::File makeScratchFolder (const juce::String& prefix)
{
    const auto parent = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("scratch");
    parent.createDirectory();
    auto folder = parent.getNonexistentChildFile (prefix, "", false);
    folder.createDirectory();
    return folder;
}
} // namespace tesk::test
