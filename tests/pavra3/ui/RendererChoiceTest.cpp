/*
 * Checks how a rendering engine is picked for a window from two environment variables and the
 * names the window offers. A fake native window supplies the engine list and records selections,
 * and a scoped helper sets the variables around each update. The choice object then reports the
 * index, the name and whether native drawing was asked for and obtained. It chooses once, at the
 * first update that has a native window, so variables must be set before that call. The last test
 * repeats the choice on a real X window.
 */
#include <cstdlib>

#include <gtest/gtest.h>

#include "pavra3/ui/RendererChoice.h"

namespace
{
using pavra3::ui::RendererChoice;

// A native window that lists the engines a test gives it and remembers which one was chosen.
class ListingPeer : public juce::ComponentPeer
{
public:
    // The index is not checked against the list, so a test can set up a window whose current
    // engine is not among its names.
    ListingPeer (juce::Component& c, juce::StringArray engineNames, int initial)
        : juce::ComponentPeer (c, 0), engines (std::move (engineNames)), current (initial)
    {
    }

    juce::StringArray getAvailableRenderingEngines() override { return engines; }
    int getCurrentRenderingEngine() const override { return current; }
    void setCurrentRenderingEngine (int index) override
    {
        current = index;
        // Counts calls, not changes, so choosing the same engine a second time would show up too.
        ++selections;
    }

    // From here on the overrides only satisfy the abstract base class. They answer with empty
    // values, which is enough because no test draws, moves or focuses this window.
    void* getNativeHandle() const override { return nullptr; }
    void setVisible (bool) override {}
    void setTitle (const juce::String&) override {}
    void setBounds (const juce::Rectangle<int>&, bool) override {}
    juce::Rectangle<int> getBounds() const override { return {}; }
    // Overriding the point versions hides the base class's other overloads of the same names; the
    // using lines below bring them back.
    juce::Point<float> localToGlobal (juce::Point<float> p) override { return p; }
    juce::Point<float> globalToLocal (juce::Point<float> p) override { return p; }
    using juce::ComponentPeer::globalToLocal;
    using juce::ComponentPeer::localToGlobal;
    void setMinimised (bool) override {}
    bool isMinimised() const override { return false; }
    void setFullScreen (bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon (const juce::Image&) override {}
    bool contains (juce::Point<int>, bool) const override { return false; }
    juce::ComponentPeer::OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop (bool) override { return false; }
    void toFront (bool) override {}
    void toBehind (juce::ComponentPeer*) override {}
    bool isFocused() const override { return false; }
    void grabFocus() override {}
    void repaint (const juce::Rectangle<int>&) override {}
    void performAnyPendingRepaintsNow() override {}
    void setAlpha (float) override {}

    juce::StringArray engines;
    int current = 0;
    int selections = 0;

private:
    void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}
};

// Sets both variables for the length of a scope and removes them at its end, so one case cannot
// leak into the next. The environment belongs to the whole process, so two of these should not
// overlap.
class Environment
{
public:
    Environment (const char* enable, const char* force)
    {
        set (RendererChoice::kEnableNativeVariable, enable);
        set (RendererChoice::kForceSoftwareVariable, force);
    }

    ~Environment()
    {
        ::unsetenv (RendererChoice::kEnableNativeVariable);
        ::unsetenv (RendererChoice::kForceSoftwareVariable);
    }

private:
    static void set (const char* name, const char* value)
    {
        // Null removes the variable, while "" sets it to an empty text. The cases cover both, and
        // both count as off.
        if (value != nullptr)
            ::setenv (name, value, 1);
        else
            ::unsetenv (name);
    }
};

TEST (RendererChoice, TheEnvironmentPicksTheEngineAndForcingSoftwareWins)
{
    const juce::StringArray windowsEngines { "Software Renderer", "Direct2D" };

    struct Case
    {
        const char* enable;
        const char* force;
        juce::StringArray engines;
        // Where a choice is expected to change the engine, this is the other index, so a choice
        // that did nothing would fail.
        int initial;
        int chosen;
        // What was asked for, kept apart from what was obtained: with only a software engine
        // listed, the request stays true while nativeApplied is false.
        bool nativeRequested;
        bool nativeApplied;
    };

    // A variable counts as on when it reads as a whole number other than zero: "1", "-1" and " 2"
    // turn native drawing on, while "yes" does not, and "0" does not force software. With both on,
    // software wins and native is not even reported as requested.
    for (const auto& c : { Case { nullptr, nullptr, windowsEngines, 1, 0, false, false },
                           Case { "1", nullptr, windowsEngines, 0, 1, true, true },
                           Case { "1", "1", windowsEngines, 1, 0, false, false },
                           Case { "yes", nullptr, windowsEngines, 1, 0, false, false },
                           Case { "-1", nullptr, windowsEngines, 0, 1, true, true },
                           Case { " 2", "0", windowsEngines, 0, 1, true, true },
                           Case { "", "", windowsEngines, 1, 0, false, false },
                           Case { "1", nullptr, { "Software Renderer", "CoreGraphics Renderer" }, 0, 1, true, true },
                           // Nothing native to be had: the window keeps the engine it has.
                           Case { "1", nullptr, { "Software Renderer" }, 0, 0, true, false },
                           // Names are exact.
                           Case { "1", nullptr, { "software renderer", "direct2d" }, 0, 0, true, false },
                           Case { nullptr, nullptr, { "direct2d", "software renderer" }, 1, 1, false, false } })
    {
        // Has to exist before the update below, which reads the variables.
        const Environment environment (c.enable, c.force);
        juce::Component window;
        ListingPeer peer (window, c.engines, c.initial);
        RendererChoice choice;

        // True means that the choice was made now, even where no listed engine fitted and the
        // window kept its own.
        EXPECT_TRUE (choice.update (&peer));
        EXPECT_EQ (peer.current, c.chosen) << c.enable << " " << c.force;
        EXPECT_EQ (choice.engineIndex, c.chosen);
        EXPECT_EQ (choice.engineName, c.engines[c.chosen]);
        EXPECT_EQ (choice.availableEngines, c.engines.joinIntoString (", "));
        EXPECT_EQ (choice.nativeRequested, c.nativeRequested) << c.enable << " " << c.force;
        EXPECT_EQ (choice.nativeApplied, c.nativeApplied) << c.enable << " " << c.force;
        EXPECT_TRUE (choice.applied);
    }
}

TEST (RendererChoice, IsMadeOnceWithAPeerAndWaitsWithoutOne)
{
    juce::Component window;
    RendererChoice choice;
    // The component is not on the desktop and so has no native window. Nothing is recorded, which
    // leaves the choice open for a later call.
    EXPECT_FALSE (choice.update (window));
    EXPECT_FALSE (choice.applied);
    EXPECT_EQ (choice.engineIndex, -1);
    EXPECT_TRUE (choice.engineName.isEmpty());

    ListingPeer peer (window, { "Software Renderer", "Direct2D" }, 1);
    ASSERT_TRUE (choice.update (&peer));
    ASSERT_EQ (peer.selections, 1);

    // Would ask for Direct2D, but the choice is already made, so the variable comes too late.
    const Environment environment ("1", nullptr);
    EXPECT_FALSE (choice.update (&peer));
    EXPECT_EQ (peer.selections, 1) << "the second update leaves the window alone";
    EXPECT_EQ (choice.engineName, "Software Renderer");

    // A window whose current engine lies outside its own list.
    ListingPeer stray (window, { "Metal" }, 3);
    RendererChoice third;
    // Native drawing is still requested here, but "Metal" is not a name that is looked for, so
    // index 3 is kept. The name cannot be read from a list of one, hence "unknown".
    ASSERT_TRUE (third.update (&stray));
    EXPECT_EQ (third.engineIndex, 3);
    EXPECT_EQ (third.engineName, "unknown");
}

TEST (RendererChoice, ChoosesTheSoftwareRendererOfARealWindow)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";

    juce::Component window;
    window.setSize (200, 100);
    // Creates the native window, without which the update would return false.
    window.addToDesktop (0);
    RendererChoice choice;

    EXPECT_TRUE (choice.update (window));
    // JUCE's X11 windows offer no other engine, so the default choice has to find this one.
    EXPECT_EQ (choice.availableEngines, "Software Renderer");
    EXPECT_EQ (choice.engineIndex, 0);
    EXPECT_EQ (choice.engineName, "Software Renderer");
    window.removeFromDesktop();
}
} // namespace
