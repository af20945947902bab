/*
 * Tests the render planning: validatePlan on hand-built requests, buildCuePlan on one cue's probed
 * tracks, Cue::getOutputFolderName, and buildBatchPlan over a cue list. Each test builds its
 * preset, tracks and cues with the RenderTestSupport helpers and compares the planner's error and
 * warning texts word for word, order included. The tracks from makeTrack are never written to
 * disk; their paths sit under /audio/ and planning works only from the probe info stored on each
 * Track. Batch plans put the cue's name in front of each message, and cue plans do not.
 */
#include <gtest/gtest.h>

#include "RenderTestSupport.h"

namespace dunmoor
{
namespace
{
    using namespace dunmoor::testing;

    /** A request that passes every check: two stems, one with a track, at 2 x 48000 frames. */
    RenderRequest makeValidRequest (const juce::File& folder)
    {
        auto preset = makeRenderPreset ({ "Drums", "Bass" });
        // The track list is empty, so makeRequest probes nothing and leaves no stem any track and
        // the length at its default. The next two lines fill in both by hand.
        auto request = makeRequest (preset, folder, {});
        // kick.wav is a path only, with no file behind it, yet the base request must validate
        // clean. The clean result shows that validation here counts assigned files and does not
        // open them.
        request.stems[0].tracks = { folder.getChildFile ("kick.wav") };
        request.lengthInFrames = 48000;
        return request;
    }
} // namespace

TEST (RenderPlanTest, ValidatePlanChecksInOrder)
{
    TemporaryFolder temp;
    const auto base = makeValidRequest (temp.folder);
    // gtest evaluates the streamed message only on failure, so the second validatePlan call runs
    // only to print the problems.
    ASSERT_TRUE (validatePlan (base, OutputFolderCheck::create).isClean()) << validatePlan (base, OutputFolderCheck::create).toText();

    // Each case edits a copy of the base request and lists the exact errors and warnings it
    // expects, in order. An errors list of just "*" means exactly one error with any text.
    struct Case
    {
        const char* name;
        std::function<void (RenderRequest&)> change;
        juce::StringArray errors;
        juce::StringArray warnings;
    };

    // A plain file, so an output folder below it can't be created and the
    // OutputFolderCheck::create cases get a folder error.
    const juce::File fileInTheWay = temp.file ("file");
    // If this write failed, the two folder cases would run against no obstacle and test nothing.
    ASSERT_TRUE (fileInTheWay.replaceWithText ("x"));

    // The edges: 0 and 65 channels are refused. 1,000,000,000 frames passes and one frame more
    // fails. In an analysis (measureOnly) the folder check is skipped and the unassigned-track
    // error becomes a warning.
    const std::vector<Case> cases {
        { "no channels", [] (RenderRequest& r) { r.numChannels = 0; }, { "Unsupported channel count for this project: 0." }, {} },
        { "65 channels", [] (RenderRequest& r) { r.numChannels = 65; }, { "Unsupported channel count for this project: 65." }, {} },
        { "no length", [] (RenderRequest& r) { r.lengthInFrames = 0; }, { "There is nothing to render: every track is empty or unusable." }, {} },
        { "too long", [] (RenderRequest& r) { r.lengthInFrames = 1000000001; }, { "This project is longer than Brackenfold can render in one pass." }, {} },
        { "longest allowed", [] (RenderRequest& r) { r.lengthInFrames = 1000000000; }, {}, {} },
        { "folder under a file", [&] (RenderRequest& r) { r.outputFolder = fileInTheWay.getChildFile ("out"); }, { "*" }, {} },
        { "folder under a file, analysis", [&] (RenderRequest& r) { r.outputFolder = fileInTheWay.getChildFile ("out"); r.measureOnly = true; }, {}, {} },
        { "no tracks", [] (RenderRequest& r) { r.stems[0].tracks.clear(); }, { "No stem has any track assigned to it." }, {} },
        { "empty stem that must not be empty",
          [] (RenderRequest& r) { r.stems[1].emptyPolicy = EmptyStemPolicy::failExport; },
          { "Stem 'Bass' is empty and the preset says that is an error." },
          {} },
        { "unassigned tracks with a decision required",
          [] (RenderRequest& r)
          {
              r.unassignedTracks = { "a.wav", "b.wav" };
              r.preset.exportSettings.requireDecisionOnUnassigned = true;
          },
          { "2 tracks are still unassigned: a.wav, b.wav. Assign them on the Review page, or turn off "
            "\"Refuse to export while tracks are unassigned\" on the Levels & Export page." },
          {} },
        { "many unassigned tracks with a decision required",
          [] (RenderRequest& r)
          {
              // With five names only the first three are listed, then "and 2 more" for the
              // remaining 5 − 3.
              r.unassignedTracks = { "a.wav", "b.wav", "c.wav", "d.wav", "e.wav" };
              r.preset.exportSettings.requireDecisionOnUnassigned = true;
          },
          { "5 tracks are still unassigned: a.wav, b.wav, c.wav and 2 more. Assign them on the Review page, or turn off "
            "\"Refuse to export while tracks are unassigned\" on the Levels & Export page." },
          {} },
        { "unassigned tracks in an analysis",
          [] (RenderRequest& r)
          {
              r.unassignedTracks = { "a.wav" };
              r.preset.exportSettings.requireDecisionOnUnassigned = true;
              // The same check as above, but measureOnly turns it into a warning, and one track
              // takes the singular "track" and "it".
              r.measureOnly = true;
          },
          {},
          { "1 track is still unassigned: a.wav. Assign it on the Review page, or turn off "
            "\"Refuse to export while tracks are unassigned\" on the Levels & Export page." } },
        { "unassigned tracks allowed", [] (RenderRequest& r) { r.unassignedTracks = { "a.wav" }; }, {}, {} },
        { "no stems",
          [] (RenderRequest& r)
          {
              // Both the schema's stems and the request's stem plans are cleared. That yields two
              // errors in this order, plus the schema's own warning under the "Stem schema:"
              // prefix.
              r.preset.schema.stems.clear();
              r.stems.clear();
          },
          { "This preset has no stems, so there is nothing to deliver. Add the stems your publisher asks for in step 2.",
            "No stem has any track assigned to it." },
          { "Stem schema: The schema contains no stems yet." } },
    };

    for (const auto& c : cases)
    {
        // Each case starts from a fresh copy, so edits from one case never leak into the next.
        auto request = base;
        c.change (request);
        const auto result = validatePlan (request, OutputFolderCheck::create);

        // The folder error's text is left unpinned; only that exactly one error arises is checked.
        if (c.errors == juce::StringArray ("*"))
            EXPECT_EQ (result.errors.size(), 1) << c.name << ": " << result.toText();
        else
            EXPECT_EQ (result.errors, c.errors) << c.name << ": " << result.toText();

        // Warnings are always compared exactly, the "*" cases included.
        EXPECT_EQ (result.warnings, c.warnings) << c.name << ": " << result.toText();
    }
}

TEST (RenderPlanTest, ValidatePlanCarriesThePresetsOwnProblems)
{
    TemporaryFolder temp;
    auto request = makeValidRequest (temp.folder);
    // Two faults in the preset itself, an empty name and a headroom target above 0 dB.
    // validatePlan reports both in this order, the second under an "Export settings:" prefix.
    request.preset.name = {};
    request.preset.exportSettings.headroom.targetDb = 1.0;

    const auto result = validatePlan (request, OutputFolderCheck::create);
    EXPECT_EQ (result.errors, juce::StringArray ({ "The preset has no name.", "Export settings: The headroom target must be 0 dB or lower." }));
}

TEST (RenderPlanTest, CuePlanChannelsLengthAndTrackLists)
{
    TemporaryFolder temp;
    const auto preset = makeRenderPreset ({ "Drums", "Bass" });
    const auto drums = preset.schema.stems[0].id;
    const auto bass = preset.schema.stems[1].id;

    // broken.wav is assigned to drums but carries a probe error, so it is left out with a warning
    // and not placed in the stem.
    auto broken = makeTrack ("broken.wav", "c", drums);
    broken.error = "The file is empty.";
    // empty.wav has zero frames and no stem. It is counted as unreadable, not as unassigned.
    auto empty = makeTrack ("empty.wav", "c", {});
    empty.info.lengthInSamples = 0;

    // kick is mono, 44,100 frames at 44.1 kHz (one second, so 48,000 frames at 48 kHz). bass is
    // stereo, 1 frame at 96 kHz. snare is stereo at the default 48 kHz. orphan names a stem id the
    // schema lacks.
    const std::vector<Track> tracks { makeTrack ("kick.wav", "c", drums, 1, 44100, 44100.0),
                                      makeTrack ("bass.wav", "c", bass, 2, 1, 96000.0),
                                      makeTrack ("loose.wav", "c", {}),
                                      makeTrack ("orphan.wav", "c", "a-stem-that-is-gone"),
                                      broken,
                                      empty,
                                      makeTrack ("snare.wav", "c", drums, 2, 24000) };

    const auto plan = buildCuePlan (preset, tracks, temp.file ("out"), false);
    const auto& request = plan.request;

    // The channel count is the widest readable track's: max(1, 2) = 2, which also raises the mixed
    // mono warning below.
    EXPECT_EQ (request.numChannels, 2);
    EXPECT_EQ (request.lengthInFrames, 48000);   // 44,100 frames at 44.1 kHz, not 48,001
    EXPECT_EQ (request.sampleRate, 48000.0);
    ASSERT_EQ (request.stems.size(), 2u);
    // Drums gets kick and snare in track order. broken.wav is dropped even though it names drums.
    EXPECT_EQ (request.stems[0].tracks, (std::vector<juce::File> { tracks[0].file, tracks[6].file }));
    EXPECT_EQ (request.stems[1].tracks, (std::vector<juce::File> { tracks[1].file }));
    // Each stem plan takes its naming template from the export settings and its file name token
    // from the stem.
    EXPECT_EQ (request.stems[0].namingTemplate, preset.exportSettings.naming.stemTemplate);
    EXPECT_EQ (request.stems[0].fileNameToken, "Drums");
    // A track whose stem id matches no stem in the schema counts as unassigned, just like one with
    // no stem.
    EXPECT_EQ (request.unassignedTracks, juce::StringArray ({ "loose.wav", "orphan.wav" }));
    EXPECT_EQ (plan.validation.warnings,
               juce::StringArray ({ "This project mixes mono and multi-channel tracks. Mono tracks are copied to every channel at unity gain.",
                                    "'broken.wav' could not be read and is excluded: The file is empty.",
                                    "'empty.wav' could not be read and is excluded: The file contains no audio." }));
    // Warnings alone leave the plan ok.
    EXPECT_TRUE (plan.ok) << plan.validation.toText();

    // The render carries the left-out tracks on, with the stem each was meant for.
    ASSERT_EQ (request.unreadableTracks.size(), 2u);
    // Each unreadable track keeps its name, reason and intended stem. empty.wav had no stem, so
    // its entry ends with a bare "|".
    EXPECT_EQ (request.unreadableTracks[0].fileName + "|" + request.unreadableTracks[0].reason + "|" + request.unreadableTracks[0].stemId,
               "broken.wav|The file is empty.|" + drums);
    EXPECT_EQ (request.unreadableTracks[1].fileName + "|" + request.unreadableTracks[1].reason + "|" + request.unreadableTracks[1].stemId,
               "empty.wav|The file contains no audio.|");

    // A 96 kHz track of 1 frame plans 1 frame; two mono tracks plan one channel, no warning.
    const auto tiny = buildCuePlan (preset, { makeTrack ("a.wav", "c", drums, 1, 1, 96000.0), makeTrack ("b.wav", "c", bass, 1, 1, 96000.0) },
                                    temp.file ("out"), false);
    // One frame at 96 kHz is half a frame at 48 kHz. It plans one frame, not the zero length that
    // validation rejects as nothing to render.
    EXPECT_EQ (tiny.request.lengthInFrames, 1);
    EXPECT_EQ (tiny.request.numChannels, 1);
    EXPECT_TRUE (tiny.validation.warnings.isEmpty());
}

TEST (RenderPlanTest, CuePlanStopsAtTheTrackLimit)
{
    TemporaryFolder temp;
    const auto preset = makeRenderPreset ({ "Drums" });
    // Exactly maxTracksPerCue copies of one track. Reaching the limit passes; one more fails
    // below.
    std::vector<Track> tracks ((size_t) maxTracksPerCue, makeTrack ("t.wav", "c", preset.schema.stems[0].id));

    EXPECT_TRUE (buildCuePlan (preset, tracks, temp.file ("out"), false).ok);

    tracks.push_back (tracks.back());
    const auto plan = buildCuePlan (preset, tracks, temp.file ("out"), false);
    EXPECT_FALSE (plan.ok);
    // The message names the limit as 2048.
    EXPECT_EQ (plan.validation.errors, juce::StringArray ("This project has more than 2048 tracks."));
    // A plan refused for too many tracks carries no stem plans at all.
    EXPECT_TRUE (plan.request.stems.empty());
}

TEST (RenderPlanTest, CueOutputFolders)
{
    // Only paths are computed here; nothing under this root is created or read.
    const juce::File root ("/deliveries/root");

    struct Case
    {
        const char* relative;
        const char* name;
        bool mirror;
        bool perCue;
        const char* expected;
    };

    // With mirroring, the relative folder's last part is replaced by the cue name, and repeated or
    // trailing slashes collapse. Without mirroring, perCue alone decides between root/name and
    // root. A name with no usable character becomes "untitled", " A/B " is trimmed with its slash
    // turned to "-", ".." on its own is dropped, and a leading ".." part becomes "untitled".
    const Case cases[] {
        { "Reel 1/1m01", "1m01 Opening", true, true, "/deliveries/root/Reel 1/1m01 Opening" },
        { "Reel 1//1m01/", "1m01 Opening", true, false, "/deliveries/root/Reel 1/1m01 Opening" },
        { "", "1m01", true, true, "/deliveries/root/1m01" },
        { "", "1m01", true, false, "/deliveries/root" },
        { "Reel 1/1m01", "1m01", false, true, "/deliveries/root/1m01" },
        { "Reel 1/1m01", "1m01", false, false, "/deliveries/root" },
        { "a/b", "<>:?*", true, true, "/deliveries/root/a/untitled" },
        { "a/b", " A/B ", false, true, "/deliveries/root/A-B" },
        { "..", "~x", true, true, "/deliveries/root/~x" },
        { "../up/c", "c", true, true, "/deliveries/root/untitled/up/c" },
    };

    for (const auto& c : cases)
    {
        const auto cue = makeCue ("k", c.name, c.relative);
        EXPECT_EQ (cue.getOutputFolderName (root, c.mirror, c.perCue).getFullPathName(), juce::String (c.expected))
            << c.relative << " | " << c.name;
    }
}

TEST (RenderPlanTest, BatchPlanPerCueCopiesAndMessages)
{
    TemporaryFolder temp;
    auto preset = makeRenderPreset ({ "Drums", "Bass" });
    // No mirroring and a folder per cue, so every cue lands in root/<name>. Cue two's "Reel/1m02"
    // does not shape its folder; it is only carried as sourceFolder.
    preset.exportSettings.batch.mirrorFolderStructure = false;
    preset.exportSettings.batch.folderPerCue = true;
    const auto drums = preset.schema.stems[0].id;
    const auto bass = preset.schema.stems[1].id;
    // The "No Drums" mix loses drums, leaving bass as its preset member list. Cue one then
    // overrides that list with drums alone.
    const auto mixId = preset.schema.addAlternativeMix ("No Drums");
    (void) preset.schema.setAlternativeMixMember (mixId, drums, false);

    auto one = makeCue ("k1", "1m01");
    one.trimStartSeconds = 0.25;
    one.mixOverrides[mixId] = { drums };
    auto two = makeCue ("k2", "1m02", "Reel/1m02");
    // Cue three is unticked and cue four has no tracks, so neither gets a plan. "1M01" differs
    // from "1m01" only in case, yet maps to the same folder.
    auto unticked = makeCue ("k3", "1m03");
    unticked.included = false;
    auto noTracks = makeCue ("k4", "1m04");
    auto sameFolder = makeCue ("k5", "1M01");

    // x.wav belongs to the unticked cue and is never planned. z.wav is an unassigned track of cue
    // k5.
    const std::vector<Track> tracks { makeTrack ("kick.wav", "k1", drums), makeTrack ("bass.wav", "k2", bass), makeTrack ("x.wav", "k3", drums),
                                      makeTrack ("y.wav", "k5", drums), makeTrack ("z.wav", "k5", {}) };

    const auto batch = buildBatchPlan (preset, tracks, { one, two, unticked, noTracks, sameFolder }, temp.folder, false);

    EXPECT_TRUE (batch.severalCues);
    // Three plans remain, in cue order: one, two and sameFolder.
    ASSERT_EQ (batch.cues.size(), 3u);
    const auto& first = batch.cues[0].request;
    EXPECT_EQ (first.cueName, "1m01");
    EXPECT_EQ (first.cueKey, "k1");
    EXPECT_EQ (first.headTrimSeconds, 0.25);
    // By default the cue's name goes into the metadata cue field.
    EXPECT_EQ (first.preset.metadata.cue, "1m01");
    EXPECT_EQ (first.outputFolder, temp.file ("1m01"));
    EXPECT_EQ (first.preset.schema.alternativeMixes[0].stemIds, juce::StringArray (drums));
    // Cue two has no override, so it keeps the preset's member list, which is bass once drums was
    // removed.
    EXPECT_EQ (batch.cues[1].request.preset.schema.alternativeMixes[0].stemIds, juce::StringArray (bass));
    EXPECT_EQ (batch.cues[1].request.sourceFolder, "Reel/1m02");
    EXPECT_EQ (batch.cues[1].request.stems[1].tracks.size(), 1u);

    // "1M01" lands in the folder of "1m01": an error for a render, with the cue's name in front.
    const auto collision = "'1M01' would be written into the same folder as '1m01'. Give one of them another name in the cue list, "
                           "or import the cues separately.";
    // The collision is charged to the later cue, sameFolder, and its plan is marked not ok.
    EXPECT_FALSE (batch.cues[2].ok);
    EXPECT_EQ (batch.errors, juce::StringArray (juce::String ("1M01: ") + collision));
    EXPECT_FALSE (batch.allCuesOk);

    // For an analysis the collision only warns.
    const auto analysis = buildBatchPlan (preset, tracks, { one, two, sameFolder }, temp.folder, true);
    EXPECT_TRUE (analysis.errors.isEmpty()) << analysis.errors.joinIntoString ("\n");
    EXPECT_TRUE (analysis.warnings.contains (juce::String ("1M01: ") + collision));
    EXPECT_TRUE (analysis.allCuesOk);

    // A single cue never collides; the project target moves the name into the project field.
    preset.exportSettings.batch.folderNameTarget = FolderNameTarget::project;
    const auto single = buildBatchPlan (preset, tracks, { sameFolder }, temp.folder, true);
    ASSERT_EQ (single.cues.size(), 1u);
    EXPECT_FALSE (single.severalCues);
    EXPECT_TRUE (single.warnings.isEmpty());
    EXPECT_EQ (single.cues[0].request.preset.metadata.project, "1M01");
    EXPECT_EQ (single.cues[0].request.preset.metadata.cue, "Cue1");
}

// Two cues of one name were told to turn on the mirroring of the source folders while it was on:
// the advice names only what would give them folders of their own, as the page names it.
TEST (RenderPlanTest, TwoCuesInOneFolderAreToldOnlyWhatWouldPartThem)
{
    TemporaryFolder temp;
    auto preset = makeRenderPreset ({ "Drums" });
    const auto drums = preset.schema.stems[0].id;
    const std::vector<Track> tracks { makeTrack ("a.wav", "k1", drums), makeTrack ("b.wav", "k2", drums) };

    // The three pieces of advice, each naming one change that would give the two cues separate
    // folders.
    const juce::String perCue ("tick \"Give every cue a folder of its own\"");
    const juce::String mirror ("tick \"Reproduce the source folder structure in the output\"");
    const juce::String rename ("give one of them another name in the cue list");

    struct Case
    {
        const char* name;
        bool mirror, perCue;
        Cue first, second;
        juce::StringArray ways;
    };

    // Mirroring with the same folder can only be parted by a rename. Two reels without mirroring
    // are parted by mirroring or a rename. Different names in the root are parted by a folder per
    // cue or by mirroring. One name in two reels can't be parted by a folder per cue. Cues without
    // source folders can't be parted by mirroring.
    const Case cases[] {
        { "mirrored, one name in one reel", true, true, makeCue ("k1", "1M01", "Reel 1/1M01"), makeCue ("k2", "1m01", "Reel 1/1m01 old"),
          { rename } },
        { "a folder per cue, one name in two reels", false, true, makeCue ("k1", "1M01", "Reel 1/1M01"), makeCue ("k2", "1M01", "Reel 2/1M01"),
          { mirror, rename } },
        { "every cue in the root", false, false, makeCue ("k1", "1M01", "Reel 1/1M01"), makeCue ("k2", "1M02", "Reel 2/1M02"),
          { perCue, mirror } },
        { "every cue in the root, one name in two reels", false, false, makeCue ("k1", "1M01", "Reel 1/1M01"),
          makeCue ("k2", "1M01", "Reel 2/1M01"), { mirror } },
        { "dropped in at once, no folder per cue", false, false, makeCue ("k1", "1M01"), makeCue ("k2", "1M02"), { perCue } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        preset.exportSettings.batch.mirrorFolderStructure = c.mirror;
        preset.exportSettings.batch.folderPerCue = c.perCue;

        // Every expected advice ends with importing separately. For { mirror, rename } this gives
        // "Tick \"Reproduce…\", give one of them another name in the cue list, or import the cues
        // separately."
        auto ways = c.ways;
        ways.add ("import the cues separately");
        // The first size−1 ways are joined with ", ", then ", or " goes before the last; a single
        // way stands alone.
        auto advice = ways.joinIntoString (", ", 0, ways.size() - 1) + (ways.size() > 1 ? ", or " : "") + ways[ways.size() - 1] + ".";
        advice = advice.substring (0, 1).toUpperCase() + advice.substring (1);

        const auto batch = buildBatchPlan (preset, tracks, { c.first, c.second }, temp.folder, false);
        // The error belongs to the second cue and names it first, then the first cue.
        EXPECT_EQ (batch.errors, juce::StringArray (c.second.name + ": '" + c.second.name + "' would be written into the same folder as '"
                                                    + c.first.name + "'. " + advice));
    }
}

// A stem deleted after a cue made its own member list used to leave the id behind, and the
// cue's plan then failed with "refers to a stem that is not in the schema".
TEST (RenderPlanTest, BatchPlanDropsCueMixMembersThatNameNoStem)
{
    TemporaryFolder temp;
    auto preset = makeRenderPreset ({ "Drums", "Bass" });
    const auto drums = preset.schema.stems[0].id;
    const auto bass = preset.schema.stems[1].id;
    const auto mixId = preset.schema.addAlternativeMix ("Instrumental");

    auto cue = makeCue ("k1", "1m01");
    // Two of the three ids name no stem. Only bass survives, so the cue's plan no longer refers to
    // a missing stem.
    cue.mixOverrides[mixId] = { "deleted-stem", bass, "another-gone" };

    const auto batch = buildBatchPlan (preset, { makeTrack ("kick.wav", "k1", drums) }, { cue }, temp.folder, false);
    ASSERT_EQ (batch.cues.size(), 1u);
    EXPECT_EQ (batch.cues[0].request.preset.schema.alternativeMixes[0].stemIds, juce::StringArray (bass));
    EXPECT_TRUE (batch.allCuesOk) << batch.errors.joinIntoString ("\n");
}

// Planning an export used to create every cue folder, so a cancelled or refused run left
// empty folders behind; only the render creates them.
TEST (RenderPlanTest, PlanningCreatesNoFolder)
{
    TemporaryFolder temp;
    auto preset = makeRenderPreset ({ "Drums" });
    preset.exportSettings.batch.folderPerCue = true;
    const auto drums = preset.schema.stems[0].id;
    // The root is two levels below the temporary folder and does not exist yet.
    const auto root = temp.file ("deliveries/today");

    const auto plan = buildBatchPlan (preset, { makeTrack ("a.wav", "k1", drums), makeTrack ("b.wav", "k2", drums) },
                                      { makeCue ("k1", "1m01"), makeCue ("k2", "1m02") }, root, false);
    EXPECT_TRUE (plan.allCuesOk) << plan.errors.joinIntoString ("\n");
    // After planning, the temporary folder is still empty: neither the root nor the cue folders
    // were made.
    EXPECT_TRUE (TemporaryFolder::listing (temp.folder).isEmpty());

    // A file where the root should be still blocks the plan, with the folder check's text.
    temp.make ("deliveries");
    const auto blocked = buildBatchPlan (preset, { makeTrack ("a.wav", "k1", drums) }, { makeCue ("k1", "1m01") }, root, false);
    ASSERT_EQ (blocked.errors.size(), 1);
    EXPECT_TRUE (blocked.errors[0].startsWith ("1m01: The output folder could not be created: ")) << blocked.errors[0];
}

// Before a folder is chosen, planning an export still finds what stops it; the folder's own
// checks wait for the folder. Without that the chooser had to come first.
TEST (RenderPlanTest, FolderChecksLeftForLaterLeaveTheOthers)
{
    TemporaryFolder temp;
    auto preset = makeRenderPreset ({ "Drums" });
    preset.exportSettings.requireDecisionOnUnassigned = true;
    const auto drums = preset.schema.stems[0].id;
    // b.wav has no stem, and the preset demands a decision on unassigned tracks, so it raises an
    // error of its own.
    const std::vector<Track> tracks { makeTrack ("a.wav", "k1", drums), makeTrack ("b.wav", "k1", {}) };
    const std::vector<Cue> cues { makeCue ("k1", "1m01") };
    const auto unusable = temp.make ("a file");

    // With the default folder check, the folder error comes first and the unassigned error second.
    const auto now = buildBatchPlan (preset, tracks, cues, unusable, false);
    ASSERT_EQ (now.errors.size(), 2) << now.errors.joinIntoString ("\n");
    EXPECT_TRUE (now.errors[0].startsWith ("1m01: The output folder could not be created: ")) << now.errors[0];

    // OutputFolderCheck::later skips only the folder's checks, leaving the unassigned error as the
    // only one.
    const auto later = buildBatchPlan (preset, tracks, cues, unusable, false, OutputFolderCheck::later);
    ASSERT_EQ (later.errors.size(), 1) << later.errors.joinIntoString ("\n");
    EXPECT_TRUE (later.errors[0].startsWith ("1m01: 1 track is still unassigned: b.wav.")) << later.errors[0];
}

TEST (RenderPlanTest, BatchPlanWithoutPlans)
{
    TemporaryFolder temp;
    const auto preset = makeRenderPreset ({ "Drums" });
    const auto drums = preset.schema.stems[0].id;
    auto unticked = makeCue ("k1", "1m01");
    unticked.included = false;

    // The only cue is unticked, so no plan is built and the plan is marked not ok.
    const auto allUnticked = buildBatchPlan (preset, { makeTrack ("a.wav", "k1", drums) }, { unticked }, temp.folder, false);
    EXPECT_EQ (allUnticked.errors, juce::StringArray ("Every cue is unticked, so there is nothing to write. Tick at least one in the list below."));
    EXPECT_FALSE (allUnticked.allCuesOk);

    // k1 is unticked and k2 owns no track, which gives the "No cue has any usable track." message.
    const auto noTracks = buildBatchPlan (preset, { makeTrack ("a.wav", "k1", drums) }, { unticked, makeCue ("k2", "1m02") }, temp.folder, false);
    EXPECT_EQ (noTracks.errors, juce::StringArray ("No cue has any usable track."));

    // Without cues: one plan over every track straight into the root, messages without prefix.
    const auto flat = buildBatchPlan (preset, { makeTrack ("a.wav", "k1", drums), makeTrack ("b.wav", "k2", {}) }, {}, temp.folder, false);
    ASSERT_EQ (flat.cues.size(), 1u);
    EXPECT_EQ (flat.cues[0].request.outputFolder, temp.folder);
    EXPECT_EQ (flat.cues[0].request.stems[0].tracks.size(), 1u);
    EXPECT_EQ (flat.cues[0].request.unassignedTracks, juce::StringArray ("b.wav"));
    EXPECT_TRUE (flat.allCuesOk);
    EXPECT_FALSE (flat.severalCues);
}

} // namespace dunmoor
