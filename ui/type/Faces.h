#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's two typefaces, shipped in the art folder, and how every editor component makes its
// fonts. JUCE 7 resolves implicit fonts through the process's default look-and-feel, so the
// editor never relies on a default typeface: each font is made here from the loaded faces.
namespace tesk::ui::type
{
class Faces : public juce::DeletedAtShutdown
{
public:
    // How a face file is read: the art locator in the editor, any folder in tools and tests.
    using Loader = std::function<void (juce::MemoryBlock&, const juce::String&)>;

    explicit Faces (const Loader& loader);
    ~Faces() override;

    // The process's faces, loaded on first use; null while they are being created.
    static Faces* instance();

    // Puts other faces in the place of the process's ones while it lives (tools and tests).
    class ScopedUse
    {
    public:
        explicit ScopedUse (Faces& faces);
        ~ScopedUse();
        ScopedUse (const ScopedUse&) = delete;
        ScopedUse& operator= (const ScopedUse&) = delete;

    private:
        Faces* previous;
    };

    static juce::Typeface::Ptr loadFace (const Loader& loader, const juce::String& fileName, juce::MemoryBlock& bytes);

    juce::Typeface::Ptr regularFace() const { return regular; }
    juce::Typeface::Ptr lightFace() const { return light; }

private:
    juce::MemoryBlock regularBytes, lightBytes;
    juce::Typeface::Ptr regular, light;
};

juce::Font regular (float height);
juce::Font light (float height);

// A number and its unit side by side on one baseline; returns their total width.
float drawLabelValue (juce::Graphics& g, const juce::String& primary, const juce::String& secondary,
                      juce::Rectangle<float> area, int justificationFlags, juce::Colour primaryColour,
                      juce::Colour secondaryColour, float primaryHeight, float secondaryHeight);
} // namespace tesk::ui::type
