#pragma once

#include <juce_core/juce_core.h>

#include "processor/presets/ExpansionInstaller.h"

namespace tesk::ui::library
{
// What the Library says after an install, in place of its list header.
struct InstallReportLine
{
    juce::String headline;
    juce::String detail;
    bool succeeded = false;
    juce::String firstPackLabel; // the pack the list switches to on success
};

InstallReportLine describeInstall (const InstallReport& report);

// "2.1.0" reads 2.1 and "12.0" reads 12; "1.0" stays.
juce::String shortVersion (const juce::String& version);
} // namespace tesk::ui::library
