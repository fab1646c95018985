#include <cstdlib>

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Every test runs with HOME in a fresh temporary folder, so nothing touches the user's own
// settings, presets or expansions.
int main (int argc, char** argv)
{
    char homeTemplate[] = "/tmp/tesk-test-home-XXXXXX";
    if (const auto* home = ::mkdtemp (homeTemplate))
        ::setenv ("HOME", home, 1);

    ::testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto result = RUN_ALL_TESTS();

    juce::File (homeTemplate).deleteRecursively();
    return result;
}
