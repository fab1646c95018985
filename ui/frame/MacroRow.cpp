/*
 * Turns the plugin state into the captions and percentages of the macro knobs. refresh polls the
 * state, compares it with the stored copies and repaints only on a difference, so it can be called
 * often. Macros count from 0 in this code but from 1 in parameter and property names.
 */
#include "ui/frame/MacroRow.h"

#include <cmath>

#include "processor/TeskAudioProcessor.h"

namespace tesk::ui::frame
{
MacroRow::MacroRow (TeskAudioProcessor& owner) : SlotRow<4> (layout().macroRow), processor (owner)
{
    setTitle ("Macros");
    refresh();
}

juce::ValueTree MacroRow::routes (int macro) const
{
    const auto source = "macro" + juce::String (macro + 1);
    const auto all = processor.parameters.state.getChildWithName ("MODROUTES");
    juce::ValueTree best;
    int bestSlot = 0;

    // The lowest slot wins whatever the order in the tree; on equal slots the earlier route stays,
    // and a route without a slot counts as 0. A missing MODROUTES child gives an empty loop and so
    // an invalid result.
    for (const auto& route : all)
    {
        const auto dst = route.getProperty ("dst").toString();
        if (route.getProperty ("src").toString() != source || static_cast<bool> (route.getProperty ("mute", false))
            || dst.isEmpty() || dst == "none")
            continue;

        const auto slot = static_cast<int> (route.getProperty ("slot", 0));
        if (! best.isValid() || slot < bestSlot)
        {
            best = route;
            bestSlot = slot;
        }
    }

    return best;
}

bool MacroRow::isRouted (int macro) const
{
    return routes (macro).isValid();
}

juce::String MacroRow::caption (int macro) const
{
    const auto named = processor.parameters.state.getProperty ("macroName" + juce::String (macro + 1)).toString();
    if (named.isNotEmpty())
        return named;

    const auto route = routes (macro);
    if (route.isValid())
    {
        const auto dst = route.getProperty ("dst").toString();
        auto* parameter = processor.parameters.getParameter (dst);
        // A destination that matches no parameter is shown by its raw id. An empty name falls
        // through to the numbered caption.
        const auto name = parameter != nullptr ? parameter->getName (24) : dst;
        if (name.isNotEmpty())
            return name;
    }

    return "Macro " + juce::String (macro + 1);
}

bool MacroRow::refresh()
{
    bool changed = false;

    for (int i = 0; i < kMacros; ++i)
    {
        const auto* raw = processor.parameters.getRawParameterValue ("macro" + juce::String (i + 1));
        // A raw value of 0.456 becomes 46, and a missing parameter reads as 0. Comparing whole
        // percents means smaller movements cause no repaint. The stored values start at -1, so the
        // first refresh reports a change.
        const auto percent = raw != nullptr ? static_cast<int> (std::nearbyint (100.0f * raw->load())) : 0;
        const auto text = caption (i);
        auto& storedText = captions[static_cast<size_t> (i)];
        auto& storedValue = percents[static_cast<size_t> (i)];

        if (text != storedText || percent != storedValue)
        {
            storedText = text;
            storedValue = percent;
            changed = true;
        }
    }

    if (changed)
        repaint();

    return changed;
}
} // namespace tesk::ui::frame
