/*
 * Tests for the text and rows that BatchSummary builds from batch reports: the summary block, the
 * one-line outcome of a finished analysis, the per-cue issues text, the cancelled-export block,
 * the file and stem counts, and the rows of the cue and gated-track lists. Each test builds a
 * Preset with makeSummaryPreset, fills CueReports with makeCueReport so their stems match that
 * preset's schema, and sets Cues with makeCue. It then compares BatchSummary's output with exact
 * strings or values. The expected strings fix column widths, number formats and line order, so a
 * change to any of these in BatchSummary shows up here as a text mismatch.
 */
#include <gtest/gtest.h>

#include "ui/pages/export/BatchSummary.h"
#include "ui/pages/export/CueListModel.h"

namespace dunmoor::ui
{
namespace
{
    /** A preset of three stems with known ids, one 24-bit WAV, the full mix on. */
    Preset makeSummaryPreset()
    {
        // The three stems get ids "id-Drums", "id-Bass" and "id-Keys". The alternative mixes and
        // mix overrides in FilesCountAsTheRenderWrites refer to stems by these ids.
        Preset preset;

        for (auto name : { "Drums", "Bass", "Keys" })
        {
            Stem stem;
            stem.id = juce::String ("id-") + name;
            stem.displayName = name;
            (void) preset.schema.addStem (stem);
        }

        // A single default OutputFormat, so each planned file counts once. The "1 format(s)" text
        // in the expected summaries comes from this.
        preset.exportSettings.formats = { OutputFormat() };
        // Off by default, so the summary shows no note about unassigned tracks unless a test
        // switches it on.
        preset.exportSettings.requireDecisionOnUnassigned = false;
        return preset;
    }

    /** A cue report whose stems are the preset's, the listed ones with tracks. */
    CueReport makeCueReport (const Preset& preset, const juce::String& key, juce::StringArray withTracks)
    {
        // The levels below are consistent with one another: a peak of 0.5 is about -6.02 dB, and
        // adding 3.02 dB of gain gives the predicted -3.00 dB, which equals the target.
        CueReport cue;
        cue.ok = true;
        cue.cueKey = key;
        cue.cueName = "Cue " + key;
        cue.sampleRate = 48000.0;
        // 65 seconds plus half a second at 48 kHz, so the summary's length reads "1:05.5".
        cue.lengthInFrames = 48000 * 65 + 24000;
        cue.numChannels = 2;
        cue.levelsMeasured = true;
        cue.leadingSilenceMeasured = true;
        cue.mixSamplePeak = 0.5;
        cue.mixTruePeak = 0.5;
        cue.gain.targetDb = -3.0;
        cue.gain.gainDb = 3.02;
        cue.gain.predictedPeakDb = -3.0;

        for (const auto& stem : preset.schema.stems)
        {
            StemReport s;
            s.id = stem.id;
            s.name = stem.displayName;
            // A stem is empty unless its display name is in withTracks, and the stem has exactly
            // one track when it is not empty. So the withTracks list decides both the "N of 3"
            // stem count and which stems count toward the files.
            s.isEmpty = ! withTracks.contains (stem.displayName);
            s.trackCount = s.isEmpty ? 0 : 1;
            cue.stems.push_back (s);
        }

        return cue;
    }

    // A session cue with the same key and name as makeCueReport gives, so rows can be matched to
    // reports by key.
    Cue makeCue (const juce::String& key)
    {
        Cue cue;
        cue.key = key;
        cue.name = "Cue " + key;
        return cue;
    }

    using BatchSummary::RunKind;
} // namespace

TEST (BatchSummary, OneCueShowsItsLevels)
{
    const auto preset = makeSummaryPreset();
    BatchReport report;
    report.cues.push_back (makeCueReport (preset, "a", { "Drums", "Bass" }));

    // With two stems that have tracks plus the full mix, one format gives 3 files. The peak of 0.5
    // is written as -6.02 dB, and 65.5 seconds as "1:05.5" next to the 2 channels.
    EXPECT_EQ (BatchSummary::formatText (report, preset, { makeCue ("a") }, RunKind::analysis),
               "Stems to export     2 of 3 in the schema\n"
               "Files to write      3  (1 format(s), full mix included)\n"
               "\n"
               "Mix peak            -6.02 dB\n"
               "Mix true peak       -6.02 dB\n"
               "Target              -3.00 dB\n"
               "Global gain         3.02 dB\n"
               "Predicted peak      -3.00 dB\n"
               "Unassigned tracks   0\n"
               "Length              1:05.5, 2 ch");
}

TEST (BatchSummary, NoCueAndSeveralCues)
{
    auto preset = makeSummaryPreset();
    // With no cue reports, nothing is counted, and the level lines and the blank line before them
    // are left out.
    BatchReport empty;
    EXPECT_EQ (BatchSummary::formatText (empty, preset, {}, RunKind::analysis),
               "Stems to export     0 of 3 in the schema\n"
               "Files to write      0  (1 format(s), full mix included)");

    // Three cues after an export with one shared gain; the unassigned note needs the rule on.
    preset.exportSettings.requireDecisionOnUnassigned = true;
    // With several cues the summary gives a cue count and a total over all cues, and it drops the
    // per-cue level lines. Each cue has only Drums, so the three cues give "3 across all cues".
    BatchReport report;
    report.sharedGainApplied = true;
    report.sharedGain.gainDb = -1.5;

    for (auto key : { "a", "b", "c" })
        report.cues.push_back (makeCueReport (preset, key, { "Drums" }));

    // The unassigned note adds up tracks across all cues. Here the two on cue b give "2 track(s)".
    report.cues[1].unassignedTracks = { "x.wav", "y.wav" };
    // After an export the summary counts the entries in each cue's files list rather than the
    // planned count. Only cue a has any, so it reads "Files written 2".
    report.cues[0].files.resize (2);

    EXPECT_EQ (BatchSummary::formatText (report, preset, {}, RunKind::exportRun),
               "Cues                3\n"
               "Stems to export     3 across all cues\n"
               "Files written       2  (1 format(s), full mix included)\n"
               "Shared gain         -1.50 dB\n"
               "\n"
               "Note                2 track(s) are unassigned. The export will refuse until they are placed, "
               "or until 'refuse to export while tracks are unassigned' is off.");
}

// After "Analyse levels" the bar's line said only "Last render finished.": it says what the
// analysis found, in one line, and points at the block below for the cues that need attention.
TEST (BatchSummary, AFinishedAnalysisSaysWhatItFound)
{
    const auto preset = makeSummaryPreset();

    // Builds a report with one cue per gain. The keys are "1", "2" and so on, taken from how many
    // cues are already in the report.
    const auto cues = [&] (std::initializer_list<double> gains)
    {
        BatchReport report;

        for (auto gain : gains)
        {
            report.cues.push_back (makeCueReport (preset, juce::String ((int) report.cues.size() + 1), { "Drums" }));
            report.cues.back().gain.gainDb = gain;
        }

        return report;
    };

    auto one = cues ({ 3.02 });
    // Several unshared gains are given as a range from the lowest to the highest, so -4.10 comes
    // before 0.25 whatever the order of the cues.
    auto range = cues ({ -1.5, 0.25, -4.1 });
    auto shared = cues ({ -1.5, 0.25 });
    // A shared gain replaces the range: the line shows -4.10 dB even though the cues carry -1.5
    // and 0.25.
    shared.sharedGainApplied = true;
    shared.sharedGain.gainDb = -4.1;
    // When the only cue needs attention, the line says "the cue" rather than giving a count and a
    // gain.
    auto oneWrong = cues ({ 2.0 });
    oneWrong.cues[0].errors.add ("Strings.wav: the samples are not finite numbers.");
    oneWrong.cues[0].ok = false;
    oneWrong.cues[0].levelsMeasured = false;
    auto someWrong = cues ({ -2.0, 1.0, 0.5 });
    // A default-constructed entry in unreadableTracks is enough to count the cue as needing
    // attention, while its gain still shows in the range.
    someWrong.cues[1].unreadableTracks.push_back ({});
    // An error on the report itself, with no cues, turns the line into "Analysis failed:" followed
    // by that error.
    auto failed = cues ({});
    failed.errors.add ("There is nothing to render.");

    const std::pair<const BatchReport*, const char*> cases[] {
        { &one, "Analysis finished: gain 3.02 dB, no cue needs attention." },
        { &range, "Analysis finished: 3 cues, gains -4.10 to 0.25 dB, no cue needs attention." },
        { &shared, "Analysis finished: 2 cues, shared gain -4.10 dB, no cue needs attention." },
        { &oneWrong, "Analysis finished: the cue needs attention (see below)." },
        { &someWrong, "Analysis finished: 3 cues, gains -2.00 to 1.00 dB, 1 of them needs attention (see below)." },
        { &failed, "Analysis failed: There is nothing to render." },
    };

    for (const auto& [report, expected] : cases)
        EXPECT_EQ (BatchSummary::describeFinishedAnalysis (*report), expected);
}

TEST (BatchSummary, SilentMixAndHeldGain)
{
    const auto preset = makeSummaryPreset();
    BatchReport report;
    auto cue = makeCueReport (preset, "a", { "Keys" });
    // A silent mix gives peaks of 0. The summary writes "-inf" for them instead of a number.
    cue.mixSamplePeak = 0.0;
    cue.mixTruePeak = 0.0;
    cue.gain.gainDb = 0.0;
    cue.gain.heldAtZero = true;
    // A predicted peak of -400 dB is written as "-inf" as well.
    cue.gain.predictedPeakDb = -400.0;
    report.cues.push_back (cue);

    const auto lines = juce::StringArray::fromLines (BatchSummary::formatText (report, preset, {}, RunKind::analysis));
    EXPECT_EQ (lines[3], "Mix peak            -inf");
    EXPECT_EQ (lines[4], "Mix true peak       -inf");
    EXPECT_EQ (lines[6], "Global gain         0.00 dB   (held at 0 dB: attenuate only)");
    EXPECT_EQ (lines[7], "Predicted peak      -inf");
}

// A cue that stopped before its mix was measured showed -inf peaks and a gain of 0.00 dB, as if
// its mix were silent.
TEST (BatchSummary, ACueStoppedBeforeItsMixWasMeasuredShowsNoLevels)
{
    const auto preset = makeSummaryPreset();
    auto stopped = makeCueReport (preset, "a", { "Drums", "Bass" });
    stopped.ok = false;
    stopped.levelsMeasured = false;
    stopped.leadingSilenceMeasured = false;
    // With levelsMeasured false, the peak and gain lines are replaced by one "not measured" line
    // that names stoppedAt. The Target line still shows -1.00 dB from the cleared gain.
    stopped.mixSamplePeak = stopped.mixTruePeak = 0.0;
    stopped.gain = {};
    stopped.gain.targetDb = -1.0;
    stopped.stoppedAt = "Bass";
    stopped.errors.add ("Bass: bass.wav: The file is truncated.");

    BatchReport report;
    report.cues.push_back (stopped);
    EXPECT_EQ (BatchSummary::formatText (report, preset, {}, RunKind::exportRun),
               "Stems to export     2 of 3 in the schema\n"
               "Files written       0  (1 format(s), full mix included)\n"
               "\n"
               "Target              -1.00 dB\n"
               "Mix and gain        not measured: the cue stopped at Bass\n"
               "Unassigned tracks   0\n"
               "Length              1:05.5, 2 ch");

    // In the cue list its Peak and Gain cells are empty, beside a cue that has its levels.
    report.cues.push_back (makeCueReport (preset, "b", { "Drums" }));
    // Rows come in the order of the Cue list passed in, so row 0 is the stopped cue a.
    const auto rows = BatchSummary::buildCueRows (report, { makeCue ("a"), makeCue ("b") });
    ASSERT_EQ (rows.size(), 2u);
    EXPECT_FALSE (rows[0].hasLevels);
    EXPECT_FALSE (rows[0].silenceMeasured);    // stopped before its mix was summed: no silence was looked for
    EXPECT_TRUE (rows[1].silenceMeasured);
    // A row without levels shows "-" for both level cells, whatever peakDb and gainDb hold.
    EXPECT_EQ (BatchSummary::formatRowLevel (rows[0], rows[0].peakDb), "-");
    EXPECT_EQ (BatchSummary::formatRowLevel (rows[0], rows[0].gainDb), "-");
    EXPECT_TRUE (rows[1].hasLevels);
    // Cue b keeps makeCueReport's 0.5 peak and 3.02 dB gain, so it shows -6.02 dB and 3.02 dB.
    EXPECT_EQ (BatchSummary::formatRowLevel (rows[1], rows[1].peakDb), "-6.02 dB");
    EXPECT_EQ (BatchSummary::formatRowLevel (rows[1], rows[1].gainDb), "3.02 dB");
}

// An analysis that stopped on a bad track said only where it stopped: the page now says which
// track, why, and what to do, as the Report page says it of a render.
TEST (BatchSummary, CuesThatWentWrongSayWhyAndWhatToDo)
{
    const auto preset = makeSummaryPreset();

    auto badTrack = makeCueReport (preset, "a", { "Drums", "Bass" });
    badTrack.ok = false;
    badTrack.levelsMeasured = false;
    badTrack.stoppedAt = "Bass";
    // The stem's error is repeated on the cue with a "Bass: " prefix. The issues text prints only
    // the cue-level error line, so the stem appears once.
    badTrack.stems[1].errors.add ("bass.wav: The file \"bass.wav\" contains samples that are not finite numbers (NaN or infinity), "
                                  "the first at frame 48000 of channel 1.");
    badTrack.errors.add ("Bass: " + badTrack.stems[1].errors[0]);
    badTrack.warnings.add ("Stem 'Keys' is empty.");

    auto otherError = makeCueReport (preset, "b", { "Drums" });
    otherError.ok = false;
    otherError.errors.add ("There is not enough memory to render this cue.");

    auto notRead = makeCueReport (preset, "c", { "Drums" });
    notRead.unreadableTracks.push_back ({ "broken.wav", "The file is empty.", {} });

    // A copy of otherError with its name cleared. It is given the heading "Delivery", and its
    // advice leaves out the untick step, because there is no name to untick.
    auto nameless = otherError;
    nameless.cueName = {};

    // An error on the run itself is printed without a cue heading. It is the only text, as the run
    // has no cues.
    BatchReport failedRun;
    failedRun.errors.add ("The render could not start.");

    struct Case
    {
        const char* name;
        std::vector<CueReport> cues;
        BatchReport run;
        const char* text;
    };

    const Case cases[] {
        { "a track stopped the cue", { badTrack, makeCueReport (preset, "ok", { "Drums" }) }, {},
          "Cue a\n"
          "Error: Bass: bass.wav: The file \"bass.wav\" contains samples that are not finite numbers (NaN or infinity), the first at "
          "frame 48000 of channel 1.\n"
          "Warning: Stem 'Keys' is empty.\n"
          "What to do: replace the track named above with a sound copy (export it again), or remove it on the Import page, or untick "
          "'Cue a' in the cue list below to leave the cue out." },
        { "two cues, each with its own advice", { otherError, notRead }, {},
          "Cue b\n"
          "Error: There is not enough memory to render this cue.\n"
          "What to do: mend what the error names, or untick 'Cue b' in the cue list below to leave the cue out.\n"
          "\n"
          "Cue c\n"
          "Not read: broken.wav: The file is empty.\n"
          "What to do: the cue is rendered without the tracks not read; replace them on the Import page to have them in." },
        { "a cue without a name cannot be unticked", { nameless }, {},
          "Delivery\n"
          "Error: There is not enough memory to render this cue.\n"
          "What to do: mend what the error names." },
        { "every cue went well", { makeCueReport (preset, "ok", { "Drums" }) }, {}, "" },
        { "a run that failed before any cue", {}, failedRun, "Error: The render could not start." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The case's BatchReport is copied and its cues replaced, so each case starts from its own
        // run-level errors.
        auto report = c.run;
        report.cues = c.cues;
        // Cues with nothing to report are left out, and the blocks for the others are separated by
        // a blank line. When every cue went well the text is empty.
        EXPECT_EQ (BatchSummary::buildIssuesText (report), c.text);
    }
}

// The count used to take every enabled format, ignore the stems' own empty policies and the
// alternative mixes: it now counts what the render writes.
TEST (BatchSummary, FilesCountAsTheRenderWrites)
{
    struct Case
    {
        const char* name;
        std::function<void (Preset&, std::vector<Cue>&)> change;
        int stems;
        int files;
    };

    const std::vector<Case> cases {
        { "two stems with tracks and the full mix", [] (Preset&, std::vector<Cue>&) {}, 2, 3 },
        { "three formats enabled: the render writes two",
          [] (Preset& p, std::vector<Cue>&) { p.exportSettings.formats = { OutputFormat(), OutputFormat(), OutputFormat() }; }, 2, 6 },
        { "second format disabled",
          [] (Preset& p, std::vector<Cue>&)
          {
              // With the second of two formats disabled, only one format counts: 2 stems plus the
              // full mix give 3 files.
              p.exportSettings.formats = { OutputFormat(), OutputFormat() };
              p.exportSettings.formats[1].enabled = false;
          },
          2, 3 },
        { "empty stems exported as silence",
          [] (Preset& p, std::vector<Cue>&) { p.exportSettings.emptyStemPolicy = EmptyStemPolicy::exportSilence; }, 3, 4 },
        { "a stem's own policy beats the preset's",
          [] (Preset& p, std::vector<Cue>&)
          {
              // Keys has no tracks, but its own exportSilence policy makes it count as a stem.
              // That gives 3 stems plus the mix, or 4 files, even though the preset's policy is
              // unchanged.
              p.schema.stems[2].hasEmptyPolicy = true;
              p.schema.stems[2].emptyPolicy = EmptyStemPolicy::exportSilence;
          },
          3, 4 },
        { "no full mix", [] (Preset& p, std::vector<Cue>&) { p.exportSettings.fullMix.exportMix = false; }, 2, 2 },
        { "alternative mixes with and without a member that has tracks",
          [] (Preset& p, std::vector<Cue>&)
          {
              // m1's member Drums has tracks, so it adds a file. m2's member Keys is empty, so it
              // adds none. The count is 2 stems, the mix and m1, or 4.
              p.schema.alternativeMixes.push_back ({ "m1", "No Keys", "NK", { "id-Drums" } });
              p.schema.alternativeMixes.push_back ({ "m2", "Keys only", "KO", { "id-Keys" } });
          },
          2, 4 },
        { "alternative mixes switched off",
          [] (Preset& p, std::vector<Cue>&)
          {
              p.schema.alternativeMixes.push_back ({ "m1", "No Keys", "NK", { "id-Drums" } });
              // With exportSubmixes off, m1 adds no file even though Drums has tracks, so the
              // count stays at 3.
              p.exportSettings.fullMix.exportSubmixes = false;
          },
          2, 3 },
        { "the cue's own members of a mix",
          [] (Preset& p, std::vector<Cue>& cues)
          {
              p.schema.alternativeMixes.push_back ({ "m2", "Keys only", "KO", { "id-Keys" } });
              // Cue a's override changes m2's members to Bass, which has tracks. m2 then adds a
              // file even though the schema lists only the empty Keys.
              cues[0].mixOverrides["m2"] = { "id-Bass" };
          },
          2, 4 },
    };

    for (const auto& c : cases)
    {
        // Each case starts from a fresh preset and cue list, so the changes made by one case do
        // not carry over to the next.
        auto preset = makeSummaryPreset();
        std::vector<Cue> cues { makeCue ("a") };
        c.change (preset, cues);

        // The report is built after the change, so a stem added or changed by a case is reflected
        // in its stem reports.
        const auto cue = makeCueReport (preset, "a", { "Drums", "Bass" });
        EXPECT_EQ (BatchSummary::countExportedStems (cue, preset), c.stems) << c.name;
        EXPECT_EQ (BatchSummary::countPlannedFiles (cue, preset, cues), c.files) << c.name;
    }

    // A cue without any track writes nothing at all.
    const auto preset = makeSummaryPreset();
    // With every stem empty, even the full mix is not counted: the planned total is 0, not 1.
    EXPECT_EQ (BatchSummary::countPlannedFiles (makeCueReport (preset, "a", {}), preset, {}), 0);
}

// A failed export used to show the files it had planned; it shows what was written.
TEST (BatchSummary, FailedExportShowsFilesWritten)
{
    const auto preset = makeSummaryPreset();
    BatchReport report;
    auto cue = makeCueReport (preset, "a", { "Drums", "Bass", "Keys" });
    cue.ok = false;
    cue.errors.add ("Writing failed part-way through; the disk may be full.");
    // The cue failed part-way, so the line shows the single entry in its files list rather than
    // the four files planned for three stems and the mix.
    cue.files.resize (1);
    report.cues.push_back (cue);

    const auto lines = juce::StringArray::fromLines (BatchSummary::formatText (report, preset, {}, RunKind::exportRun));
    EXPECT_EQ (lines[1], "Files written       1  (1 format(s), full mix included)");
}

// With "Refuse to export while tracks are unassigned" off, a cue with unassigned tracks was marked
// red with nothing on the page saying why: the run marks a row only for what its tooltip says.
// (Whether the export refuses the unassigned tracks is said by what stops the cue now.)
// A cancelled export with many cues left to do is told whole: no name of a cue not written is
// cut off at the end of a line too long for the block, and a cue written straight into the
// output folder says so.
TEST (BatchSummary, ACancelledExportNamesEveryCueItDidNotWrite)
{
    const auto preset = makeSummaryPreset();
    // The delivered cue's outputFolder equals the output root. That is why its line reads
    // "directly in it" rather than naming a subfolder.
    const juce::File root ("/tmp/delivery");
    BatchReport report;
    report.cancelled = true;
    report.outputRoot = root;

    auto delivered = makeCueReport (preset, "1", { "Drums" });
    delivered.outputFolder = root;
    delivered.files.resize (2);
    report.cues.push_back (delivered);

    auto stopped = makeCueReport (preset, "2", { "Drums" });
    stopped.ok = false;
    stopped.cancelled = true;
    report.cues.push_back (stopped);

    // 38 cues not started plus the 2 reports make the 40 in "1 of 40". Only the cue that is ok is
    // counted as delivered.
    for (int i = 3; i <= 40; ++i)
        report.cuesNotStarted.add ("Reel 4 Cue " + juce::String (i));

    const auto lines = juce::StringArray::fromLines (BatchSummary::formatCancelledExport (report));
    EXPECT_EQ (lines[0], "Export cancelled    1 of 40 cues delivered before the cancel, into /tmp/delivery");
    EXPECT_EQ (lines[1], "Delivered           Cue 1   2 files directly in it");
    // The cancelled cue 2 comes first among those not written, ahead of the cues that never
    // started.
    EXPECT_TRUE (lines[2].startsWith ("Not written         Cue 2, Reel 4 Cue 3, ")) << lines[2];

    const auto listed = lines.joinIntoString (" ");

    // The lines are joined with spaces, so a name split across two lines would not be found. A
    // comma follows every name except the last.
    for (int i = 3; i <= 40; ++i)
        EXPECT_TRUE (listed.contains ("Reel 4 Cue " + juce::String (i) + (i < 40 ? "," : ""))) << i;

    for (int i = 2; i < lines.size(); ++i)
    {
        EXPECT_LE (lines[i].length(), 100) << lines[i];
        // Each continuation line is indented by 20 spaces, the width of the label column, and
        // begins with a whole cue name.
        EXPECT_TRUE (i == 2 || lines[i].startsWith (juce::String::repeatedString (" ", 20) + "Reel")) << lines[i];
    }

    EXPECT_EQ (BatchSummary::describeCancelledExport (report), "Export cancelled: 1 of 40 cues delivered, the rest not written.");
}

TEST (BatchSummary, ARunMarksARowOnlyForAReasonItsTooltipStates)
{
    const auto preset = makeSummaryPreset();

    // Unassigned tracks alone give no mark. A failed check, an unread track and a stop without an
    // error each give a mark whose text says why.
    auto unassigned = makeCueReport (preset, "a", { "Drums" });
    unassigned.unassignedTracks = { "Glockenspiel.wav" };
    auto failed = makeCueReport (preset, "a", { "Drums" });
    failed.ok = false;
    failed.errors.add ("Reconstruction check failed: 0.5 dB apart.");
    auto notRead = makeCueReport (preset, "a", { "Drums" });
    notRead.unreadableTracks.push_back ({ "broken.wav", "The file is empty.", {} });
    auto stopped = makeCueReport (preset, "a", { "Drums" });
    stopped.ok = false;
    // With no error text, stoppedAt alone gives the "Not complete" mark.
    stopped.stoppedAt = "Bass";

    struct Case
    {
        const char* name;
        CueReport cue;
        const char* marks;
    };

    const Case cases[] {
        { "unassigned tracks", unassigned, "" },
        { "a failed check", failed, "Error: Reconstruction check failed: 0.5 dB apart." },
        { "a track not read", notRead, "Not read: broken.wav: The file is empty." },
        { "stopped without an error", stopped, "Not complete: the cue stopped at Bass." },
        { "all went well", makeCueReport (preset, "a", { "Drums" }), "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BatchReport report;
        report.cues.push_back (c.cue);
        const auto rows = BatchSummary::buildCueRows (report, { makeCue ("a") });
        ASSERT_EQ (rows.size(), 1u);
        // showsProblem is true exactly when describeRowMarks returns some text.
        EXPECT_EQ (rows[0].showsProblem(), juce::String (c.marks).isNotEmpty());
        EXPECT_EQ (CueListModel::describeRowMarks (rows[0]), c.marks);
    }
}

TEST (BatchSummary, RowsFollowTheSessionCues)
{
    const auto preset = makeSummaryPreset();
    BatchReport report;
    auto first = makeCueReport (preset, "a", { "Drums" });
    first.leadingSilenceSeconds = 0.5;
    first.unassignedTracks = { "x.wav" };

    // The same gated track is added to two cues, so buildGatedRows gives one row for each.
    GatedTrackReport gated;
    gated.sourceFile = "/audio/a/kick.wav";
    gated.fileName = "kick.wav";
    gated.lengthSeconds = 65.5;
    gated.regionCount = 2;
    first.gatedTracks.push_back (gated);
    report.cues.push_back (first);

    auto nameless = makeCueReport (preset, "b", { "Bass" });
    nameless.cueName = {};
    nameless.gatedTracks.push_back (gated);
    report.cues.push_back (nameless);

    // Cue c has no report: its row has no result, but it still carries the included flag and trim
    // taken from the session Cue.
    auto unticked = makeCue ("c");
    unticked.included = false;
    unticked.trimStartSeconds = 0.25;

    // The session order b, c, a decides the row order, not the order of the reports in the batch.
    const auto rows = BatchSummary::buildCueRows (report, { makeCue ("b"), unticked, makeCue ("a") });
    ASSERT_EQ (rows.size(), 3u);
    EXPECT_EQ (rows[0].key, "b");
    EXPECT_TRUE (rows[0].hasResult);
    EXPECT_FALSE (rows[0].showsProblem());
    EXPECT_FALSE (rows[1].hasResult);
    EXPECT_FALSE (rows[1].included);
    EXPECT_EQ (rows[1].trimSeconds, 0.25);
    EXPECT_FALSE (rows[2].showsProblem());    // an unassigned track is the plan's matter, not the run's
    EXPECT_EQ (rows[2].silenceFoundSeconds, 0.5);
    // makeCueReport's 0.5 peak gives 20·log10(0.5), about -6.0206 dB. The duration is 48000·65 +
    // 24000 frames at 48 kHz, which is 65.5 seconds.
    EXPECT_NEAR (rows[2].peakDb, -6.0206, 1e-3);
    EXPECT_NEAR (rows[2].durationSeconds, 65.5, 1e-9);
    // Only Drums has a track in cue a, so one stem is assigned and the other two are empty.
    EXPECT_EQ (rows[2].assignedStems, 1);
    EXPECT_EQ (rows[2].emptyStems, 2);

    const auto gatedRows = BatchSummary::buildGatedRows (report);
    ASSERT_EQ (gatedRows.size(), 2u);
    EXPECT_EQ (gatedRows[0].cueName, "Cue a");
    // The nameless cue's gated row takes the name "Delivery", as it does in the issues text. Its
    // path comes from sourceFile, not from fileName.
    EXPECT_EQ (gatedRows[1].cueName, "Delivery");
    EXPECT_EQ (gatedRows[1].path, juce::File ("/audio/a/kick.wav"));
    EXPECT_EQ (gatedRows[1].durationSeconds, 65.5);
}

} // namespace dunmoor::ui
