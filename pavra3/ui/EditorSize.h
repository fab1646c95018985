#pragma once

#include <memory>
#include <optional>

#include <juce_audio_processors/juce_audio_processors.h>

#include "pavra3/SharedSettingsFile.h"

namespace pavra3::ui
{
// Keeps one resizable plug-in editor's size from one run to the next: restores the size last
// chosen (per editor id, in the shared settings), shrinks the editor to fit the display it is on,
// negotiates each change with the host, which owns the window around the editor and may accept,
// adjust or ignore a request, at once or later, and saves a size once the user has settled on it.
// Message thread only.
class EditorSize : public juce::ComponentListener,
                   public juce::Timer
{
public:
    struct Size
    {
        int width = 0;
        int height = 0;

        bool operator== (const Size& other) const noexcept { return width == other.width && height == other.height; }
        bool operator!= (const Size& other) const noexcept { return ! operator== (other); }
        bool fitsInto (const Size& area) const noexcept { return width <= area.width && height <= area.height; }
    };

    struct PendingRequest
    {
        Size previousSize;
        Size parentSizeBefore;
        Size requestedSize;
        double deadlineMs = 0.0;
        bool persist = false;
    };

    // The notices the controller sheet shows beside its window-size choices.
    static constexpr const char* kNoticeTooSmallDisplay = "Minimum window size exceeds this display";
    static constexpr const char* kNoticeFitted = "Window fitted to this display";
    static constexpr const char* kNoticeHostKept = "Host kept the current window size";
    static constexpr const char* kNoticeHostAdjusted = "Host adjusted the window size";

    static constexpr double kHostAnswerTimeoutMs = 1000.0;
    static constexpr int kPendingPeriodMs = 100;
    static constexpr int kSettlePeriodMs = 300;
    static constexpr int kDisplayWatchPeriodMs = 500;
    static constexpr int kSaveRetryPeriodMs = 1000;

    EditorSize (juce::AudioProcessorEditor& editorToKeep, const juce::String& id, Size base);
    ~EditorSize() override;

    void restore (std::optional<Size> requested = std::nullopt);
    void save();

    Size constrain (Size size) const;
    Size fitToArea (Size size, Size area) const;
    std::optional<Size> getDisplayArea() const;

    // False only when this keeper was deleted during the resize; the caller must not touch it then.
    bool apply (Size size, bool persist);
    bool judgeHostAnswer (double nowMs);
    void restartTimer();

    // A window-size choice of the user (the controller sheet's percentages of the base size):
    // fitted to the display, with its notice, and saved once the host has accepted it.
    bool applyScaleChoice (double percent);

    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void componentVisibilityChanged (juce::Component&) override;
    void componentParentHierarchyChanged (juce::Component&) override;
    void timerCallback() override;

    Size editorSizeNow() const noexcept { return { editor.getWidth(), editor.getHeight() }; }

    juce::AudioProcessorEditor& editor;
    const juce::String editorId;
    const Size baseSize;
    std::shared_ptr<detail::SharedSettingsFile> settings;
    Size lastSavedSize;
    std::optional<Size> displayArea;
    std::optional<Size> expectedSize;
    std::optional<PendingRequest> pendingRequest;
    juce::String notice;
    juce::String noticeIfAccepted;
    bool restored = false;
    bool applying = false;
    bool saveDue = false;
    bool destroying = false;
    // The last write failed: the due save is retried at the slower period.
    bool saveFailed = false;

private:
    static bool onMessageThread();
    static double nowMs();
    std::optional<Size> parentSize() const;
    // Resizes the editor in place; false when this keeper was deleted meanwhile.
    bool resizeEditor (Size size);
    juce::String noticeForFit (Size fitted, Size wanted, Size area) const;

    JUCE_DECLARE_NON_COPYABLE (EditorSize)
    JUCE_DECLARE_WEAK_REFERENCEABLE (EditorSize)
};
} // namespace pavra3::ui
