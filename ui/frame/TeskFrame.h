#pragma once

#include "ui/art/Draw.h"
#include "ui/frame/ChassisSource.h"
#include "ui/frame/HeaderBar.h"
#include "ui/frame/KeyBed.h"
#include "ui/frame/MacroRow.h"
#include "ui/frame/OctaveCheek.h"
#include "ui/frame/OutCheek.h"
#include "ui/frame/PageRail.h"
#include "ui/frame/Sill.h"

class TeskAudioProcessor;

namespace tesk::ui
{
class TeskKeyboard;
}

namespace tesk::ui::frame
{
class PagePlate;

// The editor's one full-size child: it paints the chassis and places the header, rail, sill, macro
// row, key bed and cheeks from the design layout scaled to its width, and the page plate, glass
// window and Library view the editor lends it.
class TeskFrame : public juce::Component,
                  public chassis::ChassisSource
{
public:
    TeskFrame (TeskAudioProcessor& processor, TeskKeyboard& keyboard, juce::Component& tuningTag);
    ~TeskFrame() override;

    void resized() override;
    void paint (juce::Graphics& g) override;
    void paintChassis (juce::Graphics& g) override;

    // Places and shows or hides the glass window, the sill and macro row, the Library and the plate.
    void layoutPlate();
    void setLibraryOpen (bool open);
    bool isLibraryOpen() const noexcept { return libraryOpen; }
    float getScale() const noexcept { return scale; }

    // How often the chassis was rendered (a repaint at the same size and pixel scale renders none).
    int chassisRenders() const noexcept { return renders; }
    int railRepaints() const noexcept { return railDimChanges; }

    HeaderBar header;
    PageRail rail;
    Sill sill;
    MacroRow macroRow;
    KeyBed keyBed;
    OctaveCheek octaveCheek;
    OutCheek outCheek;

    // Lent by the editor, never owned.
    juce::Component* glassWindow = nullptr;
    PagePlate* plate = nullptr;
    juce::Component* library = nullptr;

private:
    juce::Rectangle<int> scaled (juce::Rectangle<int> designRect) const;
    void renderChassis (float pixelScale);
    void drawChassis (juce::Graphics& g);

    bool libraryOpen = false;
    bool grooveShown = true;
    float scale = 1.0f;
    art::CachedLayer chassisCache;
    int renders = 0;
    int railDimChanges = 0;
};
} // namespace tesk::ui::frame
