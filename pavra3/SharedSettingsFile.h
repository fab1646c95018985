#pragma once

#include <atomic>
#include <memory>

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

namespace pavra3::ui::detail
{
// The one settings file that every instance on this computer shares, the application and every
// plug-in in every host alike. One object per process; across processes each write reloads the
// file first under a named lock, so no process overwrites what another has just written.
class SharedSettingsFile
{
public:
    struct TooltipsListener
    {
        virtual ~TooltipsListener() = default;
        virtual void tooltipsChanged (bool enabled) = 0;
    };

    static constexpr int kProcessLockTimeoutMs = 150;

    static std::shared_ptr<SharedSettingsFile> getShared();

    ~SharedSettingsFile();

    // Opens the user and common files on first use. Readers may call getValue on it directly:
    // a write never holds the file's own lock while it waits for another process or the disk.
    juce::PropertiesFile* properties();

    // Message thread only: re-reads the file so that other processes' writes become visible.
    bool reload();

    // Writes a batch in one transaction: everything is saved, or memory returns to the file.
    bool setValues (const juce::NamedValueSet& values);
    bool setValue (const juce::String& key, const juce::var& value);

    bool getBool (const juce::String& key);
    int getInt (const juce::String& key, int defaultValue);
    int tooltipsOffHintCount();
    juce::Rectangle<int> getEditorSize (const juce::String& editorId, juce::Rectangle<int> defaultSize);

    static juce::String editorKey (const juce::String& editorId, const juce::String& field);

    static juce::PropertiesFile::Options makeOptions();
    static juce::File defaultFile();
    static juce::String processLockNameFor (const juce::String& fullPathName);

    juce::ListenerList<TooltipsListener, juce::Array<TooltipsListener*, juce::DummyCriticalSection>> tooltipsListeners;

private:
    SharedSettingsFile();

    static std::unique_ptr<juce::PropertiesFile> readFromDisk (const juce::File& path, bool moveAsideWhenUnreadable);
    static void mergeInto (juce::PropertiesFile& file, juce::PropertiesFile& onDisk);

    // Held by reloads and writes through the inter-process wait and the disk work; readers never
    // take it, so a write of the update checker cannot stall the message thread.
    juce::CriticalSection lock;
    // Only for opening the files on first use.
    juce::CriticalSection openLock;
    std::atomic<juce::PropertiesFile*> openedFile { nullptr };
    juce::ApplicationProperties appProperties;
    std::unique_ptr<juce::InterProcessLock> processLock;

    JUCE_DECLARE_NON_COPYABLE (SharedSettingsFile)
};
} // namespace pavra3::ui::detail
