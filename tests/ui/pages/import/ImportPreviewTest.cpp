/*
 * Tests the import page's preview: selection, zoom, page teardown, the S-key and right-click
 * split, files too short for a spectrogram, and one whole session as a new user would run it. The
 * held fixture swaps the page's analysis for one that logs each job's file and range under a
 * mutex. Each job then waits on a manual-reset event until the test signals it, and returns a 1x1
 * spectrogram holding its call number, so the value on screen tells which job's result won. Each
 * test drives the page and waits with pumpUntil or pumpMessages. It then checks the views and the
 * prompts, boxes and menus the seams record.
 */
#include "ImportPageTestSupport.h"


namespace dunmoor::testing
{
namespace
{
    /** The page with an analysis that waits for the test: each job records its file and range
        and returns a one-value spectrogram holding its job number. */
    struct HeldAnalysisFixture : ImportPageFixture
    {
        // The counters are atomic and the job list is locked because the analysis and the test
        // both touch them, and a job may still be running while the test reads them.
        void makePage() override
        {
            page = std::make_unique<ui::ImportPage> (*app, [this] (const juce::File& file, ui::ViewRange range, const CancelCheck& cancel)
                                                     {
                                                         // The increment comes first, so the first job is 1;
                                                         // shownJob's 0 for an empty spectrogram therefore
                                                         // never matches a real job.
                                                         const auto number = ++calls;

                                                         {
                                                             const std::lock_guard<std::mutex> lock (mutex);
                                                             // The range is logged to two decimals; the zoomed
                                                             // job whose data range the waveform reports as
                                                             // 0.375..0.625 logs as "0.38..0.62".
                                                             jobs.add (file.getFileName() + " " + juce::String (range.start, 2) + ".." + juce::String (range.end, 2));
                                                         }

                                                         // The job polls the gate every millisecond and
                                                         // checks cancel between waits, so a held job still
                                                         // notices a new selection or the page going away.
                                                         while (! gate.wait (1))
                                                             if (cancel())
                                                             {
                                                                 // A cancelled job counts itself in stopped and
                                                                 // returns an empty result, which is how the tests
                                                                 // see that it was stopped rather than finished.
                                                                 ++stopped;
                                                                 return ui::PreviewAnalysisResult {};
                                                             }

                                                         ui::PreviewAnalysisResult result;
                                                         result.spectrogram.columns = result.spectrogram.bins = 1;
                                                         result.spectrogram.values = { (float) number };

                                                         // Only zoomed jobs get a one-bucket overview; that
                                                         // single bucket is how the zoom test tells the
                                                         // stretch's own waveform from the whole file's.
                                                         if (! range.isWholeFile())
                                                             result.overview.minimums = result.overview.maximums = { 0.25f };

                                                         return result;
                                                     });
            page->setSize (1200, 700);
        }

        // The log is emptied as it is read, so each check sees only the jobs started since the
        // previous one.
        juce::StringArray takeJobs()
        {
            const std::lock_guard<std::mutex> lock (mutex);
            auto taken = jobs;
            jobs.clear();
            return taken;
        }

        float shownJob() const
        {
            const auto& s = findByTitle<ui::SpectrogramView> (*page, "Spectrogram")->getSpectrogram();
            return s.values.empty() ? 0.0f : s.values[0];
        }

        // The event is manual-reset, so one signal releases the job that is waiting and lets every
        // later job pass without waiting.
        juce::WaitableEvent gate { true };
        std::atomic<int> calls { 0 };
        std::atomic<int> stopped { 0 };
        std::mutex mutex;
        juce::StringArray jobs;
    };
} // namespace

TEST_F (HeldAnalysisFixture, ZoomedDetailComesOnceTheZoomSettlesAndTheWholeFileIsKept)
{
    gate.signal(); // every job runs through
    importTree();
    page->selectTracks ({ idOf ("Violins.wav") });
    auto& spectrogram = *findByTitle<ui::SpectrogramView> (*page, "Spectrogram");
    auto& waveform = *findByTitle<ui::WaveformView> (*page, "Waveform");

    // Waits for job 1 to be on screen and the view to be idle before the zoom steps start.
    ASSERT_TRUE (pumpUntil ([&] { return shownJob() == 1.0f && ! spectrogram.isBusy(); }));
    EXPECT_EQ (takeJobs(), juce::StringArray ("Violins.wav 0.00..1.00"));

    // Selecting the shown track again changes nothing.
    page->selectTracks ({ idOf ("Violins.wav") });
    pumpMessages (300);
    EXPECT_EQ (calls, 1);

    // Two steps in quick succession make one job for where the view settled.
    page->zoomBy (0.5, 0.5);
    page->zoomBy (0.5, 0.5);
    // No job has started right after the two steps: it waits for the view to settle. Halving twice
    // about the middle takes 0..1 to 0.25..0.75 and then to 0.375..0.625.
    EXPECT_EQ (calls, 1);
    ASSERT_TRUE (pumpUntil ([&] { return calls == 2 && shownJob() == 2.0f; }));
    EXPECT_EQ (takeJobs(), juce::StringArray ("Violins.wav 0.38..0.62"));
    // Once the zoomed result lands, the page's data range matches its view range.
    EXPECT_FALSE (page->getDataRange().differsFrom (page->getViewRange()));
    EXPECT_EQ (waveform.getDataRange(), juce::Range<double> (0.375, 0.625));
    EXPECT_EQ (waveform.getPeaks().getNumBuckets(), 1) << "the stretch's own waveform";

    // Back to the whole file: the kept picture, nothing computed. In and out again within the
    // settle time: nothing either.
    page->setZoomRange (0.0, 1.0);
    // Going back to the whole file shows job 1's kept picture at once, with no new call.
    EXPECT_EQ (shownJob(), 1.0f);
    EXPECT_EQ (spectrogram.getDataRange(), juce::Range<double> (0.0, 1.0));
    page->zoomBy (0.5, 0.5);
    // The zoom out of 2.0 undoes the zoom in of 0.5 before the view settles. After 400 ms of
    // pumping there is still no third job, and job 1's picture is still shown.
    page->zoomBy (2.0, 0.5);
    pumpMessages (400);
    EXPECT_EQ (calls, 2);
    EXPECT_EQ (shownJob(), 1.0f);
}

TEST_F (HeldAnalysisFixture, ANewSelectionNeverWaitsForTheOldJobAndItsResultIsDropped)
{
    // The gate is never signalled here until the end, so job 1 stays held while the selection
    // changes.
    importTree();
    page->selectTracks ({ idOf ("Violins.wav") });
    ASSERT_TRUE (pumpUntil ([&] { return calls == 1; }));

    page->selectTracks ({ idOf ("Horns.wav") });
    // The shown track changes at once, without waiting for the held job to end.
    EXPECT_EQ (page->getShownTrackId(), idOf ("Horns.wav"));
    // The held job notices cancel and counts as stopped, and job 2 starts for Horns.
    ASSERT_TRUE (pumpUntil ([&] { return stopped == 1 && calls == 2; }));

    gate.signal();
    ASSERT_TRUE (pumpUntil ([&] { return shownJob() != 0.0f; }));
    // Extra pumping gives a late result time to arrive, so a stale picture would show up here.
    pumpMessages (100);
    EXPECT_EQ (shownJob(), 2.0f);
    EXPECT_EQ (takeJobs(), juce::StringArray ({ "Violins.wav 0.00..1.00", "Horns.wav 0.00..1.00" }));
}

TEST_F (HeldAnalysisFixture, DestroyingThePageMidJobStopsItPromptly)
{
    importTree();
    page->selectTracks ({ idOf ("Violins.wav") });
    ASSERT_TRUE (pumpUntil ([&] { return calls == 1; }));

    // The gate is not signalled, so job 1 is held while the page is destroyed. Stopped is already
    // 1 right after reset, so tearing down the page waits for the job to see cancel.
    page.reset();
    EXPECT_EQ (stopped, 1);
    // Lets any messages still queued for the destroyed page run, so a dangling callback would show
    // up here.
    pumpMessages (50);
}

TEST_F (ImportPageFixture, SplitWithTheKeyAtThePointer)
{
    importTree();
    page->selectTracks ({ idOf ("Violins.wav") });
    auto& waveform = *findByTitle<ui::WaveformView> (*page, "Waveform");
    auto& spectrogram = *findByTitle<ui::SpectrogramView> (*page, "Spectrogram");

    // Neither view under the pointer, or a modifier held: the key is not the page's.
    EXPECT_FALSE (page->keyPressed (juce::KeyPress ('s')));

    // The pointer is put at the middle of the drawing area, which both views report as position
    // 0.5.
    const auto area = waveform.getDrawingArea();
    waveform.mouseMove (mouseEventAt (waveform, { (float) area.getX() + area.getWidth() * 0.5f, 20.0f }));
    EXPECT_NEAR (spectrogram.getHoverPosition(), 0.5, 1e-3) << "the pointer is mirrored";
    // With Shift held, the page leaves the S key alone even with the pointer over a view.
    EXPECT_FALSE (page->keyPressed (juce::KeyPress ('s', juce::ModifierKeys::shiftModifier, 0)));

    ASSERT_TRUE (page->keyPressed (juce::KeyPress ('s')));
    ASSERT_EQ (seams->prompts.size(), 1u);
    const auto& prompt = seams->prompts[0].request;
    EXPECT_EQ (prompt.title, "Split this stem");
    EXPECT_EQ (prompt.message, "The part up to 0:01.0 keeps the name it has.\nThe part after it becomes a new stem, both the same length as the original.");
    EXPECT_EQ (prompt.fields[0].initialText, "Violins 2");
    // A non-negative marker position means the split marker is shown; the tests read a negative
    // one as hidden.
    EXPECT_GE (waveform.getMarkerPosition(), 0.0);

    ASSERT_TRUE (seams->answerPrompt (true, { "Violins 2" }));
    EXPECT_LT (waveform.getMarkerPosition(), 0.0) << "the marker goes with the dialog";
    EXPECT_TRUE (reel.getChildFile ("1M01/Violins 2.wav").existsAsFile());
    // The original's audio stays on disk as Violins_splitted.wav beside the new half.
    EXPECT_TRUE (reel.getChildFile ("1M01/Violins_splitted.wav").existsAsFile());
    EXPECT_NE (trackNamed (app->session, "Violins 2.wav"), nullptr);
    EXPECT_TRUE (page->getShownTrackId().isEmpty()) << "the split track has gone from the preview";

    // A name that would be lost is refused before anything moves.
    page->selectTracks ({ idOf ("Horns.wav") });
    // A name ending in "_splitted" is refused, with an error box, and no file appears.
    page->splitTrackAt (0.5, "Horns_splitted");
    ASSERT_NE (seams->lastBox(), nullptr);
    EXPECT_EQ (seams->lastBox()->request.title, "The stem was not split");
    EXPECT_FALSE (reel.getChildFile ("1M01/Horns_splitted.wav").exists());

    // The popup of a right click offers the split at that point; dismissing it hides the marker.
    page->offerSplitAt (0.5);
    const auto items = seams->lastMenuItems();
    // The menu has two items: the position as a label, and the split action with its key.
    ASSERT_EQ (items.size(), 2u);
    EXPECT_EQ (items[0].text, "At 0:00.8");
    EXPECT_EQ (items[1].text, "Split stem here (S)");
    EXPECT_GE (waveform.getMarkerPosition(), 0.0);
    seams->dismissMenu();
    EXPECT_LT (waveform.getMarkerPosition(), 0.0);
}

// A 16-frame file had its name and waveform in the player while the spectrogram said "No file
// selected".
TEST_F (ImportPageFixture, AFileTooShortForASpectrogramSaysSo)
{
    // The tone is 16 frames long at 48 kHz, well below the 1024 samples the message asks for.
    writeTone (reel.getChildFile ("1M01/Click.wav"), 16.0 / 48000.0);
    importTree();
    page->selectTracks ({ idOf ("Click.wav") });
    auto& spectrogram = *findByTitle<ui::SpectrogramView> (*page, "Spectrogram");
    ASSERT_TRUE (pumpUntil ([&] { return ! spectrogram.isBusy(); }));
    EXPECT_EQ (findByTitle<juce::Label> (*page, "File name")->getText(), "Click.wav");
    EXPECT_EQ (spectrogram.getMessageText(), "Too short for a spectrogram: the file has 16 samples, and a spectrogram needs at least 1024.");

    // Clearing the selection puts back the no-file message in place of the too-short one.
    page->selectTracks ({});
    EXPECT_EQ (spectrogram.getMessageText(), "No file selected");
}

// A second split of a track proposed the name the first split had written and then wrote
// "Violins 2_2.wav" without a word.
TEST_F (ImportPageFixture, ASecondSplitProposesAFreeNameAndWritesOnlyTheNameShown)
{
    importTree();
    page->selectTracks ({ idOf ("Violins.wav") });
    // Asks for the split name at 1 s directly, without the key or the menu.
    page->askForSplitName (1.0);
    ASSERT_EQ (seams->prompts.size(), 1u);
    EXPECT_EQ (seams->prompts[0].request.fields[0].initialText, "Violins 2");
    ASSERT_TRUE (seams->answerPrompt (true, { "Violins 2" }));

    page->selectTracks ({ idOf ("Violins.wav") });
    auto& waveform = *findByTitle<ui::WaveformView> (*page, "Waveform");
    page->offerSplitAt (0.25);
    ASSERT_TRUE (seams->chooseMenuItemNamed ("Split stem here (S)"));
    ASSERT_EQ (seams->prompts.size(), 2u);
    // "Violins 2" is taken by the first split, so the proposal moves on to "Violins 3".
    EXPECT_EQ (seams->prompts[1].request.fields[0].initialText, "Violins 3");

    // The name of the first split's half, typed anyway: asked again, with a free name offered.
    ASSERT_TRUE (seams->answerPrompt (true, { "Violins 2" }));
    ASSERT_EQ (seams->prompts.size(), 3u);
    const auto& again = seams->prompts[2].request;
    EXPECT_TRUE (again.message.startsWith ("\"Violins 2.wav\" is already the name of a file in that folder. The name below is free; "
                                           "change it or press Split.\n\nThe part up to 0:00.5 keeps the name it has.")) << again.message;
    EXPECT_EQ (again.fields[0].initialText, "Violins 3");
    EXPECT_GE (waveform.getMarkerPosition(), 0.0) << "the marker stays while the name is asked again";

    ASSERT_TRUE (seams->answerPrompt (true, { "Violins 3" }));
    // Each split keeps its own original: the second one is numbered "Violins_splitted2" because
    // "Violins_splitted.wav" is already there.
    EXPECT_EQ (TemporaryFolder::listing (reel.getChildFile ("1M01")).joinIntoString ("|"),
               "Horns.wav|Pad.wav|Violins 2.wav|Violins 3.wav|Violins.wav|Violins_splitted.wav|Violins_splitted2.wav");
    EXPECT_NE (trackNamed (app->session, "Violins 3.wav"), nullptr);
    EXPECT_LT (waveform.getMarkerPosition(), 0.0);
}

TEST_F (ImportPageFixture, SnapshotWithTracksSelectionClippingAndAZoomedPreview)
{
    importTree();
    // Waits for the track overviews before selecting, so the snapshot shows them drawn.
    ASSERT_TRUE (waitForOverviews());
    page->selectTracks ({ idOf ("Violins.wav") });
    page->zoomBy (0.5, 0.3);

    auto& waveform = *findByTitle<ui::WaveformView> (*page, "Waveform");
    // Waits until the waveform holds data for exactly the zoomed view and the spectrogram is idle,
    // so the snapshot shows finished pictures.
    ASSERT_TRUE (pumpUntil ([&] { return waveform.getDataRange() == juce::Range<double> (page->getViewRange().start, page->getViewRange().end)
                                         && ! findByTitle<ui::SpectrogramView> (*page, "Spectrogram")->isBusy(); }));
    page->repaint();
    pumpMessages (50);

    EXPECT_EQ (page->getCellTooltip (2, ui::ImportColumn::clip), "Clipped.") << "Kick";
    saveSnapshot (*page, "import");
}

// A new user's first session: a cue folder dropped on the page, sorted and searched, tracks
// assigned from the menu, a new stem typed, a file renamed and a track split with the S key.
TEST_F (ImportPageFixture, EndToEndAsANewUserWorks)
{
    const auto cue = temp.file ("Delivery/2M05 Chase");
    writeTone (cue.getChildFile ("Violins Hi.wav"), 3.0);
    writeTone (cue.getChildFile ("Synth Pad.wav"), 4.0);
    writeTone (cue.getChildFile ("Taiko.wav"), 2.0);
    writeTone (cue.getChildFile ("Kick.wav"), 1.0);

    // A drag enter comes before the drop, as a real drag would send it.
    page->fileDragEnter ({ cue.getFullPathName() }, 5, 5);
    page->filesDropped ({ cue.getFullPathName() }, 5, 5);
    EXPECT_EQ (app->session.getTracks().size(), 4u);
    EXPECT_TRUE (seams->boxes.empty()) << "a clean import says nothing";
    EXPECT_EQ (app->getRecentImportFolders()[0], cue.getFullPathName());

    // Sorted by length, longest first, then searched.
    table().getHeader().setSortColumnId (ui::ImportColumn::duration, false);
    ASSERT_TRUE (pumpUntil ([&] { return shownNames() == "Synth Pad Violins Hi Taiko Kick"; }));
    auto& search = *findByTitle<juce::TextEditor> (*page, "Search");
    // Only "Synth Pad" and "Taiko" contain a "t", so the search keeps just those two, still in
    // duration order.
    search.setText ("t", true);
    ASSERT_TRUE (pumpUntil ([&] { return shownNames() == "Synth Pad Taiko"; })) << shownNames();

    // Both to Percussion from the menu, then the pad to a stem of its own.
    page->selectTracks ({ trackIdNamed (app->session, "Taiko.wav"), trackIdNamed (app->session, "Synth Pad.wav") });
    page->showAssignMenu ({ 50, 50 });
    ASSERT_TRUE (seams->chooseStemMenuItem ("Percussion"));
    EXPECT_EQ (trackNamed (app->session, "Taiko.wav")->stemId, stemIdNamed (app->session, "Percussion"));

    page->selectTracks ({ trackIdNamed (app->session, "Synth Pad.wav") });
    page->showAssignMenu ({ 50, 50 });
    ASSERT_TRUE (seams->chooseMenuItemNamed ("New stem"));
    ASSERT_EQ (seams->prompts.back().request.title, "New stem");
    seams->answerPrompt (true, { "Pads" });
    EXPECT_EQ (trackNamed (app->session, "Synth Pad.wav")->stemId, stemIdNamed (app->session, "Pads"));
    EXPECT_EQ (app->templateStore.getTemplates().size(), 1u);

    // The violins get a clearer file name.
    search.setText ({}, true);
    // Waits for the page to report a shown track count of -1 once the search is cleared, before
    // selecting a track the filter had hidden.
    ASSERT_TRUE (pumpUntil ([&] { return page->getShownTrackCount() == -1; }));
    page->selectTracks ({ trackIdNamed (app->session, "Violins Hi.wav") });
    page->showAssignMenu ({ 50, 50 });
    ASSERT_TRUE (seams->chooseMenuItemNamed ("Rename file"));
    seams->answerPrompt (true, { "Violins High" });
    EXPECT_TRUE (cue.getChildFile ("Violins High.wav").existsAsFile());
    EXPECT_FALSE (cue.getChildFile ("Violins Hi.wav").exists());
    EXPECT_EQ (page->getShownFile(), cue.getChildFile ("Violins High.wav")) << "the preview follows the rename";

    // Split at the pointer with the S key.
    auto& waveform = *findByTitle<ui::WaveformView> (*page, "Waveform");
    const auto area = waveform.getDrawingArea();
    // The split point is a third of the way across the drawing area.
    waveform.mouseMove (mouseEventAt (waveform, { (float) area.getX() + area.getWidth() / 3.0f, 10.0f }));
    ASSERT_TRUE (page->keyPressed (juce::KeyPress ('s')));
    seams->answerPrompt (true, { "Violins High 2" });

    EXPECT_EQ (TemporaryFolder::listing (cue).joinIntoString ("|"),
               "Kick.wav|Synth Pad.wav|Taiko.wav|Violins High 2.wav|Violins High.wav|Violins High_splitted.wav");
    EXPECT_EQ (app->session.getTracks().size(), 5u);
    // The split half joins the same cue, so there is still one cue with tracks.
    EXPECT_EQ (app->session.getCuesWithTracks().size(), 1u);
    EXPECT_EQ (trackNamed (app->session, "Synth Pad.wav")->stemId, stemIdNamed (app->session, "Pads")) << "other tracks keep their decisions";

    // Dropping the folder again adds nothing and says why the original stayed out.
    const auto boxes = seams->boxes.size();
    page->filesDropped ({ cue.getFullPathName() }, 5, 5);
    EXPECT_EQ (app->session.getTracks().size(), 5u);
    ASSERT_EQ (seams->boxes.size(), boxes + 1);
    EXPECT_EQ (seams->lastBox()->request.title, "One split file was not imported");
    EXPECT_EQ (seams->lastBox()->request.icon, juce::MessageBoxIconType::InfoIcon);
}

} // namespace dunmoor::testing
