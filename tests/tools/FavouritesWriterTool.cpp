// A second process for the favourites tests.
//   toggle <file> <prefix> <count>  stars "<prefix>|<i>" for each i, one toggle at a time as the
//                                   Library does, then waits until none is left unwritten;
//                                   exits 0 when all were written within a minute.
#include <iostream>

#include <juce_events/juce_events.h>

#include "processor/presets/SoundList.h"
#include "ui/library/FavouritesStore.h"

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;

    if (argc != 5 || juce::String (argv[1]) != "toggle")
    {
        std::cerr << "usage: toggle <file> <prefix> <count>" << std::endl;
        return 2;
    }

    const juce::File file (juce::String::fromUTF8 (argv[2]));
    const juce::String prefix (argv[3]);
    const auto count = juce::String (argv[4]).getIntValue();

    tesk::ui::library::FavouritesStore store (file);
    auto shown = tesk::ui::library::readFavourites (file);
    for (int i = 0; i < count; ++i)
        store.toggle (prefix + "|" + juce::String (i), shown);

    const auto deadline = juce::Time::getMillisecondCounter() + 60000;
    while (! store.flush (50))
        if (juce::Time::getMillisecondCounter() > deadline)
            return 1;
    return 0;
}
