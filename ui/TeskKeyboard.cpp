/*
 * Lays out and paints a piano keyboard over JUCE's MidiKeyboardComponent and moves the octave the
 * computer's typing keys play. resized() turns the component's width into a white key width, and
 * getKeyPosition() places the black keys from it. paint() then asks the base for each key in turn,
 * and the base calls back into drawWhiteNote() and drawBlackNote() with the pressed and hover
 * state. The typing octave is kept both here and in the base, so the two are set together.
 */
#include "ui/TeskKeyboard.h"

#include "pavra3/glass/GlassLookAndFeel.h"
#include "ui/frame/Palette.h"

namespace tesk::ui
{
namespace
{
namespace palette = frame::palette;

juce::Colour blackAlpha (int alpha)
{
    // The cast picks the overload that takes 0 to 255, so 0x80 is about half opaque; the float
    // overload expects 0 to 1.
    return juce::Colours::black.withAlpha (static_cast<juce::uint8> (alpha));
}

juce::Colour whiteAlpha (int alpha)
{
    return juce::Colours::white.withAlpha (static_cast<juce::uint8> (alpha));
}

void verticalGradient (juce::Graphics& g, juce::Colour top, float y1, juce::Colour bottom, float y2)
{
    g.setGradientFill (juce::ColourGradient (top, 0.0f, y1, bottom, 0.0f, y2, false));
}
} // namespace

TeskKeyboard::TeskKeyboard (juce::MidiKeyboardState& keyState, Orientation keyOrientation)
    : juce::MidiKeyboardComponent (keyState, keyOrientation), keyboardState (keyState)
{
    setAvailableRange (kLowestNote, kHighestNote);
    setScrollButtonsVisible (false);
    // Makes note 60 C4, the numbering drawWhiteNote() uses for its labels: 60 / 12 - 1 = 4.
    setOctaveForMiddleC (4);
    setBlackNoteLengthProportion (17.0f / 28.0f);
    setBlackNoteWidthProportion (4.0f / 7.0f);
    setName ("keyboard");
    setTitle ("Keyboard");
    // The member already holds 5 here, so the first typing key plays note 5 * 12 = 60.
    setKeyPressBaseOctave (typingOctave);
}

TeskKeyboard::~TeskKeyboard() = default;

bool TeskKeyboard::isBlackKey (int note) noexcept
{
    // In C++ -1 % 12 is -1; adding 12 and taking the remainder again gives 11, so negative notes
    // map to a proper pitch class too.
    const auto pc = ((note % 12) + 12) % 12;
    return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
}

int TeskKeyboard::lowestTypingOctave() const noexcept
{
    return getRangeStart() / 12;
}

int TeskKeyboard::highestTypingOctave() const noexcept
{
    // The last typing key lies 16 notes above the first: (96 - 16) / 12 gives 6, whose keys reach
    // 72 + 16 = 88, while octave 7 would reach 100. The jmax keeps this limit from falling below
    // the lowest octave, which jlimit in shiftOctave() relies on.
    return juce::jmax (lowestTypingOctave(), (getRangeEnd() - (kTypingKeys - 1)) / 12);
}

void TeskKeyboard::shiftOctave (int delta)
{
    const auto next = juce::jlimit (lowestTypingOctave(), highestTypingOctave(), typingOctave + delta);

    // At either limit the clamped octave equals the current one, so held notes keep sounding and
    // the callback is not run.
    if (next == typingOctave)
        return;

    // The base releases what typing keys hold when focus goes; a held key must not outlive its octave.
    juce::MidiKeyboardComponent::focusLost (juce::Component::focusChangedDirectly);
    typingOctave = next;
    setKeyPressBaseOctave (typingOctave);

    // Runs last, so a listener that reads getTypingOctave() gets the new value. Calling an empty
    // std::function would throw, hence the test.
    if (onOctaveChange)
        onOctaveChange();
}

void TeskKeyboard::setDrawsPlainKeys (bool shouldDraw)
{
    if (plainKeys == shouldDraw)
        return;

    plainKeys = shouldDraw;
    repaint();
}

void TeskKeyboard::paint (juce::Graphics& g)
{
    if (! plainKeys)
        return;

    // Through the base's interface: it supplies each key's pressed and hover state.
    auto& base = static_cast<juce::KeyboardComponentBase&> (*this);
    base.drawKeyboardBackground (g, getLocalBounds().toFloat());

    // White keys go first because the black ones overlap them; in a single pass the next white key
    // would paint over half of each black key.
    for (int note = getRangeStart(); note <= getRangeEnd(); ++note)
        if (! isBlackKey (note))
            base.drawWhiteKey (note, g, getRectangleForKey (note));

    for (int note = getRangeStart(); note <= getRangeEnd(); ++note)
        if (isBlackKey (note))
            base.drawBlackKey (note, g, getRectangleForKey (note));
}

void TeskKeyboard::resized()
{
    // Notes 36 to 96 hold 36 white keys, five octaves of seven and the top C, so a width of 720
    // gives keys 20 wide.
    int whites = 0;
    for (int note = getRangeStart(); note <= getRangeEnd(); ++note)
        whites += isBlackKey (note) ? 0 : 1;

    // A changed key width makes the base call resized() again; that pass computes the same width,
    // so the recursion ends there.
    if (whites > 0 && getWidth() > 0)
        setKeyWidth (static_cast<float> (getWidth()) / static_cast<float> (whites));

    juce::MidiKeyboardComponent::resized();
}

juce::Range<float> TeskKeyboard::getKeyPosition (int midiNoteNumber, float whiteWidth) const
{
    if (! isBlackKey (midiNoteNumber))
        return juce::MidiKeyboardComponent::getKeyPosition (midiNoteNumber, whiteWidth);

    // The note below a black key is a white one, and its right end is the seam. With white keys 20
    // wide and a seam at 440, half is about 5.7 and the black key spans 434.3 to 445.7.
    const auto below = juce::MidiKeyboardComponent::getKeyPosition (midiNoteNumber - 1, whiteWidth);
    const auto half = whiteWidth * getBlackNoteWidthProportion() / 2.0f;
    return { below.getEnd() - half, below.getEnd() + half };
}

void TeskKeyboard::drawWhiteNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, bool isDown,
                                  bool isOver, juce::Colour, juce::Colour)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const auto H = static_cast<float> (getHeight());
    // The key is split downwards into top face t, front f and lip p. At a height of 100 the lip is
    // 7 and the front 13, or 9.1 when pressed, so the front edge drops from 80 to 83.9. The jmin
    // calls keep the parts from going negative on very short keys.
    const auto lipBase = juce::jmax (0.07f * H, 6.0f);
    const auto p = juce::jmin (h, lipBase);
    const auto m = juce::jmax (0.13f * H, 10.0f) * (isDown ? 0.7f : 1.0f);
    const auto f = juce::jmin (h - p, m);
    const auto t = h - p - f;
    const auto yf = y + t, yl = y + h - p;

    // Top face.
    verticalGradient (g, juce::Colour (0xFFEFEAE2u), y, juce::Colour (0xFFE1DBD1u), y + t);
    g.fillRect (x, y, w, t);
    g.setGradientFill (juce::ColourGradient (blackAlpha (0x0F), x, 0, juce::Colours::transparentBlack, x + 0.14f * w, 0, false));
    g.fillRect (x, y, 0.14f * w, t);
    g.setGradientFill (juce::ColourGradient (blackAlpha (0x0F), x + w, 0, juce::Colours::transparentBlack, x + 0.86f * w, 0, false));
    g.fillRect (x + 0.86f * w, y, 0.14f * w, t);
    g.setColour (whiteAlpha (0x0D));
    g.fillRect (x + 0.25f * w, y, 0.5f * w, t);

    if (isDown)
    {
        g.setColour (blackAlpha (0x0D));
        g.fillRect (x, y, w, t);
    }
    else if (isOver)
    {
        g.setColour (whiteAlpha (0x14));
        g.fillRect (x, y, w, t);
    }

    g.setColour (juce::Colours::white.withAlpha (isDown ? 0.4f : 0.55f));
    g.fillRect (x + 0.5f, yf - 1.0f, w - 1.0f, 1.0f);

    // Front.
    verticalGradient (g, juce::Colour (0xFFC7C0B4u), yf, juce::Colour (0xFFAFA79Bu), yf + f);
    g.fillRect (x, yf, w, f);
    g.setColour (blackAlpha (0x80));
    g.fillRect (x, yf + f - 1.0f, w, 1.0f);

    // Lip and its slot.
    g.setColour (juce::Colour (0xFF0A0D11u));
    g.fillRect (x, yl, w, p);
    g.setColour (blackAlpha (0x8C));
    g.fillRect (x, yl, w, 1.0f);
    const juce::Rectangle<float> slot (x + 3.0f, yl + 2.0f, w - 6.0f, 2.5f);
    g.setColour (juce::Colour (0xFF020304u));
    g.fillRoundedRectangle (slot, 1.0f);
    g.setColour (blackAlpha (0x99));
    g.fillRect (x + 3.0f, yl + 1.2f, w - 6.0f, 0.8f);
    g.setColour (whiteAlpha (0x1A));
    g.fillRect (x + 4.0f, yl + 4.5f, w - 8.0f, 1.0f);

    if (isDown)
    {
        g.setColour (palette::accent.interpolatedWith (juce::Colours::white, 0.7f).withAlpha (static_cast<juce::uint8> (0xF2)));
        g.fillRoundedRectangle (slot, 1.0f);
        g.setColour (palette::accent.withAlpha (static_cast<juce::uint8> (0x73)));
        g.fillRect (x + 2.0f, yl + 1.0f, w - 4.0f, 4.5f);
        // The light climbs from the lip and fades out at the front edge; the next gradient carries
        // it onto the top face. That fill starts at 0.42 t, just beyond the gradient's end at 0.4
        // t, so no hard edge shows.
        g.setGradientFill (juce::ColourGradient (palette::accent.withAlpha (static_cast<juce::uint8> (0x80)), 0, yf + f,
                                                 palette::accent.withAlpha (static_cast<juce::uint8> (0)), 0, yf - 1.0f, false));
        g.fillRect (x, yf, w, f);
        g.setGradientFill (juce::ColourGradient (palette::accent.withAlpha (static_cast<juce::uint8> (0x2E)), 0, yf,
                                                 palette::accent.withAlpha (static_cast<juce::uint8> (0)), 0, yf - 0.4f * t, false));
        g.fillRect (x, yf - 0.42f * t, w, 0.42f * t);
    }

    // Seam to the next key.
    g.setColour (blackAlpha (0x61));
    g.fillRect (x + w - 1.0f, y, 1.0f, h - lipBase);
    g.setColour (whiteAlpha (0x14));
    g.fillRect (x + w, y, 1.0f, h - lipBase);

    // Labels the Cs, note 36 as C2, but not while pressed. The top C ends at the component's right
    // edge, so the 20 pixel limit leaves it blank.
    if (midiNoteNumber % 12 == 0 && ! isDown && x + w < static_cast<float> (getWidth()) - 20.0f)
    {
        g.setColour (palette::ivoryInk);
        g.setFont (pavra3::glass::glassFont (9.0f, false).withExtraKerningFactor (0.06f));
        g.drawText ("C" + juce::String (midiNoteNumber / 12 - 1), juce::Rectangle<float> (x, yf, w, f).toNearestInt(),
                    juce::Justification::centred, false);
    }
}

void TeskKeyboard::drawBlackNote (int, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver, juce::Colour)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const auto d = x + 0.5f, e = juce::jmax (w - 1.0f, 0.0f);
    // Two pixels shorter than the area, leaving room for the shadow, and zero rather than negative
    // for tiny heights.
    const auto k = juce::jmax (h, 0.0f) - juce::jmin (juce::jmax (h, 0.0f), 2.0f);

    // A pressed key has a closer, fainter shadow, so it looks nearer the bed.
    const auto o = isDown ? 2.0f : 3.0f;
    const auto q = isDown ? 0.24f : 0.3f;
    g.setColour (juce::Colours::black.withAlpha (q));
    g.fillRoundedRectangle (d + 0.17f * o, y + o, e, k, 2.5f);
    g.setColour (juce::Colours::black.withAlpha (0.4f * q));
    g.fillRoundedRectangle (d + 0.17f * o - 1.5f, y + o - 1.5f, e + 3.0f, k + 3.0f, 3.0f);
    // Two wide, faint shadows darken the neighbouring keys, reaching 3 and then 6 pixels past each
    // side of the area.
    g.setColour (blackAlpha (0x29));
    g.fillRoundedRectangle (x - 3.0f, y, e + 7.0f, k + 2.0f, 3.0f);
    g.setColour (blackAlpha (0x1A));
    g.fillRoundedRectangle (x - 6.0f, y, e + 13.0f, k + 3.0f, 3.5f);

    // For k = 58 the front is 10.4 high, or 7.5 when pressed; the top face takes the rest, so
    // pressing lowers the edge between them as on the white keys.
    const auto u = k * (isDown ? 0.13f : 0.18f);
    const auto v = k - u;

    verticalGradient (g, juce::Colour (0xFF31363Eu), y, juce::Colour (0xFF22262Du), y + v);
    g.fillRoundedRectangle (d, y, e, v, 2.0f);
    verticalGradient (g, juce::Colour (0xFF2B3037u), y, juce::Colour (0xFF1D2127u), y + v);
    g.fillRect (d + 0.2f * e, y, 0.6f * e, v);
    g.setColour (whiteAlpha (0x0D));
    g.fillRect (d, y, 0.2f * e, v);
    g.setColour (blackAlpha (0x1A));
    g.fillRect (d + 0.8f * e, y, 0.2f * e, v);
    g.setColour (blackAlpha (0x73));
    g.fillRect (d + 0.2f * e, y + 1.0f, 1.0f, v - 1.0f);
    g.fillRect (d + 0.8f * e - 1.0f, y + 1.0f, 1.0f, v - 1.0f);
    g.setColour (whiteAlpha (0x2E));
    g.fillRect (d + 0.2f * e, y + 0.5f, 0.6f * e, 1.0f);

    verticalGradient (g, juce::Colour (isDown ? 0xFF343941u : 0xFF3C424Bu), y + v, juce::Colour (0xFF262B32u), y + k);
    g.fillRoundedRectangle (d, y + v, e, u, 2.0f);
    g.setColour (whiteAlpha (0x4C));
    g.fillRect (d + 1.0f, y + v - 0.5f, e - 2.0f, 1.0f);
    g.setColour (blackAlpha (0x8C));
    g.fillRect (d + 1.0f, y + k + 0.5f, e - 2.0f, 1.0f);

    if (isOver && ! isDown)
    {
        g.setColour (whiteAlpha (0x0F));
        g.fillRoundedRectangle (d, y, e, v, 2.0f);
    }

    if (isDown)
    {
        // The glow is strongest at the key's bottom and gone 1.5 u above the front edge. The fill
        // begins 0.4 u above that edge and ends 0.4 u below the key.
        g.setGradientFill (juce::ColourGradient (palette::accent.withAlpha (static_cast<juce::uint8> (0x4C)), 0, y + k,
                                                 palette::accent.withAlpha (static_cast<juce::uint8> (0)), 0, y + v - 1.5f * u, false));
        g.fillRoundedRectangle (d, y + v - 0.4f * u, e, 1.8f * u, 2.0f);
        g.setColour (palette::accent.withAlpha (static_cast<juce::uint8> (0x40)));
        g.drawLine (d + 0.7f, y + 0.7f * v, d + 0.7f, y + v, 1.2f);
        g.drawLine (d + e - 0.7f, y + 0.7f * v, d + e - 0.7f, y + v, 1.2f);
    }
}
} // namespace tesk::ui
