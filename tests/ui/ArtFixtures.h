#pragma once

#include <initializer_list>

#include <juce_graphics/juce_graphics.h>

#include "tests/support/ScratchFolder.h"
#include "ui/art/ArtLocatorSearch.h"
#include "ui/art/Store.h"
#include "ui/type/Faces.h"

// Small art folders written by the tests themselves.
namespace tesk::test
{
// Faces read from an art folder, as the editor reads them from its bundle.
inline ui::type::Faces facesFrom (const juce::File& folder)
{
    return ui::type::Faces ([folder] (juce::MemoryBlock& block, const juce::String& name)
                            {
                                static ArtLocator::detail::LoadNotices notices;
                                ArtLocator::detail::loadArtFileFrom (block, folder, name, notices);
                            });
}

inline juce::Image flatImage (int w, int h, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, w, h, false, juce::SoftwareImageType());
    image.clear (image.getBounds(), colour);
    return image;
}

inline void writePng (const juce::File& file, const juce::Image& image)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

// A part of a screenshot kept beside it, named by the screenshot's name and the suffix.
struct Crop
{
    const char* suffix;
    juce::Rectangle<int> area;
};

// Writes a screenshot (and its crops) into the tests' artefacts folder for a person to look at.
inline void writeArtefact (const juce::Image& image, const juce::String& name, std::initializer_list<Crop> crops = {})
{
    const juce::File folder (TESK_TEST_ARTEFACTS_DIR);
    folder.createDirectory();
    writePng (folder.getChildFile (name + ".png"), image);
    for (const auto& crop : crops)
        writePng (folder.getChildFile (name + crop.suffix + ".png"), image.getClippedImage (crop.area));
}

class ArtFixture
{
public:
    ArtFixture() : folder (makeScratchFolder ("art")) { folder.getChildFile ("contracts.json").replaceWithText ("{}"); }

    ArtFixture& png (const juce::String& name, int w, int h, juce::Colour colour = juce::Colours::white)
    {
        writePng (folder.getChildFile (name), flatImage (w, h, colour));
        return *this;
    }

    ArtFixture& png (const juce::String& name, const juce::Image& image)
    {
        writePng (folder.getChildFile (name), image);
        return *this;
    }

    ArtFixture& text (const juce::String& name, const juce::String& content)
    {
        folder.getChildFile (name).replaceWithText (content);
        return *this;
    }

    ui::art::Store makeStore (ui::art::Store::Limits limits = {}) const
    {
        return ui::art::Store (ui::art::Store::Source::folder (folder), limits);
    }

    juce::File folder;
};

inline juce::Colour pixel (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y);
}
} // namespace tesk::test
