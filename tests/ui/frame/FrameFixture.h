#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "processor/TeskAudioProcessor.h"
#include "tests/ui/ArtFixtures.h"
#include "ui/TeskKeyboard.h"
#include "ui/TuningTag.h"
#include "ui/art/ArtLocatorSearch.h"
#include "ui/art/Store.h"
#include "ui/frame/TeskFrame.h"
#include "ui/type/Faces.h"

// An editor frame as the editor builds it (keyboard, tuning tag, frame) on a real processor, with
// either the drawn art and faces or none at all.
namespace tesk::test
{
// The art the process's store and faces come from while it lives.
class ArtScope
{
public:
    explicit ArtScope (bool withArt)
        : folder (withArt ? juce::File (TESK_BUNDLE_ART_DIR) : juce::File()),
          store (withArt ? ui::art::Store::Source::folder (folder) : ui::art::Store::Source {}),
          faces (withArt ? facesFrom (folder) : ui::type::Faces ([] (juce::MemoryBlock&, const juce::String&) {})),
          useStore (store),
          useFaces (faces)
    {
    }

    juce::File folder;
    ui::art::Store store;
    ui::type::Faces faces;
    ui::art::Store::ScopedUse useStore;
    ui::type::Faces::ScopedUse useFaces;
};

struct FrameRig
{
    explicit FrameRig (int width = 1280)
    {
        frame.setSize (width, juce::roundToInt (static_cast<float> (width) * 860.0f / 1280.0f));
    }

    TeskAudioProcessor processor;
    ui::TeskKeyboard keyboard { processor.keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard };
    ui::TuningTag tuningTag { processor };
    ui::frame::TeskFrame frame { processor, keyboard, tuningTag };
};
// Sets a parameter by its plain value, as the user would see it.
inline void set (TeskAudioProcessor& p, const juce::String& id, float plainValue)
{
    auto* parameter = p.parameters.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}
} // namespace tesk::test
