/*
 * Draws a board of controls twice, first with a folder of drawn art and then with an empty store,
 * writes both images out and samples pixels of the hero row. For each run, snapshot puts the store
 * in use, sets the parameters, builds the Board on them and renders it at double scale. The pixel
 * lookups at the end repeat the board's layout numbers, so a change of a column, a row or the
 * hero's size must be made in both places.
 */
#include <gtest/gtest.h>

#include "processor/TeskAudioProcessor.h"
#include "tests/ui/ArtFixtures.h"
#include "tests/ui/obj/KnobFixtures.h"
#include "ui/art/ArtLocatorSearch.h"
#include "ui/art/Draw.h"
#include "ui/art/Store.h"
#include "ui/frame/ChassisSource.h"
#include "ui/frame/Palette.h"
#include "ui/obj/SlideSelector.h"
#include "ui/obj/SwitchKey.h"
#include "ui/type/Faces.h"

// Every knob size in its four looks (idle, hovered, pressed, sounding), with a switch key and a
// slide selector beside them, drawn on the chassis with the drawn art and without any.
namespace
{
using tesk::test::facesFrom;
namespace palette = tesk::ui::frame::palette;
using tesk::test::knobSpec;
using tesk::ui::art::Store;
using tesk::ui::obj::KnobA;

constexpr int kColumns = 4;
// Step from one column's left edge to the next. The first column starts at 60, so look 2 starts at
// 60 + 2 * 232 = 524.
constexpr int kColumnWidth = 232;
// Indexed by look number, so the order must match the constructor's tests: 1 and 2 are forced, 3
// is sounding.
const char* const kLooks[] { "Idle", "Hover", "Pressed", "Sounding" };

// The component is its own chassis source: paint draws its backdrop through the same paintChassis
// that the interface offers to others.
class Board : public juce::Component,
              public tesk::ui::frame::chassis::ChassisSource
{
public:
    explicit Board (TeskAudioProcessor& processor)
    {
        setSize (1280, 860);
        struct Row
        {
            KnobA::Size size;
            const char* id;
            const char* label;
            int y;
            bool bipolar;
        };
        const Row rows[] { { KnobA::Size::Hero, "flt1Cutoff", "Cutoff", 40, false },
                           { KnobA::Size::Macro, "macro1", "Macro 1", 290, false },
                           { KnobA::Size::Secondary, "drvMix", "Mix", 450, false },
                           { KnobA::Size::Small, "fltBalance", "Balance", 590, true } };

        for (const auto& row : rows)
            for (int look = 0; look < kColumns; ++look)
            {
                // Repeats the groove widths that knobSpec gives each size; a size changed there
                // must change here too, or its row is no longer centred.
                const auto width = row.size == KnobA::Size::Hero ? 144 : row.size == KnobA::Size::Macro ? 96 : row.size == KnobA::Size::Secondary ? 72 : 54;
                // Centres a narrower groove in the 144 px of the hero's: a macro knob in column 1
                // lands at 60 + 232 + (144 - 96) / 2 = 316. Small knobs stay at the column's left
                // edge, because their text reaches on to x + 156.
                const auto x = 60 + look * kColumnWidth + (row.size == KnobA::Size::Small ? 0 : (144 - width) / 2);
                auto spec = knobSpec (row.size, row.id, row.label, x, row.y);
                spec.bipolar = row.bipolar;
                if (row.size == KnobA::Size::Hero)
                {
                    spec.text = [] (float v) { return tesk::ui::format::frequency (v); };
                    spec.ticks = { { 20.0, "20" }, { 200.0, "200" }, { 2000.0, "2k" }, { 20000.0, "20k" } };
                }
                if (row.size == KnobA::Size::Macro)
                    spec.valueGlow = 0.7f;
                if (row.bipolar)
                    spec.text = [] (float v) { return tesk::ui::format::percent (v); };

                auto knob = std::make_unique<KnobA> (processor.parameters, spec);
                // Hover and press are forced through a property, since no mouse takes part in a
                // snapshot.
                if (look == 1 || look == 2)
                    knob->getProperties().set ("p3ForceState", look);
                knob->setSounding (look == 3);
                addAndMakeVisible (*knob);
                knob->setBounds (knob->designBounds);
                // Moved last, because the pointer is null afterwards and the lines above still use
                // it.
                knobs.push_back (std::move (knob));
            }

        key = std::make_unique<tesk::ui::obj::SwitchKey> (processor.parameters,
                                                          tesk::ui::obj::SwitchKey::Spec { "softClipOn", "Soft clip", {}, { 1010, 60, 120, 30 }, { 1000, 96, 140, 14 } });
        key->setLabel ("On: peaks round off");
        offKey = std::make_unique<tesk::ui::obj::SwitchKey> (processor.parameters,
                                                             tesk::ui::obj::SwitchKey::Spec { "fxSatOn", "Saturation", {}, { 1010, 230, 120, 30 }, {} });
        dimmedKey = std::make_unique<tesk::ui::obj::SwitchKey> (processor.parameters,
                                                                tesk::ui::obj::SwitchKey::Spec { "glideLegato", "Legato glide", {}, { 1010, 280, 120, 28 }, {} });
        dimmedKey->setDimmed (true);
        // Lands the light on its dimmed level at once; otherwise the snapshot could catch it
        // before it has eased there.
        dimmedKey->finish();
        for (auto* k : { offKey.get(), dimmedKey.get() })
        {
            addAndMakeVisible (*k);
            k->setBounds (k->area);
        }
        selector = std::make_unique<tesk::ui::obj::SlideSelector> (
            processor.parameters, tesk::ui::obj::SlideSelector::Spec { "fltRouting", { "Serial", "Parallel", "Split" }, { 990, 160, 240, 30 } });
        // The list's type is spelled out because the two pointers differ in type and none could be
        // deduced from them.
        for (auto* c : std::initializer_list<juce::Component*> { key.get(), selector.get() })
            addAndMakeVisible (c);
        key->setBounds (key->area);
        selector->setBounds (selector->area);
    }

    void paintChassis (juce::Graphics& g) override
    {
        // A false result means that the art was not drawn, so the plain colour covers the board
        // instead.
        if (! tesk::ui::art::drawNamed (g, "chassis_static", getLocalBounds().toFloat()))
            g.fillAll (palette::chassis);
    }

    void paint (juce::Graphics& g) override
    {
        paintChassis (g);
        g.setColour (palette::textDim);
        g.setFont (tesk::ui::type::regular (12.0f));
        for (int look = 0; look < kColumns; ++look)
            g.drawText (kLooks[look], juce::Rectangle<int> (60 + look * kColumnWidth, 12, 144, 14), juce::Justification::centred, false);
    }

    // The board owns its controls through these pointers; addAndMakeVisible on a reference takes
    // no ownership.
    std::vector<std::unique_ptr<KnobA>> knobs;
    std::unique_ptr<tesk::ui::obj::SwitchKey> key, offKey, dimmedKey;
    std::unique_ptr<tesk::ui::obj::SlideSelector> selector;
};

juce::Image snapshot (Store& store, const juce::String& name)
{
    // Made first, so that the store stays in use until the board below has been drawn and
    // destroyed.
    const Store::ScopedUse use (store);
    TeskAudioProcessor processor;
    // Takes a value in the parameter's own units and converts it to the 0 to 1 range the parameter
    // stores. The id must name an existing parameter.
    auto set = [&processor] (const char* id, float v)
    {
        auto* p = processor.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (v));
    };
    set ("flt1Cutoff", 2000.0f);
    set ("macro1", 0.72f);
    set ("drvMix", 0.4f);
    set ("fltBalance", -0.45f);

    Board board (processor);
    // Takes the top 700 of the board's 860 px at double scale, which gives an image of 2560 by
    // 1400 pixels.
    const auto image = board.createComponentSnapshot (board.getLocalBounds().withHeight (700), true, 2.0f);
    // The crops are in image pixels, twice the board's units: the one for the keys starts at 1940,
    // 80, which is 970, 40 on the board.
    tesk::test::writeArtefact (image, name, { { "_detail", { 80, 40, 1060, 540 } }, { "_detail_small", { 80, 860, 1060, 520 } }, { "_detail_keys", { 1940, 80, 560, 560 } } });
    return image;
}

TEST (KnobLook, EachSizeInItsFourLooksWithTheArtAndWithout)
{
    const juce::File drawn (TESK_DRAWN_ART_DIR);
    auto faces = facesFrom (drawn);
    // The typefaces stay in use for both runs, so the run without art still has the same
    // lettering.
    const tesk::ui::type::Faces::ScopedUse useFaces (faces);

    Store withArt (Store::Source::folder (drawn));
    const auto art = snapshot (withArt, "knobs_with_art");
    Store none { Store::Source {} };
    const auto flat = snapshot (none, "knobs_without_art");

    // The hero's ring at the start of travel, in each look: brighter from idle to hover to press.
    const auto ringAt = [] (const juce::Image& image, int look)
    {
        // The centre of the hero's groove in board units: look 1 gives 60 + 232 + 72 = 364 across
        // and 40 + 72 = 112 down.
        const auto cx = 60 + look * kColumnWidth + 72, cy = 40 + 72;
        // The angle is counted clockwise from straight up, so -100 degrees points left and
        // slightly down. At 64 px out, between the 56 px knob and the 72 px groove edge, look 0 is
        // read at about (69, 123), image pixel (138, 246).
        const auto a = juce::degreesToRadians (-100.0f);
        return image.getPixelAt (2 * juce::roundToInt (static_cast<float> (cx) + 64.0f * std::sin (a)),
                                 2 * juce::roundToInt (static_cast<float> (cy) - 64.0f * std::cos (a)));
    };
    for (const auto* image : { &art, &flat })
    {
        EXPECT_GT (ringAt (*image, 1).getRed(), ringAt (*image, 0).getRed());
        EXPECT_GE (ringAt (*image, 2).getRed(), ringAt (*image, 1).getRed());
        EXPECT_GT (ringAt (*image, 3).getRed(), ringAt (*image, 0).getRed()) << "sounding lights more than idle";
        // Brightness alone would let a white or grey ring pass, so red must also lead blue by a
        // wide margin.
        EXPECT_GT (ringAt (*image, 2).getRed(), ringAt (*image, 2).getBlue() + 100) << "the accent";
    }

    // Without art the knob face is the flat disc; with art it is the drawn body.
    const auto faceAt = [] (const juce::Image& image) { return image.getPixelAt (2 * (60 + 72 + 20), 2 * (40 + 72 + 30)); };
    // The sample lies 20 px right of and 30 px below the idle hero's centre, about 36 px out and
    // so well within the 56 px face.
    EXPECT_EQ (faceAt (flat), palette::plainPlate);
    EXPECT_NE (faceAt (art), palette::plainPlate);
}
} // namespace
