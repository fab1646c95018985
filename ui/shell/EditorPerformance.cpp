/*
 * Makes the glide, voice, macro and output controls, keeps their captions and the patch title in
 * step with the state, and carries out preset steps and the options menu. The controls are handed
 * over to the frame's sill, macro row and out cheek, while the editor keeps raw pointers for later
 * refreshes. Captions, title and the Low Keep marker are refreshed from callbacks and again from
 * the editor's timer, so those methods compare before they repaint. Title and stepping both
 * identify a sound by the state's patchName together with its patchPack.
 */
#include "ui/shell/TeskAudioProcessorEditor.h"

#include "midi/ui/ControllerSheet.h"
#include "pavra3/ui/MenuFrom.h"

#include "processor/PatchSlots.h"
#include "processor/TeskAudioProcessor.h"
#include "processor/presets/ExpansionRegistry.h"
#include "processor/presets/FactoryBank.h"
#include "processor/presets/SoundList.h"
#include "processor/presets/UserPresets.h"
#include "ui/frame/Palette.h"
#include "ui/obj/Format.h"
#include "ui/obj/KnobA.h"
#include "ui/obj/ParseTyped.h"
#include "ui/obj/SlideSelector.h"
#include "ui/obj/SwitchKey.h"
#include "ui/shell/GlideText.h"
#include "ui/type/Faces.h"

// The controls the editor makes for the frame, the patch title, preset stepping, the options menu
// and the controller sheet's place.

namespace
{
namespace obj = tesk::ui::obj;
namespace format = tesk::ui::format;

// In seconds, so half a millisecond. The knob's text and off range use it, and so does
// chordGlideRule, which keeps what reads as Off and what counts as off the same.
constexpr float kGlideOff = 0.0005f;

float plainValue (juce::AudioProcessorValueTreeState& tree, const char* id)
{
    return tesk::ui::parameterValue (tree, id);
}

} // namespace

// For each control the raw pointer and the bounds are taken before std::move, because the
// unique_ptr is empty once install has it. The kept pointers are good only while the frame holds
// the controls, so replacing one in its slot means updating the member as well.
void TeskAudioProcessorEditor::installPerformanceControls()
{
    auto& tree = processor.parameters;
    const auto& l = tesk::ui::frame::layout();

    {
        obj::KnobA::Spec spec;
        spec.paramId = "glideTime";
        spec.label = "Glide";
        spec.tooltip = "Glide\nHow long a note takes to slide to the next, 0 to 5 s. Mono and Legato glide; Chord Glide uses it too.";
        spec.size = obj::KnobA::Size::Small;
        spec.grooveRect = l.glideGroove;
        spec.knobRect = l.glideKnob;
        spec.valueRect = l.glideValue;
        spec.labelRect = l.glideCaption;
        spec.valueJustification = spec.labelJustification = juce::Justification::centredLeft;
        spec.dragPixels = 160.0f;
        spec.offRange = juce::Range<double> (0.0, kGlideOff);
        spec.isOff = [] (float v) { return v <= kGlideOff; };
        spec.text = [] (float v) { return v <= kGlideOff ? format::Shown { "Off", {} } : format::duration (v); };
        spec.parse = tesk::ui::parseGlideTime;
        auto knob = std::make_unique<obj::KnobA> (tree, spec);
        glideKnob = knob.get();
        const auto bounds = knob->designBounds;
        frame.sill.install (3, std::move (knob), bounds);
    }

    {
        obj::SlideSelector::Spec spec ("voiceMode", { "Poly", "Mono", "Legato" }, l.voiceModeSelector,
                                       "Voice mode\nPoly plays chords. Mono and Legato play one note at a time; Legato slides between overlapping notes.");
        auto selector = std::make_unique<obj::SlideSelector> (tree, spec);
        // The Chord Glide caption depends on the voice mode, so a change here has to refresh
        // another control's text too.
        selector->onChange = [this] { refreshPerformanceCaptions(); };
        voiceModeSelector = selector.get();
        const auto bounds = selector->area;
        frame.sill.install (0, std::move (selector), bounds);
    }

    // Captures the locals by reference, which is fine because it is called only inside this
    // method. The onChange it leaves behind outlives the method and therefore captures nothing but
    // this.
    const auto makeKey = [&] (const char* id, const char* label, const char* tip, juce::Rectangle<int> rect,
                              juce::Rectangle<int> caption, int slot)
    {
        auto key = std::make_unique<obj::SwitchKey> (tree, obj::SwitchKey::Spec { id, label, tip, rect, caption });
        key->onChange = [this] { refreshPerformanceCaptions(); };
        auto* raw = key.get();
        const auto bounds = key->area;
        frame.sill.install (slot, std::move (key), bounds);
        return raw;
    };
    chordGlideKey = makeKey ("polyGlide", "Chord Glide",
                             "Chord Glide\nIn Poly, every note of a new chord slides from the nearest note of the chord before. Uses the Glide time.",
                             l.chordGlideKey, l.chordGlideCaption, 1);
    // chordGlideRule answers true only after it has written both parameters itself, and false when
    // it has touched nothing.
    chordGlideKey->onToggle = [this] (bool newState) { return chordGlideRule (newState); };
    cleanLegatoKey = makeKey ("monoClean", "Clean Legato",
                              "Clean Legato\nA sounding voice keeps its phase and filter state on a slide or a re-attack, so slides never click.",
                              l.cleanLegatoKey, l.cleanLegatoCaption, 2);

    for (int i = 0; i < 4; ++i)
    {
        const auto n = juce::String (i + 1);
        // The macros stand 152 apart, the width of a caption, so captions meet without
        // overlapping: the first spans 648 to 800 and the second starts at 800. Groove, knob and
        // caption share a centre, 676 + 48 = 684 + 40 = 648 + 76 = 724 for the first. Change one
        // rectangle and the others must follow.
        const auto dx = 152 * i;
        obj::KnobA::Spec spec;
        spec.paramId = "macro" + n;
        spec.label = frame.macroRow.caption (i);
        spec.size = obj::KnobA::Size::Macro;
        spec.tooltip = "Macro " + n + "\nOne knob that moves everything the sound routes to it, 0 to 100 %. Names come from the preset; route it on the Motion page.";
        spec.grooveRect = { 676 + dx, 584, 96, 96 };
        spec.knobRect = { 684 + dx, 592, 80, 80 };
        spec.valueRect = { 648 + dx, 684, 152, 16 };
        spec.labelRect = { 648 + dx, 564, 152, 16 };
        spec.dragPixels = 220.0f;
        spec.labelFontSize = 13.0f;
        spec.valueGlow = 0.7f;
        // The routing is read each time the text is asked for, so an unrouted macro reads Not
        // assigned whatever its value. The knob can't notice a routing change by itself, which is
        // why refreshPerformanceCaptions repaints it.
        spec.text = [this, i] (float v) { return frame.macroRow.isRouted (i) ? format::percent (v) : format::Shown { "Not assigned", {} }; };
        spec.parse = [] (const juce::String& t) { return format::parseTyped (t, 0.0f, 1.0f, true); };
        auto knob = std::make_unique<obj::KnobA> (tree, spec);
        macroKnobs[static_cast<size_t> (i)] = knob.get();
        const auto bounds = knob->designBounds;
        frame.macroRow.install (i, std::move (knob), bounds);
    }

    {
        obj::KnobA::Spec spec;
        spec.paramId = "outGain";
        spec.label = "Out";
        spec.size = obj::KnobA::Size::Secondary;
        spec.tooltip = juce::String::fromUTF8 ("Out\nTesk's master output, \xe2\x88\x92" "60 to +12 dB. Wheel steps 0.5 dB; double-click for 0 dB.");
        // The geometry table's rectangles, which the out cheek's own drawing lines up with.
        spec.knobRect = l.outKnob;
        spec.valueRect = l.outValue;
        spec.labelRect = l.outCaption;
        spec.valueJustification = spec.labelJustification = juce::Justification::centred;
        spec.dragPixels = 200.0f;
        spec.detents = { -12.0, -6.0, 0.0 };
        spec.detentDistance = 0.3;
        spec.text = [] (float v) { return format::Shown { format::fixed (v, 1), "dB" }; };
        spec.parse = [] (const juce::String& t) { return format::parseTyped (t, -60.0f, 12.0f, false); };
        auto knob = std::make_unique<obj::KnobA> (tree, spec);
        outKnob = knob.get();
        const auto bounds = knob->designBounds;
        frame.outCheek.install (0, std::move (knob), bounds);
        frame.outCheek.repaint();
    }

    // The controls advanceFrame ticks on each frame. The list holds raw pointers, so it is filled
    // after all three have been made.
    animated = { voiceModeSelector, chordGlideKey, cleanLegatoKey };
    refreshPerformanceCaptions();
}

// Chord Glide has nothing to slide with while the Glide time is off, so switching it on then also
// sets a time. With glideTime at 0 both parameters are written and Glide becomes 0.18 s. With
// glideTime at 0.3 s, or when switching off, it returns false and changes nothing.
bool TeskAudioProcessorEditor::chordGlideRule (bool newState)
{
    auto& tree = processor.parameters;
    auto* chord = tree.getParameter ("polyGlide");
    auto* glide = tree.getParameter ("glideTime");

    if (! newState || chord == nullptr || glide == nullptr || plainValue (tree, "glideTime") > kGlideOff)
        return false;

    // The named transaction starts before the first write, so the two changes belong to one undo
    // step.
    processor.getGuardedUndo().beginNamedTransaction ("Chord Glide on");
    // Both gestures are open before either value moves and close in reverse order, so the host
    // sees the two changes as overlapping edits.
    chord->beginChangeGesture();
    glide->beginChangeGesture();
    chord->setValueNotifyingHost (1.0f);
    // setValueNotifyingHost takes a normalised value, hence the conversion from 0.18 seconds
    // through the parameter's own range.
    glide->setValueNotifyingHost (glide->convertTo0to1 (0.18f));
    glide->endChangeGesture();
    chord->endChangeGesture();
    return true;
}

// Runs on control changes, after the Library changes the sound, and about three times a second
// from the timer, which catches changes made by the host.
void TeskAudioProcessorEditor::refreshPerformanceCaptions()
{
    // Covers a callback that arrives while installPerformanceControls still has a control to make.
    if (voiceModeSelector == nullptr || chordGlideKey == nullptr)
        return;

    const auto mode = voiceModeSelector->getSelected();
    const auto on = chordGlideKey->isOn();
    // Mode 0 is Poly, the first choice given to the selector. Chord Glide on in Mono is dimmed and
    // reads Needs Poly; while off it is not dimmed in whatever mode.
    chordGlideKey->setDimmed (on && mode != 0);
    chordGlideKey->setLabel (! on ? juce::String::fromUTF8 ("Off \xc2\xb7 Poly only")
                                  : mode == 0 ? juce::String::fromUTF8 ("On \xc2\xb7 Poly") : juce::String ("Needs Poly"));

    if (cleanLegatoKey != nullptr)
        cleanLegatoKey->setLabel (cleanLegatoKey->isOn() ? juce::String::fromUTF8 ("On \xc2\xb7 no clicks") : juce::String ("Off"));

    for (size_t i = 0; i < macroKnobs.size(); ++i)
    {
        auto* knob = macroKnobs[i];
        if (knob == nullptr)
            continue;

        const auto macro = static_cast<int> (i);
        knob->setLabel (frame.macroRow.caption (macro));
        const auto routed = frame.macroRow.isRouted (macro);

        // macroRouted holds the answer from the last pass. The value text depends on routing and
        // not just on the parameter, so a difference calls for a repaint even when the knob has
        // not moved.
        if (routed != macroRouted[i])
        {
            macroRouted[i] = routed;
            knob->repaint();
        }

        // The Library's own macro knobs' look: unlit ring, dimmed texts, full opacity.
        if (knob->inert == routed)
        {
            knob->inert = ! routed;
            knob->repaint();
        }
    }
}

// Called from the timer, so the common case must stay cheap: while name and pack are unchanged and
// a line is already shown, it skips soundLineFor, which walks the preset lists and may list the
// user's files.
void TeskAudioProcessorEditor::updatePatchTitle()
{
    const auto& state = processor.parameters.state;
    const auto name = state.getProperty ("patchName", "Init").toString();
    const auto pack = state.getProperty ("patchPack", "").toString();
    auto& title = frame.header.title;

    // The pack takes part too: a pack sound may share its name with a factory one.
    if (name == title.getSoundName() && pack == titlePack && title.getPackLine().isNotEmpty())
    {
        frame.macroRow.refresh();
        return;
    }

    const auto line = soundLineFor (name, pack);
    titlePack = pack;

    if (name != title.getSoundName() || line != title.getPackLine())
        title.setSound (name, line);

    frame.macroRow.refresh();
}

// With a pack id only the expansion presets are searched, by pack and name together. Without one
// the factory sounds come first and user files second, so a factory sound wins over a user file of
// the same name. The result is never empty, as the fallbacks at the end fill it, and
// updatePatchTitle's early return depends on that.
juce::String TeskAudioProcessorEditor::soundLineFor (const juce::String& name, const juce::String& pack)
{
    const auto dot = juce::String::fromUTF8 (" \xc2\xb7 ");
    juce::String line;

    if (pack.isNotEmpty())
    {
        for (const auto& preset : tesk::ui::ExpansionRegistry::instance().allPresets())
            if (preset.pack != nullptr && preset.pack->packId == pack && preset.presetName == name)
            {
                line = tesk::ui::library::soundTypeOf (pack, name, preset.preset, preset.presetTag) + dot
                       + preset.pack->packName + " " + preset.pack->packVersion;
                break;
            }
    }
    else
    {
        for (const auto& sound : tesk::factorySounds())
            if (sound.presetName == name)
            {
                line = tesk::ui::library::soundTypeOf ({}, name, sound.preset, sound.presetTag) + dot + "Factory";
                break;
            }

        if (line.isEmpty())
            for (const auto& file : tesk::listUserPresetFiles())
                if (tesk::presetNameOfFile (file) == name)
                {
                    line = "User";
                    break;
                }
    }

    if (line.isEmpty())
        line = name == "Init" ? "Default sound" : "Sound";
    return line;
}

// Moves by step through the combined preset list, wrapping at both ends, and loads what it lands
// on. An empty list changes nothing.
void TeskAudioProcessorEditor::stepPreset (int step)
{
    if (! releaseTypedNotes() || ! prepareControl (nullptr))
        return;

    const auto list = tesk::collectAllPresets();
    if (list.empty())
        return;

    const auto n = static_cast<int> (list.size());
    const auto& state = processor.parameters.state;
    const auto name = state.getProperty ("patchName", "Init").toString();
    const auto pack = state.getProperty ("patchPack", "").toString();

    // Stays -1 when the current sound is not in the list, for example an Init state or a preset
    // whose pack is absent.
    auto i = -1;
    for (int k = 0; k < n; ++k)
        if (list[static_cast<size_t> (k)].packId == pack && list[static_cast<size_t> (k)].name == name)
        {
            i = k;
            break;
        }

    // With 10 presets, stepping back from 0 gives (0 - 1 + 10) % 10 = 9, and stepping on from 9
    // gives (9 + 1 + 10) % 10 = 0. The inner step % n keeps larger steps above -n, so adding n
    // once is enough to avoid a negative index. From a sound that is not listed, a step forward
    // starts at 0 and a step back at 9.
    const auto index = i < 0 ? (step < 1 ? n - 1 : 0) : (i + step % n + n) % n;
    const auto& entry = list[static_cast<size_t> (index)];

    // Loading a preset runs code outside this class, and the editor may be gone when it returns,
    // so self is tested before a member is used again.
    juce::Component::SafePointer<TeskAudioProcessorEditor> self (this);
    // Entries with a preset tree are applied from memory; the others name a file to load.
    if (entry.preset != nullptr)
        tesk::applyPresetTree (processor, *entry.preset, entry.packId);
    else
        processor.loadPresetFile (juce::File (entry.file));

    if (self == nullptr)
        return;

    updatePatchTitle();
    if (library.isVisible())
        library.showCurrentSound();
}

// Shows the Low Keep frequency on the key bed, on the Play page (0) and the Drive page (4) only.
// It needs drive switched on and a frequency of at least 20: 120 gives the label Low Keep 120 Hz,
// while 15 leaves the bed without a marker.
void TeskAudioProcessorEditor::updateLowKeepMarker()
{
    auto& tree = processor.parameters;
    std::optional<tesk::ui::frame::KeyBed::Marker> marker;

    // The parameters are looked up before their values are read, so a missing id leaves the marker
    // empty.
    if ((currentPage == 0 || currentPage == 4) && tree.getParameter ("drvOn") != nullptr && tree.getParameter ("drvLowKeep") != nullptr
        && plainValue (tree, "drvOn") > 0.5f && plainValue (tree, "drvLowKeep") >= 20.0f)
    {
        const auto hz = plainValue (tree, "drvLowKeep");
        marker = tesk::ui::frame::KeyBed::Marker { hz, "Low Keep " + juce::String (juce::roundToInt (hz)) + " Hz" };
    }

    const auto& current = frame.keyBed.getMarker();
    // Equal means both empty, or both set with the same frequency and label. The timer comes
    // through here on each tick, so setMarker is called only for a real change.
    const auto same = (! marker && ! current)
                      || (marker && current && juce::approximatelyEqual (marker->frequency, current->frequency) && marker->label == current->label);
    if (! same)
        frame.keyBed.setMarker (marker);
}

void TeskAudioProcessorEditor::showOptionsMenu()
{
    if (! prepareControl (nullptr))
        return;

    auto menu = buildOptionsMenu();

    // The callback only tracks that the menu is up, so that closing the editor takes it down at once
    // rather than at the next mouse move.
    juce::Component::SafePointer<TeskAudioProcessorEditor> self (this);
    // Set before the menu is shown, so the callback's reset can't come first. The destructor reads
    // it to decide whether menus must be dismissed.
    optionsMenuOpen = true;
    pavra3::ui::showMenuFrom (frame.header.options, std::move (menu),
                              [self] (int)
                              {
                                  if (self != nullptr)
                                      self->optionsMenuOpen = false;
                              },
                              juce::PopupMenu::Options().withMinimumWidth (200));
}

// A choice can arrive after the editor has been deleted, so the items made here hold a SafePointer
// and test it, not a bare this.
juce::PopupMenu TeskAudioProcessorEditor::buildOptionsMenu()
{
    juce::Component::SafePointer<TeskAudioProcessorEditor> self (this);
    juce::PopupMenu menu;
    menu.addItem ("Controller...", [self] { if (self != nullptr) self->openControllerSheet(); });
    tooltips.addOptionsSection (menu);
    tooltips.addShortcutsItem (menu, [self] { if (self != nullptr) self->showShortcutSheet(); });
    tuningTag.addMenuItems (menu);
    menu.addSeparator();
    menu.addItem (juce::String::fromUTF8 ("Anneal from audio\xe2\x80\xa6"), [self] { if (self != nullptr) self->openAnneal(); });
    menu.addItem (juce::String::fromUTF8 ("Add expansion\xe2\x80\xa6"), [self] { if (self != nullptr) self->addExpansion(); });
    return menu;
}

// Makes the sheet on first use and keeps it for later openings. The shortcut sheet is closed
// first, so the two are never stacked by this path.
void TeskAudioProcessorEditor::openControllerSheet()
{
    if (! releaseTypedNotes() || ! prepareControl (nullptr))
        return;

    if (shortcutSheet != nullptr && shortcutSheet->isVisible())
        shortcutSheet->close();

    if (controllerSheet == nullptr)
        controllerSheet = std::make_unique<morvane::midi::ControllerSheet> (processor.midiLearn, *this, editorSize, teskControllerTheme());

    controllerSheet->open();
    // True also asks for the keyboard focus, which openAnneal does not do. closeTopOverlay takes
    // the focus back when this sheet closes.
    controllerSheet->toFront (true);
}

// Opening the sheet can be turned down by releaseTypedNotes or prepareControl, which leaves it
// hidden or not made at all; hence the visibility test and not just a null test.
void TeskAudioProcessorEditor::learnController (const juce::String& parameterId)
{
    juce::Component::SafePointer<TeskAudioProcessorEditor> self (this);
    openControllerSheet();

    if (self == nullptr)
        return;

    // The sheet selects the row it learns for; without it, learning still starts.
    if (controllerSheet != nullptr && controllerSheet->isVisible())
        controllerSheet->learn (parameterId);
    else
        processor.midiLearn.startLearning (parameterId);
}

morvane::midi::SheetTheme TeskAudioProcessorEditor::teskControllerTheme()
{
    using morvane::midi::Role;
    morvane::midi::SheetTheme theme;

    theme.font = [] (Role role, float scale)
    {
        // Titles are 16, labels and notes 11 and other roles 13, before scaling; a note at scale 2
        // is drawn at 22.
        const auto size = role == Role::title ? 16.0f : (role == Role::label || role == Role::note) ? 11.0f : 13.0f;
        return tesk::ui::type::regular (size * scale);
    };
    theme.panelColour = juce::Colour (0xFF141519u);
    theme.fieldColour = juce::Colour (0xFF07080Au);
    theme.edgeColour = juce::Colour (0xFF24262Cu);
    // The edge colour moved 45 % of the way towards the panel colour, so rules look fainter than
    // edges. Both source colours are repeated here and must change along with the two lines above.
    theme.ruleColour = juce::Colour (0xFF24262Cu).interpolatedWith (juce::Colour (0xFF141519u), 0.45f);
    theme.strongTextColour = juce::Colour (0xFFF2F5F8u);
    theme.textColour = juce::Colour (0xFFC4CAD3u);
    theme.dimTextColour = juce::Colour (0xFF828A96u);
    theme.faintTextColour = juce::Colour (0xFF5A616Cu);
    theme.titleColour = juce::Colour (0xFFF2F5F8u);
    theme.markColour = juce::Colour (0xFFE8402Cu);
    theme.accentColour = juce::Colour (0xFFE8402Cu);
    theme.cornerRadius = 8.0f;
    theme.underlineThickness = 2.0f;
    theme.upperCaseTitle = false;
    theme.upperCaseLabels = false;
    return theme;
}
