#include "Families.h"

// Draws the editor's art folder and the header's wordmark:
//   tesk_artgen <art folder> <fonts folder> <wordmark png>
// The fonts are copied into the art folder under the names the editor reads.
int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf (stderr, "usage: tesk_artgen <art folder> <fonts folder> <wordmark png>\n");
        return 2;
    }

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::File fonts (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    const juce::File wordmark (juce::File::getCurrentWorkingDirectory().getChildFile (argv[3]));

    // Only an earlier art folder is replaced: a mistyped path must not delete anything else.
    if (folder.exists() && ! folder.getChildFile ("contracts.json").existsAsFile())
    {
        std::fprintf (stderr, "artgen: %s exists and is not an art folder\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }

    folder.deleteRecursively();
    tesk::artgen::ArtFolder art (folder);

    tesk::artgen::drawChassis (art);
    tesk::artgen::drawKeys (art);
    tesk::artgen::drawPlates (art);
    tesk::artgen::drawKnobBody (art);
    tesk::artgen::drawKnobFrames (art);
    tesk::artgen::drawGrooves (art);
    tesk::artgen::drawSwitches (art);
    tesk::artgen::drawHeatMeter (art);
    tesk::artgen::drawLens (art);

    auto ok = art.finish();

    const auto regular = fonts.getChildFile ("Archivo_400Regular.ttf");
    ok = regular.copyFileTo (folder.getChildFile ("type_archivo_regular.ttf")) && ok;
    ok = fonts.getChildFile ("Archivo_300Light.ttf").copyFileTo (folder.getChildFile ("type_archivo_light.ttf")) && ok;

    juce::MemoryBlock faceBytes;
    regular.loadFileAsData (faceBytes);
    const auto face = juce::Typeface::createSystemTypefaceFor (faceBytes.getData(), faceBytes.getSize());

    wordmark.getParentDirectory().createDirectory();
    wordmark.deleteFile();
    {
        juce::FileOutputStream out (wordmark);
        ok = out.openedOk() && juce::PNGImageFormat().writeImageToStream (tesk::artgen::drawWordmark (face), out) && ok;
    }

    if (! ok)
        std::fprintf (stderr, "artgen: the art folder %s is incomplete\n", folder.getFullPathName().toRawUTF8());

    return ok ? 0 : 1;
}
