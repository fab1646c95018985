/*
 * Lays out the Voice page's two views, Arp and Voicing, and keeps their painted captions in step
 * with the controls. The constructor gives the Arp tab its power, builds the controls once and
 * then picks the view. Each knob is described by a spec whose text function turns a value into
 * words and whose parse function turns typed words back into a value. A change of the Arp power or
 * the pattern runs refresh, which dims the Arp view and updates the Legato caption that paint
 * draws.
 */
#include "ui/pages/VoicePage.h"

#include "processor/TeskAudioProcessor.h"
#include "ui/frame/Layout.h"
#include "ui/frame/Palette.h"
#include "ui/obj/Format.h"
#include "ui/obj/ParseTyped.h"
#include "ui/pages/PageGeometry.h"

namespace tesk::ui::pages
{
namespace
{
namespace palette = frame::palette;

juce::String tip (const char* text) { return juce::String::fromUTF8 (text); }

// The limits are captured by value, so the returned parser can live on in a knob's spec after this
// call.
std::function<std::optional<float> (const juce::String&)> typed (float lo, float hi, bool percent,
                                                                 float offValue = format::kNoOffValue)
{
    return [=] (const juce::String& t) { return format::parseTyped (t, lo, hi, percent, offValue); };
}

format::Shown whole (float v) { return { format::withMinusSign (juce::String (juce::roundToInt (v))), {} }; }

juce::StringArray choicesOf (const juce::AudioProcessorValueTreeState& tree, const char* id)
{
    // An unknown id or a parameter of another type fails the cast, and the caller gets an empty
    // list, for which choiceText shows nothing and choiceMatch finds nothing.
    if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (tree.getParameter (id)))
        return choice->choices;
    return {};
}

// The Legato only key's status line, which the key leaves to the page.
const juce::Rectangle<int> kLegatoCaption { 888, 310, 128, 12 };
// The chosen pattern's line under its list, as the Quality dial's on the Output page.
const juce::Rectangle<int> kPatternCaption { 892, 336, 160, 14 };
} // namespace

obj::KnobA::Spec VoicePage::secondary (const char* paramId, const char* label, int x, int y, const char* tooltip)
{
    auto s = secondaryKnobSpec (paramId, label, x, tooltip);
    secondaryGeometry (x, y).applyTo (s);
    // A share from 0 to 1 shown as a percentage is the starting point; build replaces both
    // functions for Octaves, Bend range and Tune.
    s.text = format::percent;
    s.parse = typed (0.0f, 1.0f, true);
    return s;
}

obj::IndexDial::Spec VoicePage::patternSpec()
{
    obj::IndexDial::Spec d;
    d.paramId = "arpMode";
    d.label = "Pattern";
    d.tooltip = tip ("Pattern\nThe order the held notes play in. Click a word, or step with the wheel or the arrow keys.");
    d.dialRect = { 884, 204, 56, 56 };
    d.listRect = { 888, 198, 128, 132 };
    d.labelRect = { 892, 176, 124, 16 };
    // paint picks one of these by the dial's selected index, so their order must follow the
    // pattern choices.
    d.captions = { "Lowest to highest", "Highest to lowest", "Up, then back down", "In the order you played them",
                   "A random note each step", "The whole chord each step" };
    d.captionRect = kPatternCaption;
    return d;
}

std::function<format::Shown (float)> VoicePage::choiceText (juce::StringArray choices)
{
    return [choices] (float v) -> format::Shown
    {
        // With no choices the upper limit below would be -1, so an empty list leaves first.
        if (choices.isEmpty())
            return {};
        // Rounds to the nearest index and clamps it: with four choices, 1.6 shows the third and 9
        // shows the last.
        return { choices[juce::jlimit (0, choices.size() - 1, juce::roundToInt (v))], {} };
    };
}

std::function<std::optional<float> (const juce::String&)> VoicePage::choiceMatch (juce::StringArray choices)
{
    return [choices] (const juce::String& text) -> std::optional<float>
    {
        // Typing "1 / 16" becomes "1/16" and so finds that choice, whose index is the value
        // returned; case does not matter.
        const auto typedText = text.trim().removeCharacters (" ").toLowerCase();
        for (int i = 0; i < choices.size(); ++i)
            if (choices[i].toLowerCase() == typedText)
                return static_cast<float> (i);
        return std::nullopt;
    };
}

format::Shown VoicePage::tuneText (float cents)
{
    auto shown = format::wholeOrTenth (cents, "ct");
    // Adds the sign for 7 cents but not for 0.03; values below zero keep the text wholeOrTenth
    // gave them.
    if (cents > 0.05f)
        shown.value = "+" + shown.value;
    return shown;
}

VoicePage::VoicePage (TeskAudioProcessor& p)
    : ViewedPage (p, "Voice", 2, { "Arp", "Voicing" }, { 648, 110, 224, 14 },
                  tip ("View\nArp: the arpeggiator, which plays the notes you hold as a pattern (its power at the "
                       "tab's left). Voicing: how notes become voices, glide, MPE, bend, tuning and drift."))
{
    selectorsRefresh = false;
    tabs.setPowers (processor.parameters, { "arpOn", "" });
    // The controls are built before the view is set, so setView has them to choose among.
    build();
    tabs.onPowerChange = [this] { refresh(); };
    setView (kArp);
}

VoicePage::~VoicePage() = default;

void VoicePage::build()
{
    add (kArp, obj::SwitchKey::Spec { "arpLatch", "Latch",
                                      tip ("Latch\nOn: the pattern keeps playing after you let go; a new chord "
                                           "replaces it."),
                                      { 888, 356, 128, 32 }, {} });
    {
        const auto rates = choicesOf (processor.parameters, "arpRateSync");
        auto s = mainKnobSpec ("arpRateSync", "Rate", "Rate\nThe pattern's step, a note value in time with the song.");
        // Tick positions are indexes into the rate's choices, not note lengths, so they must be
        // moved if the choices are reordered.
        s.ticks = { { 3.0, "1/1" }, { 6.0, "1/4" }, { 11.0, "1/16" }, { 15.0, "1/64" } };
        s.text = choiceText (rates);
        s.parse = choiceMatch (rates);
        add (kArp, std::move (s));
    }
    // The page, not the dial, paints the chosen pattern's caption, so a new choice must repaint
    // that rectangle.
    addDial (kArp, patternSpec()).onChange = [this]
    {
        repaint (onPage (kPatternCaption));
        refresh();
    };
    {
        auto s = secondary ("arpOctaves", "Octaves", 1112, 196, "Octaves\nHow many octaves the pattern climbs, 1 to 4.");
        s.text = whole;
        s.parse = typed (1.0f, 4.0f, false);
        add (kArp, std::move (s));
    }
    add (kArp, secondary ("arpGate", "Gate", 1208, 196, "Gate\nHow long each step holds, as a share of the step."));
    add (kArp, secondary ("arpSwing", "Swing", 1112, 336, "Swing\nDelays every other step for a shuffle."));
    add (kArp, secondary ("arpProb", "Chance", 1208, 336,
                          "Chance\nThe chance each step plays. Bounces repeat exactly (the dice are seeded)."));

    {
        auto s = mainKnobSpec ("polyMax", "Voices", "Voices\nHow many notes can sound at once in Poly, 1 to 64.");
        s.ticks = { { 1.0, "1" }, { 8.0, "8" }, { 16.0, "16" }, { 32.0, "32" }, { 64.0, "64" } };
        s.text = whole;
        s.parse = typed (1.0f, 64.0f, false);
        add (kVoicing, std::move (s));
    }
    add (kVoicing, obj::SlideSelector::Spec ("glideMode", { "Time", "Rate" }, { 888, 200, 128, 16 },
                                             tip ("Glide measures\nTime: every slide takes the Glide time. Rate: the "
                                                  "Glide time is per octave, so wider slides take longer.")));
    add (kVoicing, obj::SlideSelector::Spec ("glideCurve", { "Lin", "Exp" }, { 888, 242, 128, 16 },
                                             tip ("Glide curve\nLin: the pitch moves at an even speed. Exp: it leaves "
                                                  "fast, then settles into the note.")));
    add (kVoicing, obj::SwitchKey::Spec { "glideLegato", "Legato only",
                                          tip ("Legato only\nOn: Mono glides only between notes that overlap. Off: "
                                               "every new note glides from the last."),
                                          { 888, 278, 128, 32 }, {} });
    add (kVoicing, obj::SlideSelector::Spec ("mpeEnable", { "Auto", "On", "Off" }, { 888, 348, 128, 16 },
                                             tip ("MPE\nAuto: on when the host sends MPE. On or Off: always.")));
    {
        auto s = secondary ("bendRange", "Bend range", 1112, 196,
                            "Bend range\nHow far the pitch wheel bends, 0 to 48 semitones.");
        s.detents = { 2.0, 12.0, 24.0 };
        s.detentDistance = 0.3;
        s.text = [] (float v) { return format::wholeOrTenth (v, "st"); };
        s.parse = typed (0.0f, 48.0f, false);
        add (kVoicing, std::move (s));
    }
    {
        // The minus sign's bytes end their own literal because a hex escape takes in all the hex
        // digits that follow; joined to 100, the last byte would read as \x92100.
        auto s = secondary ("masterTune", "Tune", 1208, 196,
                            "Tune\nFine tuning for the whole instrument, \xe2\x88\x92" "100 to +100 cents.");
        s.bipolar = true;
        s.detents = { 0.0 };
        s.detentDistance = 0.5;
        s.text = tuneText;
        // The last argument makes 0 cents the off value, which the other knobs here leave at
        // kNoOffValue.
        s.parse = typed (-100.0f, 100.0f, false, 0.0f);
        add (kVoicing, std::move (s));
    }
    add (kVoicing, secondary ("drift", "Drift", 1112, 336, "Drift\nA slow analog wander in pitch. Seeded, so bounces repeat."));
    add (kVoicing, secondary ("driftVariance", "Drift spread", 1208, 336,
                              "Drift spread\nHow differently each voice drifts, as if each was built on a different day."));
}

void VoicePage::refresh()
{
    // The power is an on/off value read as a float, so 0.5 splits the two.
    dimView (kArp, parameterValue (processor.parameters, "arpOn") > 0.5f);

    if (auto* legato = findAs<obj::SwitchKey> ("glideLegato"))
    {
        legato->setLabel (legato->isOn() ? "On: overlapping notes only" : "Off: every note glides");
        // The last caption is kept so that refresh, which also runs for unrelated changes,
        // repaints the line only when its words differ.
        if (legato->getCaption() != shownLegatoCaption)
        {
            shownLegatoCaption = legato->getCaption();
            repaint (onPage (kLegatoCaption));
        }
    }
}

void VoicePage::paint (juce::Graphics& g)
{
    if (shownView == kArp)
    {
        if (const auto* dial = findAs<obj::IndexDial> ("arpMode"))
        {
            const auto& captions = dial->getSpec().captions;
            // An index outside the captions draws nothing, and an inactive dial's caption fades to
            // 0.6 of its alpha.
            if (juce::isPositiveAndBelow (dial->getSelected(), captions.size()))
                drawCaption (g, captions[dial->getSelected()], kPatternCaption,
                             palette::textDim.withMultipliedAlpha (dial->isActive() ? 1.0f : 0.6f).getARGB(), 11.0f);
        }
        // Leaves before the captions below, which belong to Voicing alone.
        return;
    }

    drawCaption (g, "Glide", { 892, 176, 124, 16 });
    drawCaption (g, "MPE", { 892, 324, 124, 16 });
    // Drawn from the copy refresh stored, so the words stay empty until refresh has run once.
    drawCaption (g, shownLegatoCaption, kLegatoCaption, 0xFF828A96u, 10.0f);
}
} // namespace tesk::ui::pages
