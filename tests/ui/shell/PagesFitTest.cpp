#include "TestFolder.h"
#include "audio/AudioTestFiles.h"
#include "core/audio/WaveformOverview.h"
#include "core/files/ConfigFolder.h"
#include "core/model/BuiltInPresets.h"
#include "core/render/CueRender.h"
#include "ui/FakeSeams.h"
#include "ui/FindByTitle.h"
#include "ui/FitCheck.h"
#include "ui/FreshLocations.h"
#include "ui/UiTestSupport.h"
#include "ui/WindowManagerHints.h"
#include "ui/pages/export/ExportPage.h"
#include "ui/pages/import/ImportPage.h"
#include "ui/pages/report/ReportPage.h"
#include "ui/pages/review/ReviewPage.h"
#include "ui/shell/MainComponent.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/SettingsDialog.h"

namespace dunmoor::ui
{
namespace
{

/** How the run the pages show went. */
enum class RunShape
{
    threeCues,  // every cue delivered
    oneCue,     // one cue delivered, its stems reconstructing its mix; the Levels & Export page shows its analysis and cleanup
    cueNotRead, // every cue delivered, one without a track it could not read: that cue needs attention
    cueFailed,  // the null test of one cue failed and nothing of it was delivered: the run failed
    namesShortened // every cue delivered, the names of one shortened for a long token without spaces
};

/**
    Every page as a busy delivery shows it: three cues of long-named tracks, the example preset
    and a report of thirty files whose names differ only near their end, at the smallest window
    and a large one, at the smallest, normal and largest interface size. What a page says about
    the run is also checked after a run of one cue and after runs in which a cue went wrong.
*/
struct PagesFitTest : ::testing::Test
{
    PagesFitTest()
    {
        clearUserData();
        main = std::make_unique<MainComponent> (std::make_unique<testing::FakeSeams>());

        // The real window, for the least size its window manager is asked to keep, under a frame
        // such as a window manager puts around it.
        window = std::make_unique<MainWindow> ("Brackenfold", std::make_unique<testing::FakeSeams>(), testing::freshLocations());
        testing::reportFrameAsAWindowManagerWould (*window->getPeer(), { 20, 1, 5, 1 }); // top, left, bottom, right
        EXPECT_TRUE (testing::pumpUntil ([&] { return (bool) window->getPeer()->getFrameSizeIfPresent(); }));
    }

    ~PagesFitTest() override
    {
        main.reset();
        window.reset();
        applyUiScale (100);
        clearUserData();
    }

    static void clearUserData()
    {
        getUserConfigFolder().deleteRecursively();
    }

    static constexpr const char* cueNames[] = { "1M01 Opening Titles", "2M14 The Long Way Round the Harbour", "3M22 End Credits Suite" };

    static constexpr const char* parts[] = { "Violins 1 Sustain Legato Close Mics", "Violins 2 Spiccato Tree", "Violas Tremolo Surround",
                                             "Celli and Basses Pizzicato Wide", "French Horns a4 Sforzando", "Trumpets Muted Staccato",
                                             "Low Brass Swells Outriggers", "Taiko Ensemble Hits Room", "Sub Boom Designed Impacts",
                                             "Synth Pulse Arpeggio Sidechained", "Choir Ahs Soprano Alto Divisi" };

    void loadSession()
    {
        auto& state = main->getAppState();
        // Two alternative mixes, so that their headings show on the Preset & Stems page.
        auto preset = makeHybridOrchestraExamplePreset();
        for (const auto* name : { "Instrumental", "Underscore without drums and percussion" })
        {
            AlternativeMix mix;
            mix.id = juce::Uuid().toDashedString();
            mix.name = name;
            mix.stemIds.add (preset.schema.stems.front().id);
            preset.schema.alternativeMixes.push_back (mix);
        }

        state.session.setPreset (preset);

        juce::AudioBuffer<float> buffer (1, 4800);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (0, i, 0.2f * std::sin ((float) i * 0.05f));

        int written = 0;
        for (const auto* cue : cueNames)
        {
            const auto folder = temp.file ("Tracks").getChildFile (cue);
            ASSERT_TRUE (folder.createDirectory());

            for (const auto* part : parts)
            {
                if (written++ == 32)
                    break;

                ASSERT_TRUE (testing::writeAudioFile (folder.getChildFile (juce::String (cue) + " " + part + ".wav"), "wav", buffer, 48000.0, 24));
            }
        }

        (void) state.session.importFiles ({ temp.file ("Tracks") }, true);
        ASSERT_EQ (state.session.getTracks().size(), 32u);
        ASSERT_EQ (state.session.getCuesWithTracks().size(), 3u);
    }

    /** A cue that wrote ten large files whose names differ only near their end. */
    CueReport makeDeliveredCue (const char* cueName, const juce::File& outputRoot)
    {
        CueReport cue;
        cue.ok = true;
        cue.cueName = cueName;
        cue.sampleRate = 48000.0;
        cue.outputFolder = outputRoot.getChildFile (cueName);
        EXPECT_TRUE (cue.outputFolder.createDirectory());

        for (int i = 1; i <= 10; ++i)
        {
            WrittenFile file;
            // Stems of two words, and the widest figures a delivery shows.
            const auto words = juce::StringArray::fromTokens (parts[i - 1], " ", "");
            file.file = cue.outputFolder.getChildFile (juce::String (cueName) + "_" + juce::String (i).paddedLeft ('0', 2) + "_" + words[0] + " " + words[1] + ".wav");
            EXPECT_TRUE (file.file.replaceWithText ("x"));
            file.fileSize = 691234567;
            file.peakDb = -18.25;
            file.settingsDescription = "WAV 24bit 48kHz 2ch";
            cue.files.push_back (file);
        }

        return cue;
    }

    /** What the render measured of the session's cue, with the longest texts its levels give:
        the gain held at 0 dB, tracks left unassigned. */
    void addMeasurements (CueReport& cue) const
    {
        const auto& session = main->getAppState().session;

        for (const auto& sessionCue : session.getCuesWithTracks())
            if (sessionCue.name == cue.cueName)
                cue.cueKey = sessionCue.key;

        int index = 0;
        for (const auto& stem : session.getPreset().schema.stems)
        {
            StemReport report;
            report.id = stem.id;
            report.name = stem.displayName;
            report.index = ++index;

            for (const auto& track : session.getTracks())
                if (track.cueKey == cue.cueKey && track.stemId == stem.id)
                    ++report.trackCount;

            report.isEmpty = report.trackCount == 0;
            report.measured = true;
            report.isDigitalSilence = report.isEmpty;
            cue.stems.push_back (report);
        }

        for (const auto& track : session.getTracks())
            if (track.cueKey == cue.cueKey && track.stemId.isEmpty())
                cue.unassignedTracks.add (track.file.getFileName());

        cue.levelsMeasured = true;
        cue.numChannels = 2;
        cue.lengthInFrames = 4800;
        cue.mixSamplePeak = 0.2;
        cue.mixTruePeak = 0.21;
        cue.afterSamplePeak = 0.2;
        cue.afterTruePeak = 0.21;
        cue.gain.peakDb = -13.56;
        cue.gain.targetDb = -1.0;
        cue.gain.predictedPeakDb = -13.56;
        cue.gain.heldAtZero = true;
        cue.leadingSilenceSeconds = 0.25;
        cue.leadingSilenceMeasured = true;

        // The cleanup read every track of the cue: most were touched, each by the widest figure a
        // row shows, one was silent throughout and one was left alone.
        juce::AudioBuffer<float> take (1, 4800);
        for (int i = 0; i < take.getNumSamples(); ++i)
            take.setSample (0, i, 0.2f * std::sin ((float) i * 0.05f));

        for (const auto& track : session.getTracks())
        {
            if (track.cueKey != cue.cueKey)
                continue;

            GatedTrackReport gated;
            gated.sourceFile = track.file.getFullPathName();
            gated.fileName = track.file.getFileName();
            gated.stemName = cue.stems.front().name;
            gated.lengthSeconds = 612.5;
            gated.wholeFileSilent = cue.gatedTracks.size() == 1;
            gated.regionCount = cue.gatedTracks.size() == 2 ? 0 : 2;
            gated.gatedSeconds = gated.regionCount > 0 ? 488.75 : 0.0;
            gated.regions = { { 0.1, 0.3, 0.12, 0.28 }, { 0.6, 0.9, 0.62, 0.88 } };
            gated.overview = overviewFromBuffer (take, 48000.0, 3000);
            cue.gatedTracks.push_back (gated);
        }
    }

    BatchReport makeReport (RunShape run)
    {
        BatchReport report;
        report.allOk = true;
        report.outputRoot = temp.file ("Deliveries");

        if (run == RunShape::oneCue)
        {
            auto cue = makeDeliveredCue (cueNames[1], report.outputRoot);
            addMeasurements (cue);
            cue.reconstruction.state = ReconstructionState::passed;
            report.cues.push_back (cue);
            return report;
        }

        for (const auto* cueName : cueNames)
            report.cues.push_back (makeDeliveredCue (cueName, report.outputRoot));

        if (run == RunShape::threeCues)
            return report;

        auto& cue = report.cues[1];
        addMeasurements (cue);
        const auto trackName = juce::String (cueNames[1]) + " " + parts[1] + ".wav";

        if (run == RunShape::namesShortened)
        {
            // As the render names files a long token shortens, and says what was left out.
            const auto token = juce::String::repeatedString ("HarbourLights", 12);

            for (auto& file : cue.files)
            {
                const auto rest = "_" + file.file.getFileNameWithoutExtension().replaceCharacter (' ', '_');
                const auto kept = 108 - rest.length();
                file.file = cue.outputFolder.getChildFile (token.substring (0, kept) + rest + ".wav");
                EXPECT_TRUE (file.file.replaceWithText ("x"));
                cue.warnings.add ("'" + file.file.getFileName() + "' was shortened to 108 characters: '" + token.substring (kept) + "' was left out of PubCode.");
            }
        }
        else if (run == RunShape::cueNotRead)
        {
            // The warning and the track as the plan reports a track that holds no audio.
            const juce::String reason ("The file contains no audio.");
            cue.unreadableTracks.push_back ({ trackName, reason, cue.stems.front().id });
            cue.warnings.add ("'" + trackName + "' could not be read and is excluded: " + reason);
        }
        else
        {
            cue.ok = false;
            cue.files.clear();
            cue.reconstruction.state = ReconstructionState::failed;
            cue.reconstruction.detail = "Residual peak -61.23 dB (tolerance -84.29 dB), RMS -79.51 dB.";
            cue.errors.add ("Reconstruction check failed: " + cue.reconstruction.detail);
            cue.warnings.add (leftUntouchedMessage (cue.outputFolder, true));
            report.allOk = false;
        }

        return report;
    }

    void showRun (RunShape run)
    {
        auto& state = main->getAppState();
        auto report = makeReport (run);

        // A run of one cue is what its analysis showed first; the Levels & Export page shows
        // the others as the export that made them.
        main->getExportPage()->formatBatchSummary (report, run == RunShape::oneCue ? ExportPage::RunKind::analysis : ExportPage::RunKind::exportRun);

        state.setOutputFolder (report.outputRoot);
        state.setLastReport (std::move (report));
        main->refreshFooter();
        testing::pumpMessages (100);

        // The players show the longest names there are: a track of the longest cue, a file of
        // the second cue.
        const Track* longest = nullptr;
        for (const auto& track : state.session.getTracks())
            if (longest == nullptr || track.file.getFileName().length() > longest->file.getFileName().length())
                longest = &track;

        main->getImportPage()->showSelection (longest->file, longest->id);

        if (run != RunShape::oneCue)
            main->getReportPage()->getCueList().selectRow (1);

        main->getReportPage()->showFile (9, false, 0.0);
        testing::pumpMessages (100);
    }

    /** What does not fit on any page at either window and any interface size; snapshots of each
        at the normal and largest size, their names starting with the prefix. */
    juce::StringArray checkEveryPage (const juce::String& prefix)
    {
        return checkPages (prefix, { Page::import, Page::preset, Page::review, Page::levelsAndExport, Page::report });
    }

    /** The smallest content the main window can be given at the present interface size, in
        interface units: the least size its window manager is asked to keep, over the scale. */
    juce::Rectangle<int> smallestWindow()
    {
        testing::pumpMessages (300); // a frame reported by the window manager takes a moment to count
        const auto least = testing::leastSizeGivenToTheWindowManager (*window->getPeer());

        if (! least)
        {
            ADD_FAILURE() << "the window manager is not given a least size";
            return { MainWindow::minimumWidth, MainWindow::minimumHeight };
        }

        const auto scale = juce::Desktop::getInstance().getGlobalScaleFactor();
        const auto units = [scale] (int pixels) { return (int) std::floor ((float) pixels / scale + 0.001f); };
        return { units (least->x), units (least->y) };
    }

    juce::StringArray checkPages (const juce::String& prefix, std::initializer_list<Page> pages)
    {
        const char* pageNames[] = { "import", "preset", "review", "export", "report" };
        juce::StringArray found;

        for (const auto percent : { 80, 100, 120 })
        {
            applyUiScale (percent);
            const juce::Rectangle<int> windows[] = { smallestWindow(), { 1600, 1000 } };

            for (const auto& size : windows)
            {
                main->setBounds (size);
                const auto where = juce::String (size.getWidth()) + "x" + juce::String (size.getHeight()) + " at " + juce::String (percent) + " %, ";

                for (const auto shown : pages)
                {
                    const auto page = (int) shown;
                    main->showPage (shown);
                    testing::pumpMessages (30);

                    for (const auto& finding : testing::FitCheck::check (*main))
                        found.addIfNotAlreadyThere (where + pageNames[page] + ": " + finding.where + ": " + finding.what);

                    // What the screen shows, in the screen's own pixels; the settings of the Levels &
                    // Export page also whole, as scrolling shows them.
                    if (percent != 80)
                    {
                        const auto name = prefix + juce::String (pageNames[page]) + "-" + juce::String (size.getWidth()) + "x" + juce::String (size.getHeight()) + "-" + juce::String (percent);
                        testing::saveSnapshot (*main, name, (float) percent / 100.0f);

                        if (page == (int) Page::levelsAndExport)
                            testing::saveSnapshot (main->getExportPage()->getContent(), name + "-settings", (float) percent / 100.0f);
                    }
                }
            }
        }

        return found;
    }

    testing::TemporaryFolder temp;
    std::unique_ptr<MainComponent> main;
    std::unique_ptr<MainWindow> window;
};

TEST_F (PagesFitTest, EveryPageAndTheSettingsDialogFitAtEverySizeAndScale)
{
    loadSession();
    showRun (RunShape::threeCues);
    auto found = checkEveryPage ("fit-");

    // Under "All cues" each track's row also names its cue.
    testing::findByTitle<juce::ComboBox> (*main->getReviewPage(), "Cue")->setSelectedId (1, juce::sendNotificationSync);
    found.addArray (checkPages ("fit-all-cues-", { Page::review }));

    for (const auto percent : { 80, 100, 120 })
    {
        applyUiScale (percent);
        SettingsDialog dialog (percent, PaletteChoice::custom, {});
        for (const auto& finding : testing::FitCheck::check (dialog))
            found.addIfNotAlreadyThere ("settings at " + juce::String (percent) + " %: " + finding.where + ": " + finding.what);

        if (percent == 120)
            testing::saveSnapshot (dialog, "fit-settings-120", 1.2f);
    }

    EXPECT_TRUE (found.isEmpty()) << found.size() << " finding(s):\n" << found.joinIntoString ("\n");
}

// The headline, the cue list, a cue's details and issues and the analysis summary change with
// the run: a run of one cue says more in its headline than a run of several.
TEST_F (PagesFitTest, WhatThePagesSayAboutARunFitsAfterOneCueAndAfterACueThatWentWrong)
{
    loadSession();

    const std::pair<RunShape, const char*> runs[] = { { RunShape::oneCue, "one-cue" }, { RunShape::cueNotRead, "cue-not-read" }, { RunShape::cueFailed, "cue-failed" } };

    for (const auto& [run, name] : runs)
    {
        showRun (run);
        const auto found = checkEveryPage ("fit-" + juce::String (name) + "-");
        EXPECT_TRUE (found.isEmpty()) << "after the run " << name << ", " << found.size() << " finding(s):\n" << found.joinIntoString ("\n");
    }
}

// The Levels & Export page says more once the project has changed since its run: the block what
// changed, the cue count line that no ticked cue has anything to render.
TEST_F (PagesFitTest, WhatTheExportPageSaysAfterTheProjectChangedSinceItsRunFits)
{
    loadSession();
    showRun (RunShape::threeCues);

    auto& session = main->getAppState().session;

    for (const auto& cue : session.getCuesWithTracks())
        session.setCueIncluded (cue.key, false);

    const auto& track = session.getTracks().front();
    session.assignTracks ({ track.id }, {}, false);
    main->getExportPage()->tick();
    ASSERT_TRUE (main->getExportPage()->getContent().summaryText.getText().startsWith ("This is the export of "));
    ASSERT_TRUE (main->getExportPage()->getContent().cueCountLabel.getText().startsWith ("No cue will be rendered"));

    const auto found = checkPages ("fit-changed-since-", { Page::levelsAndExport });
    EXPECT_TRUE (found.isEmpty()) << found.size() << " finding(s):\n" << found.joinIntoString ("\n");
}

// Names that a long token shortens were drawn cut off in the preview, which did not say what
// was left out of them.
TEST_F (PagesFitTest, TheNamingPreviewOfALongTokenFitsAndSaysWhatWasLeftOut)
{
    loadSession();
    auto& session = main->getAppState().session;
    auto preset = session.getPreset();
    preset.metadata.project = juce::String::repeatedString ("Harbour Lights ", 10).trim();
    session.updatePreset (preset);
    main->getExportPage()->refresh();

    const auto preview = juce::StringArray::fromLines (main->getExportPage()->getContent().previewText.getText());
    ASSERT_GE (preview.size(), 2);
    EXPECT_TRUE (preview[1].startsWith ("  shortened to 108 characters: '")) << preview.joinIntoString ("\n");
    EXPECT_TRUE (preview[1].endsWith ("' was left out of PubCode")) << preview[1];

    auto found = checkPages ("fit-long-token-", { Page::levelsAndExport });

    // What the run says of the names it shortened.
    showRun (RunShape::namesShortened);
    found.addArray (checkPages ("fit-long-token-run-", { Page::levelsAndExport, Page::report }));
    EXPECT_TRUE (found.isEmpty()) << found.size() << " finding(s):\n" << found.joinIntoString ("\n");
}

} // namespace
} // namespace dunmoor::ui
