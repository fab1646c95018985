#pragma once

#include <gtest/gtest.h>

#include "processor/TeskAudioProcessor.h"
#include "tests/ui/frame/FrameFixture.h"
#include "ui/frame/Layout.h"

namespace tesk::test
{
// One page on a real processor, placed and shown in a design-sized holder as the frame would.
template <typename Page>
struct PageRig
{
    PageRig()
    {
        holder.setSize (ui::frame::kDesignWidth, ui::frame::kDesignHeight);
        holder.addChildComponent (page);
        page.setBounds (page.plateBounds (ui::frame::layout()));
        page.setVisible (true);
        page.pageShown();
    }

    float value (const char* id) const { return ui::parameterValue (processor.parameters, id); }

    ArtScope art { false };
    TeskAudioProcessor processor;
    juce::Component holder;
    Page page { processor };
};

// A page at the given bounds in a parent of the editor's size, shown, as the editor holds it,
// for tests that place the page themselves.
template <typename Page>
struct HeldPage
{
    explicit HeldPage (juce::Rectangle<int> bounds)
    {
        parent.setSize (ui::frame::kDesignWidth, ui::frame::kDesignHeight);
        parent.addAndMakeVisible (page);
        page.setBounds (bounds);
        page.setVisible (true);
    }

    juce::Component parent;
    TeskAudioProcessor processor;
    Page page { processor };
};

// Put first among a rig's bases: no drawn art from before the page is built.
struct WithoutArt
{
    const ArtScope art { false };
};
} // namespace tesk::test
