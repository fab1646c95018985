/*
 * Selects a window peer's rendering engine by name and records the outcome. Without a peer, update
 * leaves default fields and returns false, so it can be called again; once applied is set, later
 * calls change nothing.
 */
#include "pavra3/ui/RendererChoice.h"

#include <cstdlib>

namespace pavra3::ui
{
long RendererChoice::readEnvironmentNumber (const char* name)
{
    const auto* value = std::getenv (name);
    return value != nullptr ? std::atol (value) : 0;
}

bool RendererChoice::update (juce::Component& component)
{
    return update (component.getPeer());
}

bool RendererChoice::update (juce::ComponentPeer* peer)
{
    if (applied)
        return false;

    RendererChoice fresh;

    if (peer != nullptr)
    {
        const auto engines = peer->getAvailableRenderingEngines();
        fresh.availableEngines = engines.joinIntoString (", ");

        const auto force = readEnvironmentNumber (kForceSoftwareVariable);
        const auto enable = readEnvironmentNumber (kEnableNativeVariable);
        // The force variable wins: with both set to 1, nativeRequested is false.
        fresh.nativeRequested = force == 0 && enable != 0;

        const auto select = [&] (const char* name)
        {
            const auto index = engines.indexOf (name, false);

            if (index >= 0)
                peer->setCurrentRenderingEngine (index);

            return index >= 0;
        };

        // The second name is tried only when the first is not listed. If no name matches, the peer
        // keeps its current engine.
        if (fresh.nativeRequested)
            fresh.nativeApplied = select ("Direct2D") || select ("CoreGraphics Renderer");
        else
            select ("Software Renderer");

        // Read back from the peer, so the record is right even when nothing was selected.
        fresh.engineIndex = peer->getCurrentRenderingEngine();
        fresh.engineName = juce::isPositiveAndBelow (fresh.engineIndex, engines.size()) ? engines[fresh.engineIndex]
                                                                                         : juce::String ("unknown");
        fresh.applied = true;
    }

    *this = fresh;
    return applied;
}
} // namespace pavra3::ui
