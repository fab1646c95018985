#pragma once

#include <array>
#include <functional>
#include <map>

#include <juce_graphics/juce_graphics.h>
#include <juce_events/juce_events.h>

namespace tesk::ui::art
{
// How one named picture is placed; sizes are design pixels (1x).
struct Contract
{
    juce::Point<float> size;
    bool hasSize = false;
    juce::Point<float> anchor { 0.5f, 0.5f };
    float contentFrac = 1.0f;
    int frames = 0;
    juce::Rectangle<float> inner;
    bool hasInner = false;
    float margin = 0.0f;
};

// The byte and pixel bounds of the caches and of what is decoded at all.
struct StoreLimits
{
    juce::uint64 decodedBudget = 167772160;     // 160 MiB of decoded pictures
    juce::uint64 decodedMaxPicture = 67108864;  // 64 MiB: the largest picture decoded at all
    juce::uint64 sizedBudget = 67108864;        // 64 MiB of resampled pictures
    juce::uint64 sizedMaxPicture = 8388608;     // 8 MiB: the largest one the sized cache takes
    juce::uint64 largeBudget = 83886080;        // 80 MiB for the few larger resampled pictures
    juce::uint64 largeMaxPicture = 67108864;    // 64 MiB: the largest size a picture is resampled to
    int maxSide = 8192;                         // pixels, either side, checked before decoding
};

// Frame i of a picture series: the base name, "_" and the index with at least three digits.
juce::String frameName (const juce::String& base, int index);

// The editor's pictures and layout contracts: decodes on demand, picks the resolution variant for
// the display, resamples to the exact pixel size asked for, and keeps bounded caches so that a
// repaint costs a lookup. Message thread only.
class Store : public juce::DeletedAtShutdown
{
public:
    // Where the art files come from: their names and a loader that fills a block with one file.
    struct Source
    {
        juce::StringArray names;
        std::function<void (juce::MemoryBlock&, const juce::String&)> load;

        static Source artFolder();                           // the located art folder
        static Source folder (const juce::File& directory); // any folder (tools, tests)
    };

    using Limits = StoreLimits;

    static constexpr int kDecodedSlots = 32;
    static constexpr int kSizedSlots = 72;
    static constexpr int kLargeSlots = 4;

    explicit Store (Source source, Limits limits = {});
    ~Store() override;

    // The process's store over the located art folder, created on first use (or the store a
    // ScopedUse put in its place).
    static Store& instance();

    // Puts another store in the place of the process's one while it lives (tools and tests).
    class ScopedUse
    {
    public:
        explicit ScopedUse (Store& store);
        ~ScopedUse();
        ScopedUse (const ScopedUse&) = delete;
        ScopedUse& operator= (const ScopedUse&) = delete;

    private:
        Store* previous;
    };

    bool has (const juce::String& name);
    const Contract& contract (const juce::String& name);
    bool hasContract (const juce::String& name);
    juce::Point<float> sizeOf (const juce::String& name);

    // A software picture of exactly width x height pixels, or a null image.
    juce::Image image (const juce::String& name, int width, int height, float displayScale);

    void loadContracts();

    // The whole bytes of one art file, through the store's source.
    juce::MemoryBlock loadFile (const juce::String& fileName) const;

    struct Variant
    {
        juce::String file;
        float scale = 2.0f;
    };
    Variant pickVariant (const juce::String& name, float displayScale) const;

    // The decoded picture for a display scale with its variant scale.
    std::pair<juce::Image, float> decoded (const juce::String& name, float displayScale);

    const std::array<float, 256>& srgbToLinear() const noexcept { return toLinear; }
    const std::array<juce::uint8, 4096>& linearToSrgb() const noexcept { return toSrgb; }

    // What the caches hold now (tests and diagnostics).
    struct Occupancy
    {
        int pictures = 0;
        juce::uint64 bytes = 0;
    };
    enum class Cache
    {
        decoded,
        sized,
        large
    };
    Occupancy occupancy (Cache cache) const;
    bool isCached (Cache cache, const juce::String& key) const;

    static Contract readContract (const juce::var& object);

private:
    struct CacheSlot
    {
        juce::String key;
        juce::Image picture;
        juce::uint32 lastUse = 0;
    };

    template <size_t N>
    struct SlotCache
    {
        std::array<CacheSlot, N> slots;
        juce::uint64 budget = 0;
    };

    juce::String findVariant (const juce::String& name, const juce::String& variant) const;
    juce::Image decodeFile (const juce::String& fileName);
    juce::Image resample (juce::Image source, int width, int height) const;

    template <size_t N>
    static CacheSlot* find (SlotCache<N>& cache, const juce::String& key);
    template <size_t N>
    static void store (SlotCache<N>& cache, const juce::String& key, const juce::Image& picture, juce::uint32 stamp);
    template <size_t N>
    static Occupancy occupancyOf (const SlotCache<N>& cache);

    Source source;
    Limits limits;
    std::array<float, 256> toLinear {};
    std::array<juce::uint8, 4096> toSrgb {};
    std::map<juce::String, juce::String> files;
    std::map<juce::String, Contract> contracts;
    Contract emptyContract;
    bool contractsLoaded = false;
    juce::uint32 useCounter = 0;
    SlotCache<kDecodedSlots> decodedCache;
    SlotCache<kSizedSlots> sizedCache;
    SlotCache<kLargeSlots> largeCache;
    juce::StringArray refused; // files whose header is beyond the limits: never decoded
};
} // namespace tesk::ui::art
