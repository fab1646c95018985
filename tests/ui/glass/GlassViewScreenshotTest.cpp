/*
 * Renders the four glass views at double size, with and without the drawn art, writes the pictures
 * out and checks that something bright shows in each view. For each picture, snapshot puts a Store
 * in force, sets the parameters and builds a Board, which seats the views in their windows and
 * replays pointer events on them. Views, windows and picture cells share one order: EQ, filter,
 * envelope, LFO, left to right and then down.
 */
#include <gtest/gtest.h>

#include "processor/TeskAudioProcessor.h"
#include "tests/support/PointerEvents.h"
#include "tests/ui/ArtFixtures.h"
#include "ui/art/Draw.h"
#include "ui/art/Store.h"
#include "ui/frame/Palette.h"
#include "ui/glass/GlassEq.h"
#include "ui/glass/GlassFilter.h"
#include "ui/glass/GlassShape.h"
#include "ui/glass/GlassWindow.h"
#include "ui/type/Faces.h"

// The EQ curve, the filter response and the envelope and LFO shapes, each seated in a glass
// window's lens as the editor seats them, on the chassis with the drawn art and without any.
namespace
{
using namespace tesk::ui::glass;
using tesk::ui::art::Store;
namespace palette = tesk::ui::frame::palette;

// In design units; the pictures are taken at scale 2, so pixel positions are twice these.
constexpr int kWindow = 608, kGap = 24;

// Owns both the views and the windows; a lens is only handed a pointer to its view.
class Board : public juce::Component
{
public:
    explicit Board (TeskAudioProcessor& processor) : eq (processor), filter (processor), envelope (processor), lfo (processor)
    {
        setSize (2 * kWindow + 3 * kGap, 2 * kWindow + 3 * kGap);
        juce::Component* views[] { &eq, &filter, &envelope, &lfo };
        for (size_t i = 0; i < 4; ++i)
        {
            windows[i] = std::make_unique<GlassWindow> (processor);
            addAndMakeVisible (*windows[i]);
            // i % 2 picks the column and i / 2 the row, so window 3 sits at 24 + 632 = 656 both
            // ways.
            windows[i]->setBounds (kGap + static_cast<int> (i % 2) * (kWindow + kGap), kGap + static_cast<int> (i / 2) * (kWindow + kGap),
                                   kWindow, kWindow);
            // Seating gives the view the lens's bounds, so it has to come before the handle
            // positions are asked for below.
            windows[i]->getLens().setOverlay (views[i]);
        }

        // Envelope 2 and LFO 1 are the ones whose parameters snapshot sets; another index would
        // leave those settings out of the picture.
        envelope.setShape (GlassShape::Envelope, 2);
        lfo.setShape (GlassShape::Lfo, 1);

        // Mid picked up, the pointer over the filter's point.
        using tesk::test::mouseAt;
        eq.mouseDown (mouseAt (eq, eq.handlePosition (GlassEq::kMid), tesk::test::leftButton()));
        eq.mouseUp (mouseAt (eq, eq.handlePosition (GlassEq::kMid), {}));
        // The pointer ends on the High handle, so the picture has one band clicked and a different
        // one under the pointer.
        eq.mouseMove (mouseAt (eq, eq.handlePosition (GlassEq::kHigh), {}));
        auto image = createComponentSnapshot ({ 0, 0, 1, 1 }); // the filter measures on its first paint
        filter.mouseMove (mouseAt (filter, filter.handlePosition(), {}));
    }

    ~Board() override
    {
        // Each lens lets go of its view while both still exist.
        for (auto& w : windows)
            w->getLens().setOverlay (nullptr);
    }

    void paint (juce::Graphics& g) override
    {
        // The flat colour is the fallback for when drawNamed returns false.
        if (! tesk::ui::art::drawNamed (g, "chassis_static", getLocalBounds().toFloat()))
            g.fillAll (palette::chassis);
    }

    GlassEq eq;
    GlassFilter filter;
    GlassShape envelope, lfo;
    std::unique_ptr<GlassWindow> windows[4];
};

void set (TeskAudioProcessor& p, const char* id, float plain)
{
    auto* parameter = p.parameters.getParameter (id);
    // The host-facing setter takes 0 to 1, so the plain value is converted by the parameter's own
    // range.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

juce::Image snapshot (Store& store, const juce::String& name)
{
    // Declared first so that the store is in force while the board is built and painted, and is
    // released after both board and processor are gone.
    const Store::ScopedUse use (store);
    TeskAudioProcessor processor;
    for (const auto& [id, v] : std::initializer_list<std::pair<const char*, float>> {
             { "fxEqOn", 1 }, { "eqLowGain", 4 }, { "eqMidGain", -6 }, { "eqMidFreq", 1200 }, { "eqHighGain", 7.5f },
             { "flt1Cutoff", 1400 }, { "flt1Reso", 0.55f }, { "flt2On", 1 }, { "flt2Model", 2 }, { "flt2Cutoff", 600 },
             { "env2Attack", 0.12f }, { "env2Hold", 0.1f }, { "env2Decay", 0.9f }, { "env2Sustain", 0.55f }, { "env2Release", 1.6f },
             { "env2AttCurve", 0.4f }, { "env2DecCurve", 0.6f }, { "lfo1Shape", 1 }, { "lfo1Phase", 0.1f }, { "lfo1Smooth", 0.3f } })
        set (processor, id, v);

    Board board (processor);
    const auto image = board.createComponentSnapshot (board.getLocalBounds(), true, 2.0f);
    // Multiplying by 2 scales position and size alike: cell 3 is 1216 pixels square at (1312,
    // 1312).
    const auto cell = [] (int i) { return juce::Rectangle<int> (kGap + (i % 2) * (kWindow + kGap), kGap + (i / 2) * (kWindow + kGap), kWindow, kWindow) * 2; };
    tesk::test::writeArtefact (image, name, { { "_eq", cell (0) }, { "_filter", cell (1) }, { "_envelope", cell (2) }, { "_lfo", cell (3) } });
    return image;
}

TEST (GlassViewLook, EqFilterAndShapesInTheLensWithTheArtAndWithout)
{
    const juce::File drawn (TESK_DRAWN_ART_DIR);
    auto faces = tesk::test::facesFrom (drawn);
    // Stays in force for both pictures, so the two differ in their art store and not in their
    // typefaces.
    const tesk::ui::type::Faces::ScopedUse useFaces (faces);

    Store withArt (Store::Source::folder (drawn));
    const auto art = snapshot (withArt, "glass_views_with_art");
    Store none { Store::Source {} };
    const auto flat = snapshot (none, "glass_views_without_art");

    // The brightest pixel in a column of a cell: the lit curve crosses every column.
    const auto brightestIn = [] (const juce::Image& image, int cell, int designX)
    {
        // Must follow the same grid as Board's constructor, or the column is read from the wrong
        // place.
        const auto x0 = kGap + (cell % 2) * (kWindow + kGap);
        const auto y0 = kGap + (cell / 2) * (kWindow + kGap);
        float most = 0.0f;
        // The top and bottom 60 units of the window are left out, so a bright pixel there cannot
        // satisfy the check.
        for (int y = y0 + 60; y < y0 + kWindow - 60; ++y)
            most = std::max (most, image.getPixelAt (2 * (x0 + designX), 2 * y).getBrightness());
        return most;
    };
    // The column read is 304 + 40 = 344 units into the window, which for cell 0 is pixel 2 * (24 +
    // 344) = 736.
    for (const auto* image : { &art, &flat })
        for (int cell = 0; cell < 4; ++cell)
            EXPECT_GT (brightestIn (*image, cell, kWindow / 2 + 40), 0.8f) << "cell " << cell;
}
} // namespace
