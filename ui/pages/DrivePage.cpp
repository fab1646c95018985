/*
 * Builds a page of three views, per-voice drive, pitch sweep and master clipper, whose controls
 * share one plate and are shown one view at a time. Small functions describe each control as a
 * spec, and the constructor creates them all at once; showView() then only switches visibility.
 * updateCaptions() derives active states and labels from the tabs' power keys and the chosen drive
 * type. While the page is visible, tick() reads the parameters and the engine's voice summary,
 * feeds the heat meter and stores the figures for the readout, which paint() draws without reading
 * the engine itself.
 */
#include "ui/pages/DrivePage.h"

#include <cmath>

#include "engine/drive/DriveShapes.h"
#include "processor/TeskAudioProcessor.h"
#include "ui/art/Draw.h"
#include "ui/frame/Layout.h"
#include "ui/frame/Palette.h"
#include "ui/frame/VoiceSummary.h"
#include "ui/obj/ParseTyped.h"
#include "ui/pages/PageGeometry.h"
#include "ui/pages/PlaceOnPlate.h"
#include "ui/type/Faces.h"

namespace tesk::ui::pages
{
namespace
{
namespace palette = frame::palette;
using Spec = obj::KnobA::Spec;

// The hero's top tick label stays clear of the view tabs above it.
constexpr int kHeroTop = 160;
// The Bias, Mix and Output row sits low enough to leave the Type caption its line.
constexpr int kLowerRow = 306;
constexpr float kLowestHz = 20.0f;
// Half of the last shown decimal: a smaller amount would print as 0.0, so it reads as Off instead.
constexpr float kKnockOff = 0.05f;
constexpr float kReadoutRepaintMs = 120.0f;
constexpr float kGlowHeatDb = 18.0f;
constexpr float kInactiveAlpha = 0.6f;
constexpr int kPreviewPoints = 256;

// Reaches past the readout plate by 2 px at the sides and 4 px above and below, so one repaint
// covers the plate, its value and its caption.
const juce::Rectangle<int> kReadoutArea { 1166, 416, 92, 40 };
const juce::Rectangle<int> kTypeCaption { 856, 286, 192, 13 };
const juce::Rectangle<int> kReadoutPlate { 1168, 420, 88, 32 };
const juce::Rectangle<int> kReadoutValue { 1176, 421, 76, 16 };
const juce::Rectangle<int> kReadoutCaption { 1176, 436, 76, 14 };

format::Shown decibels (float v)
{
    return { format::fixed (v, 1), "dB" };
}

std::function<std::optional<float> (const juce::String&)> typed (float lo, float hi, bool percent, float off = format::kNoOffValue)
{
    // The limits are captured by value, because the spec keeps this function long after the call
    // has returned.
    return [lo, hi, percent, off] (const juce::String& t) { return format::parseTyped (t, lo, hi, percent, off); };
}

// Typed frequencies below the lowest that acts land on it rather than on an inaudible value.
std::optional<float> parseLowCut (const juce::String& text)
{
    auto v = format::parseTyped (text, 0.0f, 300.0f, false, 0.0f);
    // Typing 12 gives 20, while 0 passes unchanged and keeps its meaning of off.
    if (v.has_value() && *v > 0.0f && *v < kLowestHz)
        v = kLowestHz;
    return v;
}

// Fills in what the page's knobs have in common; the callers add text, parsing, ticks and detents.
// Hero knobs get the big value layout and their own drag length and tick radius.
Spec knob (const char* id, const char* label, obj::KnobA::Size size, const KnobGeometry& geometry, const juce::String& tooltip)
{
    Spec spec;
    spec.paramId = id;
    spec.label = label;
    spec.tooltip = tooltip;
    spec.size = size;
    geometry.applyTo (spec);
    if (size == obj::KnobA::Size::Hero)
    {
        spec.bigValue = true;
        spec.dragPixels = kHeroDragPixels;
        spec.tickRadius = kHeroTickRadius;
    }
    else
    {
        spec.dragPixels = kSecondaryDragPixels;
    }
    return spec;
}

Spec percentKnob (const char* id, const char* label, const KnobGeometry& geometry, const char* tooltip)
{
    auto spec = knob (id, label, obj::KnobA::Size::Secondary, geometry, tooltip);
    spec.text = [] (float v) { return format::percent (v); };
    // The parameter runs from 0 to 1 while the knob shows and accepts percent, so text and parse
    // have to be changed together.
    spec.parse = typed (0.0f, 1.0f, true);
    return spec;
}

Spec offBelowLowest (Spec spec)
{
    // The off range, the isOff test and the text all use the same limit, so a knob at 19 Hz looks
    // off and also says so. parseLowCut() keeps typed values out of the gap between 0 and the
    // limit.
    spec.offRange = juce::Range<double> (0.0, kLowestHz);
    spec.isOff = [] (float v) { return v < kLowestHz; };
    spec.text = [] (float v) { return format::hertzOrOff (v, kLowestHz); };
    spec.parse = parseLowCut;
    return spec;
}

std::vector<obj::KnobA::Tick> ticksOf (std::initializer_list<double> values)
{
    std::vector<obj::KnobA::Tick> ticks;
    for (const auto v : values)
    {
        // Labels are rounded to whole numbers, so ticks belong on whole values.
        ticks.push_back ({ v, format::withMinusSign (juce::String (juce::roundToInt (v))) });
    }
    return ticks;
}

Spec driveSpec()
{
    auto spec = knob ("drvDrive", "Drive", obj::KnobA::Size::Hero, heroGeometry (kHeroTop),
                      "Drive\nHow hard each voice is driven, 0 to 36 dB. Drag; Shift for fine; double-click resets.");
    spec.ticks = ticksOf ({ 0, 6, 12, 24, 36 });
    spec.detents = { 0, 6, 12, 24 };
    spec.detentDistance = 0.35;
    spec.text = decibels;
    spec.parse = typed (0.0f, 36.0f, false);
    return spec;
}

Spec biasSpec()
{
    return percentKnob ("drvBias", "Bias", secondaryGeometry (952, kLowerRow, 144),
                        "Bias\nAdds asymmetry (even harmonics) to Tube, Fuzz and Even, 0 to 100 %. No effect in Soft, Hard or Fold.");
}

Spec lowKeepSpec()
{
    return offBelowLowest (knob ("drvLowKeep", "Low Keep", obj::KnobA::Size::Secondary, secondaryGeometry (1112, 148),
                                 "Low Keep\nKeeps the lows below this frequency clean under any drive, 20 to 300 Hz. Off at full left."));
}

Spec toneSpec()
{
    auto spec = knob ("drvTone", "Tone", obj::KnobA::Size::Secondary, secondaryGeometry (1208, 148),
                      "Tone\nDarker to the left, brighter to the right; flat in the centre. Double-click for flat.");
    spec.bipolar = true;
    spec.detents = { 0 };
    spec.detentDistance = 0.03;
    spec.text = [] (float v) { return format::tilt (v); };
    spec.parse = typed (-1.0f, 1.0f, true, 0.0f);
    return spec;
}

Spec mixSpec()
{
    return percentKnob ("drvMix", "Mix", secondaryGeometry (1112, kLowerRow), "Mix\nBlend of the clean voice and the driven one, 0 to 100 %.");
}

Spec outGainSpec()
{
    auto spec = knob ("drvOutGain", "Output", obj::KnobA::Size::Secondary, secondaryGeometry (1208, kLowerRow),
                      juce::String::fromUTF8 ("Output\nLevel after the drive, \xe2\x88\x92" "24 to +12 dB. Wheel steps 0.5 dB; double-click for 0 dB."));
    spec.detents = { -12, -6, 0, 6, 12 };
    spec.detentDistance = 0.3;
    spec.text = decibels;
    spec.parse = typed (-24.0f, 12.0f, false);
    return spec;
}

format::Shown knockText (float v)
{
    if (std::abs (v) < kKnockOff)
        return { "Off", {} };
    // A value within 0.005 of a whole number drops its decimal: 12.003 reads +12, and 12.3 reads
    // +12.3. The plus is added by hand; a negative value brings its own sign.
    const auto whole = std::abs (v - std::round (v)) <= 0.005f;
    return { (v > 0.0f ? "+" : "") + format::fixed (v, whole ? 0 : 1), "st" };
}

Spec knockSpec()
{
    auto spec = knob ("pEnvAmt", "Knock", obj::KnobA::Size::Hero, heroGeometry (kHeroTop),
                      juce::String::fromUTF8 ("Knock\nHow far each note's pitch starts from the note, \xe2\x88\x92" "48 to +48 semitones, and sweeps "
                                              "in. Above the note it falls like an 808's knock; below, it rises. Off at 0. Double-click for Off."));
    spec.bipolar = true;
    spec.ticks = { { -48.0, format::withMinusSign ("-48") }, { -24.0, format::withMinusSign ("-24") }, { 0.0, "0" }, { 24.0, "+24" }, { 48.0, "+48" } };
    spec.detents = { -24, -12, 0, 12, 24 };
    spec.detentDistance = 0.35;
    // Uses the same limit as knockText(), so the knob's off look and the word Off change at the
    // same point.
    spec.isOff = [] (float v) { return std::abs (v) < kKnockOff; };
    spec.text = knockText;
    spec.parse = typed (-48.0f, 48.0f, false, 0.0f);
    return spec;
}

Spec decaySpec()
{
    auto spec = knob ("pEnvDecay", "Decay", obj::KnobA::Size::Secondary, secondaryGeometry (952, 148),
                      "Decay\nHow long the sweep takes to land on the note, 1 ms to 1 s.");
    spec.text = [] (float v) { return format::duration (v); };
    spec.parse = DrivePage::parseDecay;
    return spec;
}

Spec curveSpec()
{
    return percentKnob ("pEnvCurve", "Curve", secondaryGeometry (952, 266),
                        "Curve\nThe sweep's shape: 0 % falls in a straight line; higher drops fast first, then settles.");
}

Spec clipDriveSpec()
{
    auto spec = knob ("clipDrive", "Drive", obj::KnobA::Size::Hero, heroGeometry (kHeroTop),
                      "Drive\nHow hard the master is pushed into the clipper, 0 to 24 dB. Drag; Shift for fine; double-click resets.");
    spec.ticks = ticksOf ({ 0, 6, 12, 18, 24 });
    spec.detents = { 0, 6, 12, 18 };
    spec.detentDistance = 0.35;
    spec.text = decibels;
    spec.parse = typed (0.0f, 24.0f, false);
    return spec;
}

Spec clipSoftSpec()
{
    return percentKnob ("clipSoft", "Knee", secondaryGeometry (952, 148),
                        "Knee\nHow softly the clipper rounds the peaks: 0 % is a hard corner, 100 % the softest.");
}

Spec bassMonoSpec()
{
    return offBelowLowest (knob ("bassMonoHz", "Bass Mono", obj::KnobA::Size::Secondary, secondaryGeometry (1160, 148),
                                 "Bass Mono\nEverything below this frequency plays in mono on the master, 20 to 300 Hz. Off at full "
                                 "left. It works with the Clipper on or off."));
}

obj::IndexDial::Spec typeSpec()
{
    obj::IndexDial::Spec spec;
    spec.paramId = "drvType";
    spec.label = "Type";
    spec.tooltip = "Type\nThe drive's character: Soft, Tube, Hard, Fold, Fuzz or Even. Click a word, or step with the wheel or the arrow keys.";
    spec.dialRect = { 884, 188, 56, 56 };
    for (int i = 0; i < 6; ++i)
    {
        // The six words fan out from 30 to 150 degrees, measured clockwise from the top, so x
        // takes the sine and y the negative cosine. The first lands at 920 + 29 = 949 and 208 - 50
        // = 158. The 208 is the dial's centre line, 216, less half a word's height of 16.
        const auto angle = 30.0f + 24.0f * static_cast<float> (i);
        const auto radians = juce::degreesToRadians (angle);
        spec.angles.push_back (angle);
        spec.wordRects.push_back ({ juce::roundToInt (920.0f + 58.0f * std::sin (radians)), juce::roundToInt (208.0f - 58.0f * std::cos (radians)), 60, 16 });
    }
    spec.labelRect = { 892, 142, 124, 16 };
    spec.dialRadius = 33.0f;
    spec.labelRadius = 42.0f;
    // Listed in the order of the drive types, since paint() picks the caption by the selected
    // index.
    spec.captions = { "Smooth, round saturation", "Warm, asymmetric tube glow", "Tight, bright hard clip",
                      "Folds the wave over itself", "Pulse fuzz, Bias sets growl", "Even-harmonic growl" };
    spec.captionRect = kTypeCaption;
    spec.listRect = { 888, 162, 128, 120 };
    return spec;
}

obj::HeatMeter::Spec meterSpec()
{
    obj::HeatMeter::Spec spec;
    spec.barsRect = { 680, 420, 480, 32 };
    spec.inLabelRect = { 648, 421, 28, 14 };
    spec.outLabelRect = { 648, 437, 28, 14 };
    // Has the same left edge and width as the bars, so that the marks line up with them.
    spec.scaleRect = { 680, 456, 480, 13 };
    spec.minDb = -24.0f;
    spec.maxDb = 12.0f;
    spec.marksDb = { -24, -12, -6, 0, 6, 12 };
    return spec;
}

float value (const juce::AudioProcessorValueTreeState& tree, const char* id, float fallback)
{
    // A parameter missing from the tree gives the fallback instead of being read.
    return tree.getParameter (id) != nullptr ? parameterValue (tree, id) : fallback;
}
} // namespace

DrivePage::DrivePage (TeskAudioProcessor& p)
    : processor (p),
      driveKnob (p.parameters, driveSpec()),
      typeDial (p.parameters, typeSpec()),
      biasKnob (p.parameters, biasSpec()),
      lowKeepKnob (p.parameters, lowKeepSpec()),
      toneKnob (p.parameters, toneSpec()),
      mixKnob (p.parameters, mixSpec()),
      outGainKnob (p.parameters, outGainSpec()),
      heatMeter (meterSpec()),
      tabs ({ "Drive", "Knock", "Clipper" }, { 648, 110, 240, 14 },
            "View\nDrive: the per-voice drive. Knock: a pitch sweep into every note. Clipper: the master clipper and Bass Mono."),
      knockKnob (p.parameters, knockSpec()),
      decayKnob (p.parameters, decaySpec()),
      curveKnob (p.parameters, curveSpec()),
      legatoKey (p.parameters, { "pEnvLegato", "On slides",
                                 "On slides\nOff: Knock sweeps only notes that start fresh. On: legato slides get the sweep too.",
                                 { 1104, 148, 112, 32 }, { 1064, 184, 192, 14 } }),
      clipDriveKnob (p.parameters, clipDriveSpec()),
      clipSoftKnob (p.parameters, clipSoftSpec()),
      bassMonoKnob (p.parameters, bassMonoSpec())
{
    auto& tree = processor.parameters;
    setVisible (false);
    setTitle ("Drive");
    // The page itself lets clicks on its empty parts through, while its child controls still
    // receive theirs.
    setInterceptsMouseClicks (false, true);

    for (auto* c : driveViewWidgets())
        addAndMakeVisible (c);
    addAndMakeVisible (tabs);
    // The views overlap on the plate, so these two start hidden and appear through showView().
    for (auto* c : knockViewWidgets())
        addChildComponent (c);
    for (auto* c : clipperViewWidgets())
        addChildComponent (c);

    // The empty middle id leaves the Knock tab without an on/off key; the next call binds it to
    // the sweep amount instead. That order matters, as setPowers() clears the bindings. Switching
    // Knock on with no earlier amount writes 12.
    tabs.setPowers (tree, { "drvOn", {}, "clipOn" });
    tabs.setAmountPower (tree, knockView, "pEnvAmt", 12.0f);

    // Connected after the power keys are bound, so their initial updates reach no listener; the
    // updateCaptions() call at the end catches up with them.
    const auto captions = [this] { updateCaptions(); };
    typeDial.onChange = captions;
    tabs.onPowerChange = captions;
    legatoKey.onChange = captions;
    tabs.onChange = [this] (int index) { showView (index); };

    built = true;
    updateCaptions();
}

DrivePage::~DrivePage()
{
    // Makes updateCaptions() return at once if a callback still arrives while the members are
    // being destroyed.
    built = false;
}

// resized() and setKnobsLit() work from this list, while visibility follows the per-view lists. A
// new knob has to be entered in both, or it is left unplaced or does not switch with its view.
std::array<obj::KnobA*, 12> DrivePage::allKnobs()
{
    return { &driveKnob, &biasKnob, &lowKeepKnob, &toneKnob, &mixKnob, &outGainKnob,
             &knockKnob, &decayKnob, &curveKnob, &clipDriveKnob, &clipSoftKnob, &bassMonoKnob };
}

std::array<juce::Component*, 8> DrivePage::driveViewWidgets()
{
    return { &driveKnob, &typeDial, &biasKnob, &lowKeepKnob, &toneKnob, &mixKnob, &outGainKnob, &heatMeter };
}

std::array<juce::Component*, 4> DrivePage::knockViewWidgets()
{
    return { &knockKnob, &decayKnob, &curveKnob, &legatoKey };
}

std::array<juce::Component*, 3> DrivePage::clipperViewWidgets()
{
    return { &clipDriveKnob, &clipSoftKnob, &bassMonoKnob };
}

// Returns seconds. A unit decides when given; a bare number above 1 is taken as milliseconds, so
// 250 gives 0.25, while 0.5 and 1 stay seconds.
std::optional<float> DrivePage::parseDecay (const juce::String& text)
{
    const auto t = format::withPlainMinus (text.trim().toLowerCase());
    // Keeping only the digits would turn a typed negative time into a positive one.
    if (t.containsChar ('-'))
        return std::nullopt;

    // Tested before the plain s, because a text ending in ms ends in s as well.
    const auto inMs = t.endsWith ("ms");
    const auto inS = ! inMs && t.endsWith ("s");
    const auto digits = t.retainCharacters ("0123456789.");
    if (digits.isEmpty())
        return std::nullopt;

    auto v = digits.getDoubleValue();
    if (inMs || (! inS && v > 1.0))
        v *= 0.001;
    // Out of range input is refused, not clamped: 2 s and 0.5 ms both give no value.
    if (! std::isfinite (v) || v < 0.001 || v > 1.0)
        return std::nullopt;
    return static_cast<float> (v);
}

// Sends one cycle of a sine through the chosen shape, mix and output gain, and returns the ratio
// of output to input energy in dB. The result can be negative. With mix at 0 and 6 dB of output
// gain the shape drops out and the result is about 6 dB.
float DrivePage::previewHeatFor (int type, float drive, float bias, float mix, float outGain)
{
    // The sine's peak is 10^-0.3, about 0.5, which is 6 dB below full scale.
    const auto a = std::pow (10.0f, -0.3f);
    const auto driveGain = std::pow (10.0f, juce::jlimit (0.0f, 36.0f, drive) / 20.0f);
    const auto b = juce::jlimit (0.0f, 1.0f, bias);
    const auto m = juce::jlimit (0.0f, 1.0f, mix);
    // From -100 dB down the gain becomes exactly zero, which is silence.
    const auto outLin = outGain <= -100.0f ? 0.0f : std::pow (10.0f, outGain / 20.0f);
    // The bias offset grows with the drive gain and the sine's peak, so it keeps its proportion to
    // the driven signal.
    const auto base = b * driveGain * a;

    double energyIn = 0.0, energyOut = 0.0;
    for (int n = 0; n < kPreviewPoints; ++n)
    {
        const auto x = a * std::sin (juce::MathConstants<float>::twoPi * static_cast<float> (n) / static_cast<float> (kPreviewPoints));
        const auto y = driveGain * x;
        float c = 0.0f;
        switch (type)
        {
            // Subtracting the shape's value at the offset alone makes zero input give zero output,
            // so the bias bends the curve without adding a constant. Case 4 does the same.
            case 1: c = std::tanh (0.45f * base + y) - std::tanh (0.45f * base); break;
            case 2: c = smoothHardClip (y); break;
            // The divisor holds the sine's argument below 12 however large y gets, which limits
            // the number of folds.
            case 3: c = std::sin (y / (0.083333336f * std::abs (y) + 1.0f)); break;
            case 4: c = smoothHardClip (0.8f * base + y) - smoothHardClip (0.8f * base); break;
            case 5:
            {
                const auto t = std::tanh (0.5f * y);
                // The squared term is equal for y and -y, so it is the even part, and bias scales
                // it; at a bias of 0 only the symmetric tanh remains.
                c = 2.5f * std::tanh (0.1f * y) + t * t * 0.9f * b;
                break;
            }
            default: c = std::tanh (y); break;
        }
        // Mix runs from the clean sample at 0 to the shaped one at 1, and the output gain applies
        // to both.
        const auto o = ((c - x) * m + x) * outLin;
        energyIn += static_cast<double> (x) * static_cast<double> (x);
        energyOut += static_cast<double> (o) * static_cast<double> (o);
    }

    // Both sums have the same number of points, so their ratio needs no averaging. The tiny addend
    // keeps the logarithm finite when the output is silent.
    return energyIn > 1e-20 ? static_cast<float> (10.0 * std::log10 ((energyOut + 1e-30) / energyIn)) : 0.0f;
}

void DrivePage::updateCaptions()
{
    if (! built)
        return;

    // A tab without a bound parameter counts as off, so its controls appear inactive.
    const auto driveOn = tabs.hasPowerKey (driveView) && tabs.isPowered (driveView);
    for (auto* k : { &driveKnob, &biasKnob, &lowKeepKnob, &toneKnob, &mixKnob, &outGainKnob })
        k->setActive (driveOn);
    typeDial.setActive (driveOn);

    // Bass Mono is left out on purpose of effect: its state does not depend on the clipper's
    // power.
    const auto clipOn = tabs.hasPowerKey (clipperView) && tabs.isPowered (clipperView);
    clipDriveKnob.setActive (clipOn);
    clipSoftKnob.setActive (clipOn);

    // The Knock knob itself is not switched here, because turning it away from zero is what powers
    // this view.
    const auto knockOn = tabs.hasPowerKey (knockView) && tabs.isPowered (knockView);
    decayKnob.setActive (knockOn);
    curveKnob.setActive (knockOn);
    legatoKey.setAlpha (knockOn ? 1.0f : kInactiveAlpha);
    legatoKey.setLabel (legatoKey.isOn() ? "Slides too" : "Fresh notes only");

    const auto t = typeDial.getSelected();
    // These are the types whose formula in previewHeatFor() uses the bias; the two places have to
    // agree.
    const auto applies = t == 1 || t == 4 || t == 5;
    if (biasKnob.inert != ! applies)
    {
        biasKnob.inert = ! applies;
        biasKnob.repaint();
    }
    // Used only when bias does not apply, which leaves type 3 for the last branch.
    const char* notIn = t == 0 ? "Soft" : t == 2 ? "Hard" : "Fold";
    biasKnob.setLabel (applies ? juce::String ("Bias") : juce::String ("Bias: not in ") + notIn);
    biasKnob.slider.setTooltip (applies ? "Bias\nAdds asymmetry (even harmonics) to Tube, Fuzz and Even, 0 to 100 %."
                                        : "Bias\nNo effect in Soft, Hard or Fold. Still adjustable; it acts when you pick Tube, Fuzz or Even.");

    // The page paints the type's caption, not the dial, so a new type has to repaint this strip
    // here.
    repaint (onPlate (kTypeCaption));
    readoutDirty = true;
}

void DrivePage::showView (int newView)
{
    view = juce::jlimit (0, 2, newView);
    for (auto* c : driveViewWidgets())
        c->setVisible (view == driveView);
    for (auto* c : knockViewWidgets())
        c->setVisible (view == knockView);
    for (auto* c : clipperViewWidgets())
        c->setVisible (view == clipperView);

    // tick() skips the drive figures while another view is open, so they are worked out afresh
    // after a switch.
    previewValid = false;
    readoutDirty = true;
    updateCaptions();
    repaint();
}

void DrivePage::pageShown()
{
    previewValid = false;
    readoutDirty = true;
    // Brings the meter and readout up to date with no time passing. tick() returns early on a
    // hidden page, so the page has to be visible before this call.
    tick (0.0f);
}

bool DrivePage::tick (float elapsedMs)
{
    if (! isVisible())
        return false;

    if (view == driveView)
    {
        const auto& tree = processor.parameters;
        const auto on = value (tree, "drvOn", 0.0f) > 0.5f;
        // Rounded and limited to the six types, then kept as a float to compare directly with the
        // cached copy.
        const auto type = static_cast<float> (juce::jlimit (0, 5, juce::roundToInt (value (tree, "drvType", 0.0f))));
        const auto drive = value (tree, "drvDrive", 12.0f);
        const auto bias = value (tree, "drvBias", 0.0f);
        const auto mix = value (tree, "drvMix", 1.0f);
        const auto outGain = value (tree, "drvOutGain", 0.0f);
        const auto summary = frame::readVoiceSummary (processor.engine.monitor);

        // Exact comparison is enough because the cached values are plain copies; the 256 point
        // preview runs only after one of its inputs changes.
        if (! previewValid || type != cachedType || drive != cachedDrive || bias != cachedBias || mix != cachedMix || outGain != cachedOutGain)
        {
            previewHeat = previewHeatFor (static_cast<int> (type), drive, bias, mix, outGain);
            ++previewCount;
            cachedType = type;
            cachedDrive = drive;
            cachedBias = bias;
            cachedMix = mix;
            cachedOutGain = outGain;
            previewValid = true;
            readoutDirty = true;
        }

        // Mode 0 is off, 1 is on with no voice sounding, and 2 is live. When off, both levels stay
        // at -120 dB and the heat at 0.
        int mode = 0;
        float in = -120.0f, heat = 0.0f, out = -120.0f;
        if (on && summary.anyActive)
        {
            mode = 2;
            in = summary.peakDb;
            heat = summary.heat;
            out = in + heat;
        }
        else if (on)
        {
            // With nothing sounding, the meter shows the computed preview instead of a
            // measurement. Heat is a difference in dB, so adding it to the input gives the output.
            mode = 1;
            in = previewIn;
            heat = previewHeat;
            out = in + heat;
        }

        heatMeter.setLevels (static_cast<obj::HeatMeter::Mode> (mode), in, out);

        // Glow appears only in live mode and is full at 18 dB of heat. It moves in steps of 0.05,
        // so 10 dB gives 0.55, and small changes in level do not repaint the knob.
        const auto glow = mode == 2 ? std::round (juce::jlimit (0.0f, 1.0f, heat / kGlowHeatDb) / 0.05f) * 0.05f : 0.0f;
        if (glow != driveKnob.glowFloor)
        {
            driveKnob.glowFloor = glow;
            driveKnob.repaint (driveKnob.knobArea);
        }

        sinceReadout += elapsedMs;
        // The differences are taken from the figures last shown, not from the previous tick, so a
        // slow drift adds up until it is drawn. 0.05 is half of the readout's last decimal.
        const auto drifted = std::abs (heat - shownHeat) >= 0.05f || std::abs (in - shownIn) >= 0.05f || std::abs (out - shownOut) >= 0.05f;
        // A change of mode or a dirty readout is drawn at once, while mere drift waits until 120
        // ms have passed since the last update.
        if (mode != shownMode || readoutDirty || (sinceReadout >= kReadoutRepaintMs && drifted))
        {
            shownMode = mode;
            shownHeat = heat;
            shownIn = in;
            shownOut = out;
            readoutDirty = false;
            sinceReadout = 0.0f;
            repaint (onPlate (kReadoutArea));
        }
    }

    // Outside the view test, so a running animation goes on after its view is hidden.
    heatMeter.tick (elapsedMs);
    legatoKey.tick (elapsedMs);
    return false;
}

void DrivePage::finishAnimations()
{
    heatMeter.finish();
    legatoKey.finish();
    tick (0.0f);
}

void DrivePage::setKnobsLit (bool lit)
{
    // Includes the knobs of the hidden views, so they are already in the right state when their
    // view opens.
    for (auto* k : allKnobs())
        k->setSounding (lit);
}

juce::Rectangle<int> DrivePage::onPlate (juce::Rectangle<int> design) const
{
    // Painting and partial repaints share this conversion from design px to page coordinates, so a
    // repainted strip covers what is drawn there.
    return frame::scaleRect (design, plateBounds (frame::layout()), pageScale (*this));
}

void DrivePage::resized()
{
    // Hidden widgets are placed too, which is why showView() needs no layout pass.
    for (auto* k : allKnobs())
        placeOnPlate (*this, *k, k->designBounds);
    placeOnPlate (*this, typeDial, typeDial.area);
    placeOnPlate (*this, heatMeter, heatMeter.area);
    placeOnPlate (*this, tabs, tabs.area);
    placeOnPlate (*this, legatoKey, legatoKey.area);
}

void DrivePage::paint (juce::Graphics& g)
{
    if (view != driveView)
        return;

    const auto s = pageScale (*this);
    art::fillPlainPlate (g, onPlate (kReadoutPlate).toFloat(), s, 6.0f, 0.85f);

    // Works from the figures tick() stored, so a repaint for another reason shows the same
    // numbers.
    const auto r = readoutFor (shownMode, shownHeat, previewIn);
    type::drawLabelValue (g, r.value, r.unit, onPlate (kReadoutValue).toFloat(), juce::Justification::left,
                          shownMode == 0 ? palette::text : palette::textBright, palette::textDim, 13.0f * s, 11.0f * s);

    g.setFont (type::regular (11.0f * s));
    g.setColour (palette::textDim);
    g.drawText (r.caption, onPlate (kReadoutCaption).toFloat(), juce::Justification::centredLeft, false);

    // The chosen type's character under its list, dimmed with the list while the drive is off.
    const auto& captions = typeDial.getSpec().captions;
    // Guards the lookup when the selected index has no caption.
    if (juce::isPositiveAndBelow (typeDial.getSelected(), captions.size()))
    {
        g.setColour (palette::textDim.withMultipliedAlpha (typeDial.isActive() ? 1.0f : 0.6f));
        g.drawText (captions[typeDial.getSelected()], onPlate (kTypeCaption).toFloat(), juce::Justification::centred, true);
    }
}

// Heat of 6.24 in live mode reads +6.2 dB over "Heat added". Anything under 0.05, negative heat
// included, reads None, since it would otherwise print as +0.0 or as a loss behind a plus sign.
// Off is tested first, so it wins whatever the heat is.
DrivePage::Readout DrivePage::readoutFor (int mode, float heat, float previewIn)
{
    Readout r;
    if (mode == 0)
        r.value = "Off";
    else if (heat < 0.05f)
        r.value = "None";
    else
    {
        r.value = "+" + format::fixed (heat, 1);
        r.unit = "dB";
    }

    r.caption = mode == 2 ? "Heat added" : mode == 1 ? "Heat at " + format::fixed (previewIn, 0) + " dB" : "Heat";
    return r;
}
} // namespace tesk::ui::pages
