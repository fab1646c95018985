#pragma once

#include <functional>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "pavra3/ui/ShortcutList.h"

namespace pavra3::ui
{
// The keyboard and gesture guide: a dimmed overlay over the whole editor with a centred dark card
// that lists the shortcut list's sections and rows, keys drawn as small key caps. Esc or a click
// outside the card closes it. Message thread only.
class ShortcutSheet : public juce::Component,
                      public juce::SettableTooltipClient
{
public:
    class ListComponent : public juce::Component
    {
    public:
        void paint (juce::Graphics&) override;

        // Headings and rows, as the sheet lays the list out.
        int contentHeight() const;
        // The tallest height up to limit that ends below a whole row; all of it when it fits.
        int heightShowingWholeRows (int limit) const;

        std::vector<ShortcutList::Entry> entries;
        int keyColumnWidth = 150;
    };

    ShortcutSheet();
    ~ShortcutSheet() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void parentSizeChanged() override;

    // Covers the parent, shows a fresh copy of the list's lines and takes keyboard focus.
    void open (const ShortcutList& shortcuts);
    // Hides the sheet, then tells the owner.
    void close();

    static constexpr int kMaxCardWidth = 620;
    static constexpr int kMinCardWidth = 280;
    static constexpr int kMinCardHeight = 97;

    std::function<void()> onClose;
    juce::Rectangle<int> panel;
    juce::Viewport viewport;
    ListComponent list;

    // The token rule: a key cap is a token without lower-case letters that is not a lone "+".
    static juce::StringArray tokensOf (const juce::String& keyText);
    static bool isKeyCap (const juce::String& token);
    static float tokenWidth (const juce::String& token);
    static float keyTextWidth (const juce::String& keyText);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShortcutSheet)
};
} // namespace pavra3::ui
