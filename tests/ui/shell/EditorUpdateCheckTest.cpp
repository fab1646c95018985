#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "tests/pavra3/LocalHttpServer.h"
#include "tests/support/WaitClock.h"
#include "tests/ui/ArtFixtures.h"
#include "tests/ui/shell/EditorFixture.h"

// The update check as editors start it: opening and closing them while it runs never waits for
// its thread, and its answer reaches the editor as a notice in the header.
namespace
{
using morvane::updates::Checker;
using pavra3::ui::detail::SharedSettingsFile;
using tesk::test::LocalHttpServer;

const std::string kNewer = R"({"version": "1.2.0", "page": "https://morvane.example/tesk/1.2.0"})";

// Holds every check thread before it asks anything, as a busy machine starves a thread of the
// lowest priority. It lets go by itself after a while, so that a fault fails the test, not hangs it;
// the while outlasts ten editors under the sanitizers on a loaded machine, since a thread let go
// early asks before the test has pointed the checker at its server.
class HeldCheckThreads
{
public:
    static constexpr int kLetGoAfterMs = 15000;

    HeldCheckThreads()
    {
        Checker::setWorkerStartHook ([this]
        {
            std::unique_lock<std::mutex> lock (mutex);
            wake.wait_for (lock, std::chrono::milliseconds (kLetGoAfterMs), [this] { return released; });
        });
    }

    ~HeldCheckThreads()
    {
        release();
        Checker::setWorkerStartHook ({});
    }

    void release()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            released = true;
        }
        wake.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable wake;
    bool released = false;
};

class EditorUpdateCheck : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SharedSettingsFile::defaultFile().getParentDirectory().deleteRecursively();
        ::unsetenv ("MORVANE_NO_UPDATE_CHECK");
        tesk::test::keepRequestsOnLoopback();
    }

    void TearDown() override { SharedSettingsFile::defaultFile().getParentDirectory().deleteRecursively(); }

    // Milliseconds the message thread spends waiting (WaitClock) while it opens an editor and
    // closes it again.
    double waitedWhileOpeningAndClosing()
    {
        const tesk::test::WaitClock clock;
        auto editor = std::make_unique<TeskAudioProcessorEditor> (processor);
        editor.reset();
        return clock.waitedMs();
    }

    static bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 20000)
    {
        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
        while (! done() && juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        return done();
    }

    LocalHttpServer server { [] (const std::string&) { return LocalHttpServer::Reply { 200, kNewer }; } };
    TeskAudioProcessor processor;
};

TEST_F (EditorUpdateCheck, OpeningAndClosingTheEditorTenTimesDuringACheckNeverWaitsForItAndTheCheckEnds)
{
    // The first editor of a process reads its fonts and settings from disk; that is not the wait
    // in question.
    {
        const tesk::test::NoUpdateCheck off;
        waitedWhileOpeningAndClosing();
    }

    // A wait for the held check would show at every editor and last until the check ends; on a
    // loaded machine the X server or the disk can still hold one editor back now and then.
    HeldCheckThreads held;
    std::vector<double> waits;
    for (int i = 0; i < 10; ++i)
        waits.push_back (waitedWhileOpeningAndClosing());
    const auto longest = *std::max_element (waits.begin(), waits.end());
    std::nth_element (waits.begin(), waits.begin() + 5, waits.end());
    EXPECT_LT (waits[5], 100.0);
    EXPECT_LT (longest, 1000.0);

    // The check the first editor started is still under way; let it ask the local service.
    const auto checker = Checker::getShared();
    ASSERT_TRUE (checker->isRunning());
    checker->configure ("Tesk", "1.1.7", server.address());
    held.release();
    ASSERT_TRUE (pumpUntil ([&checker] { return ! checker->isRunning(); }));
    EXPECT_EQ (server.requestCount(), 1u);
    EXPECT_EQ (checker->getFailures(), 0);

    // The next editor shows what it found and does not ask again today.
    auto editor = std::make_unique<TeskAudioProcessorEditor> (processor);
    EXPECT_TRUE (editor->getUpdateNotice().isVisible());
    EXPECT_EQ (editor->getUpdateNotice().getButtonText(), "Update 1.2.0");
    EXPECT_FALSE (checker->isRunning());
}

TEST_F (EditorUpdateCheck, AnOpenEditorShowsTheNoticeWhenTheCheckAnswersAndNotAVersionTheUserIgnored)
{
    const tesk::test::ArtScope art (true);
    HeldCheckThreads held;
    auto editor = std::make_unique<TeskAudioProcessorEditor> (processor);
    auto& notice = editor->getUpdateNotice();
    EXPECT_FALSE (notice.isVisible());
    EXPECT_EQ (notice.getParentComponent(), &editor->getFrame().header);

    auto* checker = notice.getChecker();
    ASSERT_NE (checker, nullptr);
    ASSERT_TRUE (checker->isRunning());
    checker->configure ("Tesk", "1.1.7", server.address());
    held.release();

    ASSERT_TRUE (pumpUntil ([&notice] { return notice.isVisible(); }));
    EXPECT_EQ (notice.getButtonText(), "Update 1.2.0");
    EXPECT_FALSE (notice.getBounds().isEmpty());
    EXPECT_TRUE (editor->getFrame().header.getLocalBounds().contains (notice.getBounds()));

    // The header with its notice, for a person to look at, at the base size and the widest.
    for (const int width : { 1280, 1920 })
    {
        editor->setSize (width, width * 860 / 1280);
        const auto& header = editor->getFrame().header;
        EXPECT_TRUE (header.getLocalBounds().contains (notice.getBounds())) << width;
        EXPECT_FALSE (notice.getBounds().intersects (header.library.getBounds())) << width;
        EXPECT_FALSE (notice.getBounds().intersects (header.options.getBounds())) << width;
        tesk::test::writeArtefact (editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f),
                                   "editor-update-notice-" + juce::String (width),
                                   { { "-header", header.getBounds() } });
    }

    // Ignored, it stays hidden in every editor until a newer version turns up.
    ASSERT_TRUE (SharedSettingsFile::getShared()->setValue (checker->settingsKey ("dismissed"), "1.2.0"));
    notice.refresh();
    EXPECT_FALSE (notice.isVisible());
    editor = std::make_unique<TeskAudioProcessorEditor> (processor);
    EXPECT_FALSE (editor->getUpdateNotice().isVisible());
}
} // namespace
