/*
 * End-to-end tests that render real cues and then check the plain-text and HTML reports against
 * the render's results and the files left on disk. Each test writes input WAV files into a
 * temporary folder, builds a preset and request, and renders through renderCue, runQueue or a
 * RenderJob. It then formats or writes the reports and searches them for exact strings: CRLF line
 * breaks in the text, fixed markup in the HTML. The scenarios are a plain delivery, names
 * shortened by a long token, unreadable tracks, a batch whose stem numbers differ per cue, and
 * cues that stopped partway. Every HTML page must also pass findMarkupFault with an empty result.
 */
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <set>

#include "core/audio/AudioFileProbe.h"
#include "core/render/CueRender.h"
#include "core/render/HtmlReport.h"
#include "core/render/RenderJob.h"
#include "render/MarkupCheck.h"
#include "render/RenderTestSupport.h"

using namespace dunmoor;
using namespace dunmoor::testing;

// One cue with two filled stems and one empty stem is rendered, and both reports are written into
// its output folder. The test checks the headline lines, the listing of every written file in both
// reports, the waveform pictures, and that the folder gains only the two report files.
TEST (ReportEndToEnd, RenderedCueGetsBothReportsBesideIt)
{
    TemporaryFolder temp;
    constexpr double rate = 48000.0;
    const auto drums = writeTone (temp.file ("in/kick.wav"), 2, 9600, rate, 60.0, 0.5);
    const auto bass = writeTone (temp.file ("in/bass.wav"), 1, 9600, rate, 110.0, 0.4);
    const auto preset = makeRenderPreset ({ "Drums", "Bass", "Choir" });
    const auto out = temp.file ("out");

    // The inner lists are the tracks per stem in preset order; Choir gets none, which is why the
    // text must read "2 stems assigned, 1 empty stem".
    const auto request = makeRequest (preset, out, { { drums }, { bass }, {} });
    // Because the context keeps a reference, request is a named local that outlives every use of
    // context.
    CueRenderContext context (request, {}, {});   // holds the request by reference

    BatchReport report;
    report.cues.push_back (renderCue (context));
    report.outputRoot = out;

    const auto& cue = report.cues.front();
    ASSERT_TRUE (cue.ok) << cue.errors.joinIntoString (" | ");
    ASSERT_EQ (cue.reconstruction.state, ReconstructionState::passed) << cue.reconstruction.detail;
    ASSERT_GE (cue.files.size(), 3u);

    const auto textFile = out.getChildFile ("render report.txt");
    // For a single cue the page is named after the cue; compare the batch test, where the name
    // carries the project and the start time instead.
    const auto htmlFile = out.getChildFile (getReportFileName (report));
    EXPECT_EQ (htmlFile.getFileName(), "Brackenfold report - Cue1.html");

    juce::String error;
    ASSERT_TRUE (writeBatchReportText (report, textFile, error)) << error;
    ASSERT_TRUE (writeHtmlReport (report, htmlFile, error)) << error;

    const auto text = textFile.loadFileAsString();
    // The text report opens with the product name and version and uses CRLF line breaks
    // throughout, so every expected fragment below is built with "\r\n".
    EXPECT_TRUE (text.startsWith ("Brackenfold " + juce::String (productVersion) + " render report\r\n"));
    EXPECT_TRUE (text.contains ("\r\nCue: Cue1\r\nOutput: " + out.getFullPathName() + "\r\n"));
    EXPECT_TRUE (text.contains ("\r\n  mix peak      " + formatPeakText (cue.mixSamplePeak, 2) + " dB\r\n"));
    EXPECT_TRUE (text.contains ("\r\n2 stems assigned, 1 empty stem\r\n"));
    EXPECT_TRUE (text.contains ("\r\nFiles written (" + juce::String ((int) cue.files.size()) + ")\r\n"));
    EXPECT_TRUE (text.contains ("\r\n  PASSED  " + cue.reconstruction.detail + "\r\n"));
    // endsWith, not contains: the elapsed time with one decimal is the last thing in the text,
    // with no line break after it.
    EXPECT_TRUE (text.endsWith ("\r\nRender completed.\r\nElapsed " + juce::String (cue.elapsedSeconds, 1) + " s"));

    const auto html = htmlFile.loadFileAsString();
    // findMarkupFault returns an empty string when the page passes its check; any other value is
    // the fault text, which the EXPECT prints.
    EXPECT_EQ (findMarkupFault (html.toStdString()), "");
    EXPECT_TRUE (html.contains ("<div class=\"headline good\">Cue1 &mdash; delivered</div>"));
    EXPECT_TRUE (html.contains ("<tr><th>Mix peak</th><td>" + formatPeakText (cue.mixSamplePeak, 2) + " dB</td></tr>"));
    EXPECT_TRUE (html.contains ("<p class=\"good\">PASSED - " + escapeHtml (cue.reconstruction.detail) + "</p>"));

    int waveforms = 0;

    for (const auto& file : cue.files)
    {
        EXPECT_TRUE (file.file.existsAsFile()) << file.file.getFullPathName();
        EXPECT_TRUE (text.contains ("\r\n  " + file.file.getFileName() + "   [" + file.settingsDescription + "]"));
        EXPECT_TRUE (html.contains ("<span class=\"file-name\">" + escapeHtml (file.file.getFileName()) + "</span>"));
        EXPECT_TRUE (html.contains (formatFileSizeText (file.fileSize))) << file.fileSize;
        // Counts the files that carry a non-empty overview, so it can be compared with the number
        // of svg elements in the page.
        waveforms += file.overview.isEmpty() ? 0 : 1;
    }

    // Every written file carries a picture of its audio.
    EXPECT_EQ (waveforms, (int) cue.files.size());
    // The first "<svg" in the page must be a waveform one, so no other kind of svg comes before
    // the waveforms.
    EXPECT_EQ (html.indexOf ("<svg"), html.indexOf ("<svg class=\"wave\""));
    int svgCount = 0;
    // indexOf returns -1 once nothing is left; each search restarts one character past the last
    // hit, so every occurrence is counted once.
    for (auto i = html.indexOf ("<svg"); i >= 0; i = html.indexOf (i + 1, "<svg"))
        ++svgCount;
    EXPECT_EQ (svgCount, waveforms);

    // The reports sit beside the delivery, which they leave as it was.
    const auto below = listFilesBelow (out);
    EXPECT_TRUE (below.contains ("render report.txt"));
    EXPECT_TRUE (below.contains ("Brackenfold report - Cue1.html"));
    // The folder holds the delivered files plus exactly the two reports: writing the reports added
    // nothing else and removed nothing.
    EXPECT_EQ (below.size(), (int) cue.files.size() + 2);
}

// A long token cut delivered names at their end, the stem's number, name and code with it, and
// neither report said so. They say it in the words of the template's chips ("Stem name", not
// "{stemName}"), as the naming preview does.
TEST (ReportEndToEnd, BothReportsSayWhatALongTokenLeftOutOfEachName)
{
    TemporaryFolder temp;
    constexpr double rate = 48000.0;
    const auto drums = writeTone (temp.file ("in/kick.wav"), 2, 9600, rate, 60.0, 0.5);
    const auto bass = writeTone (temp.file ("in/bass.wav"), 1, 9600, rate, 110.0, 0.4);
    auto preset = makeRenderPreset ({ "Drums", "Bass" });
    // "Harbour" repeated 20 times is 140 characters, too long to fit in a 108-character name
    // together with the rest of the template.
    const auto project = juce::String::repeatedString ("Harbour", 20);
    preset.metadata.project = project;
    // The project comes first in the template, so the shortening must fall on it while the cue,
    // number, name, code and "_final" survive.
    preset.exportSettings.naming.stemTemplate = "{project}_{cue}_{stemIndex}_{stemName}_{stemCode}_final";

    const auto out = temp.file ("out");
    const auto request = makeRequest (preset, out, { { drums }, { bass } });
    CueRenderContext context (request, {}, {});

    BatchReport report;
    report.cues.push_back (renderCue (context));
    report.outputRoot = out;

    const auto& cue = report.cues.front();
    ASSERT_TRUE (cue.ok) << cue.errors.joinIntoString (" | ");
    ASSERT_EQ (cue.files.size(), 3u);

    const auto text = formatBatchReportText (report);
    const auto html = buildHtmlReport (report);
    EXPECT_EQ (findMarkupFault (html.toStdString()), "");

    for (const auto& file : cue.files)
    {
        // The project gave way, up to where the cue's name follows it.
        const auto name = file.file.getFileName();
        // The position of "_Cue1_" is how much of the project was kept, because the kept part runs
        // up to it.
        const auto kept = name.indexOf ("_Cue1_");
        ASSERT_GT (kept, 0) << name;
        EXPECT_EQ (name.substring (0, kept), project.substring (0, kept));
        EXPECT_EQ (file.file.getFileNameWithoutExtension().length(), 108) << name;

        // The warning names what was dropped (the project from the cut onward) by the chip label
        // PubCode, not by the template token.
        const auto warning = "'" + name + "' was shortened to 108 characters: '" + project.substring (kept) + "' was left out of PubCode.";
        EXPECT_TRUE (text.contains ("\r\n  " + warning + "\r\n")) << warning << "\n" << text;
        EXPECT_TRUE (html.contains ("<li>" + escapeHtml (warning) + "</li>")) << warning;
    }

    EXPECT_TRUE (cue.files[0].file.getFileName().endsWith ("_Cue1_01_Drums_DRU_final.wav")) << cue.files[0].file.getFileName();
    EXPECT_TRUE (cue.files[1].file.getFileName().endsWith ("_Cue1_02_Bass_BAS_final.wav")) << cue.files[1].file.getFileName();

    // Two stems whose names differ only in what is left out still go to two files.
    const auto common = juce::String::repeatedString ("x", 110);
    // 110 x's before each name: cut to 108 characters, both names become the same 108 x's, which
    // would make the two stems collide.
    preset.schema.stems[0].fileNameToken = common + "Drums";
    preset.schema.stems[1].fileNameToken = common + "Bass";
    preset.exportSettings.naming.stemTemplate = "{stemName}";
    // With the mix export off, the cue writes just the two stem files, which the size check below
    // relies on.
    preset.exportSettings.fullMix.exportMix = false;

    const auto alike = temp.file ("alike");
    const auto alikeRequest = makeRequest (preset, alike, { { drums }, { bass } });
    CueRenderContext alikeContext (alikeRequest, {}, {});
    const auto alikeCue = renderCue (alikeContext);
    ASSERT_TRUE (alikeCue.ok) << alikeCue.errors.joinIntoString (" | ");
    ASSERT_EQ (alikeCue.files.size(), 2u);
    EXPECT_EQ (alikeCue.files[0].file.getFileName(), common.substring (0, 108) + ".wav");
    // The number takes its room from the stem's name as well: 108 characters, not 110.
    EXPECT_EQ (alikeCue.files[1].file.getFileName(), common.substring (0, 106) + "-2.wav");
    // The second file needs "-2", so it keeps 106 x's: 106 plus "-2" is 108. Of its 114-character
    // token, the 4 x's after position 106 and "Bass" are left out, hence 'xxxxBass'.
    EXPECT_TRUE (alikeCue.warnings.contains ("'" + common.substring (0, 106) + "-2.wav' was shortened to 108 characters: 'xxxxBass' was left out of Stem name."))
        << alikeCue.warnings.joinIntoString ("\n");
}

// A truncated track got only a warning while planning: the render reported no cue needing
// attention, and a stem whose only track it was showed up as "had nothing assigned".
TEST (ReportEndToEnd, ATrackThatCouldNotBeReadIsNamedAndTheCueNeedsAttention)
{
    TemporaryFolder temp;
    constexpr double rate = 48000.0;
    const auto preset = makeRenderPreset ({ "Drums", "Strings", "Choir" });
    const auto drums = preset.schema.stems[0].id;
    const auto strings = preset.schema.stems[1].id;

    // 16-bit stereo whose header announces 1000 frames of which 200 are there.
    const std::vector<short> samples (400, 1000);
    // 400 16-bit samples are 800 bytes, 200 stereo frames; the announced 4000 bytes would be 1000
    // such frames, as the comment above says.
    auto writeCut = [&] (const juce::String& name)
    {
        const auto file = temp.file (name);
        EXPECT_TRUE (writeBytes (file, makeWavBytes (1, 2, (int) rate, 16, samples.data(), 800, 4000)));
        return file;
    };

    struct Input
    {
        juce::File file;
        juce::String cueKey, stemId;
    };

    // The title cue has a readable kick beside a cut snare for Drums and a cut file as Strings'
    // only track; the credits cue has just a readable kick.
    const std::vector<Input> inputs {
        { writeTone (temp.file ("in/title/kick.wav"), 2, 9600, rate, 60.0, 0.5), "title", drums },
        { writeCut ("in/title/snare.wav"), "title", drums },          // beside a track that reads
        { writeCut ("in/title/strings.wav"), "title", strings },      // its stem's only track
        { writeTone (temp.file ("in/credits/kick.wav"), 2, 9600, rate, 60.0, 0.5), "credits", drums },
    };

    std::vector<Track> tracks;

    for (const auto& input : inputs)
    {
        Track track;
        track.file = input.file;
        track.cueKey = input.cueKey;
        track.stemId = input.stemId;
        (void) probeAudioFile (input.file, track.info, track.error);
        tracks.push_back (track);
    }

    // Both cut files fail the same way, so one reason string serves for every expected report line
    // below.
    const auto reason = tracks[1].error;
    ASSERT_TRUE (reason.isNotEmpty());
    ASSERT_EQ (tracks[2].error, reason);

    Cue title, credits;
    title.key = "title";
    title.name = "Main Title";
    credits.key = "credits";
    credits.name = "End Credits";

    const auto out = temp.file ("out");
    auto plan = buildBatchPlan (preset, tracks, { title, credits }, out, false);
    // Unreadable tracks do not fail the plan; they turn into a warning naming the cue and the
    // file, checked on the next line.
    ASSERT_TRUE (plan.allCuesOk) << plan.errors.joinIntoString (" | ");
    EXPECT_TRUE (plan.warnings.contains ("Main Title: 'snare.wav' could not be read and is excluded: " + reason));

    std::vector<RenderRequest> requests;

    for (auto& cuePlan : plan.cues)
        requests.push_back (std::move (cuePlan.request));

    // The requests are moved out of the plan, so the plan's cue requests are not used after this.
    const auto report = runQueue (std::move (requests), {}, {});
    ASSERT_EQ (report.cues.size(), 2u);
    const auto& cue = report.cues[0];

    // The render still ran and delivered what could be read, but the cue needs attention.
    EXPECT_TRUE (report.allOk) << cue.errors.joinIntoString (" | ");
    EXPECT_TRUE (cue.ok);
    EXPECT_FALSE (cue.files.empty());
    EXPECT_EQ (report.countCuesNeedingAttention(), 1);
    EXPECT_TRUE (cueNeedsAttention (cue));
    EXPECT_FALSE (cueNeedsAttention (report.cues[1]));

    const auto cueText = formatCueReportText (cue);
    const auto notRead = "\r\nTracks that could not be read (2)\r\n  snare.wav: " + reason + "\r\n  strings.wav: " + reason + "\r\n";
    EXPECT_TRUE (cueText.contains (notRead)) << cueText;
    EXPECT_TRUE (cueText.contains (" track(s)  peak ")) << cueText;
    EXPECT_TRUE (cueText.contains (" dB\r\n        could not be read: snare.wav\r\n")) << cueText;
    // Strings, whose only track could not be read, is listed apart from Choir, which had nothing
    // assigned at all.
    EXPECT_TRUE (cueText.contains ("\r\nPlease note - the tracks of these stems could not be read, so they have no audio:\r\n"
                                   "  02 Strings: strings.wav\r\n")) << cueText;
    EXPECT_TRUE (cueText.contains ("\r\nPlease note - these stems were in the preset and had nothing assigned:\r\n  03 Choir\r\n")) << cueText;
    EXPECT_TRUE (cueText.contains ("\r\nRender completed.\r\n"));
    // The credits cue read all its tracks, so its text must not mention unreadable tracks
    // anywhere.
    EXPECT_FALSE (formatCueReportText (report.cues[1]).contains ("could not be read"));

    const auto batchText = formatBatchReportText (report);
    EXPECT_TRUE (batchText.contains ("\r\n  cues rendered   1 of 2\r\n"));
    EXPECT_TRUE (batchText.contains ("\r\n  NEEDS ATTENTION Main Title\r\n"));
    EXPECT_TRUE (batchText.contains (notRead));

    const auto html = buildHtmlReport (report);
    EXPECT_EQ (findMarkupFault (html.toStdString()), "");
    EXPECT_TRUE (html.contains ("<div class=\"card bad\"><div class=\"n\">1</div><div class=\"l\">need attention</div></div>"));
    // The tab of the problem cue is marked has-problem, and its panel is the one with id cue0, as
    // the helpers below rely on.
    EXPECT_TRUE (html.contains ("<button role=\"tab\" data-target=\"cue0\" class=\"has-problem\" aria-selected=\"false\">Main Title</button>"));
    EXPECT_TRUE (html.contains ("<div class=\"headline bad\">Main Title &mdash; completed with problems</div>"));
    EXPECT_TRUE (html.contains ("<div class=\"headline good\">End Credits &mdash; delivered</div>"));
    EXPECT_TRUE (html.contains ("<h3 class=\"bad\">Tracks that could not be read (2)</h3>\n<ul class=\"bad\">\n"
                                "<li>" + escapeHtml ("snare.wav: " + reason) + "</li>\n<li>" + escapeHtml ("strings.wav: " + reason) + "</li>\n</ul>"));
    EXPECT_TRUE (html.contains ("<td>written; could not read snare.wav</td></tr>"));
    EXPECT_TRUE (html.contains ("<p class=\"bad\">02 Strings (strings.wav)</p>"));
    EXPECT_TRUE (html.contains ("had nothing assigned, so no file was produced for it:</p>\n<p class=\"muted\">03 Choir</p>"));
}

namespace
{
    /** The per-cue stem tables of the saved text report: for each cue's output folder, the
        "<number in the file name> <stem name>" of every row. */
    std::map<juce::String, juce::StringArray> readTextStemTables (const juce::String& text)
    {
        // Maps each cue's output folder to its rows, each reduced to "<number cell> <stem name>".
        std::map<juce::String, juce::StringArray> tables;
        juce::String folder;
        // A line containing " assigned, " (such as "3 stems assigned, 2 empty stems") opens a stem
        // table and a blank line closes it. Only rows with " track(s)  peak " are collected, so
        // rows of unmeasured stems are skipped.
        bool inTable = false;

        for (const auto& line : juce::StringArray::fromLines (text))
        {
            // The "Output: " line of a cue comes before its table and sets the folder the
            // following rows belong to.
            if (line.startsWith ("Output: "))
                folder = line.fromFirstOccurrenceOf ("Output: ", false, false);
            else if (line.contains (" assigned, "))
                inTable = true;
            else if (line.isEmpty())
                inTable = false;
            else if (inTable && line.contains (" track(s)  peak "))
            {
                // "  09 (10)  Bass              1 track(s)  peak ...", the number cell padded
                // to the widest of the table
                const auto row = line.trim();
                // The number cell ends at the first double space, so "09 (10)" with its single
                // inner space stays whole. The name is the next run up to a double space, giving
                // "09 (10) Bass" for the example above.
                const auto number = row.upToFirstOccurrenceOf ("  ", false, false);
                const auto name = row.fromFirstOccurrenceOf ("  ", false, false).trimStart().upToFirstOccurrenceOf ("  ", false, false);
                tables[folder].add (number + " " + name);
            }
        }

        return tables;
    }

    /** The same from the saved web page: the first two cells of each stem table row, per cue
        panel, keyed by the cue's output folder as the panel names it. */
    std::map<juce::String, juce::StringArray> readHtmlStemTables (const juce::String& html, const std::vector<CueReport>& cues)
    {
        std::map<juce::String, juce::StringArray> tables;

        for (int i = 0; i < (int) cues.size(); ++i)
        {
            // A panel runs from its own id to the next cue's id, or to the end of the page for the
            // last cue.
            const auto start = html.indexOf ("id=\"cue" + juce::String (i) + "\"");
            auto end = html.indexOf (start + 1, "id=\"cue" + juce::String (i + 1) + "\"");
            const auto panel = html.substring (start, end < 0 ? html.length() : end);
            const auto folder = cues[(size_t) i].outputFolder.getFullPathName();
            // The panel must show the cue's output folder, escaped, since that folder is the key
            // these rows are filed under.
            EXPECT_TRUE (panel.contains (escapeHtml (folder))) << folder;

            // Only the first tbody of the panel is read, taken to be its stem table.
            const auto table = panel.fromFirstOccurrenceOf ("<tbody>", false, false).upToFirstOccurrenceOf ("</tbody>", false, false);

            for (const auto& row : juce::StringArray::fromLines (table))
            {
                // Rows are recognised by starting a line with "<tr", so each table row has to sit
                // on its own line.
                if (! row.startsWith ("<tr"))
                    continue;

                // The text after the first "<td>" holds the first cell's content; the second cell
                // is the next "<td>" after it.
                const auto first = row.fromFirstOccurrenceOf ("<td>", false, false);
                const auto number = first.upToFirstOccurrenceOf ("</td>", false, false);
                const auto name = first.fromFirstOccurrenceOf ("<td>", false, false).upToFirstOccurrenceOf ("</td>", false, false);
                tables[folder].add (number + " " + name);
            }
        }

        return tables;
    }
} // namespace

// Three cues rendered by the job with the stems each one uses numbered 1..N in the file names:
// everything both saved reports say about stems, folders and names is read back against the
// files the render left on disk.
TEST (ReportEndToEnd, SavedReportsOfABatchAgreeWithTheFilesOnDisk)
{
    TemporaryFolder temp;
    constexpr double rate = 48000.0;
    auto preset = makeRenderPreset ({ "Drums", "Perc", "Bass", "Keys", "Pulses" });
    // consecutiveExported numbers the stems a cue exports 1..N in the file names, whatever their
    // place in the preset.
    preset.exportSettings.naming.numbering = NumberingMode::consecutiveExported;
    preset.exportSettings.naming.stemTemplate = "{project}_{cue}_{stemIndex}_{stemName}";
    const auto& stems = preset.schema.stems;

    // Which stems each cue uses (by preset position), so each cue renumbers differently.
    const std::vector<std::pair<juce::String, std::vector<int>>> uses {
        { "1M01 Opening Titles", { 0, 2, 4 } },
        { "1M02 Chase", { 1, 2, 3, 4 } },
        { "2M01 End Credits", { 4 } },
    };

    std::vector<Track> tracks;
    std::vector<Cue> cues;

    for (const auto& [name, used] : uses)
    {
        Cue cue;
        cue.name = name;
        // The key differs from the name, so tracks are matched to cues by key and never by the
        // displayed name.
        cue.key = "key " + name;
        cue.folder = temp.file ("in/" + name);
        cues.push_back (cue);

        for (auto s : used)
        {
            Track track;
            // Each input file is named after its stem and gets its own tone per stem position.
            track.file = writeTone (cue.folder.getChildFile (stems[(size_t) s].displayName + ".wav"), 2, 4800, rate, 80.0 + 40.0 * s, 0.2);
            track.cueKey = cue.key;
            track.stemId = stems[(size_t) s].id;
            ASSERT_TRUE (probeAudioFile (track.file, track.info, track.error)) << track.error;
            tracks.push_back (track);
        }
    }

    const auto out = temp.file ("Deliveries");
    auto plan = buildBatchPlan (preset, tracks, cues, out, false);
    ASSERT_TRUE (plan.allCuesOk) << plan.errors.joinIntoString (" | ");

    std::vector<RenderRequest> requests;

    for (auto& cuePlan : plan.cues)
        requests.push_back (std::move (cuePlan.request));

    BatchReport report;
    juce::WaitableEvent finished;
    RenderJob job;
    // The completion callback copies the finished report and then signals, so report is complete
    // before the wait below returns.
    ASSERT_TRUE (job.start (std::move (requests), [&] (const BatchReport& done) { report = done; finished.signal(); }));
    // Waits up to 120 seconds for the callback; waitForThreadToExit(-1) then waits without limit,
    // so the job's thread has ended before the job goes out of scope.
    ASSERT_TRUE (finished.wait (120000));
    ASSERT_TRUE (job.waitForThreadToExit (-1));
    ASSERT_TRUE (report.allOk);
    ASSERT_EQ (report.cues.size(), 3u);

    // Saved a moment after the render: the reports keep the render's times, not the saving's.
    juce::Thread::sleep (1100);
    const auto textFile = out.getChildFile (getReportBaseName (report) + ".txt");
    const auto htmlFile = out.getChildFile (getReportFileName (report));
    // A batch report is named after the project "Proj" and the render's start time to the minute.
    EXPECT_EQ (htmlFile.getFileName(), "Brackenfold report - Proj - " + report.startedAt.formatted ("%Y-%m-%d %H.%M") + ".html");
    juce::String error;
    ASSERT_TRUE (writeBatchReportText (report, textFile, error)) << error;
    ASSERT_TRUE (writeHtmlReport (report, htmlFile, error)) << error;
    const auto text = textFile.loadFileAsString();
    const auto html = htmlFile.loadFileAsString();
    const auto renderTimes = formatRenderTimes (report.startedAt, report.finishedAt);
    EXPECT_TRUE (text.contains ("\r\n" + renderTimes + "\r\n")) << text;
    EXPECT_TRUE (html.contains ("<div class=\"sub\">" + escapeHtml (renderTimes) + " &middot; " + escapeHtml (out.getFullPathName())));
    EXPECT_TRUE (text.contains ("\r\nOutput root: " + out.getFullPathName() + "\r\n"));

    // What the disk holds: for each cue folder, "<number> <stem>" of every stem file and every
    // file name.
    std::map<juce::String, juce::StringArray> stemsOnDisk, namesOnDisk;

    // listFilesBelow gives paths relative to out with '/' separators; the first part of each path
    // is the cue's folder.
    for (const auto& path : listFilesBelow (out))
    {
        const auto file = out.getChildFile (path);

        if (file == textFile || file == htmlFile)
            continue;

        const auto cueFolder = out.getChildFile (path.upToFirstOccurrenceOf ("/", false, false)).getFullPathName();
        namesOnDisk[cueFolder].add (file.getFileName());

        // Stem files may sit in a STEMS subfolder, in which case the cue's name is the folder
        // above it.
        const auto cueName = file.getParentDirectory().getFileName() == "STEMS" ? file.getParentDirectory().getParentDirectory().getFileName()
                                                                               : file.getParentDirectory().getFileName();
        // Following the template, "Proj_1M02 Chase_01_Perc" leaves "01_Perc", which becomes "01
        // Perc". Only tails that start with digits count as stems, so every other file is skipped.
        const auto tail = file.getFileNameWithoutExtension().fromFirstOccurrenceOf ("Proj_" + cueName + "_", false, false);

        if (const auto number = tail.upToFirstOccurrenceOf ("_", false, false); number.isNotEmpty() && number.containsOnly ("0123456789"))
            stemsOnDisk[cueFolder].add (tail.upToFirstOccurrenceOf ("_", false, false) + " "
                                        + tail.fromFirstOccurrenceOf ("_", false, false));
    }

    ASSERT_EQ (stemsOnDisk.size(), 3u);
    EXPECT_EQ (stemsOnDisk[out.getChildFile ("1M02 Chase").getFullPathName()].joinIntoString (", "),
               "01 Perc, 02 Bass, 03 Keys, 04 Pulses");

    // Each report's numbers read "<number in the file> (<place in the preset>)"; the number
    // before the brackets is what the disk must show.
    auto numbersOnly = [] (std::map<juce::String, juce::StringArray> tables)
    {
        for (auto& [folder, rows] : tables)
        {
            for (auto& row : rows)
                row = row.upToFirstOccurrenceOf (" ", false, false) + " " + row.fromLastOccurrenceOf (" ", false, false);

            // Both sides are sorted the same case-sensitive way, so the map comparison ignores row
            // order.
            rows.sort (false);
        }

        return tables;
    };

    for (auto& [folder, rows] : stemsOnDisk)
        rows.sort (false);

    const auto textTables = readTextStemTables (text);
    const auto htmlTables = readHtmlStemTables (html, report.cues);
    // The maps must be equal: the same set of folders, and for each one the same numbers and stem
    // names as the disk holds.
    EXPECT_EQ (numbersOnly (textTables), stemsOnDisk);
    EXPECT_EQ (numbersOnly (htmlTables), stemsOnDisk);
    // The unreduced row keeps the preset place in brackets, which the comparison above drops.
    EXPECT_TRUE (textTables.at (out.getChildFile ("1M01 Opening Titles").getFullPathName()).contains ("03 (05) Pulses"));

    // Every folder the reports name holds exactly the files they list for it.
    for (const auto& cue : report.cues)
    {
        const auto folder = cue.outputFolder.getFullPathName();
        // Each folder a cue reports must appear exactly once among the folders found on disk.
        ASSERT_EQ (namesOnDisk.count (folder), 1u) << folder;
        juce::StringArray listed;

        for (const auto& file : cue.files)
        {
            listed.add (file.file.getFileName());
            EXPECT_TRUE (text.contains ("\r\n  " + file.file.getFileName() + "   [")) << file.file.getFileName();
            EXPECT_TRUE (html.contains ("<span class=\"file-name\">" + escapeHtml (file.file.getFileName()) + "</span>"));
        }

        listed.sort (false);
        auto onDisk = namesOnDisk[folder];
        onDisk.sort (false);
        // The sorted list of file names a cue reports must match its folder on disk exactly, with
        // nothing missing and nothing extra.
        EXPECT_EQ (listed, onDisk) << folder;
    }

    // Saving again later writes the same text.
    juce::Thread::sleep (1100);
    ASSERT_TRUE (writeBatchReportText (report, textFile, error)) << error;
    // Identical text after another second: nothing in the text depends on when it was saved.
    EXPECT_EQ (textFile.loadFileAsString(), text);
}

// A cue that stopped at its fourth stem, on a float track holding a sample that is not a
// number, reported "4 stems assigned, 0 empty stems" of its 16, called the three stems before
// it digital silence (with a warning each) though they hold audio, and said nowhere that the
// other stems were not written.
TEST (ReportEndToEnd, ACueThatStoppedSaysWhatBecameOfEveryStem)
{
    TemporaryFolder temp;
    constexpr double rate = 48000.0;
    // Two seconds of frames, so the NaN placed one second in lies well inside each track.
    constexpr int frames = 2 * (int) rate;
    const juce::StringArray names { "Percussion High", "Percussion Low", "Strings", "Brass", "Woodwinds", "Harp",
                                    "Piano", "Choir", "Synth Pads", "Synth Bass", "Guitar", "Vocals",
                                    "FX", "Atmos", "Click", "Dialogue" };
    // Positions 5, 8, 11, 13 and 15 get no tracks: Harp, Synth Pads, Vocals, Atmos and Dialogue,
    // reported as 06, 09, 12, 14 and 16. That leaves 11 stems assigned.
    const std::set<int> empty { 5, 8, 11, 13, 15 };
    auto preset = makeRenderPreset (names);
    preset.exportSettings.headroom.targetDb = -1.5;

    for (auto& stem : preset.schema.stems)
        stem.shortCode = "S" + juce::String (stem.index);

    std::vector<std::vector<juce::File>> tracks (16);

    for (int i = 0; i < names.size(); ++i)
        if (empty.count (i) == 0)
            tracks[(size_t) i] = { writeTone (temp.file ("in/" + names[i] + ".wav"), 2, frames, rate, 100.0 + 30.0 * i, 0.1) };

    // A second Brass track whose sample at index rate, one second in, is a quiet NaN and every
    // other sample is 0.1; Brass is the fourth stem, where the cue must stop.
    tracks[3].push_back (writeTrack (temp.file ("in/Trumpets.wav"), 2, frames, rate, [] (int, int i)
                                     { return i == (int) rate ? std::numeric_limits<float>::quiet_NaN() : 0.1f; }));

    // Summed a window at a time (the default), and whole (a head cut), where the stems before
    // the fourth are read to their end and measured.
    for (const bool whole : { false, true })
    {
        SCOPED_TRACE (whole ? "summed whole" : "summed in windows");
        auto request = makeRequest (preset, temp.file (whole ? "out-whole" : "out-windows"), tracks);
        // A head trim of 0.01 s takes the whole-summing path described above; 0 keeps the default
        // windowed one.
        request.headTrimSeconds = whole ? 0.01 : 0.0;
        CueRenderContext context (request, {}, {});
        const auto cue = renderCue (context);

        // Exactly one error, naming the Brass stem and the Trumpets file, and no stem is called
        // digital silence.
        ASSERT_FALSE (cue.ok);
        ASSERT_EQ (cue.errors.size(), 1) << cue.errors.joinIntoString (" | ");
        EXPECT_TRUE (cue.errors[0].startsWith ("Brass: Trumpets.wav: ")) << cue.errors[0];
        EXPECT_FALSE (cue.warnings.joinIntoString ("\n").contains ("digital silence")) << cue.warnings.joinIntoString ("\n");
        EXPECT_EQ (cue.stoppedAt, "Brass");

        const auto text = formatCueReportText (cue);
        EXPECT_TRUE (text.contains ("\r\n11 stems assigned, 5 empty stems\r\n")) << text;
        EXPECT_FALSE (text.contains ("digital silence")) << text;
        EXPECT_TRUE (text.contains ("\r\nPlease note - these stems were in the preset and had nothing assigned:\r\n"
                                    "  06 Harp\r\n  09 Synth Pads\r\n  12 Vocals\r\n  14 Atmos\r\n  16 Dialogue\r\n")) << text;

        const auto html = buildHtmlCueSection (cue, 0, {});
        EXPECT_EQ (findMarkupFault (html.toStdString()), "");
        EXPECT_TRUE (html.contains ("<h3>11 stems assigned &mdash; 5 empty stems</h3>"));
        EXPECT_FALSE (html.contains ("digital silence"));

        // The mix was never measured nor its gain decided: no levels (-inf would read as a silent
        // mix), only the preset's target.
        EXPECT_FALSE (cue.levelsMeasured);
        EXPECT_FALSE (cue.leadingSilenceMeasured);
        // With the levels not measured, the Headroom block shows only the target and the reason,
        // then a blank line.
        EXPECT_TRUE (text.contains ("\r\nHeadroom\r\n  target        -1.50 dB\r\n  not measured: the cue stopped at Brass\r\n\r\n")) << text;
        EXPECT_TRUE (html.contains ("<tr><th>Channels</th><td>2</td></tr>\n<tr><th>Target</th><td>-1.50 dB</td></tr>\n"
                                    "<tr><th>Mix and gain</th><td class=\"muted\">not measured: the cue stopped at Brass</td></tr>\n</table>"));

        // Every stem with tracks says what became of it; only those before the stop were measured,
        // and only on the whole path.
        for (int i = 0; i < names.size(); ++i)
        {
            if (empty.count (i) > 0)
                continue;

            // Only the three stems before Brass (positions 0 to 2) are measured, and only when
            // summed whole.
            const bool measured = whole && i < 3;
            const auto state = juce::String (measured ? "not written" : "not measured or written") + ": the cue stopped at Brass";
            const auto number = formatTwoDigits (i + 1);
            const auto trackCount = (int) tracks[(size_t) i].size();

            // A text row is the number, two spaces, the name padded to 18, the track count padded
            // to 3, then the state.
            EXPECT_TRUE (text.contains ("\r\n  " + number + "  " + names[i].paddedRight (' ', 18) + juce::String (trackCount).paddedLeft (' ', 3)
                                        + " track(s)  " + state + "\r\n")) << names[i] << "\n" << text;

            // The HTML peak-before cell shows a level only for measured stems, otherwise "-"; the
            // peak-after cell is "-" for every row here.
            const auto peakBefore = measured ? formatLevelText (cue.stems[(size_t) i].peakDb, 2) + " dB" : juce::String ("-");
            const auto row = "<td>" + number + "</td><td>" + names[i] + "</td><td>" + juce::String (trackCount) + "</td><td>"
                           + peakBefore + "</td><td>-</td><td>" + state;
            EXPECT_TRUE (html.contains (row)) << row;
            EXPECT_EQ (cue.stems[(size_t) i].measured, measured) << names[i];
            EXPECT_FALSE (cue.stems[(size_t) i].written) << names[i];
        }

        // The error is printed indented under the Brass row, after its state.
        EXPECT_TRUE (text.contains ("track(s)  not measured or written: the cue stopped at Brass\r\n        error: Trumpets.wav: ")) << text;
        EXPECT_TRUE (text.contains ("\r\nFiles written (0)\r\n"));
    }
}

// What a cue wrote before it stopped waited out of sight and went with the rest: the reports
// call it not delivered, never written.
TEST (ReportEndToEnd, StemsWrittenBeforeTheStopAreNotDelivered)
{
    TemporaryFolder temp;
    constexpr double rate = 48000.0;
    auto preset = makeRenderPreset ({ "Drums", "Bass", "Strings" });
    // Overwrite is allowed, yet a folder sitting at the second stem's file name still blocks that
    // file, so the cue stops at Bass.
    preset.exportSettings.naming.collisionPolicy = CollisionPolicy::overwrite;
    const auto drums = writeTone (temp.file ("in/kick.wav"), 2, 9600, rate, 60.0, 0.5);
    const auto bass = writeTone (temp.file ("in/bass.wav"), 2, 9600, rate, 110.0, 0.4);
    const auto strings = writeTone (temp.file ("in/violins.wav"), 2, 9600, rate, 440.0, 0.2);

    for (const bool whole : { false, true })
    {
        SCOPED_TRACE (whole ? "summed whole" : "summed in windows");
        const auto out = temp.file (whole ? "out-whole" : "out-windows");
        ASSERT_TRUE (out.getChildFile ("STEMS/Proj_Cue1_02_Bass.wav").createDirectory());   // in the way of the second stem

        auto request = makeRequest (preset, out, { { drums }, { bass }, { strings } });
        request.headTrimSeconds = whole ? 0.01 : 0.0;
        CueRenderContext context (request, {}, {});
        const auto cue = renderCue (context);

        ASSERT_FALSE (cue.ok);
        EXPECT_EQ (cue.stoppedAt, "Bass") << cue.errors.joinIntoString (" | ");
        // Drums was written but the cue delivered no files: what came before the stop does not
        // count as delivered.
        EXPECT_TRUE (cue.files.empty());
        EXPECT_TRUE (cue.stems[0].written);
        EXPECT_FALSE (cue.stems[1].written);

        // The mix was measured before the stop: its levels stay, with the level the gain gave it.
        const auto text = formatCueReportText (cue);
        EXPECT_TRUE (cue.levelsMeasured);
        EXPECT_TRUE (text.contains ("\r\n  mix peak      " + formatPeakText (cue.mixSamplePeak, 2) + " dB\r\n")) << text;
        EXPECT_GT (cue.mixTruePeak, 0.0);
        // The after-gain line is the linear gain times the mix's true peak, formatted like the mix
        // peak.
        EXPECT_TRUE (text.contains ("\r\n  after gain     " + formatPeakText (cue.gain.gainLinear * cue.mixTruePeak, 2) + " dB true peak\r\n")) << text;
        // Drums shows its peak after gain padded to 8 and is marked not delivered; Bass and
        // Strings are marked not written.
        EXPECT_TRUE (text.contains ("\r\n  01  Drums               1 track(s)  peak " + formatLevelText (cue.stems[0].peakAfterDb, 2).paddedLeft (' ', 8)
                                    + " dB   not delivered: the cue stopped at Bass\r\n"
                                    "  02  Bass                1 track(s)  not written: the cue stopped at Bass\r\n"
                                    "  03  Strings             1 track(s)  not written: the cue stopped at Bass\r\n")) << text;
        // The HTML row gives Drums both its peak before and after gain, then the same
        // not-delivered state.
        EXPECT_TRUE (buildHtmlStemTable (cue).contains ("<td>Drums</td><td>1</td><td>" + formatLevelText (cue.stems[0].peakDb, 2) + " dB</td><td>"
                                                        + formatLevelText (cue.stems[0].peakAfterDb, 2) + " dB</td><td>not delivered: the cue stopped at Bass</td>"));
    }
}
