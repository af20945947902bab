/*
 * Turns a cue's or a batch's render results into plain-text reports and a delivery list.
 * formatCueReportLines builds one cue's lines, section by section in a fixed order.
 * formatBatchReportText puts a run summary, run errors and a separator before each cue around
 * those lines. Every line then passes through joinVisibly, so that no control or line-break
 * character from a name or message can start a line of its own. Both reports share the small
 * formatters for levels, digits and times, which keep figures such as -0.00 out.
 * writeBatchReportText writes the batch text atomically and keeps its CR LF line ends.
 */
#include "core/render/TextReport.h"

#include <cmath>

#include "core/audio/LevelMeter.h"
#include "core/files/AtomicFileWriter.h"

namespace dunmoor
{

namespace
{
    // The reports join their lines with CR LF, while formatDeliveryList joins its lines with a
    // bare "\n".
    const char* const crLf = "\r\n";

    // The kind is appended with no separator, so callers pass it with its own leading space, as in
    // " render report".
    juce::String reportHeader (const char* kind)
    {
        return juce::String (reportProductName) + " " + productVersion + kind;
    }

    /** m:ss of the cue's length, truncated to whole seconds. */
    juce::String formatLengthMinutesSeconds (const CueReport& cue)
    {
        // A zero or negative sample rate gives 0 seconds. For example, 9,600,000 frames at 48000
        // Hz is 200 s.
        const auto seconds = cue.sampleRate > 0.0 ? (double) cue.lengthInFrames / cue.sampleRate : 0.0;
        // A non-finite or non-positive length becomes 0, so it prints "0:00". The cast drops the
        // fraction, so 200.9 s is taken as 200.
        const auto whole = seconds > 0.0 && std::isfinite (seconds) ? (int64_t) seconds : (int64_t) 0;
        // For example, 200 s gives 200 / 60 = 3 and 200 % 60 = 20, so the text is "3:20". Seconds
        // under ten get a leading zero, as in "3:05".
        return juce::String (whole / 60) + ":" + juce::String (whole % 60).paddedLeft ('0', 2);
    }

    // Counts the cues for which cueNeedsAttention is false, so this figure plus
    // countCuesNeedingAttention always equals the number of cues.
    int countCuesRendered (const BatchReport& report)
    {
        int count = 0;

        for (const auto& cue : report.cues)
            if (! cueNeedsAttention (cue))
                ++count;

        return count;
    }

    void addAllPrefixed (juce::StringArray& lines, const juce::StringArray& texts, const juce::String& prefix)
    {
        for (const auto& text : texts)
            lines.add (prefix + text);
    }

    bool isLineBreak (juce::juce_wchar c) noexcept
    {
        // These are the characters that showControlCharacters turns into one return symbol each.
        // Because the check runs before the control-picture test, CR and LF never get a control
        // picture.
        return c == '\n' || c == '\r' || c == 0x0b || c == 0x0c || c == 0x85 || c == 0x2028 || c == 0x2029;
    }

    /** The lines joined, each with its control characters shown: the report's lines are always
        the report's own, whatever a name or a message inside them holds. */
    juce::String joinVisibly (const juce::StringArray& lines, const char* lineEnd)
    {
        juce::StringArray shown;

        for (const auto& line : lines)
            shown.add (showControlCharacters (line));

        return shown.joinIntoString (lineEnd);
    }
} // namespace

// Copies the text one character at a time. Each line break becomes the return symbol. Any other
// character below 0x20 becomes the picture at 0x2400 plus its code, so a tab (9) becomes U+2409.
// Characters from 0x80 to 0x9f that are not line breaks become text such as "<U+009B>". Every
// other character is kept as it is.
juce::String showControlCharacters (const juce::String& text)
{
    juce::String shown;
    // This reserves the input's own size only as a starting point. Each replacement is longer than
    // the character it replaces, so the string may still grow.
    shown.preallocateBytes (text.getNumBytesAsUTF8());

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        // Only the pair CR LF is merged into one symbol. A lone CR or LF gives one symbol, and two
        // LFs in a row give two.
        if (isLineBreak (c))
        {
            if (c == '\r' && *p == '\n')
                ++p; // CR LF is one break

            shown << juce::String::charToString (0x23ce); // RETURN SYMBOL
        }
        else if (c < 0x20)
            shown << juce::String::charToString (0x2400 + c); // the control's picture
        else if (c == 0x7f)
            shown << juce::String::charToString (0x2421);
        else if (c >= 0x80 && c < 0xa0)
            shown << "<U+" << juce::String::toHexString ((int) c).toUpperCase().paddedLeft ('0', 4) << ">";
        else
            shown << juce::String::charToString (c);
    }

    return shown;
}

//==============================================================================
juce::String formatTwoDigits (int value)
{
    return juce::String (value).paddedLeft ('0', 2);
}

// For example, -0.04 is cleared and prints as "0.0", while 0.3 prints as "0.3".
juce::String formatOneDecimal (double value)
{
    // A value that rounds to zero prints as 0.0, never -0.0.
    if (std::abs (value) < 0.05)
        value = 0.0;

    return juce::String (value, 1);
}

// Any value at or below -399 dB prints "-inf", whatever decimals is. With 2 decimals the zero band
// is 0.005, so -0.004 prints "0.00" rather than "-0.00".
juce::String formatLevelText (double dB, int decimals)
{
    if (dB <= -399.0)
        return "-inf";

    // Keep "-0.00" out of the report: a value that rounds to zero is zero.
    if (std::abs (dB) < 0.5 * std::pow (10.0, -decimals))
        dB = 0.0;

    return juce::String (dB, decimals);
}

juce::String formatPeakText (double linearPeak, int decimals)
{
    return formatLevelText (gainToDecibels (linearPeak), decimals);
}

// The name "Delivery" stands in for an empty cue name in the batch summary's attention list and in
// the delivery list.
juce::String getCueDisplayName (const CueReport& cue)
{
    return cue.cueName.isEmpty() ? juce::String ("Delivery") : cue.cueName;
}

// Any one of these five conditions is enough. A failed reconstruction check alone marks a cue
// whose render was otherwise ok.
bool cueNeedsAttention (const CueReport& cue)
{
    return ! cue.errors.isEmpty()
        || ! cue.unreadableTracks.empty()
        || cue.cancelled
        || ! cue.ok
        || cue.reconstruction.state == ReconstructionState::failed;
}

// For example, index 10 with file number "09" gives "09 (10)". Index 3 with "03" gives "03",
// because getIntValue reads 3. An empty file number gives "10".
juce::String formatStemNumberText (const StemReport& stem)
{
    const auto place = formatTwoDigits (stem.index);

    if (stem.numberInFileName.isEmpty())
        return place;

    return stem.numberInFileName.getIntValue() == stem.index ? stem.numberInFileName
                                                             : stem.numberInFileName + " (" + place + ")";
}

juce::String describeWhyCueStopped (const CueReport& cue)
{
    // Cancellation is checked first, so a cancelled cue never shows its stoppedAt place.
    return cue.cancelled              ? juce::String ("the render was cancelled")
         : cue.stoppedAt.isNotEmpty() ? "the cue stopped at " + cue.stoppedAt
                                      : juce::String ("the cue did not complete");
}

// Returns an empty string for a cue that succeeded and was not cancelled. The cue report reads
// that emptiness as "delivered" and then shows the stem's peak alone.
juce::String describeStemOutcome (const CueReport& cue, const StemReport& stem)
{
    if (cue.ok && ! cue.cancelled)
        return {};

    const auto why = describeWhyCueStopped (cue);

    // A cue that did not succeed delivers nothing: what it wrote waited out of sight and went.
    if (stem.written)
        return "not delivered: " + why;

    return (stem.measured ? "not written: " : "not measured or written: ") + why;
}

// Gives text only for a PASSED check on a cue that failed or was cancelled. A FAILED or skipped
// check is left to the usual wording.
juce::String describeCheckOfUndeliveredFiles (const CueReport& cue)
{
    // A verdict of PASSED beside "no file was delivered" would read as if the delivery were sound.
    if (cue.reconstruction.state != ReconstructionState::passed || (cue.ok && ! cue.cancelled))
        return {};

    return "ran on files that were not delivered (" + describeWhyCueStopped (cue) + ")";
}

juce::String describeUnmeasuredLevels (const CueReport& cue)
{
    // A report no render filled in (no error, not cancelled) shows its defaults as they are.
    if (cue.levelsMeasured || ! (cue.cancelled || ! cue.errors.isEmpty()))
        return {};

    return "not measured: " + describeWhyCueStopped (cue);
}

juce::String formatReportDateTime (juce::Time time)
{
    // The arguments ask for the date, the time with seconds, and the 12-hour clock.
    return time.toString (true, true, true, false);
}

juce::String formatRenderTimes (juce::Time startedAt, juce::Time finishedAt)
{
    // A default-constructed Time counts as never recorded. In that case the finish time is not
    // looked at.
    if (startedAt == juce::Time())
        return "Render time not recorded";

    // Year and day of year are compared, so a render that runs past midnight shows its full finish
    // date. On the same day only the finish time is shown.
    const bool sameDay = startedAt.getYear() == finishedAt.getYear() && startedAt.getDayOfYear() == finishedAt.getDayOfYear();
    return "Rendered " + formatReportDateTime (startedAt) + " to "
         + (sameDay ? finishedAt.toString (false, true, true, false) : formatReportDateTime (finishedAt));
}

//==============================================================================
int CueReport::countAssignedStems() const
{
    int count = 0;

    for (const auto& stem : stems)
        if (! stem.isEmpty)
            ++count;

    return count;
}

int CueReport::countEmptyStems() const
{
    int count = 0;

    for (const auto& stem : stems)
        if (stem.isEmpty)
            ++count;

    return count;
}

juce::String CueReport::describeAssignedStems() const
{
    const auto count = countAssignedStems();
    // Only a count of exactly 1 takes the singular, so 0 gives "0 stems assigned".
    return juce::String (count) + (count == 1 ? " stem assigned" : " stems assigned");
}

juce::String CueReport::describeEmptyStems() const
{
    const auto count = countEmptyStems();
    return juce::String (count) + (count == 1 ? " empty stem" : " empty stems");
}

// An empty stemId matches nothing, even tracks whose own stemId is empty.
juce::StringArray CueReport::getUnreadableTracksOf (const juce::String& stemId) const
{
    juce::StringArray names;

    for (const auto& track : unreadableTracks)
        if (stemId.isNotEmpty() && track.stemId == stemId)
            names.add (track.fileName);

    return names;
}

int BatchReport::countCuesNeedingAttention() const
{
    int count = 0;

    for (const auto& cue : cues)
        if (cueNeedsAttention (cue))
            ++count;

    return count;
}

int BatchReport::countFilesWritten() const
{
    int count = 0;

    for (const auto& cue : cues)
        count += (int) cue.files.size();

    return count;
}

const CueReport& BatchReport::getFirstCue() const
{
    // For a batch with no cues, this returns a function-local static empty report, so the
    // reference stays valid after the call.
    static const CueReport emptyCue;
    return cues.empty() ? emptyCue : cues.front();
}

//==============================================================================
namespace
{
// Stem names are passed through showControlCharacters before they are padded, so the padding
// counts the width they are shown at. joinVisibly then handles every other line the caller joins.
juce::StringArray formatCueReportLines (const CueReport& cue)
{
    juce::StringArray lines;

    lines.add (reportHeader (" render report"));
    lines.add (formatRenderTimes (cue.startedAt, cue.finishedAt));

    if (cue.cueName.isNotEmpty())
        lines.add ("Cue: " + cue.cueName + (cue.sourceFolder.isNotEmpty() ? "   (" + cue.sourceFolder + ")" : juce::String()));

    if (cue.outputFolder != juce::File())
        lines.add ("Output: " + cue.outputFolder.getFullPathName());

    lines.add ({});
    lines.add ("Project");
    lines.add ("  length        " + formatLengthMinutesSeconds (cue) + " (" + juce::String (cue.lengthInFrames) + " frames)");
    lines.add ("  sample rate   " + formatKilohertzWithOneDecimal (cue.sampleRate));
    lines.add ("  channels      " + juce::String (cue.numChannels));

    lines.add ({});
    lines.add ("Headroom");

    // When levels were never measured, only the target and the reason are shown. The peaks, gain
    // and prediction are left out.
    if (const auto unmeasured = describeUnmeasuredLevels (cue); unmeasured.isNotEmpty())
    {
        // Levels the cue never reached would read as digital silence.
        lines.add ("  target        " + formatLevelText (cue.gain.targetDb, 2) + " dB");
        lines.add ("  " + unmeasured);
    }
    else
    {
        lines.add ("  mix peak      " + formatPeakText (cue.mixSamplePeak, 2) + " dB");
        lines.add ("  mix true peak " + formatPeakText (cue.mixTruePeak, 2) + " dB");
        lines.add ("  target        " + formatLevelText (cue.gain.targetDb, 2) + " dB");
        lines.add ("  global gain   " + formatLevelText (cue.gain.gainDb, 2) + " dB"
                   + (cue.gain.heldAtZero ? "  (attenuate only)" : ""));
        lines.add ("  predicted     " + formatLevelText (cue.gain.predictedPeakDb, 2) + " dB");
        // Both the label and the trailing note depend on remeasured, so a re-measured level is
        // never shown as one only predicted from the gain.
        lines.add (juce::String (cue.remeasured ? "  measured after" : "  after gain   ") + "  "
                   + formatPeakText (cue.afterTruePeak, 2) + " dB true peak"
                   + (cue.remeasured ? "  (re-measured)" : ""));

        if (cue.clipCount > 0)
            lines.add ("  CLIPPING      " + juce::String (cue.clipCount) + " samples at or above full scale");
    }

    lines.add ({});
    lines.add (cue.describeAssignedStems() + ", " + cue.describeEmptyStems());

    bool anyEmptyOrSkipped = false;

    // The number cells are as wide as the widest, so that a renumbered stem's "09 (10)" moves
    // no column.
    int numberWidth = 0;

    // Empty and skipped stems are left out of the width, since they are not listed here. For
    // example, "03" and "09 (10)" give a width of 7.
    for (const auto& stem : cue.stems)
        if (! (stem.isEmpty || stem.skipped))
            numberWidth = juce::jmax (numberWidth, formatStemNumberText (stem).length());

    for (const auto& stem : cue.stems)
    {
        if (stem.isEmpty || stem.skipped)
        {
            anyEmptyOrSkipped = true;
            continue;
        }

        // A stem that was never written has no level after the gain to show.
        const auto outcome = describeStemOutcome (cue, stem);
        juce::String state;

        // The peak is shown when the cue delivered (outcome is empty) or the stem was written. An
        // unwritten stem of a stopped cue shows only its outcome.
        if (outcome.isEmpty() || stem.written)
            state << "peak " << formatLevelText (stem.peakAfterDb, 2).paddedLeft (' ', 8) << " dB"
                  << (stem.isDigitalSilence ? "   digital silence" : "") << (outcome.isEmpty() ? "" : "   ");

        lines.add ("  " + formatStemNumberText (stem).paddedRight (' ', numberWidth) + "  " + showControlCharacters (stem.name).paddedRight (' ', 18)
                   + juce::String (stem.trackCount).paddedLeft (' ', 3) + " track(s)  " + state + outcome);

        addAllPrefixed (lines, stem.errors, "        error: ");
        addAllPrefixed (lines, cue.getUnreadableTracksOf (stem.id), "        could not be read: ");
    }

    // Empty and skipped stems are sorted into two lists. A stem with unreadable tracks goes to
    // notRead, with those file names joined by commas.
    if (anyEmptyOrSkipped)
    {
        // A stem whose tracks could not be read had something assigned: saying it had nothing
        // would hide the lost files.
        juce::StringArray nothingAssigned, notRead;

        for (const auto& stem : cue.stems)
        {
            if (! (stem.isEmpty || stem.skipped))
                continue;

            const auto entry = "  " + formatStemNumberText (stem) + " " + stem.name;
            const auto unreadable = cue.getUnreadableTracksOf (stem.id);

            if (unreadable.isEmpty())
                nothingAssigned.add (entry);
            else
                notRead.add (entry + ": " + unreadable.joinIntoString (", "));
        }

        if (! nothingAssigned.isEmpty())
        {
            lines.add ({});
            lines.add ("Please note - these stems were in the preset and had nothing assigned:");
            lines.addArray (nothingAssigned);
        }

        if (! notRead.isEmpty())
        {
            lines.add ({});
            lines.add ("Please note - the tracks of these stems could not be read, so they have no audio:");
            lines.addArray (notRead);
        }
    }

    lines.add ({});
    lines.add ("Files written (" + juce::String ((int) cue.files.size()) + ")");

    for (const auto& file : cue.files)
        lines.add ("  " + file.file.getFileName() + "   [" + file.settingsDescription + "]");

    if (! cue.unreadableTracks.empty())
    {
        lines.add ({});
        lines.add ("Tracks that could not be read (" + juce::String ((int) cue.unreadableTracks.size()) + ")");

        for (const auto& track : cue.unreadableTracks)
            lines.add ("  " + track.fileName + ": " + track.reason);
    }

    if (! cue.unassignedTracks.isEmpty())
    {
        lines.add ({});
        lines.add ("Unassigned tracks (" + juce::String (cue.unassignedTracks.size()) + ")");
        addAllPrefixed (lines, cue.unassignedTracks, "  ");
    }

    lines.add ({});
    lines.add ("Reconstruction check");
    const auto undelivered = describeCheckOfUndeliveredFiles (cue);

    // The note about undelivered files takes the place of the state's own wording. The switch is
    // only reached when that note is empty.
    if (undelivered.isNotEmpty())
        lines.add ("  " + undelivered + ": " + cue.reconstruction.detail);
    else switch (cue.reconstruction.state)
    {
        case ReconstructionState::passed:  lines.add ("  PASSED  " + cue.reconstruction.detail); break;
        case ReconstructionState::failed:  lines.add ("  FAILED  " + cue.reconstruction.detail); break;
        case ReconstructionState::skipped: lines.add ("  skipped: " + cue.reconstruction.detail); break;
        case ReconstructionState::notRun:
        default:                           lines.add ("  not run"); break;
    }

    if (! cue.warnings.isEmpty())
    {
        lines.add ({});
        lines.add ("Warnings");
        addAllPrefixed (lines, cue.warnings, "  ");
    }

    if (! cue.errors.isEmpty())
    {
        lines.add ({});
        lines.add ("Errors");
        addAllPrefixed (lines, cue.errors, "  ");
    }

    lines.add ({});
    // A cancelled cue reads as cancelled even when ok is still true.
    lines.add (cue.cancelled ? "Render cancelled by the user."
                             : (cue.ok ? "Render completed." : "Render did not complete."));
    lines.add ("Elapsed " + formatOneDecimal (cue.elapsedSeconds) + " s");

    return lines;
}
} // namespace

juce::String formatCueReportText (const CueReport& cue)
{
    return joinVisibly (formatCueReportLines (cue), crLf);
}

juce::String formatBatchReportText (const BatchReport& report)
{
    // With exactly one cue, the batch header, summary and run errors are left out, and the single
    // cue's report is returned as it is.
    if (report.cues.size() == 1)
        return formatCueReportText (report.cues.front());

    juce::StringArray lines;

    lines.add (reportHeader (" batch report"));
    lines.add (formatRenderTimes (report.startedAt, report.finishedAt));

    if (report.outputRoot != juce::File())
        lines.add ("Output root: " + report.outputRoot.getFullPathName());

    lines.add ({});
    lines.add ("Summary");
    // For example, with five cues of which two need attention, this reads "3 of 5".
    lines.add ("  cues rendered   " + juce::String (countCuesRendered (report)) + " of " + juce::String ((int) report.cues.size()));
    lines.add ("  files written   " + juce::String (report.countFilesWritten()));

    if (report.sharedGainApplied)
        lines.add ("  shared gain     " + formatLevelText (report.sharedGain.gainDb, 2) + " dB applied to every cue in this run");

    if (report.countCuesNeedingAttention() > 0)
    {
        juce::StringArray names;

        for (const auto& cue : report.cues)
            if (cueNeedsAttention (cue))
                names.add (getCueDisplayName (cue));

        lines.add ("  NEEDS ATTENTION " + names.joinIntoString (", "));
    }

    lines.add ("  elapsed         " + formatOneDecimal (report.elapsedSeconds) + " s");

    for (const auto& cue : report.cues)
    {
        lines.add ({});
        // A line of 63 "=" characters marks the start of each cue's section.
        lines.add (juce::String::repeatedString ("=", 63));
        lines.addArray (formatCueReportLines (cue));
    }

    if (! report.errors.isEmpty())
    {
        lines.add ({});
        lines.add ("Run errors");
        addAllPrefixed (lines, report.errors, "  ");
    }

    return joinVisibly (lines, crLf);
}

bool writeBatchReportText (const BatchReport& report, const juce::File& target, juce::String& error)
{
    // The report is read on Windows machines in plain editors, so it keeps its CR LF line ends;
    // the writer's default would drop the CRs.
    return writeTextFileAtomically (target, formatBatchReportText (report), error, LineEndings::keepCrLf);
}

// Cues with no files are skipped, and an empty string comes back when no cue wrote any. The totals
// line and a blank line are put in front once all cues are counted, as in "3 files in 1 cue".
juce::String formatDeliveryList (const BatchReport& report)
{
    juce::StringArray blocks;
    int totalFiles = 0;
    int cuesWithFiles = 0;

    for (const auto& cue : report.cues)
    {
        if (cue.files.empty())
            continue;

        int longestName = 0;

        // The width is measured on the shown form of each name, so replaced characters count at
        // their shown length. Adding 3 leaves three spaces after the longest name.
        for (const auto& file : cue.files)
            longestName = juce::jmax (longestName, showControlCharacters (file.file.getFileName()).length());

        juce::StringArray lines;

        // A blank line separates each cue's block from the previous one, but none comes before the
        // first.
        if (cuesWithFiles > 0)
            lines.add ({});

        lines.add (getCueDisplayName (cue));

        for (const auto& file : cue.files)
        {
            // Any kind other than the full mix or an alternative mix is listed as a stem.
            const char* kind = file.kind == WrittenFile::fullMixKind          ? "full mix"
                               : file.kind == WrittenFile::alternativeMixKind ? "alternative mix"
                                                                              : "stem";

            lines.add ("  " + showControlCharacters (file.file.getFileName()).paddedRight (' ', longestName + 3)
                       + juce::String (kind).paddedRight (' ', 18) + file.settingsDescription);
        }

        blocks.addArray (lines);
        totalFiles += (int) cue.files.size();
        ++cuesWithFiles;
    }

    if (blocks.isEmpty())
        return {};

    blocks.insert (0, juce::String (totalFiles) + (totalFiles == 1 ? " file in " : " files in ")
                          + juce::String (cuesWithFiles) + (cuesWithFiles == 1 ? " cue" : " cues"));
    blocks.insert (1, {});

    return joinVisibly (blocks, "\n");
}

} // namespace dunmoor
