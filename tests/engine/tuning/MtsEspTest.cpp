#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>

#include <dlfcn.h>
#include <unistd.h>

#include "engine/tuning/MtsEsp.h"

namespace
{
using tesk::MtsEspClient;
using tesk::MtsEspLibrary;

// The test's own handle on the stand-in library, through which it plays the master. dlopen hands
// out the same loaded copy that the layer opened, so both see one state.
class FakeMaster
{
public:
    // A copy that is still loaded keeps its state, so each new FakeMaster resets it. When the open
    // fails the handle stays null, and tests must check loaded() before using any other method.
    explicit FakeMaster (const char* path) : handle (dlopen (path, RTLD_NOW | RTLD_LOCAL))
    {
        if (handle != nullptr)
            call<void (*)()> ("fakeMtsReset")();
    }

    ~FakeMaster()
    {
        if (handle != nullptr)
            dlclose (handle);
    }

    FakeMaster (const FakeMaster&) = delete;
    FakeMaster& operator= (const FakeMaster&) = delete;

    bool loaded() const { return handle != nullptr; }

    template <typename Fn>
    Fn call (const char* name) const
    {
        // dlsym returns an object pointer, and copying its bytes avoids a cast to a function
        // pointer that C++ supports only conditionally. Fn must match the exported signature, as
        // nothing checks it, and an unknown name yields a null pointer.
        Fn fn = nullptr;
        void* address = dlsym (handle, name);
        std::memcpy (&fn, &address, sizeof (fn));
        return fn;
    }

    void setMaster (bool on) const { call<void (*) (bool)> ("fakeMtsSetMaster") (on); }
    int registeredClients() const { return call<int (*)()> ("fakeMtsRegisteredClients")(); }
    int hasMasterCalls() const { return call<int (*)()> ("fakeMtsHasMasterCalls")(); }
    void setFrequency (int note, double hz) const { call<void (*) (int, double)> ("fakeMtsSetFrequency") (note, hz); }
    void setChannelFrequency (int channel, int note, double hz) const
    {
        call<void (*) (int, int, double)> ("fakeMtsSetChannelFrequency") (channel, note, hz);
    }
    void useChannelTable (int channel, bool use) const { call<void (*) (int, bool)> ("fakeMtsUseChannelTable") (channel, use); }

private:
    void* handle;
};

// Note 69 is 440 Hz and 81 is 880. Notes past the table work too; one test asks for 128.
double equalTempered (int note)
{
    return 440.0 * std::exp2 ((note - 69) / 12.0);
}

void expectNoMaster (const MtsEspLibrary& library)
{
    // A client must be constructible on a library that failed to load, and must then answer with
    // exact neutral values rather than fail.
    MtsEspClient client (library);
    EXPECT_FALSE (client.isLibraryLoaded());
    EXPECT_FALSE (client.hasMaster());
    EXPECT_EQ (client.retuningSemitones (60, 0), 0.0);
    EXPECT_EQ (client.getScaleName(), "");
    for (auto* name : tesk::kMtsEspEntryPoints)
        EXPECT_FALSE (library.hasEntryPoint (name)) << name;
}

TEST (MtsEsp, WithoutTheLibraryNothingFailsAndThereIsNoMaster)
{
    MtsEspLibrary missing ("/nonexistent/folder/libMTS.so");
    EXPECT_FALSE (missing.isLoaded());
    EXPECT_EQ (missing.getPath(), "");
    expectNoMaster (missing);

    // A file that is not a shared library at all.
    const std::string notALibrary = testing::TempDir() + "tesk-not-a-library-" + std::to_string (getpid()) + ".so";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // library tries to open it. The process id in the name keeps parallel runs apart.
    std::ofstream (notALibrary) << "not a shared library\n";
    MtsEspLibrary garbage (notALibrary);
    EXPECT_FALSE (garbage.isLoaded());
    expectNoMaster (garbage);
    std::remove (notALibrary.c_str());
}

TEST (MtsEsp, TheInstalledLibraryIsLookedForOnlyInTheNamedFolders)
{
    const auto& shared = MtsEspLibrary::shared();
    EXPECT_EQ (&shared, &MtsEspLibrary::shared());

    if (shared.isLoaded())
    {
        bool named = false;
        for (auto* path : tesk::kMtsEspLibraryPaths)
            named = named || shared.getPath() == path;
        EXPECT_TRUE (named) << shared.getPath();
    }
    else
    {
        // The usual case on a build machine: a client is made and says no.
        expectNoMaster (shared);
    }
}

TEST (MtsEsp, AClientRegistersAndAsksTheLoadedLibrary)
{
    FakeMaster master (TESK_FAKE_MTS_PATH);
    ASSERT_TRUE (master.loaded());

    MtsEspLibrary library (TESK_FAKE_MTS_PATH);
    ASSERT_TRUE (library.isLoaded());
    EXPECT_EQ (library.getPath(), TESK_FAKE_MTS_PATH);
    EXPECT_TRUE (library.hasEntryPoint ("MTS_HasMaster"));
    EXPECT_TRUE (library.hasEntryPoint ("MTS_GetTuningTable"));
    EXPECT_FALSE (library.hasEntryPoint ("MTS_GetRefKey")); // the stand-in leaves the newest ones out
    EXPECT_FALSE (library.hasEntryPoint ("NotAnEntryPoint"));

    // Registration is measured against this count. The inner scope ends the client's life, which
    // must bring the count back.
    const int before = master.registeredClients();
    {
        MtsEspClient client (library);
        EXPECT_EQ (master.registeredClients(), before + 1);
        EXPECT_TRUE (client.isLibraryLoaded());

        EXPECT_FALSE (client.hasMaster());
        master.setMaster (true);
        EXPECT_TRUE (client.hasMaster());
        // The client was asked twice, before and after the switch, and each question must reach
        // the library instead of being answered from a stored value.
        EXPECT_GE (master.hasMasterCalls(), 2);
        master.setMaster (false);
        EXPECT_FALSE (client.hasMaster());
        // The master is off again here, yet the name is still read from the library.
        EXPECT_EQ (client.getScaleName(), "Fake Scale");
    }
    EXPECT_EQ (master.registeredClients(), before);
}

TEST (MtsEsp, RetuningIsTheMastersOffsetInSemitones)
{
    FakeMaster master (TESK_FAKE_MTS_PATH);
    ASSERT_TRUE (master.loaded());
    MtsEspLibrary library (TESK_FAKE_MTS_PATH);
    MtsEspClient client (library);
    master.setMaster (true);

    EXPECT_NEAR (client.retuningSemitones (69, 0), 0.0, 1e-12);

    master.setFrequency (60, equalTempered (60) * std::exp2 (0.5 / 12.0)); // a quarter tone up
    // Note 61 gets the pitch of note 73, an offset of 12. It is asked on channel 5, which has no
    // table of its own and so uses the shared one.
    master.setFrequency (61, equalTempered (73));                          // four semitones up
    master.setFrequency (62, equalTempered (50));                          // twelve down
    EXPECT_NEAR (client.retuningSemitones (60, 0), 0.5, 1e-9);
    EXPECT_NEAR (client.retuningSemitones (61, 5), 12.0, 1e-9);
    EXPECT_NEAR (client.retuningSemitones (62, 0), -12.0, 1e-9);

    // A channel with a table of its own answers from it; the others keep the shared table.
    master.setChannelFrequency (3, 60, equalTempered (62));
    master.useChannelTable (3, true);
    EXPECT_NEAR (client.retuningSemitones (60, 3), 2.0, 1e-9);
    EXPECT_NEAR (client.retuningSemitones (60, 4), 0.5, 1e-9);

    // Notes and channels out of range are kept in range; unusable frequencies give no retuning.
    master.setFrequency (127, equalTempered (128));
    // An offset of 1 shows that 300 is first held at 127 and the pitch then measured from there:
    // 128 - 127.
    EXPECT_NEAR (client.retuningSemitones (300, 0), 1.0, 1e-9);
    EXPECT_NEAR (client.retuningSemitones (-5, 0), client.retuningSemitones (0, 0), 1e-12);
    EXPECT_NEAR (client.retuningSemitones (60, 99), client.retuningSemitones (60, 15), 1e-12);

    struct Case { double hz; double semitones; };
    // Zero, negative and non-finite values count as no retuning, while finite extremes are
    // clamped. For 1.0e300 Hz, 12 * log2 (hz / 440) is above 11000 semitones, so the answer stops
    // at 127. The comparison is exact.
    const Case unusable[] {
        { 0.0, 0.0 },
        { -440.0, 0.0 },
        { std::numeric_limits<double>::quiet_NaN(), 0.0 },
        { std::numeric_limits<double>::infinity(), 0.0 },
        { 1.0e300, 127.0 },  // far beyond any note: held at the table's limit
        { 1.0e-300, -127.0 },
    };
    for (const auto& c : unusable)
    {
        master.setFrequency (64, c.hz);
        EXPECT_EQ (client.retuningSemitones (64, 0), c.semitones) << c.hz;
    }
}

TEST (MtsEsp, ALibraryThatGaveNoTuningTableNeverHasAMaster)
{
    FakeMaster master (TESK_FAKE_MTS_WITHOUT_TABLE_PATH);
    ASSERT_TRUE (master.loaded());
    MtsEspLibrary library (TESK_FAKE_MTS_WITHOUT_TABLE_PATH);
    ASSERT_TRUE (library.isLoaded());
    EXPECT_FALSE (library.hasEntryPoint ("MTS_GetTuningTable"));

    MtsEspClient client (library);
    // The master is switched on in the library itself, so only the absent tuning table can make
    // the client say no.
    master.setMaster (true);
    EXPECT_FALSE (client.hasMaster());
    EXPECT_EQ (client.retuningSemitones (60, 0), 0.0);
}
} // namespace
