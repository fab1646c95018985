#include <gtest/gtest.h>

#include "processor/TeskAudioProcessor.h"
#include "tests/ui/ArtFixtures.h"
#include "ui/art/ArtLocatorSearch.h"
#include "ui/frame/Palette.h"
#include "ui/obj/Format.h"
#include "ui/obj/PlainValueEntry.h"
#include "ui/obj/ValueText.h"
#include "ui/type/Faces.h"

// Value texts and a plain entry in their states, drawn with the editor's faces on the plate.
namespace
{
namespace format = tesk::ui::format;
namespace palette = tesk::ui::frame::palette;
using tesk::ui::obj::ValueText;

class Board : public juce::Component
{
public:
    explicit Board (TeskAudioProcessor& processor)
    {
        auto* undo = &processor.getGuardedUndo();
        auto& p = processor.parameters;
        cutoff = std::make_unique<ValueText> (*p.getParameter ("flt1Cutoff"), undo);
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
    tesk::ui::type::Faces faces ([bundleArt] (juce::MemoryBlock& block, const juce::String& name)
                                 {
                                     static ArtLocator::detail::LoadNotices notices;
                                     ArtLocator::detail::loadArtFileFrom (block, bundleArt, name, notices);
                                 });
    const tesk::ui::type::Faces::ScopedUse useFaces (faces);

    TeskAudioProcessor processor;
    Board board (processor);
    const auto image = board.createComponentSnapshot (board.getLocalBounds(), true, 2.0f);
    tesk::test::writeArtefact (image, "value_texts");

    EXPECT_GT (board.cutoff->textWidth, 20.0f);
    EXPECT_NEAR (board.cutoff->textX, std::round (80.0f - board.cutoff->textWidth / 2.0f), 0.5f) << "centred";
    EXPECT_EQ (board.tilt->textX, 0.0f) << "left";
    EXPECT_TRUE (board.refused->isInvalid());
    EXPECT_TRUE (board.typing->isTyping());
}
} // namespace
