/*
 * Applies presets, saved states and start-up banks to a processor and compares the result with
 * expected values, in the parameter tree and in the engine's own copies. The helpers give a
 * prepared processor, read and write parameters in their own units, and gather tree and engine
 * into one PatchPicture, so that the same patch applied at two moments can be compared as a whole.
 * Later tests go on to the audio: they hold a note, take an FFT of its steady part and judge from
 * the harmonics which wavetable sounds.
 */
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include "engine/modulation/ModDestinations.h"
#include "processor/ModRoutes.h"
#include "processor/PatchSlots.h"
#include "processor/TeskAudioProcessor.h"
#include "processor/presets/FactoryBank.h"

namespace
{
// harmonicPowers turns frequencies into FFT bins with this rate, so it has to be the one the
// processor was prepared with.
constexpr double kRate = 48000.0;
// Both the size announced to prepareToPlay and the length of every block renderNote sends.
constexpr int kBlock = 512;

// The start-up patch is loaded before prepareToPlay, so a test begins on that sound and not on the
// bare parameter defaults. A test that needs defaults gets them by applying a preset first, which
// resets what the preset does not name.
std::unique_ptr<TeskAudioProcessor> makeProcessor()
{
    auto p = std::make_unique<TeskAudioProcessor>();
    p->initialisePatchSlots();
    p->prepareToPlay (kRate, kBlock);
    return p;
}

// Text that does not parse records a failure and gives null. Callers dereference the result at
// once, so the literals passed here have to be well formed.
std::unique_ptr<juce::XmlElement> xml (const char* text)
{
    auto element = juce::parseXML (juce::String (text));
    EXPECT_NE (element, nullptr) << text;
    return element;
}

// getValue is normalised to 0..1, so it is converted back to hertz, octaves and so on before a
// test compares it. An unknown id records a failure and reads as 0, which lets the rest of the
// test run.
float valueOf (TeskAudioProcessor& p, const juce::String& id)
{
    auto* parameter = p.parameters.getParameter (id);
    EXPECT_NE (parameter, nullptr) << id;
    return parameter != nullptr ? parameter->convertFrom0to1 (parameter->getValue()) : 0.0f;
}

// ASSERT_NE returns from this helper alone, which is why it is void; the calling test carries on
// after an unknown id.
void setValue (TeskAudioProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.parameters.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

juce::String property (TeskAudioProcessor& p, const char* name)
{
    return p.parameters.state.getProperty (name).toString();
}

// Asks the engine which table it plays, whatever name the state holds. The two can differ: an
// unknown name stays in the state while the engine falls back to "Init Saw". Oscillators count
// from 1.
juce::String engineTable (TeskAudioProcessor& p, int oscillator)
{
    const auto* table = p.engine.getOscillatorTable (oscillator);
    return table != nullptr ? table->name : juce::String ("(none)");
}

// Wraps the XML in JUCE's binary state format and hands it over the way a host returns a saved
// session, so the whole state reader runs, migration included.
void restoreText (TeskAudioProcessor& p, const juce::String& text)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (text), block);
    p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

// Everything a patch reaches: the tree as the state writer saves it and the engine's copies.
struct PatchPicture
{
    // Has to be a detached copy: a ValueTree is a handle to shared data, and a plain assignment
    // would follow every later change of the patch.
    juce::ValueTree tree;
    std::int64_t fxOrder = 0;
    juce::StringArray tables;
    // One text per route, in the order of the engine's list, which need not be slot order.
    juce::StringArray routes;
    // In the order satMixLegacy, engineLegacy, chordGlideLegacy, engine10Legacy.
    std::array<int, 4> flags {};

    // isEquivalentTo compares types, properties and children by content. The == of ValueTree asks
    // whether both handles point at the same node, which is false for any two copies.
    bool operator== (const PatchPicture& o) const
    {
        return tree.isEquivalentTo (o.tree) && fxOrder == o.fxOrder && tables == o.tables && routes == o.routes && flags == o.flags;
    }
};

PatchPicture pictureOf (TeskAudioProcessor& p)
{
    PatchPicture picture;
    // copyState first writes pending parameter values into the tree; reading parameters.state
    // directly could miss a change made just before.
    picture.tree = p.parameters.copyState().createCopy();
    picture.fxOrder = p.engine.fxOrder.load();
    for (int i = 1; i <= 3; ++i)
        picture.tables.add (engineTable (p, i));
    const auto& table = p.engine.modRoutes.acquire();
    // count, not the size of the routes array, says how many entries are valid.
    for (int i = 0; i < table.count; ++i)
    {
        const auto& r = table.routes[static_cast<size_t> (i)];
        // For example "2:5>7 bi 0" is slot 2, source index 5, destination index 7, bipolar, curve
        // 0.
        picture.routes.add (juce::String (r.slot) + ":" + juce::String (r.source) + ">" + juce::String (r.destination)
                            + (r.bipolar ? " bi " : " uni ") + juce::String (r.curve));
    }
    const auto& e = p.engine.params;
    picture.flags = { e.satMixLegacy.load(), e.engineLegacy.load(), e.chordGlideLegacy.load(), e.engine10Legacy.load() };
    return picture;
}

// GoogleTest finds this operator through the type's namespace and prints both pictures when
// EXPECT_EQ fails. The effect order is in hex because each position takes four bits: the last
// digit is the first effect in the rack.
std::ostream& operator<< (std::ostream& os, const PatchPicture& picture)
{
    return os << picture.tree.toXmlString() << "fxOrder " << std::hex << picture.fxOrder << std::dec << ", tables "
              << picture.tables.joinIntoString (", ") << ", routes " << picture.routes.joinIntoString (", ");
}

// Leaves macroName3 out on purpose of the round-trip test, which checks what becomes of a caption
// that a preset does not name. Its two routes both have known sources and destinations, so both
// reach the engine.
const char* const kPresetA = R"(<TESKPRESET presetName="  Amber Drift " presetTag="Pad" macroName1="Glow" macroName2="Air" macroName4="Depth">
  <P id="flt1Cutoff" v="2400"/>
  <P id="osc2On" v="1.0"/>
  <P id="osc2WtPos" v="0.4"/>
  <P id="env1Release" v="1.5"/>
  <R slot="0" src="macro1" dst="osc1WtPos" depth="0.5"/>
  <R slot="3" src="lfo1" dst="flt1Cutoff" depth="-0.25" curve="0.3" bipolar=" no"/>
  <T slot="1" table="FM Bell"/>
  <T slot="2" table="Vowel Oh"/>
</TESKPRESET>)";

// Overlaps the other preset in the cutoff, route slot 0 and the first table, and adds things that
// one never mentions, such as routes 1 and 47, a third table and a third caption. Whatever stays
// behind after switching back therefore shows up.
const char* const kPresetB = R"(<TESKPRESET presetName="Basalt" presetTag="Bass" macroName1="Cut" macroName2="Grit" macroName3="Sub" macroName4="Snap">
  <P id="flt1Cutoff" v="300"/>
  <P id="flt1Model" v="1"/>
  <P id="osc3On" v="1"/>
  <P id="voiceMode" v="1"/>
  <R slot="0" src="macro2" dst="drvDrive" depth="0.9" bipolar="0"/>
  <R slot="1" src="velocity" dst="flt1Cutoff" depth="0.4"/>
  <R slot="47" src="modWheel" dst="osc1Level" depth="0.7"/>
  <T slot="1" table="Grit 2"/>
  <T slot="3" table="S-Fold"/>
</TESKPRESET>)";
} // namespace

// One preset mixes good elements with missing, out-of-range, non-finite and unknown ones. Applying
// it must neither stop at a bad element nor let it disturb its neighbours.
TEST (PatchApplication, PresetSetsValuesInOwnUnitsRoutesTablesAndNames)
{
    const auto p = makeProcessor();
    setValue (*p, "osc1Level", 0.2f); // a leftover of the previous patch

    const auto preset = xml (R"(<TESKPRESET presetName="  Frost Line  " macroName1="One" macroName3="Three">
      <P id="flt1Cutoff" v="1234.5"/>
      <P id="flt1Reso"/>
      <P id="osc1Oct" v="-9"/>
      <P id="osc1Fine" v="nan"/>
      <P id="osc1Semi" v="inf"/>
      <P id="noSuchParameter" v="1"/>
      <p id="osc1Pan" v="0.5"/>
      <R slot="2" src="lfo1" dst="osc1WtPos" depth="0.35"/>
      <R slot="47" src="macro1" dst="flt1Cutoff" depth="-0.6" bipolar=" yes"/>
      <R src="velocity" dst="osc1Level" depth="0.2" bipolar="0"/>
      <R slot="5" src="nowhere" dst="osc1Level" depth="0.3"/>
      <T slot="3" table="Hollow"/>
      <T slot="4" table="Hollow"/>
    </TESKPRESET>)");
    // The pack id decides what happens to captions the preset leaves out: with an id they are
    // removed, as macroName2 shows below, and with an empty id they stay.
    tesk::applyPresetTree (*p, *preset, "morvane.tesk.norrid");

    EXPECT_EQ (property (*p, "patchName"), "Frost Line");
    EXPECT_EQ (property (*p, "patchPack"), "morvane.tesk.norrid");
    EXPECT_EQ (property (*p, "macroName1"), "One");
    EXPECT_FALSE (p->parameters.state.hasProperty ("macroName2"));
    EXPECT_EQ (property (*p, "macroName3"), "Three");

    EXPECT_NEAR (valueOf (*p, "flt1Cutoff"), 1234.5f, 0.1f);
    EXPECT_FLOAT_EQ (valueOf (*p, "flt1Reso"), 0.0f) << "an absent value is 0";
    EXPECT_FLOAT_EQ (valueOf (*p, "osc1Oct"), -4.0f) << "snapped into the range";
    EXPECT_FLOAT_EQ (valueOf (*p, "osc1Fine"), 0.0f) << "non-finite values are skipped";
    EXPECT_FLOAT_EQ (valueOf (*p, "osc1Semi"), 0.0f);
    EXPECT_FLOAT_EQ (valueOf (*p, "osc1Pan"), 0.5f) << "element names ignore case";
    EXPECT_FLOAT_EQ (valueOf (*p, "osc1Level"), 0.75f) << "the previous patch's value returns to its default";

    // Route slots count from 0 and the depth parameters from 1, so slot 2 sets mod3Depth and slot
    // 47 sets mod48Depth.
    EXPECT_NEAR (valueOf (*p, "mod3Depth"), 0.35f, 1.0e-6f);
    EXPECT_NEAR (valueOf (*p, "mod48Depth"), -0.6f, 1.0e-6f);
    EXPECT_NEAR (valueOf (*p, "mod1Depth"), 0.2f, 1.0e-6f) << "a route without a slot is slot 0";
    EXPECT_NEAR (valueOf (*p, "mod6Depth"), 0.3f, 1.0e-6f) << "the depth is set even when the route is refused";

    // The routes come in the order the preset lists them, 2, 47, 0, and slot 5 is missing because
    // its source is unknown. A route without a bipolar attribute is bipolar, " yes" counts as
    // bipolar too, and "0" makes it unipolar.
    const auto routes = pictureOf (*p).routes;
    EXPECT_EQ (routes.joinIntoString (", "),
               "2:" + juce::String (tesk::modSourceIndex ("lfo1")) + ">" + juce::String (tesk::modDestinationIndex ("osc1WtPos")) + " bi 0, "
               + "47:" + juce::String (tesk::modSourceIndex ("macro1")) + ">" + juce::String (tesk::modDestinationIndex ("flt1Cutoff")) + " bi 0, "
               + "0:" + juce::String (tesk::modSourceIndex ("velocity")) + ">" + juce::String (tesk::modDestinationIndex ("osc1Level")) + " uni 0");

    // Table slots count from 1, unlike route slots. Slot 4 has no oscillator, so its element
    // leaves no property behind, and oscillator 1, which the preset does not name, plays the
    // default table.
    EXPECT_EQ (property (*p, "osc3Table"), "Hollow");
    EXPECT_FALSE (p->parameters.state.hasProperty ("osc4Table"));
    EXPECT_EQ (engineTable (*p, 3), "Hollow");
    EXPECT_EQ (engineTable (*p, 1), "Init Saw");
}

// The name is trimmed before it is tested, so three spaces count as no name. The first preset
// fills all four captions; the second overwrites one and, having no pack id, leaves the others.
TEST (PatchApplication, BlankNameIsInitAndFactoryPresetKeepsCaptionsItDoesNotName)
{
    const auto p = makeProcessor();
    tesk::applyPresetTree (*p, *xml (kPresetB), {});
    tesk::applyPresetTree (*p, *xml (R"(<TESKPRESET presetName="   " macroName1="Only"/>)"), {});

    EXPECT_EQ (property (*p, "patchName"), "Init");
    EXPECT_FALSE (p->parameters.state.hasProperty ("patchPack"));
    EXPECT_EQ (property (*p, "macroName1"), "Only");
    EXPECT_EQ (property (*p, "macroName2"), "Grit");
    EXPECT_EQ (property (*p, "macroName4"), "Snap");
}

// Snapshots the first application of A and demands the same picture after a detour through B. Any
// parameter, route, table, flag or effect order that B leaves behind makes the two differ.
TEST (PatchApplication, ApplyingAThenBThenAGivesAsExactState)
{
    const auto p = makeProcessor();

    // A restored state first brings an effect order, a flag and a table that no preset carries.
    auto state = p->parameters.copyState().createXml();
    state->setAttribute ("fxOrder", "8,7,6,5,4,3,2,1,0");
    state->setAttribute ("osc3Table", "Tine");
    juce::XmlElement root ("TESK");
    root.setAttribute ("stateVersion", 3);
    // addChildElement takes ownership of the raw pointer, hence the release.
    root.addChildElement (state.release());
    restoreText (*p, root.toString());
    // Both checks guard the setup: if the restored order and table had not arrived, finding the
    // defaults after the preset would prove nothing.
    ASSERT_NE (p->engine.fxOrder.load(), tesk::fxOrderWord ({}));
    ASSERT_EQ (engineTable (*p, 3), "Tine");

    // A names no third macro: a factory preset keeps the caption before it, so start without one.
    p->parameters.state.removeProperty ("macroName3", nullptr);

    // The empty id is a factory preset, the other one a preset from a pack. Both passes share the
    // processor, so the second also starts from what the first left.
    for (const auto* pack : { "", "morvane.tesk.norrid" })
    {
        SCOPED_TRACE (pack);
        tesk::applyPresetTree (*p, *xml (kPresetA), pack);
        auto a = pictureOf (*p);
        EXPECT_EQ (a.fxOrder, tesk::fxOrderWord ({}));
        EXPECT_EQ (a.tables.joinIntoString (","), "FM Bell,Vowel Oh,Init Saw");
        // The version 3 state raised engine10Legacy and chordGlideLegacy, so zeros here mean that
        // applying a preset clears the flags.
        EXPECT_EQ (a.flags, (std::array<int, 4> {}));
        EXPECT_EQ (a.routes.size(), 2);

        tesk::applyPresetTree (*p, *xml (kPresetB), pack);
        // If B looked just like A, coming back to A would show nothing.
        ASSERT_FALSE (pictureOf (*p) == a);
        tesk::applyPresetTree (*p, *xml (kPresetA), pack);

        // From the factory the caption B left stays; from a pack it goes.
        if (juce::String (pack).isEmpty())
        {
            EXPECT_EQ (property (*p, "macroName3"), "Sub");
            // Takes away the one difference a factory preset may leave, so the pictures can be
            // equal and the pack pass starts without the caption as well.
            p->parameters.state.removeProperty ("macroName3", nullptr);
        }
        EXPECT_EQ (pictureOf (*p), a);
    }
}

// Starts from a pack preset with captions, tables and routes, so that each kind of leftover has
// something to leave.
TEST (PatchApplication, InitPatchClearsEverythingAPresetBrought)
{
    const auto p = makeProcessor();
    tesk::applyPresetTree (*p, *xml (kPresetB), "morvane.tesk.norrid");
    p->loadInitPatch();

    const auto picture = pictureOf (*p);
    EXPECT_EQ (property (*p, "patchName"), "Init");
    for (const auto* gone : { "patchPack", "macroName1", "macroName2", "macroName3", "macroName4", "osc1Table", "osc3Table" })
        EXPECT_FALSE (p->parameters.state.hasProperty (gone)) << gone;
    // The node itself has to go, not just its routes: an empty one left in the tree would still be
    // valid.
    EXPECT_FALSE (p->parameters.state.getChildWithName ("MODROUTES").isValid());
    EXPECT_TRUE (picture.routes.isEmpty());
    EXPECT_EQ (picture.tables.joinIntoString (","), "Init Saw,Init Saw,Init Saw");

    for (auto* parameter : p->getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            // Normalised values are compared, so one tolerance serves parameters of every range.
            EXPECT_NEAR (ranged->getValue(), ranged->getDefaultValue(), 1.0e-6f) << ranged->paramID;
        }
    }
}

// A number outside 1 to 3 is ignored altogether, while a table name is stored as given even if no
// such table exists.
TEST (PatchApplication, SetOscTableNamesOnlyOscillatorsOneToThree)
{
    const auto p = makeProcessor();
    // Comparing the whole state as text also catches a stray property such as osc4Table or
    // osc0Table, which a check of the three real ones would miss.
    const auto before = p->parameters.copyState().createXml()->toString();
    p->setOscTable (4, "Hollow");
    p->setOscTable (0, "Hollow");
    EXPECT_EQ (p->parameters.copyState().createXml()->toString(), before);

    p->setOscTable (2, "No Such Table");
    EXPECT_EQ (property (*p, "osc2Table"), "No Such Table");
    EXPECT_EQ (engineTable (*p, 2), "Init Saw") << "an unknown name plays the default saw";
}

// Only nine pieces that read as the numbers 0 to 8, each once, change the order; other text gives
// the default word.
TEST (EffectOrder, TextGivesTheRackWordOrTheDefault)
{
    // Builds the expected word independently of fxOrderWord: four bits for each position, the
    // first effect in the lowest four, and bit 63 set. The order 0 to 8 gives 0x8000000876543210,
    // and 8 down to 0 gives 0x8000000012345678.
    const auto word = [] (std::initializer_list<int> order)
    {
        std::uint64_t w = std::uint64_t { 1 } << 63;
        int position = 0;
        for (const auto effect : order)
            w |= static_cast<std::uint64_t> (effect) << (4 * position++);
        return static_cast<std::int64_t> (w);
    };
    const auto standard = word ({ 0, 1, 2, 3, 4, 5, 6, 7, 8 });

    struct Case
    {
        const char* text;
        std::int64_t expected;
    };
    // The last two rows have no valid order either: the long number must not end up as a usable
    // digit, and commas alone make empty pieces, which read as 0 and so repeat.
    const Case cases[] = {
        { "", standard },
        { "8,7,6,5,4,3,2,1,0", word ({ 8, 7, 6, 5, 4, 3, 2, 1, 0 }) },
        { " 2,  0,1,3,4,5,6,7,8", word ({ 2, 0, 1, 3, 4, 5, 6, 7, 8 }) },
        { "1x,0,2,3,4,5,6,7,8", word ({ 1, 0, 2, 3, 4, 5, 6, 7, 8 }) }, // digits up to the first other character
        { "a,1,2,3,4,5,6,7,8", word ({ 0, 1, 2, 3, 4, 5, 6, 7, 8 }) },  // no digits read as 0
        { "7,6,5,4,3,2,1,0", standard },                                // eight pieces
        { "0,1,2,3,4,5,6,7,8,", standard },                             // an empty tenth piece
        { "8,7,6,5,4,3,2,1,1", standard },                              // repeated
        { "9,7,6,5,4,3,2,1,0", standard },                              // out of range
        { "-1,0,2,3,4,5,6,7,8", standard },                             // a sign is not a digit: 0 twice
        { "99999999999,0,2,3,4,5,6,7,8", standard },
        { ",,,,,,,,", standard },
    };

    for (const auto& c : cases)
        EXPECT_EQ (tesk::fxOrderWord (c.text), c.expected) << '"' << c.text << '"';
}

// Feeds a state of an earlier version through the reader and looks at the engine's side only,
// since a property that reached the tree may still not have reached the sound.
TEST (PatchApplication, StateReaderGivesTheEngineItsOrderTablesAndFlags)
{
    const auto p = makeProcessor();

    // Version 3: the migration sets engine10Legacy, which selects the older form of S-Fold.
    auto tree = p->parameters.copyState().createXml();
    // createXml writes the tree's properties as attributes, so an attribute set here is read back
    // as a property of the patch.
    tree->setAttribute ("fxOrder", "8,7,6,5,4,3,2,1,0");
    tree->setAttribute ("osc1Table", "S-Fold");
    tree->setAttribute ("osc2Table", "");
    juce::XmlElement root ("TESK");
    root.setAttribute ("stateVersion", 3);
    root.addChildElement (tree.release());
    restoreText (*p, root.toString());

    EXPECT_EQ (p->engine.fxOrder.load(), tesk::fxOrderWord ("8,7,6,5,4,3,2,1,0"));
    EXPECT_EQ (engineTable (*p, 1), "S-Fold");
    EXPECT_FALSE (p->engine.getOscillatorTable (1)->revised);
    EXPECT_EQ (engineTable (*p, 2), "Init Saw") << "an empty name is the default table";
    // Migration goes by version: a version 3 state gets engine10Legacy and chordGlideLegacy, but
    // not engineLegacy.
    EXPECT_EQ (p->engine.params.engine10Legacy.load(), 1);
    EXPECT_EQ (p->engine.params.chordGlideLegacy.load(), 1);
    EXPECT_EQ (p->engine.params.engineLegacy.load(), 0);

    // Clearing the flag rebuilds the named table in its current form.
    p->parameters.state.removeProperty ("engine10Legacy", nullptr);
    p->applyCompatibilityFlags();
    EXPECT_TRUE (p->engine.getOscillatorTable (1)->revised);
}

// The expected sound is taken from the bank itself, so editing that preset's values does not break
// the test; renaming or removing it does.
TEST (PatchSlots, NewProcessorStartsOnSlowPourInBothSlotsWithAnEmptyHistory)
{
    const auto* slowPour = tesk::findPresetNamed (tesk::additionsFactoryBank(), "Slow Pour");
    ASSERT_NE (slowPour, nullptr) << "the additions bank holds the start-up sound";

    const auto p = makeProcessor();
    EXPECT_EQ (property (*p, "patchName"), "Slow Pour");
    EXPECT_TRUE (p->liveSlotIsA.load());
    // Loading the start-up sound must not be a step the user can undo.
    EXPECT_FALSE (p->undoManager.canUndo());

    // The preset's number goes to 0..1 and back before the comparison, because the parameter may
    // round it to its own steps; comparing the raw number would fail on such a value.
    for (const auto* child : slowPour->preset->getChildWithTagNameIterator ("P"))
        EXPECT_NEAR (valueOf (*p, child->getStringAttribute ("id")),
                     p->parameters.getParameter (child->getStringAttribute ("id"))->convertFrom0to1 (
                         p->parameters.getParameter (child->getStringAttribute ("id"))->convertTo0to1 (
                             static_cast<float> (child->getDoubleAttribute ("v")))),
                     1.0e-4f)
            << child->getStringAttribute ("id");
    for (const auto* child : slowPour->preset->getChildWithTagNameIterator ("T"))
        EXPECT_EQ (engineTable (*p, child->getIntAttribute ("slot")), child->getStringAttribute ("table"));

    const auto live = p->parameters.copyState().createXml()->toString();
    EXPECT_EQ (p->patchSlotA.createXml()->toString(), live);
    EXPECT_EQ (p->patchSlotB.createXml()->toString(), live);
    // Here == asks whether both handles share one node. With equal text above, a false result
    // proves separate trees, so editing the live patch cannot alter a stored slot.
    EXPECT_FALSE (p->patchSlotA == p->parameters.state) << "the slots are copies, not the live tree";
}

// The cutoff of each preset is its fingerprint: the value found afterwards tells which entry of
// which bank was chosen, even among entries of the same name.
TEST (PatchSlots, StartupSoundIsFoundByItsExactNameAdditionsFirst)
{
    // Each bank opens with a near miss, one in lower case and one with a longer name, ahead of the
    // exact match. The additions hold the exact name twice, with 800 and 900, to show that the
    // first one wins.
    tesk::FactoryBank main, additions;
    ASSERT_TRUE (tesk::readFactoryBank (main, R"(<TESKBANK version="1">
        <TESKPRESET presetName="slow pour"><P id="flt1Cutoff" v="500"/></TESKPRESET>
        <TESKPRESET presetName="Slow Pour"><P id="flt1Cutoff" v="600"/></TESKPRESET>
      </TESKBANK>)", -1));
    ASSERT_TRUE (tesk::readFactoryBank (additions, R"(<TESKBANK version="2">
        <TESKPRESET presetName="Slow Pour 2"><P id="flt1Cutoff" v="700"/></TESKPRESET>
        <TESKPRESET presetName="Slow Pour"><P id="flt1Cutoff" v="800"/></TESKPRESET>
        <TESKPRESET presetName="Slow Pour"><P id="flt1Cutoff" v="900"/></TESKPRESET>
      </TESKBANK>)", -1));
    const std::vector<tesk::FactoryPreset> none;
    // Keeps only the near miss of each bank, which makes a bank without an exact match.
    const std::vector<tesk::FactoryPreset> nearMisses (main.presets.begin(), main.presets.begin() + 1);
    const std::vector<tesk::FactoryPreset> additionsNearMiss (additions.presets.begin(), additions.presets.begin() + 1);

    struct Case
    {
        const char* what;
        // References, so the vectors have to outlive the table of cases.
        const std::vector<tesk::FactoryPreset>& additions;
        const std::vector<tesk::FactoryPreset>& main;
        const char* name;
        float cutoff;
    };
    const Case cases[] = {
        { "both banks: the first of the additions", additions.presets, main.presets, "Slow Pour", 800.0f },
        { "only the main bank has it", additionsNearMiss, main.presets, "Slow Pour", 600.0f },
        { "other letter case and longer names do not count", additionsNearMiss, nearMisses, "Init", 20000.0f },
        { "no banks at all", none, none, "Init", 20000.0f },
    };

    for (const auto& c : cases)
    {
        // Not makeProcessor, which would already have started from the real banks; each case
        // passes its own instead.
        auto p = std::make_unique<TeskAudioProcessor>();
        tesk::applyPresetTree (*p, *xml (kPresetB), {}); // a patch with captions, tables and routes first
        tesk::initialisePatchSlots (*p, c.additions, c.main);

        EXPECT_EQ (property (*p, "patchName"), c.name) << c.what;
        EXPECT_NEAR (valueOf (*p, "flt1Cutoff"), c.cutoff, 0.5f) << c.what;
        EXPECT_EQ (p->patchSlotA.getProperty ("patchName").toString(), c.name) << c.what;
        EXPECT_EQ (p->patchSlotB.getProperty ("patchName").toString(), c.name) << c.what;
        EXPECT_FALSE (p->undoManager.canUndo()) << c.what;
        // Checked only for Init, since a factory preset keeps the captions it does not name and
        // those of the patch before would rightly remain.
        if (juce::String (c.name) == "Init")
        {
            EXPECT_FALSE (p->parameters.state.hasProperty ("macroName1")) << c.what;
            EXPECT_FALSE (p->parameters.state.hasProperty ("osc1Table")) << c.what;
            EXPECT_FALSE (p->patchSlotB.getChildWithName ("MODROUTES").isValid()) << c.what;
        }
    }
}

namespace
{
// Power of each harmonic of a steady note, from a Hann-windowed FFT of its left channel, summed
// over a few bins so that drift and vibrato do not move energy out of the band.
std::vector<double> harmonicPowers (const std::vector<float>& signal, double f0, int count)
{
    // 16384 points at 48 kHz give bins about 2.93 Hz wide.
    constexpr int order = 14;
    constexpr int size = 1 << order;
    juce::dsp::FFT fft (order);
    // performFrequencyOnlyForwardTransform works in place and needs room for twice the FFT size.
    std::vector<float> data (2 * size);
    // Takes the end of the signal, past the attack. The signal must have at least 16384 samples:
    // 48 blocks of 512 make 24576, so the first 8192 are skipped.
    const auto start = signal.size() - static_cast<size_t> (size);
    for (int i = 0; i < size; ++i)
        data[static_cast<size_t> (i)] = signal[start + static_cast<size_t> (i)]
                                        * (0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * static_cast<float> (i) / size));
    fft.performFrequencyOnlyForwardTransform (data.data());

    std::vector<double> powers;
    for (int h = 1; h <= count; ++h)
    {
        // At 220 Hz the fundamental falls on bin 75 (220 * 16384 / 48000 = 75.09) and harmonics
        // lie about 75 bins apart, so bands of 13 bins do not overlap. A much lower note would
        // bring them together.
        const auto centre = static_cast<int> (std::lround (h * f0 * size / kRate));
        double sum = 0.0;
        for (int b = centre - 6; b <= centre + 6; ++b)
            sum += static_cast<double> (data[static_cast<size_t> (b)]) * data[static_cast<size_t> (b)];
        // Harmonic h ends up at index h - 1, so index 0 is the fundamental.
        powers.push_back (sum);
    }
    return powers;
}

// Sends one note-on at the very first sample and no note-off, so the note is still held in the
// stretch that harmonicPowers analyses.
std::vector<float> renderNote (TeskAudioProcessor& p, int note, int blocks)
{
    std::vector<float> left;
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    for (int block = 0; block < blocks; ++block)
    {
        // Both are reused from block to block: without the clearing, old audio would go back in
        // and the note would be struck again each time.
        buffer.clear();
        midi.clear();
        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, static_cast<juce::uint8> (100)), 0);
        p.processBlock (buffer, midi);
        left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + kBlock);
    }
    return left;
}

// The floor keeps log10 away from zero; a ratio of 0 reads as -300 dB.
double db (double powerRatio) { return 10.0 * std::log10 (std::max (powerRatio, 1.0e-30)); }
} // namespace

TEST (PatchSound, EachOscillatorPlaysTheTableItsPatchNames)
{
    // "Square Law" holds odd harmonics only; the default saw has them all. Each case sounds one
    // oscillator alone, with its table named by a preset or by a restored state.
    constexpr int note = 57;
    // Note 57 is twelve semitones below 69, so this is 220 Hz.
    const double f0 = 440.0 * std::pow (2.0, (note - 69) / 12.0);

    for (int osc = 1; osc <= 3; ++osc)
    {
        for (const bool throughState : { false, true })
        {
            SCOPED_TRACE (juce::String ("oscillator ") + juce::String (osc) + (throughState ? " from a state" : " from a preset"));
            auto p = makeProcessor();

            // Built so that just one oscillator is on. In the state case the preset names no
            // table, which leaves the restored attribute as the sole source of the name.
            juce::String preset = "<TESKPRESET presetName=\"Odd\">";
            for (int other = 1; other <= 3; ++other)
                preset << "<P id=\"osc" << other << "On\" v=\"" << (other == osc ? 1 : 0) << "\"/>";
            preset << "<P id=\"drift\" v=\"0\"/>";
            if (! throughState)
                preset << "<T slot=\"" << osc << "\" table=\"Square Law\"/>";
            preset << "</TESKPRESET>";
            tesk::applyPresetTree (*p, *juce::parseXML (preset), {});

            if (throughState)
            {
                auto tree = p->parameters.copyState().createXml();
                tree->setAttribute ("osc" + juce::String (osc) + "Table", "Square Law");
                juce::XmlElement root ("TESK");
                root.setAttribute ("stateVersion", 4);
                root.addChildElement (tree.release());
                restoreText (*p, root.toString());
            }

            // Index 1 is the second harmonic and index 3 the fourth. An ideal square wave has its
            // third at 1/9 of the fundamental's power, about -9.5 dB, so -25 leaves room for the
            // rest of the patch.
            const auto odd = harmonicPowers (renderNote (*p, note, 48), f0, 4);
            EXPECT_LT (db (odd[1] / odd[0]), -40.0) << "second harmonic";
            EXPECT_LT (db (odd[3] / odd[0]), -40.0) << "fourth harmonic";
            EXPECT_GT (db (odd[2] / odd[0]), -25.0) << "third harmonic";

            // The counter-check on the same processor: once the saw is in, the even harmonics must
            // appear, so their absence before came from the table and not from a filter.
            p->setOscTable (osc, "Init Saw");
            const auto saw = harmonicPowers (renderNote (*p, note, 48), f0, 4);
            // A saw's amplitudes fall as 1/h, so the second harmonic has 1/4 of the power, about
            // -6 dB.
            EXPECT_NEAR (db (saw[1] / saw[0]), db (0.25), 3.0) << "the saw's second harmonic";
        }
    }
}

TEST (PatchSound, TablePositionMovesThroughTheNamedTable)
{
    // "Square Law" darkens across its frames: its upper harmonics fall as the position rises.
    constexpr int note = 57;
    const double f0 = 440.0 * std::pow (2.0, (note - 69) / 12.0);

    // Builds a new processor for each position, so nothing of the first note can sound in the
    // second.
    const auto brightness = [&] (float position)
    {
        auto p = makeProcessor();
        tesk::applyPresetTree (*p, *xml (R"(<TESKPRESET presetName="Sweep">
            <P id="osc2On" v="0"/><P id="osc3On" v="0"/><P id="drift" v="0"/>
            <T slot="1" table="Square Law"/></TESKPRESET>)"), {});
        // Set after the preset, because applying one returns the parameters it does not name to
        // their defaults.
        setValue (*p, "osc1WtPos", position);
        const auto h = harmonicPowers (renderNote (*p, note, 48), f0, 9);
        // Harmonics 5, 7 and 9, relative to the fundamental, so a change of overall level cancels
        // out.
        return db ((h[4] + h[6] + h[8]) / h[0]);
    };

    const auto start = brightness (0.0f);
    const auto end = brightness (1.0f);
    // 6 dB is a factor of about four in power.
    EXPECT_GT (start - end, 6.0) << "position 0: " << start << " dB, position 1: " << end << " dB";
}
