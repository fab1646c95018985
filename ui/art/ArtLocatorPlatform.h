#pragma once

#include <juce_core/juce_core.h>

// What the locator needs from the operating system; one implementation file per platform.
namespace ArtLocator::platform
{
// The executable in the application, the plug-in library inside its bundle in the plug-in.
juce::File moduleFile();

// The paths of the modules loaded into this process, in load order; unreadable names left out.
juce::StringArray loadedModulePaths();

// The product's bundles in the installed plug-in folders, in search order.
juce::Array<juce::File> installedBundles();

// The folder the application is installed in; empty when unknown.
juce::File applicationFolder();
} // namespace ArtLocator::platform
