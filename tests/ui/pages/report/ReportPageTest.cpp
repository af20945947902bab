#include "ReportPageFixture.h"
#include "ui/look/ShortenedText.h"
#include "ui/look/Theme.h"
#include "ui/pages/report/ReportTexts.h"

namespace dunmoor::testing
{

TEST_F (ReportPageTest, WithoutAReportTheButtonsWaitAndThePlayerIsHidden)
{
    EXPECT_EQ (page->getHeadline().getText(), "No render yet");
    EXPECT_EQ (page->getHeadline().findColour (juce::Label::textColourId), ui::currentPalette().textSecondary);
    EXPECT_EQ (page->getDetails().getText().replace ("\n", " "), ui::noReportDetailsText);
    EXPECT_TRUE (page->getDetails().getText().contains ("\n")) << "broken into lines that fit the column";
    EXPECT_FALSE (page->getIssues().isVisible());
    EXPECT_FALSE (page->getCueList().isVisible());
    EXPECT_EQ (table().getNumRows(), 0);

    for (auto* button : { &page->getOpenInBrowserButton(), &page->getSaveHtmlButton(), &page->getSaveTextButton(), &page->getCopyListButton() })
        EXPECT_FALSE (button->isEnabled()) << button->getButtonText();

    // The output folder exists; once it is gone the button waits too.
    EXPECT_TRUE (page->getOpenFolderButton().isEnabled());

    for (auto* c : std::initializer_list<juce::Component*> { &page->getPlayer(), &page->getGrip() })
        EXPECT_FALSE (c->isVisible());

    // The report buttons sit at the bottom right, the folder button in the corner.
    EXPECT_EQ (page->getOpenFolderButton().getBounds(), juce::Rectangle<int> (1360 - 12 - 170, 860 - 12 - 30, 170, 30));
    EXPECT_EQ (page->getOpenInBrowserButton().getRight(), page->getSaveHtmlButton().getX() - 5);
    saveSnapshot (*page, "report-page-empty");

    ASSERT_TRUE (outputRoot.deleteRecursively());
    page->refresh();
    EXPECT_FALSE (page->getOpenFolderButton().isEnabled());
}

TEST_F (ReportPageTest, ThreeCuesWithAnErrorInTheSecondArriveOnTheSecond)
{
    deliver (renderThreeCuesWithTheSecondInError());

    EXPECT_EQ (page->getHeadline().getText(), "Run failed");
    EXPECT_EQ (page->getHeadline().findColour (juce::Label::textColourId), ui::currentPalette().bad);
    EXPECT_TRUE (page->getCueList().isVisible());
    EXPECT_EQ (page->getCueList().getSelectedRow(), 1);
    EXPECT_EQ (page->getSelectedCue()->cueName, "1m02 Chase");

    EXPECT_TRUE (page->getIssues().isVisible());
    EXPECT_EQ (page->getIssues().getText(), "Error: Brass: could not read horns.wav");
    EXPECT_TRUE (page->getDetails().getText().startsWith ("Length 0:00.5\n48 kHz stereo\n2 stems assigned - 0 empty stems"));
    EXPECT_EQ (shownFileNames(), juce::StringArray ({ "Proj_1m02 Chase_01_Strings.wav", "Proj_1m02 Chase_02_Brass.wav", "Proj_1m02 Chase_Full Mix.wav" }));

    // The player and its buttons are in the right column, the issues above the table.
    EXPECT_TRUE (page->getPlayer().isVisible());
    EXPECT_EQ (page->getWaveform().getHeight(), 44);
    EXPECT_LT (page->getIssues().getBottom(), table().getY());
    EXPECT_EQ (table().getBottom() + 6, page->getGrip().getY());
    EXPECT_EQ (page->getGrip().getBottom(), 860 - 12 - 164);

    // The mix in the player, with its spectrogram.
    page->showFile (2, false, 0.0);
    EXPECT_TRUE (pumpUntil ([this] { return ! page->getSpectrogram().isBusy(); }));
    EXPECT_FALSE (page->getSpectrogram().getSpectrogram().values.empty());
    page->updateTransport();
    EXPECT_EQ (page->getTimeLabel().getText(), "0:00.5");
    EXPECT_EQ (page->getFileNameLabel().getText(), "Proj_1m02 Chase_Full Mix.wav");
    EXPECT_GE (page->getFileNameLabel().getWidth(), 200) << "the name has room to show";
    saveSnapshot (*page, "report-page-three-cues");

    // Another cue from the list.
    page->getCueList().selectRow (2);
    EXPECT_EQ (page->getSelectedCue()->cueName, "1m03 Home");
    EXPECT_TRUE (page->getIssues().getText().isEmpty()) << "nothing to say, in the room the run's issues keep";
    EXPECT_EQ (table().getRow (0)->fileName, "Proj_1m03 Home_01_Strings.wav");
}

TEST_F (ReportPageTest, OneCueHidesTheListAndColoursTheHeadlineByItsWarnings)
{
    auto report = render ({ "1m01 Arrival" });
    deliver (report);

    EXPECT_FALSE (page->getCueList().isVisible());
    EXPECT_EQ (page->getHeadline().getText(), "Rendered 3 file(s)  -  stems reconstruct the mix");
    EXPECT_EQ (page->getHeadline().findColour (juce::Label::textColourId), ui::currentPalette().good);
    EXPECT_TRUE (page->getDetails().getText().startsWith ("Length 0:00.5"));
    EXPECT_EQ (table().getNumRows(), 3);

    report.cues[0].warnings.add ("1 track resampled from 44.1 kHz");
    deliver (report);
    EXPECT_EQ (page->getHeadline().findColour (juce::Label::textColourId), ui::currentPalette().warning);
    EXPECT_EQ (page->getIssues().getText(), "Warning: 1 track resampled from 44.1 kHz");

    // Without a cue list, a column kept for the details stood mostly empty beside a table that
    // shortened every name: the table has the page's width, the headline and the warning run
    // across it, and the details sit beside the player.
    EXPECT_EQ (table().getX(), page->getHeadline().getX());
    EXPECT_EQ (table().getRight(), page->getHeadline().getRight());
    EXPECT_GE (page->getIssues().getY(), page->getHeadline().getBottom());
    EXPECT_LE (page->getIssues().getBottom(), table().getY());
    EXPECT_GT (page->getDetails().getY(), table().getBottom());
    EXPECT_LT (page->getDetails().getRight(), page->getPlayer().getX());

    // The verdict colour survives a palette change, which re-colours toned labels.
    auto palette = ui::defaultPalette();
    palette.warning = juce::Colour (0xffaa7700);
    page->addToDesktop (0);
    ui::applyPalette (palette);
    EXPECT_EQ (page->getHeadline().findColour (juce::Label::textColourId), palette.warning);
    ui::applyPalette (ui::defaultPalette());
}

// A refresh for the run on show (a rename, a new output folder) must not throw away what the
// user is looking at; only a new run starts over.
TEST_F (ReportPageTest, TheSameRunKeepsCueSortAndPlayerFileAndANewRunStartsOver)
{
    deliver (render ({ "1m01 Arrival", "1m02 Chase", "1m03 Home" }));
    EXPECT_EQ (page->getCueList().getSelectedRow(), 0);

    page->getCueList().selectRow (2);
    table().getTable().getHeader().setSortColumnId (ui::fileColumn, false);
    ASSERT_TRUE (pumpUntil ([this] { return table().getSortColumnId() == ui::fileColumn; }));
    page->showFile (1, false, 0.0);
    const auto file = page->getCurrentFile();

    state->setOutputFolder (temp.file ("Elsewhere"));
    pumpMessages (50);
    page->refresh();

    EXPECT_EQ (page->getCueList().getSelectedRow(), 2);
    EXPECT_EQ (table().getSortColumnId(), ui::fileColumn);
    EXPECT_EQ (page->getCurrentFile(), file);
    EXPECT_EQ (page->getCurrentRow(), 1);
    EXPECT_FALSE (page->getOpenFolderButton().isEnabled());

    deliver (renderThreeCuesWithTheSecondInError());
    EXPECT_EQ (page->getCueList().getSelectedRow(), 1);
    EXPECT_EQ (table().getSortColumnId(), ui::noSortColumn);
    EXPECT_TRUE (page->getCurrentFile().isEmpty());
}

} // namespace dunmoor::testing

namespace dunmoor::testing
{

// Picking 1M01 after 9M99 pushed the table down 84 px, as the warnings over it grew: a click
// aimed at a row landed on another. Nor does the list of cues move, scrolled to its end, when
// the details under it have fewer lines.
TEST_F (ReportPageTest, PickingAnotherCueMovesNeitherTheTableNorTheList)
{
    BatchReport report;
    report.allOk = true;
    report.outputRoot = outputRoot;

    for (int i = 0; i < 24; ++i)
    {
        CueReport cue;
        cue.ok = true;
        cue.cueName = juce::String (1 + i / 3) + "M" + juce::String (i + 1).paddedLeft ('0', 2);
        cue.sampleRate = 48000.0;
        cue.lengthInFrames = 48000 * 90;
        cue.numChannels = 2;
        cue.reconstruction.state = ReconstructionState::passed;
        cue.outputFolder = outputRoot.getChildFile (cue.cueName);
        ASSERT_TRUE (cue.outputFolder.createDirectory());

        WrittenFile mix;
        mix.file = cue.outputFolder.getChildFile (cue.cueName + "_Full Mix.wav");
        ASSERT_TRUE (mix.file.replaceWithText ("x"));
        mix.fileSize = 1;
        mix.kind = 1;
        mix.settingsDescription = "WAV 24bit 48kHz 2ch";
        cue.files.push_back (mix);

        // Warnings, an error and a leading silence, a check skipped, or nothing to say.
        if (i % 4 == 1)
        {
            for (int w = 1; w <= 4; ++w)
                cue.warnings.add ("Stem " + juce::String (w) + " is quiet: its loudest moment in '" + cue.cueName
                                  + " Strings and Harps Divisi Take " + juce::String (w) + ".wav' stays below -40 dB, so check it was assigned as meant.");
        }
        else if (i % 4 == 2)
        {
            cue.errors.add ("Brass: could not read horns.wav");
            cue.leadingSilenceSeconds = 1.25;
        }
        else if (i % 4 == 3)
        {
            cue.reconstruction.state = ReconstructionState::skipped;
        }

        report.cues.push_back (cue);
    }

    deliver (report);
    auto& cueList = page->getCueList();

    // The window at its smallest, at 100 % and at 120 % (in interface units).
    for (const auto size : { juce::Point<int> (1360, 712), juce::Point<int> (1100, 572), juce::Point<int> (917, 452) })
    {
        SCOPED_TRACE (size.toString());
        page->setSize (size.x, size.y);
        ASSERT_TRUE (cueList.isVisible());
        cueList.scrollToEnsureRowIsOnscreen (23);
        ASSERT_TRUE (cueList.getVerticalPosition() > 0.0) << "the list scrolls";

        clickCue (23);
        const auto tableBounds = table().getBounds();
        const auto listBounds = cueList.getBounds();
        const auto rowTop = [&] (int row) { return cueList.getRowPosition (row, true).getY(); };
        const auto lastRowTop = rowTop (23);

        for (const int row : { 22, 21, 20, 23, 21 })
        {
            clickCue (row);
            ASSERT_EQ (page->getSelectedCue()->cueName, report.cues[(size_t) row].cueName);
            EXPECT_EQ (table().getBounds().toString(), tableBounds.toString()) << report.cues[(size_t) row].cueName;
            EXPECT_EQ (cueList.getBounds().toString(), listBounds.toString()) << report.cues[(size_t) row].cueName;
            EXPECT_EQ (rowTop (23), lastRowTop) << report.cues[(size_t) row].cueName;

            // The block keeps its room over the table; what it says is the picked cue's.
            EXPECT_TRUE (page->getIssues().isVisible());
            EXPECT_EQ (page->getIssues().getText().isEmpty(), row % 4 == 0 || row % 4 == 3) << page->getIssues().getText();
        }

        saveSnapshot (*page, "report-page-picked-cue-" + juce::String (size.x));
    }
}

// A cue picked opened with its table scrolled where the cue before was left, its first files out
// of sight. Another cue opens at its first file; a rename in the cue shown keeps the place.
TEST_F (ReportPageTest, APickedCueOpensAtItsFirstFile)
{
    BatchReport report;
    report.allOk = true;
    report.outputRoot = outputRoot;

    for (const auto* name : { "1m01", "1m02" })
    {
        CueReport cue;
        cue.ok = true;
        cue.cueName = name;
        cue.sampleRate = 48000.0;
        cue.outputFolder = outputRoot.getChildFile (name);
        ASSERT_TRUE (cue.outputFolder.createDirectory());

        for (int i = 1; i <= 40; ++i)
        {
            WrittenFile written;
            written.file = cue.outputFolder.getChildFile (juce::String (name) + " Take " + juce::String (i) + ".wav");
            ASSERT_TRUE (written.file.replaceWithText ("x"));
            written.fileSize = 1;
            written.settingsDescription = "WAV 24bit 48kHz 2ch";
            cue.files.push_back (written);
        }

        report.cues.push_back (cue);
    }

    deliver (report);
    auto& list = table().getTable();
    const auto firstRowShows = [&] { return list.getViewport()->getViewPositionY() == 0 && list.getVerticalPosition() == 0.0; };
    ASSERT_TRUE (firstRowShows());

    for (const int cue : { 1, 0 })
    {
        list.scrollToEnsureRowIsOnscreen (39);
        ASSERT_FALSE (firstRowShows()) << "the table scrolls";

        clickCue (cue);
        ASSERT_EQ (page->getSelectedCue()->cueName, report.cues[(size_t) cue].cueName);
        EXPECT_TRUE (firstRowShows()) << "at " << list.getViewport()->getViewPositionY();
        EXPECT_EQ (list.getRowContainingPosition (10, list.getHeaderHeight() + 2), 0);
    }

    // A file renamed far down the table stays where the user double-clicked it.
    list.scrollToEnsureRowIsOnscreen (39);
    const auto scrolledTo = list.getViewport()->getViewPositionY();
    table().startRename (39);
    table().getRenameEditor().setText ("Last", false);
    ASSERT_TRUE (table().finishRename (true));
    ASSERT_TRUE (pumpUntil ([&] { return table().getRow (39)->fileName == "Last.wav"; }));
    pumpMessages (50);
    EXPECT_EQ (list.getViewport()->getViewPositionY(), scrolledTo);
    saveSnapshot (*page, "report-page-cue-opens-at-first-file");
}

// At 120 % the issues over the table showed a warning's long name to the block's edge, the rest
// of it on lines the room had no place for. Every line shown is whole, or an issue shortened with
// the whole of it in the line's tooltip.
TEST_F (ReportPageTest, IssuesTooManyToWrapStandOneALineWithTheirTooltips)
{
    const auto project = juce::String::repeatedString ("HarbourLightsAtNight", 6);
    auto report = render ({ "1m01", "1m02" });
    for (auto& cue : report.cues)
    {
        for (int i = 1; i <= 16; ++i)
            cue.warnings.add ("'" + project.substring (0, 90) + "_" + cue.cueName + "_" + juce::String (i).paddedLeft ('0', 2) + "_Strings.wav' was shortened to 108 characters: '"
                              + project.substring (90) + "' was left out of PubCode.");
    }

    deliver (report);

    // The window at its smallest, at 100 % and at 120 % (in interface units).
    for (const auto size : { juce::Point<int> (1100, 572), juce::Point<int> (917, 452) })
    {
        SCOPED_TRACE (size.toString());
        page->setSize (size.x, size.y);
        auto& block = page->getIssues();
        ASSERT_TRUE (block.isVisible());

        const auto issuesText = ui::buildCueIssuesText (*page->getSelectedCue());
        const auto whole = juce::StringArray::fromLines (issuesText);
        const auto painted = block.getPaintedTexts();
        const auto allWrapped = block.getText() == ui::wrapToWidth (issuesText, block.getFont(), block.getWidth());
        EXPECT_FALSE (allWrapped) << "more than the room holds";
        ASSERT_FALSE (painted.empty());
        EXPECT_LE ((float) painted.size() * (float) block.getLineHeight(), (float) block.getHeight() + 1.0f) << "every line in the block";

        for (size_t i = 0; i < painted.size(); ++i)
        {
            const auto& line = painted[i];
            EXPECT_LE (block.getFont().getStringWidthFloat (line.text), (float) block.getWidth() + 0.5f) << line.text;

            if (i + 1 == painted.size() && line.text.startsWith ("And "))
                continue;

            // A line shortened shows parts of one issue, and its tooltip the whole of it.
            const auto issue = line.tooltip.isNotEmpty() ? line.tooltip : line.text;
            EXPECT_TRUE (whole.contains (issue)) << line.text;
            EXPECT_EQ (line.tooltip.isNotEmpty(), line.text.containsChar (ui::shorteningMark)) << line.text;

            for (const auto& part : juce::StringArray::fromTokens (line.text, juce::String::charToString (ui::shorteningMark), {}))
                EXPECT_TRUE (issue.contains (part.trim())) << part;

            // The files a line is about are told apart by the ends of their names.
            if (issue.contains ("_Strings.wav"))
            {
                EXPECT_TRUE (line.text.contains (issue.fromFirstOccurrenceOf ("_1m0", true, false).upToFirstOccurrenceOf ("_Strings", true, false))) << line.text;
            }
        }

        saveSnapshot (*page, "report-page-long-issues-" + juce::String (size.x));
    }
}

// With three or four warnings that did not all wrap into the block over the table, each was cut
// to one line and half of the block stood empty. They share its lines: every line of the block
// shows a warning, each warning starts a line of its own, and a line too long for the block is
// shortened with the rest of its warning whole in its tooltip.
TEST_F (ReportPageTest, AFewLongWarningsShareTheLinesOfTheirBlock)
{
    const auto project = juce::String::repeatedString ("HarbourLightsAtNight", 6);
    auto report = render ({ "1m01", "1m02" });

    for (auto& cue : report.cues)
    {
        cue.warnings.add ("'" + project.substring (0, 90) + "_" + cue.cueName + "_01_Strings.wav' was shortened to 108 characters: '"
                          + project.substring (90) + "' was left out of PubCode.");

        for (const auto* track : { "Choir Sopranos Altos Tenors and Basses Divisi Recorded Late at Night in the Old Boathouse Take 3",
                                   "Percussion High Shakers Tambourines Triangles and Finger Cymbals Overdub Recorded the Morning After Take 7" })
            cue.warnings.add ("'" + cue.cueName + " Opening Titles and the Long Way Round the Harbour at Night - " + track
                              + ".wav' was below the silence threshold from start to finish and is now digital silence.");

        cue.warnings.add ("This project mixes mono and multi-channel tracks. Mono tracks are copied to every channel at unity gain: "
                          "'" + cue.cueName + " Opening Titles and the Long Way Round the Harbour at Night - Brass Horns Trumpets and "
                          "Trombones Ensemble Mono Spot Microphone.wav'.");
    }

    deliver (report);

    // The window at 1100 x 720 and at its smallest, at 100 % and at 120 % (in interface units).
    for (const auto size : { juce::Point<int> (1100, 572), juce::Point<int> (917, 452) })
    {
        SCOPED_TRACE (size.toString());
        page->setSize (size.x, size.y);
        auto& block = page->getIssues();
        ASSERT_TRUE (block.isVisible());

        const auto issuesText = ui::buildCueIssuesText (*page->getSelectedCue());
        const auto whole = juce::StringArray::fromLines (issuesText);
        ASSERT_EQ (whole.size(), 4);
        const auto room = block.countLinesThatFit (block.getHeight());
        ASSERT_GT (juce::StringArray::fromLines (ui::wrapToWidth (issuesText, block.getFont(), block.getWidth())).size(), room)
            << "more than the room holds";
        ASSERT_GT (room, whole.size());

        const auto painted = block.getPaintedTexts();
        EXPECT_LE ((int) painted.size(), room);

        // The lines read as the warnings in order, each starting a line of its own: wrapped
        // whole, or on one line with the whole of it in the tooltip. None of those on one line
        // would have fitted whole into the lines left empty.
        const auto emptyLines = room - (int) painted.size();
        int issue = -1, read = 0;

        for (const auto& line : painted)
        {
            EXPECT_LE (block.getFont().getStringWidthFloat (line.text), (float) block.getWidth() + 0.5f) << line.text;
            EXPECT_EQ (line.tooltip.isNotEmpty(), line.text.containsChar (ui::shorteningMark)) << line.text;
            const auto text = line.tooltip.isNotEmpty() ? line.tooltip : line.text;

            if (issue + 1 < whole.size() && whole[issue + 1].startsWith (text))
            {
                ++issue;
                read = text.length();

                if (text == whole[issue])
                {
                    const auto needs = juce::StringArray::fromLines (ui::wrapToWidth (text, block.getFont(), block.getWidth())).size();
                    EXPECT_TRUE (needs == 1 || needs - 1 > emptyLines) << "would have fitted whole: " << text;
                }
            }
            else
            {
                ASSERT_GE (issue, 0) << text;
                const auto at = whole[issue].indexOf (read, text);
                EXPECT_TRUE (at >= read && whole[issue].substring (read, at).trim().isEmpty()) << "goes on from the line before: " << text;
                read = at + text.length();
            }
        }

        EXPECT_EQ (issue, 3) << block.getText();
        saveSnapshot (*page, "report-page-four-warnings-" + juce::String (size.x));
    }
}

} // namespace dunmoor::testing
