#include <gtest/gtest.h>

#include "processor/TeskAudioProcessor.h"
#include "ui/pages/PlaceOnPlate.h"
#include "ui/pages/DrivePage.h"
#include "ui/pages/EffectsPage.h"
#include "ui/pages/FilterPage.h"

// Where a page's widgets land: design rectangles scaled with the frame, relative to the page's own
// plate, every edge rounded on its own.
namespace
{
namespace pages = tesk::ui::pages;

TEST (PlaceOnPlate, ScalesRelativeToThePlateAndKeepsTinyWidgetsVisible)
{
    TeskAudioProcessor processor;
    juce::Component frame;
    pages::FilterPage filter (processor);
    pages::EffectsPage effects (processor);
    frame.addChildComponent (filter);
    frame.addChildComponent (effects);
    juce::Component a, b;
    filter.addChildComponent (a);
    effects.addChildComponent (b);

    EXPECT_EQ (filter.plateBounds (tesk::ui::frame::layout()), juce::Rectangle<int> (640, 96, 624, 396));

    struct Case
    {
        int frameWidth;
        juce::Rectangle<int> design, onFilter, onEffects;
    };
    const Case cases[] {
        { 1280, { 700, 150, 80, 40 }, { 60, 54, 80, 40 }, { 60, 54, 80, 40 } },
        // 1.5: 700 -> 1050 less 960, 150 -> 225 less 144; the right edge 1170 less the left 1050.
        { 1920, { 700, 150, 80, 40 }, { 90, 81, 120, 60 }, { 90, 81, 120, 60 } },
        // Below half scale a 1 px design width rounds to nothing: it stays 1 px.
        { 600, { 701, 151, 1, 1 }, { 29, 26, 1, 1 }, { 29, 26, 1, 1 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.frameWidth);
        frame.setSize (c.frameWidth, 600);
        EXPECT_FLOAT_EQ (pages::pageScale (filter), static_cast<float> (c.frameWidth) / 1280.0f);
        pages::placeOnPlate (a, c.design);
        pages::placeOnPlate (b, c.design);
        EXPECT_EQ (a.getBounds(), c.onFilter);
        EXPECT_EQ (b.getBounds(), c.onEffects);
    }

    // A widget on no page is left where it is.
    juce::Component loose;
    loose.setBounds (1, 2, 3, 4);
    pages::placeOnPlate (loose, { 700, 150, 80, 40 });
    EXPECT_EQ (loose.getBounds(), juce::Rectangle<int> (1, 2, 3, 4));
}

TEST (EditingPage, StartsHiddenNamedAndLettingClicksThroughToItsWidgets)
{
    TeskAudioProcessor processor;
    const pages::DrivePage drive (processor);
    const pages::EffectsPage effects (processor);
    EXPECT_FALSE (drive.isVisible());
    EXPECT_EQ (drive.getTitle(), "Drive");
    bool self = true, children = false;
    drive.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_TRUE (children);
    EXPECT_FALSE (drive.hidesSill());
    EXPECT_TRUE (effects.hidesSill());
    EXPECT_FALSE (effects.hidesGlassWindow());
}
} // namespace
