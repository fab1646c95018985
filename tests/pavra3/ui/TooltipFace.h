/*
 * Lays out a fixed 640 by 400 component whose controls the tooltip tests point at, press and
 * measure. The constructor sets the positions and tip texts, and tests compare against those
 * titles and bounds, so a change here can break them. Tips separate the title from the rest either
 * by a line break or by an em dash, which gives both forms a user.
 */
#pragma once

#include <cmath>

#include <juce_gui_basics/juce_gui_basics.h>

#include "pavra3/glass/GlassLookAndFeel.h"
#include "ui/frame/Palette.h"

namespace tesk::test
{
// A plain chassis-coloured face with a few tip-bearing controls and one large display, standing
// in for the editor.
class TooltipFace : public juce::Component
{
public:
    struct Display : public juce::Component, public juce::SettableTooltipClient
    {
        void paint (juce::Graphics& g) override
        {
            g.setColour (tesk::ui::frame::palette::panelDeep);
            g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);
            g.setColour (tesk::ui::frame::palette::accent.withAlpha (0.8f));
            juce::Path wave;
            const auto h = (float) getHeight();
            for (int x = 0; x <= getWidth(); x += 4)
            {
                // The wave swings 32% of the height about the middle: at 110 high it stays between
                // about 20 and 90.
                const auto y = h * 0.5f + std::sin ((float) x * 0.045f) * h * 0.32f;
                x == 0 ? wave.startNewSubPath (0.0f, y) : wave.lineTo ((float) x, y);
            }
            g.strokePath (wave, juce::PathStrokeType (1.6f));
        }
    };

    TooltipFace()
    {
        setSize (640, 400);

        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        knob.setRange (20.0, 20000.0);
        knob.setValue (1200.0, juce::dontSendNotification);
        // The title is followed by two sentences, because tests expect this card to have a body
        // and a detail line, and the detail to go once the tip has been seen.
        knob.setTooltip ("Cutoff\nWhere the filter starts to close. Higher settings sound brighter.");
        // Ends at y 222. The caption starts at 226, inside the 20 units below the knob that tests
        // treat as its drag track.
        knob.setBounds (90, 150, 72, 72);

        sync.setButtonText ("SYNC");
        sync.setClickingTogglesState (true);
        sync.setTooltip (juce::String::fromUTF8 ("SYNC \xe2\x80\x94 lock the rate to the host tempo. Off, it runs free."));
        sync.setBounds (220, 170, 90, 30);

        // Item ids count from 1, since JUCE keeps 0 for "nothing selected"; id 1 is Poly.
        mode.addItemList ({ "Poly", "Mono", "Legato" }, 1);
        mode.setSelectedId (1, juce::dontSendNotification);
        mode.setTooltip ("Voice mode\nHow the voices share the keys. Poly plays chords.");
        mode.setBounds (350, 170, 150, 30);

        caption.setText ("CUTOFF", juce::dontSendNotification);
        caption.setJustificationType (juce::Justification::centred);
        caption.setBounds (86, 226, 80, 20);

        display.setTooltip ("Scope\nThe sound as it leaves the output. Click to freeze it.");
        // Covers y 270 to 380, so the fixed points (200, 300) and (200, 320) used by tests fall
        // inside it.
        display.setBounds (40, 270, 560, 110);

        for (auto* c : std::initializer_list<juce::Component*> { &knob, &sync, &mode, &caption, &display })
        {
            c->setLookAndFeel (&glass);
            addAndMakeVisible (c);
        }
    }

    // Detaches the controls while the look-and-feel is still alive, so none refers to it during
    // teardown.
    ~TooltipFace() override
    {
        for (auto* c : std::initializer_list<juce::Component*> { &knob, &sync, &mode, &caption, &display })
            c->setLookAndFeel (nullptr);
    }

    void paint (juce::Graphics& g) override
    {
        namespace palette = tesk::ui::frame::palette;
        // Tests expect the card's tint to take its hue from this fill.
        g.fillAll (palette::chassis);
        g.setColour (palette::seamLight);
        g.drawHorizontalLine (120, 24.0f, (float) getWidth() - 24.0f);
        g.setColour (palette::textDim);
        g.setFont (juce::Font (13.0f, juce::Font::bold));
        g.drawText ("FILTER", 40, 100, 200, 16, juce::Justification::left);
    }

    // Declared before the controls, so it is built before them and destroyed after them.
    pavra3::glass::GlassLookAndFeel glass;
    juce::Slider knob;
    juce::TextButton sync;
    juce::ComboBox mode;
    juce::Label caption;
    Display display;
};
} // namespace tesk::test
