/*
 * Checks that a tooltip host takes its state from the stored settings and changes it through the
 * menu items it adds. No menu is opened: helpers walk the items and run their actions directly.
 * Results are read both from the host's card and from the settings file on disk, so a value held
 * only in memory would not pass. Each test starts without a settings folder, and therefore from
 * the defaults.
 */
#include <gtest/gtest.h>

#include "pavra3/ui/TooltipHost.h"
#include "tests/pavra3/ui/TestDesktop.h"
#include "tests/pavra3/ui/TooltipFace.h"

namespace
{
using pavra3::ui::TooltipCardWindow;
using pavra3::ui::TooltipHost;
using pavra3::ui::detail::SharedSettingsFile;

// Parses the file afresh on each call. Both failure texts begin with "<", which lets a test accept
// either one as "never stored".
juce::String storedValue (const juce::String& key)
{
    const auto xml = juce::parseXML (SharedSettingsFile::defaultFile());
    if (xml == nullptr)
        return "<no file>";
    for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
        if (value->getStringAttribute ("name") == key)
            return value->getStringAttribute ("val");
    return "<missing>";
}

// Writes through the shared settings object and not through a host, so open hosts are not switched
// by it.
void storeValue (const juce::String& key, const juce::var& value)
{
    SharedSettingsFile::getShared()->setValue (key, value);
}

// Chooses a menu item by its text, as a click on it would.
bool choose (const juce::PopupMenu& menu, const juce::String& text)
{
    // Items without an action, such as the section header, are passed over, and submenus are not
    // searched. The action runs before this returns, so its effects can be checked straight away.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == text && it.getItem().action)
        {
            it.getItem().action();
            return true;
        }
    return false;
}

// False means an unticked item, but also a text the menu does not hold.
bool isTicked (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == text)
            return it.getItem().isTicked;
    return false;
}

// Clears the folder on both sides of a test: before, in case an earlier run stopped halfway, and
// after, so that nothing is left for the next.
class TooltipHostTest : public ::testing::Test
{
protected:
    void SetUp() override { SharedSettingsFile::defaultFile().getParentDirectory().deleteRecursively(); }
    void TearDown() override { SharedSettingsFile::defaultFile().getParentDirectory().deleteRecursively(); }
};

TEST_F (TooltipHostTest, OptionsSectionHoldsTheToggles)
{
    // The editor is declared before the host and so outlives it; the host's card is a child of the
    // editor.
    juce::Component editor;
    TooltipHost host (editor);
    EXPECT_TRUE (host.getCard().tipsEnabled());
    EXPECT_EQ (host.getCard().getParentComponent(), &editor);
    EXPECT_FALSE (host.getCard().isVisible());

    juce::PopupMenu menu;
    host.addOptionsSection (menu);
    auto shown = 0;
    host.addShortcutsItem (menu, [&] { ++shown; });

    juce::StringArray items;
    // Writing the items out as one string checks their order, header, ticks and number in a single
    // comparison.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        items.add (it.getItem().text + (it.getItem().isSectionHeader ? " [header]" : "")
                   + (it.getItem().isTicked ? " [ticked]" : ""));
    EXPECT_EQ (items.joinIntoString ("|"),
               juce::String::fromUTF8 ("OPTIONS [header]|Show tooltips [ticked]|Check for updates [ticked]|Keyboard shortcuts\xe2\x80\xa6"));

    EXPECT_TRUE (choose (menu, juce::String::fromUTF8 ("Keyboard shortcuts\xe2\x80\xa6")));
    EXPECT_EQ (shown, 1);

    // Two menus built before either is used store the same value twice.
    juce::PopupMenu second;
    host.addOptionsSection (second);
    EXPECT_TRUE (choose (menu, "Check for updates"));
    EXPECT_TRUE (choose (second, "Check for updates"));
    // Were each action to flip the current value, the two choices would go from on to off and back
    // to on, leaving "1".
    EXPECT_EQ (storedValue ("checkForUpdates"), "0");
    EXPECT_TRUE (host.getCard().tipsEnabled()) << "updates do not touch the tips";
}

TEST_F (TooltipHostTest, ShowTooltipsSwitchesEveryHostInTheProcess)
{
    juce::Component first, second;
    TooltipHost a (first);
    TooltipHost b (second);

    juce::PopupMenu menu;
    a.addOptionsSection (menu);
    EXPECT_TRUE (choose (menu, "Show tooltips"));

    EXPECT_FALSE (a.getCard().tipsEnabled());
    EXPECT_FALSE (b.getCard().tipsEnabled());
    EXPECT_EQ (storedValue ("showTooltips"), "0");

    // Fresh menus are needed, because a tick is fixed when its menu is built.
    juce::PopupMenu menuA, menuB;
    a.addOptionsSection (menuA);
    b.addOptionsSection (menuB);
    EXPECT_FALSE (isTicked (menuA, "Show tooltips"));
    EXPECT_FALSE (isTicked (menuB, "Show tooltips"));

    // Back on from the other editor; a host made later follows the stored setting.
    EXPECT_TRUE (choose (menuB, "Show tooltips"));
    EXPECT_TRUE (a.getCard().tipsEnabled());
    EXPECT_TRUE (b.getCard().tipsEnabled());

    // The choice above left the setting on, so this changes it behind the backs of the two open
    // hosts.
    storeValue ("showTooltips", false);
    juce::Component third;
    TooltipHost c (third);
    EXPECT_FALSE (c.getCard().tipsEnabled());
    EXPECT_TRUE (a.getCard().tipsEnabled()) << "a stored change alone does not switch open editors";
}

TEST_F (TooltipHostTest, HintAllowanceFollowsTheStoredCount)
{
    // The allowance is three less the stored count and stops at zero: 1 leaves 2, while 7 leaves 0
    // and not -4.
    const std::pair<int, int> cases[] = { { 0, 3 }, { 1, 2 }, { 3, 0 }, { 7, 0 } };
    for (const auto& [stored, allowed] : cases)
    {
        storeValue ("tooltipsOffHintShown", stored);
        juce::Component editor;
        TooltipHost host (editor);
        EXPECT_EQ (host.getCard().getHintsLeft(), allowed) << stored;
    }

    // A file that cannot be read gives the defaults.
    SharedSettingsFile::defaultFile().replaceWithText ("not a settings file");
    // The hosts of the loop are gone by now, so this one is built with only the unreadable file in
    // place.
    juce::Component editor;
    TooltipHost host (editor);
    EXPECT_TRUE (host.getCard().tipsEnabled());
    EXPECT_EQ (host.getCard().getHintsLeft(), 3);
}

// The menu is declared outside the block and outlives the editor and host, as a menu still open
// when its editor closes would. Its actions must therefore notice that the host is gone before
// touching it.
TEST_F (TooltipHostTest, MenuActionsAfterTheEditorClosedDoNothing)
{
    juce::PopupMenu menu;
    {
        juce::Component editor;
        TooltipHost host (editor);
        host.addOptionsSection (menu);
        host.addShortcutsItem (menu, [] { FAIL() << "the sheet of a closed editor"; });
    }
    // True shows that the item was found and its action did run; the checks below show that it
    // stored nothing.
    EXPECT_TRUE (choose (menu, "Show tooltips"));
    EXPECT_TRUE (choose (menu, "Check for updates"));
    EXPECT_TRUE (choose (menu, juce::String::fromUTF8 ("Keyboard shortcuts\xe2\x80\xa6")));
    EXPECT_TRUE (storedValue ("showTooltips").startsWith ("<")) << "never stored";
    EXPECT_TRUE (storedValue ("checkForUpdates").startsWith ("<")) << "never stored";
}
} // namespace
