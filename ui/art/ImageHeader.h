#pragma once

#include <optional>

#include <juce_graphics/juce_graphics.h>

namespace tesk::ui::art
{
// The pixel size a PNG or JPEG file declares, read from its header alone, so that a damaged or
// hostile file can be refused before anything is decoded. Empty when the header is not readable.
std::optional<juce::Point<int>> declaredImageSize (const void* data, size_t size);
} // namespace tesk::ui::art
