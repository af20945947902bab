/*
 * Builds real batch plans with buildBatchPlan from a one-stem preset and made-up tracks and cues,
 * then checks what CueRows draws from them. It covers which cues a plan stops and the text shown,
 * the "way out" sentence naming those cues, the count line of cues a render delivers, and how
 * result rows follow cues by key. Problem texts are looked up by cue key, while way-out sentences
 * name cues by display name.
 */
#include <gtest/gtest.h>

#include "render/RenderTestSupport.h"
#include "ui/pages/export/CueRows.h"
#include "ui/pages/export/ExportSettingsMapping.h"

namespace dunmoor::testing
{
namespace
{
    // Setting error makes the plan treat the track as unreadable; an empty stemId leaves it
    // unassigned.
    Track unreadable (const juce::String& cueKey, const juce::String& stemId)
    {
        auto track = makeTrack ("broken.wav", cueKey, stemId);
        track.error = "The file is empty.";
        return track;
    }
} // namespace

// What a row says stops its cue, and what a refusal tells the user to do about the cues that
// have nothing to render (and only about those).
TEST (CueRows, ProblemsAndTheWayOut)
{
    auto preset = makeRenderPreset ({ "Drums" });
    const auto drums = preset.schema.stems[0].id;

    // "fine" has a readable track on Drums and "unreadable" has only unreadable ones. "loose" has
    // one readable track with no stem and an unreadable one on Drums, and b, c and d hold only
    // unreadable unassigned tracks.
    const std::vector<Track> tracks { makeTrack ("kick.wav", "fine", drums), unreadable ("unreadable", drums), unreadable ("unreadable", {}),
                                      makeTrack ("loose.wav", "loose", {}), unreadable ("loose", drums), unreadable ("b", {}),
                                      unreadable ("c", {}), unreadable ("d", {}) };
    const std::vector<Cue> cues { makeCue ("fine", "1M01"), makeCue ("unreadable", "bad-mixed"), makeCue ("loose", "1M03") };

    const auto plan = buildBatchPlan (preset, tracks, cues, {}, true);
    const auto problems = ui::CueRows::findProblems (plan);
    EXPECT_EQ (problems.count ("fine"), 0u);
    EXPECT_EQ (problems.at ("unreadable"), "Nothing to render: every track is unreadable.");
    // "loose" is stopped as unassigned, because its one readable track has no stem.
    EXPECT_EQ (problems.at ("loose"), "Nothing to render: no track is assigned to a stem.");
    EXPECT_EQ (ui::CueRows::describeWayOut (plan),
               "Untick 'bad-mixed' and '1M03' in the cue list below to leave them out, or remove their tracks on the Import page.");

    struct Case
    {
        std::vector<Cue> cues;
        const char* wayOut;
    };

    // No stopped cue gives an empty sentence, and one gives the singular "it"/"its". Five stopped
    // cues list three names, then "and 2 more".
    const Case cases[] {
        { { cues[0] }, "" },
        { { cues[0], cues[1] }, "Untick 'bad-mixed' in the cue list below to leave it out, or remove its tracks on the Import page." },
        { { cues[1], cues[2], makeCue ("b", "B"), makeCue ("c", "C"), makeCue ("d", "D") },
          "Untick 'bad-mixed', '1M03', 'B' and 2 more in the cue list below to leave them out, or remove their tracks on the Import page." },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ui::CueRows::describeWayOut (buildBatchPlan (preset, tracks, c.cues, {}, true)), c.wayOut);

    // A cue stopped by something other than its tracks shows its errors, and gets no way out
    // that would not help.
    preset.schema.stems.clear();
    // Without stems even "fine" is stopped, and no way out is offered, since unticking or removing
    // tracks would not help.
    const auto noStems = buildBatchPlan (preset, tracks, { cues[0] }, {}, true);
    EXPECT_TRUE (ui::CueRows::findProblems (noStems).at ("fine").startsWith ("This preset has no stems"));
    EXPECT_EQ (ui::CueRows::describeWayOut (noStems), "");
}

// The count line counted every cue with tracks, ticked or not: it counts what a render delivers.
// With nothing to deliver it said "none is ticked" also of a ticked cue whose tracks are all
// unreadable: it says what holds both then and with every cue unticked.
TEST (CueRows, TheCueCountIsWhatTheRenderDelivers)
{
    const auto preset = makeRenderPreset ({ "Drums" });
    const auto drums = preset.schema.stems[0].id;
    const std::vector<Track> tracks { makeTrack ("kick.wav", "a", drums), makeTrack ("snare.wav", "b", drums),
                                      makeTrack ("hat.wav", "c", drums), unreadable ("d", drums) };

    // Takes the cue by value, so the shared a, b, c and d stay ticked.
    auto unticked = [] (Cue cue)
    {
        cue.included = false;
        return cue;
    };

    const auto a = makeCue ("a", "1M01"), b = makeCue ("b", "1M02"), c = makeCue ("c", "1M03"), d = makeCue ("d", "1M04");

    struct Case
    {
        const char* name;
        std::vector<Cue> cues;
        const char* line;
    };

    // Only ticked cues with something to render count. In the third case a is unticked and d's
    // track is unreadable, so only 1M02 remains.
    const Case cases[] {
        { "three cues, two unticked", { a, unticked (b), unticked (c) }, "One cue: 1M01" },
        { "three ticked", { a, b, c }, "3 cues will be rendered one after the other, never summed together." },
        { "one ticked with nothing to render", { unticked (a), b, d }, "One cue: 1M02" },
        { "none ticked", { unticked (a), unticked (b) }, "No cue will be rendered: none of the ticked cues has a readable track assigned to a stem." },
        { "nothing to render anywhere", { d }, "No cue will be rendered: none of the ticked cues has a readable track assigned to a stem." },
        { "nothing imported", {}, "Nothing imported yet." },
    };

    for (const auto& k : cases)
    {
        const auto plan = buildBatchPlan (preset, k.cues.empty() ? std::vector<Track>() : tracks, k.cues, {}, false, OutputFolderCheck::later);
        // The total cue count is what separates "Nothing imported yet." (0) from the no-cue line.
        EXPECT_EQ (ui::ExportSettingsMapping::describeCueCount (ui::CueRows::namesOfCuesToRender (plan), (int) k.cues.size()), k.line)
            << k.name;
    }
}

TEST (CueRows, RowsFollowTheCuesByKey)
{
    ui::CueResultRow measured;
    measured.key = "a";
    measured.name = "Old name";
    measured.hasResult = true;
    measured.peakDb = -3.0;
    // This stale problem must be replaced, since the key is absent from the problem map passed
    // below.
    measured.planProblem = "gone by now";
    ui::CueResultRow removed;
    removed.key = "gone";

    auto renamed = makeCue ("a", "New name");
    renamed.included = false;
    renamed.trimStartSeconds = 0.5;

    // Rows follow the order of the cues, and the row whose key no cue has is dropped. A new key
    // gets a fresh row without a result, and a matched row takes name, tick and trim from its cue
    // but keeps its measured values.
    const auto rows = ui::CueRows::followCues ({ removed, measured }, { makeCue ("new", "Added"), renamed }, { { "new", "Nothing to render" } });
    ASSERT_EQ (rows.size(), 2u);
    EXPECT_EQ (rows[0].key, "new");
    EXPECT_EQ (rows[0].name, "Added");
    EXPECT_FALSE (rows[0].hasResult);
    EXPECT_EQ (rows[0].planProblem, "Nothing to render");
    EXPECT_TRUE (rows[0].showsProblem());

    EXPECT_EQ (rows[1].name, "New name");
    EXPECT_FALSE (rows[1].included);
    // trimSeconds comes from the cue's trimStartSeconds.
    EXPECT_EQ (rows[1].trimSeconds, 0.5);
    EXPECT_TRUE (rows[1].hasResult);
    EXPECT_EQ (rows[1].peakDb, -3.0);
    EXPECT_EQ (rows[1].planProblem, "");
    EXPECT_FALSE (rows[1].showsProblem());
}

} // namespace dunmoor::testing
