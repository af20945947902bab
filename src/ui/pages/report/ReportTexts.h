#pragma once

#include <juce_graphics/juce_graphics.h>

#include "core/render/RenderJob.h"

namespace dunmoor::ui
{

// What the Report page says about a run, decided without a component: the headline, the cue
// list's lines, a cue's details and issues. The page only lays these texts out and colours
// them by their tone.

/** How a text of the page is coloured: by a label tone or by one of the palette's verdicts. */
enum class ReportTone
{
    secondary,
    good,
    warning,
    bad
};

struct ReportHeadline
{
    juce::String text;
    ReportTone tone = ReportTone::secondary;
};

/** The details text shown while no export has finished. */
extern const char* const noReportDetailsText;

/** The one line that says how the run went; "No render yet" without a report. */
ReportHeadline makeReportHeadline (const BatchReport* report);

/** "-inf" at or below -399 dB, otherwise one decimal and " dB" ("-3.0 dB"). */
juce::String formatDecibels (double dB);

/** A linear peak as formatDecibels shows it: 20 x log10, floored at -400; "-inf" for 0 or less. */
juce::String formatLinearPeak (double linear);

/** The cue's length, format, stems, levels (or why it has none) and the reconstruction check
    when it did not judge, one item per line. */
juce::String buildCueDetailsText (const CueReport& cue);

/** The "Error: " lines of the cue, then its "Not read: " lines (each unreadable track with its
    reason): what went wrong with it. */
juce::StringArray listCueFaults (const CueReport& cue);

/** listCueFaults, then the "Warning: " lines of the cue; empty when it has none of them. */
juce::String buildCueIssuesText (const CueReport& cue);

/** The first lines of the text that a block of maxLines lines shows, the last of them saying how
    many more there are when not all fit (one warning per file makes many): the page never hides
    an error or a warning without a word. */
juce::String keepLinesThatFit (const juce::String& lines, int maxLines);

/** The cue's errors and warnings (one a line) as a block of that width and maxLines lines
    (0: no limit) shows them: wrapped, a word wider than the block broken over lines, when every
    line fits. Else, with more issues than lines, one a line, the last line counting those the
    room leaves out; with fewer, each has a line, and the lines left over show issues wrapped
    whole, chosen to leave the fewest lines empty. An issue not wrapped stands on one line, to be
    shortened where it is drawn with its whole text in its tooltip: a name broken over lines of
    which the room showed only the first ran to the block's edge, its end nowhere to be read. */
juce::String fitIssuesToRoom (const juce::String& issues, const juce::Font& font, int width, int maxLines);

/** "Error: " lines of the run's own errors, for a run that failed before any cue. */
juce::String buildRunErrorsText (const BatchReport& report);

/** The cue the list selects when a run arrives: the first that needs attention, else the first;
    -1 when the run has no cue. */
int findCueToSelectOnArrival (const BatchReport& report);

/** The cue list's second line: the files written, then the most serious of a failed null test,
    the errors, the unreadable tracks or the warnings. */
juce::String describeCueListFiles (const CueReport& cue);

} // namespace dunmoor::ui
