/*
 * Draws the choice lists, heat meters, word tabs, effect rack and a switch key on one Board, once
 * with an art store and once with an empty one, and writes both images with cropped details. The
 * snapshot function sets the same parameters on a fresh processor each time, so the two images
 * differ by their art alone. The test then samples a few pixels in both, which ties its
 * coordinates to the board's layout. Board units are doubled in the image.
 */
#include <gtest/gtest.h>

#include "processor/TeskAudioProcessor.h"
#include "tests/support/PointerEvents.h"
#include "tests/ui/ArtFixtures.h"
#include "ui/art/ArtLocatorSearch.h"
#include "ui/art/Draw.h"
#include "ui/art/Store.h"
#include "ui/frame/ChassisSource.h"
#include "ui/frame/Palette.h"
#include "ui/obj/EffectRack.h"
#include "ui/obj/HeatMeter.h"
#include "ui/obj/IndexDial.h"
#include "ui/obj/SwitchKey.h"
#include "ui/obj/WordTabs.h"
#include "ui/type/Faces.h"

// The choice list, the heat meter in its three modes, the word tabs with their power keys and the
// effect rack, drawn on the chassis with the drawn art and without any.
namespace
{
using tesk::test::facesFrom;
namespace palette = tesk::ui::frame::palette;
using namespace tesk::ui::obj;
using tesk::ui::art::Store;

// The In and Out labels sit 16 px apart beside a bars area 32 px high, one label to each half. The
// scale starts 4 px below the bars, at y + 36.
HeatMeter::Spec meterAt (int y)
{
    HeatMeter::Spec s;
    s.barsRect = { 440, y, 480, 32 };
    s.inLabelRect = { 408, y + 1, 28, 14 };
    s.outLabelRect = { 408, y + 17, 28, 14 };
    s.scaleRect = { 440, y + 36, 480, 13 };
    s.marksDb = { -24, -12, -6, 0, 6, 12 };
    return s;
}

IndexDial::Spec listAt (int x, const char* id, const char* label, int rows)
{
    IndexDial::Spec s;
    s.paramId = id;
    s.label = label;
    s.labelRect = { x + 4, 40, 124, 16 };
    // Rows are 20 px high, so a list of six takes 120 px.
    s.listRect = { x, 60, 128, 20 * rows };
    return s;
}

// The board owns its widgets and paints the chassis through the same paintChassis it offers as a
// ChassisSource. The processor must outlive it, as the widgets are bound to its parameters.
class Board : public juce::Component,
              public tesk::ui::frame::chassis::ChassisSource
{
public:
    explicit Board (TeskAudioProcessor& processor)
    {
        setSize (1280, 700);

        auto& tree = processor.parameters;
        dial = std::make_unique<IndexDial> (tree, listAt (40, "drvType", "Drive type", 6));
        dimmedDial = std::make_unique<IndexDial> (tree, listAt (190, "fltRouting", "Routing (inactive)", 3));
        dimmedDial->setActive (false);

        const char* const modes[] { "Off", "Preview", "Live" };
        for (int i = 0; i < 3; ++i)
        {
            // The meters are 70 px apart, at y = 40, 110 and 180. The pixel checks in the test
            // repeat this spacing. The first meter gets no levels and stays as constructed.
            meters[i] = std::make_unique<HeatMeter> (meterAt (40 + i * 70));
            modeNames[i] = modes[i];
        }
        meters[1]->setLevels (HeatMeter::Mode::preview, -3, 4);
        meters[2]->setLevels (HeatMeter::Mode::live, 2, -8);
        meters[2]->finish();
        meters[2]->tick (16);

        tabs = std::make_unique<WordTabs> (juce::StringArray { "Drive", "Knock", "Clipper" }, juce::Rectangle<int> { 440, 260, 360, 30 }, "View");
        // An empty id leaves that tab without a switch of its own. The amount power for tab 1 has
        // to follow, because a later setPowers would drop its key again.
        tabs->setPowers (tree, { "drvOn", "", "clipOn" });
        tabs->setAmountPower (tree, 1, "pEnvAmt", 12.0f);
        tabs->select (1);
        plainTabs = std::make_unique<WordTabs> (juce::StringArray { "Filter 1", "Filter 2", "Routing" }, juce::Rectangle<int> { 440, 320, 360, 30 }, "View");

        rack = std::make_unique<EffectRack> (
            tree, juce::StringArray { "EQ", "Compressor", "Saturation", "Chorus", "Phaser", "Flanger", "Delay", "Reverb", "Utility" },
            juce::StringArray { "fxEqOn", "fxCmpOn", "fxSatOn", "fxChoOn", "fxPhsOn", "fxFlgOn", "fxDlyOn", "fxRevOn", "fxUtlOn" },
            juce::Rectangle<int> { 1040, 60, 168, 540 });
        rack->select (3);

        key = std::make_unique<SwitchKey> (tree, SwitchKey::Spec { "pEnvLegato", "On slides", {}, { 440, 400, 120, 30 }, { 430, 436, 140, 14 } });
        key->setLabel ("Slides too");

        for (auto* c : std::initializer_list<juce::Component*> { dial.get(), dimmedDial.get(), meters[0].get(), meters[1].get(), meters[2].get(),
                                                                 tabs.get(), plainTabs.get(), rack.get(), key.get() })
            addAndMakeVisible (c);
        // Bounds come from each widget's own area, which can be larger than the rectangle it was
        // given: word tabs begin 5 px further left. The pointer positions below are relative to
        // these bounds.
        place (*dial, dial->area);
        place (*dimmedDial, dimmedDial->area);
        for (auto& m : meters)
            place (*m, m->area);
        place (*tabs, tabs->area);
        place (*plainTabs, plainTabs->area);
        place (*rack, rack->area);
        place (*key, key->area);

        // The pointer over a name in the rack and over a power key in the tabs.
        using tesk::test::mouseAt;
        // Handlers are called directly, so the hover needs no real pointer. Rack rows are 60 px
        // high after a 4 px margin, so this y is the middle of the sixth. In the tabs, 5 + 240 +
        // 12 is 12 px into the third 120 px tab, within its power key.
        rack->mouseMove (mouseAt (*rack, { 100, 4 + 5 * 60 + 30 }, {}));
        tabs->mouseMove (mouseAt (*tabs, { 5 + 240 + 12, 19 }, {}));
        plainTabs->mouseMove (mouseAt (*plainTabs, { 5 + 180, 19 }, {}));
        dial->mouseMove (mouseAt (*dial, { 40, 4 + 5 * 20 + 10 }, {}));
    }

    static void place (juce::Component& c, juce::Rectangle<int> r) { c.setBounds (r); }

    void paintChassis (juce::Graphics& g) override
    {
        // Without the named art the chassis is a flat fill, so the board has a full background in
        // either case.
        if (! tesk::ui::art::drawNamed (g, "chassis_static", getLocalBounds().toFloat()))
            g.fillAll (palette::chassis);
    }

    void paint (juce::Graphics& g) override
    {
        paintChassis (g);
        g.setColour (palette::textDim);
        g.setFont (tesk::ui::type::regular (12.0f));
        for (int i = 0; i < 3; ++i)
            g.drawText (modeNames[i], juce::Rectangle<int> (340, 48 + i * 70, 60, 14), juce::Justification::centredLeft, false);
    }

    std::unique_ptr<IndexDial> dial, dimmedDial;
    std::unique_ptr<HeatMeter> meters[3];
    juce::String modeNames[3];
    std::unique_ptr<WordTabs> tabs, plainTabs;
    std::unique_ptr<EffectRack> rack;
    std::unique_ptr<SwitchKey> key;
};

// The store is put in use before the board exists and released after it is gone. The returned
// image stays valid without the board or the processor.
juce::Image snapshot (Store& store, const juce::String& name)
{
    const Store::ScopedUse use (store);
    TeskAudioProcessor processor;
    // For these switches the normalised 1.0 is simply on. The type and amount below are plain
    // values and need converting.
    for (const auto* id : { "drvOn", "fxEqOn", "fxSatOn", "fxDlyOn", "fxRevOn", "pEnvLegato" })
        processor.parameters.getParameter (id)->setValueNotifyingHost (1.0f);
    auto* type = processor.parameters.getParameter ("drvType");
    type->setValueNotifyingHost (type->convertTo0to1 (2.0f));
    auto* amount = processor.parameters.getParameter ("pEnvAmt");
    amount->setValueNotifyingHost (amount->convertTo0to1 (9.0f));

    Board board (processor);
    const auto image = board.createComponentSnapshot (board.getLocalBounds(), true, 2.0f);
    // These crops are in image pixels, twice the board's units: the meters' crop starts at (330,
    // 30) on the board.
    tesk::test::writeArtefact (image, name, { { "_meters", { 660, 60, 1240, 460 } }, { "_lists", { 60, 60, 560, 380 } }, { "_rack", { 2040, 80, 460, 1140 } }, { "_tabs", { 840, 480, 840, 440 } } });
    return image;
}

TEST (WidgetLook, ListsMetersTabsAndRackWithTheArtAndWithout)
{
    const juce::File drawn (TESK_DRAWN_ART_DIR);
    auto faces = facesFrom (drawn);
    const tesk::ui::type::Faces::ScopedUse useFaces (faces);

    Store withArt (Store::Source::folder (drawn));
    const auto art = snapshot (withArt, "widgets_with_art");
    Store none { Store::Source {} };
    const auto flat = snapshot (none, "widgets_without_art");

    // The live meter glows at -12 dB on its In bar in both; the off meter does not.
    const auto glow = [] (const juce::Image& image, int meter)
    {
        // For meter 2 this reads pixel (1280, 372), in the upper half of the bars where the In
        // level is drawn. Red minus blue measures warmth, so a grey pixel scores about 0.
        const auto p = image.getPixelAt (2 * (440 + 200), 2 * (40 + meter * 70 + 6));
        return p.getRed() - p.getBlue();
    };
    for (const auto* image : { &art, &flat })
        EXPECT_GT (glow (*image, 2), glow (*image, 0) + 40);

    // The powered rack key's glyph is lit in the accent; an unpowered one is grey.
    const auto glyph = [] (const juce::Image& image, int row)
    {
        const auto p = image.getPixelAt (2 * (1040 + 23), 2 * (60 + row * 60 + 27)); // the glyph's stem
        return p.getRed() - p.getBlue();
    };
    // Row 0 is the EQ, which snapshot switches on; row 1 is the compressor, which it does not
    // touch.
    for (const auto* image : { &art, &flat })
        EXPECT_GT (glyph (*image, 0), glyph (*image, 1) + 60);

    // The switch key's caption is written in its caption line.
    const auto brightest = [] (const juce::Image& image, juce::Rectangle<int> r)
    {
        int most = 0;
        for (int y = r.getY() * 2; y < r.getBottom() * 2; ++y)
            for (int x = r.getX() * 2; x < r.getRight() * 2; ++x)
                most = std::max (most, static_cast<int> (image.getPixelAt (x, y).getBrightness() * 255.0f));
        return most;
    };
    // The second rectangle is an equal strip 20 px lower, clear of the caption line, so it serves
    // as the background to beat.
    for (const auto* image : { &art, &flat })
        EXPECT_GT (brightest (*image, { 430, 436, 140, 14 }), brightest (*image, { 430, 456, 140, 14 }) + 60);
}
} // namespace
