#pragma once

#include <optional>

#include <juce_gui_basics/juce_gui_basics.h>

// Real windows under Xvfb. With no window manager the atoms JUCE only looks up do not exist, and
// a request with atom 0 makes Xlib end a program that is not a JUCE application; so a connection
// opened before JUCE's creates them and stays open, which also stops the server from resetting.
namespace tesk::test
{
bool haveDesktop();

// Pointer and buttons through the XTest extension, in screen coordinates.
void movePointer (juce::Point<int> screenPosition);
void pressButton (int button, bool down);
// A key by its X keysym name ("a", "Shift_L"), as the typing keys of a real keyboard arrive.
void pressKey (const char* keysym, bool down);

// Runs the message loop until the predicate holds or the time is up; returns the predicate.
bool runLoopUntil (const std::function<bool()>& done, int timeoutMs);
void runLoopFor (int ms);

// A top-level window of any program on the display, by its title: its bounds on the screen.
std::optional<juce::Rectangle<int>> findWindow (const juce::String& title);
// What the display shows in that area, read back from the server.
juce::Image grabScreen (juce::Rectangle<int> area);

// Shows a component as a window of its own at a screen position and gives it the focus, which
// under Xvfb is what lets tips and keys start.
void showOnDesktop (juce::Component& c, juce::Point<int> screenPosition);
} // namespace tesk::test
