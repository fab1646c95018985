#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "processor/presets/ExpansionInstaller.h"
#include "processor/presets/SoundList.h"
#include "ui/frame/MacroRow.h"
#include "ui/glass/LensView.h"
#include "ui/library/ExpansionInstallJob.h"
#include "ui/library/FavouritesStore.h"
#include "ui/library/PhrasePlayer.h"
#include "ui/library/SoundFilter.h"
#include "ui/obj/Interaction.h"
#include "ui/obj/KnobA.h"

class TeskAudioProcessor;

namespace tesk::ui::library
{
// The Library panel over the plate: shelves, types and packs on the left, the search, sort,
// character tags and the sound list in the middle with the save row under it, and the current
// sound with its lens, macro knobs and audition phrase on the right. The keys keep playing while
// it is open. Expansions install on a worker; the list follows when they are in place.
class LibraryView : public juce::Component,
                    public InteractionGroup,
                    public juce::Timer,
                    private juce::ChangeListener
{
public:
    explicit LibraryView (TeskAudioProcessor& processor);
    ~LibraryView() override;

    // A row of words of which one is chosen: the sort row and the save row's types.
    class WordRow : public juce::Component, public juce::SettableTooltipClient
    {
    public:
        juce::StringArray words;
        int selected = 0;
        int hover = -1;
        float scale = 1.0f;
        std::function<void (int)> onChange;

        int wordAt (float x) const;
        void paint (juce::Graphics& g) override;
        void mouseMove (const juce::MouseEvent& e) override;
        void mouseExit (const juce::MouseEvent& e) override;
        void mouseDown (const juce::MouseEvent& e) override;
    };

    // A word that acts when it is released over itself.
    class ActionWord : public juce::Component, public juce::SettableTooltipClient
    {
    public:
        ActionWord();
        juce::String text;
        std::function<void()> onClick;
        bool hover = false, lit = false, pressed = false;
        float scale = 1.0f;

        void paint (juce::Graphics& g) override;
        void mouseEnter (const juce::MouseEvent& e) override;
        void mouseExit (const juce::MouseEvent& e) override;
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
    };

    class Shelves : public juce::Component, public juce::SettableTooltipClient
    {
    public:
        explicit Shelves (LibraryView& view) : owner (view) {}
        LibraryView& owner;
        std::vector<ShelfItem> items;
        int hover = -1;

        float itemHeight (size_t index) const;
        juce::Rectangle<float> itemBounds (size_t index) const;
        int itemAt (float y) const;
        float itemsBottom() const;

        void paint (juce::Graphics& g) override;
        void mouseMove (const juce::MouseEvent& e) override;
        void mouseExit (const juce::MouseEvent& e) override;
        void mouseDown (const juce::MouseEvent& e) override;
    };

    class TagWords : public juce::Component, public juce::SettableTooltipClient
    {
    public:
        explicit TagWords (LibraryView& view) : owner (view) {}
        LibraryView& owner;
        int hover = -1;

        juce::Rectangle<float> cellBounds (int index) const;
        int tagAt (juce::Point<float> p) const;

        void paint (juce::Graphics& g) override;
        void mouseMove (const juce::MouseEvent& e) override;
        void mouseExit (const juce::MouseEvent& e) override;
        void mouseDown (const juce::MouseEvent& e) override;
    };

    // A list that loads the row its navigation keys land on.
    class AuditionListBox : public juce::ListBox
    {
    public:
        std::function<void()> onStep;
        bool keyPressed (const juce::KeyPress& key) override;
    };

    class Model : public juce::ListBoxModel
    {
    public:
        explicit Model (LibraryView& view) : owner (view) {}
        LibraryView& owner;

        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
        void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
        void listBoxItemDoubleClicked (int row, const juce::MouseEvent& e) override;
        void returnKeyPressed (int lastRowSelected) override;
        juce::String getTooltipForRow (int row) override;
    };

    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;
    void cancelInteraction() override;
    void timerCallback() override;

    // After the editor has shown the view: installs what was left in the expansions folder (in
    // the background), rebuilds the list, shows the current sound and gives the list focus.
    void open();
    void refresh (bool reselect);
    void selectCurrentRow (bool scroll);
    // The sound changed from outside the view (the rocker, [ and ]): its row is marked, scrolled
    // into view, and what shows the current sound is drawn again.
    void showCurrentSound();
    const Sound* currentSound() const;

    void loadRow (int row);
    // Selects the row, scrolls it into view and loads it: a step from the editor's arrow keys.
    void selectAndLoad (int row);
    void saveSound();
    void toggleFavourite (int row);

    void playPhrase();
    void stopPhrase();
    bool isPhrasePlaying() const noexcept { return phrasePlaying; }

    // Installs the files (zips, banks, packs or folders) on the worker; the report follows when it
    // is done. Files handed over while an install runs go in the next one.
    void addExpansion (const juce::StringArray& files);
    void chooseExpansion();
    void showInstallReport (const InstallReport& report);
    bool isInstalling() const noexcept { return installing; }

    void refreshMacroKnobs();
    // The save row's name field takes keyboard focus.
    void focusSaveName();
    // Empties the search field without running its change callback.
    void setSearchSilently (const juce::String& text);
    void clearFilters();

    int getNumRows() const noexcept { return static_cast<int> (rows.size()); }
    int getSelectedRow() const { return list.getSelectedRow(); }
    const Sound* soundAtRow (int row) const;

    std::function<void()> onSoundChanged;
    std::function<void()> onClose;

    TeskAudioProcessor& processor;
    SoundList soundList;
    SoundFilter filter { soundList };
    std::vector<int> rows;
    juce::String notice;

    juce::String installHeadline, installDetail;
    bool installSucceeded = false;

    int saveType = 0;
    juce::String saveMessage;
    bool saveFailed = false;

    std::array<bool, 4> macroAssigned { true, true, true, true };
    bool openedOnce = false;
    float scale = 1.0f;

    Shelves shelves { *this };
    juce::TextEditor searchField, nameField;
    WordRow sortRow, typeRow;
    TagWords tagWords { *this };
    Model model { *this };
    AuditionListBox list;
    ActionWord saveWord, playWord, addWord, clearWord;
    std::unique_ptr<juce::FileChooser> chooser;
    glass::LensView lens;
    frame::MacroRow macroRow;
    std::array<std::unique_ptr<obj::KnobA>, 4> macroKnobs;

private:
    // A design rectangle of the 1280 x 860 editor in this view's pixels.
    juce::Rectangle<int> placed (juce::Rectangle<int> design) const;
    juce::Rectangle<float> area (float x, float y, float w, float h) const;
    void styleField (juce::TextEditor& field, const juce::String& hint);
    void placeAddExpansion();
    void paintListHeader (juce::Graphics& g);
    void paintCurrentSound (juce::Graphics& g);
    void setPlayWord (bool playing);
    juce::File firstExpansionFolder() const;
    ExpansionInstallJob& installJob();
    void installFinished (const ExpansionInstallJob::Outcome& outcome, bool fromOpening);
    void startPendingInstall();
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void rebuildSoundList();

    PhrasePlayer phrase;
    bool phrasePlaying = false;
    bool installing = false;
    juce::StringArray pendingFiles;
    std::unique_ptr<ExpansionInstallJob> job;
    std::unique_ptr<FavouritesStore> favouriteStore;

    JUCE_DECLARE_WEAK_REFERENCEABLE (LibraryView)
    JUCE_DECLARE_NON_COPYABLE (LibraryView)
};
} // namespace tesk::ui::library
