/*
 * Renders a fixed mock of the editor off screen and checks single pixels of it, once per source of
 * art and fonts. snapshot installs a store and a set of faces, builds Face under them and returns
 * its picture at 2x, so paint finds the installed art without being handed it. Face places real
 * controls as children and paints the rest behind them in design units; where the chassis or key
 * pictures are missing, it draws flat shapes. The tests compare pixels with palette colours or
 * between two renders, and the last two check the deliverables' art folders and the wordmark.
 */
#include <gtest/gtest.h>

#include <TeskWordmark.h>

#include "pavra3/glass/GlassLookAndFeel.h"
#include "tests/ui/ArtFixtures.h"
#include "ui/TeskLookAndFeel.h"
#include "ui/art/ArtLocatorSearch.h"
#include "ui/art/Draw.h"
#include "ui/frame/Layout.h"
#include "ui/frame/Palette.h"
#include "ui/type/Faces.h"

// A test face built from the art helpers, the two looks and the fonts, laid out on the editor's
// design table: rendered with the drawn art, without it, and with one picture taken away.
namespace
{
using tesk::test::facesFrom;
namespace art = tesk::ui::art;
namespace frame = tesk::ui::frame;
namespace palette = tesk::ui::frame::palette;
namespace type = tesk::ui::type;
using tesk::ui::art::Store;

// Layout rectangles are whole numbers, while the art helpers are given float ones; the values stay
// in design units.
juce::Rectangle<float> design (juce::Rectangle<int> r)
{
    return r.toFloat();
}

// Works on the note's place in the octave: 61 % 12 = 1 is black, 64 % 12 = 4 is white. Notes must
// not be negative, as the remainder would then be negative too and match none of the five.
bool isBlack (int note)
{
    const auto pc = note % 12;
    return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
}

// Gives the part of a picture's name that tells the white key shapes apart. Callers pass white
// notes; a black one would fall through to the default and get "dga".
juce::String whiteShape (int note)
{
    // Tested before the switch because 96 % 12 is 0, which would otherwise give the top key the
    // "cf" shape.
    if (note == 96)
        return "topc";
    switch (note % 12)
    {
        case 0: case 5: return "cf";
        case 4: case 11: return "eb";
        default: return "dga";
    }
}

class Face : public juce::Component
{
public:
    // Positions are in design units on a face of 1280 by 860. Controls with a place in the layout
    // table take it from there; the others have fixed numbers that must stay in step with what the
    // paint methods draw around them.
    Face()
    {
        const auto& l = frame::layout();
        setSize (frame::kDesignWidth, frame::kDesignHeight);

        for (auto* b : { &sync, &retrig })
        {
            b->setLookAndFeel (&glass);
            b->setClickingTogglesState (true);
            addAndMakeVisible (*b);
        }
        sync.setToggleState (true, juce::dontSendNotification);
        sync.setBounds (48, 600, 96, 30);
        retrig.setBounds (152, 600, 96, 30);

        oversample.setLookAndFeel (&glass);
        oversample.addItemList ({ "Oversample 2x", "Oversample 4x" }, 1);
        oversample.setSelectedId (1, juce::dontSendNotification);
        oversample.setBounds (264, 600, 150, 30);
        addAndMakeVisible (oversample);

        spread.setLookAndFeel (&glass);
        spread.setSliderStyle (juce::Slider::LinearHorizontal);
        spread.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        spread.setRange (0.0, 1.0);
        spread.setValue (0.62, juce::dontSendNotification);
        spread.setBounds (48, 650, 366, 24);
        addAndMakeVisible (spread);

        width.setLookAndFeel (&glass);
        width.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        width.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        width.setRange (0.0, 1.0);
        width.setValue (0.4, juce::dontSendNotification);
        width.setBounds (440, 584, 96, 96);
        addAndMakeVisible (width);

        const float values[] { 0.68f, 0.35f, 0.5f, 0.8f, 0.22f, 0.55f, 0.12f };
        for (int i = 0; i < 7; ++i)
        {
            auto& k = knobs[(size_t) i];
            k.setLookAndFeel (&tesk);
            k.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
            k.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
            // The third knob is bipolar, -1 to 1, and takes 0.3 instead of the table's value; its
            // caption reads +30 % to match.
            k.setRange (i == 2 ? -1.0 : 0.0, 1.0);
            k.setValue (i == 2 ? 0.3 : values[i], juce::dontSendNotification);
            addAndMakeVisible (k);
        }
        // Shows the held look without a mouse: for an untoggled control, a forced 2 is the pressed
        // state, so a still picture can include it.
        knobs[0].getProperties().set ("p3ForceState", 2);
        knobs[0].setBounds (672, 176, 150, 150);
        knobs[1].setBounds (856, 206, 96, 96);
        knobs[2].setBounds (984, 206, 96, 96);
        knobs[3].setBounds (1112, 214, 80, 80);
        // Three macro knobs, 150 units apart: x is 690, 840 and 990. paintSill reads these bounds
        // to place their names.
        for (int i = 4; i < 7; ++i)
            knobs[(size_t) i].setBounds (690 + (i - 4) * 150, 600, 72, 72);

        glide.setLookAndFeel (&tesk);
        glide.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        glide.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        glide.setRange (0.0, 1.0);
        glide.setValue (0.3, juce::dontSendNotification);
        glide.setBounds (l.glideKnob);
        addAndMakeVisible (glide);

        out.setLookAndFeel (&tesk);
        out.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        out.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        out.setRange (0.0, 1.0);
        out.setValue (0.75, juce::dontSendNotification);
        out.setBounds (l.outKnob);
        addAndMakeVisible (out);

        for (auto* b : { &chordGlide, &cleanLegato })
        {
            b->setLookAndFeel (&tesk);
            addAndMakeVisible (*b);
        }
        chordGlide.setToggleState (true, juce::dontSendNotification);
        chordGlide.setBounds (l.chordGlideKey);
        cleanLegato.setBounds (l.cleanLegatoKey);
    }

    // The controls are members and are destroyed after this body, so they are still listed as
    // children here and let go of their look while both looks exist.
    ~Face() override
    {
        for (auto* c : getChildren())
            c->setLookAndFeel (nullptr);
    }

    // JUCE calls this before it paints the children, so the controls land on top. The chassis
    // comes first because the other parts are drawn over it.
    void paint (juce::Graphics& g) override
    {
        const auto& l = frame::layout();
        auto& store = Store::instance();

        // drawNamed returns false when it could not draw the picture, and the flat chassis then
        // takes its place.
        if (! art::drawNamed (g, "chassis_static", getLocalBounds().toFloat()))
        {
            g.fillAll (palette::chassis);
            for (const auto y : { 48, 96, 720 })
            {
                // A seam is a dark line above a light one. For y = 96 the dark one covers row 95,
                // which is pixel rows 190 and 191 at 2x, and the light one covers row 96.
                g.setColour (palette::seamDark);
                g.fillRect (0, y - 1, getWidth(), 1);
                g.setColour (palette::seamLight);
                g.fillRect (0, y, getWidth(), 1);
            }
        }
        // The groove above the sill is needed when the store lacks the chassis picture. Its dark
        // line at 494 becomes pixel rows 988 and 989, and both EditorFace tests probe row 988 at x
        // = 1800, design x 900.
        if (! store.has ("chassis_static"))
        {
            g.setColour (palette::seamDark);
            g.fillRect (648, 494, 608, 1);
            g.setColour (palette::seamLight);
            g.fillRect (648, 495, 608, 1);
        }

        paintHeader (g, l);
        art::drawWordTabs (g, { 24, 54, 1232, 36 }, { "Play", "Voice", "Source", "Filter", "Drive", "Effects", "Output", "Motion" },
                           3, 5, 1.0f, {}, {}, {}, -1);
        paintGlass (g, l);
        paintPlate (g);
        paintSill (g, l);
        paintKeyBed (g, l);
        paintCheeks (g, l);
    }

private:
    void paintHeader (juce::Graphics& g, const frame::Layout& l)
    {
        // The wordmark comes from data built into the binary, not from the store, so it shows in
        // the render without art too.
        const auto mark = juce::ImageFileFormat::loadFrom (TeskWordmark::tesk_wordmark_png, (size_t) TeskWordmark::tesk_wordmark_pngSize);
        // No stretch flag is set, so the mark keeps its proportions and sits at the left, centred
        // in height.
        g.drawImage (mark, design (l.wordmark), juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid);
        g.setColour (juce::Colours::white.withAlpha (juce::uint8 (0x1A)));
        g.fillRect (l.wordmarkDivider);
        g.setColour (palette::textDim);
        g.setFont (type::light (12));
        g.drawText ("Synthesizer", l.productWord.withWidth (70), juce::Justification::centredLeft, false);

        art::fillPlainPlate (g, design (l.presetPlate), 1.0f, 6, 0.85f);
        g.setColour (palette::textBright);
        g.setFont (type::regular (14));
        g.drawText ("Slow Pour", l.presetName, juce::Justification::centredLeft, false);
        g.setColour (palette::textDim);
        g.setFont (type::light (11));
        g.drawText ("Factory  /  Pads", l.presetPack, juce::Justification::centredLeft, false);
        // Two keys share the rocker: the left one is 29 wide and the right one starts at 33,
        // leaving a gap of 4. The arrows are not ASCII, so they go through fromUTF8.
        const auto rocker = design (l.presetRocker).reduced (3, 4);
        art::drawWordKey (g, rocker.withWidth (29), juce::String::fromUTF8 ("\xe2\x80\xb9"), 1.0f, false, false, false);
        art::drawWordKey (g, rocker.withTrimmedLeft (33), juce::String::fromUTF8 ("\xe2\x80\xba"), 1.0f, false, true, false);

        g.setColour (palette::steel);
        g.setFont (type::regular (11));
        g.drawText ("12-TET  A4 440 Hz", l.tuningTag, juce::Justification::centred, false);

        art::drawWordKey (g, design (l.saveKey), "Save", 1.0f, false, false, false);
        art::drawWordKey (g, design (l.libraryKey), "Library", 1.0f, true, false, false);
        art::drawPlainPlate (g, design (l.optionsKey), 1.0f, false);
        g.setColour (palette::text);
        // Three dots, 6 units apart and centred on the key. Each is 3 wide, so 1.5 is taken off to
        // turn its centre into its corner.
        for (int i = -1; i <= 1; ++i)
            g.fillEllipse (static_cast<float> (l.optionsKey.getCentreX() + 6 * i) - 1.5f, static_cast<float> (l.optionsKey.getCentreY()) - 1.5f, 3, 3);
    }

    void paintGlass (juce::Graphics& g, const frame::Layout& l)
    {
        const auto r = design (l.glassWindow);
        art::fillPlainPlate (g, r, 1.0f, 10, 0.9f);
        g.setColour (juce::Colours::white.withAlpha (0.035f));
        // Seven lines each way. The level ones are 440 / 8 = 55 apart, the first 67 below the
        // window's top and the last 397 below it.
        for (int i = 1; i < 8; ++i)
        {
            g.fillRect (r.getX() + r.getWidth() * static_cast<float> (i) / 8, r.getY() + 12, 1.0f, 440.0f);
            g.fillRect (r.getX() + 12, r.getY() + 440.0f * static_cast<float> (i) / 8 + 12, r.getWidth() - 24, 1.0f);
        }
        juce::Path curve;
        // A made-up response of 141 points: a slope from y = 330 to 270 with a bump at t = 0.3.
        // There x = 168 and y = 330 - 208 - 18 = 104; a smaller y is higher up.
        for (int x = 0; x <= 560; x += 4)
        {
            const auto t = static_cast<float> (x) / 560.0f;
            const auto y = 330.0f - 260.0f * std::exp (-std::pow ((t - 0.3f) / 0.12f, 2.0f)) * 0.8f - 60.0f * t;
            // The first point has to open the path, since lineTo on an empty path would start from
            // 0, 0.
            x == 0 ? curve.startNewSubPath (r.getX() + 24 + static_cast<float> (x), r.getY() + y)
                   : curve.lineTo (r.getX() + 24 + static_cast<float> (x), r.getY() + y);
        }
        // The wide, faint stroke goes down first so that the thin solid one stays crisp on top and
        // the pair reads as a glow.
        g.setColour (palette::accent.withAlpha (0.25f));
        g.strokePath (curve, juce::PathStrokeType (6.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.setColour (palette::accent);
        g.strokePath (curve, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.setColour (palette::textDim);
        g.setFont (type::light (12));
        g.drawText ("Filter response", juce::Rectangle<float> (r.getX() + 24, r.getY() + 14, 200, 16).toNearestInt(), juce::Justification::centredLeft, false);
    }

    void paintPlate (juce::Graphics& g)
    {
        art::fillPlainPlate (g, { 648, 104, 608, 376 }, 1.0f, 8, 0.55f);
        g.setColour (palette::textBright);
        g.setFont (type::light (22));
        g.drawText ("Filter 1", 672, 118, 200, 28, juce::Justification::centredLeft, false);
        art::drawWordTabs (g, { 856, 118, 376, 30 }, { "SVF", "Ladder", "Comb", "Formant" }, 1, -1, 1.0f, {}, {},
                           [] (int i) { return i == 1 ? 1 : (i == 3 ? 0 : -1); }, -1);

        // Ties a text to a knob's place. The pointers refer to string literals, which last for the
        // whole program, so a copy stays valid.
        struct Caption
        {
            juce::Rectangle<int> knob;
            const char* value;
            const char* unit;
            const char* name;
        };
        // The texts are fixed and not read from the sliders: the first knob stands at 0.68 while
        // its caption says 1.82 kHz. A new value in the constructor needs a new text here.
        for (const auto& c : { Caption { knobs[0].getBounds(), "1.82", "kHz", "Cutoff" }, Caption { knobs[1].getBounds(), "34", "%", "Resonance" },
                               Caption { knobs[2].getBounds(), "+30", "%", "Env Depth" }, Caption { knobs[3].getBounds(), "0.8", "x", "Key Track" } })
        {
            // Value and unit go 6 units below the knob and the name 18 lower. For the first knob,
            // whose bottom is at 326, that is 332 and 350.
            const auto below = c.knob.toFloat().withY (static_cast<float> (c.knob.getBottom()) + 6).withHeight (18);
            type::drawLabelValue (g, c.value, c.unit, below, juce::Justification::centred, palette::textBright, palette::textDim, 15, 11);
            g.setColour (palette::textDim);
            g.setFont (type::light (12));
            g.drawText (c.name, below.translated (0, 18).toNearestInt(), juce::Justification::centred, false);
        }

        // A key is 132 wide at a step of 146, which leaves 14 between neighbours. The last three
        // flags differ from key to key, so one picture shows several key states side by side.
        for (int i = 0; i < 4; ++i)
            art::drawWordKey (g, { 672.0f + static_cast<float> (i) * 146.0f, 420, 132, 30 }, juce::StringArray { "Serial", "Parallel", "Split", "Bypass" }[i],
                              1.0f, i == 0, i == 2, i == 3);
        // Same rectangle as the third key, 672 + 2 * 146 = 964, so the line has to move along with
        // it.
        art::drawHoverLine (g, { 964, 420, 132, 30 }, 1.0f);
    }

    void paintSill (juce::Graphics& g, const frame::Layout& l)
    {
        art::drawWordTabs (g, design (l.voiceModeSelector).withSizeKeepingCentre (192, 28), { "Poly", "Mono", "Legato" }, 0, -1,
                           1.0f, {}, {}, {}, -1);
        type::drawLabelValue (g, "120", "ms", design (l.glideValue), juce::Justification::centredLeft, palette::textBright, palette::textDim, 13, 10);
        g.setColour (palette::textDim);
        g.setFont (type::light (11));
        g.drawText ("Glide", l.glideCaption, juce::Justification::centredLeft, false);

        for (int i = 0; i < 3; ++i)
        {
            // The macro knobs are entries 4 to 6 of the array. The label box reaches 20 past the
            // knob on both sides, 112 wide for a knob of 72, so the name has room.
            const auto k = knobs[(size_t) (4 + i)].getBounds();
            g.setColour (palette::text);
            g.setFont (type::regular (12));
            g.drawText ("Macro " + juce::String (i + 1), k.getX() - 20, k.getBottom() + 4, k.getWidth() + 40, 16, juce::Justification::centred, false);
        }
    }

    // Draws the 61 keys from 36 to 96. Without the two probed pictures it paints flat keys
    // straight into g and returns; otherwise it builds keys and light in an image, draws that, and
    // adds the names of the C keys.
    void paintKeyBed (juce::Graphics& g, const frame::Layout& l)
    {
        const auto p = art::pixelScale (g);
        // The 61 notes hold 36 white keys, and 36 * 28 = 1008 is the bed's width.
        const auto bed = l.keyBedArea.withX (136).withWidth (1008);
        // Finds x by counting the white keys below the note. For 61 there are 15, so the border
        // between 60 and 62 is at 15 * 28 = 420 from the keyboard's left edge, and the black key,
        // 16 wide, spans 412 to 428 across it.
        const auto keyRect = [&l] (int note)
        {
            int white = 0;
            for (int n = 36; n < note; ++n)
                white += isBlack (n) ? 0 : 1;
            const auto x = static_cast<float> (l.keyboard.getX()) + 28.0f * static_cast<float> (white);
            return isBlack (note) ? juce::Rectangle<float> (x - 8, static_cast<float> (l.keyboard.getY()), 16, 68)
                                  : juce::Rectangle<float> (x, static_cast<float> (l.keyboard.getY()), 28, 112);
        };
        // Three white notes and a black one, 70, so the pressed pictures and the glows of both
        // kinds come into use.
        const auto held = [] (int note) { return note == 60 || note == 64 || note == 67 || note == 70; };

        // Two names decide for the whole set: the other key pictures are not probed, and the
        // layered path below has no flat shapes for them.
        if (! (Store::instance().has ("key_white_cf_up") && Store::instance().has ("key_black_up")))
        {
            if (! art::drawNamed (g, "mouth_rail_dark", design (l.keyBedRail)))
            {
                g.setColour (palette::plainPlate.withMultipliedBrightness (0.55f));
                g.fillRect (l.keyBedRail);
                g.setColour (palette::seamDark);
                g.fillRect (design (l.keyBedRail).withSizeKeepingCentre (1004, 2));
            }
            // White keys first, as the black ones overlap them. The inset of 0.5 on both sides
            // leaves a gap of 1 between neighbours.
            for (int note = 36; note <= 96; ++note)
                if (! isBlack (note))
                {
                    g.setColour (held (note) ? juce::Colour (0xFFE1DBD1u) : juce::Colour (0xFFEFEAE2u));
                    g.fillRect (keyRect (note).reduced (0.5f, 0));
                }
            for (int note = 37; note <= 96; ++note)
                if (isBlack (note))
                {
                    g.setColour (juce::Colour (0xFF22262Du));
                    g.fillRoundedRectangle (keyRect (note), 2.0f);
                }
            return;
        }

        // Keys and their light go into a layer at device resolution, as the key bed keeps them.
        const auto origin = bed.getPosition().toFloat();
        // Sizes are rounded up so that a fractional scale cuts nothing off: at p = 1.1 the width
        // is 1108.8 and the image gets 1109 pixels. At p = 2 it is 2016 by 280.
        art::CachedLayer layer { juce::Image (juce::Image::RGB, (int) std::ceil (1008 * p), (int) std::ceil (140 * p), true, juce::SoftwareImageType()), 1008, 140, p };
        {
            // Scaling the context lets the keys be drawn in design units, and taking origin off
            // their rectangles makes them relative to the layer. The context is gone before
            // addLight works on the same image.
            juce::Graphics lg (layer.image);
            lg.addTransform (juce::AffineTransform::scale (p));
            lg.setColour (juce::Colour (0xFF0C0D10u));
            lg.fillAll();
            for (int note = 36; note <= 96; ++note)
                if (! isBlack (note))
                    art::drawNamed (lg, "key_white_" + whiteShape (note) + (held (note) ? "_down" : "_up"), keyRect (note) - origin);
        }
        // addLight is given device pixels, not design units. Rounding edge by edge makes
        // neighbours meet: at p = 1.1 an edge at 28 falls on pixel 31 both for the key that ends
        // there and for the one that starts there.
        const auto devicePixels = [p, origin] (juce::Rectangle<float> r)
        { return ((r - origin) * p).toNearestIntEdges(); };

        // The light of the white keys is added before the black keys are drawn, so those cover
        // what spills beneath them.
        for (int note = 36; note <= 96; ++note)
            if (! isBlack (note) && held (note))
                art::addLight (layer.image, "key_glow_white_" + whiteShape (note) + "_down", devicePixels (keyRect (note)), p, palette::accent, 0.9f * 2.6f);
        {
            juce::Graphics lg (layer.image);
            lg.addTransform (juce::AffineTransform::scale (p));
            for (int note = 37; note <= 96; ++note)
                if (isBlack (note))
                    art::drawNamed (lg, juce::String ("key_black") + (held (note) ? "_down" : "_up"), keyRect (note) - origin);
        }
        // The black key's light follows its picture, which would otherwise paint over it. The last
        // argument is 0.9 * 8 = 7.2, against 0.9 * 2.6 = 2.34 for the white keys.
        for (int note = 37; note <= 96; ++note)
            if (isBlack (note) && held (note))
                art::addLight (layer.image, "key_glow_black_down", devicePixels (keyRect (note)), p, palette::accent, 0.9f * 8.0f);
        // These are the notes that held accepts; change the two together, or lit tiles and pressed
        // keys will disagree. The tile is 64 wide around the key's centre and starts 14 above the
        // rail.
        for (const auto note : { 60, 64, 67, 70 })
        {
            const auto cx = keyRect (note).getCentreX();
            art::addLight (layer.image, "mouth_tile_lit", devicePixels ({ cx - 32, static_cast<float> (l.keyBedRail.getY()) - 14, 64, 48 }), p, palette::accent, 0.9f);
        }

        const juce::Graphics::ScopedSaveState saved (g);
        // setOrigin moves the origin relative to where it is now. The layer is drawn from the
        // bed's corner, and the negative call moves back so that the labels can use positions on
        // the face again.
        g.setOrigin (bed.getPosition());
        art::drawCached (g, layer);
        g.setOrigin (-bed.getPosition());
        g.setColour (palette::text.withAlpha (juce::uint8 (0xCC)));
        g.setFont (type::regular (11));
        // Octaves are numbered so that 60 is C4 (60 / 12 - 1) and 36 is C2. The top C, 96, gets no
        // name.
        for (const auto note : { 36, 48, 60, 72, 84 })
        {
            const auto k = keyRect (note);
            g.drawText ("C" + juce::String (note / 12 - 1), juce::Rectangle<float> (k.getX(), k.getBottom() - 24, k.getWidth(), 13).toNearestInt(),
                        juce::Justification::centred, false);
        }
    }

    void paintCheeks (juce::Graphics& g, const frame::Layout& l)
    {
        g.setColour (palette::textDim);
        g.setFont (type::light (11));
        g.drawText ("Computer keys", l.octaveCaption, juce::Justification::centredLeft, false);
        g.setColour (palette::textBright);
        g.setFont (type::regular (15));
        g.drawText (juce::String::fromUTF8 ("C3 \xe2\x80\x93 E4"), l.octaveCaption.translated (0, 22).withHeight (20), juce::Justification::centredLeft, false);
        art::drawWordKey (g, { 24, 792, 40, 28 }, juce::String::fromUTF8 ("\xe2\x80\xb9"), 1.0f, false, false, false);
        art::drawWordKey (g, { 72, 792, 40, 28 }, juce::String::fromUTF8 ("\xe2\x80\xba"), 1.0f, false, false, true);

        type::drawLabelValue (g, "-3.0", "dB", design (l.outValue), juce::Justification::centred, palette::textBright, palette::textDim, 13, 10);
        g.setColour (palette::textDim);
        g.setFont (type::light (11));
        g.drawText ("Out", l.outCaption, juce::Justification::centred, false);
        // Two level bars, 6 wide and 10 apart. The first loses 88 * 0.42 = 36.96 at the top and
        // then 1 on all sides, leaving about 49 of 88; the second is left with 42.
        for (int bar = 0; bar < 2; ++bar)
        {
            const juce::Rectangle<float> well (1226.0f + static_cast<float> (bar) * 10.0f, 748, 6, 88);
            art::fillBox (g, well, palette::seamDark, 2);
            art::fillBox (g, well.withTrimmedTop (88 * (bar == 0 ? 0.42f : 0.5f)).reduced (1), palette::accent.withAlpha (0.85f), 1.5f);
        }
    }

    // Declared before the controls, so the looks are destroyed after them. A control refers to its
    // look without owning it.
    pavra3::glass::GlassLookAndFeel glass;
    tesk::ui::TeskLookAndFeel tesk;
    juce::TextButton sync { "Sync" }, retrig { "Retrig" };
    juce::ComboBox oversample;
    juce::Slider spread, width, glide, out;
    std::array<juce::Slider, 7> knobs;
    juce::TextButton chordGlide { "CHORD GLIDE" }, cleanLegato { "Clean Legato" };
};

// The order of the locals matters: store and faces are in use before Face exists and stay so until
// the picture is taken. On return face goes first, then the two uses end.
juce::Image snapshot (Store& store, type::Faces& faces, const juce::String& artefactName)
{
    const Store::ScopedUse useStore (store);
    const type::Faces::ScopedUse useFaces (faces);
    Face face;
    // Painted off screen at scale 2, so 1280 by 860 design units become 2560 by 1720 pixels.
    // Probes in the tests are therefore at twice the design position.
    const auto image = face.createComponentSnapshot (face.getLocalBounds(), true, 2.0f);

    // Pixel-for-pixel details at 2x: the knobs and plates, and the key bed.
    tesk::test::writeArtefact (image, artefactName, { { "_detail_knobs", { 1300, 200, 1260, 760 } }, { "_detail_keys", { 0, 1400, 1280, 320 } } });
    return image;
}

TEST (EditorFace, DrawsWithTheArtAndWithoutIt)
{
    const juce::File bundleArt (TESK_BUNDLE_ART_DIR);
    Store withArt (Store::Source::folder (bundleArt));
    auto withFaces = facesFrom (bundleArt);
    const auto full = snapshot (withArt, withFaces, "face_with_art");

    // An empty source and a loader that leaves its block unfilled supply neither pictures nor
    // fonts, so the fallbacks are used.
    Store noArt { Store::Source {} };
    type::Faces noFaces ([] (juce::MemoryBlock&, const juce::String&) {});
    const auto plain = snapshot (noArt, noFaces, "face_without_art");

    // Sizes come first because the probes below are pixel positions that hold for this scale
    // alone.
    ASSERT_EQ (full.getWidth(), 2560);
    ASSERT_EQ (plain.getHeight(), 1720);

    // Without art: the flat chassis and its seams; the plates flat; the keys plain.
    EXPECT_EQ (plain.getPixelAt (20, 1200), palette::chassis);
    // Row 191 is the lower half of design row 95, the dark line of the seam at 96.
    EXPECT_EQ (plain.getPixelAt (20, 2 * 96 - 1), palette::seamDark);
    EXPECT_EQ (plain.getPixelAt (1800, 2 * 494), palette::seamDark) << "the sill groove";
    EXPECT_EQ (plain.getPixelAt (2 * 875, 2 * 12), palette::plainPlate) << "Save key";

    // With art: a chassis with light and depth, plates and keys from their pictures.
    EXPECT_NE (full.getPixelAt (20, 1200), palette::chassis);
    EXPECT_NE (full.getPixelAt (2 * 875, 2 * 12), palette::plainPlate);
    EXPECT_GT (full.getPixelAt (2 * 150, 2 * 820).getBrightness(), 0.6f) << "an ivory key";
}

TEST (EditorFace, DeletingAPictureMakesExactlyItsFallbackDraw)
{
    const juce::File drawn (TESK_DRAWN_ART_DIR);
    // Works on a copy, so the drawn folder keeps its picture for the render it is compared with.
    const auto copy = tesk::test::makeScratchFolder ("art-without-chassis");
    ASSERT_TRUE (drawn.copyDirectoryTo (copy));

    Store full (Store::Source::folder (drawn));
    auto fullFaces = facesFrom (drawn);
    const auto before = snapshot (full, fullFaces, "face_with_art_again");

    // The wildcard takes every file whose name begins with the picture's name; one left behind
    // could still serve as the chassis.
    for (const auto& file : copy.findChildFiles (juce::File::findFiles, false, "chassis_static*"))
        ASSERT_TRUE (file.deleteFile());

    // Created after the deletion, so this store cannot have picked up the picture earlier.
    Store partial (Store::Source::folder (copy));
    auto partialFaces = facesFrom (copy);
    const auto after = snapshot (partial, partialFaces, "face_without_chassis");

    EXPECT_EQ (after.getPixelAt (20, 1200), palette::chassis) << "the flat chassis";
    EXPECT_EQ (after.getPixelAt (1800, 2 * 494), palette::seamDark) << "and its sill groove";
    // Shows that the probe can tell the two cases apart: with the picture present, this pixel is
    // not the flat colour.
    EXPECT_NE (before.getPixelAt (20, 1200), palette::chassis);

    // Everything drawn from other pictures is unchanged: an ivory key, a black key, a plate's body.
    for (const auto& probe : { juce::Point<int> (2 * 150, 2 * 820), juce::Point<int> (2 * 164, 2 * 760), juce::Point<int> (2 * 874, 2 * 11) })
        EXPECT_EQ (after.getPixelAt (probe.x, probe.y), before.getPixelAt (probe.x, probe.y)) << probe.toString();
}

TEST (EditorArtFolder, BothDeliverablesHoldTheDrawnFolderWhereTheLocatorLooks)
{
    namespace detail = ArtLocator::detail;
    const juce::File drawn (TESK_DRAWN_ART_DIR);
    const juce::File bundleArt (TESK_BUNDLE_ART_DIR), standaloneArt (TESK_STANDALONE_ART_DIR);
    const auto expected = detail::listArtFilesIn (drawn);
    // Guards the comparisons below, as two empty lists would be equal too.
    ASSERT_GT (expected.size(), 60);

    for (const auto& folder : { bundleArt, standaloneArt })
    {
        EXPECT_EQ (detail::listArtFilesIn (folder), expected) << folder.getFullPathName();
        EXPECT_TRUE (detail::versionMatches (folder)) << folder.getFullPathName();
    }

    // The plug-in's library lies one folder below Contents; the application's beside Resources.
    const auto plugInLibrary = bundleArt.getParentDirectory().getParentDirectory().getChildFile ("x86_64-linux").getChildFile ("Tesk Synthesizer.so");
    const auto application = standaloneArt.getParentDirectory().getParentDirectory().getChildFile ("Tesk Synthesizer");
    EXPECT_EQ (detail::findArtFolder ({ plugInLibrary, {}, {} }).folder, bundleArt);
    EXPECT_EQ (detail::findArtFolder ({ application, {}, {} }).folder, standaloneArt);
    EXPECT_EQ (detail::findArtFolder ({ application, {}, {} }).origin, "beside the binary");
    // Here the first member stays empty and the library's path comes in the list instead; the same
    // folder has to be found.
    EXPECT_EQ (detail::findArtFolder ({ {}, { plugInLibrary.getFullPathName() }, {} }).folder, bundleArt) << "as a loaded bundle";

    // Our own largest picture fits the decoding limit; every picture decodes.
    Store store (Store::Source::folder (drawn));
    // 1280 * 3.6 = 4608, so the picture must come out at the full width for that scale and not be
    // reduced.
    EXPECT_EQ (store.decoded ("chassis_static", 3.6f).first.getWidth(), 4608);
    for (const auto& name : { "key_white_cf_up", "key_black_up", "mouth_rail_dark", "mouth_tile_lit", "plain28_left_up", "plain32_mid_down" })
        EXPECT_TRUE (store.has (name)) << name;
    EXPECT_FLOAT_EQ (store.contract ("plain28").margin, 3.0f);
    EXPECT_EQ (store.sizeOf ("plain32"), juce::Point<float> (34, 38));
}

TEST (EditorArtFolder, TheWordmarkIsAClean394By96Mark)
{
    const auto mark = juce::ImageFileFormat::loadFrom (TeskWordmark::tesk_wordmark_png, (size_t) TeskWordmark::tesk_wordmark_pngSize);
    // Asserted, not just expected, because the loops below run over these sizes.
    ASSERT_EQ (mark.getWidth(), 394);
    ASSERT_EQ (mark.getHeight(), 96);
    EXPECT_TRUE (mark.hasAlphaChannel());
    EXPECT_EQ (mark.getPixelAt (0, 0).getAlpha(), 0);

    // An alpha over 200 counts as opaque. Of 394 * 96 = 37824 pixels, more than 3782 and fewer
    // than 18912 must be: a blank mark fails the first limit, a filled background the second.
    int opaque = 0;
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 394; ++x)
            opaque += mark.getPixelAt (x, y).getAlpha() > 200 ? 1 : 0;
    EXPECT_GT (opaque, 394 * 96 / 10);
    EXPECT_LT (opaque, 394 * 96 / 2);
}
} // namespace
