#pragma once

#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "pavra3/SharedSettingsFile.h"
#include "pavra3/ui/TooltipCardWindow.h"

namespace pavra3::ui
{
// An editor's tooltip cards and its standard options. "Show tooltips" in any editor switches the
// cards of every editor in the process, through the shared settings file's listeners.
class TooltipHost : public detail::SharedSettingsFile::TooltipsListener
{
public:
    static constexpr int kRestDelayMs = 850;
    static constexpr int kHintsPerComputer = 3;

    explicit TooltipHost (juce::Component& parent);
    ~TooltipHost() override;

    void tooltipsChanged (bool enabled) override;

    void addOptionsSection (juce::PopupMenu& menu);
    void addShortcutsItem (juce::PopupMenu& menu, std::function<void()> showShortcutSheet);

    TooltipCardWindow& getCard() noexcept { return *card; }

private:
    juce::Component& parent;
    std::shared_ptr<detail::SharedSettingsFile> settings;
    std::unique_ptr<TooltipCardWindow> card;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TooltipHost)
    JUCE_DECLARE_NON_COPYABLE (TooltipHost)
};
} // namespace pavra3::ui
