#include <cstdlib>

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// X's header last: it defines names (KeyPress, None, Bool) that JUCE's headers use.
#include <X11/Xlib.h>

namespace
{
Display* atomKeeper = nullptr;

// Under Xvfb there is no window manager, so the atoms JUCE only looks up (once, when it opens its
// display) do not exist and its first window dies with BadAtom. They are made here, before JUCE
// opens its display, on a connection kept open for the process so the server keeps them.
void prepareWindowManagerAtoms()
{
    auto* display = atomKeeper = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;

    for (const auto* name : { "KWM_WIN_DECORATION", "WM_CHANGE_STATE", "WM_DELETE_WINDOW", "WM_PROTOCOLS", "WM_STATE",
                              "WM_TAKE_FOCUS", "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "_MOTIF_WM_HINTS", "_NET_FRAME_EXTENTS",
                              "_NET_WM_ACTION_CLOSE", "_NET_WM_ACTION_FULLSCREEN", "_NET_WM_ACTION_MINIMIZE",
                              "_NET_WM_ACTION_RESIZE", "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_PING", "_NET_WM_STATE",
                              "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_HIDDEN",
                              "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_COMBO",
                              "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WORKAREA", "_WIN_HINTS" })
        XInternAtom (display, name, False);

    XSync (display, False);
}
} // namespace

// Every test runs with HOME in a fresh temporary folder, so nothing touches the user's own
// settings, presets or expansions.
int main (int argc, char** argv)
{
    char homeTemplate[] = "/tmp/tesk-test-home-XXXXXX";
    if (const auto* home = ::mkdtemp (homeTemplate))
        ::setenv ("HOME", home, 1);

    ::testing::InitGoogleTest (&argc, argv);
    prepareWindowManagerAtoms();
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto result = RUN_ALL_TESTS();

    juce::File (homeTemplate).deleteRecursively();
    return result;
}
