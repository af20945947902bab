/*
 * Builds every text the Report page shows from a BatchReport or CueReport: the run's headline and
 * its tone, a cue's details, its list of issues and the second line of the cue list. Each function
 * reads the report and returns a string, so no call depends on another having run first.
 * buildCueIssuesText extends listCueFaults, and formatLinearPeak goes through formatDecibels.
 * fitIssuesToRoom wraps the issue text to a block. When the text is too tall it either cuts it
 * with keepLinesThatFit or uses chooseIssuesShownWhole to pick which issues get their wrapped
 * lines.
 */
#include "ReportTexts.h"

#include <algorithm>
#include <vector>

#include "core/audio/LevelMeter.h"
#include "core/model/Types.h"
#include "core/render/TextReport.h"
#include "ui/look/ShortenedText.h"

namespace dunmoor::ui
{

const char* const noReportDetailsText = "Run an export on the previous page and the delivery will be listed here, with every file it wrote and a player to check them.";

ReportHeadline makeReportHeadline (const BatchReport* report)
{
    // The checks run from worst to best, so the first case that matches sets the tone and a failed
    // run never reaches the cue counts.
    if (report == nullptr)
        return { "No render yet", ReportTone::secondary };

    if (! report->allOk)
        return { "Run failed", ReportTone::bad };

    const auto cueCount = (int) report->cues.size();
    const auto needAttention = report->countCuesNeedingAttention();

    // For example, 2 of 5 cues needing attention gives "2 of 5 cue(s) need attention" in the bad
    // tone, whatever the file count.
    if (needAttention > 0)
        return { juce::String (needAttention) + " of " + juce::String (cueCount) + " cue(s) need attention", ReportTone::bad };

    const auto files = report->countFilesWritten();

    if (cueCount > 1)
        return { juce::String (cueCount) + " cues delivered, " + juce::String (files) + " files", ReportTone::good };

    // Only a run of one cue reaches this point. Any warning on that cue lowers the tone from good
    // to warning.
    const auto& cue = report->getFirstCue();
    juce::String text = "Rendered " + juce::String (files) + " file(s)";

    if (cue.reconstruction.state == ReconstructionState::passed)
        text << "  -  stems reconstruct the mix";

    return { text, cue.warnings.isEmpty() ? ReportTone::good : ReportTone::warning };
}

juce::String formatDecibels (double dB)
{
    // The -399 threshold sits just above the -400 floor that formatLinearPeak uses, so a floored
    // level prints "-inf" instead of a number.
    return dB <= -399.0 ? juce::String ("-inf") : formatLevelText (dB, 1) + " dB";
}

juce::String formatLinearPeak (double linear)
{
    // A peak of 0.5 gives 20 x log10 (0.5) ≈ -6.02 dB. A peak of 0, a negative peak, or one
    // quieter than -400 dB lands on -400 and so prints "-inf".
    return formatDecibels (linear > 0.0 ? juce::jmax (-400.0, 20.0 * std::log10 (linear)) : -400.0);
}

juce::String buildCueDetailsText (const CueReport& cue)
{
    juce::StringArray lines;
    // A sample rate of zero or less gives a length of 0 s instead of a division by zero. For
    // example, 480000 frames at 48000 Hz give 10 s.
    const auto seconds = cue.sampleRate > 0.0 ? (double) cue.lengthInFrames / cue.sampleRate : 0.0;

    lines.add ("Length " + formatDuration (seconds));
    lines.add (formatKilohertz (cue.sampleRate) + " " + describeChannelLayout (cue.numChannels));
    lines.add (cue.describeAssignedStems() + " - " + cue.describeEmptyStems());
    lines.add ({});

    // When any level could not be measured, that explanation replaces the peak, gain and
    // after-gain lines together.
    if (const auto unmeasured = describeUnmeasuredLevels (cue); unmeasured.isNotEmpty())
    {
        lines.add ("Mix and gain " + unmeasured);
    }
    else
    {
        if (cue.peakMode == PeakMode::truePeak)
            lines.add ("True peak " + formatLinearPeak (cue.mixTruePeak));
        else
            lines.add ("Mix peak " + formatLinearPeak (cue.mixSamplePeak));

        lines.add ("Global gain " + formatDecibels (cue.gain.gainDb) + (cue.gain.heldAtZero ? "  (attenuate only)" : ""));
        // The after-gain line always reads the true peak, whichever peak mode chose the mix line
        // above.
        lines.add ("After gain " + formatLinearPeak (cue.afterTruePeak));
    }

    if (cue.leadingSilenceSeconds > 0.0)
        lines.add ("Leading silence " + juce::String (cue.leadingSilenceSeconds, 2) + " s");

    // A passed or failed check says nothing here: a failure is among the errors.
    if (cue.reconstruction.state == ReconstructionState::notRun)
        lines.addArray ({ {}, "Reconstruction not run" });
    else if (cue.reconstruction.state == ReconstructionState::skipped)
        lines.addArray ({ {}, "Reconstruction check skipped" });

    return lines.joinIntoString ("\n");
}

juce::StringArray listCueFaults (const CueReport& cue)
{
    juce::StringArray lines;

    // Errors come before unreadable tracks, so the most serious lines lead and are the last to be
    // cut by keepLinesThatFit.
    for (const auto& error : cue.errors)
        lines.add ("Error: " + error);

    for (const auto& track : cue.unreadableTracks)
        lines.add ("Not read: " + track.fileName + ": " + track.reason);

    return lines;
}

juce::String buildCueIssuesText (const CueReport& cue)
{
    auto lines = listCueFaults (cue);

    for (const auto& warning : cue.warnings)
        lines.add ("Warning: " + warning);

    return lines.joinIntoString ("\n");
}

juce::String keepLinesThatFit (const juce::String& lines, int maxLines)
{
    auto kept = juce::StringArray::fromLines (lines);

    // A limit below 1 counts as 1 for this test, so a single line is always returned whole.
    if (kept.size() <= std::max (1, maxLines))
        return lines;

    // One line is kept back for the summary. For example, 10 lines with maxLines 4 keep 3 and add
    // "And 7 more lines…", which makes 4 lines. A limit of 0 or less leaves only the summary.
    const auto shown = std::max (0, maxLines - 1);
    const auto more = kept.size() - shown;
    kept.removeRange (shown, more);
    kept.add ("And " + juce::String (more) + " more lines: Save HTML or Save text to see them all.");
    return kept.joinIntoString ("\n");
}

namespace
{
    /** Which issues the spare lines show whole, each taking the lines it needs beyond its one
        (extra): those that leave the fewest lines empty, then the most of them, then the first. */
    std::vector<bool> chooseIssuesShownWhole (const std::vector<int>& extra, int spare)
    {
        const auto n = extra.size();

        // most[i][s]: the most of the first i issues that take exactly s spare lines; -1: none.
        std::vector<std::vector<int>> most (n + 1, std::vector<int> ((size_t) spare + 1, -1));
        // At the start only the empty choice is reachable, and it takes 0 lines.
        most[0][0] = 0;

        for (size_t i = 0; i < n; ++i)
        {
            for (int s = 0; s <= spare; ++s)
            {
                // Issue i is either left out, so the count for s carries over, or taken for one
                // more issue when s can hold its extra lines.
                most[i + 1][(size_t) s] = most[i][(size_t) s];

                if (s >= extra[i] && most[i][(size_t) (s - extra[i])] >= 0)
                    most[i + 1][(size_t) s] = std::max (most[i + 1][(size_t) s], most[i][(size_t) (s - extra[i])] + 1);
            }
        }

        // most[n][0] is never below 0, because leaving every issue out carries the starting 0
        // along, so the search below always stops.
        auto used = spare;

        while (most[n][(size_t) used] < 0)
            --used;

        // Back from the last issue, one is left out wherever that loses nothing: the first stay.
        std::vector<bool> whole (n, false);

        for (auto i = n; i > 0; --i)
        {
            // Equal counts mean issue i-1 is not needed for this total. An issue with 0 extra
            // lines always raises the count, so it is always marked whole.
            if (most[i][(size_t) used] == most[i - 1][(size_t) used])
                continue;

            whole[i - 1] = true;
            used -= extra[i - 1];
        }

        return whole;
    }
} // namespace

juce::String fitIssuesToRoom (const juce::String& issues, const juce::Font& font, int width, int maxLines)
{
    const auto wrapped = wrapToWidth (issues, font, width);

    if (maxLines <= 0 || juce::StringArray::fromLines (wrapped).size() <= maxLines)
        return wrapped;

    const auto lines = juce::StringArray::fromLines (issues);

    // With at least as many issues as lines, each issue keeps one unwrapped line, or the block is
    // cut with a summary line.
    if (lines.size() >= maxLines)
        return keepLinesThatFit (issues, maxLines);

    // Each issue has a line, and the lines left over show issues whole, as many lines as can be
    // filled: three or four warnings, each shortened to one line, left half the block empty. An
    // issue is wrapped whole or stands on one line, its whole text in the tooltip there.
    std::vector<juce::StringArray> wrappedIssues;
    std::vector<int> extra;

    for (const auto& line : lines)
    {
        wrappedIssues.push_back (juce::StringArray::fromLines (wrapToWidth (line, font, width)));
        extra.push_back (wrappedIssues.back().size() - 1);
    }

    // Spare is at least 1 here. For example, maxLines 6 with issues wrapping to 3, 2 and 4 lines
    // gives extra {2, 1, 3} and spare 3. The first two issues are shown whole and the third on one
    // line, 6 lines in all.
    const auto whole = chooseIssuesShownWhole (extra, maxLines - lines.size());
    juce::StringArray shown;

    for (size_t i = 0; i < wrappedIssues.size(); ++i)
    {
        // An issue that was not chosen keeps its unwrapped text on a single line.
        if (whole[i])
            shown.addArray (wrappedIssues[i]);
        else
            shown.add (lines[(int) i]);
    }

    return shown.joinIntoString ("\n");
}

juce::String buildRunErrorsText (const BatchReport& report)
{
    juce::StringArray lines;

    for (const auto& error : report.errors)
        lines.add ("Error: " + error);

    return lines.joinIntoString ("\n");
}

int findCueToSelectOnArrival (const BatchReport& report)
{
    for (size_t i = 0; i < report.cues.size(); ++i)
        if (cueNeedsAttention (report.cues[i]))
            return (int) i;

    // When no cue needs attention the first cue is chosen, and -1 selects nothing in an empty run.
    return report.cues.empty() ? -1 : 0;
}

juce::String describeCueListFiles (const CueReport& cue)
{
    juce::String text = juce::String ((int) cue.files.size()) + " file(s)";

    // Only the first matching condition adds a note. For example, 4 files with 2 warnings and
    // nothing worse read "4 file(s)   2 warning(s)".
    if (cue.reconstruction.state == ReconstructionState::failed)
        text << "   null test failed";
    else if (! cue.errors.isEmpty())
        text << "   " << cue.errors.size() << " error(s)";
    else if (! cue.unreadableTracks.empty())
        text << "   " << (int) cue.unreadableTracks.size() << " track(s) not read";
    else if (! cue.warnings.isEmpty())
        text << "   " << cue.warnings.size() << " warning(s)";

    return text;
}

} // namespace dunmoor::ui
