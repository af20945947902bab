/*
 * Golden and spot tests for the plain-text cue and batch reports, the delivery list, the level,
 * peak, stem-number and render-time texts, the report counters, saving to disk, and how control
 * characters in names are shown. Expected reports are built as CR LF joined lines by crLfLines.
 * Both sides are compared only after maskDates swaps the time line under each report heading for
 * "<date>", after first checking that line's layout, so the clock never changes a result.
 * makeSampleCue and makeFailedCue come from the report fixtures; makeTwoCueReport puts them
 * together for the batch tests.
 */
#include <regex>

#include <gtest/gtest.h>

#include "TestFolder.h"
#include "core/render/HtmlReport.h"
#include "core/render/TextReport.h"
#include "render/ReportFixtures.h"

using namespace dunmoor;
using namespace dunmoor::testing;

namespace
{
    /** Replaces the line of the render's times under every report header with "<date>", after
        checking that it has the 12-hour layout (or says that no time was recorded). Splits at CR LF only, so a lone LF shows up as a
        mismatch against the expected lines. */
    juce::String maskDates (const juce::String& text)
    {
        // regex_match must cover the whole line: a start time, then an end time that carries its
        // own day, month and year only when given, or the fixed text for a render with no recorded
        // times.
        static const std::regex dateLine (R"(Rendered \d{1,2} [A-Z][a-z]{2} \d{4} \d{1,2}:\d{2}:\d{2}(am|pm) to )"
                                          R"((\d{1,2} [A-Z][a-z]{2} \d{4} )?\d{1,2}:\d{2}:\d{2}(am|pm)|Render time not recorded)");

        juce::StringArray lines;

        // indexOf returns -1 once no CR LF is left, so the last piece runs to the end of the text.
        // Splitting and joining on the same separator gives the text back unchanged except for the
        // masked lines, and a trailing CR LF survives as an empty last piece.
        for (int start = 0;;)
        {
            const auto end = text.indexOf (start, "\r\n");
            lines.add (text.substring (start, end < 0 ? text.length() : end));

            if (end < 0)
                break;

            // Skips both characters of the separator; a lone LF stays inside a piece and then
            // fails the comparison.
            start = end + 2;
        }

        // Starts at 1 because the time line sits under a heading. A batch has several headings,
        // one per cue report plus its own, and each masks its next line; a heading on the last
        // line masks nothing.
        for (int i = 1; i < lines.size(); ++i)
        {
            // Matches the render and batch headings alike, since only the prefix with the version
            // and the " report" ending are checked.
            if (lines[i - 1].startsWith ("Brackenfold " + juce::String (productVersion) + " ") && lines[i - 1].endsWith (" report"))
            {
                EXPECT_TRUE (std::regex_match (lines[i].toStdString(), dateLine)) << lines[i];
                lines.set (i, "<date>");
            }
        }

        // Rejoins with the same separator the text was split on, so only the masked lines differ
        // from the input.
        return lines.joinIntoString ("\r\n");
    }

    /** The first line of a report of this kind ("render", "batch"), with the product's version. */
    std::string reportHeading (const char* kind)
    {
        // Built the same way as the heading the report writes, so a new version number needs no
        // change to the golden texts.
        return std::string ("Brackenfold ") + productVersion + " " + kind + " report";
    }

    // Joins without a trailing line end, matching reports, which never end in a line break.
    juce::String crLfLines (std::initializer_list<const char*> lines)
    {
        juce::StringArray array;

        for (auto* line : lines)
            array.add (juce::String::fromUTF8 (line));

        return array.joinIntoString ("\r\n");
    }

    // The full cue report for makeSampleCue: section order, column padding and number formats. The
    // stem named "Brass and Low Woodwinds" is longer than its column and keeps one space before
    // the count, and a peak of -398.99 dB is still printed as a number.
    const juce::String sampleCueText = crLfLines ({
        reportHeading ("render").c_str(),
        "<date>",
        "Cue: 1m01 Arrival   (/in/1m01)",
        "Output: /out/1m01",
        "",
        "Project",
        "  length        3:05 (8880000 frames)",
        "  sample rate   48.0 kHz",
        "  channels      2",
        "",
        "Headroom",
        "  mix peak      -6.02 dB",
        "  mix true peak -12.04 dB",
        "  target        -1.00 dB",
        "  global gain   0.00 dB  (attenuate only)",
        "  predicted     -6.02 dB",
        "  measured after  0.00 dB true peak  (re-measured)",
        "  CLIPPING      3 samples at or above full scale",
        "",
        "3 stems assigned, 2 empty stems",
        "  01  Strings             4 track(s)  peak    -3.50 dB",
        "  02  Brass and Low Woodwinds 12 track(s)  peak     -inf dB   digital silence",
        "  03  Percussion          2 track(s)  peak  -398.99 dB",
        "        error: could not read kick.wav",
        "",
        "Please note - these stems were in the preset and had nothing assigned:",
        "  04 Choir",
        "  10 FX",
        "",
        "Files written (3)",
        "  Arrival_STR.wav   [WAV 24 bit 48 kHz]",
        "  Arrival_MIX.wav   [WAV 24 bit 48 kHz]",
        "  Arrival_ALT1.flac   [FLAC 16 bit 44.1 kHz]",
        "",
        "Unassigned tracks (1)",
        "  click track.wav",
        "",
        "Reconstruction check",
        "  PASSED  residual -141.20 dB within -120.00 dB",
        "",
        "Warnings",
        "  1 track resampled from 44.1 kHz",
        "",
        "Render completed.",
        "Elapsed 2.3 s",
    });

    // A cue that failed before its mix was measured: no levels but the target, the length 0:00,
    // no cue or output line.
    const juce::String failedCueText = crLfLines ({
        reportHeading ("render").c_str(),
        "<date>",
        "",
        "Project",
        "  length        0:00 (0 frames)",
        "  sample rate   0.0 kHz",
        "  channels      0",
        "",
        "Headroom",
        "  target        -3.00 dB",
        "  not measured: the cue did not complete",
        "",
        "0 stems assigned, 0 empty stems",
        "",
        "Files written (0)",
        "",
        "Reconstruction check",
        "  not run",
        "",
        "Errors",
        "  Disk full",
        "",
        "Render did not complete.",
        "Elapsed 0.0 s",
    });

    // Traced into the batch golden: 12.27 s prints as "12.3 s", a gain of -2.5 prints as "-2.50
    // dB", and only the sample cue counts, giving "1 of 2" cues and 3 files. The run error goes
    // last, under "Run errors".
    BatchReport makeTwoCueReport()
    {
        BatchReport report;
        report.cues = { makeSampleCue(), makeFailedCue() };
        report.outputRoot = juce::File ("/out");
        report.sharedGainApplied = true;
        report.sharedGain.gainDb = -2.5;
        report.elapsedSeconds = 12.27;
        report.errors.add ("Output folder was busy");
        return report;
    }
} // namespace

// Checks the exact text of a finished cue and of a cue that failed early; the report ends on its
// last line with no line break.
TEST (TextReport, CueReportGolden)
{
    const auto text = formatCueReportText (makeSampleCue());
    EXPECT_EQ (maskDates (text), sampleCueText);
    EXPECT_FALSE (text.endsWith ("\n"));

    EXPECT_EQ (maskDates (formatCueReportText (makeFailedCue())), failedCueText);
}

// A batch of two opens with its own heading and summary, then each cue's full report after a rule
// line. The failed cue has no name and is listed as "Delivery" under needing attention.
TEST (TextReport, BatchReportGolden)
{
    const auto expected = crLfLines ({
        reportHeading ("batch").c_str(),
        "<date>",
        "Output root: /out",
        "",
        "Summary",
        "  cues rendered   1 of 2",
        "  files written   3",
        "  shared gain     -2.50 dB applied to every cue in this run",
        "  NEEDS ATTENTION Delivery",
        "  elapsed         12.3 s",
        "",
        "===============================================================",
    }) + "\r\n" + sampleCueText + "\r\n"
       + crLfLines ({ "", "===============================================================" }) + "\r\n" + failedCueText + "\r\n"
       + crLfLines ({ "", "Run errors", "  Output folder was busy" });

    const auto text = formatBatchReportText (makeTwoCueReport());
    EXPECT_EQ (maskDates (text), expected);
    EXPECT_FALSE (text.endsWith ("\n"));
}

// A batch holding one cue prints exactly that cue's report, with no batch heading, summary or
// shared gain line, even though sharedGainApplied is set.
TEST (TextReport, BatchOfOneCueIsThatCuesReport)
{
    BatchReport report;
    report.cues = { makeSampleCue() };
    report.sharedGainApplied = true;

    EXPECT_EQ (maskDates (formatBatchReportText (report)), sampleCueText);
}

// With no cues and an empty output root, the summary keeps only the counts and the elapsed time:
// no output root, shared gain, attention line or rule.
TEST (TextReport, EmptyBatch)
{
    const auto expected = crLfLines ({
        reportHeading ("batch").c_str(),
        "<date>",
        "",
        "Summary",
        "  cues rendered   0 of 0",
        "  files written   0",
        "  elapsed         0.0 s",
    });

    EXPECT_EQ (maskDates (formatBatchReportText (BatchReport())), expected);
}

TEST (TextReport, FinalLineFollowsCancelledThenOk)
{
    auto cue = makeSampleCue();
    cue.cancelled = true;   // ok stays set: cancelled still wins
    // The final lines: cancellation is reported ahead of success, followed directly by the elapsed
    // time.
    EXPECT_TRUE (formatCueReportText (cue).contains ("\r\nRender cancelled by the user.\r\nElapsed 2.3 s"));

    // A failed reconstruction check makes the cue need attention even though it is ok.
    cue = makeSampleCue();
    // A failed reconstruction check keeps ok set, yet the cue counts as not rendered ("1 of 2")
    // and is named in the attention line by number and name.
    cue.reconstruction.state = ReconstructionState::failed;
    cue.reconstruction.detail = "residual -60.00 dB";
    BatchReport report;
    report.cues = { cue, makeSampleCue() };
    // Gives the second cue its own name, so the attention line can only be matching the first.
    report.cues[1].cueName = "1m02";

    const auto text = formatBatchReportText (report);
    EXPECT_TRUE (text.contains ("\r\n  cues rendered   1 of 2\r\n"));
    EXPECT_TRUE (text.contains ("\r\n  NEEDS ATTENTION 1m01 Arrival\r\n"));
    EXPECT_TRUE (text.contains ("\r\n  FAILED  residual -60.00 dB\r\n"));
    EXPECT_FALSE (text.contains ("shared gain"));
}

TEST (TextReport, LevelText)
{
    // Levels at or below -399 dB print as "-inf", and -398.99 dB still prints as a number. A small
    // negative value rounds to "0.00" with no minus sign.
    const struct { double dB; const char* text; } cases[] = {
        { -400.0, "-inf" }, { -399.0, "-inf" }, { -398.99, "-398.99" }, { -0.53, "-0.53" },
        { -0.001, "0.00" }, { 0.0, "0.00" }, { 3.14159, "3.14" }, { -1e9, "-inf" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (formatLevelText (c.dB, 2), c.text) << c.dB;

    // formatPeakText takes a linear amplitude: zero and negative values give "-inf", 1.0 gives 0
    // dB, and 0.5 gives 20·log10(0.5) = -6.0206, shown as "-6.02".
    EXPECT_EQ (formatPeakText (0.0, 2), "-inf");
    EXPECT_EQ (formatPeakText (-1.0, 2), "-inf");
    EXPECT_EQ (formatPeakText (1.0, 2), "0.00");
    EXPECT_EQ (formatPeakText (0.5, 2), "-6.02");
}

TEST (TextReport, StemNumberAndRenderTimeTexts)
{
    // The number a stem's files carry comes first; its place in the preset only when it differs.
    const struct { int index; const char* inFileName; const char* text; } numbers[] = {
        { 10, "09", "09 (10)" }, { 3, "03", "03" }, { 2, "002", "002" }, { 12, "1", "1 (12)" }, { 4, "", "04" },
    };

    // The file number comes first, with the preset place in parentheses only when they differ as
    // numbers: 2 against "002" prints "002", 12 against "1" prints "1 (12)". An empty file number
    // falls back to the place padded to two digits.
    for (const auto& c : numbers)
    {
        StemReport stem;
        stem.index = c.index;
        stem.numberInFileName = c.inFileName;
        EXPECT_EQ (formatStemNumberText (stem), c.text) << c.index;
    }

    // The end time repeats the calendar day only when the render crosses midnight; default times
    // give the not-recorded text.
    const juce::Time start (2026, 2, 4, 21, 15, 7);
    EXPECT_EQ (formatRenderTimes (start, start + juce::RelativeTime::minutes (3)), "Rendered 4 Mar 2026 9:15:07pm to 9:18:07pm");
    EXPECT_EQ (formatRenderTimes (start, start + juce::RelativeTime::hours (3)), "Rendered 4 Mar 2026 9:15:07pm to 5 Mar 2026 12:15:07am");
    EXPECT_EQ (formatRenderTimes ({}, {}), "Render time not recorded");
}

// A renumbered stem's "09 (10)" beside "01" moved names and track counts five characters to the
// right in the middle of the table.
TEST (TextReport, StemTableColumnsHoldWhenNumbersDifferInWidth)
{
    // The number column widens to the longest entry, "09 (10)", and pads the shorter numbers, so
    // names and counts stay in line.
    auto cue = makeSampleCue();
    cue.stems[0].numberInFileName = "01";
    cue.stems[1].name = "Bass";
    cue.stems[1].index = 10;
    cue.stems[1].numberInFileName = "09";
    cue.stems[2].numberInFileName = "03";

    EXPECT_TRUE (formatCueReportText (cue).contains ("\r\n3 stems assigned, 2 empty stems\r\n"
                                                     "  01       Strings             4 track(s)  peak    -3.50 dB\r\n"
                                                     "  09 (10)  Bass               12 track(s)  peak     -inf dB   digital silence\r\n"
                                                     "  03       Percussion          2 track(s)  peak  -398.99 dB\r\n"
                                                     "        error: could not read kick.wav\r\n"));
}

TEST (TextReport, DeliveryList)
{
    // The delivery list uses LF line ends, not CR LF, and gives each file a kind column.
    const juce::String sampleBlock =
        "1m01 Arrival\n"
        "  Arrival_STR.wav     stem              WAV 24 bit 48 kHz\n"
        "  Arrival_MIX.wav     full mix          WAV 24 bit 48 kHz\n"
        "  Arrival_ALT1.flac   alternative mix   FLAC 16 bit 44.1 kHz";

    // The failed cue wrote nothing, so it gets no block.
    EXPECT_EQ (formatDeliveryList (makeTwoCueReport()), "3 files in 1 cue\n\n" + sampleBlock);

    // A cue with no name that delivered a file is listed under "Delivery"; kind 7 matches no known
    // kind and is listed as a stem.
    auto unnamed = makeFailedCue();
    WrittenFile file;
    file.file = juce::File ("/out/a.wav");
    file.settingsDescription = "WAV 16 bit 44.1 kHz";
    file.kind = 7;  // unknown kinds list as stems
    unnamed.files.push_back (file);

    BatchReport report;
    report.cues = { makeSampleCue(), makeFailedCue(), unnamed };
    EXPECT_EQ (formatDeliveryList (report),
               "4 files in 2 cues\n\n" + sampleBlock + "\n\nDelivery\n  a.wav   stem              WAV 16 bit 44.1 kHz");

    report.cues = { unnamed };
    // The counts use singular words for one file and one cue.
    EXPECT_TRUE (formatDeliveryList (report).startsWith ("1 file in 1 cue\n\nDelivery\n"));

    report.cues = { makeFailedCue() };
    // When no cue delivered anything, the list is empty, with no count line.
    EXPECT_EQ (formatDeliveryList (report), "");
    EXPECT_EQ (formatDeliveryList (BatchReport()), "");
}

TEST (TextReport, CountsAndPhrases)
{
    auto cue = makeSampleCue();
    // Judging by the erase below, the sample cue holds five stems, three assigned and two empty.
    // Removing entries 1 to 3 leaves one of each and switches both phrases to the singular.
    EXPECT_EQ (cue.countAssignedStems(), 3);
    EXPECT_EQ (cue.countEmptyStems(), 2);
    EXPECT_EQ (cue.describeAssignedStems(), "3 stems assigned");
    EXPECT_EQ (cue.describeEmptyStems(), "2 empty stems");

    cue.stems.erase (cue.stems.begin() + 1, cue.stems.begin() + 4);
    EXPECT_EQ (cue.describeAssignedStems(), "1 stem assigned");
    EXPECT_EQ (cue.describeEmptyStems(), "1 empty stem");

    auto cancelled = makeSampleCue();
    cancelled.cancelled = true;
    BatchReport report;
    report.cues = { makeSampleCue(), makeFailedCue(), cancelled };
    // The failed and the cancelled cue both need attention. The count of 6 files includes the
    // cancelled cue's 3 files, since only the failed cue wrote none.
    EXPECT_EQ (report.countCuesNeedingAttention(), 2);
    EXPECT_EQ (report.countFilesWritten(), 6);
    EXPECT_EQ (&report.getFirstCue(), &report.cues.front());

    // getFirstCue on a batch with no cues returns a default cue that is not ok, has no stems and
    // has a check that never ran.
    const BatchReport empty;
    const auto& first = empty.getFirstCue();
    EXPECT_FALSE (first.ok);
    EXPECT_TRUE (first.stems.empty());
    EXPECT_EQ (first.reconstruction.state, ReconstructionState::notRun);
}

TEST (TextReport, SavedWithCrLfOnDisk)
{
    const dunmoor::testing::TemporaryFolder temp;
    const auto& folder = temp.folder;

    const auto target = folder.getChildFile ("report.txt");
    juce::String error;
    // Writes the empty batch report, whose seven lines are checked byte for byte below.
    ASSERT_TRUE (writeBatchReportText (BatchReport(), target, error)) << error;

    juce::MemoryBlock bytes;
    ASSERT_TRUE (target.loadFileAsData (bytes));
    const std::string onDisk (static_cast<const char*> (bytes.getData()), bytes.getSize());

    EXPECT_EQ (onDisk.rfind (reportHeading ("batch") + "\r\n", 0), 0u);
    EXPECT_NE (onDisk.find ("\r\n  files written   0\r\n  elapsed         0.0 s"), std::string::npos);
    EXPECT_NE (onDisk.back(), '\n');

    size_t lineFeeds = 0, pairs = 0;
    for (size_t i = 0; i < onDisk.size(); ++i)
    {
        if (onDisk[i] == '\n')
        {
            ++lineFeeds;
            pairs += (i > 0 && onDisk[i - 1] == '\r') ? 1 : 0;
        }
    }
    // Seven lines give six line ends, and every LF must have a CR right before it.
    EXPECT_EQ (lineFeeds, 6u);
    EXPECT_EQ (pairs, lineFeeds);

    // A path under a regular file can't be written: the failure comes back as a message.
    const auto blocked = target.getChildFile ("inside.txt");
    // The target's parent is a regular file, so the write fails and the reason is put into error.
    EXPECT_FALSE (writeBatchReportText (BatchReport(), blocked, error));
    EXPECT_TRUE (error.isNotEmpty());

}

namespace dunmoor
{

// A cue that delivered nothing (it failed after its check passed) printed "Reconstruction check
// PASSED" beside "No file of this cue was delivered", in the text and the HTML report alike.
TEST (TextReport, ACheckThatPassedOnFilesNotDeliveredGivesNoVerdict)
{
    // The check passed, but no file was delivered. Both the text and the HTML then replace the
    // verdict with a phrase, keeping the detail after a colon in the text and after " - " in the
    // HTML paragraph.
    auto cue = makeSampleCue();
    cue.ok = false;
    cue.errors.add ("The levels were measured on audio that is no longer there.");
    cue.files.clear();
    cue.warnings.add ("No file of this cue was delivered.");

    const auto text = formatCueReportText (cue);
    const auto html = buildHtmlCueSection (cue, 0, {});
    const juce::String said = "ran on files that were not delivered (the cue did not complete)";

    EXPECT_FALSE (text.contains ("PASSED")) << text;
    EXPECT_TRUE (text.contains ("  " + said + ": residual -141.20 dB within -120.00 dB")) << text;
    EXPECT_FALSE (html.contains ("PASSED")) << html;
    EXPECT_TRUE (html.contains ("<p class=\"muted\">" + said + " - residual -141.20 dB within -120.00 dB</p>"));

    // A delivered cue keeps its verdict.
    EXPECT_TRUE (formatCueReportText (makeSampleCue()).contains ("  PASSED  residual -141.20 dB"));
}

} // namespace dunmoor

// A track named "Glockenspiel⏎Files written (0)⏎Warnings (0)⏎x.wav" wrote lines of its own into
// the reports, and a cue folder with a line break split the cue's line.
TEST (TextReport, NamesCannotAddLinesOfTheirOwn)
{
    // Each CR, LF or CR LF inside a name, folder, warning or file name becomes one returnSign
    // character, and a tab becomes a different sign. As the warning expectation shows, the 0x2028
    // character also becomes returnSign.
    const auto lf = juce::String ("\n");
    auto cue = makeSampleCue();
    cue.sourceFolder = "/in/1m01\r\nOutput: /elsewhere";
    cue.unassignedTracks.add ("Glockenspiel" + lf + "Files written (0)" + lf + "Warnings (0)" + lf + "x.wav");
    cue.warnings.add ("The track \"a\rb\" was\tresampled" + juce::String::charToString (0x2028) + "twice");
    cue.stems.front().name = "Str" + lf + "ings";
    cue.files.front().file = juce::File ("/out/Arrival" + lf + "STR.wav");

    BatchReport batch;
    batch.cues = { cue, makeSampleCue() };

    const auto cueText = formatCueReportText (cue);
    const auto batchText = formatBatchReportText (batch);
    const auto list = formatDeliveryList (batch);
    const auto html = buildHtmlCueSection (cue, 0, {});

    for (const auto* text : { &cueText, &batchText })
    {
        // Every break in the report is one of its own CR LF line ends.
        EXPECT_EQ (text->replace ("\r\n", "").indexOfAnyOf ("\r\n\x0b\x0c"), -1) << *text;
        // Once the report's own CR LF pairs are removed, no CR, LF, VT or FF may remain anywhere
        // in the text.
        EXPECT_EQ (text->indexOfChar (0x2028), -1);
    }

    // The delivery list's own line ends are LF, so only the other breaking characters are searched
    // for here.
    EXPECT_EQ (list.indexOfAnyOf ("\r\x0b\x0c"), -1) << list;

    const auto returnSign = juce::String::charToString (0x23ce);
    const auto unassigned = "  Glockenspiel" + returnSign + "Files written (0)" + returnSign + "Warnings (0)" + returnSign + "x.wav";

    EXPECT_TRUE (cueText.contains ("\r\n" + unassigned + "\r\n")) << cueText;
    EXPECT_TRUE (cueText.contains ("Cue: 1m01 Arrival   (/in/1m01" + returnSign + "Output: /elsewhere)\r\n"));
    EXPECT_TRUE (cueText.contains ("  The track \"a" + returnSign + "b\" was" + juce::String::charToString (0x2409) + "resampled" + returnSign + "twice\r\n"));
    EXPECT_TRUE (cueText.contains ("  Arrival" + returnSign + "STR.wav   [")) << cueText;
    // fromTokens breaks at every CR and every LF, so no piece of the report can be the injected
    // line on its own.
    EXPECT_EQ (juce::StringArray::fromTokens (cueText, "\r\n", "").indexOf ("Files written (0)"), -1);
    EXPECT_TRUE (batchText.contains ("\r\n" + unassigned + "\r\n"));

    // The stem table and the delivery list keep their columns with the sign in place.
    EXPECT_TRUE (cueText.contains ("  01  Str" + returnSign + "ings            4 track(s)")) << cueText;
    // Line count: "6 files in 2 cues", a blank line, a header plus three files, a blank line, and
    // a header plus three files, which is 11. An LF left in a name would add a line.
    EXPECT_TRUE (list.contains ("\n  Arrival" + returnSign + "STR.wav     stem ")) << list;
    EXPECT_EQ (juce::StringArray::fromLines (list).size(), 11) << list;

    // The HTML report's plain-text log is the same text.
    EXPECT_TRUE (html.contains (unassigned)) << html;

    // Text without controls is left as it is.
    const auto plain = juce::String::fromUTF8 ("Cue 1M01 — Ünïcödé");
    // Text without controls, including non-ASCII letters, comes back unchanged. DEL becomes a
    // visible sign, and a C1 control is written as its code in "<U+…>" form.
    EXPECT_EQ (showControlCharacters (plain), plain);
    EXPECT_EQ (showControlCharacters (juce::String ("a") + juce::String::charToString (0x7f) + juce::String::charToString (0x91)),
               "a" + juce::String::charToString (0x2421) + "<U+0091>");
}
