/*
 * Tests the HTML render report: escaping of user text, the whole page's markup and
 * self-containment, the summary cards, tabs and headlines, each cue's panel, file-size text,
 * waveform SVG paths, the file-kind colour palette, report file naming and writing to disk. Each
 * test builds a BatchReport from the fixture cues makeSampleCue and makeFailedCue, calls
 * buildHtmlReport or buildHtmlCueSection, and checks exact substrings of the result, with
 * findMarkupFault confirming the structure. The colour palette is global state read at render
 * time, so tests that change it hold a FileKindColourGuard to put it back.
 */
#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include "TestFolder.h"
#include "core/files/PathRules.h"
#include "core/render/FileKindColours.h"
#include "core/render/HtmlReport.h"
#include "render/MarkupCheck.h"
#include "render/ReportFixtures.h"

using namespace dunmoor;
using namespace dunmoor::testing;

namespace
{
    // Counts matches, overlapping ones included, because each search resumes one character past
    // the previous match rather than past its end: "aaa" holds "aa" twice.
    int countOf (const juce::String& text, const juce::String& part)
    {
        int count = 0;

        for (auto i = text.indexOf (part); i >= 0; i = text.indexOf (i + 1, part))
            ++count;

        return count;
    }

    /** Puts the file-kind colours back to the defaults when a test changed them. */
    struct FileKindColourGuard
    {
        // The snapshot is taken when the guard is constructed, so it must be declared before the
        // test changes any colour; only kinds 0 to 2 are saved.
        FileKindColours saved[3] = { getFileKindColour (0), getFileKindColour (1), getFileKindColour (2) };

        // Runs when the test body is left, including after a failed ASSERT returns early, so a
        // later test never sees a changed palette.
        ~FileKindColourGuard()
        {
            for (int kind = 0; kind < 3; ++kind)
                setFileKindColour (kind, saved[kind]);
        }
    };

    // Holds every character the escaper replaces: angle brackets, double quote, ampersand and
    // apostrophe.
    const juce::String nastyCueName = "<script>alert(\"x\")</script> & Tom's";
    // The apostrophe becomes the numeric form &#39; and the double quote &quot;, matching the
    // EscapeHtml cases below.
    const juce::String escapedCueName = "&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; Tom&#39;s";
} // namespace

TEST (HtmlReport, EscapeHtml)
{
    // The third case shows that tab and line feed survive while carriage return and the control
    // characters 0x01, 0x08, 0x0b and 0x1f are dropped; the fourth that multi-byte UTF-8 passes
    // through unchanged; the last that an existing entity is escaped again.
    const struct { const char* in; const char* out; } cases[] = {
        { "a<b>c", "a&lt;b&gt;c" },
        { "\"q\" & 'a'", "&quot;q&quot; &amp; &#39;a&#39;" },
        { "tab\tlf\ncr\r\x01\x08\x0b\x1f end", "tab\tlf\ncr end" },
        { "Gr\xc3\xbc\xc3\x9f" "e \xe2\x99\xaa", "Gr\xc3\xbc\xc3\x9f" "e \xe2\x99\xaa" },
        { "&amp;", "&amp;amp;" },
    };

    // Both sides go through fromUTF8 so byte sequences are compared as text; the raw input is
    // printed on failure.
    for (const auto& c : cases)
        EXPECT_EQ (escapeHtml (juce::String::fromUTF8 (c.in)), juce::String::fromUTF8 (c.out)) << c.in;
}

TEST (HtmlReport, DocumentIsWellFormedAndSelfContained)
{
    // The checker itself catches what it is there for.
    EXPECT_EQ (findMarkupFault ("<p>a &amp; <b>b</b><br></p><svg><path d=\"M0\"/></svg>"), "");
    // Each of these strings breaks the checker's rules in some way, so a checker that accepted
    // everything would fail here.
    for (auto* broken : { "<div><p></div>", "a & b", "<p>a < b</p>", "<p class='x'>", "<p>x", "x > y" })
        EXPECT_NE (findMarkupFault (broken), "") << broken;

    // Puts hostile text into every user field the page shows: cue name, source folder, stem name,
    // file path, settings description and an error message.
    auto cue = makeSampleCue();
    cue.cueName = nastyCueName;
    cue.sourceFolder = "/in/<a & b>";
    cue.stems[0].name = "Bass <Low> & \"Sub\"";
    cue.files[0].file = juce::File ("/out/a&b <1>.wav");
    cue.files[0].settingsDescription = "WAV \"24\" bit";
    // Character U+0001 sits inside the message; the page must drop it, which the "Disk full" check
    // below confirms.
    cue.errors.add (juce::String ("Disk") + juce::String::charToString ((juce::juce_wchar) 1) + " full");
    cue.ok = false;

    BatchReport report;
    // Three cues give three tabs and panels; only the first carries the hostile name.
    report.cues = { cue, makeFailedCue(), makeSampleCue() };
    report.outputRoot = juce::File ("/out/Tom's & Jerry's");
    report.errors.add ("Run <stopped>");
    report.cancelled = true;
    report.sharedGainApplied = true;
    report.sharedGain.gainDb = -2.5;

    HtmlReportOptions options;
    options.title = "Title <&>";
    // The options title replaces the default title that SummaryTabsAndHeadlines expects.
    const auto html = buildHtmlReport (report, options);

    EXPECT_EQ (findMarkupFault (html.toStdString()), "");
    EXPECT_TRUE (html.startsWith ("<!doctype html>\n<html lang=\"en\">"));
    EXPECT_TRUE (html.endsWith ("</html>\n"));
    EXPECT_TRUE (html.contains ("<title>Title &lt;&amp;&gt;</title>"));

    // Nothing outside the page is referenced: no network, no other file.
    const auto lower = html.toLowerCase();
    // The page is lowercased first, so "HTTP" or "SRC=" would be caught as well.
    for (auto* external : { "http", "src=", "href", "<link", "@import", "file:" })
        EXPECT_FALSE (lower.contains (external)) << external;
    // Every url( must point at a fragment inside the page, as the waveform gradients do with
    // url(#grad...).
    EXPECT_EQ (countOf (lower, "url("), countOf (lower, "url(#"));

    // User text is escaped wherever it appears; the only script is the page's own.
    EXPECT_EQ (countOf (html, "<script"), 1);
    // The raw name must appear nowhere, not only in the places checked next.
    EXPECT_FALSE (html.contains (nastyCueName));
    EXPECT_TRUE (html.contains ("aria-selected=\"false\">" + escapedCueName + "</button>"));
    // The hostile cue has ok set to false, so its headline reads "failed" with the bad class.
    EXPECT_TRUE (html.contains ("<div class=\"headline bad\">" + escapedCueName + " &mdash; failed</div>"));
    EXPECT_TRUE (html.contains ("<p class=\"muted\">Source folder: /in/&lt;a &amp; b&gt;</p>"));
    EXPECT_TRUE (html.contains ("<td>Bass &lt;Low&gt; &amp; &quot;Sub&quot;</td>"));
    // The size 1023 B comes from the fixture file; FileSizes shows 1023 bytes stays in bytes.
    EXPECT_TRUE (html.contains ("<span class=\"file-name\">a&amp;b &lt;1&gt;.wav</span><span class=\"file-meta\">WAV &quot;24&quot; bit &middot; 1023 B</span>"));
    EXPECT_TRUE (html.contains ("/out/Tom&#39;s &amp; Jerry&#39;s"));
    EXPECT_TRUE (html.contains ("<li>Disk full</li>"));
    EXPECT_TRUE (html.contains ("<h3 class=\"bad\">Run errors</h3>\n<ul class=\"bad\">\n<li>Run &lt;stopped&gt;</li>"));
    // No carriage return may remain anywhere, including in error text and the embedded log.
    EXPECT_FALSE (html.contains ("\r"));
}

TEST (HtmlReport, SummaryTabsAndHeadlines)
{
    auto withProblems = makeSampleCue();
    withProblems.cueName = "1m02";
    withProblems.errors.add ("Stem Percussion: could not read kick.wav");
    auto cancelled = makeSampleCue();
    cancelled.cueName = "1m03";
    cancelled.cancelled = true;

    BatchReport report;
    // The four cues cover the four headline states: delivered, completed with problems, cancelled
    // and failed.
    report.cues = { makeSampleCue(), withProblems, cancelled, makeFailedCue() };
    // Elapsed time is shown to one decimal: 4.26 seconds gives "4.3 s".
    report.elapsedSeconds = 4.26;
    report.cancelled = true;
    report.sharedGainApplied = true;
    report.sharedGain.gainDb = -2.5;

    const auto html = buildHtmlReport (report);
    EXPECT_EQ (findMarkupFault (html.toStdString()), "");

    EXPECT_TRUE (html.contains ("<div class=\"card\"><div class=\"n\">4</div><div class=\"l\">cues</div></div>"));
    // Nine comes from the three cues built from makeSampleCue writing three files each, cancelled
    // one included, while the failed cue writes none.
    EXPECT_TRUE (html.contains ("<div class=\"card\"><div class=\"n\">9</div><div class=\"l\">files written</div></div>"));
    // Three need attention: the cue with an error, the cancelled cue and the failed cue; the clean
    // sample cue does not count.
    EXPECT_TRUE (html.contains ("<div class=\"card bad\"><div class=\"n\">3</div><div class=\"l\">need attention</div></div>"));
    EXPECT_TRUE (html.contains ("<div class=\"card\"><div class=\"n\">4.3 s</div><div class=\"l\">elapsed</div></div>"));
    // Shared gain is printed with two decimals and appears only because sharedGainApplied is set.
    EXPECT_TRUE (html.contains ("<div class=\"card\"><div class=\"n\">-2.50 dB</div><div class=\"l\">shared gain</div></div>"));
    EXPECT_TRUE (html.contains ("<p class=\"bad\">The run was cancelled. Files already written are complete; nothing was left half-written.</p>"));
    EXPECT_TRUE (html.contains ("<title>Brackenfold render report</title>"));

    // Tab targets follow the cue's index in the report; only cues needing attention get the
    // has-problem class.
    EXPECT_TRUE (html.contains ("<button role=\"tab\" data-target=\"cue0\" aria-selected=\"false\">1m01 Arrival</button>"));
    EXPECT_TRUE (html.contains ("<button role=\"tab\" data-target=\"cue1\" class=\"has-problem\" aria-selected=\"false\">1m02</button>"));
    EXPECT_TRUE (html.contains ("<button role=\"tab\" data-target=\"cue3\" class=\"has-problem\" aria-selected=\"false\">Delivery</button>"));

    EXPECT_TRUE (html.contains ("<section class=\"panel\" id=\"cue0\">\n<div class=\"headline good\">1m01 Arrival &mdash; delivered</div>"));
    EXPECT_TRUE (html.contains ("<div class=\"headline bad\">1m02 &mdash; completed with problems</div>"));
    EXPECT_TRUE (html.contains ("<div class=\"headline bad\">1m03 &mdash; cancelled</div>"));
    EXPECT_TRUE (html.contains ("<div class=\"headline bad\">Delivery &mdash; failed</div>"));
    EXPECT_TRUE (html.contains ("<footer>Brackenfold " + juce::String (productVersion) + " &middot; "));

    // One cue: "delivery", no attention, no shared gain, no cancelled note.
    BatchReport single;
    // With one cue the first card is labelled "delivery" instead of "cues".
    single.cues = { makeSampleCue() };
    const auto one = buildHtmlReport (single);
    EXPECT_TRUE (one.contains ("<div class=\"card\"><div class=\"n\">1</div><div class=\"l\">delivery</div></div>"));
    EXPECT_TRUE (one.contains ("<div class=\"card\"><div class=\"n\">0</div><div class=\"l\">need attention</div></div>"));
    // A default report has no shared gain, no cancellation and no run errors, so none of their
    // pieces appear.
    EXPECT_FALSE (one.contains ("shared gain"));
    EXPECT_FALSE (one.contains ("The run was cancelled"));
    EXPECT_FALSE (one.contains ("Run errors"));
}

TEST (HtmlReport, CuePanelShowsLevelsStemsFilesAndCheck)
{
    // The index 2 becomes the section id cue2 and the prefix of each file's gradient id, grad2_0
    // to grad2_2.
    const auto html = buildHtmlCueSection (makeSampleCue(), 2, {});
    EXPECT_EQ (findMarkupFault (html.toStdString()), "");
    EXPECT_TRUE (html.startsWith ("<section class=\"panel\" id=\"cue2\">"));

    // The length row derives minutes from frames and rate: 8880000 frames at 48 kHz is 185
    // seconds, shown as 3:05. Stem rows take the warn class for digital silence and the bad class
    // with the error text for a stem that failed; empty stems are listed by two-digit number and
    // name.
    for (auto* row : {
             "<tr><th>Length</th><td>3:05  (8880000 frames)</td></tr>",
             "<tr><th>Sample rate</th><td>48.0 kHz</td></tr>",
             "<tr><th>Channels</th><td>2</td></tr>",
             "<tr><th>Mix peak</th><td>-6.02 dB</td></tr>",
             "<tr><th>Mix true peak</th><td>-12.04 dB</td></tr>",
             "<tr><th>Target</th><td>-1.00 dB</td></tr>",
             "<tr><th>Global gain</th><td>0.00 dB   (held at 0 dB: attenuate only)</td></tr>",
             "<tr><th>Predicted peak</th><td>-6.02 dB</td></tr>",
             "<tr><th>Measured after gain</th><td>0.00 dB true peak</td></tr>",
             "<tr><th>Clipping</th><td class=\"bad\">3 sample(s) at or above full scale</td></tr>",
             "<p class=\"good\">PASSED - residual -141.20 dB within -120.00 dB</p>",
             "<h3>3 stems assigned &mdash; 2 empty stems</h3>",
             "<tr><td>01</td><td>Strings</td><td>4</td><td>-3.50 dB</td><td>-3.50 dB</td><td>written</td></tr>",
             "<tr class=\"warn\"><td>02</td><td>Brass and Low Woodwinds</td><td>12</td><td>-inf dB</td><td>-inf dB</td><td>digital silence</td></tr>",
             "<tr class=\"bad\"><td>03</td><td>Percussion</td><td>2</td><td>-398.99 dB</td><td>-398.99 dB</td><td>could not read kick.wav</td></tr>",
             "<p class=\"note\"><b>Please note</b> - these 2 stems were in the preset and had nothing assigned, so no file was produced for them:</p>\n"
             "<p class=\"muted\">04 Choir &nbsp;&middot;&nbsp; 10 FX</p>",
             "<h3>Files written (3)</h3>",
             "<div class=\"file\">\n<div class=\"file-head\"><span class=\"file-name\">Arrival_STR.wav</span><span class=\"file-meta\">WAV 24 bit 48 kHz &middot; 1023 B</span></div>",
             "<div class=\"file mix\">\n<div class=\"file-head\"><span class=\"file-name\">Arrival_MIX.wav</span><span class=\"file-meta\">WAV 24 bit 48 kHz &middot; 1.0 MB &middot; full mix</span></div>",
             "<div class=\"file submix\">\n<div class=\"file-head\"><span class=\"file-name\">Arrival_ALT1.flac</span><span class=\"file-meta\">FLAC 16 bit 44.1 kHz &middot; 1.0 kB &middot; alternative mix</span></div>",
             "<linearGradient id=\"grad2_0\"", "<linearGradient id=\"grad2_1\"", "<linearGradient id=\"grad2_2\"",
             "<h3 class=\"bad\">Unassigned tracks (1)</h3>\n<ul class=\"bad\">\n<li>click track.wav</li>",
             "<h3>Warnings</h3>\n<ul class=\"warn\">\n<li>1 track resampled from 44.1 kHz</li>",
         })
        EXPECT_TRUE (html.contains (row)) << row;

    // The plain-text log is embedded in a collapsed details element, opening with the product
    // version.
    EXPECT_TRUE (html.contains ("<details>\n<summary>Plain text log</summary>\n<pre>Brackenfold " + juce::String (productVersion) + " render report\n"));

    // A cue with no errors gets no Errors heading.
    EXPECT_FALSE (html.contains ("<h3 class=\"bad\">Errors</h3>"));

    // With both options off the panel carries no SVG and no embedded log.
    HtmlReportOptions bare;
    bare.includeWaveforms = false;
    bare.includePlainTextLog = false;
    const auto plain = buildHtmlCueSection (makeSampleCue(), 0, bare);
    EXPECT_FALSE (plain.contains ("<svg"));
    EXPECT_FALSE (plain.contains ("<details>"));

    auto notRemeasured = makeSampleCue();
    notRemeasured.remeasured = false;
    // When the cue was not measured again, the row is labelled "After gain" instead of "Measured
    // after gain".
    EXPECT_TRUE (buildHtmlCueSection (notRemeasured, 0, bare).contains ("<tr><th>After gain</th><td>0.00 dB true peak</td></tr>"));

    // States other than PASSED, and a single empty stem.
    auto cue = makeFailedCue();
    // Adding one empty stem to the failed cue checks the singular wording of the empty-stem note.
    cue.stems.push_back (makeSampleCue().stems[3]);
    // A skipped check shows its state and escaped detail in the muted style.
    cue.reconstruction.state = ReconstructionState::skipped;
    cue.reconstruction.detail = "no <lossless> stems";
    const auto other = buildHtmlCueSection (cue, 0, {});
    EXPECT_TRUE (other.contains ("<p class=\"muted\">skipped - no &lt;lossless&gt; stems</p>"));
    EXPECT_TRUE (other.contains ("<tr><th>Length</th><td>0:00  (0 frames)</td></tr>"));
    // A cue that did not complete shows the target and then one "not measured" row in place of the
    // level rows.
    EXPECT_TRUE (other.contains ("<tr><th>Target</th><td>-3.00 dB</td></tr>\n"
                                 "<tr><th>Mix and gain</th><td class=\"muted\">not measured: the cue did not complete</td></tr>"));
    EXPECT_FALSE (other.contains ("Mix peak"));
    EXPECT_TRUE (other.contains ("this stem was in the preset and had nothing assigned, so no file was produced for it:</p>"));
    EXPECT_TRUE (other.contains ("<p class=\"muted\">No files were written.</p>"));
    EXPECT_TRUE (other.contains ("<h3 class=\"bad\">Errors</h3>\n<ul class=\"bad\">\n<li>Disk full</li>"));

    // A failed check is shown in upper case with the bad class.
    cue.reconstruction.state = ReconstructionState::failed;
    cue.reconstruction.detail = "residual -60.00 dB";
    EXPECT_TRUE (buildHtmlCueSection (cue, 0, {}).contains ("<p class=\"bad\">FAILED - residual -60.00 dB</p>"));
    cue.reconstruction.state = ReconstructionState::notRun;
    // The not-run state shows no detail, even though the failed detail is still set on the cue.
    EXPECT_TRUE (buildHtmlCueSection (cue, 0, {}).contains ("<p class=\"muted\">not run</p>"));
}

TEST (HtmlReport, FileSizes)
{
    // Units step by 1024. 1048575 bytes is 1023.999 kB, shown as "1024.0 kB": the unit is chosen
    // from the byte count before rounding, so the MB unit starts only at 1048576.
    const struct { int64_t bytes; const char* text; } cases[] = {
        { 0, "0 B" }, { 1023, "1023 B" }, { 1024, "1.0 kB" }, { 1536, "1.5 kB" },
        { 1048575, "1024.0 kB" }, { 1048576, "1.0 MB" }, { 1572864, "1.5 MB" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (formatFileSizeText (c.bytes), c.text) << c.bytes;
}

TEST (HtmlReport, WaveformSvg)
{
    // Two columns, each with a minimum and a maximum, give a path two units wide.
    WaveformOverview overview;
    overview.minimums = { -0.5f, -1.0f };
    overview.maximums = { 0.5f, 1.0f };
    overview.peak = 1.0f;

    // Scaled so the peak reaches 0.92 of the half height: y = 45 - v * 0.92 * 45.
    const juce::String top = "M0 24.3 L0 24.3 L1 24.3 L1 3.6 L2 3.6 ";
    const juce::String bottom = "L2 86.4 L1 86.4 L1 65.7 L0 65.7 ";
    const auto stem = getFileKindColour (0);
    // Kind 0's default colour; the gradient's second stop is its darker tint and the stroke its
    // brighter one, written without alpha.
    ASSERT_EQ (stem.colour, 0xff8fbf6bu);

    // The id argument becomes the gradient id grad0_1, and the viewBox is as wide as the number of
    // columns and 90 high.
    EXPECT_EQ (buildWaveformSvg (overview, "0_1", 0),
               "<svg class=\"wave\" viewBox=\"0 0 2 90\" preserveAspectRatio=\"none\" role=\"img\" aria-label=\"waveform\">"
               "<defs><linearGradient id=\"grad0_1\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">"
               "<stop offset=\"0%\" stop-color=\"#8fbf6b\"/><stop offset=\"100%\" stop-color=\"#5c7b45\"/>"
               "</linearGradient></defs>"
               "<line class=\"wave-axis\" x1=\"0\" y1=\"45.0\" x2=\"2\" y2=\"45.0\"/>"
               "<path d=\"" + top + bottom + "Z\" fill=\"url(#grad0_1)\" opacity=\"0.85\"/>"
               "<path d=\"" + top + "\" fill=\"none\" stroke=\"#c2dcaf\" stroke-width=\"1\"/></svg>\n");

    // A silent file draws flat outlines on the centre line.
    WaveformOverview silent;
    silent.minimums = { 0.0f, 0.0f, 0.0f };
    silent.maximums = { 0.0f, 0.0f, 0.0f };
    EXPECT_TRUE (buildWaveformSvg (silent, "s", 0).contains (
        "d=\"M0 45.0 L0 45.0 L1 45.0 L1 45.0 L2 45.0 L2 45.0 L3 45.0 L3 45.0 L2 45.0 L2 45.0 L1 45.0 L1 45.0 L0 45.0 Z\""));

    // A sample that is not a number must not turn into a garbage coordinate.
    overview.maximums[1] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE (buildWaveformSvg (overview, "n", 0).contains ("L1 45.0 L2 45.0 "));

    // An overview with no columns gives a placeholder instead of an SVG.
    EXPECT_EQ (buildWaveformSvg (WaveformOverview(), "e", 1), "<div class=\"wave-empty\">no waveform</div>\n");

    // Every kind draws in its own colours, whatever the palette set.
    FileKindColourGuard guard;
    // Colours are read when the SVG is built, so a changed palette shows up at once.
    setFileKindColour (2, { 0xff102030u, 0xff010203u, 0xffa0b0c0u });
    const auto svg = buildWaveformSvg (overview, "x", 2);
    EXPECT_TRUE (svg.contains ("<stop offset=\"0%\" stop-color=\"#102030\"/><stop offset=\"100%\" stop-color=\"#010203\"/>"));
    EXPECT_TRUE (svg.contains ("stroke=\"#a0b0c0\""));
}

TEST (HtmlReport, FileKindColours)
{
    // They hold the default palette from the start, as the look-and-feel would make them.
    const juce::uint32 defaults[] = { 0xff8fbf6bu, 0xff7fb2d9u, 0xff6fd8eeu };

    // The live palette and makeFileKindColours both give the base colour, darker by 0.55 and
    // brighter by 0.85.
    for (int kind = 0; kind < 3; ++kind)
    {
        const juce::Colour c (defaults[kind]);
        const FileKindColours expected { c.getARGB(), c.darker (0.55f).getARGB(), c.brighter (0.85f).getARGB() };
        EXPECT_EQ (getFileKindColour (kind), expected) << kind;
        EXPECT_EQ (makeFileKindColours (defaults[kind]), expected) << kind;
    }

    // An arbitrary colour with alpha, to check the tint arithmetic on every channel.
    const juce::Colour odd (0x80ff0719u);
    // A colour with half alpha and unequal channels checks that each channel is tinted and the
    // alpha kept.
    EXPECT_EQ (makeFileKindColours (odd.getARGB()),
               (FileKindColours { odd.getARGB(), odd.darker (0.55f).getARGB(), odd.brighter (0.85f).getARGB() }));

    // A kind outside 0 to 2 falls back to kind 0 for reading.
    EXPECT_EQ (getFileKindColour (7), getFileKindColour (0));
    EXPECT_EQ (getFileKindColour (-1), getFileKindColour (0));

    FileKindColourGuard guard;
    // Setting an out-of-range kind also falls back, so this changes kind 0 and leaves kind 1
    // alone.
    setFileKindColour (7, { 1, 2, 3 });
    EXPECT_EQ (getFileKindColour (0), (FileKindColours { 1, 2, 3 }));
    EXPECT_NE (getFileKindColour (1), (FileKindColours { 1, 2, 3 }));
}

TEST (HtmlReport, ReportFileName)
{
    BatchReport report;
    // With no project, cues or output folder the name is the plain default.
    EXPECT_EQ (getReportFileName (report), "Brackenfold report.html");

    // A batch is named for its project and the minute its render started, so that two projects
    // rendered into one folder on one day keep reports of their own: the project field, else the
    // saved project's file name, else the output folder's name.
    report.outputRoot = juce::File ("/deliveries/Out");
    // The juce::Time month argument counts from zero, so 2 is written as month 03 in the names
    // below.
    report.startedAt = juce::Time (2026, 2, 4, 23, 59);

    // The project field is used unless it is blank or only spaces, then the project file name,
    // then the output folder's name.
    const struct { const char* field; const char* projectFile; const char* name; } batches[] = {
        { "Harbour Delivery", "harbour", "Brackenfold report - Harbour Delivery - 2026-03-04 23.59" },
        { "  ", "Harbour v2", "Brackenfold report - Harbour v2 - 2026-03-04 23.59" },
        { "", "", "Brackenfold report - Out - 2026-03-04 23.59" },
    };

    for (const auto& c : batches)
    {
        report.projectName = c.field;
        report.projectFileName = c.projectFile;
        EXPECT_EQ (getReportBaseName (report), c.name);
        EXPECT_EQ (getReportFileName (report), juce::String (c.name) + ".html");
    }

    // A long project name gives way to the time.
    report.projectName = juce::String::repeatedString ("Harbour ", 20);
    // "Harbour " repeated 20 times is 160 characters; the name is held to 90. The prefix
    // "Brackenfold report - " takes 21 and the time suffix 19, leaving 50 for the project: six
    // "Harbour " and "Ha".
    EXPECT_EQ (getReportBaseName (report).length(), 90) << getReportBaseName (report);
    EXPECT_TRUE (getReportBaseName (report).endsWith (" Harbour Ha - 2026-03-04 23.59")) << getReportBaseName (report);
    // In a script of several bytes a character, a long project or cue gives way between whole
    // characters, so that the name with ".html" is one a file name may hold. Cut by code points
    // first and by bytes after, a name kept half a Thai syllable or a conjunct, or lost its time
    // and came to 205 bytes with its extension.
    const struct { const char* unit; int repeats; } scripts[] = {
        { "น้ำ", 30 },                  // a letter, a tone mark and a vowel
        { "क्ष", 30 },                  // a Devanagari conjunct
        { "\xf0\x9f\x8e\xbb", 60 },     // an emoji of four bytes
    };

    for (const auto& c : scripts)
    {
        // The Thai and Devanagari units are three code points each and the emoji is one code point
        // of four bytes, so cutting by code point or byte could split a unit.
        const auto unit = juce::String::fromUTF8 (c.unit);
        report.projectName = juce::String::repeatedString (unit, c.repeats);

        // With no cue the name carries the project and time; with one cue it carries the cue name
        // alone and no time.
        for (const auto oneCue : { false, true })
        {
            report.cues.clear();

            if (oneCue)
            {
                report.cues = { makeSampleCue() };
                report.cues[0].cueName = report.projectName;
            }

            const auto name = getReportFileName (report);
            const auto end = oneCue ? juce::String (".html") : juce::String (" - 2026-03-04 23.59.html");
            EXPECT_TRUE (isNameWithinLimits (name)) << name.getNumBytesAsUTF8() << " bytes: " << name;
            ASSERT_TRUE (name.startsWith ("Brackenfold report - ") && name.endsWith (end)) << name;

            const auto kept = name.fromFirstOccurrenceOf ("Brackenfold report - ", false, false).dropLastCharacters (end.length());
            // What is kept must be whole repetitions of the unit, so no cluster or code point was
            // split.
            EXPECT_EQ (kept, juce::String::repeatedString (unit, kept.length() / unit.length())) << name;
            // The name was cut, but not down to nothing.
            EXPECT_TRUE (kept.isNotEmpty() && kept.length() < report.projectName.length()) << name;

            // It gives way no more than it must.
            const auto longer = name.replace (kept, kept + unit);
            // One more unit must break either the byte limit or the 90-character cap; the 5
            // removed characters are ".html".
            EXPECT_TRUE (! isNameWithinLimits (longer) || longer.length() - 5 > 90) << name;
        }
    }

    report.cues.clear();
    report.projectName = "Harbour Delivery";

    report.cues = { makeSampleCue() };
    report.cues[0].cueName = "Main Title";
    // A single cue names the report for the cue, without the time.
    EXPECT_EQ (getReportFileName (report), "Brackenfold report - Main Title.html");

    report.cues[0].cueName = "A/B: <final>";
    // Each of "/", ":", "<" and ">" becomes "-", so "A/B: <final>" gives "A-B- -final-".
    EXPECT_EQ (getReportFileName (report), "Brackenfold report - A-B- -final-.html");

    // An empty cue name falls back to the project name and time.
    report.cues[0].cueName = {};
    EXPECT_EQ (getReportFileName (report), "Brackenfold report - Harbour Delivery - 2026-03-04 23.59.html");

    // With two cues no single cue names the report.
    report.cues = { makeSampleCue(), makeSampleCue() };
    EXPECT_EQ (getReportFileName (report), "Brackenfold report - Harbour Delivery - 2026-03-04 23.59.html");

    // The name proposed in a folder is one no other report there has taken.
    const dunmoor::testing::TemporaryFolder temp;
    const auto base = getReportBaseName (report);
    // In an empty folder the base name is proposed unchanged.
    EXPECT_EQ (proposeReportFile (report, temp.folder, ".html"), temp.folder.getChildFile (base + ".html"));
    ASSERT_TRUE (temp.folder.getChildFile (base + ".html").replaceWithText ("earlier"));
    ASSERT_TRUE (temp.folder.getChildFile (base + " (2).html").createDirectory());
    // The plain name is taken by a file and " (2)" by a folder; both count as taken, so " (3)" is
    // proposed.
    EXPECT_EQ (proposeReportFile (report, temp.folder, ".html"), temp.folder.getChildFile (base + " (3).html"));
    // Names are checked with their own extension, so the .txt name is still free.
    EXPECT_EQ (proposeReportFile (report, temp.folder, ".txt"), temp.folder.getChildFile (base + ".txt"));
}

TEST (HtmlReport, WriteToDisk)
{
    const dunmoor::testing::TemporaryFolder temp;
    const auto& folder = temp.folder;

    BatchReport report;
    report.cues = { makeSampleCue() };

    const auto target = folder.getChildFile ("report.html");
    juce::String error;
    ASSERT_TRUE (writeHtmlReport (report, target, error)) << error;

    const auto onDisk = target.loadFileAsString();
    EXPECT_TRUE (onDisk.startsWith ("<!doctype html>\n"));
    // The fixture's log is built with CR LF line ends, which must not reach the file.
    EXPECT_FALSE (onDisk.contains ("\r"));  // the embedded plain-text log's CRs are dropped
    EXPECT_TRUE (onDisk.contains ("<pre>Brackenfold " + juce::String (productVersion) + " render report\n"));

    // A folder in the way: the failure comes back as a message and the folder stays.
    const auto blocked = folder.getChildFile ("blocked.html");
    // A folder standing at the target path makes the write fail.
    ASSERT_TRUE (blocked.createDirectory());
    EXPECT_FALSE (writeHtmlReport (report, blocked, error));
    EXPECT_TRUE (error.isNotEmpty());
    // A failed write leaves the folder in place rather than replacing it.
    EXPECT_TRUE (blocked.isDirectory());

}
