/*
 * Finds artwork files by name, reads the contracts that describe them and hands out pictures
 * resampled to exact pixel sizes. A request first checks the sized and large caches, then gets the
 * decoded file, which is size-checked before decoding, and finally resamples and stores the
 * result. The three caches share one use counter and one rule for dropping the least recently used
 * picture. Contracts are read at the first lookup and kept. Drawing code reaches the store through
 * instance, which a ScopedUse redirects while it lives. No locks guard this state, so it relies on
 * use from one thread.
 */
#include "ui/art/Store.h"

#include <cmath>
#include <vector>

#include "ui/art/ArtLocator.h"
#include "ui/art/ArtLocatorSearch.h"
#include "ui/art/ImageHeader.h"

namespace tesk::ui::art
{
namespace
{
// Set while a ScopedUse is active, and takes priority over the process store.
Store* current = nullptr;
Store* processStore = nullptr;

// Counts four bytes a pixel whatever the format, so 1000 x 1000 costs 4,000,000. The sides are
// widened first, because their product could overflow an int.
juce::uint64 costOf (const juce::Image& picture)
{
    return picture.isValid() ? juce::uint64 (picture.getWidth()) * juce::uint64 (picture.getHeight()) * 4u : 0u;
}

// The same measure for a size alone, so limits can be tested before any memory is taken. The sides
// must not be negative, or they would wrap to huge values.
juce::uint64 costOf (juce::Point<int> size)
{
    return juce::uint64 (size.x) * juce::uint64 (size.y) * 4u;
}

// JUCE counts arrays as objects too; a contract object is a JSON object only.
bool isJsonObject (const juce::var& v)
{
    return v.getDynamicObject() != nullptr;
}

bool isArrayOfAtLeast (const juce::var& v, int count)
{
    return v.isArray() && v.getArray()->size() >= count;
}

// The array pointer is not tested here, so callers check with isArrayOfAtLeast first.
float element (const juce::var& array, int index)
{
    return static_cast<float> (static_cast<double> ((*array.getArray())[index]));
}

float number (const juce::var& v)
{
    return static_cast<float> (static_cast<double> (v));
}

// One axis of a resample: for each output position, the source indices and their weights. Going
// down, each output averages the source pixels it covers (area weights); going up, it blends its
// two nearest neighbours. Indices are clamped, so the edges continue outwards rather than fading
// into transparency as JUCE's own rescale does, which would show seams between stretched slices.
struct Tap
{
    // Already clamped to the source, so it can be used for reading without a further check.
    int index;
    float weight;
};

// The weights for each output position add up to 1, which keeps brightness and opacity level. Both
// lengths must be at least 1.
std::vector<std::vector<Tap>> axisTaps (int from, int to)
{
    std::vector<std::vector<Tap>> taps (static_cast<size_t> (to));
    const auto ratio = static_cast<double> (from) / static_cast<double> (to);

    for (int i = 0; i < to; ++i)
    {
        auto& out = taps[static_cast<size_t> (i)];

        if (ratio > 1.0)
        {
            // From 3 pixels to 2 the ratio is 1.5: output 0 covers 0 to 1.5, so source 0 weighs 1
            // / 1.5 = 0.67 and source 1 weighs 0.33.
            const auto a = i * ratio, b = (i + 1) * ratio;
            for (auto k = static_cast<int> (std::floor (a)); k < static_cast<int> (std::ceil (b)); ++k)
            {
                const auto overlap = std::min (b, k + 1.0) - std::max (a, static_cast<double> (k));
                if (overlap > 0.0)
                    out.push_back ({ juce::jlimit (0, from - 1, k), static_cast<float> (overlap / ratio) });
            }
        }
        else
        {
            // Maps pixel centres, not corners. From 2 pixels to 4, output 1 falls at 0.25 and
            // takes 0.75 of source 0 and 0.25 of source 1. Output 0 falls at -0.25, where both
            // taps clamp to source 0.
            const auto centre = (i + 0.5) * ratio - 0.5;
            const auto k = static_cast<int> (std::floor (centre));
            const auto t = static_cast<float> (centre - k);
            out.push_back ({ juce::jlimit (0, from - 1, k), 1.0f - t });
            out.push_back ({ juce::jlimit (0, from - 1, k + 1), t });
        }
    }

    return taps;
}

// Works in two passes, first across each source row to the new width, then down the columns to the
// new height. The values between stay in floats, so rounding to bytes happens once.
juce::Image rescaleClamped (const juce::Image& source, int width, int height)
{
    const auto src = source.convertedToFormat (juce::Image::ARGB);
    const auto sw = src.getWidth(), sh = src.getHeight();
    const auto columns = axisTaps (sw, width), rows = axisTaps (sh, height);

    // Premultiplied channels, so transparent pixels do not darken their neighbours.
    std::vector<float> across (static_cast<size_t> (width * sh * 4));
    {
        const juce::Image::BitmapData in (src, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < sh; ++y)
            for (int x = 0; x < width; ++x)
            {
                float sum[4] {};
                for (const auto& tap : columns[static_cast<size_t> (x)])
                {
                    const auto* p = in.getPixelPointer (tap.index, y);
                    for (int c = 0; c < 4; ++c)
                        sum[c] += tap.weight * p[c];
                }
                for (int c = 0; c < 4; ++c)
                    across[static_cast<size_t> ((y * width + x) * 4 + c)] = sum[c];
            }
    }

    // The memory is not cleared, because the loops below write every pixel.
    juce::Image result (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
    juce::Image::BitmapData out (result, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            float sum[4] {};
            for (const auto& tap : rows[static_cast<size_t> (y)])
                for (int c = 0; c < 4; ++c)
                    sum[c] += tap.weight * across[static_cast<size_t> ((tap.index * width + x) * 4 + c)];

            auto* p = out.getPixelPointer (x, y);
            // In a premultiplied pixel no colour may exceed its alpha, so colours are clamped to
            // the alpha sum rather than to 255.
            const auto alpha = juce::jlimit (0.0f, 255.0f, sum[3]);
            for (int c = 0; c < 4; ++c)
                p[c] = static_cast<juce::uint8> (juce::jlimit (0.0f, c == 3 ? 255.0f : alpha, sum[c]) + 0.5f);
        }

    return result;
}

// One flag serves all messages, so the first refusal in the process is the one that gets logged.
void logOnce (const juce::String& message)
{
    static std::atomic<bool> logged { false };

    if (! logged.exchange (true))
        ArtLocator::detail::log (message + " (further refusals are not logged)");
}
} // namespace

// "knob" and 7 give "knob_007". Longer numbers are not cut, so 1000 gives "knob_1000".
juce::String frameName (const juce::String& base, int index)
{
    return base + "_" + juce::String (index).paddedLeft ('0', 3);
}

Store::Source Store::Source::artFolder()
{
    return { ArtLocator::listArtFiles(), [] (juce::MemoryBlock& block, const juce::String& name) { ArtLocator::loadArtFile (block, name); } };
}

Store::Source Store::Source::folder (const juce::File& directory)
{
    // Shared rather than held by value, so copies of the load function keep one record, which
    // lives as long as any of them.
    auto notices = std::make_shared<ArtLocator::detail::LoadNotices>();
    return { ArtLocator::detail::listArtFilesIn (directory),
             [directory, notices] (juce::MemoryBlock& block, const juce::String& name)
             { ArtLocator::detail::loadArtFileFrom (block, directory, name, *notices); } };
}

Store::Store (Source sourceToUse, Limits limitsToUse) : source (std::move (sourceToUse)), limits (limitsToUse)
{
    for (size_t i = 0; i < toLinear.size(); ++i)
    {
        const auto a = static_cast<double> (i) / 255.0;
        // The standard sRGB curve, straight near black and a power above it: byte 128 becomes
        // about 0.216.
        toLinear[i] = static_cast<float> (a <= 0.04045 ? a / 12.92 : std::pow ((a + 0.055) / 1.055, 2.4));
    }

    for (size_t j = 0; j < toSrgb.size(); ++j)
    {
        // The table needs far finer steps than 256, because dark bytes lie close together in
        // linear light: byte 1 is about 0.0003, which lands on step 1 of 4095. The divisor must
        // match clampIndex in Draw.cpp.
        auto a = static_cast<double> (j) / 4095.0;
        a = a <= 0.0031308 ? a * 12.92 : 1.055 * std::pow (a, 0.41666666) - 0.055;
        toSrgb[j] = static_cast<juce::uint8> (juce::jlimit (0.0, 255.0, std::round (a * 255.0)));
    }

    // Lookups go by this list, so a file added to the folder later is not found by this store.
    for (const auto& name : source.names)
        files.emplace (name, name);

    decodedCache.budget = limits.decodedBudget;
    sizedCache.budget = limits.sizedBudget;
    largeCache.budget = limits.largeBudget;
}

// Clears the global pointers to this store, so instance cannot return a destroyed object.
Store::~Store()
{
    if (current == this)
        current = nullptr;

    if (processStore == this)
        processStore = nullptr;
}

Store& Store::instance()
{
    if (current != nullptr)
        return *current;

    // Built on first need, so work done under a ScopedUse does not list the art folder.
    if (processStore == nullptr)
        processStore = new Store (Source::artFolder());

    return *processStore;
}

// Scopes may nest, and each puts back the store it replaced, so they must end in reverse order.
// The pointers are plain ones, so the replaced store has to outlive the scope.
Store::ScopedUse::ScopedUse (Store& store) : previous (current)
{
    current = &store;
}

Store::ScopedUse::~ScopedUse()
{
    current = previous;
}

// Without a loader the block stays empty, and callers treat an empty block as a missing file.
juce::MemoryBlock Store::loadFile (const juce::String& fileName) const
{
    juce::MemoryBlock block;

    if (source.load != nullptr)
        source.load (block, fileName);

    return block;
}

juce::String Store::findVariant (const juce::String& name, const juce::String& variant) const
{
    const auto num = variant.upToFirstOccurrenceOf ("x", false, false);
    const auto digits = num.removeCharacters (".");

    for (const auto* extension : { ".png", ".jpg", ".jpeg" })
    {
        for (const auto& candidate : { name + "_x" + digits + extension, name + "@" + variant + extension,
                                       name + "_" + variant + extension,
                                       name + "_" + variant.replaceCharacter ('.', 'p') + extension })
            if (files.count (candidate) != 0)
                return candidate;
    }

    return {};
}

Store::Variant Store::pickVariant (const juce::String& name, float displayScale) const
{
    // The small allowance above 2 keeps a scale of 2 with float error on the 2x file.
    if (displayScale > 2.001f)
        if (auto file = findVariant (name, "3.6x"); file.isNotEmpty())
            return { file, 3.6f };

    if (auto file = findVariant (name, "2x"); file.isNotEmpty())
        return { file, 2.0f };

    // Serves low scales as well when there is no 2x file, since shrinking a larger picture beats
    // having none.
    if (auto file = findVariant (name, "3.6x"); file.isNotEmpty())
        return { file, 3.6f };

    // A file without a scale in its name counts as 2x, so 200 pixels stand for 100 units.
    for (const auto* extension : { ".png", ".jpg", ".jpeg" })
        if (files.count (name + extension) != 0)
            return { name + extension, 2.0f };

    return {};
}

// Also true for a name that exists as a frame series, judged by its frame 000. It looks at file
// names only, so a true result does not promise that the file decodes.
bool Store::has (const juce::String& name)
{
    return pickVariant (name, 2.0f).file.isNotEmpty() || pickVariant (frameName (name, 0), 2.0f).file.isNotEmpty();
}

// The order of the blocks is the order of precedence, since later keys overwrite earlier ones:
// size_1x beats frame1xPx, which beats the master's pixel size. Keys that are absent leave the
// defaults in place.
Contract Store::readContract (const juce::var& object)
{
    Contract c;
    const auto get = [&object] (const char* key) { return object.getProperty (key, juce::var()); };
    const auto present = [&object] (const char* key) { return object.hasProperty (key); };

    if (const auto masters = get ("masters"); isJsonObject (masters))
        if (const auto x2 = masters.getProperty ("x2", {}); isJsonObject (x2))
            if (const auto px = x2.getProperty ("px", {}); isArrayOfAtLeast (px, 2))
            {
                // The master is twice the 1x size, so 240 x 120 pixels give 120 x 60.
                c.size = { element (px, 0) * 0.5f, element (px, 1) * 0.5f };
                c.hasSize = true;
            }

    if (present ("frame1xPx"))
        if (const auto v = number (get ("frame1xPx")); v > 0.0f)
        {
            c.size = { v, v };
            c.hasSize = true;
        }

    if (const auto a = get ("size_1x"); isArrayOfAtLeast (a, 2))
    {
        c.size = { element (a, 0), element (a, 1) };
        c.hasSize = true;
    }

    for (const auto* key : { "baseCentreFrac", "anchor" })
        if (const auto a = get (key); isArrayOfAtLeast (a, 2))
            c.anchor = { element (a, 0), element (a, 1) };

    if (present ("skirtRadiusFrac"))
        if (const auto v = number (get ("skirtRadiusFrac")); v > 0.0f)
            c.contentFrac = 2.0f * v;

    // A knob of 80 in a frame of 100 gives 0.8 and replaces the value from the skirt radius. An
    // explicit content_frac below replaces both.
    if (present ("knobPx") && present ("frame1xPx"))
        if (const auto knob = number (get ("knobPx")), frame = number (get ("frame1xPx")); knob > 0.0f && frame > 0.0f)
            c.contentFrac = knob / frame;

    if (present ("content_frac"))
        c.contentFrac = number (get ("content_frac"));

    c.frames = present ("frames") ? static_cast<int> (get ("frames")) : 0;
    c.margin = present ("margin1xPx") ? number (get ("margin1xPx")) : 0.0f;

    for (const auto* key : { "cutRect1xPx", "rockerRect1xPx", "thumbRect1xPx" })
        if (const auto a = get (key); isArrayOfAtLeast (a, 4))
        {
            c.inner = { element (a, 0), element (a, 1), element (a, 2), element (a, 3) };
            c.hasInner = true;
        }

    // Used only when neither an inner rectangle nor a margin is known, so it has to come after
    // both have been read.
    if (const auto a = get ("slitRect1xPx"); isArrayOfAtLeast (a, 4) && ! c.hasInner && c.margin <= 0.0f)
    {
        c.inner = { element (a, 0), element (a, 1), element (a, 2), element (a, 3) };
        c.hasInner = true;
    }

    // Centres a square on the picture, so it needs the final size: 100 x 100 with diameter 80
    // gives an 80 x 80 area at (10, 10).
    if (present ("outerDiameter1xPx") && ! c.hasInner && c.hasSize)
        if (const auto v = number (get ("outerDiameter1xPx")); v > 0.0f)
        {
            c.inner = { c.size.x / 2 - v / 2, c.size.y / 2 - v / 2, v, v };
            c.hasInner = true;
        }

    return c;
}

void Store::loadContracts()
{
    if (contractsLoaded)
        return;

    // Set before the reading starts, so a folder without usable contracts is not searched again at
    // each lookup.
    contractsLoaded = true;

    juce::StringArray names;

    for (const auto& entry : files)
        if (entry.first.startsWithIgnoreCase ("contracts") && entry.first.endsWithIgnoreCase (".json"))
            names.add (entry.first);

    // Natural order puts "contracts2" before "contracts10". The order matters because a later file
    // replaces a whole entry of the same name; the two are not merged.
    names.sortNatural();

    for (const auto& fileName : names)
    {
        const auto bytes = loadFile (fileName);
        const auto parsed = juce::JSON::parse (juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()),
                                                                       static_cast<int> (bytes.getSize())));
        // A file that does not parse to an object is skipped alone, and the others still load.
        if (! isJsonObject (parsed))
            continue;

        // The entries may sit under "assets" or directly at the top level.
        auto table = parsed.getProperty ("assets", {});
        if (! isJsonObject (table))
            table = parsed;

        for (const auto& property : table.getDynamicObject()->getProperties())
        {
            const auto name = property.name.toString();

            if (isJsonObject (property.value) && ! name.startsWith ("_"))
                contracts[name] = readContract (property.value);
        }
    }
}

// An unknown name gives the shared empty contract, so callers can read its fields without a test.
// Where the difference matters, hasContract tells the two apart.
const Contract& Store::contract (const juce::String& name)
{
    loadContracts();
    const auto found = contracts.find (name);
    return found != contracts.end() ? found->second : emptyContract;
}

bool Store::hasContract (const juce::String& name)
{
    loadContracts();
    return contracts.count (name) != 0;
}

// The size is in 1x units, and zero means that no picture was found. A contract's size wins and
// saves a decode; otherwise a 2x file 300 pixels wide gives 150.
juce::Point<float> Store::sizeOf (const juce::String& name)
{
    if (const auto& c = contract (name); c.hasSize)
        return c.size;

    const auto [picture, variantScale] = decoded (name, 2.0f);

    if (! picture.isValid())
        return {};

    return { static_cast<float> (picture.getWidth()) / variantScale, static_cast<float> (picture.getHeight()) / variantScale };
}

juce::Image Store::decodeFile (const juce::String& fileName)
{
    if (refused.contains (fileName))
        return {};

    const auto bytes = loadFile (fileName);

    // A file too short to be a picture is not put on the refused list, so a later request reads it
    // again.
    if (bytes.getSize() < 5)
        return {};

    // The header decides before any pixel is decoded: a picture past the limits is refused for the
    // rest of the process, so a damaged or hostile file costs one read, not one per paint.
    const auto declared = declaredImageSize (bytes.getData(), bytes.getSize());

    // The missing header is tested first, because the other tests read the declared size.
    if (! declared || declared->x > limits.maxSide || declared->y > limits.maxSide
        || costOf (*declared) > limits.decodedMaxPicture)
    {
        refused.add (fileName);
        logOnce ("artwork file refused: " + fileName
                 + (declared ? " declares " + juce::String (declared->x) + " x " + juce::String (declared->y) + " pixels, beyond the limit"
                             : juce::String (" has no readable picture header")));
        return {};
    }

    const auto picture = juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getSize());

    // The limits were judged by the header's numbers, so a decoder result of another size is
    // dropped.
    if (! picture.isValid() || picture.getWidth() != declared->x || picture.getHeight() != declared->y)
        return {};

    return juce::SoftwareImageType().convert (picture);
}

std::pair<juce::Image, float> Store::decoded (const juce::String& name, float displayScale)
{
    const auto variant = pickVariant (name, displayScale);

    if (variant.file.isEmpty())
        return { {}, 2.0f };

    // The counter rises with each request, so a higher stamp means more recent use.
    const auto stamp = ++useCounter;

    // Keyed by file rather than by requested name or scale, so requests that resolve to one file
    // share a slot.
    if (auto* slot = find (decodedCache, variant.file))
    {
        slot->lastUse = stamp;
        return { slot->picture, variant.scale };
    }

    auto picture = decodeFile (variant.file);

    // Every picture that decodes is within decodedMaxPicture, so it is always kept.
    if (picture.isValid() && costOf (picture) <= limits.decodedMaxPicture)
        store (decodedCache, variant.file, picture, stamp);

    return { picture, variant.scale };
}

// Halves the picture while both sides are at least twice the target, then makes one last step to
// the exact size: 1000 x 400 to 120 x 50 goes through 500 x 200, 250 x 100 and 125 x 50. It relies
// on image having refused sides below 1.
juce::Image Store::resample (juce::Image picture, int width, int height) const
{
    while (picture.getWidth() >= 2 * width && picture.getHeight() >= 2 * height)
        picture = rescaleClamped (picture, picture.getWidth() / 2, picture.getHeight() / 2);

    if (picture.getWidth() != width || picture.getHeight() != height)
        picture = rescaleClamped (picture, width, height);

    return juce::SoftwareImageType().convert (picture);
}

// Returns a picture of exactly the requested pixel size, or an invalid one when the art is missing
// or the size is refused.
juce::Image Store::image (const juce::String& name, int width, int height, float displayScale)
{
    if (width < 1 || height < 1)
        return {};

    // A request past the largest size is refused rather than allocated: a runaway layout must not
    // exhaust the editor.
    if (width > limits.maxSide || height > limits.maxSide || costOf ({ width, height }) > limits.largeMaxPicture)
        return {};

    // The display scale is not part of the key, so a picture made for one scale also serves
    // another that asks for the same pixel size.
    const auto key = name + "|" + juce::String (width) + "x" + juce::String (height);
    const auto stamp = ++useCounter;

    if (auto* slot = find (sizedCache, key))
    {
        slot->lastUse = stamp;
        return slot->picture;
    }

    if (auto* slot = find (largeCache, key))
    {
        slot->lastUse = stamp;
        return slot->picture;
    }

    auto [src, variantScale] = decoded (name, displayScale);
    juce::ignoreUnused (variantScale);

    if (! src.isValid())
        return {};

    // A source smaller than the request would be enlarged and look soft. Asking at 4.0 passes the
    // threshold in pickVariant and so prefers the 3.6x file, which is taken only if it is wider.
    if (src.getWidth() < width || src.getHeight() < height)
        if (auto alt = decoded (name, 4.0f).first; alt.isValid() && alt.getWidth() > src.getWidth())
            src = alt;

    auto picture = resample (src, width, height);

    // Pictures past the sized cache's limit (a full-editor picture at scale 2 is about 17 MiB) are
    // asked for on every paint: a few of them are kept apart, within their own budget.
    if (costOf (picture) <= limits.sizedMaxPicture)
        store (sizedCache, key, picture, stamp);
    else
        store (largeCache, key, picture, stamp);

    return picture;
}

// An invalid picture marks an empty slot, so its key is ignored. The pointer leads into the cache
// itself and is good only until a store call reuses the slot.
template <size_t N>
Store::CacheSlot* Store::find (SlotCache<N>& cache, const juce::String& key)
{
    for (auto& slot : cache.slots)
        if (slot.picture.isValid() && slot.key == key)
            return &slot;

    return nullptr;
}

// Each round recounts the slots and drops the least recently used picture until there is both a
// free slot and enough budget: with a budget of 100 and 90 in use, adding 30 drops an oldest of
// 25, and 65 + 30 fits.
template <size_t N>
void Store::store (SlotCache<N>& cache, const juce::String& key, const juce::Image& picture, juce::uint32 stamp)
{
    const auto cost = costOf (picture);

    for (;;)
    {
        juce::uint64 sum = 0;
        CacheSlot* empty = nullptr;
        CacheSlot* oldest = nullptr;

        for (auto& slot : cache.slots)
        {
            if (slot.picture.isValid())
            {
                sum += costOf (slot.picture);

                if (oldest == nullptr || slot.lastUse < oldest->lastUse)
                    oldest = &slot;
            }
            else if (empty == nullptr)
            {
                empty = &slot;
            }
        }

        if (empty != nullptr && sum + cost <= cache.budget)
        {
            *empty = { key, picture, stamp };
            return;
        }

        // Reached when even an empty cache has no room for the picture. It then goes unstored, and
        // the caller still holds its own copy of the handle.
        if (oldest == nullptr)
            return;

        *oldest = {};
    }
}

// Counted afresh from the slots with the same cost measure that eviction uses, so the bytes
// compare directly with the budget.
template <size_t N>
Store::Occupancy Store::occupancyOf (const SlotCache<N>& cache)
{
    Occupancy o;

    for (const auto& slot : cache.slots)
        if (slot.picture.isValid())
        {
            ++o.pictures;
            o.bytes += costOf (slot.picture);
        }

    return o;
}

Store::Occupancy Store::occupancy (Cache cache) const
{
    switch (cache)
    {
        case Cache::decoded: return occupancyOf (decodedCache);
        case Cache::sized: return occupancyOf (sizedCache);
        case Cache::large: return occupancyOf (largeCache);
    }

    return {};
}

// Does not renew the slot's stamp, so asking leaves the eviction order alone. The key is a file
// name for the decoded cache and "name|WxH" for the other two.
bool Store::isCached (Cache cache, const juce::String& key) const
{
    const auto look = [&key] (const auto& slots)
    {
        for (const auto& slot : slots)
            if (slot.picture.isValid() && slot.key == key)
                return true;
        return false;
    };

    switch (cache)
    {
        case Cache::decoded: return look (decodedCache.slots);
        case Cache::sized: return look (sizedCache.slots);
        case Cache::large: return look (largeCache.slots);
    }

    return false;
}
} // namespace tesk::ui::art
