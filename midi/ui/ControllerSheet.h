/*
 * Declares the sheet in which controller mappings are learned, selected, edited and removed, and
 * the row component its list shows. Data moves from candidates and mappings through applyFilter,
 * which joins, filters and sorts them into visible; the list's rows are then refreshed from
 * visible by index. The selection is kept as a parameter id, so it survives that rebuild while the
 * control still passes the filter. Actions go out to MidiLearn or EditorSize and the sheet is
 * refreshed afterwards. Such calls, and focus changes, can end with the sheet deleted, which is
 * why many methods hold a SafePointer across them.
 */
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "midi/MidiLearn.h"
#include "midi/ui/ControllerWord.h"
#include "midi/ui/SheetTheme.h"
#include "pavra3/ui/EditorSize.h"

namespace morvane::midi
{
// The overlay in which hardware controllers are mapped to parameters: a dimmed layer over the
// whole editor with a panel holding the list of learnable controls with their mappings, the
// input, the window-size choices, an editor for the selected mapping and the default mapping for
// new instances. Everything scales with the editor. Message thread only.
class ControllerSheet : public juce::Component,
                        public juce::SettableTooltipClient,
                        public juce::ListBoxModel,
                        public juce::Timer
{
public:
    struct Candidate
    {
        juce::String parameterId;
        juce::String name;
    };

    // A candidate joined with its mapping, if it has one. The index of a Control in visible is its
    // row number in the list.
    struct Control
    {
        juce::String parameterId;
        juce::String name;
        bool hasMapping = false;
        // Has meaning only while hasMapping is true; until then it holds placeholders, with the
        // range at its full span of 0 to 1.
        MidiLearn::Mapping mapping { {}, 0, 0, 0.0f, 1.0f, false, false };
    };

    struct SizeWord
    {
        int percent = 0;
        std::unique_ptr<ControllerWord> word;
    };

    // The row columns, in list coordinates.
    struct Columns
    {
        // Adjacent columns give each other's width: CC runs from ccX to chX and the channel from
        // chX to rangeX. A rangeWidth of 0 leaves the range out of heads and rows. Remove and
        // Cancel share the slot at learnX + wordWidth.
        int nameX = 0, nameWidth = 0, ccX = 0, chX = 0, rangeX = 0, rangeWidth = 0, learnX = 0, wordWidth = 0;
    };

    // Every area of the layout: the panel's in sheet coordinates, the rest in body coordinates.
    struct Areas
    {
        // The painting code takes an empty rectangle as a part that is not shown, for example
        // mappingHead, hostMidi, notice, buttonLabel and message.
        juce::Rectangle<int> panel, title, body;
        int inset = 0, headerHeight = 0;
        juce::Rectangle<int> list, heads, strip, status;
        juce::Rectangle<int> inputHead, hostMidi;
        juce::Rectangle<int> sizeHead, percent, notice;
        juce::Rectangle<int> mappingHead, mappingName, labels, bitsLabel, buttonLabel, message;
    };

    class Row;

    static constexpr int kTimerIntervalMs = 100;
    static constexpr int kMaxNameLength = 128;
    static constexpr int kMinCandidatesForSearch = 9;

    ControllerSheet (MidiLearn& learn, juce::AudioProcessorEditor& editor, pavra3::ui::EditorSize& editorSize, SheetTheme theme);
    ~ControllerSheet() override;

    void open();
    void close();
    std::function<void()> onClose;

    void refreshControls (bool force);
    void scrollIntoView (juce::Component& focused);

    // Editing.
    void learn (const juce::String& parameterId);
    void cancelLearn();
    void removeMapping (const Control& control);
    void selectControl (const juce::String& parameterId);
    void enableEditor (bool on);
    // Returns false only when the sheet was deleted during a focus change; the caller must then
    // return without touching a member.
    bool updateRangeFields();
    void syncModeWords();
    void applyTypedFields();
    static bool isPlainNumber (const juce::String& text);
    juce::String editorMessage() const;
    void saveDefault();
    void clearDefault();
    void updateSizeChoices();
    void chooseSize (int percent);
    void syncSizeChoice();

    // The list.
    void applyFilter();
    juce::String statusText() const;
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    juce::Component* refreshComponentForRow (int row, bool selected, juce::Component* existing) override;
    juce::String getNameForRow (int row) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void returnKeyPressed (int lastRowSelected) override;
    void deleteKeyPressed (int lastRowSelected) override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void parentSizeChanged() override;
    void timerCallback() override;

    // What the sheet shows, for its owner and its tests.
    const SheetLook& getLook() const noexcept { return look; }
    const Areas& getAreas() const noexcept { return areas; }
    const Columns& getColumns() const noexcept { return columns; }
    bool isWideLayout() const noexcept { return wide; }
    int getDividerX() const noexcept { return dividerX; }
    const std::vector<Candidate>& getCandidates() const noexcept { return candidates; }
    const std::vector<Control>& getVisibleControls() const noexcept { return visible; }
    const std::vector<MidiLearn::Mapping>& getSheetMappings() const noexcept { return mappings; }
    const juce::String& getSelectedId() const noexcept { return selectedId; }
    const juce::String& getEditMessage() const noexcept { return editMessage; }
    const juce::String& getStatusMessage() const noexcept { return statusMessage; }
    const juce::String& getSizeNotice() const noexcept { return sizeNotice; }
    bool hasSavedDefaultFlag() const noexcept { return savedDefault; }
    const std::vector<SizeWord>& getSizeWords() const noexcept { return sizeWords; }
    juce::Viewport& getBodyViewport() noexcept { return viewport; }
    juce::Component& getBody() noexcept;
    juce::ListBox& getList() noexcept { return list; }
    juce::TextEditor& getSearchBox() noexcept { return searchBox; }
    juce::TextEditor& getCcField() noexcept { return ccField; }
    juce::TextEditor& getChannelField() noexcept { return channelField; }
    juce::TextEditor& getRangeStartField() noexcept { return rangeStartField; }
    juce::TextEditor& getRangeEndField() noexcept { return rangeEndField; }
    ControllerWord& getCloseWord() noexcept { return closeWord; }
    ControllerWord& getFourteenBitWord() noexcept { return fourteenWord; }
    ControllerWord& getSevenBitWord() noexcept { return sevenWord; }
    ControllerWord& getFollowWord() noexcept { return followWord; }
    ControllerWord& getToggleWord() noexcept { return toggleWord; }
    ControllerWord& getApplyWord() noexcept { return applyWord; }
    ControllerWord& getSaveDefaultWord() noexcept { return saveDefaultWord; }
    ControllerWord& getClearDefaultWord() noexcept { return clearDefaultWord; }

private:
    // Only declared here, so whatever needs the full type, such as destroying the unique_ptr or
    // converting a Body to a Component, has to be defined where Body is complete. The destructor
    // and getBody can therefore not be inline in this class.
    class Body;

    // Layout.
    int r (double n) const { return look.r (n); }
    void layoutList (juce::Rectangle<int> area, bool withGutter, bool withSearch);
    int layoutInput (int x, int y, int w);
    int sizeWordLines (int w) const;
    int layoutSizes (int x, int y, int w);
    int layoutMapping (int x, int y, int w);
    int compactHeight (int w);
    void layOutAgain();
    void layOutRows();
    // Scrolls the list, and the body when it scrolls as a whole, until the row shows.
    void showRow (int index);
    void styleField (juce::TextEditor& field, int leftIndent, Role role, bool refont);
    void styleScrollBar (juce::ScrollBar& bar) const;
    void initialiseField (juce::TextEditor& field, const juce::String& title, const juce::String& help);
    bool searchShown() const;

    // Painting.
    void paintBody (juce::Graphics& g);
    void paintSectionHead (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text) const;
    void paintListHeads (juce::Graphics& g);
    void paintStatusLine (juce::Graphics& g);
    void paintInputAndSizes (juce::Graphics& g);
    void paintMapping (juce::Graphics& g);

    // Editing helpers.
    const MidiLearn::Mapping* lookupMapping (const juce::String& parameterId) const;
    int indexOfVisible (const juce::String& parameterId) const;
    juce::RangedAudioParameter* findParameter (const juce::String& parameterId) const;
    std::vector<int> offeredPercentages() const;
    void onFourteenClicked();
    void onSevenClicked();
    void onToggleClicked();
    void onFollowClicked();
    void repaintAll();

    // Held by reference, not owned: these three must stay alive as long as the sheet uses them.
    MidiLearn& midiLearn;
    juce::AudioProcessorEditor& editor;
    pavra3::ui::EditorSize& editorSize;

    std::vector<Candidate> candidates;
    // The sheet's own list of mappings. lookupMapping returns pointers into it, so a refresh that
    // replaces the contents makes earlier pointers invalid.
    std::vector<MidiLearn::Mapping> mappings;
    // Mapped controls first, then the rest, by name within each group. refreshComponentForRow
    // relies on this order to find where the divider goes.
    std::vector<Control> visible;

    // Empty when nothing is selected. An id is kept rather than a row number because filtering and
    // sorting change the row numbers.
    juce::String selectedId;
    juce::String learningId;
    juce::String learnStatus;
    // Result of the last action. While not empty it takes the place of learnStatus in statusText,
    // so learn and removeMapping clear it.
    juce::String statusMessage;
    juce::String editMessage;
    // The notice last laid out; syncSizeChoice compares it with editorSize.notice and lays out
    // again only when they differ.
    juce::String sizeNotice;

    Areas areas;
    Columns columns;
    // The words keep a pointer to this object, so it is declared before them and, members being
    // destroyed in reverse order, outlives them.
    SheetLook look;

    int dividerX = -1;
    bool wide = false;
    bool savedDefault = false;
    bool fontsApplied = false;
    float laidOutScale = 0.0f;

    std::unique_ptr<Body> body;
    juce::Viewport viewport;

    ControllerWord closeWord, cancelWord, fourteenWord, sevenWord, followWord, toggleWord, applyWord,
        saveDefaultWord, clearDefaultWord;
    std::vector<SizeWord> sizeWords;

    juce::TextEditor searchBox, ccField, channelField, rangeStartField, rangeEndField;
    // Declared last and so destroyed first: the rows it owns refer back to the sheet and its look.
    juce::ListBox list;

    JUCE_DECLARE_NON_COPYABLE (ControllerSheet)
};

// One row of the list: the control's name and mapping, with its Learn, Remove and Cancel words.
class ControllerSheet::Row : public juce::Component,
                             public juce::SettableTooltipClient
{
public:
    explicit Row (ControllerSheet& owner);
    ~Row() override;

    void update (const Control& control, bool isSelected, bool isLearning, bool withDivider);
    void updateWords();
    bool isHovered() const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

    ControllerSheet& sheet;
    juce::String parameterId;
    juce::String name;
    bool hasMapping = false;
    MidiLearn::Mapping mapping { {}, 0, 0, 0.0f, 1.0f, false, false };
    bool selected = false;
    bool learning = false;
    // True for the last mapped row when an unmapped one follows; the line is painted along the
    // row's bottom edge.
    bool divider = false;
    ControllerWord learnWord, removeWord, cancelWord;
};
} // namespace morvane::midi
