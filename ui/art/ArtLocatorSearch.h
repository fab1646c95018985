#pragma once

#include <atomic>

#include "ui/art/ArtLocator.h"

// The locator's steps, each taking the places it searches, so that the once-per-process answer is
// built from the same code that can be run on any folders.
namespace ArtLocator::detail
{
inline constexpr const char* kProductName = "Tesk Synthesizer";
inline constexpr const char* kVersion = "1.1.7";
inline constexpr const char* kArtFolderName = "ui";
inline constexpr const char* kContentsFolderName = "Contents";
inline constexpr const char* kResourcesFolderName = "Resources";
inline constexpr const char* kContractsFileName = "contracts.json";
inline constexpr const char* kVersionFileName = "tesk-art-version.txt";
inline constexpr const char* kArtFileWildcard = "*.png;*.jpg;*.jpeg;*.json;*.ttf";
inline constexpr const char* kLogEnvironmentVariable = "TESK_ART_LOG";

inline constexpr const char* kOriginBesideBinary = "beside the binary";
inline constexpr const char* kOriginLoadedBundle = "a loaded Tesk bundle";
inline constexpr const char* kOriginInstalledBundle = "an installed bundle";

struct SearchPlaces
{
    juce::File module;                 // the module that holds this code; empty when unknown
    juce::StringArray loadedModules;   // paths of the process's modules, in load order
    juce::Array<juce::File> installed; // installed art-folder candidates, in search order
};

// Whether the file loader has already told of a miss and of a refused name.
struct LoadNotices
{
    std::atomic<bool> missLogged { false };
    std::atomic<bool> refusalLogged { false };
};

bool hasContracts (const juce::File& folder);
bool versionMatches (const juce::File& folder);

// The nearest folder above f named for the product with a bundle extension and entered through
// its "Contents" folder; empty when there is none.
juce::File bundleRoot (juce::File f);

juce::File besideBinary (const juce::File& module);
juce::File fromLoadedBundles (const juce::StringArray& modulePaths);

// The installed places of this platform, as art-folder candidates in search order.
juce::Array<juce::File> installedCandidates();

SearchPlaces currentPlaces();
Location findArtFolder (const SearchPlaces& places);

// The final test and the log line of a search's result; the answer has an empty folder unless the
// found folder still holds its contracts.
Location resolve (Location found);

void loadArtFileFrom (juce::MemoryBlock& block, const juce::File& folder, const juce::String& name,
                      LoadNotices& notices);
juce::StringArray listArtFilesIn (const juce::File& folder);

void log (const juce::String& message);
} // namespace ArtLocator::detail
