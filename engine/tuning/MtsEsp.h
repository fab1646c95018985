#pragma once

#include <array>
#include <string>

namespace tesk
{
// Where an installed MTS-ESP library is looked for, in this order.
inline constexpr std::array<const char*, 3> kMtsEspLibraryPaths {
    "/usr/local/lib/libMTS.so",
    "/usr/lib/libMTS.so",
    "/usr/lib/x86_64-linux-gnu/libMTS.so"
};

// Every entry point the library is asked for by name. Only a few are called; the rest are looked
// up so that an incomplete library can be recognised.
inline constexpr std::array<const char*, 14> kMtsEspEntryPoints {
    "MTS_RegisterClient", "MTS_DeregisterClient", "MTS_HasMaster", "MTS_GetVersionNumber",
    "MTS_ShouldFilterNote", "MTS_ShouldFilterNoteMultiChannel", "MTS_GetTuningTable",
    "MTS_GetMultiChannelTuningTable", "MTS_UseMultiChannelTuning", "MTS_GetScaleName",
    "MTS_GetPeriodRatio", "MTS_GetMapSize", "MTS_GetMapStartKey", "MTS_GetRefKey"
};

// The MTS-ESP library, opened with dlopen where it is installed. When it is absent, or an entry
// point is missing, the matching call is simply absent and no master is ever reported.
class MtsEspLibrary
{
public:
    // The process's library, opened on first use from the first path of kMtsEspLibraryPaths that
    // loads. Ask for it off the audio thread first (the engine's prepare does).
    static const MtsEspLibrary& shared();

    // Opens exactly this file; used to check the layer against a stand-in library.
    explicit MtsEspLibrary (const std::string& path);
    ~MtsEspLibrary();

    MtsEspLibrary (const MtsEspLibrary&) = delete;
    MtsEspLibrary& operator= (const MtsEspLibrary&) = delete;

    bool isLoaded() const noexcept { return handle != nullptr; }
    // The file that was opened; empty when none was.
    const std::string& getPath() const noexcept { return path; }
    bool hasEntryPoint (const std::string& name) const noexcept;

private:
    friend class MtsEspClient;

    using VoidFn = void (*)();
    using BoolFn = bool (*)();
    using TableFn = const double* (*)();
    using ChannelTableFn = const double* (*) (char);
    using ChannelBoolFn = bool (*) (char);
    using NameFn = const char* (*)();

    struct SearchInstalled {};
    explicit MtsEspLibrary (SearchInstalled);
    void open (const char* file);

    void* handle = nullptr;
    std::string path;
    std::array<bool, kMtsEspEntryPoints.size()> found {};

    VoidFn registerClient = nullptr;
    VoidFn deregisterClient = nullptr;
    BoolFn hasMaster = nullptr;
    TableFn getTuningTable = nullptr;
    ChannelTableFn getMultiChannelTuningTable = nullptr;
    ChannelBoolFn useMultiChannelTuning = nullptr;
    NameFn getScaleName = nullptr;

    // The master writes its tuning into this table; taken once, when the library is opened.
    const double* tuningTable = nullptr;
};

// One registered client of the library: registers on construction, deregisters on destruction.
// The engine keeps one for its whole life.
class MtsEspClient
{
public:
    explicit MtsEspClient (const MtsEspLibrary& library = MtsEspLibrary::shared());
    ~MtsEspClient();

    MtsEspClient (const MtsEspClient&) = delete;
    MtsEspClient& operator= (const MtsEspClient&) = delete;

    // Yes only with a loaded library that gave a tuning table and whose master check says so.
    // Safe on the audio thread.
    bool hasMaster() const noexcept;

    // The master's retuning of a note (0..127) on a MIDI channel (0..15), in semitones from equal
    // temperament, within +-127; 0 when the library gives no usable frequency. Ask only while
    // hasMaster().
    double retuningSemitones (int note, int channel) const noexcept;

    // The master's scale name, empty when there is none. Message thread.
    std::string getScaleName() const;

    bool isLibraryLoaded() const noexcept { return library.isLoaded(); }

private:
    const MtsEspLibrary& library;
};
} // namespace tesk
