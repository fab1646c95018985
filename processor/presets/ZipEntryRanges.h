#pragma once

#include <juce_core/juce_core.h>

namespace tesk::ui
{
enum class ZipLayout
{
    apart,      // every entry's header and data lie apart from every other entry's
    overlapping,
    unreadable  // the directory does not say where the entries lie as juce::ZipFile read it
};

// Where the entries of zip, read from in, lie in the file, from its central directory and the
// entries' local headers alone: nothing is inflated. Entries that share bytes let a small zip
// inflate one large stream again and again, so such a zip is refused before it is read.
ZipLayout zipLayoutOf (juce::InputStream& in, const juce::ZipFile& zip);
} // namespace tesk::ui
