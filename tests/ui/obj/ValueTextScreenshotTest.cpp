/*
 * Draws value fields into images, writes them out as artefacts to look at, and checks their layout
 * and pixels. The first test shows a Board of six fields in different states and reads back where
 * the text was placed. The second opens a whole editor at three widths, finds three knobs with
 * knobFor, types into each value field and compares the ink in a snapshot with the same text drawn
 * separately. It then commits a bad entry and looks for the refused state.
 */
#include <gtest/gtest.h>

#include "processor/TeskAudioProcessor.h"
#include "tests/ui/ArtFixtures.h"
#include "tests/ui/shell/EditorFixture.h"
#include "ui/art/ArtLocatorSearch.h"
#include "ui/frame/Palette.h"
#include "ui/obj/Format.h"
#include "ui/obj/KnobA.h"
#include "ui/obj/PlainValueEntry.h"
#include "ui/obj/ValueText.h"
#include "ui/type/Faces.h"

// Value texts and a plain entry in their states, drawn with the editor's faces on the plate.
namespace
{
namespace format = tesk::ui::format;
namespace palette = tesk::ui::frame::palette;
using tesk::ui::obj::ValueText;

// The board owns its fields, while the processor is borrowed and must outlive it, since the fields
// hold references to its parameters and undo.
class Board : public juce::Component
{
public:
    explicit Board (TeskAudioProcessor& processor)
    {
        auto* undo = &processor.getGuardedUndo();
        auto& p = processor.parameters;
        cutoff = std::make_unique<ValueText> (*p.getParameter ("flt1Cutoff"), undo);
        // Each formatter turns the plain value into the text to show. The field named plain gets
        // none, so the board also covers a ValueText left as constructed.
        cutoff->shown = [] (float v) { return format::frequency (v); };
        glide = std::make_unique<ValueText> (*p.getParameter ("glideTime"), undo);
        glide->shown = [] (float v) { return format::duration (v); };
        glide->big = true;
        glide->valueSize = 28.0f;
        glide->unitSize = 13.0f;
        tilt = std::make_unique<ValueText> (*p.getParameter ("eqTilt"), undo);
        tilt->shown = [] (float v) { return format::tilt (v); };
        tilt->justification = juce::Justification::left;
        plain = std::make_unique<ValueText> (*p.getParameter ("drvOutGain"), undo);
        typing = std::make_unique<ValueText> (*p.getParameter ("dlyTimeL"), undo);
        refused = std::make_unique<tesk::ui::PlainValueEntry> (*p.getParameter ("revDecay"), "Decay", undo);

        // setValueNotifyingHost takes a normalised 0 to 1 value, so each plain value, such as 0.18
        // for the glide, goes through the parameter's own conversion first.
        p.getParameter ("glideTime")->setValueNotifyingHost (p.getParameter ("glideTime")->convertTo0to1 (0.18f));
        p.getParameter ("eqTilt")->setValueNotifyingHost (p.getParameter ("eqTilt")->convertTo0to1 (-0.3f));
        p.getParameter ("drvOutGain")->setValueNotifyingHost (p.getParameter ("drvOutGain")->convertTo0to1 (-1.5f));

        setSize (400, 220);
        place (*cutoff, { 20, 20, 160, 24 });
        place (*glide, { 200, 12, 180, 40 });
        place (*tilt, { 20, 70, 160, 24 });
        place (*plain, { 200, 70, 160, 24 });
        place (*typing, { 20, 120, 160, 24 });
        place (*refused, { 200, 120, 160, 24 });

        // Typing begins once the fields have their bounds. One field is left open with uncommitted
        // text, and the other commits a word that is no number, so the snapshot catches an edit in
        // progress beside a refused one.
        typing->beginTyping();
        typing->getTextEditor().setText ("250ms", false);
        refused->beginTyping();
        refused->getTextEditor().setText ("loud", false);
        refused->commitTyped();
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (palette::chassis);
        g.setColour (palette::plateShade);
        g.fillRoundedRectangle (getLocalBounds().toFloat().reduced (6.0f), 8.0f);
    }

    std::unique_ptr<ValueText> cutoff, glide, tilt, plain, typing;
    std::unique_ptr<tesk::ui::PlainValueEntry> refused;

private:
    void place (juce::Component& c, juce::Rectangle<int> r)
    {
        addAndMakeVisible (c);
        c.setBounds (r);
    }
};

TEST (ValueTextLook, ShowsNumberAndUnitInTheirSizesAndStates)
{
    const juce::File bundleArt (TESK_BUNDLE_ART_DIR);
    // The loader keeps its own copy of the folder, so it does not depend on the local variable.
    // The notices are static and so shared by all calls of the loader.
    tesk::ui::type::Faces faces ([bundleArt] (juce::MemoryBlock& block, const juce::String& name)
                                 {
                                     static ArtLocator::detail::LoadNotices notices;
                                     ArtLocator::detail::loadArtFileFrom (block, bundleArt, name, notices);
                                 });
    // In force before the board is built and until the test ends, so the texts are measured and
    // drawn with these faces.
    const tesk::ui::type::Faces::ScopedUse useFaces (faces);

    TeskAudioProcessor processor;
    Board board (processor);
    const auto image = board.createComponentSnapshot (board.getLocalBounds(), true, 2.0f);
    tesk::test::writeArtefact (image, "value_texts");

    EXPECT_GT (board.cutoff->textWidth, 20.0f);
    // The field is 160 px wide, so its centre is 80, and the start is rounded to a whole pixel: a
    // text 51 px wide gives 80 - 25.5 = 54.5, which rounds to 55.
    EXPECT_NEAR (board.cutoff->textX, std::round (80.0f - board.cutoff->textWidth / 2.0f), 0.5f) << "centred";
    EXPECT_EQ (board.tilt->textX, 0.0f) << "left";
    EXPECT_TRUE (board.refused->isInvalid());
    EXPECT_TRUE (board.typing->isTyping());
}

// Searches depth first and returns the first knob whose paramId matches, or nullptr when there is
// none. The root itself is not tested, and the pointer stays owned by the component tree.
tesk::ui::obj::KnobA* knobFor (juce::Component& root, const juce::String& id)
{
    for (auto* child : root.getChildren())
    {
        if (auto* knob = dynamic_cast<tesk::ui::obj::KnobA*> (child); knob != nullptr && knob->getSpec().paramId == id)
            return knob;
        if (auto* found = knobFor (*child, id))
            return found;
    }
    return nullptr;
}

// The box around the pixels brighter than the field's fill.
juce::Rectangle<int> inkBounds (const juce::Image& image)
{
    // Stays empty when no pixel passes the threshold, which callers must check. Bright pixels at
    // (3, 4) and (10, 6) alone would give a box at (3, 4), 8 wide and 3 high.
    juce::Rectangle<int> ink;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.55f)
                ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });
    return ink;
}

TEST (ValueTextLook, TheTypedFieldShowsItsWholeTextAtEveryEditorSize)
{
    const tesk::test::ArtScope art (true);
    tesk::test::EditorRig rig;
    auto& e = *rig;
    tesk::test::set (rig.processor, "glideTime", 0.18f);
    tesk::test::set (rig.processor, "flt1Reso", 0.35f);
    tesk::test::set (rig.processor, "flt1Cutoff", 12500.0f);
    e.showPage (static_cast<int> (tesk::ui::frame::PageId::Filter));

    // From the base size to the others and back: the field follows each new scale.
    for (const auto width : { 1120, 1920, 1280 })
    {
        // Multiplying before dividing keeps the 1280 by 860 proportion in integers: 1920 gives
        // 1290, and 1120 gives 752 after dropping the half.
        e.setSize (width, width * 860 / 1280);
        const auto s = static_cast<float> (width) / 1280.0f;
        for (const auto* id : { "glideTime", "flt1Reso", "flt1Cutoff" })
        {
            SCOPED_TRACE (juce::String (id) + " at " + juce::String (width));
            auto* knob = knobFor (e, id);
            ASSERT_NE (knob, nullptr);
            // A hidden ancestor would keep the field out of the snapshot, so the whole chain up to
            // the editor is checked first. The walk ends because knobFor found the knob beneath e.
            for (juce::Component* c = knob; c != &e; c = c->getParentComponent())
                ASSERT_TRUE (c->isVisible()) << c->getName();
            auto& field = knob->valueText;
            field.beginTyping();
            ASSERT_TRUE (field.isTyping());
            const auto text = field.getTextEditor().getText();

            // Snapshotting the editor over the field's area includes what lies behind the field.
            // At scale 1 the image's origin is the field's corner, so ink can be compared directly
            // with the text editor's bounds.
            const auto box = e.getLocalArea (&field, field.getLocalBounds());
            const auto shot = e.createComponentSnapshot (box, true, 1.0f);
            tesk::test::writeArtefact (e.createComponentSnapshot (box.expanded (box.getHeight() * 2), true, 3.0f),
                                       juce::String ("value_typed_") + id + "_" + juce::String (width));

            // The glyphs stand clear of the field's edges, as tall as the scale's font draws them.
            const auto ink = inkBounds (shot);
            ASSERT_FALSE (ink.isEmpty()) << text;
            const auto inner = field.getTextEditor().getBounds().reduced (1, 0);
            EXPECT_TRUE (inner.contains (ink)) << text << ": ink " << ink.toString() << " in " << inner.toString();
            // Together these require at least one row without ink at the top and one at the
            // bottom, so clipped glyphs would fail.
            EXPECT_GT (ink.getY(), 0);
            EXPECT_LT (ink.getBottom(), shot.getHeight());

            // Much larger than the field and with the baseline two field heights down, so the
            // reference text has room to be drawn uncut.
            juce::Image reference (juce::Image::ARGB, box.getWidth() * 2, box.getHeight() * 3, true);
            {
                juce::Graphics g (reference);
                g.setColour (juce::Colours::white);
                // The size follows the editor's scale, 19.5 at a width of 1920, but is capped at
                // the height of the text editor.
                g.setFont (tesk::ui::type::regular (std::min (13.0f * s, static_cast<float> (field.getTextEditor().getHeight()))));
                g.drawSingleLineText (text, 4, box.getHeight() * 2);
            }
            const auto drawn = inkBounds (reference);
            EXPECT_NEAR (ink.getHeight(), drawn.getHeight(), 1) << text;
            EXPECT_NEAR (ink.getWidth(), drawn.getWidth(), 2) << text;

            // A refused entry shows as the plain entry does: the red outline and the mark.
            field.getTextEditor().setText ("abc", true);
            EXPECT_FALSE (field.commitTyped());
            ASSERT_TRUE (field.isInvalid());
            const auto refused = e.createComponentSnapshot (box, true, 1.0f);
            tesk::test::writeArtefact (e.createComponentSnapshot (box.expanded (box.getHeight() * 2), true, 3.0f),
                                       juce::String ("value_refused_") + id + "_" + juce::String (width));
            int red = 0;
            for (int y = 0; y < refused.getHeight(); ++y)
                for (int x = 0; x < refused.getWidth(); ++x)
                {
                    const auto c = refused.getPixelAt (x, y);
                    // Red must be strong and lead both other channels by more than 60: (200, 60,
                    // 60) counts, (200, 150, 60) does not.
                    red += c.getRed() > 180 && c.getRed() > c.getGreen() + 60 && c.getRed() > c.getBlue() + 60 ? 1 : 0;
                }
            EXPECT_GT (red, box.getWidth()) << "the outline";
            EXPECT_LE (field.getTextEditor().getRight(), box.getWidth() - juce::roundToInt (12.0f * s)) << "room for the mark";
            field.cancelTyping();
        }
    }
}
} // namespace
