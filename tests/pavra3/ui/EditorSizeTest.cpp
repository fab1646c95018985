/*
 * Checks how EditorSize, called the keeper here, opens an editor at its stored size, holds it to
 * limits, aspect and display, waits for the host's answer and saves what the user settled on.
 * Results are read from the live editor, from the keeper's own fields and from the settings file,
 * parsed directly. Instead of waiting, tests call timerCallback and judgeHostAnswer themselves,
 * the second with a time of their choosing. A keeper is built, then restored, then resized or
 * given a choice, and a save still due is made when it is destroyed.
 */
#include <cmath>
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "tests/support/BareProcessor.h"

#include "pavra3/SharedSettingsFile.h"
#include "pavra3/ui/EditorSize.h"

namespace pavra3::ui
{
// Found by argument lookup, so that failures print sizes.
std::ostream& operator<< (std::ostream& os, const EditorSize::Size& s)
{
    return os << s.width << "x" << s.height;
}
} // namespace pavra3::ui

namespace
{
using pavra3::ui::EditorSize;
using pavra3::ui::detail::SharedSettingsFile;
using Size = EditorSize::Size;

using PlainProcessor = tesk::test::BareProcessor;

// The synthesizer's editor as far as its size goes: the limits and the aspect it sets up before
// the keeper restores.
class SizedEditor : public juce::AudioProcessorEditor
{
public:
    explicit SizedEditor (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p)
    {
        setResizable (true, true);
        // Both limits have the shape of 1280 by 860 to within a pixel: 1920 * 860 / 1280 is 1290,
        // and 1120 gives 752.5. So limits and aspect can hold together.
        setResizeLimits (1120, 752, 1920, 1290);
        setSize (1280, 860);
        getConstrainer()->setFixedAspectRatio (1280.0 / 860.0);
    }
};

// The window a host wraps around the editor, answering each size request its own way.
class HostWindow : public juce::Component,
                   private juce::ComponentListener
{
public:
    enum class Answer { follow, later, never, refuse, shrinkBy40 };

    // The window starts at the editor's size, so a later difference between the two means a
    // request the host has not taken.
    HostWindow (juce::Component& editorToHold, Answer hostAnswer) : editor (editorToHold), answer (hostAnswer)
    {
        addAndMakeVisible (editor);
        setSize (editor.getWidth(), editor.getHeight());
        editor.addComponentListener (this);
    }

    // The editor outlives the window and would otherwise go on calling a destroyed listener.
    ~HostWindow() override { editor.removeComponentListener (this); }

    // A late host's answer arriving.
    void deliver() { setSize (editor.getWidth(), editor.getHeight()); }

private:
    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
    {
        // Two of the answers resize the editor from inside its own resize callback, which calls
        // this again. Without the flag shrinkBy40 would go on taking 40 off each time.
        if (! wasResized || answering)
            return;

        const juce::ScopedValueSetter<bool> guard (answering, true);

        switch (answer)
        {
            case Answer::follow: deliver(); break;
            case Answer::refuse: editor.setSize (getWidth(), getHeight()); break;
            case Answer::shrinkBy40:
                // 27 is 40 * 860 / 1280 rounded, so the smaller size keeps the aspect: 1600 by
                // 1075 becomes 1560 by 1048.
                editor.setSize (editor.getWidth() - 40, editor.getHeight() - 27);
                deliver();
                break;
            case Answer::later:
            case Answer::never: break;
        }
    }

    juce::Component& editor;
    Answer answer;
    bool answering = false;
};

juce::File settingsFolder()
{
    return SharedSettingsFile::defaultFile().getParentDirectory();
}

// What the settings file on disk holds for the editor "Tesk".
std::optional<Size> storedSize()
{
    const auto xml = juce::parseXML (SharedSettingsFile::defaultFile());

    if (xml == nullptr)
        return std::nullopt;

    int width = -1, height = -1;

    for (auto* e : xml->getChildWithTagNameIterator ("VALUE"))
    {
        if (e->getStringAttribute ("name") == "editor.Tesk.width")
            width = e->getIntAttribute ("val");
        if (e->getStringAttribute ("name") == "editor.Tesk.height")
            height = e->getIntAttribute ("val");
    }

    if (width < 0 || height < 0)
        return std::nullopt;

    return Size { width, height };
}

void store (Size size)
{
    auto settings = SharedSettingsFile::getShared();
    juce::NamedValueSet values;
    values.set ("editor.Tesk.width", size.width);
    values.set ("editor.Tesk.height", size.height);
    ASSERT_TRUE (settings->setValues (values));
}

bool keepsAspect (Size s)
{
    // Rounding the height to whole pixels shifts the matching width by up to 0.75, and rounding
    // the width adds 0.5, which together stay below 1.5.
    return std::abs (s.width - s.height * 1280.0 / 860.0) <= 1.5;
}

class EditorSizeTest : public ::testing::Test
{
protected:
    void SetUp() override { settingsFolder().deleteRecursively(); }
    void TearDown() override { settingsFolder().deleteRecursively(); }

    Size sizeOf (const juce::Component& c) const { return { c.getWidth(), c.getHeight() }; }

    // Declared before the editor, which refers to it and so has to be destroyed first.
    PlainProcessor processor;
    SizedEditor editor { processor };
};

TEST_F (EditorSizeTest, ConstrainsToTheLimitsAndTheAspectAndFitsTheLargestAllowedSize)
{
    const EditorSize keeper (editor, "Tesk", { 1280, 860 });

    struct Case { Size in; Size constrained; };
    // A size off the aspect grows until it covers both sides asked for: 1600 by 900 needs a height
    // of 1600 * 860 / 1280 = 1075, and 1300 by 1200 a width of 1200 * 1280 / 860 = 1786. The
    // limits still hold, so zero and negative sides end at the smallest size.
    for (const auto& c : { Case { { 1280, 860 }, { 1280, 860 } },
                           Case { { 100, 100 }, { 1120, 752 } },
                           Case { { 5000, 5000 }, { 1920, 1290 } },
                           Case { { 1600, 900 }, { 1600, 1075 } },
                           Case { { 1300, 1200 }, { 1786, 1200 } },
                           Case { { 0, -5 }, { 1120, 752 } } })
        EXPECT_EQ (keeper.constrain (c.in), c.constrained) << c.in;

    struct Fit { Size size; Size area; };
    for (const auto& f : { Fit { { 1920, 1290 }, { 1500, 1200 } },
                           Fit { { 1920, 1290 }, { 1888, 1016 } },
                           Fit { { 1280, 860 }, { 1510, 813 } },
                           Fit { { 1600, 1075 }, { 1121, 2000 } } })
    {
        const auto fitted = keeper.fitToArea (f.size, f.area);
        EXPECT_TRUE (fitted.fitsInto (f.area)) << fitted << " in " << f.area;
        EXPECT_TRUE (keepsAspect (fitted)) << fitted;
        // The largest: one pixel more on either side would not fit or not be allowed.
        EXPECT_FALSE (keeper.constrain ({ fitted.width + 2, fitted.height + 2 }).fitsInto (f.area)) << fitted;
    }

    // Even the smallest allowed size is too large: the keeper still hands out the smallest.
    EXPECT_EQ (keeper.fitToArea ({ 1280, 860 }, { 1000, 700 }), (Size { 1120, 752 }));

    // With no constrainer neither limits nor aspect apply; each side is only raised to at least 1.
    SizedEditor unlimited { processor };
    unlimited.setConstrainer (nullptr);
    const EditorSize free (unlimited, "Free", { 1280, 860 });
    EXPECT_EQ (free.constrain ({ 0, 33 }), (Size { 1, 33 }));
}

TEST_F (EditorSizeTest, OpensAtTheBaseSizeAndWritesNothingUntilTheUserResizes)
{
    {
        EditorSize keeper (editor, "Tesk", { 1280, 860 });
        keeper.restore();

        EXPECT_EQ (sizeOf (editor), (Size { 1280, 860 }));
        EXPECT_EQ (keeper.lastSavedSize, (Size { 1280, 860 }));
        EXPECT_TRUE (keeper.notice.isEmpty());
        EXPECT_FALSE (keeper.saveDue);
        // Not on screen: no display to watch, so the timer rests.
        EXPECT_FALSE (keeper.isTimerRunning());
        keeper.timerCallback();
    }

    // Read after the keeper is gone, because its destructor saves too when a save is due.
    EXPECT_FALSE (storedSize().has_value());
}

TEST_F (EditorSizeTest, AUserResizeIsSavedOnceSettledAndTheNextEditorOpensAtIt)
{
    {
        EditorSize keeper (editor, "Tesk", { 1280, 860 });
        keeper.restore();

        // A resize that the keeper did not ask for counts as the user's choice.
        editor.setSize (1600, 1075);
        EXPECT_TRUE (keeper.saveDue);
        EXPECT_EQ (keeper.getTimerInterval(), EditorSize::kSettlePeriodMs);

        keeper.timerCallback();
        EXPECT_FALSE (keeper.saveDue);
        EXPECT_EQ (storedSize(), (Size { 1600, 1075 }));
        EXPECT_EQ (keeper.lastSavedSize, (Size { 1600, 1075 }));
    }

    SizedEditor next { processor };
    EditorSize keeper (next, "Tesk", { 1280, 860 });
    EXPECT_EQ (sizeOf (next), (Size { 1280, 860 })) << "the constructor neither reads nor resizes";
    keeper.restore();
    EXPECT_EQ (sizeOf (next), (Size { 1600, 1075 }));
}

TEST_F (EditorSizeTest, AStoredSizeOutsideTheLimitsIsConstrainedAndNotWrittenBackUnchanged)
{
    store ({ 3000, 1000 });
    EditorSize keeper (editor, "Tesk", { 1280, 860 });
    keeper.restore();

    EXPECT_EQ (sizeOf (editor), (Size { 1920, 1290 }));
    EXPECT_EQ (keeper.lastSavedSize, (Size { 1920, 1290 }));

    // A resize to the size already kept is no reason to write.
    editor.setSize (1600, 1075);
    // Away and back again before the timer goes off: the size equals lastSavedSize, so the tick
    // writes nothing. The file still holding 3000 by 1000 proves that, since a write would have
    // put 1920 by 1290 there.
    editor.setSize (1920, 1290);
    keeper.timerCallback();
    EXPECT_EQ (storedSize(), (Size { 3000, 1000 }));
}

TEST_F (EditorSizeTest, ARequestedSizeReplacesTheStoredOneButTheStoredOneIsWhatWasLastSaved)
{
    store ({ 1600, 1075 });
    EditorSize keeper (editor, "Tesk", { 1280, 860 });
    keeper.restore (Size { 1400, 2000 });

    EXPECT_EQ (sizeOf (editor), keeper.constrain ({ 1400, 2000 }));
    // lastSavedSize follows the stored size and not the one on screen; were it set to the
    // requested size, a later save of that size would be taken for needless.
    EXPECT_EQ (keeper.lastSavedSize, (Size { 1600, 1075 }));
}

TEST_F (EditorSizeTest, AFailedWriteStaysDueAndIsRetriedEverySecondAndOnceMoreOnTheWayOut)
{
    {
        EditorSize keeper (editor, "Tesk", { 1280, 860 });
        keeper.restore();

        // A plain file where the settings folder should be: nothing can be written.
        ASSERT_TRUE (settingsFolder().getParentDirectory().createDirectory());
        ASSERT_TRUE (settingsFolder().replaceWithText ("in the way"));
        editor.setSize (1600, 1075);
        keeper.timerCallback();

        EXPECT_TRUE (keeper.saveDue);
        EXPECT_EQ (keeper.getTimerInterval(), EditorSize::kSaveRetryPeriodMs);

        ASSERT_TRUE (settingsFolder().deleteFile());
        keeper.timerCallback();
        EXPECT_FALSE (keeper.saveDue);
        EXPECT_EQ (storedSize(), (Size { 1600, 1075 }));

        editor.setSize (1920, 1290);
        // The timer is not called again, so only the destructor can save this size.
        ASSERT_TRUE (keeper.saveDue);
    }

    EXPECT_EQ (storedSize(), (Size { 1920, 1290 })) << "a settled size is saved when the keeper goes";
}

// The controller sheet's window-size choices, which the user makes and which are to be kept,
// against hosts that answer in every way a host may.
TEST_F (EditorSizeTest, AChosenSizeIsSavedOnlyOnceTheHostHasTakenIt)
{
    struct Case
    {
        HostWindow::Answer answer;
        Size afterChoice;
        juce::String notice;
        std::optional<Size> stored;
    };

    // 125 percent of 1280 by 860 is 1600 by 1075. What is stored is the size the host settled on,
    // 1560 by 1048 in the last case, and not the size asked for; a refusal stores nothing.
    for (const auto& c : { Case { HostWindow::Answer::follow, { 1600, 1075 }, {}, Size { 1600, 1075 } },
                           Case { HostWindow::Answer::refuse, { 1280, 860 }, EditorSize::kNoticeHostKept, std::nullopt },
                           Case { HostWindow::Answer::shrinkBy40, { 1560, 1048 }, EditorSize::kNoticeHostAdjusted,
                                  Size { 1560, 1048 } } })
    {
        // A size stored by the previous case would be restored here and change the starting point.
        settingsFolder().deleteRecursively();
        SizedEditor hosted { processor };
        HostWindow host (hosted, c.answer);
        EditorSize keeper (hosted, "Tesk", { 1280, 860 });
        keeper.restore();

        ASSERT_TRUE (keeper.applyScaleChoice (125.0));
        EXPECT_EQ (sizeOf (hosted), c.afterChoice) << static_cast<int> (c.answer);
        EXPECT_EQ (keeper.notice, c.notice) << static_cast<int> (c.answer);
        // These hosts answer inside the resize call, so the request is already judged when
        // applyScaleChoice returns.
        EXPECT_FALSE (keeper.pendingRequest.has_value());
        EXPECT_EQ (storedSize(), c.stored) << static_cast<int> (c.answer);
    }
}

TEST_F (EditorSizeTest, ALateHostIsWaitedForAndASilentOneGetsItsEditorBack)
{
    HostWindow host (editor, HostWindow::Answer::later);
    EditorSize keeper (editor, "Tesk", { 1280, 860 });
    keeper.restore();

    ASSERT_TRUE (keeper.applyScaleChoice (125.0));
    ASSERT_TRUE (keeper.pendingRequest.has_value());
    EXPECT_EQ (keeper.getTimerInterval(), EditorSize::kPendingPeriodMs);
    const auto deadline = keeper.pendingRequest->deadlineMs;

    // Still waiting just before the deadline; the answer then comes and the size is kept.
    EXPECT_TRUE (keeper.judgeHostAnswer (deadline - 1.0));
    EXPECT_TRUE (keeper.pendingRequest.has_value());
    // The window takes the size the editor already has; the next tick finds the two equal and
    // saves.
    host.deliver();
    keeper.timerCallback();
    EXPECT_FALSE (keeper.pendingRequest.has_value());
    EXPECT_EQ (storedSize(), (Size { 1600, 1075 }));

    // A host that never follows: after a second the editor fills its window again.
    ASSERT_TRUE (keeper.applyScaleChoice (100.0));
    ASSERT_TRUE (keeper.pendingRequest.has_value());
    EXPECT_EQ (sizeOf (editor), (Size { 1280, 860 }));
    EXPECT_TRUE (keeper.judgeHostAnswer (keeper.pendingRequest->deadlineMs + 1.0));
    EXPECT_EQ (sizeOf (editor), (Size { 1600, 1075 }));
    EXPECT_EQ (keeper.notice, EditorSize::kNoticeHostKept);
    // Putting the editor back is the keeper's own resize and must not count as the user's.
    EXPECT_FALSE (keeper.saveDue);
    EXPECT_EQ (storedSize(), (Size { 1600, 1075 }));
}

TEST_F (EditorSizeTest, TheHostDeliveringTheKeepersOwnSizeLateIsNotTheUsersChoice)
{
    store ({ 1600, 1075 });
    HostWindow host (editor, HostWindow::Answer::later);
    EditorSize keeper (editor, "Tesk", { 1280, 860 });
    keeper.restore();
    // restore has to wait for the host as well: the editor went from 1280 by 860 to 1600 by 1075
    // and the window did not follow.
    ASSERT_TRUE (keeper.pendingRequest.has_value());
    EXPECT_TRUE (keeper.judgeHostAnswer (keeper.pendingRequest->deadlineMs + 1.0));
    ASSERT_EQ (sizeOf (editor), (Size { 1280, 860 }));
    EXPECT_EQ (keeper.notice, EditorSize::kNoticeHostKept);

    // The host finally takes the restored size and hands it to the editor.
    host.setSize (1600, 1075);
    // Plays the host passing its size on. The keeper gave this request up as refused but must
    // still recognise the size as its own, or it would take it for a user's resize.
    editor.setSize (1600, 1075);
    EXPECT_TRUE (keeper.notice.isEmpty()) << "the notice from before the request is put back";
    EXPECT_FALSE (keeper.saveDue);
}

TEST_F (EditorSizeTest, AKeeperDeletedByTheHostDuringItsOwnResizeStopsThere)
{
    auto keeper = std::make_unique<EditorSize> (editor, "Tesk", Size { 1280, 860 });
    keeper->restore();

    struct Deleter : juce::ComponentListener
    {
        std::unique_ptr<EditorSize>* target = nullptr;
        // Runs inside the keeper's own resize, as when a host closes the editor in answer to it.
        // reset on an empty pointer does nothing, so a second callback changes nothing.
        void componentMovedOrResized (juce::Component&, bool, bool) override { target->reset(); }
    } deleter;

    deleter.target = &keeper;
    editor.addComponentListener (&deleter);
    // The unique_ptr is emptied during the call, and apply goes on running after its object is
    // destroyed: once the resize returns it must give back false without touching a member.
    auto* raw = keeper.get();
    EXPECT_FALSE (raw->apply ({ 1600, 1075 }, true));
    editor.removeComponentListener (&deleter);
    EXPECT_EQ (keeper, nullptr);
}

// On a real window: the display's usable area less the margins, in the editor's own units.
class EditorSizeOnScreenTest : public EditorSizeTest
{
protected:
    void SetUp() override
    {
        // Returning here leaves the window off the desktop; TearDown still runs after a skip,
        // which is why it checks.
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display (run under xvfb-run)";

        EditorSizeTest::SetUp();
        // Larger than the largest editor, 1920 by 1290. The scaler between window and editor lets
        // a test change the scale without touching either.
        window.setSize (2000, 1400);
        window.addChildComponent (scaler);
        scaler.setSize (2000, 1400);
        scaler.setVisible (true);
        scaler.addAndMakeVisible (editor);
        window.addToDesktop (0);
        window.setVisible (true);
    }

    void TearDown() override
    {
        if (window.isOnDesktop())
            window.removeFromDesktop();
        EditorSizeTest::TearDown();
    }

    Size usableArea() const
    {
        const auto user = juce::Desktop::getInstance().getDisplays().getDisplayForRect (editor.getScreenBounds())->userArea;
        return { user.getWidth() - 32, user.getHeight() - 64 };
    }

    juce::Component window, scaler;
};

TEST_F (EditorSizeOnScreenTest, RestoresAStoredSizeFittedToTheDisplayWithoutSavingTheFit)
{
    const auto area = usableArea();
    store ({ 1920, 1290 });
    EditorSize keeper (editor, "Tesk", { 1280, 860 });
    keeper.restore();

    ASSERT_EQ (keeper.getDisplayArea(), area);
    if (area.fitsInto ({ 1920, 1290 }))
    {
        EXPECT_EQ (sizeOf (editor), keeper.fitToArea ({ 1920, 1290 }, area));
        EXPECT_EQ (keeper.notice, EditorSize::kNoticeFitted);
    }
    EXPECT_EQ (keeper.getTimerInterval(), EditorSize::kDisplayWatchPeriodMs);

    keeper.timerCallback();
    // The file keeps the full size, so a larger display can have it again later.
    EXPECT_EQ (storedSize(), (Size { 1920, 1290 }));
}

TEST_F (EditorSizeOnScreenTest, MovingToADisplayOfAnotherScaleFitsTheEditorAndMovingBackDoesNotGrowIt)
{
    EditorSize keeper (editor, "Tesk", { 1280, 860 });
    keeper.restore();
    ASSERT_EQ (sizeOf (editor), (Size { 1280, 860 }));
    // The scale has to be what makes the editor too large, so the unscaled display must hold 1280
    // by 860, which with the margins takes 1312 by 924.
    ASSERT_TRUE ((Size { 1280, 860 }).fitsInto (usableArea()));

    // The same screen seen through a 1.5 scale: fewer editor units fit on it.
    scaler.setTransform (juce::AffineTransform::scale (1.5f));
    const auto scaled = keeper.getDisplayArea();
    ASSERT_TRUE (scaled.has_value());
    EXPECT_NEAR (scaled->height, usableArea().height / 1.5, 1.0);

    keeper.timerCallback();
    const auto fitted = sizeOf (editor);
    // On a small display even the smallest allowed size may not fit, and the keeper then stays at
    // that size.
    EXPECT_TRUE (fitted.fitsInto (*scaled) || fitted == (Size { 1120, 752 })) << fitted;
    EXPECT_NE (fitted, (Size { 1280, 860 }));
    EXPECT_FALSE (keeper.notice.isEmpty());
    keeper.timerCallback();
    EXPECT_FALSE (storedSize().has_value()) << "a size the keeper chose itself is never saved";

    scaler.setTransform ({});
    keeper.timerCallback();
    // There is room again, but a display change only shrinks the editor; the keeper does not grow
    // it back.
    EXPECT_EQ (sizeOf (editor), fitted);
    EXPECT_TRUE (keeper.notice.isEmpty());
    EXPECT_FALSE (storedSize().has_value());
}
} // namespace
