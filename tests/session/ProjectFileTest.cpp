/*
 * Writes a Session to a project document with writeProjectDocument, reads the document back with
 * readProjectDocument or loadProjectFile, and applies it to a new Session. ProjectOnDisk builds a
 * folder tree of tiny WAV files; reopen reads a text, passes on its missing folders and applies
 * it. The tests cover the round trip of the user's assignments, cue edits and mix overrides, and
 * folders and files that differ only in letter case. They also cover missing and non-absolute
 * paths, how saved assignments meet automatic matching, documents that are refused or capped,
 * fields that fall back with a warning, the file size limit, and strict boolean reading.
 */
#include <gtest/gtest.h>

#include "RawBytesNames.h"
#include "SessionTestSupport.h"
#include "core/files/JsonText.h"
#include "core/preset/PresetJson.h"
#include "core/session/ProjectFile.h"

namespace dunmoor
{
namespace
{
    using namespace testing;

    /** Stems Strings, Brass, Percussion and a mix "Orchestral" of Strings and Brass. */
    Preset makePresetWithMix()
    {
        // The mix starts with every stem, as the overrides checked in the round-trip test show;
        // removing the third stem, Percussion, leaves Strings and Brass.
        auto preset = makeOrchestraPreset();
        const auto mixId = preset.schema.addAlternativeMix ("Orchestral");
        preset.schema.setAlternativeMixMember (mixId, preset.schema.stems[2].id, false);
        return preset;
    }

    /** Proj/Reel1/Cue1 with five named tracks and Proj/Cue2 with two and an unreadable one. */
    struct ProjectOnDisk
    {
        // Eight tracks in all: five in Reel1/Cue1, then strings, trumpet and a broken.wav holding
        // text in Cue2. The broken file is still listed as a track, with a read error.
        ProjectOnDisk()
        {
            for (const auto* name : { "violins hi.wav", "horns.wav", "kick.wav", "snare.wav", "mystery.wav" })
                writeTinyWav (cue1.getChildFile (name));

            for (const auto* name : { "strings.wav", "trumpet.wav" })
                writeTinyWav (cue2.getChildFile (name));

            cue2.getChildFile ("broken.wav").replaceWithText ("not audio");
        }

        // temp must stay declared first: members are set up in declaration order, and root, cue1
        // and cue2 are built from it.
        TemporaryFolder temp;
        juce::File root = temp.file ("Proj");
        juce::File cue1 = root.getChildFile ("Reel1/Cue1");
        juce::File cue2 = root.getChildFile ("Cue2");
    };

    // A cue's key comes from its folder's full path alone, so the same folder gives the same key
    // in the saved session and the reopened one.
    juce::String cueKeyOf (const juce::File& folder) { return stableIdFromText (folder.getFullPathName()); }

    // Returns "<stem name> <source>", with "-" when no stem matches, or "absent" when no track has
    // that file name; the tests compare assignments with one string this way.
    juce::String describeTrack (const Session& session, const juce::String& fileName)
    {
        const auto* track = trackNamed (session, fileName);

        if (track == nullptr)
            return "absent";

        const auto* stem = session.getPreset().schema.findStem (track->stemId);
        return (stem != nullptr ? stem->displayName : juce::String ("-")) + " " + assignmentSourceToString (track->source);
    }

    // missing starts as the document's missing folders; applyProjectDocument adds missing files
    // after them, so folders come first in the list.
    ProjectDocument reopen (const juce::String& text, Session& session, juce::StringArray& missing)
    {
        auto document = readProjectDocument (text);
        EXPECT_TRUE (document.ok) << document.messages.toText();
        missing = document.missingFolders;
        session.applyProjectDocument (document, missing);
        return document;
    }

    TEST (ProjectFile, RoundTripRestoresTheUsersWork)
    {
        ProjectOnDisk disk;
        Session saved;
        saved.setPreset (makePresetWithMix());
        (void) saved.importFiles ({ disk.root }, true);
        // Eight tracks: the whole tree was imported with recursion on.
        ASSERT_EQ (saved.getTracks().size(), 8u);

        const auto brass = stemIdNamed (saved, "Brass");
        const auto percussion = stemIdNamed (saved, "Percussion");
        const auto strings = stemIdNamed (saved, "Strings");
        const auto& mix = saved.getPreset().schema.alternativeMixes.front();

        // The false argument leaves the assignment unlocked, which reads back as "manual"; the
        // true on the next call makes it "locked".
        saved.assignTracks ({ trackIdNamed (saved, "mystery.wav") }, brass, false);
        saved.assignTracks ({ trackIdNamed (saved, "horns.wav") }, percussion, true);
        saved.removeTracks ({ trackIdNamed (saved, "snare.wav") });
        ASSERT_TRUE (saved.renameCue (cueKeyOf (disk.cue1), "Opening Titles"));
        saved.setCueIncluded (cueKeyOf (disk.cue2), false);
        saved.setCueTrimStart (cueKeyOf (disk.cue2), 1.25);
        // Taking Brass out of the mix and adding Percussion for this one cue gives the override
        // list {Strings, Percussion} checked after reopening.
        saved.setCueMixMember (cueKeyOf (disk.cue1), mix, brass, false);
        saved.setCueMixMember (cueKeyOf (disk.cue1), mix, percussion, true);

        const auto text = writeProjectDocument (saved, "/deliveries/Show", true);

        juce::var root;
        ASSERT_TRUE (parseJsonDocument (text, root).wasOk());
        juce::StringArray keys;
        for (const auto& property : root.getDynamicObject()->getProperties())
            keys.add (property.name.toString());
        // The top-level keys are written in this fixed order.
        EXPECT_EQ (keys.joinIntoString (","), "format,schemaVersion,savedUtc,outputFolder,recurseSubfolders,preset,importedFolders,cues,tracks");
        // The preset is stored as a complete preset document inside the project.
        EXPECT_TRUE (root["preset"].hasProperty ("dunmoor") && root["preset"].hasProperty ("preset"));

        Session reopened;
        RecordingListener listener (reopened);
        juce::StringArray missing;
        const auto document = reopen (text, reopened, missing);

        EXPECT_TRUE (missing.isEmpty()) << missing.joinIntoString (", ");
        EXPECT_EQ (document.outputFolder, juce::File ("/deliveries/Show"));
        EXPECT_TRUE (document.recurseSubfolders);
        EXPECT_TRUE (reopened.getPreset() == saved.getPreset());
        ASSERT_EQ (reopened.getPreset().schema.alternativeMixes.size(), 1u);
        EXPECT_EQ (reopened.getPreset().schema.alternativeMixes[0].stemIds, mix.stemIds);

        // The removed track stays removed although its folder was imported whole again.
        EXPECT_EQ (reopened.getTracks().size(), 7u);
        // Seven tracks: eight imported, less the removed snare.
        EXPECT_EQ (describeTrack (reopened, "snare.wav"), "absent");
        EXPECT_EQ (describeTrack (reopened, "mystery.wav"), "Brass manual");
        EXPECT_EQ (trackNamed (reopened, "mystery.wav")->reason, "Assigned by the user.");
        EXPECT_EQ (describeTrack (reopened, "horns.wav"), "Percussion locked");
        EXPECT_EQ (describeTrack (reopened, "violins hi.wav"), "Strings automatic");
        EXPECT_EQ (describeTrack (reopened, "broken.wav"), "- none");
        EXPECT_TRUE (trackNamed (reopened, "broken.wav")->error.isNotEmpty());

        const auto* cue1 = reopened.findCue (cueKeyOf (disk.cue1));
        const auto* cue2 = reopened.findCue (cueKeyOf (disk.cue2));
        ASSERT_TRUE (cue1 != nullptr && cue2 != nullptr);
        EXPECT_EQ (cue1->name, "Opening Titles");
        // The saved relative name is kept rather than taken from the new import.
        EXPECT_EQ (cue1->relativeName, "Reel1/Cue1"); // the re-import alone would give "Cue1"
        EXPECT_TRUE (cue1->included);
        EXPECT_EQ (cue1->mixOverrides, (std::map<juce::String, juce::StringArray> { { mix.id, { strings, percussion } } }));
        EXPECT_EQ (cue2->name, "Cue2");
        EXPECT_EQ (cue2->relativeName, "Cue2");
        EXPECT_FALSE (cue2->included);
        EXPECT_EQ (cue2->trimStartSeconds, 1.25);
        EXPECT_TRUE (cue2->mixOverrides.empty());

        // Opening is a series of ordinary session operations: the user can step back through it.
        EXPECT_TRUE (listener.take().contains ("preset"));
        // Each step of opening is an undoable session operation, so the undo index moves past the
        // first entry.
        EXPECT_GT (reopened.getUndoIndex(), 1);
    }

    // Reopening listed the files of the second of two folders differing only in case as missing.
    TEST (ProjectFile, BothFoldersOfACaseMergedCueComeBack)
    {
        // Two folders whose names differ only in letter case join into one cue. The project lists
        // both folders, and both must come back with nothing reported missing.
        TemporaryFolder temp;
        const auto project = temp.file ("Project");
        writeTinyWav (project.getChildFile ("Cue 1/Violins.wav"));
        writeTinyWav (project.getChildFile ("CUE 1/Horns.wav"));

        Session saved;
        saved.setPreset (makeOrchestraPreset());
        (void) saved.importFiles ({ project }, true);
        // Locked on Brass; Horns.wav, left alone, is given Brass by automatic matching, as checked
        // after reopening.
        saved.assignTracks ({ trackIdNamed (saved, "Violins.wav") }, stemIdNamed (saved, "Brass"), true);
        ASSERT_EQ (saved.getCues().size(), 1u);

        Session reopened;
        juce::StringArray missing;
        const auto document = reopen (writeProjectDocument (saved, {}, true), reopened, missing);

        EXPECT_TRUE (missing.isEmpty()) << missing.joinIntoString (", ");
        EXPECT_EQ (document.importedFolders.size(), 2);
        ASSERT_EQ (reopened.getCues().size(), 1u);
        EXPECT_EQ (reopened.getCues()[0].folder, saved.getCues()[0].folder);
        EXPECT_EQ (describeTrack (reopened, "Violins.wav"), "Brass locked");
        EXPECT_EQ (describeTrack (reopened, "Horns.wav"), "Brass automatic");
    }

    // Reopening imported the saved folders whole: the other files of a big folder filled the
    // track limit and the saved tracks after it were listed as missing.
    TEST (ProjectFile, OnlyTheSavedFilesAreImportedAgain)
    {
        // The library holds maxTracks other empty files next to the two that were imported one by
        // one. Reopening must import only the saved files, so the limit is never reached.
        TemporaryFolder temp;
        const auto library = temp.file ("Library");
        const auto violins = writeTinyWav (library.getChildFile ("violins.wav"));
        const auto horns = writeTinyWav (temp.file ("Cue 2/horns.wav"));

        for (int i = 0; i < Session::maxTracks; ++i)
            ASSERT_TRUE (library.getChildFile ("Old/take" + juce::String (i) + ".wav").create());

        Session saved;
        saved.setPreset (makeOrchestraPreset());
        (void) saved.importFiles ({ violins, horns }, false);

        // The two files lie in different folders, which gives two cues.
        Session reopened;
        juce::StringArray missing;
        (void) reopen (writeProjectDocument (saved, {}, true), reopened, missing);

        EXPECT_TRUE (missing.isEmpty()) << missing.joinIntoString (", ");
        ASSERT_EQ (reopened.getTracks().size(), 2u);
        EXPECT_EQ (describeTrack (reopened, "violins.wav"), "Strings automatic");
        EXPECT_EQ (describeTrack (reopened, "horns.wav"), "Brass automatic");
        EXPECT_EQ (reopened.getCues().size(), 2u);
    }

    // A saved file that was deleted took over the assignment of another file whose name
    // differed only in case, and was not listed as missing.
    TEST (ProjectFile, AFileGoneIsNotReplacedByOneDifferingInCase)
    {
        // Kick.wav is locked on Brass and then deleted. Its saved entry must be reported missing
        // and must not pass its assignment to kick.wav, which keeps the automatic Percussion.
        TemporaryFolder temp;
        const auto upper = writeTinyWav (temp.file ("Cue/Kick.wav"));
        const auto lower = writeTinyWav (temp.file ("Cue/kick.wav"));

        Session saved;
        saved.setPreset (makeOrchestraPreset());
        (void) saved.importFiles ({ upper.getParentDirectory() }, false);
        ASSERT_EQ (saved.getTracks().size(), 2u);
        saved.assignTracks ({ trackIdNamed (saved, "Kick.wav") }, stemIdNamed (saved, "Brass"), true);
        const auto text = writeProjectDocument (saved, {}, true);

        ASSERT_TRUE (upper.deleteFile());
        Session reopened;
        juce::StringArray missing;
        (void) reopen (text, reopened, missing);

        EXPECT_EQ (missing, juce::StringArray (upper.getFullPathName()));
        ASSERT_EQ (reopened.getTracks().size(), 1u);
        EXPECT_EQ (describeTrack (reopened, "kick.wav"), "Percussion automatic");
    }

    // Cue2's folder is moved away and a file of Cue1 is deleted before reopening.
    TEST (ProjectFile, MissingFoldersAndFilesAreListedAndTheRestOpens)
    {
        ProjectOnDisk disk;
        Session saved;
        saved.setPreset (makePresetWithMix());
        (void) saved.importFiles ({ disk.root }, true);
        // Giving both cues names shows which cue survives: only "Kept" is reopened.
        ASSERT_TRUE (saved.renameCue (cueKeyOf (disk.cue1), "Kept"));
        ASSERT_TRUE (saved.renameCue (cueKeyOf (disk.cue2), "Lost"));
        const auto text = writeProjectDocument (saved, {}, true);

        ASSERT_TRUE (disk.cue2.moveFileTo (disk.temp.file ("Elsewhere")));
        ASSERT_TRUE (disk.cue1.getChildFile ("kick.wav").deleteFile());

        Session reopened;
        juce::StringArray missing;
        const auto document = reopen (text, reopened, missing);

        // The moved folder is listed, followed by its three files and then Cue1's deleted file.
        // The empty output folder passed when writing reads back as no folder.
        EXPECT_EQ (document.missingFolders, juce::StringArray (disk.cue2.getFullPathName()));
        EXPECT_EQ (document.outputFolder, juce::File());
        EXPECT_EQ (missing, juce::StringArray (disk.cue2.getFullPathName(), disk.cue2.getChildFile ("broken.wav").getFullPathName(), disk.cue2.getChildFile ("strings.wav").getFullPathName(), disk.cue2.getChildFile ("trumpet.wav").getFullPathName(), disk.cue1.getChildFile ("kick.wav").getFullPathName()));
        ASSERT_EQ (reopened.getCues().size(), 1u);
        EXPECT_EQ (reopened.getCues()[0].name, "Kept");
        // Four tracks: Cue1's five, less the deleted kick.wav.
        EXPECT_EQ (reopened.getTracks().size(), 4u);
    }

    TEST (ProjectFile, OnlyFullPathsAreUsed)
    {
        // A relative path used to resolve against the working directory, and one starting with
        // "~" (a cue's name) against a home folder.
        ProjectOnDisk disk;
        // Only Cue2 is imported: strings, trumpet and broken, three tracks.
        Session saved;
        (void) saved.importFiles ({ disk.cue2 }, false);
        juce::var root;
        // "~1M1" is written as the output folder; paths starting with "~" are not full paths, so
        // it is refused on reading.
        ASSERT_TRUE (parseJsonDocument (writeProjectDocument (saved, "~1M1", true), root).wasOk());
        // A relative folder and a relative track path are added by hand. Both must be listed as
        // missing and must not be resolved against any folder.
        root["importedFolders"].getArray()->add ("Proj/Cue2");

        for (auto& entry : *root["tracks"].getArray())
            if (entry["path"] == disk.cue2.getChildFile ("strings.wav").getFullPathName())
                entry.getDynamicObject()->setProperty ("path", "Cue2/strings.wav");

        Session reopened;
        juce::StringArray missing;
        const auto document = reopen (juce::JSON::toString (root), reopened, missing);

        EXPECT_EQ (document.outputFolder, juce::File());
        EXPECT_TRUE (document.messages.warnings.contains ("project.outputFolder is not a full path; no output folder was restored."));
        EXPECT_EQ (document.missingFolders, juce::StringArray ("Proj/Cue2"));
        EXPECT_EQ (missing, juce::StringArray ("Proj/Cue2", "Cue2/strings.wav"));
        EXPECT_EQ (describeTrack (reopened, "strings.wav"), "absent");
        // Two tracks: Cue2's three, less the strings entry that now has a relative path.
        EXPECT_EQ (reopened.getTracks().size(), 2u);
    }

    // The framework's absolute-path test takes "~…" for a full path: a project's output folder "~"
    // became the home folder, and an imported folder "~" the whole home folder.
    TEST (ProjectFile, PathsStartingWithATildeAreNoFullPaths)
    {
        ProjectOnDisk disk;
        Session saved;
        (void) saved.importFiles ({ disk.cue2 }, false);

        // Each text is tried as the output folder, as an imported folder and as the start of a
        // track path; none may be taken as a full path.
        for (const auto* text : { "~", "~/Deliveries", "~root", "~Deliveries" })
        {
            SCOPED_TRACE (text);
            juce::var root;
            ASSERT_TRUE (parseJsonDocument (writeProjectDocument (saved, text, true), root).wasOk());
            root["importedFolders"].getArray()->add (text);

            for (auto& entry : *root["tracks"].getArray())
                if (entry["path"] == disk.cue2.getChildFile ("strings.wav").getFullPathName())
                    entry.getDynamicObject()->setProperty ("path", juce::String (text) + "/strings.wav");

            Session reopened;
            juce::StringArray missing;
            const auto document = reopen (juce::JSON::toString (root), reopened, missing);

            EXPECT_EQ (document.outputFolder, juce::File());
            EXPECT_TRUE (document.messages.warnings.contains ("project.outputFolder is not a full path; no output folder was restored."));
            // Only Cue2's own folder is imported; the "~" entry is listed as missing.
            EXPECT_EQ (document.importedFolders, juce::Array<juce::File> (disk.cue2));
            EXPECT_EQ (missing, juce::StringArray (text, juce::String (text) + "/strings.wav"));
            EXPECT_EQ (describeTrack (reopened, "strings.wav"), "absent");
        }
    }

    TEST (ProjectFile, SavedDecisionsMeetTheMatchingEngine)
    {
        ProjectOnDisk disk;
        Session saved;
        saved.setPreset (makePresetWithMix());
        (void) saved.importFiles ({ disk.root }, true);

        // The saved document is edited below so that it disagrees with what matching would give.
        auto text = writeProjectDocument (saved, {}, true);
        const auto kick = disk.cue1.getChildFile ("kick.wav").getFullPathName();
        const auto horns = disk.cue1.getChildFile ("horns.wav").getFullPathName();
        const auto mystery = disk.cue1.getChildFile ("mystery.wav").getFullPathName();
        const auto percussion = stemIdNamed (saved, "Percussion");

        juce::var root;
        ASSERT_TRUE (parseJsonDocument (text, root).wasOk());

        for (auto& entry : *root["tracks"].getArray())
        {
            auto* track = entry.getDynamicObject();
            const auto path = track->getProperty ("path").toString();

            // A lock saved on an automatic assignment keeps the stem that matching finds, which is
            // Percussion.
            if (path == kick) // automatic, saved as locked: locked on whatever the engine gives
            {
                track->setProperty ("locked", true);
            }
            else if (path == horns) // an automatic assignment saved elsewhere is recomputed
            {
                // An automatic assignment does not hold its saved stem; matching decides again and
                // gives Brass.
                track->setProperty ("stemId", percussion);
            }
            else if (path == mystery) // a manual one to a stem the preset lacks: nothing
            {
                // A manual assignment to a stem the preset does not have leaves the track with no
                // stem.
                track->setProperty ("stemId", "gone");
                track->setProperty ("source", "manual");
            }
        }

        Session reopened;
        juce::StringArray missing;
        reopen (juce::JSON::toString (root), reopened, missing);

        EXPECT_EQ (describeTrack (reopened, "kick.wav"), "Percussion locked");
        EXPECT_EQ (describeTrack (reopened, "horns.wav"), "Brass automatic");
        EXPECT_EQ (describeTrack (reopened, "mystery.wav"), "- none");
    }

    //==============================================================================
    /** The document of an empty session with the orchestra preset, as a value to edit. */
    juce::var emptyProject()
    {
        // Writes an empty session and parses it back, so each test edits the exact document layout
        // it would read.
        Session session;
        session.setPreset (makeOrchestraPreset());
        juce::var root;
        EXPECT_TRUE (parseJsonDocument (writeProjectDocument (session, {}, true), root).wasOk());
        return root;
    }

    // A void value removes the key. A juce::var holding an object refers to that object and does
    // not copy it, so the change also shows in the var the caller passed in.
    juce::var withKey (juce::var root, const juce::String& key, const juce::var& value)
    {
        if (value.isVoid())
            root.getDynamicObject()->removeProperty (key);
        else
            root.getDynamicObject()->setProperty (key, value);

        return root;
    }

    // Every entry refers to the same value, so object entries such as cueEntry are one shared
    // object listed count times.
    juce::var listOf (int count, const juce::var& entry)
    {
        juce::Array<juce::var> list;
        for (int i = 0; i < count; ++i)
            list.add (entry);
        return list;
    }

    // An empty session still writes all three lists, empty. Reading it succeeds with a single
    // warning and the preset intact.
    TEST (ProjectFile, EmptySessionWritesEmptyListsAndReadsWithAWarning)
    {
        const auto root = emptyProject();
        EXPECT_EQ (root["importedFolders"].getArray()->size(), 0);
        EXPECT_EQ (root["cues"].getArray()->size(), 0);
        EXPECT_EQ (root["tracks"].getArray()->size(), 0);

        const auto document = readProjectDocument (juce::JSON::toString (root));
        EXPECT_TRUE (document.ok);
        EXPECT_EQ (document.messages.warnings, juce::StringArray ("That project has nothing in it."));
        EXPECT_EQ (document.preset.id, "test-orchestra");
    }

    // Each case must fail, and its first error must start with the given message. The check is on
    // the start because the range message continues past the text given.
    TEST (ProjectFile, BadDocumentsAreRefusedWithTheirMessage)
    {
        auto badPreset = writePresetDocument (makeOrchestraPreset());
        // The stem's priority is set outside its allowed range, so the embedded preset fails on
        // that value.
        badPreset["preset"]["schema"]["stems"][0].getDynamicObject()->setProperty ("priority", 5000);

        // A hundred thousand open brackets must be refused as not a project, without the parse
        // going that deep.
        const auto deep = juce::String::repeatedString ("[", 100000);
        // A valid project whose preset value is swapped in its JSON text for an object holding the
        // same deep nesting.
        const auto deepInPreset = juce::JSON::toString (withKey (emptyProject(), "preset", "deep")).replace ("\"deep\"", "{\"x\": " + deep + "}");

        // Any existing full path will do for the folder entries used by the list limits.
        const juce::var folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName());
        auto cue = new juce::DynamicObject();
        const juce::var cueEntry (cue);
        auto track = new juce::DynamicObject();
        const juce::var trackEntry (track);
        track->setProperty ("path", "/nowhere/a.wav");

        struct Case
        {
            const char* what;
            juce::String text;
            juce::String firstError;
        };

        const juce::String notAProject ("That file is not a Brackenfold project.");
        const juce::String noVersion ("That project file does not say which version it is.");

        // Version checks: a missing value, zero or a string give the no-version message, and 2
        // asks for a newer version. The list cases use 2049 entries, one past a limit of 2048.
        const Case cases[] = {
            { "not JSON", "{ format: ", notAProject },
            { "an array", "[1, 2]", notAProject },
            { "nested past the guard", deep, notAProject }, // such nesting used to overflow the parser's stack
            { "format in other letter case", juce::JSON::toString (withKey (emptyProject(), "format", "Brackenfold.Project")), notAProject },
            { "format missing", juce::JSON::toString (withKey (emptyProject(), "format", {})), notAProject },
            { "version missing", juce::JSON::toString (withKey (emptyProject(), "schemaVersion", {})), noVersion },
            { "version 0", juce::JSON::toString (withKey (emptyProject(), "schemaVersion", 0)), noVersion },
            { "version as text", juce::JSON::toString (withKey (emptyProject(), "schemaVersion", "1")), noVersion },
            { "version 2", juce::JSON::toString (withKey (emptyProject(), "schemaVersion", 2)), "That project was saved by a newer version of Brackenfold. Update to open it." },
            { "preset missing", juce::JSON::toString (withKey (emptyProject(), "preset", {})), "That project has no preset in it." },
            { "preset an array", juce::JSON::toString (withKey (emptyProject(), "preset", listOf (1, 1))), "That project has no preset in it." },
            { "preset nested past the guard", deepInPreset, notAProject },
            // A number that overflowed the parser took the exponent after it once rewritten, and
            // the project read as if the key were not there.
            { "a number joined to the text after it", "{\"a\": 00E99999999999E99999999999}", notAProject },
            { "the same in a project", "{\"a\": 00E99999999999E99999999999, " + juce::JSON::toString (emptyProject()).fromFirstOccurrenceOf ("{", false, false), notAProject },
            { "preset value out of range", juce::JSON::toString (withKey (emptyProject(), "preset", badPreset)), "preset.schema.stems[0].priority must be between" },
            { "2049 folders", juce::JSON::toString (withKey (emptyProject(), "importedFolders", listOf (2049, folder))), "That project names more folders than Brackenfold will open." },
            { "2049 cues", juce::JSON::toString (withKey (emptyProject(), "cues", listOf (2049, cueEntry))), "That project names more cues than Brackenfold will open." },
            { "2049 tracks", juce::JSON::toString (withKey (emptyProject(), "tracks", listOf (2049, trackEntry))), "That project names more tracks than Brackenfold will open." },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            const auto document = readProjectDocument (c.text);
            EXPECT_FALSE (document.ok);
            ASSERT_FALSE (document.messages.errors.isEmpty());
            EXPECT_TRUE (document.messages.errors[0].startsWith (c.firstError)) << document.messages.errors[0];
        }

        // At the limits everything is read; past the track limit nothing after it is.
        auto atLimits = withKey (emptyProject(), "importedFolders", listOf (2048, folder));
        // With 2048 folders, cues and tracks, one document reaches every limit and everything is
        // read.
        atLimits = withKey (atLimits, "cues", listOf (2048, cueEntry));
        atLimits = withKey (atLimits, "tracks", listOf (2048, trackEntry));
        const auto full = readProjectDocument (juce::JSON::toString (atLimits));
        EXPECT_TRUE (full.ok) << full.messages.toText();
        EXPECT_EQ (full.importedFolders.size(), 2048);
        EXPECT_EQ (full.cues.size(), 2048u);
        EXPECT_EQ (full.tracks.size(), 2048u);

        // One track past the limit: no track is read, and the document has exactly one error and
        // no warnings.
        const auto tooMany = readProjectDocument (juce::JSON::toString (withKey (atLimits, "tracks", listOf (2049, trackEntry))));
        EXPECT_TRUE (tooMany.tracks.empty());
        EXPECT_EQ (tooMany.messages.errors.size(), 1);
        EXPECT_TRUE (tooMany.messages.warnings.isEmpty());
    }

    // The page lets a user keep two stems with one code ("Use the name anyway?"); a project saved
    // then used to be refused when opened, losing the session's work.
    TEST (ProjectFile, APresetFailingOnlyValidationOpensWithWarnings)
    {
        // The duplicate short code and the unsupported sample rate only fail validation, so the
        // project opens with them as warnings.
        ProjectOnDisk disk;
        Session saved;
        auto invalid = makeOrchestraPreset();
        invalid.schema.stems[1].shortCode = "STR";
        invalid.exportSettings.masterSampleRate = 22050.0;
        saved.setPreset (invalid);
        (void) saved.importFiles ({ disk.root }, true);
        // Locked on Percussion; after reopening it must keep that stem although the preset is
        // invalid.
        saved.assignTracks ({ trackIdNamed (saved, "horns.wav") }, stemIdNamed (saved, "Percussion"), true);

        Session reopened;
        juce::StringArray missing;
        const auto document = reopen (writeProjectDocument (saved, {}, true), reopened, missing);

        EXPECT_TRUE (document.messages.errors.isEmpty());
        EXPECT_TRUE (document.messages.warnings.contains ("Stem schema: Brass: duplicate short code 'STR'."))
            << document.messages.toText();
        EXPECT_TRUE (document.messages.warnings.contains ("Export settings: Unsupported project sample rate: 22050"))
            << document.messages.toText();
        // The preset is restored with the same content, invalid values included.
        EXPECT_TRUE (haveSameContent (reopened.getPreset(), saved.getPreset()));
        EXPECT_EQ (describeTrack (reopened, "horns.wav"), "Percussion locked");

        // Still not something to store or render.
        juce::String error;
        // Opening with warnings does not make the preset storable; it still fails both checks.
        EXPECT_FALSE (checkPresetIsStorable (reopened.getPreset(), error));
        EXPECT_FALSE (validatePreset (reopened.getPreset()).errors.isEmpty());
    }

    TEST (ProjectFile, WrongValuesInsideEntriesFallBackWithAWarning)
    {
        // Cue b has a wrong type in each field. Its negative trim falls back to 0 with no warning
        // of its own. In its override texts, lines that are blank or only white space are dropped
        // and the others keep their spaces, so " s2 " stays as it is. An empty text gives an empty
        // list, and a number drops that mix with a warning.
        const auto cues = juce::JSON::parse (R"([
            { "folder": "/a", "name": "A" },
            { "folder": "/b", "name": 7, "included": 0, "trimStartSeconds": -3, "relativeName": 5,
              "submixOverrides": { "m1": "s1\n\n  \n s2 ", "m2": 4, "m3": "" } },
            "nonsense"
        ])");

        // The entry with an empty path is dropped without a warning, so document.tracks[1] is the
        // JSON's tracks[2]; the warnings count by JSON position. Source " Locked " is read as
        // locked, while a locked value of "true" or 1 is not a boolean and falls back to false.
        const auto tracks = juce::JSON::parse (R"([
            { "path": "/a/x.wav", "stemId": "s1", "source": "bogus", "locked": "true" },
            { "path": "", "stemId": "s1", "source": "manual" },
            { "path": "/a/y.wav", "source": " Locked ", "locked": 1 }
        ])");

        auto root = withKey (emptyProject(), "cues", cues);
        root = withKey (root, "tracks", tracks);
        root = withKey (root, "recurseSubfolders", "false");
        const auto text = juce::JSON::toString (root);

        const auto document = readProjectDocument (text);
        ASSERT_TRUE (document.ok) << document.messages.toText();
        // The string "false" is not a JSON boolean, so the default of true is kept and a warning
        // is added.
        EXPECT_TRUE (document.recurseSubfolders);

        ASSERT_EQ (document.cues.size(), 3u);
        const auto& a = document.cues[0];
        EXPECT_TRUE (a.included);
        EXPECT_EQ (a.trimStartSeconds, 0.0);
        EXPECT_FALSE (a.hasRelativeName);
        const auto& b = document.cues[1];
        EXPECT_EQ (b.name, "");
        EXPECT_TRUE (b.included);
        EXPECT_EQ (b.trimStartSeconds, 0.0);
        EXPECT_FALSE (b.hasRelativeName);
        // The first warning lines go with cue b, whose JSON position is 1.
        EXPECT_EQ (b.mixOverrides, (std::map<juce::String, juce::StringArray> { { "m1", { "s1", " s2 " } }, { "m3", {} } }));
        EXPECT_EQ (document.cues[2].folder, "");

        ASSERT_EQ (document.tracks.size(), 2u);
        EXPECT_EQ (document.tracks[0].source, AssignmentSource::none);
        EXPECT_FALSE (document.tracks[0].locked);
        EXPECT_EQ (document.tracks[1].source, AssignmentSource::locked);
        EXPECT_FALSE (document.tracks[1].locked);

        EXPECT_EQ (document.messages.warnings, juce::StringArray ({ "project.recurseSubfolders must be true or false.", "project.cues[1].name must be a string.", "project.cues[1].included must be true or false.", "project.cues[1].relativeName must be a string.", "project.cues[1].submixOverrides.m2 must be a string.", "project.cues[2] must be an object.", "project.tracks[0].source: 'bogus' is not a value this version understands.", "project.tracks[0].locked must be true or false.", "project.tracks[2].locked must be true or false." }));
    }

    // Removing every member of the mix from cue B gives an empty override list, written as ""
    // under the mix id. Cue A has no override and gets no key at all.
    TEST (ProjectFile, OverrideListsAreWrittenOnlyWhenSet)
    {
        TemporaryFolder temp;
        writeTinyWav (temp.file ("A/violins.wav"));
        writeTinyWav (temp.file ("B/horns.wav"));
        Session session;
        session.setPreset (makePresetWithMix());
        (void) session.importFiles ({ temp.file ("A"), temp.file ("B") }, false);
        const auto mix = session.getPreset().schema.alternativeMixes.front();

        for (const auto& stemId : mix.stemIds)
            session.setCueMixMember (cueKeyOf (temp.file ("B")), mix, stemId, false);

        juce::var root;
        ASSERT_TRUE (parseJsonDocument (writeProjectDocument (session, {}, true), root).wasOk());
        EXPECT_FALSE (root["cues"][0].hasProperty ("submixOverrides"));
        EXPECT_EQ (root["cues"][1]["submixOverrides"][juce::Identifier (mix.id)], juce::var (""));

        Session reopened;
        juce::StringArray missing;
        reopen (juce::JSON::toString (root), reopened, missing);
        // The empty list reads back as an override that leaves the mix empty, which is not the
        // same as having no override.
        EXPECT_EQ (reopened.findCue (cueKeyOf (temp.file ("B")))->mixOverrides.at (mix.id), juce::StringArray());
        EXPECT_TRUE (reopened.findCue (cueKeyOf (temp.file ("A")))->mixOverrides.empty());
    }

    TEST (ProjectFile, LoadingChecksTheFileFirst)
    {
        TemporaryFolder temp;
        const auto file = temp.file ("Show.bkfp");
        // A missing file is reported with its full path.
        EXPECT_EQ (loadProjectFile (file).messages.errors, juce::StringArray ("There is no file at " + file.getFullPathName() + "."));

        // Padded with white space to exactly the size limit, the file is read; one byte more is not.
        auto text = juce::JSON::toString (emptyProject()).toStdString();
        // Padding with spaces keeps the JSON valid, so only the size decides whether the file is
        // read.
        text.resize ((size_t) maxProjectFileBytes, ' ');
        ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));
        const auto atLimit = loadProjectFile (file);
        EXPECT_TRUE (atLimit.ok) << atLimit.messages.toText();

        ASSERT_TRUE (file.appendText (" "));
        EXPECT_EQ (file.getSize(), maxProjectFileBytes + 1);
        const auto pastLimit = loadProjectFile (file);
        EXPECT_FALSE (pastLimit.ok);
        // One byte past maxProjectFileBytes, the file is refused with the size message.
        EXPECT_EQ (pastLimit.messages.errors, juce::StringArray ("That project file is far larger than any project should be."));

        // A damaged file whose reading wrote past a heap block.
        ASSERT_TRUE (writeRawBytes (file, withOverlongTextAfterAHugeNumber (juce::JSON::toString (emptyProject()))));
        // The damaged bytes from withOverlongTextAfterAHugeNumber must end in the not-a-project
        // message.
        EXPECT_EQ (loadProjectFile (file).messages.errors, juce::StringArray ("That file is not a Brackenfold project."));
    }

    TEST (ProjectFile, BoolPropertyTakesOnlyJsonBooleans)
    {
        // Only JSON true and false count; the number 1, the string "true", null and a missing key
        // all give the default passed in.
        const auto object = juce::JSON::parse (R"({ "t": true, "f": false, "one": 1, "text": "true", "null": null })");

        EXPECT_TRUE (getBoolProperty (object, "t", false));
        EXPECT_FALSE (getBoolProperty (object, "f", true));

        for (const auto* key : { "one", "text", "null", "absent" })
        {
            EXPECT_TRUE (getBoolProperty (object, key, true)) << key;
            EXPECT_FALSE (getBoolProperty (object, key, false)) << key;
        }

        // A value that is not an object, here an array, also gives the default.
        EXPECT_TRUE (getBoolProperty (juce::JSON::parse ("[true]"), "0", true));
    }
} // namespace
} // namespace dunmoor
