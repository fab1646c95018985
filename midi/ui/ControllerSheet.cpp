/*
 * Builds and runs an overlay that covers a plugin editor and lets the user map hardware
 * controllers to parameters and choose a window size. open() attaches the sheet to the editor,
 * rebuilds the parameter list, lays everything out and starts a timer; close() undoes this by
 * stopping the timer, cancelling learning and hiding the sheet. While it is open, the timer polls
 * MidiLearn through refreshControls(), which updates the cached mappings, selection and learning
 * state. resized() turns that state into rectangles in areas and columns, and the paint methods
 * draw from those rectangles, so a change that affects geometry needs a new layout before a
 * repaint. Many calls can run outside callbacks, so methods hold a SafePointer to the sheet and
 * stop once it turns null.
 */
#include "midi/ui/ControllerSheet.h"

#include "pavra3/ui/FeelSlider.h"

namespace morvane::midi
{
namespace
{
constexpr float kDisabledFieldAlpha = 0.35f;
constexpr juce::uint8 kSelectionAlpha = 0x73;
constexpr juce::uint8 kThumbAlpha = 0x8C;
// Used until the first resized(), which sets a thickness that follows the current scale.
constexpr int kInitialScrollBarThickness = 6;

// Walks the component tree depth first and gathers sliders at any depth. SafePointers are stored
// because a slider may be deleted between being collected and being used.
void collectFeelSliders (juce::Component& c, std::vector<juce::Component::SafePointer<pavra3::ui::FeelSlider>>& out)
{
    if (auto* slider = dynamic_cast<pavra3::ui::FeelSlider*> (&c))
        out.emplace_back (slider);

    for (auto* child : c.getChildren())
        collectFeelSliders (*child, out);
}
} // namespace

// Paints the body through the sheet and keeps a focused child in view.
class ControllerSheet::Body : public juce::Component,
                              private juce::FocusChangeListener
{
public:
    // The desktop keeps a plain pointer to its focus listeners, so this registration must be
    // paired with the removal in the destructor.
    explicit Body (ControllerSheet& owner) : sheet (owner) { juce::Desktop::getInstance().addFocusChangeListener (this); }
    ~Body() override { juce::Desktop::getInstance().removeFocusChangeListener (this); }

    void paint (juce::Graphics& g) override { sheet.paintBody (g); }

private:
    // Reports focus changes anywhere on the desktop, hence the filter: isParentOf() accepts
    // descendants at any depth but not the body itself.
    void globalFocusChanged (juce::Component* focused) override
    {
        if (focused != nullptr && isParentOf (focused))
            sheet.scrollIntoView (*focused);
    }

    ControllerSheet& sheet;
};

// Wires up the child components and leaves the sheet hidden with its mapping editor disabled;
// open() fills in the data and adds the sheet to the editor.
ControllerSheet::ControllerSheet (MidiLearn& learnToUse, juce::AudioProcessorEditor& editorToCover,
                                  pavra3::ui::EditorSize& sizeKeeper, SheetTheme theme)
    : midiLearn (learnToUse),
      editor (editorToCover),
      editorSize (sizeKeeper),
      body (std::make_unique<Body> (*this)),
      closeWord ("Close", juce::CharPointer_UTF8 ("CLOSE \xe2\x80\x94 return to the plugin; Esc or click outside also closes")),
      cancelWord ("Cancel learn", juce::CharPointer_UTF8 ("CANCEL LEARN \xe2\x80\x94 stop listening for a new controller assignment")),
      fourteenWord ("14", juce::CharPointer_UTF8 ("14-BIT \xe2\x80\x94 a pair of CCs for fine control: this CC carries the coarse value and CC+32 the fine one (shown in the list as 1+33)")),
      sevenWord ("7", juce::CharPointer_UTF8 ("7-BIT \xe2\x80\x94 one ordinary CC, 128 steps; what most knobs and faders send")),
      followWord ("Follow", juce::CharPointer_UTF8 ("FOLLOW \xe2\x80\x94 the control follows the button: on while held or above the middle, off below")),
      toggleWord ("Toggle", juce::CharPointer_UTF8 ("TOGGLE \xe2\x80\x94 each 7-bit button press switches Off/On; release does not switch; range is unused and kept for toggle-off mode")),
      applyWord ("Apply", juce::CharPointer_UTF8 ("APPLY \xe2\x80\x94 save these mapping settings in this session")),
      saveDefaultWord ("Save as default for new instances", juce::CharPointer_UTF8 ("DEFAULT \xe2\x80\x94 copy these mappings for new instances on this machine")),
      clearDefaultWord ("Clear default", juce::CharPointer_UTF8 ("CLEAR DEFAULT \xe2\x80\x94 new instances start without mappings; this session is unchanged")),
      list ("Controller mappings", this)
{
    // Must come before the styling below: styleScrollBar() reads the theme's colours, and the
    // words receive a pointer to look.
    look.theme = std::move (theme);

    setTitle ("Controller");
    setDescription ("Map a hardware controller and choose the window size");
    setWantsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    setTooltip (juce::CharPointer_UTF8 ("CONTROLLER \xe2\x80\x94 map hardware controls; Esc or click outside closes"));

    addAndMakeVisible (viewport);
    // Passing false leaves ownership with the body pointer; otherwise the viewport would delete
    // the component a second time.
    viewport.setViewedComponent (body.get(), false);
    // Only vertical scrolling is enabled, because resized() never makes the body wider than the
    // viewport.
    viewport.setScrollBarsShown (true, false, false, false);
    viewport.setScrollBarThickness (kInitialScrollBarThickness);
    styleScrollBar (viewport.getVerticalScrollBar());

    const auto setUpWord = [this] (ControllerWord& word, juce::Justification justification, bool dim, juce::Component& parent)
    {
        // The word points at the sheet's own look instead of holding a copy, so a scale set in
        // resized() is what the word sees next.
        word.look = &look;
        word.justification = justification;
        word.dim = dim;
        parent.addAndMakeVisible (word);
    };

    // The close word belongs to the sheet, not the body, so it stays in the header while the body
    // scrolls.
    setUpWord (closeWord, juce::Justification::centredRight, false, *this);
    setUpWord (cancelWord, juce::Justification::centredRight, true, *body);
    setUpWord (fourteenWord, juce::Justification::centredLeft, false, *body);
    setUpWord (sevenWord, juce::Justification::centredLeft, false, *body);
    setUpWord (followWord, juce::Justification::centredLeft, false, *body);
    setUpWord (toggleWord, juce::Justification::centredLeft, false, *body);
    setUpWord (applyWord, juce::Justification::centredRight, false, *body);
    setUpWord (saveDefaultWord, juce::Justification::centredRight, true, *body);
    setUpWord (clearDefaultWord, juce::Justification::centredRight, true, *body);
    cancelWord.setVisible (false);
    fourteenWord.setTitle ("14-bit");
    // JUCE flips the toggle state of such a button before calling onClick, so the click handler
    // sees the new state. The 7-bit and follow words do not flip themselves.
    fourteenWord.setClickingTogglesState (true);
    toggleWord.setClickingTogglesState (true);

    closeWord.onClick = [this] { close(); };
    cancelWord.onClick = [this] { cancelLearn(); };
    fourteenWord.onClick = [this] { onFourteenClicked(); };
    sevenWord.onClick = [this] { onSevenClicked(); };
    toggleWord.onClick = [this] { onToggleClicked(); };
    followWord.onClick = [this] { onFollowClicked(); };
    applyWord.onClick = [this] { applyTypedFields(); };
    saveDefaultWord.onClick = [this] { saveDefault(); };
    clearDefaultWord.onClick = [this] { clearDefault(); };

    for (auto* field : { &searchBox, &ccField, &channelField, &rangeStartField, &rangeEndField })
        field->setColour (juce::TextEditor::shadowColourId, juce::Colours::transparentBlack);

    initialiseField (searchBox, "Find a control", juce::CharPointer_UTF8 ("FIND A CONTROL \xe2\x80\x94 filters controls by name; type to search"));
    // The literal is split after each dash because a hex escape takes in every hex digit that
    // follows: "\x93" joined to "119" would be read as one oversized escape.
    initialiseField (ccField, "CC number",
                     juce::CharPointer_UTF8 ("CC \xe2\x80\x94 0\xe2\x80\x93" "119 except 6, 38 and 96\xe2\x80\x93" "101; 14-bit uses 0\xe2\x80\x93" "31 plus CC+32. "
                                             "RPN/NRPN and channel-mode CCs 120\xe2\x80\x93" "127 are not supported"));
    initialiseField (channelField, "MIDI channel", juce::CharPointer_UTF8 ("CHANNEL \xe2\x80\x94 1\xe2\x80\x93" "16, or 0 for any channel"));
    initialiseField (rangeStartField, "Range start",
                     juce::CharPointer_UTF8 ("FROM \xe2\x80\x94 start of parameter travel; 0\xe2\x80\x93" "100%, may exceed To for reversal; unused in toggle mode"));
    initialiseField (rangeEndField, "Range end",
                     juce::CharPointer_UTF8 ("TO \xe2\x80\x94 end of parameter travel; 0\xe2\x80\x93" "100%, may precede From for reversal; unused in toggle mode"));

    searchBox.onTextChange = [this] { applyFilter(); };
    // These restrictions limit length and characters, not values: 999 still fits the CC field and
    // 1.2.3 still fits a range field, so typed text is not yet a valid number.
    ccField.setInputRestrictions (3, "0123456789");
    channelField.setInputRestrictions (2, "0123456789");
    rangeStartField.setInputRestrictions (7, "0123456789.");
    rangeEndField.setInputRestrictions (7, "0123456789.");

    for (auto* field : { &ccField, &channelField, &rangeStartField, &rangeEndField })
        field->onReturnKey = [this] { applyTypedFields(); };

    body->addAndMakeVisible (list);
    list.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    list.setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    list.setRowHeight (32);
    list.setOutlineThickness (0);
    list.setTitle ("Controls");
    list.setDescription ("Arrow keys select a control; Return learns it; Delete removes its mapping");
    list.setWantsKeyboardFocus (true);
    list.setTooltip (juce::CharPointer_UTF8 ("CONTROLS \xe2\x80\x94 arrows select; Return learns; Delete removes a mapping"));
    list.getViewport()->setScrollBarThickness (kInitialScrollBarThickness);
    styleScrollBar (list.getVerticalScrollBar());

    updateSizeChoices();
    enableEditor (false);
    setVisible (false);
}

ControllerSheet::~ControllerSheet()
{
    stopTimer();

    // A hidden sheet has either never been opened or has gone through close(), which cancels
    // learning itself, so only a visible one has a session to end here.
    if (isVisible())
        midiLearn.cancelLearning();

    // The list uses the sheet as its model. Detaching it stops it from asking for rows while the
    // members are being destroyed.
    list.setModel (nullptr);
}

juce::Component& ControllerSheet::getBody() noexcept
{
    return *body;
}

void ControllerSheet::styleScrollBar (juce::ScrollBar& bar) const
{
    bar.setColour (juce::ScrollBar::thumbColourId, look.theme.faintTextColour.withAlpha (kThumbAlpha));
    bar.setColour (juce::ScrollBar::trackColourId, juce::Colours::transparentBlack);
    bar.setColour (juce::ScrollBar::backgroundColourId, juce::Colours::transparentBlack);
}

// Gives a text field its accessible name, help text and keyboard behaviour. Colours and fonts that
// depend on the theme and scale come later, from styleField().
void ControllerSheet::initialiseField (juce::TextEditor& field, const juce::String& title, const juce::String& help)
{
    body->addAndMakeVisible (field);
    field.setTitle (title);
    field.setDescription (help);
    field.setWantsKeyboardFocus (true);
    field.setTooltip (help);
    field.setColour (juce::TextEditor::shadowColourId, juce::Colours::transparentBlack);
    field.setJustification (juce::Justification::centredLeft);
    field.setSelectAllWhenFocused (true);
    // Tab has to move the focus to the next field instead of being typed into the text.
    field.setTabKeyUsedAsCharacter (false);
    // A text editor reports Escape through its own callback, so each field needs this route to
    // close() besides the sheet's keyPressed().
    field.onEscapeKey = [this] { close(); };
}

//==============================================================================
void ControllerSheet::open()
{
    // The calls below can run callbacks that delete the sheet. After each such call self is
    // tested, and no member is touched once it is null.
    const SafePointer<ControllerSheet> self (this);

    // The sliders are gathered before any gesture is ended, because ending one may run code that
    // changes the tree being walked.
    std::vector<SafePointer<pavra3::ui::FeelSlider>> sliders;
    collectFeelSliders (editor, sliders);

    for (auto& slider : sliders)
    {
        if (slider != nullptr)
            slider->endWheelGesture();

        if (self == nullptr)
            return;
    }

    // The sheet is attached on the first opening only and stays a child afterwards.
    // addChildComponent() leaves it invisible, so nothing shows before the layout is done.
    if (getParentComponent() == nullptr)
        editor.addChildComponent (this);

    setBounds (0, 0, editor.getWidth(), editor.getHeight());

    candidates.clear();

    // Parameters that are not ranged or that the host may not automate are left out, so they
    // cannot be picked for a mapping here.
    for (auto* p : midiLearn.getProcessor().getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ranged->isAutomatable())
            candidates.push_back ({ ranged->paramID, ranged->getName (kMaxNameLength) });

    savedDefault = midiLearn.hasSavedDefault();
    statusMessage.clear();
    // Passing false suppresses the change callback, so the filter does not run here; the forced
    // refresh below runs it once with the new candidates.
    searchBox.setText ({}, false);
    viewport.setViewPosition (0, 0);

    refreshControls (true);
    if (self == nullptr)
        return;

    // Learning may already be running when the sheet opens. refreshControls() only prefers the
    // listening parameter when it differs from learningId, so it is selected explicitly here.
    if (const auto listening = midiLearn.getListeningParameter(); listening.isNotEmpty())
    {
        selectControl (listening);
        if (self == nullptr)
            return;
    }

    updateSizeChoices();
    if (self == nullptr)
        return;

    syncSizeChoice();
    if (self == nullptr)
        return;

    // setBounds() above does not call resized() when the size is unchanged, yet the candidate
    // count and the saved default may differ from last time, so the layout is forced before the
    // sheet becomes visible.
    layOutAgain();
    setVisible (true);
    toFront (false);
    grabKeyboardFocus();

    if (self == nullptr)
        return;

    startTimer (kTimerIntervalMs);
}

// Stops polling first so that no tick runs during the shutdown, then ends learning, hides the
// sheet and hands the keyboard back to the editor. onClose comes last because it may delete the
// sheet.
void ControllerSheet::close()
{
    const SafePointer<ControllerSheet> self (this);
    stopTimer();
    midiLearn.cancelLearning();
    setVisible (false);

    if (self == nullptr)
        return;

    editor.grabKeyboardFocus();

    if (self != nullptr && onClose)
        onClose();
}

// Reports every key except Tab as handled, so keys pressed over the sheet do not travel on to the
// editor behind it. Tab is passed on because JUCE moves the focus only when nobody has used the
// key.
bool ControllerSheet::keyPressed (const juce::KeyPress& key)
{
    // Mouse buttons are ignored, so Escape works while one is held. With Shift, Ctrl or another
    // modifier the key is swallowed without closing.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && key.getModifiers().withoutMouseButtons() == juce::ModifierKeys())
    {
        close();
        return true;
    }

    return key.getKeyCode() != juce::KeyPress::tabKey;
}

// Receives clicks on the sheet's own surface; children handle theirs. A click on the panel
// background does nothing, and one on the area around it closes the sheet.
void ControllerSheet::mouseDown (const juce::MouseEvent& e)
{
    if (! areas.panel.contains (e.getPosition()))
        close();
}

// Keeps the sheet covering its parent. A changed size leads to resized() from within setBounds().
void ControllerSheet::parentSizeChanged()
{
    const SafePointer<ControllerSheet> self (this);

    if (auto* parent = getParentComponent())
        setBounds (parent->getLocalBounds());

    if (self != nullptr)
        syncSizeChoice();
}

void ControllerSheet::timerCallback()
{
    const SafePointer<ControllerSheet> self (this);
    refreshControls (false);

    if (self == nullptr)
        return;

    updateSizeChoices();

    if (self != nullptr)
        syncSizeChoice();
}

// Compares MidiLearn's current state with the cached copy and does only the work the difference
// calls for: refilter on new mappings, lay out again on a learning change, repaint on new status
// text. With force set, the filter, selection and repaint run regardless.
void ControllerSheet::refreshControls (bool force)
{
    const SafePointer<ControllerSheet> self (this);
    std::vector<MidiLearn::Mapping> fresh;
    bool taken = false;

    {
        // Only tries the lock, so the interface never waits for another holder; on failure the old
        // mappings stay and a later tick tries again. The inner scope releases the lock before any
        // component is touched.
        const juce::ScopedTryLock tryLock (midiLearn.getStateLock());

        if (tryLock.isLocked())
        {
            fresh = midiLearn.getMappings();
            taken = true;
        }
    }

    const auto listening = midiLearn.getListeningParameter();
    const auto status = midiLearn.getStatusText();
    // Without the taken test, a failed lock would leave fresh empty and look as if all mappings
    // had been removed.
    const auto mappingsChanged = taken && fresh != mappings;
    const auto learningChanged = listening != learningId;
    // Chosen before selectedId is cleared below, and held as a copy. If "a" is selected and
    // learning starts on "b", the target is "b"; when learning ends, listening is empty and the
    // target is the current selection.
    const auto target = learningChanged && listening.isNotEmpty() ? listening : selectedId;

    if (force || mappingsChanged)
    {
        if (taken)
            mappings = std::move (fresh);

        if (mappingsChanged)
        {
            // Dropping the selection makes selectControl() further down start afresh, so the
            // editor does not keep showing values from the old mapping.
            selectedId.clear();
            list.deselectAllRows();
            enableEditor (false);
        }

        applyFilter();
        if (self == nullptr)
            return;

        // A selected control that has no mapping leaves nothing to edit.
        if (selectedId.isNotEmpty() && lookupMapping (selectedId) == nullptr)
            enableEditor (false);
    }

    // Must be stored before the layout below, because layoutMapping() collapses the mapping
    // section while learningId is set and resized() scrolls to the learning row.
    learningId = listening;

    if (learningChanged)
    {
        layOutAgain();
        list.updateContent();
    }

    if (force || mappingsChanged || learningChanged)
    {
        if (target.isNotEmpty())
        {
            selectControl (target);
            if (self == nullptr)
                return;
        }

        learnStatus = status;
        repaintAll();
    }
    else if (status != learnStatus)
    {
        learnStatus = status;
        repaintAll();
    }
}

void ControllerSheet::repaintAll()
{
    repaint();
    body->repaint();
    list.repaint();
}

// Scrolls the body by the smallest amount that shows the focused component, and not at all if it
// is already fully visible.
void ControllerSheet::scrollIntoView (juce::Component& focused)
{
    if (! body->isParentOf (&focused))
        return;

    auto area = body->getLocalArea (&focused, focused.getLocalBounds());

    const auto isSizeWord = std::any_of (sizeWords.begin(), sizeWords.end(),
                                         [&focused] (const SizeWord& s) { return s.word.get() == &focused; });

    // The notice sits below the size words, so it is brought into view together with the focused
    // word.
    if (isSizeWord && ! areas.notice.isEmpty())
        area = area.getUnion (areas.notice);

    const auto top = viewport.getViewPositionY();
    const auto height = viewport.getViewHeight();

    if (area.getY() >= top && area.getBottom() <= top + height)
        return;

    // Something above the view is aligned to the top, anything else to the bottom. With a view 300
    // high at position 100, an area from 420 to 450 gives 450 - 300 = 150.
    viewport.setViewPosition (viewport.getViewPositionX(), area.getY() < top ? area.getY() : area.getBottom() - height);
}

//==============================================================================
void ControllerSheet::layOutAgain()
{
    // Before open() has given the sheet a size there is nothing to lay out.
    if (getWidth() > 0)
        resized();
}

bool ControllerSheet::searchShown() const
{
    // The answer depends on wide, which resized() must have updated first. In the compact layout a
    // short list does without the search box.
    return wide || candidates.size() >= static_cast<size_t> (kMinCandidatesForSearch);
}

void ControllerSheet::styleField (juce::TextEditor& field, int leftIndent, Role role, bool refont)
{
    const auto& t = look.theme;
    field.setColour (juce::TextEditor::textColourId, t.strongTextColour);
    field.setColour (juce::TextEditor::backgroundColourId, t.fieldColour);
    field.setColour (juce::TextEditor::outlineColourId, t.ruleColour);
    field.setColour (juce::TextEditor::focusedOutlineColourId, t.dimTextColour);
    field.setColour (juce::TextEditor::highlightColourId, t.faintTextColour.withAlpha (kSelectionAlpha));
    field.setColour (juce::TextEditor::highlightedTextColourId, t.strongTextColour);
    field.setColour (juce::CaretComponent::caretColourId, t.strongTextColour);
    field.setBorder (juce::BorderSize<int> (1));
    field.setIndents (leftIndent, 0);

    // Fonts are replaced only on the first layout or when the scale has changed. setFont() affects
    // text entered later, so the text already present has to be restyled separately.
    if (refont)
    {
        field.setFont (look.font (role));
        field.applyFontToAllText (look.font (role));
    }
}

// Computes the scale first, since later measurements depend on it, then the panel, header and
// viewport, and finally a wide or a compact body. areas.panel, areas.title and areas.body are in
// sheet coordinates; the rectangles set by the layout methods below are in body coordinates.
void ControllerSheet::resized()
{
    const auto base = editorSize.baseSize;
    // The tighter of the two directions decides: a 1000 by 600 base in a 1500 by 720 editor gives
    // min (1.5, 1.2) = 1.2, which is then held within the theme's limits. The jmax calls prevent
    // division by zero.
    const auto m = juce::jmin (static_cast<float> (editorSize.editor.getWidth()) / static_cast<float> (juce::jmax (1, base.width)),
                               static_cast<float> (editorSize.editor.getHeight()) / static_cast<float> (juce::jmax (1, base.height)));
    look.scale = m < look.theme.minScale ? look.theme.minScale : juce::jmin (look.theme.maxScale, m);

    cancelWord.setVisible (false);
    cancelWord.setBounds ({});

    const auto W = getWidth();
    const auto H = getHeight();
    // The margin is a sixteenth of the width, at least 8, before the upper cap: a width of 320
    // gives 20, and a width of 80 gives 8 instead of 5.
    const auto marginX = juce::jmin (juce::jmax (8, W / 16), r (32));
    const auto marginY = juce::jmin (juce::jmax (8, H / 16), r (32));
    const auto panelW = juce::jmin (juce::jmax (1, W - 2 * marginX), r (880));
    const auto panelH = juce::jmin (juce::jmax (1, H - 2 * marginY), r (560));
    areas.panel = { (W - panelW) / 2, (H - panelH) / 2, panelW, panelH };

    areas.inset = juce::jmin (juce::jmax (10, panelW / 20), r (24));
    const auto contentX = areas.panel.getX() + areas.inset;
    const auto contentW = juce::jmax (0, panelW - 2 * areas.inset);

    areas.headerHeight = juce::jmax (0, juce::jmin (panelH, juce::jmax (30, panelH / 8), r (52)));
    const auto closeW = juce::jmin (contentW, closeWord.preferredWidth() + r (8));
    closeWord.setBounds (contentX + contentW - closeW, areas.panel.getY(), closeW, areas.headerHeight);
    areas.title = { contentX, areas.panel.getY(), contentW - closeW, areas.headerHeight };

    const auto belowHeader = panelH - areas.headerHeight;
    const auto bodyH = belowHeader - juce::jmin (belowHeader, r (8));
    viewport.setBounds (contentX, areas.panel.getY() + areas.headerHeight, contentW, bodyH);
    areas.body = viewport.getBounds();

    const auto thickness = juce::jmax (4, r (6));
    viewport.setScrollBarThickness (thickness);
    list.getViewport()->setScrollBarThickness (thickness);

    // Setting a row height makes the list refresh its content, so it is skipped when nothing has
    // changed.
    if (list.getRowHeight() != r (32))
        list.setRowHeight (r (32));

    // Has to be worked out before fontsApplied and laidOutScale are updated below, or the fonts
    // would never be replaced.
    const auto refont = ! fontsApplied || ! juce::approximatelyEqual (look.scale, laidOutScale);
    styleField (searchBox, r (12), Role::text, refont);

    for (auto* field : { &ccField, &channelField, &rangeStartField, &rangeEndField })
        styleField (*field, r (8), Role::value, refont);

    fontsApplied = true;
    laidOutScale = look.scale;
    searchBox.setTextToShowWhenEmpty ("Search " + juce::String (candidates.size()) + " controls", look.theme.dimTextColour);

    // Two columns need enough width and enough height; failing either, the sections are stacked
    // and the whole body scrolls.
    wide = contentW >= r (640) && bodyH >= r (400);

    if (wide)
    {
        // The body matches the viewport exactly, so it does not scroll; in this layout the list
        // scrolls on its own.
        body->setSize (contentW, bodyH);
        viewport.setViewPosition (0, 0);
        searchBox.setVisible (true);

        const auto bodyW = contentW;
        const auto sideW = juce::jmin (bodyW, r (232));
        const auto sideX = bodyW - sideW;
        const auto left = bodyW - sideW;
        // The jmin calls keep the coordinates from going negative in a narrow body. For a body 700
        // wide with a side column of 232 and a gap of 24, left is 468, g is 444, the divider is at
        // 443 and the list is 444 - 25 = 419 wide.
        const auto g = left - juce::jmin (left, r (24));
        dividerX = g - 1;

        const auto top = juce::jmin (bodyH, r (20));
        layoutList ({ 0, top, g - juce::jmin (g, r (24) + 1), bodyH - top }, true, true);

        // Each section returns its bottom edge, which positions the next one, so the order of
        // these three calls is the order on screen.
        const auto inputBottom = layoutInput (sideX, r (20), sideW);
        const auto sizesBottom = layoutSizes (sideX, inputBottom + r (22), sideW);
        layoutMapping (sideX, sizesBottom + r (22), sideW);
    }
    else
    {
        // A negative value tells paintBody() to draw no divider.
        dividerX = -1;
        auto width = contentW;
        auto needed = compactHeight (width);

        // If the content is too tall, a scroll bar will take some width, so everything is laid out
        // again in what remains: 400 less a bar of 6 and a gap of 6 leaves 388. compactHeight()
        // places the components as it measures, so its last call decides their positions.
        if (needed > bodyH)
        {
            width = juce::jmax (1, contentW - viewport.getScrollBarThickness() - r (6));
            needed = compactHeight (width);
        }

        // At least the viewport's height, so that the body also fills the area when the content is
        // short.
        body->setSize (width, juce::jmax (bodyH, needed));
    }

    for (auto* field : { &ccField, &channelField, &rangeStartField, &rangeEndField })
        field->setAlpha (field->isEnabled() ? 1.0f : kDisabledFieldAlpha);

    // New row heights move every row: the one learning (or chosen) stays in view.
    if (const auto shown = indexOfVisible (learningId.isNotEmpty() ? learningId : selectedId); shown >= 0)
        showRow (shown);

    body->repaint();
    repaint();
}

// Lays out the stacked sections for the given width and returns the height they need, including
// the padding at the bottom.
int ControllerSheet::compactHeight (int w)
{
    dividerX = -1;
    auto wordsWidth = r (18);

    for (const auto& s : sizeWords)
        wordsWidth += s.word->preferredWidth() + r (12);

    int top = 0;

    // With too little room for the size words beside the input section, sizes go on top and input
    // below; otherwise they stand side by side and the taller one sets where the list begins.
    if (w < r (24) + r (150) + wordsWidth)
    {
        const auto sizesBottom = layoutSizes (0, r (12), w);
        top = layoutInput (0, sizesBottom + r (14), w);
    }
    else
    {
        const auto sizesBottom = layoutSizes (0, r (12), wordsWidth);
        const auto inputBottom = layoutInput (wordsWidth + r (24), r (12), w - r (24) - wordsWidth);
        top = juce::jmax (sizesBottom, inputBottom);
    }

    const auto withSearch = searchShown();
    searchBox.setVisible (withSearch);

    // One row is reserved even when the filter matches nothing, so the list area does not vanish.
    const auto rows = juce::jmax (1, static_cast<int> (visible.size()));
    // The unscaled height around the rows, which must agree with layoutList(): heads 24 and strip
    // 40 make 64, and a search box of 32 with its gap of 14 makes 110.
    const auto k = withSearch ? 110.0 : 64.0;
    // The list gets room for all its rows here, so the body scrolls and not the list inside it.
    layoutList ({ 0, top + r (14), w, rows * juce::jmax (1, list.getRowHeight()) + r (k) }, false, withSearch);

    return layoutMapping (0, areas.strip.getBottom() + r (12), w) + r (12);
}

// Takes the search box and column heads from the top and pins the strip to the bottom; the list
// gets the whole rows that fit between. Column positions are then derived for the rows and heads
// to share.
void ControllerSheet::layoutList (juce::Rectangle<int> area, bool withGutter, bool withSearch)
{
    areas.list = {};
    const auto gutter = withGutter ? r (12) : 0;
    const auto inner = juce::jmax (0, area.getWidth() - gutter);
    auto rest = area;

    if (withSearch)
    {
        const auto searchH = juce::jmin (area.getHeight(), r (32));
        searchBox.setBounds (area.getX(), area.getY(), inner, searchH);
        rest.removeFromTop (searchH);
        rest.removeFromTop (juce::jmin (rest.getHeight(), r (14)));
    }
    else
    {
        // The height is zero but the width is still set, because the column calculation below
        // reads it from the search box.
        searchBox.setBounds (area.getX(), area.getY(), inner, 0);
    }

    const auto x = area.getX();
    areas.heads = { x, rest.getY(), inner, juce::jmin (rest.getHeight(), r (24)) };
    const auto stripH = juce::jmin (rest.getHeight() - areas.heads.getHeight(), r (40));
    areas.strip = { x, rest.getBottom() - stripH, inner, stripH };

    const auto rowH = juce::jmax (1, list.getRowHeight());
    auto h = areas.strip.getY() - areas.heads.getBottom();
    // Rounds down so that no row is cut off: 170 with rows of 32 leaves a remainder of 10 and
    // gives 160.
    h = juce::jmax (0, h - h % rowH);
    // The list covers the gutter as well, while the columns end before it, which keeps its scroll
    // bar clear of the words.
    list.setBounds (x, areas.heads.getBottom(), area.getWidth(), h);
    areas.list = list.getBounds();

    auto& c = columns;
    const auto t = searchBox.getWidth();
    c.wordWidth = r (64);
    const auto tPrime = t - r (12);
    c.learnX = tPrime - 2 * c.wordWidth;
    c.nameX = r (14);
    c.rangeWidth = r (92);

    // The range column is the first to go when the name would get less than 120 unscaled. At a
    // width of 500, learnX is 360 and the name keeps 360 - 14 - 92 - 114 = 140; at 470 it would
    // keep 110, so the range column is dropped.
    if (c.learnX - c.nameX - c.rangeWidth - r (44) - r (60) - r (10) < r (120))
        c.rangeWidth = 0;

    // If the name is still short of room without the range column, the two word columns shrink. At
    // a width of 370, learnX is 230 and the name would get 102, so the words go from 64 to 56 and
    // learnX moves to 246.
    if (c.learnX - c.rangeWidth - c.nameX - r (44) - r (60) - r (10) < r (120))
    {
        c.wordWidth = r (56);
        c.learnX = tPrime - 2 * c.wordWidth;
    }

    c.rangeX = c.learnX - c.rangeWidth;
    c.chX = c.rangeX - r (44);
    c.ccX = c.chX - r (60);
    c.nameWidth = juce::jmax (r (40), c.ccX - c.nameX - r (10));
    // The columns can change while the rows keep their size, in which case JUCE would not call
    // their resized().
    layOutRows();

    // The bottom strip: the default words from the right, the status line in what is left.
    const auto y = areas.strip.getY() + 1;
    const auto height = juce::jmax (0, stripH - 1);
    auto available = juce::jmax (0, inner - r (12));
    clearDefaultWord.setVisible (savedDefault);

    if (savedDefault)
    {
        // Words are placed from the right and use up the available width. With 300 available and a
        // word of 80, it starts at x + 220, and a gap of 20 then leaves 200 for what follows.
        const auto w = juce::jmin (available, clearDefaultWord.preferredWidth() + r (2));
        clearDefaultWord.setBounds (x + available - w, y, w, height);
        available -= w;
        available -= juce::jmin (available, r (20));
    }
    else
    {
        clearDefaultWord.setBounds ({});
    }

    // Without mappings there is nothing to copy, so the word is disabled and its space goes to the
    // status line.
    saveDefaultWord.setEnabled (! mappings.empty());

    if (saveDefaultWord.isEnabled())
    {
        const auto w = juce::jmin (available, saveDefaultWord.preferredWidth() + r (2));
        saveDefaultWord.setBounds (x + available - w, y, w, height);
        available -= w;
        available -= juce::jmin (available, r (16));
    }
    else
    {
        saveDefaultWord.setBounds ({});
    }

    areas.status = { x, y, available, height };
}

void ControllerSheet::layOutRows()
{
    for (int i = 0; i < getNumRows(); ++i)
        if (auto* row = dynamic_cast<Row*> (list.getComponentForRowNumber (i)))
            row->resized();
}

// Reserves the rectangles that are painted later; no component is placed. Returns the bottom edge
// for the next section.
int ControllerSheet::layoutInput (int x, int y, int w)
{
    areas.inputHead = { x, y, w, r (36) };
    areas.hostMidi = { x, y + r (36), w, r (28) };
    return y + r (36) + r (28);
}

// Tests whether the size words fit on one line with the smallest allowance between them. Three
// words of 50 need 18 + 150 + 16 = 184 unscaled, so a width of 180 gives two lines; a single word
// is never split off.
int ControllerSheet::sizeWordLines (int w) const
{
    auto needed = r (18);

    for (const auto& s : sizeWords)
        needed += s.word->preferredWidth();

    needed += (juce::jmax (1, static_cast<int> (sizeWords.size())) - 1) * r (8);
    return sizeWords.size() >= 2 && needed > w ? 2 : 1;
}

int ControllerSheet::layoutSizes (int x, int y, int w)
{
    areas.sizeHead = { x, y, w, r (36) };
    areas.percent = {};
    const auto rowsTop = y + r (36);
    const auto rowH = r (28);
    const auto n = static_cast<int> (sizeWords.size());
    const auto lines = sizeWordLines (w);
    // Division rounded up, so the first line takes the extra word: five words on two lines give (4
    // + 2) / 2 = 3, then 2.
    const auto perLine = juce::jmax (1, (juce::jmax (1, n) - 1 + lines) / lines);

    for (int line = 0; line < lines; ++line)
    {
        const auto first = line * perLine;
        const auto last = juce::jmin (n, first + perLine);
        const auto k = last - first;
        auto gap = 0;

        // A gap needs two words, and this test also keeps k - 1 below from being zero.
        if (k >= 2)
        {
            auto sum = 0;
            for (int i = first; i < last; ++i)
                sum += sizeWords[static_cast<size_t> (i)].word->preferredWidth();

            // Shares the spare width between the words, within 6 to 16 unscaled. Three words
            // totalling 120 in a width of 200 give (200 - 18 - 120) / 2 = 31, which is capped at
            // 16.
            const auto spare = (w - r (18) - sum) / (k - 1);
            gap = spare < r (6) ? r (6) : juce::jmin (r (16), spare);
        }

        auto wx = x;
        const auto wy = rowsTop + line * rowH;

        for (int i = first; i < last; ++i)
        {
            auto& word = *sizeWords[static_cast<size_t> (i)].word;
            const auto ww = word.preferredWidth();
            word.setBounds (wx, wy, ww, rowH);

            // The slot follows the last word of the first line; with no size words it stays empty
            // from the reset above.
            if (line == 0 && i == last - 1)
                areas.percent = { wx + ww + r (6), wy, r (16), rowH };

            wx += ww + gap;
        }
    }

    const auto rowsBottom = rowsTop + lines * rowH;
    // Without a notice the height is zero, which also makes scrollIntoView() leave it out. A
    // change to the notice text therefore needs a new layout.
    areas.notice = { x, rowsBottom, w, sizeNotice.isNotEmpty() ? r (20) : 0 };
    return areas.notice.getBottom();
}

int ControllerSheet::layoutMapping (int x, int y, int w)
{
    auto& a = areas;
    // The section appears only while the apply word is enabled and no learning is in progress.
    const auto shown = applyWord.isEnabled() && learningId.isEmpty();

    // Bounds left over from an earlier layout would keep the controls on screen, so they are
    // emptied; returning y makes the section take no height.
    if (! shown)
    {
        for (auto* c : std::initializer_list<juce::Component*> { &ccField, &channelField, &rangeStartField, &rangeEndField,
                                                                 &sevenWord, &fourteenWord, &followWord, &toggleWord, &applyWord })
            c->setBounds ({});

        a.mappingHead = a.mappingName = a.labels = a.bitsLabel = a.buttonLabel = {};
        a.message = { x, y, w, 0 };
        return y;
    }

    a.mappingHead = { x, y, w, r (36) };
    a.mappingName = { x, y + r (36), w, r (28) };

    const auto top = y + r (36) + r (30);
    const auto l = r (32);
    a.labels = { x, top, w, 3 * l };
    const auto fieldH = r (26);
    const auto fieldW = r (56);
    const auto fieldX = x + r (76);
    // Centres a field in its row: with rows of 32 and fields of 26 the offset is 3, so row 1
    // starts at top + 35.
    const auto fieldY = [top, l, fieldH] (int row) { return top + row * l + (l - fieldH) / 2; };
    ccField.setBounds (fieldX, fieldY (0), fieldW, fieldH);
    channelField.setBounds (fieldX, fieldY (1), fieldW, fieldH);
    rangeStartField.setBounds (fieldX, fieldY (2), fieldW, fieldH);
    rangeEndField.setBounds (fieldX + fieldW + r (20), fieldY (2), fieldW, fieldH);

    // Runs before the toggle word's state is read below, since that state decides whether the
    // button row exists.
    syncModeWords();

    const auto bitsY = top + 3 * l;
    a.bitsLabel = { x, bitsY, r (76), l };
    sevenWord.setBounds (x + r (76), bitsY, sevenWord.preferredWidth(), l);
    fourteenWord.setBounds (sevenWord.getRight() + r (16), bitsY, fourteenWord.preferredWidth(), l);
    auto lastRowY = bitsY;

    // The row also stays when toggle is switched on but disabled, so the active mode remains
    // visible.
    if (toggleWord.isEnabled() || toggleWord.getToggleState())
    {
        const auto buttonY = bitsY + l;
        a.buttonLabel = { x, buttonY, r (76), l };
        followWord.setBounds (x + r (76), buttonY, followWord.preferredWidth(), l);
        toggleWord.setBounds (followWord.getRight() + r (16), buttonY, toggleWord.preferredWidth(), l);
        lastRowY = buttonY;
    }
    else
    {
        a.buttonLabel = {};
        followWord.setBounds ({});
        toggleWord.setBounds ({});
    }

    // Apply shares the last row, at the right edge: the button row if it is shown, the bits row
    // otherwise.
    const auto applyW = applyWord.preferredWidth() + r (2);
    applyWord.setBounds (x + w - applyW, lastRowY, applyW, l);

    a.message = { x, lastRowY + l, w, editorMessage().isNotEmpty() ? r (32) : 0 };
    return a.message.getBottom();
}

//==============================================================================
void ControllerSheet::paint (juce::Graphics& g)
{
    const auto& t = look.theme;
    g.fillAll (t.scrimColour);

    const auto radius = t.cornerRadius * look.scale;
    const auto panel = areas.panel.toFloat();
    g.setColour (t.panelColour);
    g.fillRoundedRectangle (panel, radius);
    g.setColour (t.edgeColour);
    // The half-pixel inset puts the centre of the one-pixel stroke inside the panel, so the line
    // is not spread over two pixels. The jmax calls keep a tiny panel from giving a negative size.
    g.drawRoundedRectangle (panel.getX() + 0.5f, panel.getY() + 0.5f, juce::jmax (0.0f, panel.getWidth() - 1.0f),
                            juce::jmax (0.0f, panel.getHeight() - 1.0f), radius, 1.0f);

    look.drawText (g, "Controller", areas.title, Role::title, t.titleColour, juce::Justification::centredLeft);
    g.setColour (t.ruleColour);
    g.fillRect (areas.panel.getX() + 1, areas.title.getBottom(), areas.panel.getWidth() - 2, 1);
}

// Draws a heading with a rule below it. An empty area means the layout has left the section out,
// so nothing is drawn.
void ControllerSheet::paintSectionHead (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text) const
{
    if (area.isEmpty())
        return;

    look.drawText (g, text, area.withHeight (r (18)), Role::label, look.theme.dimTextColour, juce::Justification::centredLeft);
    g.setColour (look.theme.ruleColour);
    g.fillRect (area.getX(), area.getY() + r (25), area.getWidth(), 1);
}

// Called from Body::paint(), so it draws in body coordinates and scrolls with the body, unlike the
// panel and title, which the sheet paints itself.
void ControllerSheet::paintBody (juce::Graphics& g)
{
    paintListHeads (g);
    paintStatusLine (g);

    if (dividerX >= 0)
    {
        g.setColour (look.theme.ruleColour);
        g.fillRect (dividerX, r (20), 1, juce::jmax (0, body->getHeight() - r (32)));
    }

    paintInputAndSizes (g);
    paintMapping (g);
}
} // namespace morvane::midi
