// A second process for the shared settings tests.
//   write <name> <count>  writes "editor.<name>.<i>" = i for each i, retrying while another
//                         process holds the file; exits 0 when every key was written.
//   hold <milliseconds>   holds the settings file's inter-process lock, says "held", then waits.
#include <iostream>

#include <juce_events/juce_events.h>

#include "pavra3/SharedSettingsFile.h"

namespace
{
using pavra3::ui::detail::SharedSettingsFile;

constexpr int kAttemptsPerKey = 400;

int writeKeys (const juce::String& name, int count)
{
    auto settings = SharedSettingsFile::getShared();

    for (int i = 0; i < count; ++i)
    {
        bool written = false;

        for (int attempt = 0; attempt < kAttemptsPerKey && ! written; ++attempt)
            written = settings->setValue (SharedSettingsFile::editorKey (name, juce::String (i)), i);

        if (! written)
        {
            std::cerr << "could not write key " << i << std::endl;
            return 1;
        }
    }

    return 0;
}

int holdLock (int milliseconds)
{
    juce::InterProcessLock lock (SharedSettingsFile::processLockNameFor (SharedSettingsFile::defaultFile().getFullPathName()));

    if (! lock.enter (5000))
        return 1;

    std::cout << "held" << std::endl;
    juce::Thread::sleep (milliseconds);
    lock.exit();
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;

    if (argc == 4 && juce::String (argv[1]) == "write")
        return writeKeys (argv[2], juce::String (argv[3]).getIntValue());

    if (argc == 3 && juce::String (argv[1]) == "hold")
        return holdLock (juce::String (argv[2]).getIntValue());

    std::cerr << "usage: write <name> <count> | hold <milliseconds>" << std::endl;
    return 2;
}
