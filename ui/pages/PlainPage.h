#pragma once

#include "ui/frame/PagePlate.h"

class TeskAudioProcessor;

namespace tesk::ui::pages
{
// A page with its name and the page base's answers and nothing on it yet: what every page starts
// as until its controls are built.
class PlainPage : public frame::PagePlate
{
public:
    PlainPage (TeskAudioProcessor& processorToUse, const juce::String& title) : processor (processorToUse)
    {
        setVisible (false);
        setTitle (title);
        setInterceptsMouseClicks (false, true);
    }

    void pageShown() override {}
    bool tick (float) override { return false; }
    void finishAnimations() override {}
    void setKnobsLit (bool lit) override { knobsLit = lit; }

    bool knobsLit = true;

protected:
    TeskAudioProcessor& processor;
};

class OutputPage : public PlainPage
{
public:
    explicit OutputPage (TeskAudioProcessor& p) : PlainPage (p, "Output") {}
};

class VoicePage : public PlainPage
{
public:
    explicit VoicePage (TeskAudioProcessor& p) : PlainPage (p, "Voice") {}
};
} // namespace tesk::ui::pages
