/*
 * Sends fake pointer, button and key input to an X server and reads windows and pixels back from
 * it, over one Xlib connection separate from the one JUCE uses. That connection is opened during
 * static initialisation, stays open for the life of the process, and is shared by the input and
 * reading functions, which do nothing or return an empty result when it is null. Input only
 * reaches a JUCE component once the message loop runs, so a caller moves or presses first and then
 * calls one of the loop functions.
 */
#include "tests/pavra3/ui/TestDesktop.h"

#include <cstdlib>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace tesk::test
{
namespace
{
// The names JUCE 7.0.5's X11 code looks up without creating.
constexpr const char* kLookedUpAtoms[] = {
    "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_PING",
    "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_STATE",
    "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN", "_NET_FRAME_EXTENTS", "_NET_WORKAREA",
    "_NET_WM_ALLOWED_ACTIONS", "_MOTIF_WM_HINTS", "_WIN_HINTS", "KWM_WIN_DECORATION",
    "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "_NET_WM_ACTION_MOVE", "_NET_WM_ACTION_RESIZE",
    "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_MAXIMIZE", "_NET_WM_ACTION_FULLSCREEN",
    "_NET_WM_ACTION_CLOSE"
};

::Display* openDisplay()
{
    if (std::getenv ("DISPLAY") == nullptr)
        return nullptr;

    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return nullptr;

    // False here means "create it if it is missing"; True would only look the name up and leave
    // the atom absent.
    for (const auto* name : kLookedUpAtoms)
        XInternAtom (display, name, False);
    XSync (display, False);
    return display;
}

::Display* const sharedDisplay = openDisplay();
} // namespace

// The answer is settled at static initialisation, so setting DISPLAY later in the process does not
// change it.
bool haveDesktop()
{
    return sharedDisplay != nullptr;
}

void movePointer (juce::Point<int> screenPosition)
{
    if (sharedDisplay == nullptr)
        return;
    // Screen -1 stands for the screen the pointer is on, and CurrentTime, which is 0, is the
    // delay: the event is sent at once.
    XTestFakeMotionEvent (sharedDisplay, -1, screenPosition.x, screenPosition.y, CurrentTime);
    // Xlib buffers requests, so without this the server might not see the move until some later
    // call.
    XSync (sharedDisplay, False);
}

void pressButton (int button, bool down)
{
    if (sharedDisplay == nullptr)
        return;
    // Buttons carry X numbers: 1 is the left one and 4 is a wheel step up. A press lasts until the
    // matching call with down false.
    XTestFakeButtonEvent (sharedDisplay, (unsigned int) button, down ? True : False, CurrentTime);
    XSync (sharedDisplay, False);
}

void pressKey (const char* keysym, bool down)
{
    if (sharedDisplay == nullptr)
        return;
    // The name becomes a keysym and then the physical key that carries it. Modifiers are not
    // added: "A" finds the same key as "a", so Shift_L has to be held by a call of its own.
    XTestFakeKeyEvent (sharedDisplay, XKeysymToKeycode (sharedDisplay, XStringToKeysym (keysym)), down ? True : False, CurrentTime);
    XSync (sharedDisplay, False);
}

bool runLoopUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done())
    {
        // The predicate is asked once more at the deadline, so its latest state is what the caller
        // gets.
        if (juce::Time::getMillisecondCounter() >= end)
            return done();
        // Short slices let the predicate be polled about every 5 ms; the wait can overrun its
        // limit by about one slice.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

void runLoopFor (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

namespace
{
// Windows of other programs come and go while they are read: such an error is no one's fault.
int ignoreError (::Display*, XErrorEvent*)
{
    // Xlib ignores this value. What counts is that the default handler, which ends the process, is
    // not the one called.
    return 0;
}

// Looks only at direct children of the root window, so their positions are already screen
// coordinates. XQueryTree lists them from bottom to top, hence the walk from the end. The caller
// must have installed the ignoring handler.
std::optional<juce::Rectangle<int>> findWindowWhileIgnoringErrors (const juce::String& title)
{
    ::Window rootReturn = 0, parentReturn = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    std::optional<juce::Rectangle<int>> found;

    if (XQueryTree (sharedDisplay, DefaultRootWindow (sharedDisplay), &rootReturn, &parentReturn, &children, &count) == 0)
        return std::nullopt;

    // The front-most first.
    for (unsigned int i = count; i > 0 && ! found.has_value(); --i)
    {
        // Read as bytes: JUCE names its windows in UTF-8, which XFetchName does not take.
        XTextProperty name {};
        XWindowAttributes attributes {};
        if (XGetWMName (sharedDisplay, children[i - 1], &name) != 0 && name.value != nullptr)
        {
            const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (name.value), static_cast<int> (name.nitems));
            // A window that is unmapped, or that vanished since the tree was read, is passed over
            // and the search goes on to the next one below.
            if (text == title && XGetWindowAttributes (sharedDisplay, children[i - 1], &attributes) != 0
                && attributes.map_state == IsViewable)
                found = juce::Rectangle<int> (attributes.x, attributes.y, attributes.width, attributes.height);
            XFree (name.value);
        }
    }

    if (children != nullptr)
        XFree (children);
    return found;
}
} // namespace

std::optional<juce::Rectangle<int>> findWindow (const juce::String& title)
{
    if (sharedDisplay == nullptr)
        return std::nullopt;

    // Flushes out errors of earlier requests while the previous handler is still in place, so they
    // are not swallowed.
    XSync (sharedDisplay, False);
    const auto previous = XSetErrorHandler (ignoreError);
    const auto found = findWindowWhileIgnoringErrors (title);
    // Brings in errors of the search itself before the previous handler returns. The handler is
    // process-wide, so the swap also covers JUCE's connection and is kept brief.
    XSync (sharedDisplay, False);
    XSetErrorHandler (previous);
    return found;
}

juce::Image grabScreen (juce::Rectangle<int> area)
{
    if (sharedDisplay == nullptr || area.isEmpty())
        return {};

    // An area reaching past the screen is refused with an error, and answers no image.
    XSync (sharedDisplay, False);
    const auto previous = XSetErrorHandler (ignoreError);
    auto* grabbed = XGetImage (sharedDisplay, DefaultRootWindow (sharedDisplay), area.getX(), area.getY(),
                               (unsigned int) area.getWidth(), (unsigned int) area.getHeight(), AllPlanes, ZPixmap);
    XSync (sharedDisplay, False);
    XSetErrorHandler (previous);
    if (grabbed == nullptr)
        return {};

    // Left uncleared, as the loops below write each pixel.
    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                // The pixel is read as red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7:
                // 0x336699 gives 0x33, 0x66 and 0x99.
                const auto p = XGetPixel (grabbed, x, y);
                pixels.setPixelColour (x, y, juce::Colour ((juce::uint8) ((p >> 16) & 0xff), (juce::uint8) ((p >> 8) & 0xff),
                                                           (juce::uint8) (p & 0xff)));
            }
    }
    XDestroyImage (grabbed);
    return image;
}

void showOnDesktop (juce::Component& c, juce::Point<int> screenPosition)
{
    c.setTopLeftPosition (screenPosition);
    c.addToDesktop (0);
    c.setVisible (true);
    c.toFront (true);
    // The server grants focus asynchronously, so this waits up to two seconds. The outcome is not
    // returned; a test that depends on focus checks it itself.
    runLoopUntil ([] { return juce::Process::isForegroundProcess(); }, 2000);
}
} // namespace tesk::test
