/*
 * Binds to a tuning library at run time and turns the note frequencies it publishes into semitone
 * offsets. Opening the library stores its functions as pointers that stay null when a symbol is
 * missing, and the client tests each one before calling it. The address of the main tuning table
 * is fetched once, but its entries are read on every query, so changes show without any refresh. A
 * client keeps only a reference, so its library object must outlive it.
 */
#include "engine/tuning/MtsEsp.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <dlfcn.h>

namespace tesk
{
namespace
{
constexpr int kNoteCount = 128;
constexpr int kChannelCount = 16;
// As far as a tuning table may move a note; beyond it the oscillators would leave any usable range.
constexpr double kMaxRetuningSemitones = 127.0;

// The bits are copied because C++ does not guarantee a cast from a data pointer to a function
// pointer. A missing symbol comes back as null.
template <typename Fn>
Fn symbolAs (void* handle, const char* name) noexcept
{
    Fn fn = nullptr;
    void* address = dlsym (handle, name);
    static_assert (sizeof (fn) == sizeof (address), "function and data pointers differ in size");
    std::memcpy (&fn, &address, sizeof (fn));
    return fn;
}
} // namespace

const MtsEspLibrary& MtsEspLibrary::shared()
{
    // Initialised once even if several threads arrive together; the others wait while the files
    // are tried.
    static const MtsEspLibrary library { SearchInstalled {} };
    return library;
}

MtsEspLibrary::MtsEspLibrary (SearchInstalled)
{
    for (auto* candidate : kMtsEspLibraryPaths)
    {
        open (candidate);
        // Stopping here matters, because another open would overwrite the handle of the library
        // just loaded.
        if (isLoaded())
            break;
    }
}

MtsEspLibrary::MtsEspLibrary (const std::string& file)
{
    open (file.c_str());
}

MtsEspLibrary::~MtsEspLibrary()
{
    // Closing can unmap the library, after which the stored functions and the tuning table must
    // not be used.
    if (handle != nullptr)
        dlclose (handle);
}

void MtsEspLibrary::open (const char* file)
{
    // RTLD_LOCAL keeps the library's symbols out of the way of a host that ships its own copy.
    handle = dlopen (file, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return;

    path = file;

    for (size_t i = 0; i < kMtsEspEntryPoints.size(); ++i)
        found[i] = dlsym (handle, kMtsEspEntryPoints[i]) != nullptr;

    registerClient = symbolAs<VoidFn> (handle, "MTS_RegisterClient");
    deregisterClient = symbolAs<VoidFn> (handle, "MTS_DeregisterClient");
    hasMaster = symbolAs<BoolFn> (handle, "MTS_HasMaster");
    getTuningTable = symbolAs<TableFn> (handle, "MTS_GetTuningTable");
    getMultiChannelTuningTable = symbolAs<ChannelTableFn> (handle, "MTS_GetMultiChannelTuningTable");
    useMultiChannelTuning = symbolAs<ChannelBoolFn> (handle, "MTS_UseMultiChannelTuning");
    getScaleName = symbolAs<NameFn> (handle, "MTS_GetScaleName");

    if (getTuningTable != nullptr)
        tuningTable = getTuningTable();
}

bool MtsEspLibrary::hasEntryPoint (const std::string& name) const noexcept
{
    for (size_t i = 0; i < kMtsEspEntryPoints.size(); ++i)
        if (name == kMtsEspEntryPoints[i])
            return found[i];

    return false;
}

MtsEspClient::MtsEspClient (const MtsEspLibrary& libraryToUse) : library (libraryToUse)
{
    if (library.registerClient != nullptr)
        library.registerClient();
}

MtsEspClient::~MtsEspClient()
{
    if (library.deregisterClient != nullptr)
        library.deregisterClient();
}

bool MtsEspClient::hasMaster() const noexcept
{
    return library.tuningTable != nullptr && library.hasMaster != nullptr && library.hasMaster();
}

// Both indexes are clamped first, so an out-of-range note cannot read outside the table.
double MtsEspClient::retuningSemitones (int note, int channel) const noexcept
{
    note = std::clamp (note, 0, kNoteCount - 1);
    channel = std::clamp (channel, 0, kChannelCount - 1);

    const double* table = library.tuningTable;
    const auto channelByte = static_cast<char> (channel);

    // A channel's own table is used only while the library reports multi-channel tuning for it; a
    // null one falls back to the shared table.
    if (library.useMultiChannelTuning != nullptr && library.getMultiChannelTuningTable != nullptr
        && library.useMultiChannelTuning (channelByte))
    {
        if (auto* channelTable = library.getMultiChannelTuningTable (channelByte))
            table = channelTable;
    }

    if (table == nullptr)
        return 0.0;

    const auto frequency = table[note];
    // Rejected before the logarithm, which has no finite result for zero or a negative number.
    if (! std::isfinite (frequency) || frequency <= 0.0)
        return 0.0;

    // Note 69 is 440 Hz, and 12 notes double the frequency. If the table holds 220 for note 69,
    // the ratio is 0.5 and the result is -12.
    const auto equalTempered = 440.0 * std::exp2 ((note - 69) / 12.0);
    return std::clamp (12.0 * std::log2 (frequency / equalTempered), -kMaxRetuningSemitones, kMaxRetuningSemitones);
}

std::string MtsEspClient::getScaleName() const
{
    if (library.getScaleName == nullptr)
        return {};

    const char* name = library.getScaleName();
    // Copied into a string, so the result does not depend on how long the library keeps its own
    // text.
    return name != nullptr ? std::string (name) : std::string();
}
} // namespace tesk
