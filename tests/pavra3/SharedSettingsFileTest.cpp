/*
 * Exercises SharedSettingsFile, the settings object that one process shares and that reaches other
 * processes through its XML file. Tests change values with setValue or setValues, then look in two
 * places: the object's memory through its getters, and the file through stored(), which parses it
 * without the object. Other processes are played by a small tool started with "write" or "hold".
 * The fixture deletes the settings folder around each test, and the last shared_ptr must be gone
 * before getShared() makes a new object. Editor and controller keys, and reload(), are accepted
 * only on the message thread.
 */
#include <chrono>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "pavra3/SharedSettingsFile.h"

namespace
{
using pavra3::ui::detail::SharedSettingsFile;

juce::File settingsFile()
{
    return SharedSettingsFile::defaultFile();
}

juce::File settingsFolder()
{
    return settingsFile().getParentDirectory();
}

// Each test starts with no settings object alive and no file on disk.
class SharedSettingsFileTest : public ::testing::Test
{
protected:
    // The folder is under the user application data directory, so a run deletes the settings that
    // the current account keeps there.
    void SetUp() override { settingsFolder().deleteRecursively(); }
    void TearDown() override { settingsFolder().deleteRecursively(); }

    // Reads the file, not the object, so a match means the value reached the disk. The two markers
    // keep a file that is missing or does not parse apart from one that lacks the key.
    static juce::String stored (const juce::String& key)
    {
        const auto xml = juce::parseXML (settingsFile());

        if (xml == nullptr)
            return "<no file>";

        for (auto* e : xml->getChildWithTagNameIterator ("VALUE"))
            if (e->getStringAttribute ("name") == key)
                return e->getStringAttribute ("val");

        return "<absent>";
    }

    static void startTool (juce::ChildProcess& process, const juce::StringArray& arguments)
    {
        juce::StringArray command { TESK_SETTINGS_WRITER_PATH };
        command.addArray (arguments);
        ASSERT_TRUE (process.start (command, juce::ChildProcess::wantStdOut));
    }

    // Blocks until the tool has printed the line, which puts the test after whatever the tool did
    // before printing. It reads byte by byte so as not to ask for output beyond the newline, which
    // a tool that stays alive may not send for long.
    static void waitForLine (juce::ChildProcess& process, const juce::String& line)
    {
        juce::String received;

        while (! received.endsWith (line + "\n"))
        {
            char c = 0;

            if (process.readProcessOutput (&c, 1) != 1)
                break;

            received += juce::String::charToString (c);
        }

        ASSERT_TRUE (received.endsWith (line + "\n")) << received;
    }
};

TEST_F (SharedSettingsFileTest, LivesInTheMakersFolderWithALockNamedAfterItsPath)
{
    EXPECT_EQ (settingsFile(),
               juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                   .getChildFile ("Morvane Audio")
                   .getChildFile ("MorvaneUI.settings"));

    struct Case
    {
        juce::String path;
        juce::String lockName;
    };

    // The number is a running hash in hexadecimal, multiplied by 101 before each character is
    // added: "ab" gives 97 * 101 + 98 = 9895, which is 26a7. The e9 case shows that code points
    // are counted, not UTF-8 bytes. Processes exclude each other only if they compute the same
    // name.
    const Case cases[] = {
        { "ab", "MorvaneUI-26a7" },
        { "", "MorvaneUI-0" },
        { juce::String::charToString (static_cast<juce::juce_wchar> (0xe9)), "MorvaneUI-e9" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SharedSettingsFile::processLockNameFor (c.path), c.lockName) << c.path;
}

TEST_F (SharedSettingsFileTest, WritesTheXmlFormAndSavesNothingForAnUnchangedValue)
{
    auto settings = SharedSettingsFile::getShared();

    juce::NamedValueSet batch;
    batch.set ("editor.Tesk.width", 1600);
    batch.set ("editor.Tesk.height", 1075);
    batch.set ("showTooltips", false);
    ASSERT_TRUE (settings->setValues (batch));

    EXPECT_EQ (stored ("editor.Tesk.width"), "1600");
    EXPECT_EQ (stored ("showTooltips"), "0");
    EXPECT_EQ (settings->getEditorSize ("Tesk", { 1280, 860 }), juce::Rectangle<int> (1600, 1075));
    EXPECT_EQ (settings->getEditorSize ("Other", { 1280, 860 }), juce::Rectangle<int> (1280, 860));

    // With the file gone, an unchanged value must not bring it back: nothing needed writing.
    ASSERT_TRUE (settingsFile().deleteFile());
    EXPECT_TRUE (settings->setValue ("editor.Tesk.width", 1600));
    EXPECT_FALSE (settingsFile().exists());
}

TEST_F (SharedSettingsFileTest, ReadsBooleansAsNonZeroNumbersAndAbsentAsTrue)
{
    auto settings = SharedSettingsFile::getShared();

    struct Case
    {
        const char* text;
        bool expected;
    };

    const Case cases[] = { { "1", true }, { "0", false }, { "7", true }, { "yes", false }, { "", false } };

    // Has to run before the loop: the first setValue makes the key present, and the default of
    // true applies only to an absent key. An empty stored text is present and reads as false.
    EXPECT_TRUE (settings->getBool ("showTooltips"));

    for (const auto& c : cases)
    {
        ASSERT_TRUE (settings->setValue ("showTooltips", juce::String (c.text)));
        EXPECT_EQ (settings->getBool ("showTooltips"), c.expected) << c.text;
    }

    EXPECT_EQ (settings->tooltipsOffHintCount(), 0);
    ASSERT_TRUE (settings->setValue ("tooltipsOffHintShown", 2));
    EXPECT_EQ (settings->tooltipsOffHintCount(), 2);
}

TEST_F (SharedSettingsFileTest, RefusesEditorAndControllerKeysOffTheMessageThread)
{
    auto settings = SharedSettingsFile::getShared();

    struct Case
    {
        std::vector<juce::String> keys;
        bool accepted;
    };

    // The first batch mixes a refused key with one that is accepted on its own, and neither may be
    // stored: a batch is taken whole or not at all.
    const Case cases[] = {
        { { "editor.Tesk.width", "updates.Tesk.latest" }, false },
        { { "controller.Tesk.default" }, false },
        { { "updates.Tesk.latest", "updates.Tesk.checkedAt" }, true },
    };

    for (const auto& c : cases)
    {
        juce::NamedValueSet batch;

        for (const auto& key : c.keys)
            batch.set (key, "1");

        // Starts as the wrong answer, so a worker that did not assign it would fail the test.
        bool result = ! c.accepted;
        std::thread worker ([&] { result = settings->setValues (batch); });
        worker.join();

        EXPECT_EQ (result, c.accepted) << c.keys.front();

        for (const auto& key : c.keys)
            EXPECT_EQ (settings->properties()->containsKey (key), c.accepted) << key;
    }

    // The same refusal covers reading the file afresh.
    bool reloaded = true;
    std::thread worker ([&] { reloaded = settings->reload(); });
    worker.join();
    EXPECT_FALSE (reloaded);
    EXPECT_TRUE (settings->reload());
}

TEST_F (SharedSettingsFileTest, TwoProcessesWritingAtOnceLoseNoKey)
{
    constexpr int kKeysEach = 40;

    // This process writes too, so its own values must survive the others' writes.
    auto settings = SharedSettingsFile::getShared();
    ASSERT_TRUE (settings->setValue ("editor.Here.width", 999));

    juce::ChildProcess first, second;
    startTool (first, { "write", "First", juce::String (kKeysEach) });
    startTool (second, { "write", "Second", juce::String (kKeysEach) });

    ASSERT_TRUE (first.waitForProcessToFinish (120000));
    ASSERT_TRUE (second.waitForProcessToFinish (120000));
    EXPECT_EQ (first.getExitCode(), 0u);
    EXPECT_EQ (second.getExitCode(), 0u);

    ASSERT_TRUE (settings->reload());

    // Each tool stored the number i under its own editor key i, from 0 to 39. The fallback is -1
    // because 0 is a real value: a lost key 0 would otherwise pass.
    for (const auto* name : { "First", "Second" })
        for (int i = 0; i < kKeysEach; ++i)
            EXPECT_EQ (settings->getInt (SharedSettingsFile::editorKey (name, juce::String (i)), -1), i) << name << " " << i;

    EXPECT_EQ (stored ("editor.Here.width"), "999");
}

TEST_F (SharedSettingsFileTest, GivesUpAfterTheLockTimeoutWhileAnotherProcessHoldsIt)
{
    auto settings = SharedSettingsFile::getShared();
    ASSERT_TRUE (settings->setValue ("updates.Tesk.latest", "1.1.7"));

    juce::ChildProcess holder;
    // The 3000 ms have to outlast both refused calls below; if the holder let go while one of them
    // was still trying, that call would succeed.
    startTool (holder, { "hold", "3000" });
    waitForLine (holder, "held");

    EXPECT_FALSE (settings->setValue ("updates.Tesk.latest", "1.2.0"));
    // A write that did not get the lock leaves the old value in memory too, so memory and file
    // still agree.
    EXPECT_EQ (settings->properties()->getValue ("updates.Tesk.latest"), "1.1.7");
    EXPECT_FALSE (settings->reload());

    ASSERT_TRUE (holder.waitForProcessToFinish (30000));
    EXPECT_TRUE (settings->setValue ("updates.Tesk.latest", "1.2.0"));
    EXPECT_EQ (stored ("updates.Tesk.latest"), "1.2.0");
}

TEST_F (SharedSettingsFileTest, ReadersDoNotWaitForAWriteInProgress)
{
    auto settings = SharedSettingsFile::getShared();
    // These values differ from what a reader gets for absent keys (true, and a width of 1280), so
    // the reads further down cannot pass on defaults.
    ASSERT_TRUE (settings->setValue ("showTooltips", false));
    ASSERT_TRUE (settings->setValue ("updates.Tesk.latest", "1.1.7"));
    ASSERT_TRUE (settings->setValue ("editor.Tesk.width", 1600));

    // A pipe in the file's place holds the next write inside its reload, with every lock of the
    // write path taken, until this test lets it go.
    const auto path = settingsFile().getFullPathName();
    ASSERT_TRUE (settingsFile().deleteFile());
    ASSERT_EQ (::mkfifo (path.toRawUTF8(), 0600), 0);

    // The key is an "updates" one because editor keys are refused off the message thread, and the
    // write would then return before it reached the pipe.
    auto writer = std::async (std::launch::async, [&] { return settings->setValue ("updates.Tesk.latest", "1.2.0"); });

    // Opening the pipe's other end succeeds only once the writer has opened it to read.
    int pipeEnd = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);

    while (pipeEnd < 0 && std::chrono::steady_clock::now() < deadline)
    {
        // With O_NONBLOCK a write-only open of a pipe fails at once until someone has it open for
        // reading, so the loop can retry up to its deadline. A plain open would wait without
        // limit.
        pipeEnd = ::open (path.toRawUTF8(), O_WRONLY | O_NONBLOCK);

        if (pipeEnd < 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    ASSERT_GE (pipeEnd, 0) << "the write never reached the file";

    struct Read
    {
        bool showTooltips;
        int width;
        juce::String latest;
    };

    auto reader = std::async (std::launch::async, [&] {
        return Read { settings->getBool ("showTooltips"),
                      settings->getEditorSize ("Tesk", { 1280, 860 }).getWidth(),
                      settings->properties()->getValue ("updates.Tesk.latest") };
    });

    // Far beyond any read from memory; a reader stuck behind the writer never gets here.
    const auto readerDone = reader.wait_for (std::chrono::seconds (10)) == std::future_status::ready;

    // Let the writer go: with the pipe gone its reload finds nothing it can read.
    ::unlink (path.toRawUTF8());
    ::close (pipeEnd);

    // Unlinking before closing matters: closing gives the writer's read its end of file, and by
    // then the path is gone, so opening it again cannot block on a pipe without a writer.
    EXPECT_FALSE (writer.get());
    ASSERT_TRUE (readerDone) << "a reader waited for the write";

    const auto read = reader.get();
    EXPECT_FALSE (read.showTooltips);
    EXPECT_EQ (read.width, 1600);
    EXPECT_EQ (read.latest, "1.1.7");
}

TEST_F (SharedSettingsFileTest, AFailedSaveRollsMemoryBackToTheFile)
{
    auto settings = SharedSettingsFile::getShared();
    ASSERT_TRUE (settings->setValue ("tooltipsOffHintShown", 1));
    ASSERT_TRUE (settings->setValue ("showTooltips", true));

    // A plain file where the folder should be: the reload finds no file, the save cannot write.
    ASSERT_TRUE (settingsFolder().deleteRecursively());
    ASSERT_TRUE (settingsFolder().replaceWithText ("in the way"));

    // Two keys already have values and one is new, so the rollback must both put old values back
    // and remove a key.
    juce::NamedValueSet batch;
    batch.set ("tooltipsOffHintShown", 2);
    batch.set ("showTooltips", false);
    batch.set ("checkForUpdates", false);
    EXPECT_FALSE (settings->setValues (batch));

    EXPECT_EQ (settings->tooltipsOffHintCount(), 1);
    EXPECT_TRUE (settings->getBool ("showTooltips"));
    EXPECT_FALSE (settings->properties()->containsKey ("checkForUpdates"));
    // juce::PropertiesFile saves only while this flag is set; left set, it could write later,
    // after the caller was told that the save failed.
    EXPECT_FALSE (settings->properties()->needsToBeSaved());

    ASSERT_TRUE (settingsFolder().deleteFile());
    EXPECT_TRUE (settings->setValue ("checkForUpdates", false));
    // The file was deleted along with its folder, so this value came back from memory: a save
    // writes the whole set, not just the changed key.
    EXPECT_EQ (stored ("tooltipsOffHintShown"), "1");
    EXPECT_EQ (stored ("checkForUpdates"), "0");
}

TEST_F (SharedSettingsFileTest, AnUnreadableFileIsKeptAsideAndAFreshOneWritten)
{
    const juce::String damaged[] = { "", "<?xml version=\"1.0\"?>\n<PROPERTIES>\n  <VALUE name=\"showTo", "not xml at all" };

    for (const auto& text : damaged)
    {
        settingsFolder().deleteRecursively();
        ASSERT_TRUE (settingsFile().create());
        // create() has already left an empty file for the empty case. A null line ending leaves
        // the line breaks as they are, which the comparison with the copy kept aside relies on.
        ASSERT_TRUE (text.isEmpty() || settingsFile().replaceWithText (text, false, false, nullptr));

        auto settings = SharedSettingsFile::getShared();
        EXPECT_FALSE (settings->reload()) << text;
        EXPECT_TRUE (settings->getBool ("showTooltips"));

        EXPECT_TRUE (settings->setValue ("showTooltips", false)) << text;
        EXPECT_EQ (stored ("showTooltips"), "0");
        EXPECT_TRUE (settings->reload());

        const auto aside = settingsFolder().getChildFile ("MorvaneUI-unreadable.settings");
        ASSERT_TRUE (aside.existsAsFile()) << text;
        EXPECT_EQ (aside.loadFileAsString(), text);
    }
}

// A file nested deep enough to exhaust the parser's stack, or declaring entities, is never
// parsed: readers see the defaults, the file is kept for the user, and writes start afresh.
TEST_F (SharedSettingsFileTest, AHostileFileIsKeptAsideUnparsed)
{
    const auto deep = juce::String ("<?xml version=\"1.0\"?>\n<PROPERTIES>") + juce::String::repeatedString ("<a>", 200000);
    // If the second file were parsed, showTooltips would read as false; the expected true is the
    // default and shows that it was not.
    const juce::String hostile[] = {
        deep,
        "<?xml version=\"1.0\"?>\n<!DOCTYPE PROPERTIES [<!ENTITY e \"x\">]>\n<PROPERTIES><VALUE name=\"showTooltips\" val=\"0\"/></PROPERTIES>",
    };

    for (const auto& text : hostile)
    {
        for (const bool plantedAfterOpening : { false, true })
        {
            settingsFolder().deleteRecursively();
            auto settings = SharedSettingsFile::getShared();

            if (plantedAfterOpening)
            {
                EXPECT_TRUE (settings->getBool ("showTooltips"));
            }

            ASSERT_TRUE (settingsFile().create());
            ASSERT_TRUE (settingsFile().replaceWithText (text, false, false, nullptr));

            EXPECT_TRUE (settings->getBool ("showTooltips"));
            // reload() runs in both passes, but only the pass that read a value beforehand
            // requires it to fail; in the other either result is accepted.
            EXPECT_FALSE (settings->reload() && plantedAfterOpening);
            EXPECT_TRUE (settings->setValue ("showTooltips", false));
            EXPECT_EQ (stored ("showTooltips"), "0");

            const auto aside = settingsFolder().getChildFile ("MorvaneUI-unreadable.settings");
            ASSERT_TRUE (aside.existsAsFile());
            EXPECT_EQ (aside.loadFileAsString(), text);
        }
    }
}

TEST_F (SharedSettingsFileTest, ANewObjectAfterTheLastHolderSeesOtherProcessesWrites)
{
    std::weak_ptr<SharedSettingsFile> first;

    {
        auto a = SharedSettingsFile::getShared();
        auto b = SharedSettingsFile::getShared();
        EXPECT_EQ (a, b);
        // Makes this object find the key absent; if it outlived the block, the last check could
        // still see -1 instead of the tool's 0.
        EXPECT_EQ (a->getInt ("editor.Other.0", -1), -1);
        first = a;
    }

    EXPECT_TRUE (first.expired());

    juce::ChildProcess writer;
    startTool (writer, { "write", "Other", "1" });
    ASSERT_TRUE (writer.waitForProcessToFinish (60000));

    EXPECT_EQ (SharedSettingsFile::getShared()->getInt ("editor.Other.0", -1), 0);
}
} // namespace
