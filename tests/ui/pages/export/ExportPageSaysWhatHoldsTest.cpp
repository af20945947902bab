#include "ExportPageFixture.h"

#include "ui/PeerMouse.h"
#include "ui/PrivateDesktop.h"
#include "ui/pages/export/CueListModel.h"
#include "ui/widgets/SeparatorRules.h"

namespace dunmoor::testing
{
namespace
{
    constexpr int rowMiddle (int row) { return 56 + 34 * row + 17; }

    juce::StringArray idsOfTracksNamed (ui::AppState& app, const juce::String& fileName)
    {
        juce::StringArray ids;

        for (const auto& track : app.session.getTracks())
            if (track.file.getFileName() == fileName)
                ids.add (track.id);

        return ids;
    }

    juce::String stemIdNamed (ui::AppState& app, const juce::String& name)
    {
        for (const auto& stem : app.session.getPreset().schema.stems)
            if (stem.displayName == name)
                return stem.id;

        return {};
    }

    /** The tooltip over a row's name, where a marked row says why. */
    juce::String tooltipOfRow (ui::CueResultList& list, int row) { return list.getTooltipAt ({ 100, rowMiddle (row) }); }

    /** What a tooltip gives as the row's reason: its first paragraph. */
    juce::String reasonIn (const juce::String& tooltip) { return tooltip.upToFirstOccurrenceOf ("\n\n", false, false); }

    /** Every marked row says why in its tooltip, and the page says the same under the list or
        in the issues over it. */
    void expectEveryMarkIsStated (ui::ExportPage& page)
    {
        auto& c = page.getContent();
        const auto stated = c.warningsLabel.getText() + "\n" + c.getIssues();

        for (int r = 0; r < (int) c.cueList.getRows().size(); ++r)
        {
            if (! c.cueList.getRows()[(size_t) r].showsProblem())
                continue;

            const auto reason = reasonIn (tooltipOfRow (c.cueList, r));
            EXPECT_NE (reason, reasonIn (ui::CueListModel::getTooltipText())) << "row " << r;
            EXPECT_TRUE (stated.contains (reason)) << "row " << r << ": " << reason << "\nnot in:\n" << stated;
        }
    }
} // namespace

// After an analysis with unassigned tracks, assigning them on the Review page and unticking a cue
// left the block saying "3 track(s) are unassigned. The export will refuse..." and "Cues 3 ...
// Files to write" as if they held, and the rows red: the block now says it shows the analysis of
// its time and what has changed since, and the rows are marked for nothing that has gone.
TEST (ExportPageSaysWhatHolds, TheReportBlockAndTheRowsSayWhenTheProjectHasChangedSinceTheAnalysis)
{
    ExportPageFixture f;

    for (auto cue : { "1M01", "1M02", "1M03" })
        f.writeCue (cue, { "Kick", "Bass", "Take 07" });

    (void) f.app->session.importFiles ({ f.temp.file ("in") }, true);
    auto& page = f.makePage();
    auto& c = page.getContent();
    auto& list = c.cueList;
    ASSERT_TRUE (f.preset().exportSettings.requireDecisionOnUnassigned);
    ASSERT_EQ (idsOfTracksNamed (*f.app, "Take 07.wav").size(), 3);

    click (page.getRenderBar().analyseButton);
    ASSERT_TRUE (f.waitForRunToEnd());
    EXPECT_TRUE (c.summaryText.getText().contains ("Note                3 track(s) are unassigned.")) << c.summaryText.getText();
    ASSERT_EQ (list.getRows().size(), 3u);
    EXPECT_TRUE (list.getRows()[0].showsProblem());
    expectEveryMarkIsStated (page);
    const auto listTop = list.getY();

    // The tracks placed on the Review page: the block says its analysis is of another state.
    f.app->session.assignTracks (idsOfTracksNamed (*f.app, "Take 07.wav"), stemIdNamed (*f.app, "Strings"), false);
    page.tick();
    auto summary = c.summaryText.getText();
    EXPECT_TRUE (summary.startsWith ("This is the analysis of ")) << summary;
    EXPECT_TRUE (summary.contains (", and the project has changed since:\nthe assignments.\n")) << summary;
    EXPECT_FALSE (summary.contains ("unassigned")) << summary;
    EXPECT_GE (c.summaryText.getHeight(), c.summaryText.getIdealHeight (2)) << "every line of the longer block shows";
    EXPECT_LE (c.summaryText.getBottom(), list.getY());
    EXPECT_EQ (list.getY(), listTop) << "the block kept the room its note takes";
    EXPECT_FALSE (c.warningsLabel.getText().contains ("ERROR")) << c.warningsLabel.getText();

    for (int r = 0; r < 3; ++r)
    {
        EXPECT_FALSE (list.getRows()[(size_t) r].showsProblem()) << r;
        EXPECT_TRUE (tooltipOfRow (list, r).startsWith ("What this row shows is from the analysis of ")) << tooltipOfRow (list, r);
    }

    // A cue unticked with its tick: that too, while the figures stay those of the analysis.
    list.mouseDown (mouseEventAt (list, { 10.0f, (float) rowMiddle (2) }));
    page.tick();
    EXPECT_FALSE (f.app->session.getCues()[2].included);
    summary = c.summaryText.getText();
    EXPECT_TRUE (summary.contains ("\nthe assignments and the ticked cues.\n")) << summary;
    EXPECT_TRUE (summary.contains ("\nCues                3\n")) << summary;
    saveSnapshot (page, "export-page-analysis-the-project-has-changed-since");

    // Analysed again, the block holds.
    click (page.getRenderBar().analyseButton);
    ASSERT_TRUE (f.waitForRunToEnd());
    EXPECT_TRUE (c.summaryText.getText().startsWith ("Cues                2\n")) << c.summaryText.getText();
    EXPECT_FALSE (tooltipOfRow (list, 0).startsWith ("What this row shows")) << tooltipOfRow (list, 0);
}

// After an analysis, the first untick grew the block over the list by the lines saying the
// project has changed since, and the list moved 72 px under the pointer: the next click, meant
// for the next cue's tick, landed above the list. Under one gain for the run, the untick also
// took every cue's problems from the block over the list, which moved it up.
TEST (ExportPageSaysWhatHolds, AnUntickAfterAnAnalysisLeavesTheListUnderThePointer)
{
    struct Case
    {
        const char* name;
        bool sharedGain;
    };

    for (const auto& test : { Case { "each cue on its own", false }, Case { "one gain for the run, a track not read", true } })
    {
        SCOPED_TRACE (test.name);
        ExportPageFixture f;
        f.writeCue ("1M01", { "Kick", "Bass" });
        f.writeCue ("1M02", { "Kick", "Bass" });
        f.writeCue ("1M03", { "Kick", "Bass" });

        if (test.sharedGain)
        {
            ASSERT_TRUE (f.temp.file ("in/1M03/Broken.wav").create());
        }

        (void) f.app->session.importFiles ({ f.temp.file ("in") }, true);

        OnPrivateDesktop<juce::Component> window;
        auto& page = f.makePage (1100, 600);
        window.setBounds (0, 0, 1100, 600);
        window.addAndMakeVisible (page);
        window.addToDesktop (0);
        window.setVisible (true);
        PeerMouse mouse (window);
        auto& c = page.getContent();
        auto& list = c.cueList;

        if (test.sharedGain)
            c.gainScopeCombo.setSelectedId (2, juce::sendNotificationSync);

        click (page.getRenderBar().analyseButton);
        ASSERT_TRUE (f.waitForRunToEnd());
        page.tick();
        ASSERT_EQ (list.getRows().size(), 3u);
        EXPECT_EQ (c.issuesText.isVisible(), test.sharedGain);

        // The page scrolled to its end follows a block that shrinks, and the list would stay
        // put whatever the block did: it is scrolled back a little first, as a user reading the
        // settings above would have it.
        auto& viewport = page.getViewport();
        const auto endOfPage = viewport.getViewedComponent()->getHeight() - viewport.getViewHeight();
        viewport.setViewPosition (0, endOfPage - 40);
        ASSERT_EQ (viewport.getViewPositionY(), endOfPage - 40);

        auto tickOf = [&] (int row) { return window.getLocalPoint (&list, juce::Point<int> (10, rowMiddle (row))).toFloat(); };
        const auto firstTick = tickOf (0);
        const auto secondTick = tickOf (1);
        ASSERT_TRUE (mouse.isOver (list, secondTick)) << "the list shows in the window";

        mouse.click (firstTick);
        page.tick();
        pumpMessages (20);
        ASSERT_FALSE (f.app->session.getCues()[0].included);
        ASSERT_TRUE (c.summaryText.getText().contains ("the project has changed since:")) << c.summaryText.getText();
        EXPECT_EQ (tickOf (1).y, secondTick.y) << "the list stays where it was in the window";

        mouse.click (secondTick);
        page.tick();
        EXPECT_FALSE (f.app->session.getCues()[1].included) << "the second click unticks the second cue";
        EXPECT_TRUE (f.app->session.getCues()[2].included);
        saveSnapshot (window, juce::String ("export-page-untick-keeps-the-list-") + (test.sharedGain ? "shared" : "each"));
        window.removeFromDesktop();
    }
}

// A cue renamed in the list to a long name shortens every example name, and the preview above
// the list grew by a line for each: the list moved down under the pointer. In sight, the preview
// keeps its room and ends on one line with the rest; out of sight, its room follows its text.
TEST (ExportPageSaysWhatHolds, TheNamingPreviewKeepsItsRoomWhileThePageIsInSight)
{
    ExportPageFixture f;
    f.importCues (2);
    OnPrivateDesktop<juce::Component> window;
    auto& page = f.makePage (1100, 720);
    window.setBounds (0, 0, 1100, 720);
    window.addAndMakeVisible (page);
    window.addToDesktop (0);
    window.setVisible (true);
    page.tick();

    auto& c = page.getContent();
    const auto room = c.previewText.getHeight();
    const auto roomInLines = juce::StringArray::fromLines (c.previewText.getText()).size();
    const auto listTop = window.getLocalPoint (&c.cueList, juce::Point<int>()).y;
    ASSERT_FALSE (c.getNamingPreview().contains ("shortened"));

    ASSERT_TRUE (f.app->session.renameCue (f.app->session.getCuesWithTracks().front().key, juce::String::repeatedString ("Harbour ", 16).trim()));
    page.tick();
    pumpMessages (10);

    const auto whole = juce::StringArray::fromLines (c.getNamingPreview());
    const auto shown = juce::StringArray::fromLines (c.previewText.getText());
    ASSERT_GT (whole.size(), roomInLines) << c.getNamingPreview();
    EXPECT_EQ (c.previewText.getHeight(), room);
    EXPECT_EQ (window.getLocalPoint (&c.cueList, juce::Point<int>()).y, listTop) << "the list stays under the pointer";
    EXPECT_EQ (shown.size(), roomInLines);
    EXPECT_TRUE (shown[shown.size() - 1].startsWith ("  more: ")) << shown.joinIntoString ("\n");
    EXPECT_TRUE (shown[shown.size() - 1].endsWith (whole[whole.size() - 1].trim())) << shown.joinIntoString ("\n");

    // Shown again, the preview takes the room its text needs.
    page.setVisible (false);
    page.setVisible (true);
    EXPECT_EQ (c.previewText.getText(), c.getNamingPreview());
    EXPECT_EQ (c.previewText.getHeight(), room + (whole.size() - roomInLines) * c.previewText.getLineHeight());
    window.removeFromDesktop();
}

// With "Refuse to export while tracks are unassigned" off, an analysis painted every cue with an
// unassigned track red while the only line under the list was the mono warning, and each row's
// tooltip was the list's own: a row is red only for a reason its tooltip and the page state.
TEST (ExportPageSaysWhatHolds, ARowIsRedOnlyForAReasonThePageStates)
{
    ExportPageFixture f;
    f.writeCue ("1M01", { "Kick", "Take 07" });
    writeTone (f.writeCue ("1M02", { "Bass", "Take 08" }).getChildFile ("Strings.wav"), 1, 9600, 48000.0, 220.0, 0.25);
    ASSERT_TRUE (f.writeCue ("1M03", { "Kick", "Take 09" }).getChildFile ("Broken.wav").create());
    (void) f.app->session.importFiles ({ f.temp.file ("in") }, true);

    auto& page = f.makePage();
    auto& c = page.getContent();
    auto& list = c.cueList;
    click (c.refuseUnassignedToggle);
    ASSERT_FALSE (f.preset().exportSettings.requireDecisionOnUnassigned);

    click (page.getRenderBar().analyseButton);
    ASSERT_TRUE (f.waitForRunToEnd());
    ASSERT_EQ (list.getRows().size(), 3u);
    EXPECT_FALSE (list.getRows()[0].showsProblem());
    EXPECT_FALSE (list.getRows()[1].showsProblem());
    EXPECT_EQ (tooltipOfRow (list, 0), ui::CueListModel::getTooltipText());
    EXPECT_TRUE (list.getRows()[2].showsProblem()) << "a track it could not read";
    EXPECT_TRUE (tooltipOfRow (list, 2).startsWith ("Not read: Broken.wav: ")) << tooltipOfRow (list, 2);
    expectEveryMarkIsStated (page);
    saveSnapshot (page, "export-page-rows-red-only-for-what-is-said");

    // With the rule on, every cue is stopped by its unassigned track, and says so.
    click (c.refuseUnassignedToggle);
    page.tick();

    for (int r = 0; r < 3; ++r)
    {
        EXPECT_TRUE (list.getRows()[(size_t) r].showsProblem()) << r;
        EXPECT_TRUE (tooltipOfRow (list, r).contains (" is still unassigned: Take 0")) << tooltipOfRow (list, r);
    }

    expectEveryMarkIsStated (page);

    // Unticked, a cue stops nothing and is not listed under the list: its row still says what
    // would stop it, unmarked.
    list.mouseDown (mouseEventAt (list, { 10.0f, (float) rowMiddle (0) }));
    page.tick();
    EXPECT_FALSE (list.getRows()[0].showsProblem());
    EXPECT_TRUE (tooltipOfRow (list, 0).contains (" is still unassigned: Take 07")) << tooltipOfRow (list, 0);
    EXPECT_FALSE (c.warningsLabel.getText().contains ("Take 07")) << c.warningsLabel.getText();
    expectEveryMarkIsStated (page);
}

// A ticked cue whose tracks are all unreadable was said to be no cue "ticked with tracks assigned
// to a stem"; the line says what holds of it and of cues that are all unticked alike.
TEST (ExportPageSaysWhatHolds, TheCueCountSaysWhatHoldsOfATickedCueWithNothingReadable)
{
    ExportPageFixture f;
    ASSERT_TRUE (f.temp.file ("in/1M01/Strings.wav").create());
    (void) f.app->session.importFiles ({ f.temp.file ("in") }, true);
    auto& page = f.makePage();
    const auto& label = page.getContent().cueCountLabel;
    const juce::String line ("No cue will be rendered: none of the ticked cues has a readable track assigned to a stem.");
    ASSERT_TRUE (f.app->session.getCues()[0].included);
    EXPECT_EQ (label.getText(), line);

    f.app->session.setCueIncluded (f.app->session.getCues()[0].key, false);
    page.tick();
    EXPECT_EQ (label.getText(), line);
}

// With an empty PubCode and "/" typed as the separator (written as "-"), every mix file and the
// preview started with "-": the empty piece's separator goes, as it does for "_".
TEST (ExportPageSaysWhatHolds, AnEmptyPieceTakesACustomSeparatorAlong)
{
    ExportPageFixture f;
    f.importCues (1);
    auto preset = f.preset();
    preset.metadata.project.clear();
    preset.exportSettings.naming.stemTemplate = "{project}_{cue}_{stemIndex}_{stemName}";
    preset.exportSettings.naming.mixTemplate = "{project}_{cue}_{stemName}";
    f.app->session.updatePreset (preset);

    auto& page = f.makePage();
    auto& chooser = page.getContent().separatorChooser;
    chooser.getCombo().setSelectedId (ui::SeparatorRules::customId, juce::sendNotificationSync);
    chooser.getCustomEditor().setText ("/", false);
    chooser.getCustomEditor().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pumpMessages (20);
    page.tick();
    ASSERT_EQ (f.preset().exportSettings.naming.separator, "/");
    ASSERT_EQ (f.preset().exportSettings.naming.mixTemplate, "{project}/{cue}/{stemName}");

    const auto preview = juce::StringArray::fromLines (page.getContent().previewText.getText());
    EXPECT_TRUE (preview.contains ("1M01-Full Mix.wav")) << preview.joinIntoString ("\n");

    for (const auto& line : preview)
        EXPECT_FALSE (line.startsWith ("-")) << line;

    const auto out = f.useOutputFolder();
    page.startExport();
    ASSERT_TRUE (f.waitForRunToEnd());
    ASSERT_TRUE (out.getChildFile ("1M01/1M01-Full Mix.wav").existsAsFile());

    for (const auto& file : out.findChildFiles (juce::File::findFiles, true, "*.wav"))
        EXPECT_FALSE (file.getFileName().startsWith ("-")) << file.getFullPathName();
}

// Two cues of one name were told to turn on "mirror the source folder structure" while the page's
// "Reproduce the source folder structure in the output" was ticked: only what applies is said.
TEST (ExportPageSaysWhatHolds, TwoCuesOfOneNameAreToldOnlyWhatApplies)
{
    ExportPageFixture f;
    f.writeCue ("Reel 1/1M01", { "Kick" });
    f.writeCue ("Reel 1/1M02", { "Bass" });
    (void) f.app->session.importFiles ({ f.temp.file ("in") }, true);
    ASSERT_TRUE (f.app->session.renameCue (f.app->session.getCues()[1].key, "1M01"));

    auto& page = f.makePage();
    auto& c = page.getContent();
    ASSERT_TRUE (c.mirrorToggle.getToggleState());
    f.useOutputFolder();

    const juce::String advice ("'1M01' would be written into the same folder as '1M01'. Give one of them another name in the cue list, "
                               "or import the cues separately.");
    EXPECT_TRUE (c.warningsLabel.getText().contains ("ERROR    1M01: " + advice)) << c.warningsLabel.getText();

    page.startExport();
    ASSERT_FALSE (f.seams->boxes.empty());
    const auto& box = f.seams->boxes.back().request;
    EXPECT_EQ (box.title, "The export cannot start");
    EXPECT_TRUE (box.message.contains (advice)) << box.message;
    EXPECT_FALSE (box.message.containsIgnoreCase ("mirror")) << box.message;
}

} // namespace dunmoor::testing
