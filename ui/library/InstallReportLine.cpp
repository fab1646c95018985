/*
 * Turns an install report into the two lines of text the Library shows. describeInstall() tests
 * for an error first, then for a report with no packs, and only a report with packs sets succeeded
 * and the pack to switch to.
 */
#include "ui/library/InstallReportLine.h"

namespace tesk::ui::library
{
juce::String shortVersion (const juce::String& version)
{
    auto text = version.trim();
    // The length test keeps the last ".0" of a short number: "2.0.0" becomes "2.0", which at three
    // characters stays.
    while (text.endsWith (".0") && text.length() >= 4)
        text = text.dropLastCharacters (2);
    return text;
}

InstallReportLine describeInstall (const InstallReport& report)
{
    InstallReportLine line;
    if (report.error.isNotEmpty())
    {
        line.headline = "Tesk could not copy the pack.";
        line.detail = report.error;
        return line;
    }
    if (report.packs.empty())
    {
        line.headline = "No Tesk expansion found in that file.";
        line.detail = report.problems.isEmpty() ? juce::String ("Choose the .zip you downloaded from your Morvane account.")
                                                : report.problems[0];
        return line;
    }

    if (report.packs.size() == 1)
    {
        const auto& pack = report.packs.front();
        line.headline = pack.packName + " " + shortVersion (pack.version)
                        + (pack.alreadyInstalled ? " is already installed." : " is installed.");
    }
    else
    {
        juce::StringArray names;
        for (const auto& pack : report.packs)
            names.add (pack.packName);
        line.headline = names.joinIntoString (", ") + " are installed.";
    }

    // Counts the sounds of packs that were already installed too, since the line tells what is in
    // the Library now.
    int sounds = 0;
    for (const auto& pack : report.packs)
        sounds += pack.presetCount;
    line.detail = juce::String (sounds) + (sounds == 1 ? " sound is" : " sounds are") + " in the Library now.";
    line.succeeded = true;
    line.firstPackLabel = report.packs.front().packName;
    return line;
}
} // namespace tesk::ui::library
