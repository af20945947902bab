#pragma once

#include <set>
#include <vector>

#include "ExportResultRows.h"
#include "core/render/RenderJob.h"
#include "core/session/Cue.h"

namespace dunmoor::ui
{

/**
    What the Levels & Export page shows after a run: the fixed-width summary text and the rows
    of the cue list and the cleanup preview. Plain functions of the run's report, the session
    preset as it is now and the session's cues with tracks.
*/
namespace BatchSummary
{
    /** Which run the report comes from: an export reports the files it wrote, an analysis the
        files an export would write. */
    enum class RunKind
    {
        analysis,
        exportRun
    };

    /** Files a render writes for the cue: the first two output formats that are enabled, times
        the stems it writes (with tracks, or empty with an effective policy of exportSilence),
        the full mix and each alternative mix with a member stem that has tracks. A cue
        without any stem that has tracks writes nothing. */
    int countPlannedFiles (const CueReport& cue, const Preset& preset, const std::vector<Cue>& cues);

    /** Stems a render writes for the cue (see countPlannedFiles). */
    int countExportedStems (const CueReport& cue, const Preset& preset);

    /** Enabled entries among the first two output formats: the ones a render writes. */
    int countWrittenFormats (const ExportSettings& settings);

    /** The summary text: labels of exactly 20 characters, lines joined with line feeds. The
        note that the export will refuse unassigned tracks is there only while the run still
        holds. */
    juce::String formatText (const BatchReport& report, const Preset& preset, const std::vector<Cue>& cues, RunKind kind,
                             bool stillHolds = true);

    /** What a cancelled export left on disk, in the summary's label columns: how many of the
        cues it was asked for were delivered before the cancel and into which folder, each
        delivered cue with the number of its files and its folder in there, and the cues not
        written (the one the cancel stopped, one that failed, those never begun). */
    juce::String formatCancelledExport (const BatchReport& report);

    /** The same in one line, for the phase bar. */
    juce::String describeCancelledExport (const BatchReport& report);

    /** What the phase bar says once an analysis has finished, in one line: how many cues, the
        gain it found (the shared one, one cue's, or the range over the cues), then how many
        cues need attention ("see below": the block under the bar says why), else that none
        does. A run that failed before any cue gives its first error. */
    juce::String describeFinishedAnalysis (const BatchReport& report);

    /** Why the cues of the run that went wrong did so, as the Report page says it of a cue (its
        errors with the track and the reason, the tracks not read, its warnings), each cue under
        its name and followed by what to do about it; cues are parted by an empty line. Empty
        when every cue went well or the run was cancelled. */
    juce::String buildIssuesText (const BatchReport& report);

    /** What buildIssuesText says of one cue that went wrong. */
    struct CueIssues
    {
        juce::String cueKey;
        juce::String text;
    };

    /** The cues' parts of buildIssuesText, in run order; none for a cancelled run. */
    std::vector<CueIssues> buildIssueBlocks (const BatchReport& report);

    /** The blocks parted by an empty line, leaving out the cues whose keys are listed. */
    juce::String joinIssueBlocks (const std::vector<CueIssues>& blocks, const std::set<juce::String>& leftOut);

    /** What to do about a cue that went wrong: replace or remove a track that stopped it, or
        leave the cue out; for tracks that were not read, replace them to have them in. */
    juce::String describeWhatToDo (const CueReport& cue);

    /** What the run found wrong with the cue, said as its row's tooltip says it: its errors,
        the tracks not read, or why it stopped; empty when nothing did. Unassigned tracks are
        no fault of the run: what the export makes of them now is the row's plan problem. */
    juce::String describeRunProblem (const CueReport& cue);

    /** One row per cue with tracks, in session order, with the first report of the same key. */
    std::vector<CueResultRow> buildCueRows (const BatchReport& report, const std::vector<Cue>& cues);

    /** One row per gated track of every cue report, in run order. */
    std::vector<GatedTrackRow> buildGatedRows (const BatchReport& report);

    /** The same rows, taking the waveform overviews out of the report instead of copying them
        (a long run holds tens of megabytes of them); the report keeps everything else. */
    std::vector<GatedTrackRow> takeGatedRows (BatchReport& report);

    /** "-inf" at or below -399 dB, else two decimals and " dB". */
    juce::String formatDecibels (double dB);

    /** A level of a cue row (its peak or its gain) as the list shows it: formatDecibels, or "-"
        when the run stopped before the cue's mix was measured. */
    juce::String formatRowLevel (const CueResultRow& row, double dB);

    /** A linear peak in dB (at least -400; a peak not above 0 gives -400). */
    double peakToDecibels (double linearPeak);
} // namespace BatchSummary

} // namespace dunmoor::ui
