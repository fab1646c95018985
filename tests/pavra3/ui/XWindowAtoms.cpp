#include <cstdlib>
#include <initializer_list>

#include <dlfcn.h>

// Xvfb runs here without a window manager, so the atoms a window manager would create do not
// exist, and JUCE's X11 code, which only looks them up, then sends atom 0 and dies with BadAtom
// as soon as a test puts a window on the desktop. Creating them before JUCE opens its display
// (static initialisation runs before main) lets the window tests run on a bare X server.
namespace
{
class XWindowAtoms
{
public:
    XWindowAtoms()
    {
        if (std::getenv ("DISPLAY") == nullptr)
            return;

        auto* library = ::dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);

        if (library == nullptr)
            return;

        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*) (void*, const char*, int);
        using Sync = int (*) (void*, int);

        const auto openDisplay = reinterpret_cast<OpenDisplay> (::dlsym (library, "XOpenDisplay"));
        const auto internAtom = reinterpret_cast<InternAtom> (::dlsym (library, "XInternAtom"));
        const auto sync = reinterpret_cast<Sync> (::dlsym (library, "XSync"));

        if (openDisplay == nullptr || internAtom == nullptr || sync == nullptr)
            return;

        // The connection stays open for the life of the process: a server started without
        // -noreset forgets its atoms when its last client leaves.
        display = openDisplay (nullptr);

        if (display == nullptr)
            return;

        for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
                                  "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
                                  "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                                  "_NET_WM_STATE_FULLSCREEN", "_NET_FRAME_EXTENTS", "_NET_WM_ALLOWED_ACTIONS",
                                  "_MOTIF_WM_HINTS" })
            internAtom (display, name, 0);

        sync (display, 0);
    }

private:
    void* display = nullptr;
};

const XWindowAtoms atoms;
} // namespace
