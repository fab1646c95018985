#include <cstdlib>

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

// Runs with HOME in a fresh temporary folder, as the tests do, so a benchmark neither reads nor
// writes the user's own settings.
int main (int argc, char** argv)
{
    char homeTemplate[] = "/tmp/tesk-bench-home-XXXXXX";
    if (const auto* home = ::mkdtemp (homeTemplate))
        ::setenv ("HOME", home, 1);

    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        benchmark::Initialize (&argc, argv);

        if (benchmark::ReportUnrecognizedArguments (argc, argv))
            result = 1;
        else
            benchmark::RunSpecifiedBenchmarks();

        benchmark::Shutdown();
    }

    juce::File (homeTemplate).deleteRecursively();
    return result;
}
