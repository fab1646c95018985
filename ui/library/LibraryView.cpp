#include "ui/library/LibraryView.h"

#include "ui/frame/Palette.h"
#include "ui/type/Faces.h"

namespace tesk::ui::library
{
namespace palette = frame::palette;

LibraryView::LibraryView (TeskAudioProcessor& processorToUse) : processor (processorToUse)
{
    setTitle ("Library");
    setWantsKeyboardFocus (true);
}

LibraryView::~LibraryView() = default;

void LibraryView::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    const auto s = b.getWidth() / 1280.0f;

    g.setColour (palette::plateShade.withAlpha (0.96f));
    g.fillRect (b);
    g.setColour (palette::seamLight);
    g.drawRect (b.reduced (24.0f * s), 1.0f);

    g.setColour (palette::textBright);
    g.setFont (type::regular (22.0f * s));
    g.drawText ("Library", b.reduced (48.0f * s).removeFromTop (40.0f * s), juce::Justification::centredLeft);
}

void LibraryView::open()
{
    ++timesOpened;
    if (isShowing())
        grabKeyboardFocus();
}

void LibraryView::addExpansion (const juce::StringArray& files)
{
    handedFiles.addArray (files);
}

void LibraryView::chooseExpansion() {}

void LibraryView::focusSaveName()
{
    if (isShowing())
        grabKeyboardFocus();
}

void LibraryView::loadRow (int) {}
} // namespace tesk::ui::library
