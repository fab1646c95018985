#pragma once

#include <juce_core/juce_core.h>

// The editor's pictures, contracts and fonts live in the installed plug-in bundle, not in either
// deliverable; the locator finds that folder once per process and serves the files in it.
namespace ArtLocator
{
struct Location
{
    juce::File folder;   // empty when no usable folder was found
    juce::String origin; // "beside the binary", "a loaded Tesk bundle", "an installed bundle" or empty
};

// The art folder, or an empty file. The first call anywhere in the process runs the search;
// concurrent first callers wait for it.
const juce::File& artDirectory();

// Fills the block with the whole art file of that name (relative to the art folder), or leaves it
// empty when there is no art, the file is missing, empty or unreadable, or the name leads outside
// the folder. Returns the block.
juce::MemoryBlock& loadArtFile (juce::MemoryBlock& block, const juce::String& name);

// The names of the art files directly in the art folder, in natural order; built once per process.
const juce::StringArray& listArtFiles();
} // namespace ArtLocator
