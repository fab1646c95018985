#include "ui/art/ArtLocator.h"

namespace ArtLocator
{
juce::File artDirectory()
{
    static const juce::File folder;
    return folder;
}
} // namespace ArtLocator
