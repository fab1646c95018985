#include <gtest/gtest.h>

#include "tests/support/PointerEvents.h"
#include "tests/ui/ArtFixtures.h"
#include "tests/ui/frame/FrameFixture.h"
#include "tests/ui/shell/EditorFixture.h"

// The editor as it opens: on the Play page, its lens alive under a chord played through the
// processor, its macro knobs turning their parameters. Pictures of it silent and playing.
namespace
{
using tesk::test::ArtScope;
using tesk::test::EditorRig;
using tesk::ui::glass::GlassPage;

// Blocks through the processor's own callback, the editor stepping a frame after each as the
// display would; at 48 kHz a 512-sample block is 10.7 ms.
void play (EditorRig& rig, int blocks)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        rig.processor.processBlock (buffer, midi);
        rig->advanceFrame (10.7f);
    }
}

juce::Image lensArea (const juce::Image& face)
{
    return face.getClippedImage ({ 376, 144, 528, 528 });
}

int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int n = 0;
    for (int y = 0; y < a.getHeight(); y += 2)
        for (int x = 0; x < a.getWidth(); x += 2)
            n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return n;
}

TEST (PlayPageFace, ALiveLensUnderAHeldChordAndMacrosThatTurn)
{
    const ArtScope art (true);
    EditorRig rig;
    auto& e = *rig;
    ASSERT_EQ (e.getCurrentPage(), 0);
    auto* page = dynamic_cast<GlassPage*> (e.getPage (0));
    ASSERT_NE (page, nullptr);
    EXPECT_EQ (page->getLens().getBounds(), juce::Rectangle<int> (376, 48, 528, 528));

    rig.processor.prepareToPlay (48000.0, 512);
    play (rig, 8);
    const auto silent = e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);
    EXPECT_TRUE (page->getLens().getLabel().isEmpty());

    for (const auto note : { 48, 60, 64, 67, 71 })
        rig.processor.keyboardState.noteOn (1, note, 0.8f);
    play (rig, 60);
    const auto playing = e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);

    tesk::test::writeArtefact (silent, "play_silent");
    tesk::test::writeArtefact (playing, "play_chord", { { "_lens", { 376, 144, 528, 528 } } });

    const auto& lens = page->getLens();
    EXPECT_EQ (lens.getLabel(), "Cmaj7");
    EXPECT_GT (lens.getBrightness(), 0.8f);
    EXPECT_EQ (lens.lastTrace().period, 367) << "two periods of the C under the chord";
    EXPECT_GT (differingPixels (lensArea (silent), lensArea (playing)), 2000);
    // Outside the lens the page is the same picture, but for the lit macro rings.
    EXPECT_EQ (silent.getPixelAt (640, 100), playing.getPixelAt (640, 100));

    // A drag up the first macro's knob turns "macro1" and nothing else.
    auto& slider = page->getKnob (0).slider;
    auto* macro1 = rig.processor.parameters.getRawParameterValue ("macro1");
    auto* macro2 = rig.processor.parameters.getRawParameterValue ("macro2");
    const auto before1 = macro1->load(), before2 = macro2->load();
    const auto centre = slider.getLocalBounds().getCentre().toFloat();
    tesk::test::drag (slider, centre, { centre.translated (0, -20), centre.translated (0, -60) });
    EXPECT_GT (macro1->load(), before1 + 0.1f);
    EXPECT_EQ (macro2->load(), before2);

    // Another page: the glass window's own lens takes over, stepped by the editor's frames.
    e.showPage (3);
    play (rig, 30);
    const auto filter = e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);
    tesk::test::writeArtefact (filter, "filter_page_glass");
    auto& windowLens = e.getGlassWindow()->getLens();
    EXPECT_TRUE (windowLens.isVisible() && e.getGlassWindow()->isVisible());
    EXPECT_EQ (windowLens.getLabel(), "Cmaj7");
    EXPECT_EQ (e.getLocalArea (&windowLens, windowLens.getLocalBounds()), juce::Rectangle<int> (64, 144, 528, 528));

    for (const auto note : { 48, 60, 64, 67, 71 })
        rig.processor.keyboardState.noteOff (1, note, 0.0f);
}
} // namespace
