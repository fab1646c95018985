#include "pavra3/SharedSettingsFile.h"

#include "pavra3/OutsideXml.h"
#include "pavra3/SharedInstance.h"

namespace pavra3::ui::detail
{
namespace
{
const juce::StringRef kEditorPrefix { "editor." };
const juce::StringRef kControllerPrefix { "controller." };

bool isOnMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}

bool needsMessageThread (const juce::NamedValueSet& values)
{
    for (const auto& entry : values)
    {
        const auto key = entry.name.toString();

        if (key.startsWith (kEditorPrefix) || key.startsWith (kControllerPrefix))
            return true;
    }

    return false;
}

// Far above anything the settings hold (a full set of default controller mappings is tens of kB).
constexpr juce::int64 kMaxSettingsFileBytes = 16 * 1024 * 1024;

// JUCE's properties file parses with its recursive parser and no limits, so a file damaged or
// planted to nest deeply would exhaust the stack before we could call it unreadable.
bool isSafeToParse (const juce::File& path)
{
    if (! path.existsAsFile())
        return true;

    if (path.getSize() > kMaxSettingsFileBytes)
        return false;

    return morvane::checkOutsideXml (path.loadFileAsString(), { kMaxSettingsFileBytes }).isEmpty();
}

juce::File keepAside (const juce::File& path)
{
    return path.getParentDirectory().getNonexistentChildFile (path.getFileNameWithoutExtension() + "-unreadable",
                                                              path.getFileExtension(),
                                                              false);
}

class ScopedProcessLock
{
public:
    ScopedProcessLock (juce::InterProcessLock& l, int timeoutMs) : processLock (l), locked (l.enter (timeoutMs)) {}
    ~ScopedProcessLock()
    {
        if (locked)
            processLock.exit();
    }

    bool isLocked() const noexcept { return locked; }

private:
    juce::InterProcessLock& processLock;
    const bool locked;

    JUCE_DECLARE_NON_COPYABLE (ScopedProcessLock)
};
} // namespace

std::shared_ptr<SharedSettingsFile> SharedSettingsFile::getShared()
{
    static morvane::SharedInstance<SharedSettingsFile> shared;
    return shared.get ([] { return std::shared_ptr<SharedSettingsFile> (new SharedSettingsFile()); });
}

SharedSettingsFile::SharedSettingsFile()
{
    const auto options = makeOptions();
    processLock = std::make_unique<juce::InterProcessLock> (processLockNameFor (options.getDefaultFile().getFullPathName()));
    appProperties.setStorageParameters (options);
}

SharedSettingsFile::~SharedSettingsFile() = default;

juce::PropertiesFile::Options SharedSettingsFile::makeOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "MorvaneUI";
    options.filenameSuffix = ".settings";
   #if JUCE_LINUX || JUCE_BSD
    // JUCE puts Linux settings straight under the home folder; ours belong with the rest of the
    // maker's data in the application-data folder.
    options.folderName = ".config/Morvane Audio";
   #else
    options.folderName = "Morvane Audio";
   #endif
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = -1;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

juce::File SharedSettingsFile::defaultFile()
{
    return makeOptions().getDefaultFile();
}

juce::String SharedSettingsFile::processLockNameFor (const juce::String& fullPathName)
{
    const auto hash = static_cast<std::uint64_t> (fullPathName.hashCode64());
    return "MorvaneUI-" + juce::String::toHexString (static_cast<juce::int64> (hash)).toLowerCase();
}

juce::String SharedSettingsFile::editorKey (const juce::String& editorId, const juce::String& field)
{
    return "editor." + editorId + "." + field;
}

juce::PropertiesFile* SharedSettingsFile::properties()
{
    if (auto* file = openedFile.load (std::memory_order_acquire))
        return file;

    const juce::ScopedLock sl (openLock);

    if (const auto path = makeOptions().getDefaultFile(); ! isSafeToParse (path))
        path.moveFileTo (keepAside (path));

    auto* file = appProperties.getUserSettings();
    openedFile.store (file, std::memory_order_release);
    return file;
}

std::unique_ptr<juce::PropertiesFile> SharedSettingsFile::readFromDisk (const juce::File& path, bool moveAsideWhenUnreadable)
{
    // A scratch copy does the reading, so the values readers see stay unlocked meanwhile.
    const auto existed = path.existsAsFile();

    if (isSafeToParse (path))
    {
        // Gone while it was checked: another writer is replacing it, so this write waits its turn.
        if (existed && ! path.existsAsFile())
            return nullptr;

        if (auto scratch = std::make_unique<juce::PropertiesFile> (path, makeOptions()); scratch->isValidFile())
            return scratch;
    }

    if (! moveAsideWhenUnreadable || ! path.existsAsFile())
        return nullptr;

    // A damaged file would refuse every write for good. Keep it for the user under another name
    // and let this write start a fresh file from the values already in memory.
    if (! path.moveFileTo (keepAside (path)))
        return nullptr;

    return std::make_unique<juce::PropertiesFile> (path, makeOptions());
}

void SharedSettingsFile::mergeInto (juce::PropertiesFile& file, juce::PropertiesFile& onDisk)
{
    // As a reload of the file itself does: keys on disk replace ours, keys only in memory stay.
    const auto& read = onDisk.getAllProperties();
    const juce::ScopedLock valuesLock (file.getLock());
    auto& held = file.getAllProperties();

    for (int i = 0; i < read.size(); ++i)
        held.set (read.getAllKeys()[i], read.getAllValues()[i]);
}

bool SharedSettingsFile::reload()
{
    if (! isOnMessageThread())
        return false;

    const juce::ScopedLock sl (lock);
    auto* file = properties();

    if (file == nullptr)
        return false;

    const ScopedProcessLock pl (*processLock, kProcessLockTimeoutMs);

    if (! pl.isLocked())
        return false;

    const auto onDisk = readFromDisk (file->getFile(), false);

    if (onDisk == nullptr)
        return false;

    mergeInto (*file, *onDisk);
    return true;
}

bool SharedSettingsFile::setValues (const juce::NamedValueSet& values)
{
    if (needsMessageThread (values) && ! isOnMessageThread())
        return false;

    const juce::ScopedLock sl (lock);
    auto* file = properties();

    if (file == nullptr)
        return false;

    const ScopedProcessLock pl (*processLock, kProcessLockTimeoutMs);

    if (! pl.isLocked())
        return false;

    const auto pending = readFromDisk (file->getFile(), true);

    if (pending == nullptr)
        return false;

    mergeInto (*file, *pending);

    // The batch goes into the scratch copy, which is saved first: readers see the batch only once
    // it is on disk, and a failed save leaves memory as the reload left it. Only writers change
    // the values and they all hold lock, so nothing can change between the copy and the swap.
    {
        const juce::ScopedLock valuesLock (file->getLock());
        pending->getAllProperties() = file->getAllProperties();
    }

    for (const auto& entry : values)
        pending->setValue (entry.name.toString(), entry.value);

    if (! pending->needsToBeSaved())
        return true;

    const auto saved = pending->save();
    // The copy must not try again on its way out.
    pending->setNeedsToBeSaved (false);

    if (! saved)
        return false;

    const juce::ScopedLock valuesLock (file->getLock());
    file->getAllProperties() = pending->getAllProperties();
    return true;
}

bool SharedSettingsFile::setValue (const juce::String& key, const juce::var& value)
{
    juce::NamedValueSet values;
    values.set (key, value);
    return setValues (values);
}

bool SharedSettingsFile::getBool (const juce::String& key)
{
    auto* file = properties();
    return file == nullptr || file->getBoolValue (key, true);
}

int SharedSettingsFile::getInt (const juce::String& key, int defaultValue)
{
    auto* file = properties();
    return file != nullptr ? file->getIntValue (key, defaultValue) : defaultValue;
}

int SharedSettingsFile::tooltipsOffHintCount()
{
    return getInt ("tooltipsOffHintShown", 0);
}

juce::Rectangle<int> SharedSettingsFile::getEditorSize (const juce::String& editorId, juce::Rectangle<int> defaultSize)
{
    return { getInt (editorKey (editorId, "width"), defaultSize.getWidth()),
             getInt (editorKey (editorId, "height"), defaultSize.getHeight()) };
}
} // namespace pavra3::ui::detail
