#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "tests/host/HostedPlugin.h"
#include "tests/support/OwnDisplay.h"

// Usage: tesk_vst3_host [gtest flags] <path to "Tesk Synthesizer.vst3">
int main (int argc, char** argv)
{
    if (const auto result = tesk::test::runOnOwnDisplay (argv); result >= 0)
        return result;

    // The plug-in may write under the user's application-data folder: keep that in a folder of
    // our own, set before either copy of JUCE reads HOME.
    char homeTemplate[] = "/tmp/tesk-host-home-XXXXXX";
    if (const auto* home = ::mkdtemp (homeTemplate))
        ::setenv ("HOME", home, 1);

    // The editors the tests open ask no update service.
    ::setenv ("MORVANE_NO_UPDATE_CHECK", "1", 1);

    ::testing::InitGoogleTest (&argc, argv);

    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s [gtest flags] <bundle.vst3>\n", argv[0]);
        return 2;
    }

    int result = 1;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        tesk::host::bundleUnderTest() = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
        result = RUN_ALL_TESTS();
    }

    juce::File (homeTemplate).deleteRecursively();
    return result;
}
