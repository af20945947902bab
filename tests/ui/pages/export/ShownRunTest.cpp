#include <functional>

#include <gtest/gtest.h>

#include "render/RenderTestSupport.h"
#include "ui/pages/export/CueRows.h"
#include "ui/pages/export/ShownRun.h"

namespace dunmoor::testing
{
namespace
{
    /** Two cues, a and b, of two tracks each in a preset of two stems and one alternative mix;
        the second track of a is unassigned and the export refuses it. */
    struct Session
    {
        Session()
        {
            preset = makeRenderPreset ({ "Drums", "Bass" });
            preset.exportSettings.requireDecisionOnUnassigned = true;
            drums = preset.schema.stems[0].id;
            bass = preset.schema.stems[1].id;
            mix = preset.schema.addAlternativeMix ("Bass only");

            tracks = { makeTrack ("kick.wav", "a", drums), makeTrack ("glock.wav", "a", {}), makeTrack ("snare.wav", "b", drums),
                       makeTrack ("bass.wav", "b", bass) };
            cues = { makeCue ("a", "1M01"), makeCue ("b", "1M02") };
        }

        ui::RunBasis basis() const { return { preset, tracks, cues, juce::Time (2024, 4, 3, 14, 32) }; }

        ui::RunChanges changesSince (const ui::RunBasis& b) const { return ui::findChangesSince (b, preset, tracks, cues); }

        Preset preset;
        std::vector<Track> tracks;
        std::vector<Cue> cues;
        juce::String drums, bass, mix;
    };

    /** A report of an analysis of both cues: a has an unassigned track and a track it could not read. */
    std::vector<ui::CueResultRow> rowsOf (const ui::ShownRun& shown, const BatchReport& report, const Session& s)
    {
        return ui::CueRows::followCues (ui::BatchSummary::buildCueRows (report, s.cues), s.cues, {}, shown.getOutdatedNotes());
    }

    BatchReport analysisOf (const Session& s)
    {
        BatchReport report;

        for (const auto& cue : s.cues)
        {
            CueReport r;
            r.ok = true;
            r.cueKey = cue.key;
            r.cueName = cue.name;
            r.sampleRate = 48000.0;
            r.lengthInFrames = 48000;
            r.numChannels = 2;
            r.levelsMeasured = true;

            r.stems.resize (s.preset.schema.stems.size());

            report.cues.push_back (r);
        }

        report.cues[0].unassignedTracks = { "glock.wav" };
        report.cues[0].unreadableTracks.push_back ({ "broken.wav", "The file is empty.", {} });
        return report;
    }
} // namespace

// What the block and the rows say has changed: each kind of change, and the cues whose own
// figures it touches (a tick or a rename touches none; the stems and the settings every one).
TEST (ShownRun, FindsWhatChangedAndWhichCuesItTouches)
{
    struct Case
    {
        const char* name;
        std::function<void (Session&)> change;
        const char* changed;
        std::vector<juce::String> touched;
    };

    const std::vector<Case> cases {
        { "nothing", [] (Session&) {}, "", {} },
        { "a track assigned", [] (Session& s) { s.tracks[1].stemId = s.bass; }, "the assignments", { "a" } },
        { "a track added", [] (Session& s) { s.tracks.push_back (makeTrack ("hat.wav", "b", s.drums)); }, "the tracks", { "b" } },
        { "a track that reads otherwise", [] (Session& s) { s.tracks[0].error = "The file is empty."; }, "the tracks", { "a" } },
        { "a cue unticked", [] (Session& s) { s.cues[1].included = false; }, "the ticked cues", {} },
        { "a cue renamed", [] (Session& s) { s.cues[1].name = "Finale"; }, "", {} },
        { "a cut", [] (Session& s) { s.cues[0].trimStartSeconds = 0.5; }, "the cuts", { "a" } },
        { "a cue's own mix members", [] (Session& s) { s.cues[0].mixOverrides[s.mix] = { s.drums }; }, "the alternative mixes", { "a" } },
        { "the preset's mix members",
          [] (Session& s) { (void) s.preset.schema.setAlternativeMixMember (s.mix, s.drums, false); }, "the alternative mixes", { "a", "b" } },
        { "a stem renamed", [] (Session& s) { s.preset.schema.stems[0].displayName = "Kit"; }, "the stems", { "a", "b" } },
        { "a stem's colour and keywords", [] (Session& s)
          {
              s.preset.schema.stems[0].colour = 0xff112233;
              s.preset.schema.stems[0].excludeKeywords.add ("room");
          },
          "", {} },
        { "the export settings", [] (Session& s) { s.preset.exportSettings.headroom.targetDb = -6.0; }, "the export settings", { "a", "b" } },
        { "two kinds at once", [] (Session& s)
          {
              s.tracks[1].stemId = s.bass;
              s.cues[1].included = false;
          },
          "the assignments and the ticked cues", { "a" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Session s;
        const auto basis = s.basis();
        c.change (s);

        const auto changes = s.changesSince (basis);
        EXPECT_EQ (ui::describeRunChanges (changes.all, false), c.changed);

        for (const auto* key : { "a", "b" })
            EXPECT_EQ (changes.forCue (key).any(), std::find (c.touched.begin(), c.touched.end(), key) != c.touched.end()) << key;
    }

    // Under one gain for the whole run, every cue's gain comes from all of them.
    Session shared;
    shared.preset.exportSettings.batch.gainMode = BatchGainMode::sharedAcrossBatch;
    const auto basis = shared.basis();
    shared.cues[1].included = false;
    const auto changes = shared.changesSince (basis);
    EXPECT_TRUE (changes.forCue ("a").any());
    EXPECT_EQ (ui::describeRunChanges (changes.forCue ("a"), true), "the ticked cues");
}

// The block kept saying "1 track(s) are unassigned. The export will refuse..." and the issues of
// a cue after the track was assigned: it says what it shows is the analysis of 14:32 and what
// has changed since, drops what no longer holds, and is itself again when the change is undone.
TEST (ShownRun, TheBlockAndTheRowsSayWhenTheProjectHasChangedSince)
{
    Session s;
    ui::ShownRun shown;
    EXPECT_EQ (shown.getSummaryText(), ui::ShownRun::readyText);

    const auto report = analysisOf (s);
    shown.show (ui::ShownRun::Kind::analysis, s.basis(), report);
    EXPECT_FALSE (shown.follow (s.preset, s.tracks, s.cues));
    const auto fresh = shown.getSummaryText();
    EXPECT_TRUE (fresh.startsWith ("Cues                2\n")) << fresh;
    EXPECT_TRUE (fresh.contains ("Note                1 track(s) are unassigned.")) << fresh;
    EXPECT_TRUE (shown.getIssuesText().startsWith ("1M01\nNot read: broken.wav")) << shown.getIssuesText();
    EXPECT_TRUE (shown.getOutdatedNotes().empty());
    EXPECT_TRUE (rowsOf (shown, report, s)[0].showsProblem());

    // The track assigned on the Review page.
    s.tracks[1].stemId = s.bass;
    EXPECT_TRUE (shown.follow (s.preset, s.tracks, s.cues));
    const auto outdated = shown.getSummaryText();
    EXPECT_TRUE (outdated.startsWith ("This is the analysis of 14:32, and the project has changed since:\n"
                                      "the assignments.\n"
                                      "Analyse levels again to see the delivery as it is now.\n\n"
                                      "Cues                2\n"))
        << outdated;
    EXPECT_FALSE (outdated.contains ("Note")) << outdated;
    EXPECT_EQ (shown.getIssuesText(), "");
    ASSERT_EQ (shown.getOutdatedNotes().size(), 1u);
    EXPECT_EQ (shown.describeOutdatedCue ("a"),
               "What this row shows is from the analysis of 14:32. Changed since: its assignments. Analyse levels again for figures "
               "that hold now.");

    // Its row keeps its figures, but is no longer marked for the track the run could not read.
    const auto rows = rowsOf (shown, report, s);
    ASSERT_EQ (rows.size(), 2u);
    EXPECT_TRUE (rows[0].hasResult);
    EXPECT_TRUE (rows[0].isOutdated());
    EXPECT_FALSE (rows[0].showsProblem());
    EXPECT_FALSE (rows[1].isOutdated());

    // A tick, then the assignment undone: the ticks still differ.
    s.cues[1].included = false;
    EXPECT_TRUE (shown.follow (s.preset, s.tracks, s.cues));
    EXPECT_TRUE (shown.getSummaryText().contains ("\nthe assignments and the ticked cues.\n"));
    s.tracks[1].stemId = {};
    s.cues[1].included = true;
    EXPECT_TRUE (shown.follow (s.preset, s.tracks, s.cues));
    EXPECT_EQ (shown.getSummaryText(), fresh);

    // An export says so; an analysis refused over it keeps the export's rows and notes.
    shown.show (ui::ShownRun::Kind::exportRun, s.basis(), analysisOf (s));
    s.preset.exportSettings.headroom.targetDb = -6.0;
    (void) shown.follow (s.preset, s.tracks, s.cues);
    EXPECT_TRUE (shown.getSummaryText().startsWith ("This is the export of 14:32, and the project has changed since:\nthe export settings.\n"));

    shown.showRefusal (s.basis(), "Cannot analyse:\nEvery cue is unticked.");
    EXPECT_EQ (shown.getSummaryText(), "Cannot analyse:\nEvery cue is unticked.");
    EXPECT_EQ (shown.getIssuesText(), "");
    EXPECT_EQ (shown.getOutdatedNotes().size(), 2u);
    s.cues[0].included = false;
    EXPECT_TRUE (shown.follow (s.preset, s.tracks, s.cues));
    EXPECT_EQ (shown.getSummaryText(), "The analysis was refused at 14:32, and the project has changed since:\nthe ticked cues.\n"
                                       "Analyse levels again to see whether it can run now.\n\nCannot analyse:\nEvery cue is unticked.");

    shown.clear();
    EXPECT_EQ (shown.getSummaryText(), ui::ShownRun::readyText);
    EXPECT_FALSE (shown.isShown());
}

} // namespace dunmoor::testing
