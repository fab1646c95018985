#pragma once

#include <cstdlib>
#include <memory>

#include "pavra3/SharedSettingsFile.h"
#include "processor/TeskAudioProcessor.h"
#include "tests/ui/frame/FrameFixture.h"
#include "ui/shell/TeskAudioProcessorEditor.h"

namespace tesk::test
{
// The window size every editor of the process comes up at next.
inline bool storeEditorSize (int width, int height)
{
    juce::NamedValueSet values;
    values.set ("editor.Tesk.width", width);
    values.set ("editor.Tesk.height", height);
    return pavra3::ui::detail::SharedSettingsFile::getShared()->setValues (values);
}

// Editors made while it lives ask no update service.
struct NoUpdateCheck
{
    NoUpdateCheck() { ::setenv ("MORVANE_NO_UPDATE_CHECK", "1", 1); }
    ~NoUpdateCheck() { ::unsetenv ("MORVANE_NO_UPDATE_CHECK"); }
};

// A processor and its designed editor, as a host holds them: the processor outlives the editor.
// The size last used is the base size unless a test asks for another.
struct EditorRig
{
    explicit EditorRig (int storedWidth = 1280, int storedHeight = 860) : stored (storeEditorSize (storedWidth, storedHeight)) {}

    NoUpdateCheck noUpdateCheck;
    bool stored;
    TeskAudioProcessor processor;
    std::unique_ptr<TeskAudioProcessorEditor> editor { std::make_unique<TeskAudioProcessorEditor> (processor) };

    TeskAudioProcessorEditor& operator*() { return *editor; }
    TeskAudioProcessorEditor* operator->() { return editor.get(); }
};

// A key as the window system delivers it, with its text character.
inline juce::KeyPress keyOf (int code, juce::juce_wchar text = 0, juce::ModifierKeys mods = {})
{
    return juce::KeyPress (code, mods, text != 0 ? text : static_cast<juce::juce_wchar> (code));
}
} // namespace tesk::test
