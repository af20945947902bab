/*
 * Drives the preset page's library panel through a test fixture: it clicks rows and buttons and
 * answers the message boxes, name prompts and file choosers that the fixture's seams record
 * instead of showing. After each action a test checks the app's current preset id, the session's
 * working preset, the id kept in the settings file, the row the list selects and the status line.
 * Questions are answered in the order they were raised, so a test that expects a box must answer
 * it before its next action. The tests cover built-in and user presets, unreadable files, files
 * that share an id, and edits left unsaved in the session.
 */
#include <gtest/gtest.h>

#include "core/preset/PresetJson.h"
#include "core/preset/PresetReader.h"
#include "session/SessionTestSupport.h"
#include "ui/BlockedTrash.h"
#include "ui/pages/preset/PresetPageTestSupport.h"

namespace dunmoor::testing
{
namespace
{
    using PresetLibraryPanel = PresetPageFixture;

    // Reads the "presetId" value back from the app's settings file with options of its own.
    // doNotSave keeps this check from ever writing the file, so a test sees only what the panel
    // itself stored there.
    juce::String storedPresetId (const ui::AppState& app)
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "Brackenfold";
        options.filenameSuffix = "settings";
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        options.doNotSave = true;
        return juce::PropertiesFile (app.getLocations().settingsFile, options).getValue ("presetId");
    }

    TEST_F (PresetLibraryPanel, ClickingARowLoadsItAndRemembersIt)
    {
        // The fixture starts on the built-in empty preset, with that row selected and no status
        // text, so any later change in these values comes from the click.
        ASSERT_EQ (app->presetId, builtInEmptyPresetId);
        EXPECT_EQ (library().getSelectedRow(), rowOf (builtInEmptyPresetId));
        EXPECT_EQ (status(), "");

        // A loaded row must match a fresh load from the library by content and be written to the
        // settings. The first stem must be selected with its name in the Name field, and no box
        // may be raised.
        clickLibraryRow (rowOf (builtInExamplePresetId));
        EXPECT_EQ (app->presetId, builtInExamplePresetId);
        EXPECT_TRUE (haveSameContent (working(), app->presetLibrary->loadPreset (builtInExamplePresetId).preset));
        EXPECT_EQ (storedPresetId (*app), builtInExamplePresetId);
        EXPECT_EQ (stems().getNumSelectedRows(), 1);
        EXPECT_EQ (field ("Name").getText(), working().schema.stems[0].displayName);
        EXPECT_TRUE (seams->boxes.empty());
        EXPECT_EQ (status(), "");

        // The current row again: nothing is asked or loaded.
        const auto undoIndex = session().getUndoIndex();
        clickLibraryRow (rowOf (builtInExamplePresetId));
        // An unchanged undo index shows that the session received no new preset from the second
        // click.
        EXPECT_EQ (session().getUndoIndex(), undoIndex);
        EXPECT_TRUE (seams->boxes.empty());
    }

    // Edits that the built-in comparison of presets ignores used to be discarded without a word.
    TEST_F (PresetLibraryPanel, EditsOfPluralsOrMixesAreAskedAboutAndCancelKeepsThem)
    {
        loadExample();

        // Each edit is run from the same fresh example, so one edit's changes cannot make the
        // other look modified.
        const std::function<void()> edits[] = {
            [this] { click ("Match singular and plural"); },
            [this]
            {
                auto copy = working();
                (void) copy.schema.addAlternativeMix ("Instrumental");
                session().updatePreset (copy);
            },
        };

        for (const auto& edit : edits)
        {
            // Resetting the session preset and refreshing the list gives every edit the same
            // start. Clearing seams->boxes makes the size check below count only the box raised by
            // this row click.
            app->session.setPreset (makeHybridOrchestraExamplePreset());
            libraryPanel().refreshLibrary();
            seams->boxes.clear();
            edit();
            // settle() is called before the edited preset and the status line are read, so both
            // reflect the edit.
            settle();
            const auto edited = working();
            ASSERT_EQ (status(), "Unsaved changes in this session");

            clickLibraryRow (rowOf (builtInEmptyPresetId));
            ASSERT_EQ (seams->boxes.size(), 1u);
            EXPECT_EQ (lastBoxTitle(), "Discard the changes to the current preset?");
            // Cancel must leave the example current, with its edits intact and its row still
            // selected, even though the empty preset's row was clicked.
            answer (false);

            EXPECT_EQ (app->presetId, builtInExamplePresetId);
            EXPECT_TRUE (haveSameContent (working(), edited));
            EXPECT_EQ (library().getSelectedRow(), rowOf (builtInExamplePresetId));
        }

        // OK discards them and loads the row.
        clickLibraryRow (rowOf (builtInEmptyPresetId));
        answer (true);
        EXPECT_EQ (app->presetId, builtInEmptyPresetId);
        // The empty built-in has no stems, which tells it apart from the example.
        EXPECT_TRUE (working().schema.stems.empty());
    }

    TEST_F (PresetLibraryPanel, NewAndDuplicateAskBeforeReplacingEdits)
    {
        loadExample();
        // Typing into Publisher and committing the project fields is what marks the example as
        // edited. Unfocusing afterwards leaves no field holding text when New and Duplicate are
        // clicked.
        field ("Publisher").grabKeyboardFocus();
        typeInto (field ("Publisher"), "Edited");
        projectFields().commitProjectFields();
        page->unfocusAllComponents();
        ASSERT_EQ (working().metadata.publisher, "Edited");

        for (const auto* title : { "New", "Duplicate" })
        {
            seams->boxes.clear();
            seams->prompts.clear();
            click (title);
            // Both buttons must raise the discard question before any name prompt. Cancelling must
            // raise no prompt and keep the typed publisher.
            ASSERT_EQ (seams->boxes.size(), 1u) << title;
            EXPECT_EQ (lastBoxTitle(), "Discard the changes to the current preset?");
            EXPECT_TRUE (seams->prompts.empty()) << title;
            answer (false);
            EXPECT_TRUE (seams->prompts.empty()) << title;
            EXPECT_EQ (working().metadata.publisher, "Edited");
        }

        // After OK the name is asked for; the new preset is current and saved in the settings.
        click ("New");
        answer (true);
        ASSERT_EQ (seams->prompts.size(), 1u);
        EXPECT_EQ (seams->prompts[0].request.title, "New publisher preset");
        EXPECT_EQ (seams->prompts[0].request.fields[0].initialText, "New publisher");
        // The answer is padded with spaces. The expectations below show that the name is trimmed
        // to "Atlas Music", that it also becomes the publisher in both the metadata and the
        // schema, and that the new preset starts with no stems.
        seams->answerPrompt (true, { "  Atlas Music  " });

        EXPECT_EQ (working().name, "Atlas Music");
        EXPECT_EQ (working().metadata.publisher, "Atlas Music");
        EXPECT_EQ (working().schema.publisher, "Atlas Music");
        EXPECT_TRUE (working().schema.stems.empty());
        EXPECT_EQ (app->presetId, working().id);
        EXPECT_EQ (storedPresetId (*app), working().id);
        EXPECT_NE (app->presetLibrary->findEntry (working().id), nullptr);
        EXPECT_EQ (status(), "");
    }

    // A field hands on what was typed when it loses the keyboard focus, by a message of its own.
    // A quick click acted before that message: Duplicate copied the stored preset and the code
    // just typed was lost, and another preset's row loaded it without asking about the edit.
    TEST_F (PresetLibraryPanel, AClickRightAfterTypingActsOnWhatWasTyped)
    {
        // Pairs a label for SCOPED_TRACE with the action that follows the focus loss.
        struct Case
        {
            const char* what;
            std::function<void()> act;
        };

        // Both actions run straight after unfocusAllComponents, with no settle between, so they
        // reach the panel ahead of the field's own message.
        const Case cases[] = {
            { "Duplicate", [this] { button ("Duplicate").onClick(); } },
            { "another preset's row", [this] { clickLibraryRow (rowOf (builtInEmptyPresetId)); } },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            loadExample();
            seams->boxes.clear();
            seams->prompts.clear();

            field ("PubCode").grabKeyboardFocus();
            typeInto (field ("PubCode"), "WK7");
            page->unfocusAllComponents(); // the press: the field's message is on its way
            c.act();                      // the release, handled before that message

            // The discard box appears only if the panel took "WK7" as an edit before acting.
            // Cancelling and settling must then leave the typed code in the project field and keep
            // the example current.
            ASSERT_EQ (seams->boxes.size(), 1u);
            EXPECT_EQ (lastBoxTitle(), "Discard the changes to the current preset?");
            EXPECT_TRUE (seams->prompts.empty());
            answer (false);
            settle();
            EXPECT_EQ (working().metadata.project, "WK7");
            EXPECT_EQ (app->presetId, builtInExamplePresetId);
        }
    }

    // A new id for every stem used to unassign every track, locked ones too, and orphan the cues'
    // own alternative-mix members.
    TEST_F (PresetLibraryPanel, SaveAsAndDuplicateKeepLocksAndCueExceptions)
    {
        // A cue folder "1M01" with two short WAV files is imported into the example so that its
        // tracks get stem assignments. The test expects Kick.wav to land on a stem.
        const auto cue = temp.folder.getChildFile ("1M01");
        writeShortWav (cue.getChildFile ("Kick.wav"));
        writeShortWav (cue.getChildFile ("Violins.wav"));
        loadExample();
        (void) session().importFiles ({ cue }, false);

        auto withMix = working();
        const auto mixId = withMix.schema.addAlternativeMix ("Instrumental");
        session().updatePreset (withMix);

        const auto kick = trackIdNamed (session(), "Kick.wav");
        const auto drums = session().findTrack (kick)->stemId;
        ASSERT_TRUE (drums.isNotEmpty());
        // Locking the kick's track and changing one cue's mix membership for that stem creates two
        // pieces of state that hang on the stem's id. The cue's override map is copied here so it
        // can be compared after each action.
        session().setTracksLocked ({ kick }, true);
        session().setCueMixMember (session().getCues()[0].key, *working().schema.findAlternativeMix (mixId), drums, false);
        const auto exception = session().getCues()[0].mixOverrides;
        ASSERT_FALSE (exception.empty());

        // After each action the kick must keep the same stem id and its locked source, and the
        // first cue's overrides and alternative-mix stems must equal the copy taken before. Save
        // as and Duplicate therefore have to keep the stem ids.
        const auto check = [&] (const char* what)
        {
            const auto* track = session().findTrack (kick);
            EXPECT_EQ (track->stemId, drums) << what;
            EXPECT_EQ (track->source, AssignmentSource::locked) << what;
            EXPECT_EQ (session().getCues()[0].mixOverrides, exception) << what;
            EXPECT_EQ (session().getCues()[0].getAlternativeMixStems (*working().schema.findAlternativeMix (mixId)),
                       exception.at (mixId))
                << what;
        };

        click ("Save as");
        ASSERT_EQ (seams->prompts.size(), 1u);
        // The proposed name is the current name with " copy" appended. The first prompt offers
        // "Hybrid Orchestra Example copy"; after that answer, the Duplicate prompt offers "Mine
        // copy".
        EXPECT_EQ (seams->prompts[0].request.fields[0].initialText, "Hybrid Orchestra Example copy");
        seams->answerPrompt (true, { "Mine" });
        EXPECT_EQ (working().name, "Mine");
        EXPECT_EQ (app->presetId, working().id);
        EXPECT_EQ (storedPresetId (*app), working().id);
        EXPECT_EQ (status(), "");
        check ("save as");

        click ("Duplicate");
        // Prompts accumulate in the seams, so the Duplicate prompt is the second one, at index 1.
        ASSERT_EQ (seams->prompts.size(), 2u);
        EXPECT_EQ (seams->prompts[1].request.fields[0].initialText, "Mine copy");
        seams->answerPrompt (true, { "Mine too" });
        EXPECT_EQ (working().name, "Mine too");
        EXPECT_EQ (app->presetId, working().id);
        check ("duplicate");
    }

    TEST_F (PresetLibraryPanel, ButtonStatesFollowTheCurrentPreset)
    {
        // Builds a three-letter code from whether Save, Rename and Delete are enabled: "SRD" means
        // all three, "---" none and "S--" Save only.
        const auto states = [this] { return juce::String (button ("Save").isEnabled() ? "S" : "-") + (button ("Rename").isEnabled() ? "R" : "-") + (button ("Delete").isEnabled() ? "D" : "-"); };

        EXPECT_EQ (states(), "---"); // a built-in preset

        clickLibraryRow (rowOf (saveUserPreset ("Mine")));
        ASSERT_EQ (working().name, "Mine");
        EXPECT_EQ (states(), "SRD");

        // A working copy without a library entry, as after opening a project.
        app->presetId = {};
        libraryPanel().refreshLibrary();
        // A working copy with no entry can be saved but not renamed or deleted. No row is
        // selected, and the status line reports it as unsaved.
        EXPECT_EQ (states(), "S--");
        EXPECT_EQ (library().getNumSelectedRows(), 0);
        EXPECT_EQ (status(), "Unsaved changes in this session");

        // These buttons do not need a current entry, so they stay enabled.
        for (const auto* title : { "New", "Duplicate", "Save as", "Import", "Export", "Restore" })
            EXPECT_TRUE (button (title).isEnabled()) << title;

        click ("Export");
        // Export with no entry raises a box and never opens a chooser.
        EXPECT_EQ (lastBoxTitle(), "Nothing to export");
        EXPECT_TRUE (seams->choosers.empty());

        // Saving it lists it, makes it current and clears the status line.
        auto orphan = working();
        // With the working copy's id cleared as well, Save must create a new entry with a
        // non-empty id. That entry becomes current, is stored in the settings and is selected in
        // the list.
        orphan.id = {};
        session().updatePreset (orphan);
        click ("Save");
        ASSERT_FALSE (working().id.isEmpty());
        EXPECT_EQ (app->presetId, working().id);
        EXPECT_EQ (storedPresetId (*app), working().id);
        EXPECT_EQ (library().getSelectedRow(), rowOf (working().id));
        EXPECT_EQ (status(), "");
        EXPECT_EQ (states(), "SRD");
    }

    // Export wrote the stored preset without this session's edits, and did not say so: with
    // edits unsaved, the chooser and the end of the export say what the file holds.
    TEST_F (PresetLibraryPanel, ExportSaysItWritesThePresetAsLastSaved)
    {
        // "Mine" is saved and loaded first. Both cases write to the same output file, which is
        // deleted at the end of each pass.
        clickLibraryRow (rowOf (saveUserPreset ("Mine")));
        const auto out = temp.folder.getChildFile ("exported.dunmoor.json");

        struct Case
        {
            const char* name;
            bool edited;
        };

        // The unedited case runs first, so the edited case changes the same stored preset. In
        // neither case may the file hold the publisher typed during the session.
        for (const auto& c : { Case { "unedited", false }, Case { "edited", true } })
        {
            SCOPED_TRACE (c.name);

            if (c.edited)
            {
                auto edited = working();
                edited.metadata.publisher = "Typed this session";
                session().updatePreset (edited);
                ASSERT_TRUE (app->isPresetModified());
            }

            seams->boxes.clear();
            click ("Export");
            ASSERT_FALSE (seams->choosers.empty());
            EXPECT_EQ (seams->choosers.back().request.title,
                       c.edited ? "Export the preset as last saved (this session's edits are not in it)" : "Export the preset");
            ASSERT_TRUE (seams->answerChooser ({ out }));
            ASSERT_TRUE (out.existsAsFile());
            EXPECT_FALSE (out.loadFileAsString().contains ("Typed this session"));

            if (c.edited)
            {
                ASSERT_EQ (seams->boxes.size(), 1u);
                EXPECT_EQ (lastBoxTitle(), "Exported as saved, without this session's edits");
                EXPECT_EQ (seams->lastBox()->request.message,
                           "'exported.dunmoor.json' holds 'Mine' as it was last saved in the library. The changes made in this session "
                           "are not in it: save the preset, then export it again to have them in the file.");
            }
            else
            {
                // An export of an unedited preset raises no box at all.
                EXPECT_TRUE (seams->boxes.empty()) << "nothing to say of a preset exported as it is";
            }

            out.deleteFile();
        }
    }

    TEST_F (PresetLibraryPanel, DeletingTheLastRowLoadsTheNewLastRow)
    {
        // The test expects "Zulu" to be the last entry after both presets are saved.
        saveUserPreset ("Yankee");
        saveUserPreset ("Zulu");
        const auto& entries = app->presetLibrary->getEntries();
        ASSERT_EQ (entries.back().name, "Zulu");
        // With N entries, deleting the row at N-1 must leave N-1 entries, select row N-2
        // ("Yankee"), load that row and store its id in the settings.
        const auto last = (int) entries.size() - 1;
        clickLibraryRow (last);
        ASSERT_EQ (working().name, "Zulu");

        click ("Delete");
        EXPECT_EQ (lastBoxTitle(), "Delete the preset 'Zulu'?");
        answer (true);

        EXPECT_EQ (app->presetLibrary->getEntries().size(), (size_t) last);
        EXPECT_EQ (working().name, "Yankee");
        EXPECT_EQ (app->presetId, app->presetLibrary->getEntries().back().id);
        EXPECT_EQ (library().getSelectedRow(), last - 1);
        EXPECT_EQ (storedPresetId (*app), app->presetId);

        // Cancel leaves everything; a built-in has no Delete at all.
        click ("Delete");
        answer (false);
        EXPECT_EQ (working().name, "Yankee");
        clickLibraryRow (rowOf (builtInEmptyPresetId));
        const auto boxes = seams->boxes.size();
        // deletePreset is called directly because a built-in's Delete button is disabled. It must
        // raise exactly one box, and after that box is answered OK the last box refuses the
        // deletion.
        libraryPanel().deletePreset();
        EXPECT_EQ (seams->boxes.size(), boxes + 1);
        answer (true);
        EXPECT_EQ (lastBoxTitle(), "The preset was not deleted");
    }

    TEST_F (PresetLibraryPanel, ExportWritesTheStoredPresetUnderASafeName)
    {
        // "/" and ":" cannot appear in a file name, so the proposed name replaces each with "-":
        // "Film/TV: Main" becomes "Film-TV- Main.dunmoor.json".
        clickLibraryRow (rowOf (saveUserPreset ("Film/TV: Main")));
        const auto storedId = app->presetId;

        // The composer is changed but not saved, so the exported file can be checked against the
        // stored preset: it must keep the stored id and have an empty composer.
        auto edited = working();
        edited.metadata.composer = "Not saved";
        session().updatePreset (edited);

        click ("Export");
        ASSERT_EQ (seams->choosers.size(), 1u);
        const auto& request = seams->choosers[0].request;
        EXPECT_EQ (request.mode, ui::FileChooserRequest::Mode::saveFile);
        EXPECT_TRUE (request.warnAboutOverwriting);
        EXPECT_EQ (request.initialLocation.getFileName(), "Film-TV- Main.dunmoor.json");

        const auto target = temp.file ("exported.dunmoor.json");
        seams->answerChooser ({ target });
        const auto read = loadPresetFile (target);
        ASSERT_TRUE (read.ok) << read.messages.toText();
        EXPECT_EQ (read.preset.id, storedId);
        EXPECT_EQ (read.preset.metadata.composer, "");

        // A folder where the file should go: the write fails and says so.
        const auto blocked = temp.file ("blocked.json");
        // A directory with the target's name makes the write fail. The directory must still exist
        // afterwards.
        ASSERT_TRUE (blocked.createDirectory());
        click ("Export");
        seams->answerChooser ({ blocked });
        EXPECT_EQ (lastBoxTitle(), "The preset was not exported");
        EXPECT_TRUE (blocked.isDirectory());

        // Import stores a copy under a new name without loading it.
        click ("Import");
        seams->answerChooser ({ target });
        EXPECT_EQ (app->presetId, storedId);
        EXPECT_NE (rowOf (storedId), -1);
        // The entry count includes the imported copy, while the stored preset stays current and
        // listed.
        EXPECT_EQ (app->presetLibrary->getEntries().size(), 4u);
    }

    // When the trash could not be used, the preset said to go to the trash was deleted for good
    // without a word.
    TEST_F (PresetLibraryPanel, DeletingAsksAgainWhenTheTrashCannotBeUsed)
    {
        // The blocked trash stays in place for the whole test. Its root path is the folder that
        // the failure message is expected to name.
        const BlockedTrash blocked;

        const auto& trashRoot = blocked.root;

        clickLibraryRow (rowOf (saveUserPreset ("Zulu")));
        const auto file = app->presetLibrary->findEntry (app->presetId)->file;

        click ("Delete");
        answer (true);
        // The first OK confirms a move to the trash. The trash failure then raises a second
        // question, giving the reason and the file's full path.
        EXPECT_EQ (lastBoxTitle(), "The trash cannot be used: delete 'Zulu' for good?");
        EXPECT_TRUE (seams->lastBox()->request.message.startsWith ("Could not create '" + trashRoot.getFullPathName() + "/files': "))
            << seams->lastBox()->request.message;
        EXPECT_TRUE (seams->lastBox()->request.message.contains (file.getFullPathName() + " at once; it cannot be recovered."));

        // Cancelling the second question must keep the file on disk and keep "Zulu" loaded.
        answer (false);
        EXPECT_TRUE (file.existsAsFile());
        EXPECT_EQ (working().name, "Zulu");

        click ("Delete");
        // Two OKs: the first confirms the delete, the second deletes the file for good. Another
        // preset is then loaded, and it must match the current library entry.
        answer (true);
        answer (true);
        EXPECT_FALSE (file.exists());
        EXPECT_NE (working().name, "Zulu");
        EXPECT_EQ (app->presetLibrary->findEntry (app->presetId)->name, working().name);
    }

    // A preset named "~Score" was proposed for export as a file with no folder at all.
    TEST_F (PresetLibraryPanel, AnExportNameStartingWithATildeIsProposedInTheDocumentsFolder)
    {
        clickLibraryRow (rowOf (saveUserPreset ("~Score")));
        ASSERT_EQ (working().name, "~Score");

        click ("Export");
        ASSERT_EQ (seams->choosers.size(), 1u);
        // The proposed path is the user's documents folder joined with "/~Score.dunmoor.json", so
        // a leading tilde is kept as part of the file name.
        EXPECT_EQ (seams->choosers[0].request.initialLocation.getFullPathName(),
                   juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getFullPathName() + "/~Score.dunmoor.json");
    }

    TEST_F (PresetLibraryPanel, BadInputChangesNothing)
    {
        loadExample();
        // The working preset and the entry count are captured so the blank-name answers can be
        // shown to change nothing.
        const auto before = working();
        const auto entries = app->presetLibrary->getEntries().size();

        // Blank names do nothing.
        for (const auto* title : { "Save as", "Duplicate" })
        {
            click (title);
            seams->answerPrompt (true, { "   " });
        }

        EXPECT_EQ (app->presetLibrary->getEntries().size(), entries);
        EXPECT_TRUE (haveSameContent (working(), before));
        EXPECT_EQ (app->presetId, builtInExamplePresetId);

        // A name longer than a file may hold is cut where the prompt stops typing.
        click ("Save as");
        seams->answerPrompt (true, { juce::String::repeatedString ("n", 5000) });
        // The 5000 "n"s come back as 4096 characters, the same maxLength the prompt's field
        // carries.
        EXPECT_EQ (working().name.length(), 4096);
        EXPECT_EQ (seams->prompts.back().request.fields[0].maxLength, 4096);

        // Built-in: Save is refused with its own box.
        clickLibraryRow (rowOf (builtInExamplePresetId));
        // savePreset is called directly because Save is disabled for a built-in.
        libraryPanel().savePreset();
        EXPECT_EQ (lastBoxTitle(), "Built-in presets are read only");
    }

    TEST_F (PresetLibraryPanel, AnUnloadablePresetShowsItsMessagesAndCanBeClickedAgain)
    {
        const auto id = saveUserPreset ("Fragile");
        const auto file = app->presetLibrary->findEntry (id)->file;
        // The stored priority text is rewritten from 0 to 5000. The test expects the load to fail
        // with an error located under preset.schema.stems.
        auto text = file.loadFileAsString().replace ("\"priority\": 0", "\"priority\": 5000");
        ASSERT_TRUE (file.replaceWithText (text));

        const auto before = working();
        clickLibraryRow (rowOf (id));
        ASSERT_EQ (lastBoxTitle(), "The preset could not be loaded");
        EXPECT_TRUE (seams->lastBox()->request.message.startsWith ("ERROR   preset.schema.stems[")) << seams->lastBox()->request.message;
        // A failed load keeps the previous preset current, with the same content and its row still
        // selected.
        EXPECT_EQ (app->presetId, builtInEmptyPresetId);
        EXPECT_TRUE (haveSameContent (working(), before));
        EXPECT_EQ (library().getSelectedRow(), rowOf (builtInEmptyPresetId));

        // The row is a choice again: a second click asks the library again.
        const auto boxes = seams->boxes.size();
        clickLibraryRow (rowOf (id));
        // A second click raises another box, so the failed row is not treated as already current.
        EXPECT_EQ (seams->boxes.size(), boxes + 1);

        // A preset that only fails validation lists its errors and warnings.
        auto invalid = makeHybridOrchestraExamplePreset();
        invalid.id = id;
        invalid.name = "Fragile";
        invalid.isBuiltIn = false;
        // Copying the first stem's short code onto the second produces a schema error, and a -70
        // dB headroom target produces a warning. The message must begin with the error line and
        // end with the warning line after "\r\n".
        invalid.schema.stems[1].shortCode = invalid.schema.stems[0].shortCode;
        invalid.exportSettings.headroom.targetDb = -70.0;
        ASSERT_TRUE (file.replaceWithText (writePreset (invalid)));
        clickLibraryRow (rowOf (id));
        const auto message = seams->lastBox()->request.message;
        EXPECT_TRUE (message.startsWith ("ERROR   Stem schema: ")) << message;
        EXPECT_TRUE (message.endsWith ("\r\nWARNING Export settings: A headroom target below -60 dB is unusual.")) << message;
    }

    // A preset file the library could not read vanished from the list without a word.
    TEST_F (PresetLibraryPanel, AnUnreadableFileIsListedWithItsReasonAndShownInTheFileBrowser)
    {
        // A truncated JSON file is written into the publisher kind folder. After the refresh the
        // list has one more row, at index rows, the old count.
        const auto folder = app->presetLibrary->getKindFolder (PresetKind::publisher);
        const auto broken = folder.getChildFile ("Trailer House.dunmoor.json");
        ASSERT_TRUE (broken.replaceWithText ("{ \"dunmoor\": "));
        const auto rows = library().getModel()->getNumRows();

        libraryPanel().refreshLibrary();
        ASSERT_EQ (library().getModel()->getNumRows(), rows + 1);

        clickLibraryRow (rows);
        ASSERT_EQ (lastBoxTitle(), "This preset file cannot be read");
        const auto message = seams->lastBox()->request.message;
        // The message starts with the file's full path, then a blank line, then an ERROR line.
        EXPECT_TRUE (message.startsWith (broken.getFullPathName() + "\n\nERROR   ")) << message;
        EXPECT_EQ (app->presetId, builtInEmptyPresetId);
        EXPECT_EQ (library().getSelectedRow(), rowOf (builtInEmptyPresetId));

        // OK on the box opens the folder in the file browser. The broken file's text must be left
        // exactly as written.
        ASSERT_TRUE (seams->closeBox (true));
        ASSERT_FALSE (seams->opened.empty());
        EXPECT_EQ (seams->opened.back().target, folder.getFullPathName());
        EXPECT_EQ (broken.loadFileAsString(), "{ \"dunmoor\": ");
    }

    TEST_F (PresetLibraryPanel, RestoreAndRenameGoThroughTheirQuestions)
    {
        const auto id = saveUserPreset ("Old Name");
        clickLibraryRow (rowOf (id));

        click ("Rename");
        EXPECT_EQ (seams->prompts.back().request.fields[0].initialText, "Old Name");
        // The padded answer is trimmed, both in the working copy and in the library entry.
        seams->answerPrompt (true, { " New Name " });
        EXPECT_EQ (working().name, "New Name");
        EXPECT_EQ (app->presetLibrary->findEntry (id)->name, "New Name");
        EXPECT_EQ (status(), "");

        // Deleting the built-in empty preset's file and then cancelling Restore leaves it unlisted
        // after a refresh. OK brings the row back, and the renamed user preset stays current.
        app->presetLibrary->findEntry (builtInEmptyPresetId)->file.deleteFile();
        click ("Restore");
        EXPECT_EQ (lastBoxTitle(), "Restore the built-in presets?");
        answer (false);
        libraryPanel().refreshLibrary();
        EXPECT_EQ (rowOf (builtInEmptyPresetId), -1);

        click ("Restore");
        answer (true);
        EXPECT_NE (rowOf (builtInEmptyPresetId), -1);
        EXPECT_EQ (app->presetId, id);
    }

    // Two files with one id, as a backup copy made in a file manager: both rows stood for one
    // preset, so Save wrote the chosen row's content over the other file and deleted the copy,
    // Delete took whichever file came first, and nothing said why the preset was listed twice.
    TEST_F (PresetLibraryPanel, AFileSharingAnIdIsAPresetOfItsOwnAndSaysSo)
    {
        const auto id = saveUserPreset ("Score");
        const auto original = app->presetLibrary->findEntry (id)->file;
        const auto backup = original.getSiblingFile ("Score (copy).dunmoor.json");
        // The backup is a byte copy, so it holds the same id. The original is then saved again
        // with a newer description, which lets the two files be told apart.
        ASSERT_TRUE (original.copyFileTo (backup));

        auto newer = app->presetLibrary->loadPreset (id).preset;
        newer.description = "Newer";
        juce::String error;
        ASSERT_TRUE (app->presetLibrary->savePreset (newer, error)) << error;
        // The notes button stays hidden until the refresh makes the library see the copy.
        EXPECT_FALSE (button ("Preset library notes").isVisible());
        libraryPanel().refreshLibrary();

        juce::String copyId;

        // The loop keeps the last entry whose file holds the original id. The row check below
        // confirms it is the copy, a separate entry listed right after the original.
        for (const auto& e : app->presetLibrary->getEntries())
            if (e.idInFile == id)
                copyId = e.id;

        ASSERT_TRUE (copyId.isNotEmpty());
        // In a 300-by-28 cell, the copy's row shows "copy" as its second text.
        EXPECT_EQ (libraryPanel().getCellTexts (rowOf (copyId), 0, 300, 28)[1].text, "copy");
        EXPECT_EQ (rowOf (copyId), rowOf (id) + 1);

        auto& notes = button ("Preset library notes");
        EXPECT_TRUE (notes.isVisible());
        // The notes button counts the files that share an id and sits above the list. Its box
        // names the copy and the file whose id it holds, and OK opens their folder.
        EXPECT_EQ (notes.getButtonText(), "1 file shares an id");
        EXPECT_TRUE (boundsOnPage (notes).getY() < boundsOnPage (library()).getY());
        click ("Preset library notes");
        EXPECT_EQ (lastBoxTitle(), "Some preset files share an id");
        EXPECT_TRUE (seams->lastBox()->request.message.endsWith ("- 'Score (copy).dunmoor.json' holds the id of 'Score.dunmoor.json'"))
            << seams->lastBox()->request.message;
        ASSERT_TRUE (answer (true));
        ASSERT_FALSE (seams->opened.empty());
        EXPECT_EQ (seams->opened.back().target, original.getParentDirectory().getFullPathName());

        // Chosen and saved, the copy writes its own file, and takes its own id into it.
        clickLibraryRow (rowOf (copyId));
        EXPECT_EQ (app->presetId, copyId);
        EXPECT_NE (working().description, "Newer");
        saveSnapshot (*page, "preset-library-copy");
        auto edited = working();
        edited.metadata.composer = "Edited";
        session().updatePreset (edited);
        click ("Save");
        // Saving the chosen copy writes only its own file and puts its new id into it, while the
        // original keeps its newer description. Once no file shares an id, the notes button hides.
        EXPECT_EQ (loadPresetFile (original).preset.description, "Newer");
        EXPECT_EQ (loadPresetFile (backup).preset.metadata.composer, "Edited");
        EXPECT_EQ (loadPresetFile (backup).preset.id, copyId);
        EXPECT_FALSE (notes.isVisible());
        EXPECT_EQ (status(), "");

        // Delete acts on the row chosen.
        clickLibraryRow (rowOf (id));
        EXPECT_EQ (working().description, "Newer");
        click ("Delete");
        answer (true);
        // Deleting the original's row removes only the original file, and the copy stays listed.
        EXPECT_FALSE (original.exists());
        EXPECT_TRUE (backup.existsAsFile());
        EXPECT_NE (rowOf (copyId), -1);
    }
} // namespace
} // namespace dunmoor::testing
