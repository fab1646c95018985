/*
 * Checks the editor frame as a whole: where it puts its children at different widths, what it
 * shows around the current page plate, and how it paints the chassis. Sizes come from a design
 * table 1280 pixels wide that is scaled to the frame, so expected values at 1920 are one and a
 * half times the design. The plate itself says whether the glass window and the sill stay visible,
 * and layoutPlate applies that after the plate pointer has been changed. An open Library overrides
 * this until it is closed.
 */
#include <gtest/gtest.h>

#include "tests/ui/frame/FrameFixture.h"
#include "ui/frame/PagePlate.h"
#include "ui/frame/Palette.h"

namespace
{
using tesk::test::ArtScope;
using tesk::test::FrameRig;
namespace frame = tesk::ui::frame;
namespace palette = tesk::ui::frame::palette;

// A bare page plate whose kind picks the answers the frame asks for. The play kind hides the glass
// window, the effects kind hides the sill, and plain keeps the default bounds of PagePlate.
struct Page : frame::PagePlate
{
    enum Kind
    {
        plain,
        play,
        effects
    };

    explicit Page (Kind k) : kind (k) {}
    void pageShown() override {}
    bool tick (float) override { return false; }
    void finishAnimations() override {}
    void setKnobsLit (bool) override {}
    bool hidesGlassWindow() const override { return kind == play; }
    bool hidesSill() const override { return kind == effects; }
    juce::Rectangle<int> plateBounds (const frame::Layout& l) const override
    {
        if (kind == play)
            return l.plate;
        if (kind == effects)
            return { 640, 96, 624, 624 };
        return PagePlate::plateBounds (l);
    }

    Kind kind;
};

// The title finds the child in the frame, and the two rectangles are its bounds in frame
// coordinates at either width.
struct Expected
{
    const char* title;
    juce::Rectangle<int> at1280, at1920;
};

TEST (EditorFrame, PlacesItsNamedChildrenFromTheDesignTableAtEveryWidth)
{
    const ArtScope art (false);
    FrameRig rig;
    auto& f = rig.frame;

    const Expected table[] {
        { "Header", { 0, 0, 1280, 48 }, { 0, 0, 1920, 72 } },
        { "Pages", { 0, 48, 1280, 48 }, { 0, 72, 1920, 72 } },
        { "Voice", { 640, 488, 616, 76 }, { 960, 732, 924, 114 } },
        { "Macros", { 648, 562, 608, 150 }, { 972, 843, 912, 225 } },
        { "Keys", { 136, 720, 1008, 140 }, { 204, 1080, 1512, 210 } },
        { "Octave", { 0, 720, 136, 140 }, { 0, 1080, 204, 210 } },
        { "Out", { 1144, 720, 136, 140 }, { 1716, 1080, 204, 210 } },
    };

    EXPECT_EQ (f.getTitle(), "Tesk");
    EXPECT_TRUE (f.isOpaque());
    // Pins the number of children, so a new one has to be added to the table and to the order list
    // below.
    ASSERT_EQ (f.getNumChildComponents(), 7);

    for (const auto width : { 1280, 1920 })
    {
        f.setSize (width, width * 860 / 1280);
        for (const auto& e : table)
        {
            juce::Component* child = nullptr;
            for (auto* c : f.getChildren())
                if (c->getTitle() == e.title)
                    child = c;
            ASSERT_NE (child, nullptr) << e.title;
            EXPECT_EQ (child->getBounds(), width == 1280 ? e.at1280 : e.at1920) << e.title << " at " << width;
        }
    }

    // Between the two, neighbours that touch in design pixels still touch.
    for (const auto width : { 1120, 1333, 1517, 1600 })
    {
        // Touching parts must share one rounded edge. At 1333 the bed's edges 141.63 and 1191.37
        // round to 142 and 1191, which makes it 1049 wide. Rounding its width separately would
        // give 1050 and overlap the out cheek by a pixel.
        f.setSize (width, juce::roundToInt (static_cast<float> (width) * 860.0f / 1280.0f));
        EXPECT_EQ (f.header.getBottom(), f.rail.getY()) << width;
        EXPECT_EQ (f.octaveCheek.getRight(), f.keyBed.getX()) << width;
        EXPECT_EQ (f.keyBed.getRight(), f.outCheek.getX()) << width;
        EXPECT_EQ (f.outCheek.getRight(), width);
        EXPECT_EQ (f.keyBed.getY(), f.octaveCheek.getY()) << width;
        EXPECT_EQ (rig.keyboard.getRight(), f.keyBed.getWidth()) << width;
    }
    // The loop ended at 1600, and the bounds below are for 1920.
    f.setSize (1920, 1290);

    // Bottom first, as the editor later slides the plates under the sill.
    const juce::StringArray order { "Voice", "Macros", "Keys", "Octave", "Out", "Pages", "Header" };
    for (int i = 0; i < order.size(); ++i)
        EXPECT_EQ (f.getChildComponent (i)->getTitle(), order[i]);

    // Inside the header and the bed, the same rule relative to their own corners.
    EXPECT_EQ (f.header.rocker.getBounds(), juce::Rectangle<int> (804, 10, 102, 52));
    EXPECT_EQ (rig.keyboard.getBounds(), juce::Rectangle<int> (0, 18, 1512, 168));
    EXPECT_EQ (rig.tuningTag.getBounds(), juce::Rectangle<int> (930, 26, 348, 20));
}

TEST (EditorFrame, ThePlateDecidesWhatShowsAroundIt)
{
    const ArtScope art (false);
    FrameRig rig;
    auto& f = rig.frame;
    juce::Component glass, library;
    Page play (Page::play), effects (Page::effects), voice (Page::plain);
    for (auto* c : { &glass, &library, static_cast<juce::Component*> (&play), static_cast<juce::Component*> (&effects),
                     static_cast<juce::Component*> (&voice) })
        f.addChildComponent (c);

    f.glassWindow = &glass;
    f.library = &library;

    struct Case
    {
        frame::PagePlate* plate;
        bool glassShown, sillShown;
        juce::Rectangle<int> plateAt;
    };
    // Effects comes last on purpose, because the Library steps below start with that plate in
    // place. The macro row follows the sill, so one flag covers both.
    for (const auto& c : { Case { &voice, true, true, { 640, 96, 624, 396 } }, Case { &play, false, false, { 0, 96, 1280, 624 } },
                           Case { &effects, true, false, { 640, 96, 624, 624 } } })
    {
        f.plate = c.plate;
        f.layoutPlate();
        EXPECT_EQ (glass.isVisible(), c.glassShown);
        EXPECT_EQ (f.sill.isVisible(), c.sillShown);
        EXPECT_EQ (f.macroRow.isVisible(), c.sillShown);
        EXPECT_EQ (c.plate->getBounds(), c.plateAt);
    }
    EXPECT_EQ (glass.getBounds(), juce::Rectangle<int> (24, 104, 608, 608));

    // The Library over the Effects page, twice, and closed again.
    effects.setVisible (true);
    f.setLibraryOpen (true);
    // The second call changes nothing and must not repaint the rail again, so the count stays at
    // 1.
    f.setLibraryOpen (true);
    EXPECT_EQ (f.railRepaints(), 1);
    EXPECT_TRUE (f.rail.dimmed);
    EXPECT_TRUE (library.isVisible());
    EXPECT_EQ (library.getBounds(), juce::Rectangle<int> (0, 96, 1280, 624));
    EXPECT_EQ (f.getChildren().getLast(), &library) << "brought to the front";
    EXPECT_FALSE (effects.isVisible());
    EXPECT_FALSE (glass.isVisible());

    f.setLibraryOpen (false);
    EXPECT_FALSE (f.rail.dimmed);
    EXPECT_TRUE (effects.isVisible());
    EXPECT_TRUE (glass.isVisible());
    // Closing restores what the plate allows, not simply everything: the effects plate still hides
    // the sill and the macro row.
    EXPECT_FALSE (f.sill.isVisible());
    EXPECT_FALSE (f.macroRow.isVisible());

    // Without a Library view nothing opens.
    f.library = nullptr;
    f.setLibraryOpen (true);
    EXPECT_FALSE (f.isLibraryOpen());
}

TEST (EditorFrame, WithoutArtPaintsTheFlatChassisWithItsSeamsAndGroove)
{
    const ArtScope art (false);
    FrameRig rig (1920);
    const auto image = rig.frame.createComponentSnapshot ({ 0, 0, 1920, 1290 }, false, 1.0f);

    EXPECT_EQ (image.getPixelAt (20, 300), palette::chassis);
    for (const auto y : { 48, 96, 720 })
    {
        // A seam is a dark row just above the design edge and a light row on it. For 48 that means
        // rows 71 and 72 at this width.
        EXPECT_EQ (image.getPixelAt (5, y * 3 / 2 - 1), palette::seamDark) << y;
        EXPECT_EQ (image.getPixelAt (5, y * 3 / 2), palette::seamLight) << y;
    }
    // The groove: 1.5 pixels of dark, drawn from x 972 to 1884 at y 741, then a light line.
    EXPECT_EQ (image.getPixelAt (1000, 741), palette::seamDark);
    // The groove includes its left end at 972 and stops short of 1884, so the pixels at 971 and
    // 1884 keep the chassis colour.
    EXPECT_EQ (image.getPixelAt (971, 741), palette::chassis);
    EXPECT_EQ (image.getPixelAt (1884, 741), palette::chassis);
}

TEST (EditorFrame, TheSillGrooveGoesWithTheSill)
{
    for (const auto withArt : { false, true })
    {
        const ArtScope art (withArt);
        FrameRig rig (1920);
        auto& f = rig.frame;
        Page play (Page::play), voice (Page::plain);
        f.addChildComponent (play);
        f.addChildComponent (voice);

        const auto grooveRow = [&f]
        {
            const auto image = f.createComponentSnapshot ({ 0, 0, 1920, 1290 }, false, 1.0f);
            // This point lies on the groove's dark row, well inside its span from 972 to 1884.
            return image.getPixelAt (1800, 741);
        };
        const auto shown = grooveRow();
        f.plate = &play;
        f.layoutPlate();
        const auto hidden = grooveRow();
        f.plate = &voice;
        f.layoutPlate();

        EXPECT_EQ (shown, palette::seamDark) << withArt;
        EXPECT_NE (hidden, palette::seamDark) << withArt;
        // Going back to a plain plate must bring the groove back, so the frame may not keep a
        // picture painted without it.
        EXPECT_EQ (grooveRow(), shown) << withArt;
    }
}

TEST (EditorFrame, RendersTheChassisOncePerSizeAndPixelScale)
{
    const ArtScope art (true);
    FrameRig rig;
    auto& f = rig.frame;

    const auto render = [&f] (float pixelScale)
    {
        // The image grows with the scale, and the transform below makes the frame see a context
        // with that many physical pixels per logical one.
        juce::Image image (juce::Image::ARGB, juce::roundToInt (1280 * pixelScale), juce::roundToInt (860 * pixelScale), true,
                           juce::SoftwareImageType());
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (pixelScale));
        f.paint (g);
        return image;
    };

    const auto first = render (1.0f);
    render (1.0f);
    // Two paints at the same size and scale share one rendered chassis. A new pixel scale or a new
    // frame size makes it render again, which gives the counts 2 and 3 below.
    EXPECT_EQ (f.chassisRenders(), 1);
    render (2.0f);
    EXPECT_EQ (f.chassisRenders(), 2) << "a monitor with another pixel scale";
    render (2.0f);
    EXPECT_EQ (f.chassisRenders(), 2);
    f.setSize (1120, 752);
    render (1.0f);
    EXPECT_EQ (f.chassisRenders(), 3);

    // With art on, the spot that is flat chassis colour without it must differ, which shows that
    // the counted renders really used the art.
    EXPECT_NE (first.getPixelAt (20, 300), palette::chassis) << "the chassis art";
}
} // namespace
