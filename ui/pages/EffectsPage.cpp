/*
 * Runs the page that lists nine effects in a rack and shows the controls of the selected one. A
 * choice travels from the rack's callback into selectEffect, which switches the selectors and
 * keys, calls refresh for the knobs and then reports that the glass may have changed. refresh
 * reads power and mode state, decides which knobs show and ends in layoutStrip, which packs the
 * visible ones into a grid. textFor and parseFor make the functions that turn a parameter value
 * into text and typed text back into a value. Strips, rack rows and power keys share one index, so
 * their orders have to agree.
 */
#include "ui/pages/EffectsPage.h"

#include <cmath>

#include "processor/TeskAudioProcessor.h"
#include "ui/art/Draw.h"
#include "ui/frame/Layout.h"
#include "ui/frame/Palette.h"
#include "ui/obj/ParseTyped.h"
#include "ui/pages/PlaceOnPlate.h"
#include "ui/type/Faces.h"

namespace tesk::ui::pages
{
namespace
{
namespace palette = frame::palette;

constexpr float kInactiveAlpha = 0.6f;
constexpr int kColumns = 3, kColumnPitch = 140, kRowPitch = 150;

// These rectangles share the coordinates of plateBounds, whose origin is 640, 96, and are not
// relative to the page. onPlate has to convert them before they are drawn or used as a clip.
const juce::Rectangle<int> kRackRect { 648, 104, 168, 540 };
const juce::Rectangle<int> kTitleRect { 836, 104, 420, 30 };
const juce::Rectangle<int> kDescriptionRect { 836, 136, 420, 18 };
const juce::Rectangle<int> kCaptionRect { 836, 168, 72, 30 };
const juce::Rectangle<int> kNoticeRect { 836, 660, 420, 16 };
// The sill's groove in the chassis, which this page covers along with the sill.
const juce::Rectangle<int> kSillGrooveCover { 640, 490, 624, 10 };
// How far below the groove, in design units, paint takes the chassis that it draws over it.
constexpr int kGrooveCoverShift = 12;

// A time typed with or without its unit; unitless numbers are in the parameter's own unit.
std::optional<float> parseTime (const juce::String& text, float lo, float hi, bool inMilliseconds)
{
    const auto t = format::withPlainMinus (text.trim().toLowerCase());
    // Keeping only the digits would turn a typed negative time into a positive one.
    if (t.containsChar ('-'))
        return std::nullopt;

    // "ms" also ends in "s", so milliseconds are tested first and excluded from the seconds test.
    const auto endsMs = t.endsWith ("ms");
    const auto endsS = ! endsMs && t.endsWith ("s");
    const auto digits = t.retainCharacters ("0123456789.");
    if (digits.isEmpty())
        return std::nullopt;

    auto v = digits.getDoubleValue();
    // Typing "2s" for a millisecond parameter gives 2000; typing "250ms" for a seconds parameter
    // takes the other branch and gives 0.25.
    if (inMilliseconds && endsS)
        v *= 1000.0;
    if (! inMilliseconds && endsMs)
        v *= 0.001;

    // The limits are floats widened to double, so a lower limit of 0.1f is slightly above a typed
    // 0.1. The slack accepts such an entry, and the clamp below brings it back into range.
    const auto tolerance = inMilliseconds ? 0.001 : 0.0001;
    if (! std::isfinite (v) || v < static_cast<double> (lo) - tolerance || v > static_cast<double> (hi) + tolerance)
        return std::nullopt;
    return static_cast<float> (juce::jlimit (static_cast<double> (lo), static_cast<double> (hi), v));
}

// Reads a side word or its first letter followed by an amount: "left 30" and "l30" both leave "30"
// with a negative sign. Without a letter the typed number keeps its own sign.
std::optional<float> parsePan (const juce::String& text)
{
    auto t = text.trim().toLowerCase();
    if (t.startsWith ("c"))
        return 0.0f;

    auto sign = 1.0f;
    if (t.startsWith ("l"))
    {
        // The argument is a set of characters and not a word, so any leading run of l, e, f, t and
        // spaces goes.
        t = t.trimCharactersAtStart ("left ");
        sign = -1.0f;
    }
    else if (t.startsWith ("r"))
    {
        t = t.trimCharactersAtStart ("right ");
    }

    const auto v = format::parseTyped (t, -1.0f, 1.0f, true);
    if (! v.has_value())
        return std::nullopt;
    return juce::jlimit (-1.0f, 1.0f, *v * sign);
}

// Gives an empty list for a parameter that is not a choice, which the users of the words kind have
// to cope with.
juce::StringArray choicesOf (const juce::RangedAudioParameter& parameter)
{
    if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
        return choice->choices;
    return {};
}
} // namespace

// Builds a formatter that holds no reference to the parameter: the words kind copies the choices
// into the lambda, so the result can outlive this call.
std::function<format::Shown (float)> EffectsPage::textFor (Kind kind, const juce::RangedAudioParameter& parameter)
{
    switch (kind)
    {
        case Kind::percent: return [] (float v) { return format::percent (v); };
        case Kind::decibels: return [] (float v) { return format::Shown { format::fixed (v, 1), "dB" }; };
        case Kind::signedDecibels:
            // The plus sign starts above 0.05 because smaller values round to zero at one decimal
            // and would otherwise read as "+0.0".
            return [] (float v) { return format::Shown { (v > 0.05f ? "+" : "") + format::fixed (v, 1), "dB" }; };
        case Kind::frequency: return [] (float v) { return format::frequency (v); };
        // duration takes seconds, as the seconds kind below shows, so milliseconds are divided
        // first.
        case Kind::milliseconds: return [] (float v) { return format::duration (v / 1000.0f); };
        case Kind::seconds: return [] (float v) { return format::duration (v); };
        case Kind::ratio: return [] (float v) { return format::Shown { format::fixed (v, 1), ":1" }; };
        case Kind::whole: return [] (float v) { return format::Shown { format::fixed (v, 0), {} }; };
        case Kind::tilt: return [] (float v) { return format::tilt (v); };
        case Kind::pan:
            return [] (float v)
            {
                // Zero is judged after rounding to a whole percent: 0.004 reads as Centre, while
                // -0.3 reads as Left 30 %.
                const auto n = juce::roundToInt (std::abs (v) * 100.0f);
                if (n == 0)
                    return format::Shown { "Centre", {} };
                return format::Shown { (v < 0.0f ? "Left " : "Right ") + juce::String (n), "%" };
            };
        case Kind::words:
        {
            const auto words = choicesOf (parameter);
            // The inner max keeps the upper limit at 0 for an empty list; index 0 then yields an
            // empty string, since StringArray tolerates an index out of range.
            return [words] (float v) { return format::Shown { words[juce::jlimit (0, std::max (words.size() - 1, 0), juce::roundToInt (v))], {} }; };
        }
    }
    return {};
}

// Counterpart of textFor. The limits are copied out of the parameter's range, and an empty
// optional from the returned function means the entry was not understood or not allowed.
std::function<std::optional<float> (const juce::String&)> EffectsPage::parseFor (Kind kind, const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    const auto lo = range.start, hi = range.end;

    switch (kind)
    {
        case Kind::percent: return [lo, hi] (const juce::String& t) { return format::parseTyped (t, lo, hi, true); };
        case Kind::tilt: return [lo, hi] (const juce::String& t) { return format::parseTyped (t, lo, hi, true, 0.0f); };
        case Kind::decibels:
        case Kind::signedDecibels:
        case Kind::frequency:
        case Kind::whole: return [lo, hi] (const juce::String& t) { return format::parseTyped (t, lo, hi, false); };
        case Kind::milliseconds: return [lo, hi] (const juce::String& t) { return parseTime (t, lo, hi, true); };
        case Kind::seconds: return [lo, hi] (const juce::String& t) { return parseTime (t, lo, hi, false); };
        case Kind::ratio:
            // Cuts "4:1" down to "4" so that the 1 after the colon cannot end up in the number;
            // text without a colon passes whole.
            return [lo, hi] (const juce::String& t) { return format::parseTyped (t.upToFirstOccurrenceOf (":", false, false), lo, hi, false); };
        case Kind::pan: return parsePan;
        case Kind::words:
        {
            const auto words = choicesOf (parameter);
            return [words] (const juce::String& t) -> std::optional<float>
            {
                // Spaces and case are ignored on both sides, and the value returned is the
                // position of the matching choice.
                const auto typed = t.removeCharacters (" ");
                for (int i = 0; i < words.size(); ++i)
                    if (typed.equalsIgnoreCase (words[i].removeCharacters (" ")))
                        return static_cast<float> (i);
                return std::nullopt;
            };
        }
    }
    return {};
}

EffectsPage::EffectsPage (TeskAudioProcessor& p)
    : processor (p),
      rack (p.parameters, { "EQ", "Compressor", "Saturation", "Chorus", "Phaser", "Flanger", "Delay", "Reverb", "Utility" },
            { "fxEqOn", "fxCmpOn", "fxSatOn", "fxChoOn", "fxPhsOn", "fxFlgOn", "fxDlyOn", "fxRevOn", "fxUtlOn" }, kRackRect),
      eq (p)
{
    addAndMakeVisible (rack);
    setVisible (false);
    setTitle ("Effects");
    // The page itself lets clicks through while its child components still receive them.
    setInterceptsMouseClicks (false, true);

    rack.onChange = [this] (int row) { selectEffect (row); };
    rack.onPowerToggle = [this] { refresh(); };

    build();
    eq.onReturnKey = [this] (int band)
    {
        // The order follows the band index, low to high, and strip 0 is the EQ. Return on a band
        // opens typing in that band's gain knob.
        static const char* const gains[] { "eqLowGain", "eqMidGain", "eqHighGain" };
        if (juce::isPositiveAndBelow (band, 3))
            if (auto* knob = findControl (0, gains[band]))
                knob->valueText.startTyping();
    };
    // refresh does nothing until this is set, so it has to come after build and before the first
    // selectEffect.
    built = true;
    selectEffect (0);
}

EffectsPage::~EffectsPage()
{
    // Turns a refresh that arrives during destruction into an early return.
    built = false;
}

bool EffectsPage::compressorMode() const
{
    return parameterValue (processor.parameters, "cmpMode") > 0.5f;
}

bool EffectsPage::delaySynced() const
{
    return parameterValue (processor.parameters, "dlySync") > 0.5f;
}

bool EffectsPage::satMixLegacy() const
{
    // This flag is a property on the state tree and not a parameter; a state without it counts as
    // not legacy.
    return static_cast<bool> (processor.parameters.state.getProperty ("satMixLegacy", false));
}

obj::KnobA* EffectsPage::findControl (int strip, const juce::String& paramId) const
{
    if (! juce::isPositiveAndBelow (strip, effectCount))
        return nullptr;
    // The match relies on a knob's component name being its parameter ID. Hidden knobs are found
    // too, but the strip's other controls are not searched.
    for (const auto& entry : effects[static_cast<size_t> (strip)].knobs)
        if (entry.knob->getName() == paramId)
            return entry.knob.get();
    return nullptr;
}

juce::String EffectsPage::descriptionOf (int index) const
{
    const auto& strip = effect (index);
    return strip.liveDescription != nullptr ? strip.liveDescription() : strip.description;
}

void EffectsPage::selectEffect (int index)
{
    const auto chosen = juce::jlimit (0, effectCount - 1, index);

    // A choice made here rather than in the rack goes through the rack, whose callback returns here.
    if (rack.getSelected() != chosen && rack.onChange != nullptr)
    {
        rack.select (chosen);
        return;
    }

    selected = chosen;
    // Changing visibility runs component callbacks that could delete this page, so the pointer is
    // checked before members are touched again.
    const juce::Component::SafePointer<EffectsPage> self (this);

    for (size_t i = 0; i < effects.size(); ++i)
        for (auto& control : effects[i].controls)
        {
            control.component->setVisible (static_cast<int> (i) == selected);
            if (self == nullptr)
                return;
        }

    // Knob visibility is left to refresh because it also depends on each knob's visibleWhen
    // condition.
    refresh();
    if (self == nullptr)
        return;

    repaint();
    // Called last because glassView answers from the new selection: the EQ glass for effect 0,
    // none for the others.
    if (onGlassChanged != nullptr)
        onGlassChanged();
}

void EffectsPage::refresh()
{
    if (! built)
        return;

    const juce::Component::SafePointer<EffectsPage> self (this);
    for (size_t i = 0; i < effects.size(); ++i)
    {
        auto& strip = effects[i];
        const auto* power = processor.parameters.getParameter (rack.powerIds[static_cast<int> (i)]);
        // A power parameter that cannot be found counts as off.
        const auto on = power != nullptr && power->getValue() > 0.5f;

        for (auto& entry : strip.knobs)
        {
            entry.knob->setActive (on);
            entry.knob->setVisible (static_cast<int> (i) == selected && (entry.visibleWhen == nullptr || entry.visibleWhen()));
            if (self == nullptr)
                return;
        }

        for (auto& control : strip.controls)
            control.component->setAlpha (on ? 1.0f : kInactiveAlpha);

        // Has to follow the dimming loop, so that the key that turns the effect back on keeps its
        // full strength.
        if (auto* key = powerKeys[i])
            key->setAlpha (1.0f);
    }

    if (auto* mix = findControl (2, "satMix"))
    {
        const auto legacy = satMixLegacy();
        if (mix->inert != legacy)
        {
            mix->inert = legacy;
            mix->repaint();
        }
    }

    // Comes after the visibility changes, since the grid positions depend on which knobs are
    // visible.
    layoutStrip();
    rack.repaint();
    repaint();
}

juce::Rectangle<int> EffectsPage::onPlate (juce::Rectangle<int> design) const
{
    return frame::scaleRect (design, plateBounds (frame::layout()), pageScale (*this));
}

void EffectsPage::layoutStrip()
{
    auto& strip = effects[static_cast<size_t> (selected)];

    std::vector<KnobEntry*> shown;
    // isVisible reports the knob's own flag and not its parents', so this also works while the
    // page is hidden.
    for (auto& entry : strip.knobs)
        if (entry.knob->isVisible())
            shown.push_back (&entry);

    const auto n = static_cast<int> (shown.size());
    // Rounds up to whole rows. Seven knobs give 3 rows with 1 in the last, which moves 140 units
    // right to the middle column; five give 2 rows with 2 in the last, moved by 70.
    const auto rows = (n + 2) / kColumns;
    const auto last = n - kColumns * (rows - 1);

    for (int k = 0; k < n; ++k)
    {
        const auto c = k % kColumns, r = k / kColumns;
        // Design bounds describe a knob in the grid's first cell; its place among the visible
        // knobs decides the offset, so hidden knobs leave no gap.
        auto bounds = shown[static_cast<size_t> (k)]->designBounds.translated (kColumnPitch * c, kRowPitch * r);
        if (r == rows - 1 && last < kColumns)
            bounds = bounds.translated (kColumnPitch / 2 * (kColumns - last), 0);
        placeOnPlate (*this, *shown[static_cast<size_t> (k)]->knob, bounds);
    }

    for (auto& control : strip.controls)
        placeOnPlate (*this, *control.component, control.designRect);
}

bool EffectsPage::tick (float elapsedMs)
{
    if (! isVisible())
        return false;
    for (auto* a : animated)
        a->tick (elapsedMs);
    return false;
}

void EffectsPage::finishAnimations()
{
    for (auto* a : animated)
        a->finish();
}

void EffectsPage::setKnobsLit (bool lit)
{
    for (auto& strip : effects)
        for (auto& entry : strip.knobs)
            entry.knob->setSounding (lit);
}

void EffectsPage::resized()
{
    placeOnPlate (*this, rack, rack.area);
    // Places the selected strip alone; the others are laid out when they are selected and refresh
    // runs.
    layoutStrip();
}

void EffectsPage::paint (juce::Graphics& g)
{
    const auto s = pageScale (*this);
    const auto& strip = effects[static_cast<size_t> (selected)];
    const auto left = juce::Justification::centredLeft;

    {
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (onPlate (kSillGrooveCover));
        // The clip is set before the origin moves, so it stays on the groove while the chassis is
        // drawn 12 design units higher. The saved state undoes both before the text is drawn.
        g.setOrigin ({ 0, -juce::roundToInt (static_cast<float> (kGrooveCoverShift) * s) });
        art::paintChassisBehind (g, *this);
    }

    g.setFont (type::light (24.0f * s));
    g.setColour (rack.isPowered (selected) ? palette::textBright : palette::text);
    g.drawText (strip.name, onPlate (kTitleRect).toFloat(), left, false);

    g.setFont (type::regular (13.0f * s));
    g.setColour (palette::text);
    g.drawText (descriptionOf (selected), onPlate (kDescriptionRect).toFloat(), left, true);

    if (strip.caption.isNotEmpty())
    {
        g.setFont (type::regular (12.0f * s));
        g.drawText (strip.caption, onPlate (kCaptionRect).toFloat(), left, false);
    }

    g.setFont (type::regular (11.0f * s));
    g.setColour (palette::textDim);
    // All notices of a strip share one rectangle, so conditions that hold together would draw
    // their texts over each other.
    for (const auto& notice : strip.notices)
        if (notice.when == nullptr || notice.when())
            g.drawText (notice.text, onPlate (kNoticeRect).toFloat(), left, true);
}
} // namespace tesk::ui::pages
