/*
 * Turns the shared update checker's state into a header button. start() acquires the checker and
 * registers as its listener; after that, change messages and start() itself lead to refresh(),
 * which sets text and visibility. A click builds a menu from the checker's state, and ignoring a
 * version there stores a setting and refreshes again.
 */
#include "ui/shell/UpdateNotice.h"

namespace tesk::ui
{
UpdateNotice::UpdateNotice() : frame::HeaderKey ("Update", frame::HeaderKey::word)
{
    setVisible (false);
    onClick = [this] { showMenu(); };
}

UpdateNotice::~UpdateNotice()
{
    if (checker != nullptr)
        checker->removeChangeListener (this);
}

void UpdateNotice::start()
{
    // Guards the registration, so a repeated start() keeps the same checker and adds no second
    // listener, yet still configures and refreshes.
    if (checker == nullptr)
    {
        checker = morvane::updates::Checker::getShared();
        if (checker == nullptr)
            return;
        checker->addChangeListener (this);
    }

    // Every editor configures the one checker alike; it asks at most daily.
    checker->configure (kProductId, kVersion, morvane::updates::Checker::kDefaultEndpoint);
    checker->loadCachedState();
    checker->startIfDue();
    refresh();
}

void UpdateNotice::refresh()
{
    const auto shown = checker != nullptr && checker->isUpdateAvailable() && ! checker->isDismissed();

    if (shown)
    {
        const auto latest = checker->getState().latest;
        setButtonText ("Update " + latest);
        setTooltip (juce::String ("Tesk ") + latest + " is available (this is " + kVersion + ").");
    }

    setVisible (shown);
}

void UpdateNotice::showMenu()
{
    if (checker == nullptr)
        return;

    const auto state = checker->getState();
    juce::PopupMenu menu;
    menu.addSectionHeader ("Tesk " + state.latest + " is available");
    menu.addItem ("Open the release page", state.page.isNotEmpty(), false, [page = state.page] { juce::URL (page).launchInDefaultBrowser(); });
    menu.addItem ("Download it", state.download.isNotEmpty(), false,
                  [download = state.download] { juce::URL (download).launchInDefaultBrowser(); });
    menu.addSeparator();

    // The menu is asynchronous and this button may be deleted while it is open, so the ignore
    // action goes through a SafePointer. The link actions need none, as they hold their own copies
    // of the addresses.
    const juce::Component::SafePointer<UpdateNotice> self (this);
    menu.addItem ("Ignore this version", [self, latest = state.latest]
    {
        if (self != nullptr)
            self->ignoreVersion (latest);
    });

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMinimumWidth (200));
}

void UpdateNotice::ignoreVersion (const juce::String& version)
{
    if (auto settings = pavra3::ui::detail::SharedSettingsFile::getShared())
        settings->setValue (checker->settingsKey ("dismissed"), version);

    refresh();
}
} // namespace tesk::ui
