/*
 * Tests track splitting at the session level, against real WAV files in a temporary folder.
 * planSplit checks the track, the typed name and the room left in the list, and either returns a
 * plan or a message with a free name to offer; these tests see no file touched by a refused plan.
 * performSplit moves the original to a "_splitted" name and runs the splitter, which writes two
 * full-length halves. If the splitter fails, the original is renamed back. The fixture imports two
 * 2 s noise files, and its split helper records each file that performSplit reports through its
 * callback.
 */
#include <gtest/gtest.h>

#include "core/audio/AudioFileReader.h"
#include "core/files/PathRules.h"
#include "MovesWithoutSafeRenames.h"
#include "session/SessionTestSupport.h"
#include "ui/pages/import/ImportRowModel.h"
#include "ui/pages/import/TrackSplit.h"

namespace dunmoor::ui
{
namespace
{
    using namespace dunmoor::testing;

    /** A 16-bit mono WAV of noise, 2 s at 48 kHz. */
    juce::File writeNoise (const juce::File& file)
    {
        // The "Cue" folder does not exist yet when the fixture writes its first file.
        file.getParentDirectory().createDirectory();
        juce::AudioBuffer<float> buffer (1, 96000);
        // A fixed seed makes the noise identical on every run, so the sample checks are
        // repeatable.
        juce::Random random (7);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (0, i, (float) (random.nextDouble() - 0.5));

        // At 16 bits one step is 1/32768, the tolerance the halves-sum check allows.
        EXPECT_TRUE (writeAudioFile (file, "wav", buffer, 48000.0, 16));
        return file;
    }

    juce::AudioBuffer<double> read (const juce::File& file)
    {
        juce::AudioBuffer<double> buffer;
        juce::String error;
        EXPECT_TRUE (readAudioFileAtOwnRate (file, buffer, error)) << file.getFileName() << ": " << error;
        return buffer;
    }

    struct SplitFixture : ::testing::Test
    {
        void SetUp() override
        {
            writeNoise (folder.getChildFile ("Bass.wav"));
            writeNoise (folder.getChildFile ("Kick.wav"));
            // The preset is set before the import, so the imported tracks come in under it.
            session.setPreset (makeOrchestraPreset());
            (void) session.importFiles ({ folder }, false);
        }

        // The plan must succeed here; the refusal tests call planSplit themselves. The splitter
        // defaults to splitTrack, and tests pass their own to force a failure.
        SplitOutcome split (const char* fileName, double seconds, const juce::String& name, const Splitter& splitter = splitTrack)
        {
            const auto plan = planSplit (session, trackIdNamed (session, fileName), seconds, name);
            EXPECT_TRUE (plan.ok) << plan.message;
            return performSplit (session, plan, [this] (const juce::File& f) { forgotten.add (f.getFileName()); }, splitter);
        }

        TemporaryFolder temp;
        juce::File folder = temp.file ("Cue");
        Session session;
        juce::StringArray forgotten;
    };
} // namespace

TEST_F (SplitFixture, HalvesOfTheFullLengthSumToTheSourceAndReplaceTheTrack)
{
    const auto source = read (folder.getChildFile ("Bass.wav"));
    const auto oldId = trackIdNamed (session, "Bass.wav");
    EXPECT_EQ (getSuggestedSplitName (session, folder.getChildFile ("Bass.wav")), "Bass 2");

    const auto outcome = split ("Bass.wav", 1.2, "Bass 2");
    EXPECT_TRUE (outcome.split);
    EXPECT_TRUE (outcome.title.isEmpty()) << outcome.message;

    EXPECT_EQ (TemporaryFolder::listing (folder).joinIntoString ("|"), "Bass 2.wav|Bass.wav|Bass_splitted.wav|Kick.wav");
    // The callback reports the original's name, then the new half, then the kept original.
    EXPECT_EQ (forgotten.joinIntoString ("|"), "Bass.wav|Bass 2.wav|Bass_splitted.wav");

    const auto first = read (folder.getChildFile ("Bass.wav"));
    const auto second = read (folder.getChildFile ("Bass 2.wav"));
    ASSERT_EQ (first.getNumSamples(), source.getNumSamples());
    ASSERT_EQ (second.getNumSamples(), source.getNumSamples());
    // The kept original also has the source's length; only its name changed.
    EXPECT_EQ (read (folder.getChildFile ("Bass_splitted.wav")).getNumSamples(), source.getNumSamples());

    double worst = 0.0;

    // Each sample of the two halves, added together, must give back the source sample.
    for (int i = 0; i < source.getNumSamples(); ++i)
        worst = std::max (worst, std::abs (first.getSample (0, i) + second.getSample (0, i) - source.getSample (0, i)));

    EXPECT_LE (worst, 1.0 / 32768.0) << "the halves add up to the source";
    // 1.2 s at 48 kHz is 57600 samples, all silent in the second half.
    EXPECT_EQ (second.getMagnitude (0, 0, 57600), 0.0) << "silent before 1.2 s";
    // 240 samples is 5 ms at 48 kHz: the span where one half fades in as the other fades out.
    EXPECT_GT (second.getMagnitude (0, 57600, 240), 0.0) << "fading in";
    // From 57600 + 240 = 57840 to the end, the remaining 38160 samples of the first half are
    // silent.
    EXPECT_EQ (first.getMagnitude (0, 57600 + 240, 96000 - 57840), 0.0) << "silent after the 5 ms fade";

    // The split track is replaced under a new id, even though one half keeps the old file name.
    EXPECT_EQ (session.findTrack (oldId), nullptr);
    ASSERT_NE (trackNamed (session, "Bass.wav"), nullptr);
    ASSERT_NE (trackNamed (session, "Bass 2.wav"), nullptr);
    EXPECT_EQ (trackNamed (session, "Bass 2.wav")->cueKey, trackNamed (session, "Kick.wav")->cueKey);
    EXPECT_EQ (session.getCues().size(), 1u);

    // Importing the folder again adds nothing and says why the original was left out.
    const auto again = session.importFiles ({ folder }, false);
    EXPECT_EQ (again.imported, 0);
    EXPECT_EQ (describeImportSummary (again).title, "One split file was not imported");
}

// A second split of a track proposed the name the first split had written ("Bass 2") and then
// wrote "Bass 2_2.wav" without a word.
TEST_F (SplitFixture, TheProposedNameIsFreeAndAHalfIsWrittenOnlyUnderTheNameShown)
{
    const auto source = folder.getChildFile ("Bass.wav");
    EXPECT_TRUE (split ("Bass.wav", 1.0, getSuggestedSplitName (session, source)).split);
    EXPECT_EQ (getSuggestedSplitName (session, source), "Bass 3");

    // A track of the list whose file has gone from disk keeps its name too.
    writeNoise (folder.getChildFile ("Bass 3.wav"));
    (void) session.importFiles ({ folder.getChildFile ("Bass 3.wav") }, false);
    ASSERT_TRUE (folder.getChildFile ("Bass 3.wav").deleteFile());
    EXPECT_EQ (getSuggestedSplitName (session, source), "Bass 4");

    struct Case
    {
        const char* typed;
        const char* message;
        const char* proposed;
    };

    // Each typed name clashes with a file on disk, with a track in the list, or cannot be a file
    // name. Each is refused, with a message and a free name to offer.
    const Case cases[] = {
        { "Bass 2", "\"Bass 2.wav\" is already the name of a file in that folder. The name below is free; change it or press Split.", "Bass 4" },
        { "Bass 3", "\"Bass 3.wav\" is already the name of a track in the list. The name below is free; change it or press Split.", "Bass 4" },
        { "Kick", "\"Kick.wav\" is already the name of a file in that folder. The name below is free; change it or press Split.", "Kick 2" },
        { "Low: end/octave?", "\"Low: end/octave?.wav\" cannot be written as a file name as it stands. The name below is the nearest "
                              "that can; change it or press Split.", "Low- end-octave-" },
    };

    const auto before = TemporaryFolder::listing (folder);

    for (const auto& c : cases)
    {
        const auto plan = planSplit (session, trackIdNamed (session, "Bass.wav"), 1.0, c.typed);
        EXPECT_FALSE (plan.ok) << c.typed;
        EXPECT_EQ (plan.message, c.message) << c.typed;
        EXPECT_EQ (plan.proposedName, c.proposed) << c.typed;
        // performSplit does nothing with a plan that is not ok.
        EXPECT_FALSE (performSplit (session, plan, {}).split);
    }

    EXPECT_EQ (TemporaryFolder::listing (folder), before);

    // 200 characters is over the 120 limit, so the proposal is the name cut to 120.
    const auto longName = planSplit (session, trackIdNamed (session, "Bass.wav"), 1.0, juce::String::repeatedString ("b", 200));
    EXPECT_FALSE (longName.ok);
    EXPECT_EQ (longName.message, "That name is longer than the 120 characters a file name may have here. The name below is cut to fit; "
                                 "change it or press Split.");
    EXPECT_EQ (longName.proposedName, juce::String::repeatedString ("b", 120));

    // A free name is taken as typed; the kept original is numbered past the first split's.
    const auto plan = planSplit (session, trackIdNamed (session, "Bass.wav"), 1.0, "  Take (2) ");
    ASSERT_TRUE (plan.ok) << plan.message;
    EXPECT_EQ (plan.newFile.getFileName(), "Take (2).wav");
    // The first split already holds "Bass_splitted.wav", so this original gets the number 2.
    EXPECT_EQ (plan.movedFile.getFileName(), "Bass_splitted2.wav");
}

// A name of nearly 120 characters was proposed with " 2" past the limit; the split cut it back
// to a taken name and proposed the same again, for ever.
TEST_F (SplitFixture, AProposalForALongNameIsTakenAsItStands)
{
    // 119 characters plus " 2" would be 122, past the 120 limit, so the proposal has to make room
    // for its number.
    const auto longName = juce::String::repeatedString ("L", 119);
    writeNoise (folder.getChildFile (longName + ".wav"));
    (void) session.importFiles ({ folder.getChildFile (longName + ".wav") }, false);

    // Two rounds check that the second proposal is another free name, not the first one cut back.
    for (int round = 0; round < 2; ++round)
    {
        // The track is looked up again each round, because each split replaces it under a new id.
        const auto source = session.findTrack (trackIdNamed (session, (longName + ".wav").toRawUTF8()))->file;
        const auto proposed = getSuggestedSplitName (session, source);
        EXPECT_LE (proposed.length(), 120) << proposed;
        EXPECT_TRUE (proposed.endsWith (round == 0 ? " 2" : " 3")) << proposed;

        const auto plan = planSplit (session, trackIdNamed (session, (longName + ".wav").toRawUTF8()), 1.0, proposed);
        ASSERT_TRUE (plan.ok) << plan.message;
        ASSERT_TRUE (performSplit (session, plan, {}).split);
    }
}

TEST_F (SplitFixture, NamesThatCannotBeUsedAreRefusedBeforeAnythingMoves)
{
    struct Refusal
    {
        const char* name;
        const char* message;
    };

    // Names with nothing usable are refused outright, with no name proposed. A "_splitted" ending
    // is refused whatever its case or number, since such files are skipped on import.
    const Refusal refusals[] = {
        { "...", "That name has nothing in it that can be used for a file name." },
        { " - _ ", "That name has nothing in it that can be used for a file name." },
        { "x_splitted", "A name ending in \"_splitted\" marks the original of an earlier split, and such files are never imported, so that half would be lost. Pick another name." },
        { "Bass_SPLITTED2", "A name ending in \"_splitted\" marks the original of an earlier split, and such files are never imported, so that half would be lost. Pick another name." },
    };

    const auto before = TemporaryFolder::listing (folder);

    for (const auto& r : refusals)
    {
        const auto plan = planSplit (session, trackIdNamed (session, "Bass.wav"), 1.0, r.name);
        EXPECT_FALSE (plan.ok) << r.name;
        EXPECT_EQ (plan.message, r.message) << r.name;
        EXPECT_FALSE (performSplit (session, plan, {}).split);
    }

    EXPECT_EQ (TemporaryFolder::listing (folder), before);
    // An unknown track id gives a plan that is not ok and has no message.
    EXPECT_FALSE (planSplit (session, "no-such-track", 1.0, "x").ok);
    EXPECT_TRUE (planSplit (session, "no-such-track", 1.0, "x").message.isEmpty());
}

TEST_F (SplitFixture, AFailingSplitterPutsTheOriginalBack)
{
    // The size is kept to show that the original comes back byte for byte after the failure.
    const auto bytes = folder.getChildFile ("Bass.wav").getSize();

    auto outcome = split ("Bass.wav", 1.0, "Bass 2", [] (const SplitRequest&) { return SplitResult { false, "The disk is full." }; });
    EXPECT_FALSE (outcome.split);
    EXPECT_EQ (outcome.title, "The stem was not split");
    EXPECT_EQ (outcome.message, "The disk is full.");
    EXPECT_EQ (TemporaryFolder::listing (folder).joinIntoString ("|"), "Bass.wav|Kick.wav");
    EXPECT_EQ (folder.getChildFile ("Bass.wav").getSize(), bytes);
    EXPECT_NE (trackNamed (session, "Bass.wav"), nullptr);
    // A failed split reports no files through the callback.
    EXPECT_TRUE (forgotten.isEmpty());

    // When the name cannot be given back either, the box says where the original is.
    outcome = split ("Bass.wav", 1.0, "Bass 2", [] (const SplitRequest& request)
                     {
                         // Something now stands where the original was.
                         (void) request.firstOutput.getChildFile ("in the way").create();
                         return SplitResult { false, "The disk is full." };
                     });
    EXPECT_EQ (outcome.message, "The disk is full.\n\nThe original could not be given its name back. It is kept as '"
                                    + folder.getChildFile ("Bass_splitted.wav").getFullPathName() + "'.");
    EXPECT_TRUE (folder.getChildFile ("Bass_splitted.wav").existsAsFile());

    // The original cannot be moved: nothing happens at all.
    SplitPlan plan;
    plan.ok = true;
    plan.trackId = trackIdNamed (session, "Kick.wav");
    plan.source = temp.file ("elsewhere/Kick.wav");
    plan.newFile = folder.getChildFile ("Kick 2.wav");
    plan.movedFile = folder.getChildFile ("Kick_splitted.wav");
    outcome = performSplit (session, plan, {});
    EXPECT_EQ (outcome.message, "The original could not be renamed: No such file or directory.");
}

// On a disk that can neither rename only to a free name nor give a file a second name (exFAT or
// NTFS through FUSE), every split was refused. A half whose name another program takes while it
// is written is still never written over that program's file.
TEST_F (SplitFixture, ASplitWorksOnADiskWithoutSafeRenames)
{
    {
        // The simulated disk lasts only for this block, and a split still succeeds on it.
        const MovesWithoutSafeRenames disk;
        const auto outcome = split ("Bass.wav", 1.0, "Bass 2");
        EXPECT_TRUE (outcome.split) << outcome.message;
        EXPECT_EQ (TemporaryFolder::listing (folder).joinIntoString ("|"), "Bass 2.wav|Bass.wav|Bass_splitted.wav|Kick.wav");
        EXPECT_GT (read (folder.getChildFile ("Bass 2.wav")).getNumSamples(), 0);
    }

    const auto kick = folder.getChildFile ("Kick.wav").loadFileAsString();
    const auto theirs = folder.getChildFile ("Kick 2.wav");
    DiskForMoves simulated;
    // If the reserved path is "Kick 2.wav" and still holds the reservation's text, the hook puts
    // another file there, as another program taking the name would.
    simulated.afterReserving = [&] (int, const char* name)
    {
        if (juce::String (name) == theirs.getFullPathName() && theirs.loadFileAsString().startsWith ("Brackenfold holds this name"))
        {
            EXPECT_TRUE (theirs.deleteFile());
            EXPECT_TRUE (theirs.replaceWithText ("theirs"));
        }
    };

    const MovesWithoutSafeRenames disk (simulated);
    const auto outcome = split ("Kick.wav", 1.0, "Kick 2");
    EXPECT_FALSE (outcome.split);
    // The split is refused, and the other file, the original's content and the listing all show
    // nothing of it was written over.
    EXPECT_EQ (outcome.message, "There is already a file called 'Kick 2.wav' in '" + folder.getFullPathName() + "'; it was left as it is.");
    EXPECT_EQ (theirs.loadFileAsString(), "theirs");
    EXPECT_EQ (folder.getChildFile ("Kick.wav").loadFileAsString(), kick);
    EXPECT_EQ (TemporaryFolder::listing (folder).joinIntoString ("|"), "Bass 2.wav|Bass.wav|Bass_splitted.wav|Kick 2.wav|Kick.wav");
}

TEST_F (SplitFixture, TheCueKeepsItsSettingsAndTildeNamesStayInTheFolder)
{
    // Only the tracks are removed; the Bass and Kick files stay on disk, as the listing below
    // shows.
    session.removeTracks ({ trackIdNamed (session, "Kick.wav"), trackIdNamed (session, "Bass.wav") });
    // The framework's getChildFile would read "~Pad.wav" as a file in the home folder.
    const auto pad = writeNoise (getChildFileNamed (folder, "~Pad.wav"));
    (void) session.importFiles ({ pad }, false);
    const auto key = session.getCues().at (0).key;
    ASSERT_TRUE (session.renameCue (key, "1M02 Chase"));
    session.setCueIncluded (key, false);
    // The cue is given a new name, excluded and a trim set, so the test can check that all three
    // survive the split.
    session.setCueTrimStart (key, 1.5);

    const auto outcome = split ("~Pad.wav", 0.5, "~Pad 2");
    EXPECT_TRUE (outcome.split) << outcome.message;
    EXPECT_EQ (TemporaryFolder::listing (folder).joinIntoString ("|"), "Bass.wav|Kick.wav|~Pad 2.wav|~Pad.wav|~Pad_splitted.wav");

    ASSERT_EQ (session.getCues().size(), 1u);
    const auto& cue = session.getCues()[0];
    EXPECT_EQ (cue.name, "1M02 Chase");
    EXPECT_FALSE (cue.included);
    EXPECT_EQ (cue.trimStartSeconds, 1.5);
    // The two tracks are the pad's two halves.
    EXPECT_EQ (session.getTracks().size(), 2u);
}

TEST (TrackSplit, AFullSessionIsRefusedBeforeAnyFileMoves)
{
    TemporaryFolder temp;

    // The list is filled to its limit with tiny files, so no split can add its second half.
    for (int i = 0; i < Session::maxTracks; ++i)
        writeTinyWav (temp.file ("Cue/t" + juce::String (i) + ".wav"), 8000, 1, 8);

    Session session;
    (void) session.importFiles ({ temp.file ("Cue") }, false);
    ASSERT_EQ ((int) session.getTracks().size(), Session::maxTracks);

    // Even a split at 0 s is refused because the list is full, and no file is written.
    const auto plan = planSplit (session, session.getTracks()[0].id, 0.0, "half");
    EXPECT_FALSE (plan.ok);
    EXPECT_EQ (plan.message, "The list already holds 2048 tracks, the most it can, so the second half could not be added. Remove a track first.");
    EXPECT_FALSE (temp.file ("Cue/half.wav").exists());
    EXPECT_EQ (TemporaryFolder::listing (temp.file ("Cue")).size(), Session::maxTracks);
}

} // namespace dunmoor::ui
