#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/obj/Interaction.h"

class TeskAudioProcessor;

namespace tesk::ui::library
{
// The Library panel that lies over the plate: the editor opens and closes it, hands it dropped
// expansion files and asks it to choose some. Its shelves, sound list and installer are not built
// yet; until then it shows its frame and keeps what it was handed.
class LibraryView : public juce::Component,
                    public InteractionGroup
{
public:
    explicit LibraryView (TeskAudioProcessor& processor);
    ~LibraryView() override;

    void paint (juce::Graphics& g) override;
    void cancelInteraction() override {}

    // Opens or refreshes: re-scans and gives the list keyboard focus.
    void open();
    // Installs the files (zips, banks, packs or folders) into the expansions folder.
    void addExpansion (const juce::StringArray& files);
    void chooseExpansion();
    // The save row's name field takes keyboard focus.
    void focusSaveName();

    int getNumRows() const noexcept { return 0; }
    int getSelectedRow() const noexcept { return -1; }
    void loadRow (int row);

    std::function<void()> onSoundChanged;
    std::function<void()> onClose;

    int timesOpened = 0;
    juce::StringArray handedFiles;

private:
    TeskAudioProcessor& processor;
};
} // namespace tesk::ui::library
