#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace pavra3::ui
{
// Which rendering engine an editor's native window uses, chosen once, the first time the editor
// has a peer: the software renderer unless PAVRA3_ENABLE_NATIVE_RENDERER asks for the native one,
// and the software renderer whenever PAVRA3_FORCE_SOFTWARE_RENDERER is set non-zero.
struct RendererChoice
{
    juce::String availableEngines;
    juce::String engineName;
    int engineIndex = -1;
    bool nativeRequested = false;
    bool nativeApplied = false;
    bool applied = false;

    // True when the choice was made in this call; false before the component has a peer and
    // after the choice was made once.
    bool update (juce::Component& component);
    bool update (juce::ComponentPeer* peer);

    static constexpr const char* kEnableNativeVariable = "PAVRA3_ENABLE_NATIVE_RENDERER";
    static constexpr const char* kForceSoftwareVariable = "PAVRA3_FORCE_SOFTWARE_RENDERER";

    // The C library's atol reading of an environment variable: unset, empty or not a number is 0.
    static long readEnvironmentNumber (const char* name);
};
} // namespace pavra3::ui
