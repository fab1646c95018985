/*
 * Turns a table name into a finished Wavetable by looking up its recipe, filling one buffer frame
 * after frame, scaling it and passing it to Wavetable::build. The lookups share one recipe list,
 * which the first of them to run builds.
 */
#include "engine/oscillators/WavetableFactory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tesk
{
namespace
{
// The pointer stays valid after return because it points into the static list, which is const once
// built.
const WavetableFactory::Recipe* findRecipe (const juce::String& name)
{
    const auto& list = WavetableFactory::recipes();
    const auto* wanted = name.toRawUTF8();

    const auto found = std::find_if (list.begin(), list.end(),
                                     [wanted] (const auto& recipe) { return std::strcmp (recipe.name, wanted) == 0; });

    return found == list.end() ? nullptr : &*found;
}
} // namespace

const std::vector<WavetableFactory::Recipe>& WavetableFactory::recipes()
{
    static const std::vector<Recipe> list = build();
    return list;
}

bool WavetableFactory::contains (const juce::String& name)
{
    return findRecipe (name) != nullptr;
}

bool WavetableFactory::hasRevisedForm (const juce::String& name)
{
    // These six were first shipped with a DC offset; their revised form removes it.
    for (const auto* revisedName : { "PWM Sweep", "Sync Sweep", "Bend Low", "Bend High", "S-Fold", "Knee" })
        if (std::strcmp (name.toRawUTF8(), revisedName) == 0)
            return true;

    return false;
}

Wavetable WavetableFactory::makeTable (const juce::String& name, bool allowRevised)
{
    const auto* recipe = findRecipe (name);

    if (recipe == nullptr)
        return Wavetable::makeInitSaw();

    const auto frames = recipe->frames;
    std::vector<float> data (static_cast<size_t> (frames) * static_cast<size_t> (Wavetable::kFrameSize), 0.0f);

    for (int q = 0; q < frames; ++q)
        recipe->fill (data.data() + static_cast<size_t> (q) * static_cast<size_t> (Wavetable::kFrameSize), q, frames);

    // One peak is taken over all frames, so their relative levels survive: frames peaking at 2.0
    // and 0.5 come out at 1.0 and 0.25. The tiny starting value keeps an all-zero table from
    // dividing by zero.
    float peak = 1.0e-9f;
    for (const auto sample : data)
        peak = std::max (peak, std::abs (sample));

    for (auto& sample : data)
        sample /= peak;

    return Wavetable::build (data.data(), frames, name, allowRevised && hasRevisedForm (name));
}
} // namespace tesk
