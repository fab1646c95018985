/*
 * Loads two typefaces from font files and makes the editor's fonts from them. instance() prefers a
 * scoped override, then the process's object, and otherwise creates that object. regular() and
 * light() ask it on every call and fall back when a face is missing, so callers get a font even
 * when loading fails.
 */
#include "ui/type/Faces.h"

#include <atomic>

#include "pavra3/glass/GlassLookAndFeel.h"
#include "ui/art/ArtLocator.h"

namespace tesk::ui::type
{
namespace
{
std::atomic<Faces*> processFaces { nullptr };
Faces* scopedFaces = nullptr;
// True while instance() runs the constructor. A nested call then gets null and its caller a
// fallback font, instead of starting a second construction.
bool creating = false;

constexpr const char* kRegularFile = "type_archivo_regular.ttf";
constexpr const char* kLightFile = "type_archivo_light.ttf";
} // namespace

Faces::Faces (const Loader& loader)
{
    regular = loadFace (loader, kRegularFile, regularBytes);
    light = loadFace (loader, kLightFile, lightBytes);
}

Faces::~Faces()
{
    auto* self = this;
    // Clears the process pointer only if it points to this object, so destroying a scoped set
    // leaves the process's faces in place. A failed exchange overwrites self, which is why the
    // next test uses this.
    processFaces.compare_exchange_strong (self, nullptr);

    if (scopedFaces == this)
        scopedFaces = nullptr;

    light = nullptr;
    regular = nullptr;
}

Faces* Faces::instance()
{
    if (scopedFaces != nullptr)
        return scopedFaces;

    if (auto* faces = processFaces.load())
        return faces;

    if (creating)
        return nullptr;

    creating = true;
    auto* faces = new Faces ([] (juce::MemoryBlock& block, const juce::String& name) { ArtLocator::loadArtFile (block, name); });
    creating = false;
    processFaces.exchange (faces);
    return faces;
}

Faces::ScopedUse::ScopedUse (Faces& faces) : previous (scopedFaces)
{
    scopedFaces = &faces;
}

Faces::ScopedUse::~ScopedUse()
{
    // Restores the override that was active before, so nested scopes work if they end in reverse
    // order.
    scopedFaces = previous;
}

juce::Typeface::Ptr Faces::loadFace (const Loader& loader, const juce::String& fileName, juce::MemoryBlock& bytes)
{
    bytes.reset();

    if (loader != nullptr)
        loader (bytes, fileName);

    if (bytes.getSize() == 0)
        return nullptr;

    return juce::Typeface::createSystemTypefaceFor (bytes.getData(), bytes.getSize());
}

juce::Font regular (float height)
{
    if (auto* faces = Faces::instance())
        if (auto face = faces->regularFace())
            return juce::Font (face).withHeight (height);

    return pavra3::glass::glassFont (height, false);
}

juce::Font light (float height)
{
    if (auto* faces = Faces::instance())
        if (auto face = faces->lightFace())
            return juce::Font (face).withHeight (height);

    // A missing light face falls back to the regular one first, and from there to the glass font.
    return regular (height);
}

float drawLabelValue (juce::Graphics& g, const juce::String& primary, const juce::String& secondary,
                      juce::Rectangle<float> area, int flags, juce::Colour primaryColour, juce::Colour secondaryColour,
                      float primaryHeight, float secondaryHeight)
{
    const auto f1 = regular (primaryHeight), f2 = regular (secondaryHeight);
    const auto w1 = f1.getStringWidthFloat (primary);
    // The 3 pixel gap counts towards the width only when there is a secondary text.
    const auto w2 = secondary.isNotEmpty() ? f2.getStringWidthFloat (secondary) + 3.0f : 0.0f;
    const auto total = w1 + w2;

    auto x = area.getX();

    // Without either flag the pair starts at the left edge. With an area at x 10, 100 wide, and
    // widths 30 and 17, the total is 50: centred starts at 35, right-aligned at 60, and the
    // centred secondary text at 68.
    if ((flags & juce::Justification::horizontallyCentred) != 0)
        x = area.getX() + area.getWidth() / 2 - total / 2;
    else if ((flags & juce::Justification::right) != 0)
        x = area.getRight() - total;

    x = std::nearbyint (x);
    const auto baseline = std::nearbyint (area.getCentreY() + 0.5f * f1.getAscent() - 0.25f * f1.getDescent());

    g.setColour (primaryColour);
    g.setFont (f1);
    g.drawSingleLineText (primary, juce::roundToInt (x), juce::roundToInt (baseline));

    if (secondary.isNotEmpty())
    {
        g.setColour (secondaryColour);
        g.setFont (f2);
        g.drawSingleLineText (secondary, juce::roundToInt (std::nearbyint (x + w1 + 3.0f)), juce::roundToInt (baseline));
    }

    return total;
}
} // namespace tesk::ui::type
