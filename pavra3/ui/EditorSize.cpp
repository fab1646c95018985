/*
 * Computes sizes that the editor's constrainer and display allow, sets them on the editor and
 * finds out whether the host's window followed. One timer, whose period restartTimer picks from
 * the current state, polls for the host's answer, delays saves and watches for display changes.
 * restore has to come first: until then resizes are ignored and save does nothing. A resize can
 * delete this object, so after a false result from apply or judgeHostAnswer the caller returns
 * without touching a member.
 */
#include "pavra3/ui/EditorSize.h"

#include <cmath>

namespace pavra3::ui
{
namespace
{
// A box so large that checkBounds never pushes the editor around; only the limits and the aspect
// ratio apply.
const juce::Rectangle<int> kNoPracticalLimit { -268435456, -268435456, 536870912, 536870912 };

// Display margins, in display units: left and right, top and bottom.
constexpr int kSideMargin = 16;
constexpr int kTopMargin = 32;

// fitToArea bisects whole steps from 0 to this value, which takes at most 20 rounds.
constexpr int kScaleSteps = 1000000;
} // namespace

EditorSize::EditorSize (juce::AudioProcessorEditor& editorToKeep, const juce::String& id, Size base)
    : editor (editorToKeep),
      editorId (id),
      baseSize (base),
      settings (detail::SharedSettingsFile::getShared())
{
    editor.addComponentListener (this);
}

EditorSize::~EditorSize()
{
    // Cleared first, so that a resizeEditor call still on the stack sees the deletion and touches
    // no member.
    masterReference.clear();
    destroying = true;
    stopTimer();
    editor.removeComponentListener (this);

    // A size still waiting out its settle period is written now; one the host has not answered is
    // dropped.
    if (saveDue && ! pendingRequest.has_value() && onMessageThread())
        save();
}

bool EditorSize::onMessageThread()
{
    const auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}

double EditorSize::nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

EditorSize::Size EditorSize::constrain (Size size) const
{
    auto* constrainer = editor.getConstrainer();

    if (constrainer == nullptr)
        return { juce::jmax (1, size.width), juce::jmax (1, size.height) };

    const auto clampSide = [] (int side, int minimum, int maximum)
    {
        return side < minimum ? minimum : juce::jmin (side, maximum);
    };
    const auto clampSides = [constrainer, clampSide] (int w, int h) -> Size
    {
        return { clampSide (w, constrainer->getMinimumWidth(), constrainer->getMaximumWidth()),
                 clampSide (h, constrainer->getMinimumHeight(), constrainer->getMaximumHeight()) };
    };

    const auto clamped = clampSides (size.width, size.height);
    auto bounds = juce::Rectangle<int> (editor.getX(), editor.getY(), juce::jmax (0, clamped.width), juce::jmax (0, clamped.height));
    // As a drag of the bottom-right corner would: the aspect ratio applies.
    constrainer->checkBounds (bounds, editor.getBounds(), kNoPracticalLimit, false, false, true, true);

    // Applying the aspect ratio can move a side past its limit again, hence the second clamp.
    const auto result = clampSides (bounds.getWidth(), bounds.getHeight());
    return { juce::jmax (1, result.width), juce::jmax (1, result.height) };
}

EditorSize::Size EditorSize::fitToArea (Size size, Size area) const
{
    const auto c = constrain (size);

    if (c.fitsInto (area))
        return c;

    // Clip each side on its own first. With a 2:1 ratio, 1000 x 500 in an area of 800 x 300 clips
    // to 800 x 300, which the ratio can turn into 800 x 400; the search below then ends close to
    // 600 x 300.
    const auto s = constrain ({ juce::jmin (area.width, c.width), juce::jmin (area.height, c.height) });

    if (s.fitsInto (area))
        return s;

    // The aspect ratio can push a clipped size back out of the area: search the largest scale
    // of the constrained size that fits.
    auto result = constrain ({ 1, 1 });
    const auto scaled = [] (int side, int k)
    {
        return static_cast<int> (std::nearbyint (static_cast<double> (side) * k / kScaleSteps));
    };

    // A fit moves lo up to try a larger scale and a miss moves hi down. This relies on a larger
    // scale not giving a smaller size.
    for (int lo = 0, hi = kScaleSteps; lo <= hi;)
    {
        const auto mid = lo + (hi - lo) / 2;
        const auto candidate = constrain ({ scaled (c.width, mid), scaled (c.height, mid) });

        if (candidate.fitsInto (area))
        {
            result = candidate;
            lo = mid + 1;
        }
        else
        {
            hi = mid - 1;
        }
    }

    // If no scale fitted, this is still the constrained 1 x 1, which may exceed the area;
    // noticeForFit then reports the display as too small.
    return result;
}

std::optional<EditorSize::Size> EditorSize::getDisplayArea() const
{
    if (editor.getPeer() == nullptr || ! editor.isShowing())
        return std::nullopt;

    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (editor.getScreenBounds());

    if (display == nullptr)
        return std::nullopt;

    const auto user = display->userArea;
    // A user area of 1920 x 1040 leaves 1888 x 976, since each margin is taken off twice.
    const juce::Rectangle<int> usable { user.getX() + kSideMargin, user.getY() + kTopMargin,
                                        juce::jmax (0, user.getWidth() - 2 * kSideMargin),
                                        juce::jmax (0, user.getHeight() - 2 * kTopMargin) };
    // Through the top-level window and every parent, so that a host's scaling applies.
    const auto local = editor.getLocalArea (nullptr, usable);
    return Size { juce::jmax (1, local.getWidth()), juce::jmax (1, local.getHeight()) };
}

juce::String EditorSize::noticeForFit (Size fitted, Size wanted, Size area) const
{
    // Tested first, because a size that does not fit can also differ from the wanted one and would
    // otherwise be reported as fitted.
    if (! fitted.fitsInto (area))
        return kNoticeTooSmallDisplay;

    return fitted != wanted ? juce::String (kNoticeFitted) : juce::String();
}

void EditorSize::restore (std::optional<Size> requested)
{
    if (! onMessageThread())
        return;

    settings->reload();
    const auto stored = settings->getEditorSize (editorId, { baseSize.width, baseSize.height });

    const auto c = constrain ({ stored.getWidth(), stored.getHeight() });
    const auto target = requested.has_value() ? constrain (*requested) : c;
    // The stored size, not the requested one, is what save compares with, so a user who returns to
    // it causes no write.
    lastSavedSize = c;
    // Set before apply, whose restartTimer starts the display watch only when this is true.
    restored = true;

    const auto area = getDisplayArea();
    displayArea = area;

    auto fitted = target;
    juce::String newNotice;

    if (area.has_value())
    {
        fitted = fitToArea (target, *area);
        newNotice = noticeForFit (fitted, target, *area);
    }

    notice = newNotice;
    // Not persisted, so a size shrunk for a small display does not replace the stored choice.
    apply (fitted, false);
}

bool EditorSize::applyScaleChoice (double percent)
{
    const auto scaledSide = [percent] (int side)
    {
        // With a base width of 800, 150 percent asks for 1200.
        return juce::roundToInt (percent * side / 100.0);
    };

    auto size = constrain ({ scaledSide (baseSize.width), scaledSide (baseSize.height) });

    if (const auto area = getDisplayArea())
    {
        const auto fitted = fitToArea (size, *area);
        notice = noticeForFit (fitted, size, *area);
        size = fitted;
    }
    else
    {
        notice = {};
    }

    return apply (size, true);
}

// The parent's size in the editor's own coordinates. It is empty when there is no parent or the
// two top-left corners differ, and apply then expects no later answer from the host.
std::optional<EditorSize::Size> EditorSize::parentSize() const
{
    auto* parent = editor.getParentComponent();

    if (parent == nullptr)
        return std::nullopt;

    const auto area = editor.getLocalArea (parent, parent->getLocalBounds());

    if (area.getPosition() != juce::Point<int>() || area.getWidth() <= 0 || area.getHeight() <= 0)
        return std::nullopt;

    return Size { area.getWidth(), area.getHeight() };
}

bool EditorSize::resizeEditor (Size size)
{
    const juce::WeakReference<EditorSize> self (this);
    // Makes componentMovedOrResized ignore the callback that setBounds triggers, which would
    // otherwise count as a resize by the user.
    applying = true;
    editor.setBounds (editor.getX(), editor.getY(), size.width, size.height);

    // A host may delete the editor, and this keeper with it, from inside a synchronous resize.
    if (self == nullptr)
        return false;

    applying = false;
    return true;
}

bool EditorSize::apply (Size size, bool persist)
{
    auto current = editorSizeNow();
    auto parent = parentSize();

    // A new request made before the host has answered the last one keeps that one's starting
    // sizes. The editor already has the unconfirmed size, which would be the wrong one to fall
    // back to.
    if (pendingRequest.has_value())
    {
        current = pendingRequest->previousSize;
        parent = pendingRequest->parentSizeBefore;
    }

    pendingRequest.reset();
    saveDue = false;
    saveFailed = false;
    // A size this keeper chose is remembered, so that the host settling on it later is not taken
    // for the user's choice. For a persisted size it stays empty, or save would skip that size.
    expectedSize = persist ? std::nullopt : std::optional<Size> (size);
    noticeIfAccepted = persist ? juce::String() : notice;

    // The editor fills its parent, so the host has to follow: its answer may come later.
    if (parent.has_value() && *parent == current && size != current)
        pendingRequest = PendingRequest { current, *parent, size, nowMs() + kHostAnswerTimeoutMs, persist };

    if (! resizeEditor (size))
        return false;

    // The host may have answered inside setBounds, so judge at once; if it has not, the timer asks
    // again.
    if (pendingRequest.has_value())
    {
        if (! judgeHostAnswer (nowMs()))
            return false;
    }
    else
    {
        // With no window to wait for, the editor's own size already shows whether the change was
        // accepted.
        if (editorSizeNow() != size)
            notice = kNoticeHostKept;

        saveDue = persist;

        if (persist)
            save();
    }

    if (! destroying)
        restartTimer();

    return true;
}

bool EditorSize::judgeHostAnswer (double now)
{
    if (! pendingRequest.has_value())
        return true;

    // A copy, because the resets below destroy the original while its fields are still needed.
    const auto request = *pendingRequest;
    const auto current = editorSizeNow();
    const auto parent = parentSize();

    // The host has answered if the editor no longer has the requested size, or if the parent now
    // matches it. An editor at the requested size without a matching parent keeps waiting until
    // the deadline.
    if (current != request.requestedSize || (parent.has_value() && *parent == current))
    {
        // An adjusted size is saved as the outcome of the user's choice; a return to the previous
        // size leaves nothing to save.
        const auto saveNow = request.persist && current != request.previousSize;

        if (current != request.requestedSize)
            notice = current == request.previousSize ? kNoticeHostKept : kNoticeHostAdjusted;

        pendingRequest.reset();
        saveDue = saveNow;
        saveFailed = false;

        if (saveNow)
            save();

        return true;
    }

    if (request.deadlineMs > now)
        return true;

    pendingRequest.reset();
    saveDue = false;
    saveFailed = false;

    // The host never resized its window: put the editor back so that it fills it again.
    if (parent.has_value() && *parent == request.parentSizeBefore)
    {
        notice = kNoticeHostKept;
        return resizeEditor (request.previousSize);
    }

    // The window went to some third size, or cannot be measured: the editor keeps the requested
    // size, unsaved.
    return true;
}

void EditorSize::save()
{
    if (! onMessageThread() || ! restored || ! saveDue || pendingRequest.has_value())
        return;

    const auto current = editorSizeNow();

    // Nothing to write for a size this keeper chose, one the constrainer would alter or the one
    // already stored. Clearing saveDue lets the timer return to the display watch.
    if (current == expectedSize || constrain (current) != current || current == lastSavedSize)
    {
        saveDue = false;
        saveFailed = false;
        restartTimer();
        return;
    }

    juce::NamedValueSet values;
    values.set (detail::SharedSettingsFile::editorKey (editorId, "width"), current.width);
    values.set (detail::SharedSettingsFile::editorKey (editorId, "height"), current.height);

    if (settings->setValues (values))
    {
        lastSavedSize = current;
        saveDue = false;
        saveFailed = false;
        restartTimer();
        return;
    }

    // saveDue stays true, so the timer tries again at the retry period.
    saveFailed = true;

    if (! destroying)
        startTimer (kSaveRetryPeriodMs);
}

void EditorSize::restartTimer()
{
    if (destroying)
        return;

    // The most urgent state wins: a host's answer is polled every 100 ms, a due save comes next,
    // and the display watch runs only when neither is open.
    if (pendingRequest.has_value())
        startTimer (kPendingPeriodMs);
    else if (saveDue)
        startTimer (saveFailed ? kSaveRetryPeriodMs : kSettlePeriodMs);
    else if (restored && editor.getPeer() != nullptr)
        startTimer (kDisplayWatchPeriodMs);
    else
        stopTimer();
}

void EditorSize::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (! restored || applying)
        return;

    // While a request is pending, a resize is part of the negotiation, and judgeHostAnswer decides
    // what it means.
    if (wasResized && ! pendingRequest.has_value())
    {
        if (expectedSize.has_value() && *expectedSize == editorSizeNow())
        {
            // The host catching up with a size this keeper chose: not the user's.
            notice = noticeIfAccepted;
            saveDue = false;
        }
        else
        {
            expectedSize.reset();
            notice = {};
            saveDue = true;
        }

        saveFailed = false;
    }

    // Restarting the timer resets its countdown, so a continuous resize puts the save off until
    // 300 ms have passed without another.
    restartTimer();
}

void EditorSize::componentVisibilityChanged (juce::Component&)
{
    restartTimer();
}

// The editor may have gained or lost its peer, on which the display watch depends.
void EditorSize::componentParentHierarchyChanged (juce::Component&)
{
    restartTimer();
}

void EditorSize::timerCallback()
{
    if (! judgeHostAnswer (nowMs()))
        return;

    // A held button may mean that the window is still being dragged, so neither save nor refit
    // yet.
    if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown() || pendingRequest.has_value())
    {
        restartTimer();
        return;
    }

    save();

    if (pendingRequest.has_value())
    {
        restartTimer();
        return;
    }

    const auto area = getDisplayArea();

    // Refitting only when the area changes leaves the user free to enlarge the editor on the same
    // display.
    if (area == displayArea)
    {
        restartTimer();
        return;
    }

    // Stored even when empty, so an editor that is hidden and shown again counts as changed and is
    // fitted anew.
    displayArea = area;

    if (! area.has_value())
    {
        restartTimer();
        return;
    }

    const auto current = editorSizeNow();
    const auto fitted = fitToArea (current, *area);
    notice = noticeForFit (fitted, current, *area);

    if (fitted != current && ! apply (fitted, false))
        return;

    restartTimer();
}
} // namespace pavra3::ui
