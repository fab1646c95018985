/*
 * Connects one editor's card window to the settings shared by the process. The constructor sets
 * the card up from the stored switch and hint count and then joins the listeners, through which a
 * switch made in one editor reaches the others. Menu actions run after the menu was built, when
 * the editor may be gone, so they hold weak references and check them first.
 */
#include "pavra3/ui/TooltipHost.h"

namespace pavra3::ui
{
namespace
{
const juce::String showTooltipsKey ("showTooltips");
const juce::String checkForUpdatesKey ("checkForUpdates");
const juce::String hintCountKey ("tooltipsOffHintShown");
} // namespace

TooltipHost::TooltipHost (juce::Component& parentComponent)
    : parent (parentComponent),
      settings (detail::SharedSettingsFile::getShared()),
      card (std::make_unique<TooltipCardWindow> (&parent, kRestDelayMs))
{
    settings->reload();
    card->setTipsEnabled (settings->getBool (showTooltipsKey));
    // With a stored count of 1, two hints remain; a count above 3 gives 0.
    card->setHintsLeft (juce::jmax (kHintsPerComputer - settings->tooltipsOffHintCount(), 0));

    // Counted when the card is built, so a hint that is never drawn still counts.
    card->onHintShown = [file = settings]
    { file->setValue (hintCountKey, file->tooltipsOffHintCount() + 1); };

    // Joined last, because tooltipsChanged needs the card.
    settings->tooltipsListeners.add (this);
}

TooltipHost::~TooltipHost()
{
    // Left first, so that no switch arrives after the card is gone.
    settings->tooltipsListeners.remove (this);
    card.reset();
    settings.reset();
}

void TooltipHost::tooltipsChanged (bool enabled)
{
    card->setTipsEnabled (enabled);
}

void TooltipHost::addOptionsSection (juce::PopupMenu& menu)
{
    const juce::Component::SafePointer<juce::Component> editor (&parent);
    const juce::WeakReference<TooltipHost> host (this);

    menu.addSectionHeader ("OPTIONS");

    menu.addItem ("Show tooltips", true, card->tipsEnabled(), [editor, host]
    {
        if (editor == nullptr || host == nullptr)
            return;

        // Read at the click and not when the menu was built, so a switch made meanwhile is taken
        // into account.
        const auto flipped = ! host->card->tipsEnabled();
        host->card->setTipsEnabled (flipped);
        // This copy of the shared pointer keeps the settings alive while the listeners run. The
        // call reaches this host too, whose card already has the value and ignores it.
        auto file = host->settings;
        file->setValue (showTooltipsKey, flipped);
        file->tooltipsListeners.call ([flipped] (auto& listener) { listener.tooltipsChanged (flipped); });
    });

    const auto checking = settings->getBool (checkForUpdatesKey);
    // Stores the opposite of the tick the menu showed, whatever the setting is at the click.
    menu.addItem ("Check for updates", true, checking, [editor, host, checking]
    {
        if (editor != nullptr && host != nullptr)
            host->settings->setValue (checkForUpdatesKey, ! checking);
    });
}

void TooltipHost::addShortcutsItem (juce::PopupMenu& menu, std::function<void()> showShortcutSheet)
{
    const juce::Component::SafePointer<juce::Component> editor (&parent);
    menu.addItem (juce::String::fromUTF8 ("Keyboard shortcuts\xe2\x80\xa6"), true, false,
                  [editor, show = std::move (showShortcutSheet)]
                  {
                      // An empty function makes the item do nothing.
                      if (editor != nullptr && show)
                          show();
                  });
}
} // namespace pavra3::ui
