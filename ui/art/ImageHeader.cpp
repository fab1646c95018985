/*
 * Reads picture dimensions from raw file bytes, at fixed offsets for PNG and by walking the marker
 * segments for JPEG. PNG is tried first, and its signature test lets other data fall through to
 * the JPEG reader. Both readers check the byte count before they read, so a truncated buffer gives
 * an empty result.
 */
#include "ui/art/ImageHeader.h"

namespace tesk::ui::art
{
namespace
{
juce::uint32 bigEndian32 (const juce::uint8* p)
{
    // Widened to unsigned before shifting, so a top byte of 0x80 or more does not reach a sign
    // bit.
    return (juce::uint32 (p[0]) << 24) | (juce::uint32 (p[1]) << 16) | (juce::uint32 (p[2]) << 8) | juce::uint32 (p[3]);
}

int bigEndian16 (const juce::uint8* p)
{
    return (int (p[0]) << 8) | int (p[1]);
}

std::optional<juce::Point<int>> pngSize (const juce::uint8* p, size_t size)
{
    static constexpr juce::uint8 signature[] { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A };

    // The signature, then the IHDR chunk: length, type, width, height.
    if (size < 24 || std::memcmp (p, signature, sizeof (signature)) != 0 || std::memcmp (p + 12, "IHDR", 4) != 0)
        return std::nullopt;

    const auto w = bigEndian32 (p + 16), h = bigEndian32 (p + 20);

    // The upper bound is the largest int, so the casts below keep the value.
    if (w == 0 || h == 0 || w > 0x7fffffffu || h > 0x7fffffffu)
        return std::nullopt;

    return juce::Point<int> (static_cast<int> (w), static_cast<int> (h));
}

bool isStartOfFrame (juce::uint8 marker)
{
    // SOF0 to SOF15, less DHT (C4), JPG (C8) and DAC (CC).
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

std::optional<juce::Point<int>> jpegSize (const juce::uint8* p, size_t size)
{
    if (size < 4 || p[0] != 0xFF || p[1] != 0xD8)
        return std::nullopt;

    size_t i = 2;

    while (i + 4 <= size)
    {
        if (p[i] != 0xFF)
            return std::nullopt;

        const auto marker = p[i + 1];

        if (marker == 0xFF) // fill byte
        {
            ++i;
            continue;
        }

        // These markers carry no length field, so reading one would send the walk to a wrong
        // offset.
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01)
        {
            i += 2;
            continue;
        }

        if (marker == 0xD9 || marker == 0xDA) // end of image or start of scan before any frame
            return std::nullopt;

        const auto length = static_cast<size_t> (bigEndian16 (p + i + 2));

        if (length < 2)
            return std::nullopt;

        if (isStartOfFrame (marker))
        {
            if (i + 9 > size || length < 7)
                return std::nullopt;

            // Two marker bytes, two length bytes and one precision byte come first, then height
            // before width.
            const auto h = bigEndian16 (p + i + 5), w = bigEndian16 (p + i + 7);

            if (w == 0 || h == 0)
                return std::nullopt;

            return juce::Point<int> (w, h);
        }

        // The length counts its own two bytes but not the marker: from offset 2, length 16 leads
        // to offset 20.
        i += 2 + length;
    }

    return std::nullopt;
}
} // namespace

std::optional<juce::Point<int>> declaredImageSize (const void* data, size_t size)
{
    if (data == nullptr)
        return std::nullopt;

    const auto* bytes = static_cast<const juce::uint8*> (data);

    if (auto png = pngSize (bytes, size))
        return png;

    return jpegSize (bytes, size);
}
} // namespace tesk::ui::art
