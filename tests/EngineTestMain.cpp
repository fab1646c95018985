#include <cstdlib>

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

// The engine's own tests: no message loop, no editor, and HOME in a fresh temporary folder.
int main (int argc, char** argv)
{
    char homeTemplate[] = "/tmp/tesk-engine-test-home-XXXXXX";
    if (const auto* home = ::mkdtemp (homeTemplate))
        ::setenv ("HOME", home, 1);

    ::testing::InitGoogleTest (&argc, argv);
    const auto result = RUN_ALL_TESTS();

    juce::File (homeTemplate).deleteRecursively();
    return result;
}
