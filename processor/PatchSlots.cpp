/*
 * Turns bank presets, or the built-in Init patch, into the processor's current patch. A patch
 * lives in three places: properties and children of the state tree, the engine's own copies of
 * tables, flags and effect order, and the parameters. Loading clears the tree's extras and brings
 * the engine into line, then writes routes, tables and names, and sets parameter values last,
 * after a reset to defaults. The work runs under the processor's stateLock, and functions holding
 * it call others that take it again, so the lock has to stay re-entrant. Tree edits here pass no
 * undo manager, so they cannot be undone singly.
 */
#include "processor/PatchSlots.h"

#include <array>
#include <cmath>

#include "processor/ModRoutes.h"
#include "processor/ParameterIds.h"
#include "processor/TeskAudioProcessor.h"

namespace tesk
{
namespace
{
// Both the number of entries an order text needs and the limit for each entry, so the valid effect
// indices are 0 to 8.
constexpr int kNumEffectSlots = 9;
// Oscillators count from 1 here, so the loops run 1 to 3 and the properties are osc1Table to
// osc3Table.
constexpr int kNumTableOscillators = 3;

const juce::Identifier kPatchName ("patchName");
const juce::Identifier kPatchPack ("patchPack");
const juce::Identifier kFxOrder ("fxOrder");

// Paired by position with the byte array in applyCompatibilityFlags; reordering one without the
// other would load flags into the wrong engine bytes.
const std::array<juce::Identifier, 4> kCompatibilityFlags {
    juce::Identifier ("satMixLegacy"), juce::Identifier ("engineLegacy"),
    juce::Identifier ("chordGlideLegacy"), juce::Identifier ("engine10Legacy")
};

juce::Identifier macroNameId (int macro) { return "macroName" + juce::String (macro); }
juce::Identifier oscTableId (int oscillator) { return "osc" + juce::String (oscillator) + "Table"; }

// True when absent, or when the first non-blank character is 1, t or y in either case.
bool readBipolar (const juce::XmlElement& route)
{
    if (! route.hasAttribute ("bipolar"))
        return true;
    // An attribute that is present but blank yields the terminating zero here and so reads as
    // false, unlike an absent one.
    const auto c = route.getStringAttribute ("bipolar").trimStart()[0];
    return c == '1' || c == 't' || c == 'T' || c == 'y' || c == 'Y';
}

double readNumber (const juce::XmlElement& element, const char* name)
{
    return element.hasAttribute (name) ? element.getStringAttribute (name).getDoubleValue() : 0.0;
}

// Sets a parameter to a value in its own units, snapped into its range, as a host change would.
void setInOwnUnits (TeskAudioProcessor& processor, const juce::String& id, double value)
{
    // Text such as "nan" or "inf" can come through readNumber as a non-finite double; the
    // parameter then keeps the value it has. An unknown id is passed over as well.
    if (! std::isfinite (value))
        return;
    if (auto* parameter = processor.parameters.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (static_cast<float> (value)));
}

// Leading blanks skipped, then the digits up to the first other character; none reads as 0.
int leadingNumber (const juce::String& piece)
{
    auto p = piece.getCharPointer();
    while (*p == ' ' || *p == '\t')
        ++p;

    int value = 0;
    // The cap keeps long digit runs from overflowing int: "99999" goes 9, 99, 999, 1000, 1000. A
    // minus sign is not a digit, so "-3" reads as 0.
    for (; *p >= '0' && *p <= '9'; ++p)
        value = std::min (value * 10 + static_cast<int> (*p - '0'), 1000); // past 8 is past caring
    return value;
}
} // namespace

std::int64_t fxOrderWord (const juce::String& text)
{
    // Starts as the default order, 0 to 8, which stands unless the whole text proves valid.
    std::array<int, kNumEffectSlots> order {};
    for (int i = 0; i < kNumEffectSlots; ++i)
        order[static_cast<size_t> (i)] = i;

    if (text.isNotEmpty())
    {
        const auto pieces = juce::StringArray::fromTokens (text, ",", "");
        if (pieces.size() == kNumEffectSlots)
        {
            // Filled apart from order, so a text that fails at a late entry leaves no half-changed
            // order behind.
            std::array<int, kNumEffectSlots> parsed {};
            std::array<bool, kNumEffectSlots> seen {};
            bool valid = true;

            for (int i = 0; i < kNumEffectSlots && valid; ++i)
            {
                const auto effect = leadingNumber (pieces[i]);
                // Nine entries, each in 0 to 8 and none seen before, must use every effect exactly
                // once. A repeat such as "0,0,2,3,4,5,6,7,8" stops at the second entry.
                valid = effect >= 0 && effect < kNumEffectSlots && ! seen[static_cast<size_t> (effect)];
                if (valid)
                {
                    seen[static_cast<size_t> (effect)] = true;
                    parsed[static_cast<size_t> (i)] = effect;
                }
            }

            if (valid)
                order = parsed;
        }
    }

    // Nine entries of four bits fill bits 0 to 35, clear of the marker in bit 63, so a word built
    // here is never zero. The default order gives 0x8000000876543210. The shifts are done unsigned
    // and only the result is cast to signed.
    std::uint64_t word = std::uint64_t { 1 } << 63;
    for (int i = 0; i < kNumEffectSlots; ++i)
        word |= static_cast<std::uint64_t> (order[static_cast<size_t> (i)]) << (4 * i);
    return static_cast<std::int64_t> (word);
}

void parseFxOrder (TeskAudioProcessor& processor)
{
    // A tree without the property gives an empty text and therefore the default order, which is
    // how clearPatchExtras resets the engine's order.
    const juce::ScopedLock sl (processor.stateLock);
    processor.engine.fxOrder.store (fxOrderWord (processor.parameters.state.getProperty (kFxOrder).toString()),
                                    std::memory_order_release);
}

void applyPresetTree (TeskAudioProcessor& processor, const juce::XmlElement& preset, const juce::String& packId)
{
    const juce::ScopedLock sl (processor.stateLock);
    auto& tree = processor.parameters.state;

    // Has to come first, as it would remove the routes and tables set below. Nothing later in this
    // function sets an effect order or compatibility flag, so those stay cleared.
    processor.clearPatchExtras();

    for (const auto* child : preset.getChildIterator())
    {
        // Only the route itself is set in this pass; its depth is a parameter and waits until
        // after the reset. A T child without a slot gets 0, which setOscTable ignores.
        if (child->hasTagName ("R"))
            processor.setModRoute (child->getIntAttribute ("slot", 0), child->getStringAttribute ("src"),
                                   child->getStringAttribute ("dst"), static_cast<float> (readNumber (*child, "curve")),
                                   readBipolar (*child));
        else if (child->hasTagName ("T"))
            processor.setOscTable (child->getIntAttribute ("slot", 0), child->getStringAttribute ("table"));
    }

    for (int i = 1; i <= kNumMacros; ++i)
    {
        const auto caption = preset.getStringAttribute ("macroName" + juce::String (i));
        if (caption.isNotEmpty())
            tree.setProperty (macroNameId (i), caption, nullptr);
        else if (packId.isNotEmpty())
            tree.removeProperty (macroNameId (i), nullptr);
    }

    // A name made only of blanks trims to nothing and is replaced like an absent one.
    const auto name = preset.getStringAttribute ("presetName").trim();
    tree.setProperty (kPatchName, name.isNotEmpty() ? name : kInitPatchName, nullptr);

    if (packId.isNotEmpty())
        tree.setProperty (kPatchPack, packId, nullptr);
    else
        tree.removeProperty (kPatchPack, nullptr);

    // Must run before the loop below, or it would wipe the values and depths that loop sets.
    // Parameters the preset does not mention stay at their defaults.
    processor.resetParameters();

    for (const auto* child : preset.getChildIterator())
    {
        // Route slots count from 0 but depth parameter ids from 1, so an R child with slot 2 sets
        // the parameter modDepthParamId (3). Children apply in document order, so the last of two
        // values for one parameter wins.
        if (child->hasTagName ("P"))
            setInOwnUnits (processor, child->getStringAttribute ("id"), readNumber (*child, "v"));
        else if (child->hasTagName ("R"))
            setInOwnUnits (processor, modDepthParamId (child->getIntAttribute ("slot", 0) + 1), readNumber (*child, "depth"));
    }
}

void loadStartupPatch (TeskAudioProcessor& processor, const std::vector<FactoryPreset>& additions,
                       const std::vector<FactoryPreset>& main)
{
    const juce::ScopedLock sl (processor.stateLock);

    const auto* startup = findPresetNamed (additions, kStartupPatchName);
    if (startup == nullptr)
        startup = findPresetNamed (main, kStartupPatchName);

    // An entry that was found but holds no preset also leads to the Init patch.
    if (startup != nullptr && startup->preset != nullptr)
        applyPresetTree (processor, *startup->preset, {});
    else
        processor.loadInitPatch();

    processor.refreshState();
}

void loadStartupPatch (TeskAudioProcessor& processor)
{
    loadStartupPatch (processor, additionsFactoryBank(), mainFactoryBank());
}

void initialisePatchSlots (TeskAudioProcessor& processor, const std::vector<FactoryPreset>& additions,
                           const std::vector<FactoryPreset>& main)
{
    const juce::ScopedLock sl (processor.stateLock);

    loadStartupPatch (processor, additions, main);
    // A ValueTree is a handle to shared data, so each slot gets its own copy; otherwise an edit to
    // one slot would show in the other.
    processor.patchSlotA = processor.parameters.copyState().createCopy();
    processor.patchSlotB = processor.parameters.copyState().createCopy();
    processor.liveSlotIsA.store (true);
    processor.refreshState();
}

void initialisePatchSlots (TeskAudioProcessor& processor)
{
    initialisePatchSlots (processor, additionsFactoryBank(), mainFactoryBank());
}
} // namespace tesk

void TeskAudioProcessor::initialisePatchSlots()
{
    tesk::initialisePatchSlots (*this);
}

void TeskAudioProcessor::loadInitPatch()
{
    const juce::ScopedLock sl (stateLock);

    // Unlike a factory preset, the Init patch also drops all macro captions. The caller still has
    // to run refreshState if the tree must hold the new values and the undo history must go.
    clearPatchExtras();
    for (int i = 1; i <= tesk::kNumMacros; ++i)
        parameters.state.removeProperty (tesk::macroNameId (i), nullptr);
    parameters.state.setProperty (tesk::kPatchName, tesk::kInitPatchName, nullptr);
    parameters.state.removeProperty (tesk::kPatchPack, nullptr);
    resetParameters();
}

void TeskAudioProcessor::clearPatchExtras()
{
    const juce::ScopedLock sl (stateLock);
    auto& tree = parameters.state;

    const auto routes = tree.getChildWithName (tesk::modRouteTree::element);
    if (routes.isValid())
        tree.removeChild (routes, nullptr);

    tree.removeProperty (tesk::kFxOrder, nullptr);
    for (const auto& flag : tesk::kCompatibilityFlags)
        tree.removeProperty (flag, nullptr);
    for (int i = 1; i <= tesk::kNumTableOscillators; ++i)
        tree.removeProperty (tesk::oscTableId (i), nullptr);

    // These three read the tree, so they follow the removals above and put the engine back to no
    // flags, no routes and the default order.
    applyCompatibilityFlags();
    readModRoutes();
    tesk::parseFxOrder (*this);

    // Needed even after applyCompatibilityFlags, which reloads tables only when engine10Legacy
    // changes. It follows the flags because they decide which form of a table is built.
    for (int i = 1; i <= tesk::kNumTableOscillators; ++i)
        engine.setOscillatorTable (i, tesk::kInitTableName);
}

void TeskAudioProcessor::resetParameters()
{
    const juce::ScopedLock sl (stateLock);

    // getDefaultValue is already normalised, so it goes in without conversion. Parameters that are
    // not ranged are left alone.
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            ranged->setValueNotifyingHost (ranged->getDefaultValue());
}

void TeskAudioProcessor::refreshState()
{
    const juce::ScopedLock sl (stateLock);

    // copyState writes every current value into the live tree under the tree's own lock; the copy
    // itself is not needed.
    juce::ignoreUnused (parameters.copyState());
    undoManager.clearUndoHistory();
}

void TeskAudioProcessor::syncOscTables()
{
    const juce::ScopedLock sl (stateLock);

    for (int i = 1; i <= tesk::kNumTableOscillators; ++i)
    {
        // The fallback goes to the engine only; the tree is not given the name.
        const auto name = parameters.state.getProperty (tesk::oscTableId (i)).toString();
        engine.setOscillatorTable (i, name.isNotEmpty() ? name : tesk::kInitTableName);
    }
}

void TeskAudioProcessor::setOscTable (int oscillator, const juce::String& name)
{
    // Checked before anything is written, so an oscillator outside 1 to 3 changes neither tree nor
    // engine.
    if (oscillator < 1 || oscillator > tesk::kNumTableOscillators)
        return;

    const juce::ScopedLock sl (stateLock);
    parameters.state.setProperty (tesk::oscTableId (oscillator), name, nullptr);
    engine.setOscillatorTable (oscillator, name);
}

void TeskAudioProcessor::setPatchName (const juce::String& name)
{
    const juce::ScopedLock sl (stateLock);
    parameters.state.setProperty (tesk::kPatchName, name, nullptr);
    // A pack id belongs to the patch loaded from that pack, so a newly given name drops it.
    parameters.state.removeProperty (tesk::kPatchPack, nullptr);
}

void TeskAudioProcessor::applyCompatibilityFlags()
{
    const juce::ScopedLock sl (stateLock);

    auto& params = engine.params;
    std::array<std::atomic<std::uint8_t>*, 4> bytes {
        &params.satMixLegacy, &params.engineLegacy, &params.chordGlideLegacy, &params.engine10Legacy
    };

    // Read before the stores below, which overwrite it; the comparison afterwards needs the old
    // value.
    const auto wasEngine10Legacy = params.engine10Legacy.load();

    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i]->store (static_cast<bool> (parameters.state.getProperty (tesk::kCompatibilityFlags[i], false)) ? 1 : 0);

    // Which form of a built-in table the engine builds depends on this flag.
    if (params.engine10Legacy.load() != wasEngine10Legacy)
        syncOscTables();
}
