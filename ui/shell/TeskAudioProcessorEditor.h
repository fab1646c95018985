#pragma once

#include <array>
#include <memory>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

#include "anneal/AnnealPanel.h"
#include "midi/ui/ControllerSheet.h"
#include "pavra3/ui/ControllerContext.h"
#include "pavra3/ui/EditorSize.h"
#include "pavra3/ui/FrameWatchdog.h"
#include "pavra3/ui/RendererChoice.h"
#include "pavra3/ui/ShortcutList.h"
#include "pavra3/ui/ShortcutSheet.h"
#include "pavra3/ui/TooltipHost.h"
#include "ui/TeskKeyboard.h"
#include "ui/TeskLookAndFeel.h"
#include "ui/TuningTag.h"
#include "ui/frame/TeskFrame.h"
#include "ui/glass/GlassPage.h"
#include "ui/glass/GlassWindow.h"
#include "ui/library/LibraryView.h"
#include "ui/obj/Animated.h"
#include "ui/obj/Interaction.h"
#include "ui/pages/DrivePage.h"
#include "ui/pages/EffectsPage.h"
#include "ui/pages/FilterPage.h"
#include "ui/pages/MotionPage.h"
#include "ui/pages/OutputPage.h"
#include "ui/pages/SourcePage.h"
#include "ui/pages/VoicePage.h"
#include "ui/shell/UpdateNotice.h"

class TeskAudioProcessor;

namespace tesk::ui::obj
{
class KnobA;
class SlideSelector;
class SwitchKey;
}

// The synthesizer's window: the frame around one page at a time, the overlays over it, the timers
// that animate it and the size it keeps between runs. Designed at 1280 x 860 and resized with a
// locked aspect. Message thread only.
class TeskAudioProcessorEditor : public juce::AudioProcessorEditor,
                                 public pavra3::ui::ControllerContext,
                                 public tesk::ui::InteractionHost,
                                 public juce::FileDragAndDropTarget,
                                 public juce::Timer
{
public:
    explicit TeskAudioProcessorEditor (TeskAudioProcessor& processor);
    ~TeskAudioProcessorEditor() override;

    static constexpr int kBaseWidth = 1280;
    static constexpr int kBaseHeight = 860;
    static constexpr int kMinWidth = 1120;
    static constexpr int kMinHeight = 752;
    static constexpr int kMaxWidth = 1920;
    static constexpr int kMaxHeight = 1290;

    // juce::Component
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool isKeyDown) override;
    void focusLost (FocusChangeType cause) override;
    void resized() override;

    // pavra3::ui::ControllerContext
    void learnController (const juce::String& parameterId) override;

    // tesk::ui::InteractionHost
    bool prepareControl (juce::Component* keep) override;
    bool isIdle() override;
    bool releaseTypedNotes() override;
    int setInteractionActive (bool active) override;

    // juce::FileDragAndDropTarget
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // juce::Timer: the slow editor refresh.
    void timerCallback() override;

    // Pages and overlays.
    void showPage (int page);
    void syncGlassWindow();
    void openLibrary();
    void closeLibrary();
    void toggleLibrary();
    void openAnneal();
    void showShortcutSheet();
    void openControllerSheet();
    bool closeTopOverlay();
    bool isOverlayOpen() const;
    static bool isTextEntryFocused();

    void addExpansion();
    void stepPreset (int step);
    void showOptionsMenu();
    // The options menu as it opens: the controller sheet, options, shortcuts, tuning, Anneal, expansions.
    juce::PopupMenu buildOptionsMenu();
    void updatePatchTitle();
    void refreshPerformanceCaptions();
    void updateLowKeepMarker();
    // The title's second line for a sound: its type and pack, "Factory", "User", or what it is.
    static juce::String soundLineFor (const juce::String& name, const juce::String& pack);
    static morvane::midi::SheetTheme teskControllerTheme();

    // The frame clock: frameTick from the display refresh (at most one frame per 12.5 ms), the
    // watchdog's timer when refreshes stop; both advance the same frame.
    void frameTick();
    void advanceFrame (float elapsedMs);

    // Read by tests.
    int getCurrentPage() const noexcept { return currentPage; }
    tesk::ui::frame::PagePlate* getPage (int index) const noexcept;
    tesk::ui::frame::TeskFrame& getFrame() noexcept { return frame; }
    tesk::ui::glass::GlassWindow* getGlassWindow() noexcept { return glassWindow.get(); }
    tesk::ui::library::LibraryView& getLibrary() noexcept { return library; }
    tesk::ui::AnnealPanel& getAnneal() noexcept { return anneal; }
    pavra3::ui::ShortcutSheet* getShortcutSheet() noexcept { return shortcutSheet.get(); }
    juce::Component* getControllerSheet() noexcept { return controllerSheet.get(); }
    const pavra3::ui::ShortcutList& getShortcuts() const noexcept { return shortcuts; }
    pavra3::ui::FrameWatchdog& getWatchdog() noexcept { return watchdog; }
    pavra3::ui::EditorSize& getEditorSize() noexcept { return editorSize; }
    tesk::ui::TeskKeyboard& getKeyboard() noexcept { return keyboard; }
    tesk::ui::TuningTag& getTuningTag() noexcept { return tuningTag; }
    tesk::ui::UpdateNotice& getUpdateNotice() noexcept { return updateNotice; }
    bool isFileDragActive() const noexcept { return fileDragActive; }
    int getActiveInteractions() const noexcept { return activeInteractions; }
    const std::array<tesk::ui::obj::KnobA*, 4>& getMacroKnobs() const noexcept { return macroKnobs; }
    tesk::ui::obj::KnobA* getGlideKnob() const noexcept { return glideKnob; }
    tesk::ui::obj::KnobA* getOutKnob() const noexcept { return outKnob; }
    tesk::ui::obj::SlideSelector* getVoiceModeSelector() const noexcept { return voiceModeSelector; }
    tesk::ui::obj::SwitchKey* getChordGlideKey() const noexcept { return chordGlideKey; }
    tesk::ui::obj::SwitchKey* getCleanLegatoKey() const noexcept { return cleanLegatoKey; }

    // Where the drop card draws, in the editor's pixels.
    juce::Rectangle<int> dropCardArea() const;

private:
    void restoreSizeIfMissed();
    void installPerformanceControls();
    void advanceMeter (float elapsedMs);
    void buildShortcuts();
    bool stepLibraryList (int direction);
    bool chordGlideRule (bool newState);

    bool optionsMenuOpen = false;

    bool fileDragActive = false;
    TeskAudioProcessor& processor;
    bool interactionWalk = false;
    int activeInteractions = 0;
    int currentPage = 0;

    tesk::ui::TeskLookAndFeel lookAndFeel;
    pavra3::ui::RendererChoice rendererChoice;
    tesk::ui::TeskKeyboard keyboard;
    tesk::ui::TuningTag tuningTag;
    tesk::ui::frame::TeskFrame frame;

    tesk::ui::pages::DrivePage drivePage;
    tesk::ui::pages::EffectsPage effectsPage;
    tesk::ui::pages::FilterPage filterPage;
    tesk::ui::pages::OutputPage outputPage;
    tesk::ui::pages::VoicePage voicePage;
    tesk::ui::pages::MotionPage motionPage;
    tesk::ui::pages::SourcePage sourcePage;
    tesk::ui::glass::GlassPage playPage;
    std::array<tesk::ui::frame::PagePlate*, tesk::ui::frame::kPageCount> pages {};
    // After the pages, so that it goes first: a view seated in its lens is only taken off.
    std::unique_ptr<tesk::ui::glass::GlassWindow> glassWindow;

    tesk::ui::obj::SlideSelector* voiceModeSelector = nullptr;
    tesk::ui::obj::SwitchKey* chordGlideKey = nullptr;
    tesk::ui::obj::SwitchKey* cleanLegatoKey = nullptr;
    tesk::ui::obj::KnobA* glideKnob = nullptr;
    tesk::ui::obj::KnobA* outKnob = nullptr;
    std::array<tesk::ui::obj::KnobA*, 4> macroKnobs {};
    std::array<bool, 4> macroRouted { true, true, true, true };
    juce::String titlePack;
    bool knobsLit = true;
    float quietMs = 1.0e9f;
    std::vector<tesk::ui::obj::Animated*> animated;

    tesk::ui::library::LibraryView library;
    tesk::ui::AnnealPanel anneal;
    tesk::ui::UpdateNotice updateNotice;

    pavra3::ui::ShortcutList shortcuts;
    std::unique_ptr<pavra3::ui::ShortcutSheet> shortcutSheet;

    double minFrameSpacing = 0.0125;
    double lastTickSeconds = -1.0;
    pavra3::ui::FrameWatchdog watchdog;
    double lastAdvanceSeconds = -1.0;
    pavra3::ui::EditorSize editorSize;
    // The controller sheet's place, made on first use; a plain card until the sheet is built.
    std::unique_ptr<morvane::midi::ControllerSheet> controllerSheet;
    pavra3::ui::TooltipHost tooltips;
    juce::VBlankAttachment vblank;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TeskAudioProcessorEditor)
};
