/*
 * Lays out the three views of the output section and keeps their status text in step with the
 * engine and the parameters. build() makes each widget once and files it under a view, and paint()
 * adds only the words that no widget draws itself. refresh() is the meeting point: tab power
 * changes and the governor poll in tick() both end there, and it copies the keys' captions into
 * shownKeyCaptions, which paint() then reads. A status line therefore changes on screen only after
 * refresh() has run.
 */
#include "ui/pages/OutputPage.h"

#include "processor/TeskAudioProcessor.h"
#include "ui/frame/Layout.h"
#include "ui/obj/Format.h"
#include "ui/obj/ParseTyped.h"
#include "ui/pages/PageGeometry.h"

namespace tesk::ui::pages
{
namespace
{
// The tooltips hold UTF-8 bytes, such as the minus sign in Out's, so they are decoded explicitly
// before they become a juce::String.
juce::String tip (const char* text) { return juce::String::fromUTF8 (text); }

// Builds the parser for text typed into a knob. The limits are captured by value because the
// returned function lives on in the knob's spec long after this call has ended.
std::function<std::optional<float> (const juce::String&)> typed (float lo, float hi, bool percent,
                                                                 float offValue = format::kNoOffValue)
{
    return [=] (const juce::String& t) { return format::parseTyped (t, lo, hi, percent, offValue); };
}

// Where the live status lines sit: under the Soft clip and the Auto governor keys (in the order
// of the page's shown key captions), and the quality's line under its list, in line with its words.
const std::array<juce::Rectangle<int>, 2> kKeyCaptions { juce::Rectangle<int> { 1084, 234, 156, 14 }, { 1084, 288, 156, 14 } };
// The quality list ends at y 264 (198 + 66), so this line starts 6 px under it, at the same x as
// the Quality label.
const juce::Rectangle<int> kQualityCaption { 892, 270, 160, 14 };
} // namespace

// With its groove top at 200, the geometry puts the value line at y 352 and the label at y 386.
// Callers add what differs from knob to knob: text, parser, ticks and detents.
obj::KnobA::Spec mainKnobSpec (const char* paramId, const char* label, const char* tooltip)
{
    obj::KnobA::Spec s;
    s.paramId = paramId;
    s.label = label;
    s.tooltip = tip (tooltip);
    s.size = obj::KnobA::Size::Hero;
    heroGeometry (200).applyTo (s);
    s.bigValue = true;
    s.dragPixels = kHeroDragPixels;
    s.tickRadius = kHeroTickRadius;
    return s;
}

// x is the knob's centre, not its left edge: 952 gives a 72 px groove from 916 to 988, with the
// value and label lines running from 904 to 1000.
obj::KnobA::Spec secondaryKnobSpec (const char* paramId, const char* label, int x, const char* tooltip)
{
    obj::KnobA::Spec s;
    s.paramId = paramId;
    s.label = label;
    s.tooltip = tip (tooltip);
    s.size = obj::KnobA::Size::Secondary;
    secondaryGeometry (x, 196).applyTo (s);
    s.dragPixels = kSecondaryDragPixels;
    return s;
}

// The list of power ids runs parallel to the tab names. Main's entry is empty because it has no
// switch of its own.
OutputPage::OutputPage (TeskAudioProcessor& p)
    : ViewedPage (p, "Output", 3, { "Main", "Sub", "Noise" }, { 648, 110, 240, 14 },
                  tip ("View\nMain: level, quality and the master ceiling, at the end of the chain after the effects. "
                       "Sub: the sub oscillator, one or two octaves below the note (its power at the tab's left). "
                       "Noise: the noise source beside the oscillators, through its own filter (its power at the "
                       "tab's left)."))
{
    // The widgets are built before the power handler is attached and the first view chosen, since
    // refresh() looks through the built widgets to caption and dim them.
    tabs.setPowers (processor.parameters, { "", "subOn", "noiseOn" });
    build();
    tabs.onPowerChange = [this] { refresh(); };
    setView (kMain);
}

OutputPage::~OutputPage() = default;

// The ids given here are also the link to the rest of the page: refresh() and paint() look up
// softClipOn, governorOn, noiseFiltFreq and quality by name, so a renamed id must change there
// too.
void OutputPage::build()
{
    add (kMain, obj::SwitchKey::Spec { "softClipOn", "Soft clip",
                                       tip ("Soft clip\nA gentle ceiling on the master, after the effects and the "
                                            "Clipper, so peaks round off instead of going over."),
                                       { 1080, 198, 160, 32 }, {} });
    add (kMain, obj::SwitchKey::Spec { "governorOn", "Auto governor",
                                       tip ("Auto governor\nIf the computer can't keep up, Tesk eases off Ultra, then "
                                            "Eco, then voices, before the audio ever drops out."),
                                       { 1080, 252, 160, 32 }, {} });
    {
        // The literal is split after the minus sign because a hex escape takes in every hex digit
        // that follows; joined up, the 60 would become part of the last escape.
        auto s = mainKnobSpec ("outGain", "Out",
                               "Out\nTesk's master output, \xe2\x88\x92" "60 to +12 dB. The same control as Out "
                               "beside the keys.");
        s.text = [] (float v) { return format::Shown { format::fixed (v, 1), "dB" }; };
        s.parse = typed (-60.0f, 12.0f, false);
        const auto m = [] (const char* t) { return format::withMinusSign (t); };
        s.ticks = { { -60.0, m ("-60") }, { -24.0, m ("-24") }, { -12.0, m ("-12") }, { 0.0, "0" }, { 12.0, "+12" } };
        s.detents = { -12.0, -6.0, 0.0 };
        s.detentDistance = 0.3;
        add (kMain, std::move (s));
    }
    {
        obj::IndexDial::Spec d;
        d.paramId = "quality";
        d.label = "Quality";
        d.tooltip = tip ("Quality\nEco, Standard or Ultra. Bounces always render at Ultra.");
        d.dialRect = { 884, 228, 56, 56 };
        d.listRect = { 888, 198, 128, 66 };
        d.labelRect = { 892, 176, 124, 16 };
        d.captions = { "Lighter: half the unison", "The everyday setting", "The finest, for bouncing" };
        d.captionRect = { 856, 324, 192, 14 };
        // The spec is moved into the dial, so anything needed from it later has to come from the
        // dial itself, as paint() does through getSpec().
        auto& dial = addDial (kMain, std::move (d));
        // The dial leaves its captions to the page; only their line needs drawing again.
        dial.onChange = [this] { repaint (onPage (kQualityCaption)); };
    }

    {
        auto s = mainKnobSpec ("subLevel", "Level", "Level\nHow loud the sub is.");
        s.text = format::percent;
        s.parse = typed (0.0f, 1.0f, true);
        add (kSub, std::move (s));
    }
    add (kSub, obj::SlideSelector::Spec ("subWave", { "Sine", "Triangle", "Square" }, { 856, 268, 192, 16 },
                                         tip ("Wave\nSine is the cleanest low end; Triangle and Square add buzz you "
                                              "hear on small speakers.")));
    add (kSub, obj::SlideSelector::Spec ("subOct", { format::withMinusSign ("-1"), format::withMinusSign ("-2") },
                                         { 856, 334, 120, 16 }, tip ("Octave\nOne or two octaves below the note.")));

    {
        auto s = mainKnobSpec ("noiseLevel", "Level", "Level\nHow loud the noise is.");
        s.text = format::percent;
        s.parse = typed (0.0f, 1.0f, true);
        add (kNoise, std::move (s));
    }
    {
        auto s = secondaryKnobSpec ("noiseColor", "Color", 952,
                                    "Color\nDarker to the left, brighter to the right; white in the centre.");
        s.bipolar = true;
        s.detents = { 0.0 };
        s.detentDistance = 0.03;
        s.text = format::tilt;
        // The stored range is -1 to 1 with the centre at 0, and that centre is also passed as the
        // off value, which the other knobs leave at its default.
        s.parse = typed (-1.0f, 1.0f, true, 0.0f);
        add (kNoise, std::move (s));
    }
    // The order of the words is the parameter's numbering: Off is 0, and refresh() relies on that
    // to tell when the Frequency knob has nothing to act on.
    add (kNoise, obj::SlideSelector::Spec ("noiseFiltType", { "Off", "LP", "HP", "BP" }, { 872, 336, 160, 16 },
                                           tip ("Filter\nThe noise's own filter: off, low pass, high pass or band pass.")));
    {
        auto s = secondaryKnobSpec ("noiseFiltFreq", "Frequency", 1160,
                                    "Frequency\nWhere the noise filter acts, 20 Hz to 20 kHz.");
        s.text = format::frequency;
        s.parse = typed (20.0f, 20000.0f, false);
        add (kNoise, std::move (s));
    }
    add (kNoise, obj::SwitchKey::Spec { "noiseKeytrack", "Keytrack",
                                        tip ("Keytrack\nOn: the noise filter follows the note you play."),
                                        { 1096, 326, 128, 32 }, {} });
}

bool OutputPage::switchOn (const char* paramId) const
{
    // Switches are stored as floats, so the test is against the midpoint and not for equality with
    // 1.
    return parameterValue (processor.parameters, paramId) > 0.5f;
}

juce::String OutputPage::governorCaption (int stage)
{
    static const char* const captions[] { "On: full quality", "On: Ultra eased off", "On: running at Eco",
                                          "On: shedding voices" };
    // Clamping keeps the index inside the four captions: a stage of 7 reads "On: shedding voices"
    // and -1 reads "On: full quality".
    return captions[juce::jlimit (0, 3, stage)];
}

int OutputPage::engineStage() const
{
    // Relaxed order is enough because the number only picks a caption; no other data is read on
    // the strength of it.
    return processor.engine.governorStage.load (std::memory_order_relaxed);
}

void OutputPage::refresh()
{
    // Only Main's keys have a status line. The component id maps each to its slot in
    // shownKeyCaptions and kKeyCaptions, 0 for Soft clip and 1 for Auto governor, and any other
    // key is passed over.
    for (auto& e : views[kMain])
        if (auto* key = dynamic_cast<obj::SwitchKey*> (e.widget.get()))
        {
            const auto id = key->getComponentID();
            const auto line = id == "softClipOn" ? 0 : id == "governorOn" ? 1 : -1;
            if (line < 0)
                continue;

            if (line == 0)
                key->setLabel (key->isOn() ? "On: peaks round off" : "Off");
            else
                key->setLabel (key->isOn() ? governorCaption (engineStage()) : "Off");

            auto& shown = shownKeyCaptions[static_cast<size_t> (line)];
            // The comparison keeps repaints down to the one line that changed. The new text must
            // be stored as well, since paint() draws the stored copy and does not ask the key.
            if (key->getCaption() != shown)
            {
                shown = key->getCaption();
                repaint (onPage (kKeyCaptions[static_cast<size_t> (line)]));
            }
        }

    dimView (kSub, switchOn ("subOn"));
    dimView (kNoise, switchOn ("noiseOn"));

    if (auto* freq = findAs<obj::KnobA> ("noiseFiltFreq"))
    {
        // The filter type is a float holding an index, so it is rounded before the comparison with
        // 0, the "Off" entry.
        const auto inert = juce::roundToInt (parameterValue (processor.parameters, "noiseFiltType")) == 0;
        if (freq->inert != inert)
        {
            // inert is a plain field, so setting it redraws nothing by itself; the knob is
            // repainted by hand, and only when the state flips.
            freq->inert = inert;
            freq->repaint();
        }
    }
}

bool OutputPage::tick (float elapsedMs)
{
    // A hidden page neither animates nor polls, and its poll clock stands still.
    if (! isVisible())
        return false;

    ViewedPage::tick (elapsedMs);
    // The clock also runs while Sub or Noise is shown, so coming back to Main after more than 300
    // ms there polls on the first tick.
    governorPollMs += elapsedMs;

    // At 16 ms a tick, for example, 18 ticks make 288 ms and the 19th makes 304, which polls and
    // starts again from zero.
    if (shownView == kMain && governorPollMs > 300.0f)
    {
        governorPollMs = 0.0f;
        const auto stage = engineStage();
        // lastGovernorStage starts at -1, outside the captioned range of 0 to 3, so the first poll
        // that finds a stage in that range always refreshes.
        if (stage != lastGovernorStage)
        {
            lastGovernorStage = stage;
            refresh();
        }
    }
    return false;
}

void OutputPage::paint (juce::Graphics& g)
{
    // Takes two corners, not a size: "Master" from (1084, 176) to (1240, 192) becomes a box of 156
    // by 16.
    const auto captionIn = [&] (const char* text, int x0, int y0, int x1, int y1)
    { drawCaption (g, text, { x0, y0, x1 - x0, y1 - y0 }); };

    switch (shownView)
    {
        case kMain:
        {
            captionIn ("Master", 1084, 176, 1240, 192);
            // A key's line says what it does while on; the unlit key says Off by itself.
            for (size_t line = 0; line < shownKeyCaptions.size(); ++line)
                if (shownKeyCaptions[line] != "Off")
                    drawCaption (g, shownKeyCaptions[line], kKeyCaptions[line], 0xFF828A96u, 11.0f);
            if (auto* dial = findAs<obj::IndexDial> ("quality"))
            {
                const auto& captions = dial->getSpec().captions;
                // The selected entry is used directly as an index, so the captions given in
                // build() must match the quality choices one for one and in the same order.
                drawCaption (g, captions[dial->getSelected()], kQualityCaption, 0xFF828A96u, 11.0f);
            }
            break;
        }
        case kSub:
            captionIn ("Wave", 860, 240, 1044, 256);
            captionIn ("Octave", 860, 308, 976, 324);
            break;
        case kNoise:
            captionIn ("Filter", 876, 308, 1032, 324);
            break;
        default:
            break;
    }
}
} // namespace tesk::ui::pages
