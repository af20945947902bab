/*
 * Turns batch export and analysis reports into text and rows for the export page: counts of files
 * planned or written, level lines, the cancelled-export summary, one-line status messages, issue
 * blocks per cue, and table rows for cues and gated tracks. File counts follow the preset's export
 * settings and per-stem empty policy. Issue text is built in blocks keyed by cue, so the page can
 * drop the blocks of cues it leaves out. Rows for cues come from the session's cue list and are
 * matched to report entries by key.
 */
#include "BatchSummary.h"

#include <algorithm>
#include <cmath>

#include "core/audio/LevelMeter.h"
#include "core/render/TextReport.h"
#include "ui/pages/report/ReportTexts.h"

namespace dunmoor::ui::BatchSummary
{

namespace
{
    // Only the first two entries of the format list are counted; any further entry never adds to
    // the count.
    constexpr int writtenFormatEntries = 2;

    const Cue* findCue (const std::vector<Cue>& cues, const juce::String& key)
    {
        for (const auto& cue : cues)
            if (cue.key == key)
                return &cue;

        return nullptr;
    }

    // Uses the stem's own plan when the schema still has the stem, otherwise the preset's default
    // empty policy.
    EmptyStemPolicy effectivePolicy (const Preset& preset, const juce::String& stemId)
    {
        for (const auto& stem : preset.schema.stems)
            if (stem.id == stemId)
                return makeStemPlan (stem, preset.exportSettings).emptyPolicy;

        return preset.exportSettings.emptyStemPolicy;
    }

    // A stem id missing from the cue report counts as having no tracks.
    bool stemHasTracks (const CueReport& cue, const juce::String& stemId)
    {
        for (const auto& stem : cue.stems)
            if (stem.id == stemId)
                return ! stem.isEmpty;

        return false;
    }

    bool anyStemHasTracks (const CueReport& cue)
    {
        for (const auto& stem : cue.stems)
            if (! stem.isEmpty)
                return true;

        return false;
    }

    // A mix counts once when at least one of its members has tracks in this cue; the break stops a
    // second member from counting it again.
    int countWrittenAlternativeMixes (const CueReport& cue, const Preset& preset, const std::vector<Cue>& cues)
    {
        if (! preset.exportSettings.fullMix.exportSubmixes)
            return 0;

        const auto* sessionCue = findCue (cues, cue.cueKey);
        int count = 0;

        for (const auto& mix : preset.schema.alternativeMixes)
        {
            // The session cue may change a mix's members; without a matching cue the schema's own
            // member list is used.
            const auto members = sessionCue != nullptr ? sessionCue->getAlternativeMixStems (mix) : mix.stemIds;

            for (const auto& member : members)
            {
                if (stemHasTracks (cue, member))
                {
                    ++count;
                    break;
                }
            }
        }

        return count;
    }

    // Pads to 20 columns so values line up; a longer word is not cut.
    juce::String label (const char* word)
    {
        return juce::String (word).paddedRight (' ', 20);
    }

    int countUnassigned (const BatchReport& report)
    {
        int total = 0;

        for (const auto& cue : report.cues)
            total += cue.unassignedTracks.size();

        return total;
    }

} // namespace

int countWrittenFormats (const ExportSettings& settings)
{
    int count = 0;

    for (size_t i = 0; i < settings.formats.size() && i < (size_t) writtenFormatEntries; ++i)
        if (settings.formats[i].enabled)
            ++count;

    return count;
}

int countExportedStems (const CueReport& cue, const Preset& preset)
{
    int count = 0;

    for (const auto& stem : cue.stems)
        if (! stem.isEmpty || effectivePolicy (preset, stem.id) == EmptyStemPolicy::exportSilence)
            ++count;

    return count;
}

int countPlannedFiles (const CueReport& cue, const Preset& preset, const std::vector<Cue>& cues)
{
    // A cue with no tracks in any stem writes nothing, even silent stems or mixes.
    if (! anyStemHasTracks (cue))
        return 0;

    const auto& settings = preset.exportSettings;
    const auto items = countExportedStems (cue, preset)
                     + (settings.fullMix.exportMix ? 1 : 0)
                     + countWrittenAlternativeMixes (cue, preset, cues);

    // Each item is written once per format: 2 formats, 3 stems, full mix on and 1 alternative mix
    // give 2 × 5 = 10 files.
    return countWrittenFormats (settings) * items;
}

juce::String formatDecibels (double dB)
{
    // Takes -399 dB and below, and NaN, as silence, which covers the -400 floor from
    // peakToDecibels.
    if (dB <= -399.0 || std::isnan (dB))
        return "-inf";

    return juce::String (dB, 2) + " dB";
}

juce::String formatRowLevel (const CueResultRow& row, double dB)
{
    return row.hasLevels ? formatDecibels (dB) : juce::String ("-");
}

double peakToDecibels (double linearPeak)
{
    // Written as a negated comparison so that zero, negative and NaN peaks all give the floor.
    if (! (linearPeak > 0.0))
        return -400.0;

    return std::max (-400.0, gainToDecibels (linearPeak));
}

juce::String formatText (const BatchReport& report, const Preset& preset, const std::vector<Cue>& cues, RunKind kind, bool stillHolds)
{
    const auto& settings = preset.exportSettings;
    const auto formats = countWrittenFormats (settings);

    int stems = 0;
    int files = 0;

    for (const auto& cue : report.cues)
    {
        // Stems are summed only for cues with tracks, matching countPlannedFiles, which writes
        // nothing for such cues.
        if (anyStemHasTracks (cue))
            stems += countExportedStems (cue, preset);

        files += countPlannedFiles (cue, preset, cues);
    }

    juce::StringArray lines;

    // With one cue (or none) the total is set against the schema's stem count; with several, only
    // the sum across cues is meaningful.
    if (report.cues.size() < 2)
    {
        lines.add (label ("Stems to export") + juce::String (stems) + " of " + juce::String ((int) preset.schema.stems.size())
                   + " in the schema");
    }
    else
    {
        lines.add (label ("Cues") + juce::String ((int) report.cues.size()));
        lines.add (label ("Stems to export") + juce::String (stems) + " across all cues");
    }

    const auto formatNote = "  (" + juce::String (formats) + " format(s)"
                          + (settings.fullMix.exportMix ? ", full mix included)" : ")");

    // An export run reports the files the report counts as written; any other run reports the
    // planned count.
    if (kind == RunKind::exportRun)
        lines.add (label ("Files written") + juce::String (report.countFilesWritten()) + formatNote);
    else
        lines.add (label ("Files to write") + juce::String (files) + formatNote);

    if (report.sharedGainApplied)
        lines.add (label ("Shared gain") + formatDecibels (report.sharedGain.gainDb));

    const auto unassigned = countUnassigned (report);

    // The note shows only while the unassigned tracks still block an export and the setting that
    // refuses is on.
    if (stillHolds && settings.requireDecisionOnUnassigned && unassigned > 0)
    {
        lines.add ({});
        lines.add (label ("Note") + juce::String (unassigned)
                   + " track(s) are unassigned. The export will refuse until they are placed, or until "
                     "'refuse to export while tracks are unassigned' is off.");
    }

    if (report.cues.size() == 1)
    {
        const auto& cue = report.cues.front();
        // A zero sample rate gives zero seconds instead of a division by zero.
        const auto seconds = cue.sampleRate > 0.0 ? (double) cue.lengthInFrames / cue.sampleRate : 0.0;

        lines.add ({});

        // When levels were not measured, its explanation replaces the peak and gain lines; the
        // target is still shown.
        if (const auto unmeasured = describeUnmeasuredLevels (cue); unmeasured.isNotEmpty())
        {
            lines.add (label ("Target") + formatDecibels (cue.gain.targetDb));
            lines.add (label ("Mix and gain") + unmeasured);
        }
        else
        {
            lines.add (label ("Mix peak") + formatDecibels (peakToDecibels (cue.mixSamplePeak)));
            lines.add (label ("Mix true peak") + formatDecibels (peakToDecibels (cue.mixTruePeak)));
            lines.add (label ("Target") + formatDecibels (cue.gain.targetDb));
            lines.add (label ("Global gain") + formatDecibels (cue.gain.gainDb)
                       + (cue.gain.heldAtZero ? "   (held at 0 dB: attenuate only)" : ""));
            lines.add (label ("Predicted peak") + formatDecibels (cue.gain.predictedPeakDb));
        }

        lines.add (label ("Unassigned tracks") + juce::String (cue.unassignedTracks.size()));
        lines.add (label ("Length") + formatDuration (seconds) + ", " + juce::String (cue.numChannels) + " ch");
    }

    return lines.joinIntoString ("\n");
}

namespace
{
    /** A cue of a cancelled export is on disk only when it was finished and committed. */
    bool wasDelivered (const CueReport& cue)
    {
        return cue.ok && ! cue.cancelled;
    }

    /** The names after a label, parted by commas, on as many lines as they need. */
    juce::StringArray listUnderLabel (const char* labelText, const juce::StringArray& names)
    {
        // Lines wrap once past 100 characters, the 20-column label included.
        constexpr int lineLength = 100;
        juce::StringArray lines;
        auto line = label (labelText);
        auto lineHasName = false;

        for (int i = 0; i < names.size(); ++i)
        {
            const auto item = names[i] + (i + 1 < names.size() ? "," : "");

            // A line always takes at least one name, so a name longer than the line stands alone
            // instead of looping.
            if (lineHasName && line.length() + 1 + item.length() > lineLength)
            {
                lines.add (line);
                // Continuation lines start with an empty label so names stay in one column.
                line = label ("");
                lineHasName = false;
            }

            line << (lineHasName ? " " : "") << item;
            lineHasName = true;
        }

        // With no names the result is just the label line.
        lines.add (line);
        return lines;
    }
} // namespace

juce::String formatCancelledExport (const BatchReport& report)
{
    juce::StringArray delivered, notWritten;
    int nameWidth = 0;

    // A first pass finds the longest delivered name so the file counts line up.
    for (const auto& cue : report.cues)
        if (wasDelivered (cue))
            nameWidth = std::max (nameWidth, cue.cueName.length());

    for (const auto& cue : report.cues)
    {
        if (! wasDelivered (cue))
        {
            notWritten.add (cue.cueName);
            continue;
        }

        const auto& folder = cue.outputFolder;
        // Folders are shown relative to the output root when inside it, and in full otherwise.
        const auto where = folder == report.outputRoot  ? juce::String ("directly in it")
                         : folder.isAChildOf (report.outputRoot) ? "in " + folder.getRelativePathFrom (report.outputRoot)
                                                                  : "in " + folder.getFullPathName();
        const auto files = (int) cue.files.size();
        delivered.add (cue.cueName.paddedRight (' ', nameWidth) + "   " + juce::String (files) + (files == 1 ? " file " : " files ") + where);
    }

    // Cues never started are listed as not written after the undelivered ones in the report.
    notWritten.addArray (report.cuesNotStarted);
    // The total asked for covers cues reported and cues never started.
    const auto asked = (int) report.cues.size() + report.cuesNotStarted.size();
    juce::StringArray lines;

    if (delivered.isEmpty())
    {
        lines.add (label ("Export cancelled") + "no cue was delivered");
    }
    else
    {
        lines.add (label ("Export cancelled") + juce::String (delivered.size()) + " of " + juce::String (asked)
                   + (asked == 1 ? " cue" : " cues") + " delivered before the cancel, into " + report.outputRoot.getFullPathName());

        for (int i = 0; i < delivered.size(); ++i)
            lines.add ((i == 0 ? label ("Delivered") : label ("")) + delivered[i]);
    }

    if (! notWritten.isEmpty())
        lines.addArray (listUnderLabel ("Not written", notWritten));

    return lines.joinIntoString ("\n");
}

juce::String describeCancelledExport (const BatchReport& report)
{
    const auto delivered = (int) std::count_if (report.cues.begin(), report.cues.end(), wasDelivered);
    const auto asked = (int) report.cues.size() + report.cuesNotStarted.size();

    if (delivered == 0)
        return "Export cancelled: no cue was delivered.";

    return "Export cancelled: " + juce::String (delivered) + " of " + juce::String (asked) + (asked == 1 ? " cue" : " cues")
         + " delivered, the rest not written.";
}

juce::String describeFinishedAnalysis (const BatchReport& report)
{
    if (report.cues.empty())
        return report.errors.isEmpty() ? juce::String ("Analysis finished: there was nothing to analyse.")
                                       : "Analysis failed: " + report.errors[0];

    juce::StringArray parts;
    const auto cues = (int) report.cues.size();

    if (cues > 1)
        parts.add (juce::String (cues) + " cues");

    double lowest = 0.0, highest = 0.0;
    int measured = 0;

    for (const auto& cue : report.cues)
    {
        if (! cue.levelsMeasured)
            continue;

        // The first measured cue sets both ends; later ones widen the range.
        lowest = measured == 0 ? cue.gain.gainDb : std::min (lowest, cue.gain.gainDb);
        highest = measured == 0 ? cue.gain.gainDb : std::max (highest, cue.gain.gainDb);
        ++measured;
    }

    if (report.sharedGainApplied)
        parts.add ("shared gain " + formatDecibels (report.sharedGain.gainDb));
    else if (measured > 0 && formatDecibels (lowest) == formatDecibels (highest))
        parts.add ("gain " + formatDecibels (lowest));
    else if (measured > 0)
        parts.add ("gains " + formatDecibels (lowest).upToLastOccurrenceOf (" dB", false, false) + " to " + formatDecibels (highest));

    // The cues the block under the bar says something of.
    const auto needAttention = (int) std::count_if (report.cues.begin(), report.cues.end(), [] (const CueReport& cue) { return cueNeedsAttention (cue); });

    if (needAttention == 0)
        parts.add ("no cue needs attention");
    else if (cues == 1)
        parts.add ("the cue needs attention (see below)");
    else
        parts.add (juce::String (needAttention) + (needAttention == 1 ? " of them needs" : " of them need") + " attention (see below)");

    return "Analysis finished: " + parts.joinIntoString (", ") + ".";
}

juce::String describeWhatToDo (const CueReport& cue)
{
    // Only a cue with a name is in the cue list, where it can be unticked.
    const auto leaveOut = cue.cueName.isNotEmpty() ? ", or untick '" + cue.cueName + "' in the cue list below to leave the cue out"
                                                   : juce::String();

    // A stem's own errors are the tracks of it that could not be used.
    const auto trackStopped = std::any_of (cue.stems.begin(), cue.stems.end(), [] (const StemReport& stem) { return ! stem.errors.isEmpty(); });

    // Track errors come first, then cue errors, then unread tracks; a cue with none of these gets
    // no advice.
    if (trackStopped)
        return "What to do: replace the track named above with a sound copy (export it again), or remove it on the Import page"
             + leaveOut + ".";

    if (! cue.errors.isEmpty())
        return "What to do: mend what the error names" + leaveOut + ".";

    // Unreadable tracks do not stop the cue, so this advice names no cue to untick.
    if (! cue.unreadableTracks.empty())
        return "What to do: the cue is rendered without the tracks not read; replace them on the Import page to have them in.";

    return {};
}

juce::String buildIssuesText (const BatchReport& report)
{
    // A cancelled run shows no issues; its summary comes from formatCancelledExport.
    if (report.cancelled)
        return {};

    // A run that failed before any cue (it could not start one) has only its own errors.
    if (report.cues.empty())
        return buildRunErrorsText (report);

    return joinIssueBlocks (buildIssueBlocks (report), {});
}

std::vector<CueIssues> buildIssueBlocks (const BatchReport& report)
{
    std::vector<CueIssues> blocks;

    if (report.cancelled)
        return blocks;

    for (const auto& cue : report.cues)
    {
        // Cancelled cues and cues that need no attention get no block.
        if (cue.cancelled || ! cueNeedsAttention (cue))
            continue;

        juce::StringArray lines { getCueDisplayName (cue) };
        lines.addArray (juce::StringArray::fromLines (buildCueIssuesText (cue)));
        lines.add (describeWhatToDo (cue));
        // Drops the empty advice and any blank issue lines so a block has no gaps.
        lines.removeEmptyStrings();
        blocks.push_back ({ cue.cueKey, lines.joinIntoString ("\n") });
    }

    return blocks;
}

juce::String joinIssueBlocks (const std::vector<CueIssues>& blocks, const std::set<juce::String>& leftOut)
{
    juce::StringArray texts;

    // Blocks whose cue key is in leftOut are skipped; the rest are parted by a blank line.
    for (const auto& block : blocks)
        if (leftOut.count (block.cueKey) == 0)
            texts.add (block.text);

    return texts.joinIntoString ("\n\n");
}

juce::String describeRunProblem (const CueReport& cue)
{
    auto lines = listCueFaults (cue);

    // A cue that needs attention but lists no fault still gets a line saying why it stopped.
    if (lines.isEmpty() && cueNeedsAttention (cue))
        lines.add ("Not complete: " + describeWhyCueStopped (cue) + ".");

    return lines.joinIntoString ("\n");
}

std::vector<CueResultRow> buildCueRows (const BatchReport& report, const std::vector<Cue>& cues)
{
    std::vector<CueResultRow> rows;
    rows.reserve (cues.size());

    // One row per session cue, in session order; a cue without a report entry keeps hasResult at
    // its default.
    for (const auto& cue : cues)
    {
        CueResultRow row;
        row.key = cue.key;
        row.name = cue.name;
        row.included = cue.included;
        row.trimSeconds = cue.trimStartSeconds;

        for (const auto& result : report.cues)
        {
            if (result.cueKey != cue.key)
                continue;

            row.hasResult = true;
            row.silenceMeasured = result.leadingSilenceMeasured;
            row.silenceFoundSeconds = result.leadingSilenceSeconds;
            // Guarded like formatText: zero sample rate gives zero seconds.
            row.durationSeconds = result.sampleRate > 0.0 ? (double) result.lengthInFrames / result.sampleRate : 0.0;
            row.hasLevels = describeUnmeasuredLevels (result).isEmpty();
            // The row's peak is the mix true peak, with silence at the -400 floor.
            row.peakDb = peakToDecibels (result.mixTruePeak);
            row.gainDb = result.gain.gainDb;
            row.assignedStems = result.countAssignedStems();
            row.emptyStems = result.countEmptyStems();
            row.runProblem = describeRunProblem (result);
            // Only the first report entry with the cue's key fills the row.
            break;
        }

        rows.push_back (std::move (row));
    }

    return rows;
}

namespace
{
    // Shared by the copying and the moving builders; Report is const in one and not in the other,
    // and takeOverview copies or moves the overview.
    template <typename Report, typename TakeOverview>
    std::vector<GatedTrackRow> makeGatedRows (Report& report, TakeOverview&& takeOverview)
    {
        std::vector<GatedTrackRow> rows;
        size_t count = 0;

        // The total is counted first so the vector is reserved once.
        for (const auto& cue : report.cues)
            count += cue.gatedTracks.size();

        rows.reserve (count);

        for (auto& cue : report.cues)
        {
            for (auto& gated : cue.gatedTracks)
            {
                GatedTrackRow row;
                row.path = juce::File (gated.sourceFile);
                row.cueKey = cue.cueKey;
                // A cue with no name is shown as "Delivery".
                row.cueName = cue.cueName.isNotEmpty() ? cue.cueName : juce::String ("Delivery");
                row.fileName = gated.fileName;
                row.stemName = gated.stemName;
                row.gatedSeconds = gated.gatedSeconds;
                row.durationSeconds = gated.lengthSeconds;
                row.regionCount = gated.regionCount;
                row.wholeFileSilent = gated.wholeFileSilent;
                row.regions = gated.regions;
                row.overview = takeOverview (gated);
                rows.push_back (std::move (row));
            }
        }

        return rows;
    }
} // namespace

std::vector<GatedTrackRow> buildGatedRows (const BatchReport& report)
{
    return makeGatedRows (report, [] (const GatedTrackReport& gated) { return gated.overview; });
}

std::vector<GatedTrackRow> takeGatedRows (BatchReport& report)
{
    // Moves each overview out, so afterwards the report's overviews are in a moved-from state and
    // should not be read; buildGatedRows copies instead.
    return makeGatedRows (report, [] (GatedTrackReport& gated) { return std::move (gated.overview); });
}

} // namespace dunmoor::ui::BatchSummary
