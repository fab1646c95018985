#include <cstdlib>

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "tests/support/OwnDisplay.h"

// Every test runs with HOME in a fresh temporary folder, so nothing touches the user's own
// settings, presets or expansions.
int main (int argc, char** argv)
{
    if (const auto result = tesk::test::runOnOwnDisplay (argv); result >= 0)
        return result;

    char homeTemplate[] = "/tmp/tesk-test-home-XXXXXX";
    if (const auto* home = ::mkdtemp (homeTemplate))
        ::setenv ("HOME", home, 1);

    ::testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto result = RUN_ALL_TESTS();

    juce::File (homeTemplate).deleteRecursively();
    return result;
}
