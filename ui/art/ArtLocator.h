#pragma once

#include <juce_core/juce_core.h>

namespace ArtLocator
{
// The art folder, searched for once per process; an empty file when none was found.
juce::File artDirectory();
} // namespace ArtLocator
