/*
 * Tests the folder chooser two ways: a table of typed text and list selections passed to
 * ui::decideFolderChoice, and a live FolderChooserDialog driven through its name field, Open
 * button and Return key. FakeSeams records each message box, so the tests read its request and
 * answer it with closeBox. The callback given to the dialog copies the folders it hands back. A
 * typed "~" or "~/..." resolves to the user's home folder, while names like "~root" stay names in
 * the shown folder. A new folder is made only after its question is answered yes.
 */
#include <gtest/gtest.h>

#include "TestFolder.h"
#include "core/files/PathRules.h"
#include "ui/FakeSeams.h"
#include "ui/UiTestSupport.h"
#include "ui/app/FolderChooser.h"

namespace dunmoor::testing
{
namespace
{
    TEST (FolderChooser, WhatOpenChoosesFromTheFieldAndTheList)
    {
        // temp.folder is the folder the chooser shows, so relative names typed in the cases
        // resolve against it.
        TemporaryFolder temp;
        const auto a = temp.file ("A");
        const auto b = temp.file ("B");
        // A and B must exist for the cases that expect them as folders with nothing to create.
        ASSERT_TRUE (a.createDirectory() && b.createDirectory());
        // notes.txt backs the "a file is no folder" case; it is checked again at the end, so
        // deciding a choice must leave it a file.
        const auto file = temp.make ("notes.txt", "x");
        // Builds the expected child of temp.folder whose name begins with "~", through the same
        // getChildFileNamed helper the cases compare against.
        const auto tilde = [&temp] (const char* name) { return getChildFileNamed (temp.folder, name); };
        const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        // The Uuid keeps the name from matching a real folder in the home directory; this test
        // only computes the path and never creates it.
        const auto homeStems = home.getChildFile ("Stems " + juce::Uuid().toString());

        // toCreate is an empty File when the chosen folder already exists; usable is false when
        // nothing typed can be opened as a folder.
        struct Case
        {
            const char* what;
            juce::String typed;
            juce::Array<juce::File> selected;
            bool multiple;
            juce::Array<juce::File> folders;
            juce::File toCreate;
            bool usable;
        };

        // For example, " Deliveries " is trimmed and, being absent, gives temp/Deliveries as both
        // the folder and toCreate; "A, B" with multiple false keeps only a.
        const Case cases[] = {
            { "nothing typed or selected: the shown folder", "", {}, false, { temp.folder }, {}, true },
            { "an existing folder by name", "A", {}, false, { a }, {}, true },
            { "an existing folder by its path", b.getFullPathName(), {}, false, { b }, {}, true },
            { "a folder that is not there yet", " Deliveries ", {}, false, { temp.file ("Deliveries") }, temp.file ("Deliveries"), true },
            { "a file is no folder", "notes.txt", {}, false, {}, {}, false },
            { "two selected, several allowed", "A, B", { a, b }, true, { a, b }, {}, true },
            { "two selected, one allowed", "A, B", { a, b }, false, { a }, {}, true },
            { "a name typed over the selection wins", "New", { a }, true, { temp.file ("New") }, temp.file ("New"), true },
            // "~root" was another user's home folder, "~Mine" a folder in the working folder.
            { "a name starting with ~ is a folder here", "~root", {}, false, { tilde ("~root") }, tilde ("~root"), true },
            { "and below a folder here", "~Mine/Cues", {}, false, { tilde ("~Mine/Cues") }, tilde ("~Mine/Cues"), true },
            // "~" and "~/Stems" made a folder named "~" here; they are the home folder, as the
            // desktop's chooser reads them.
            { "~ alone is the home folder", "~", {}, false, { home }, {}, true },
            { "~/ too", "~/", {}, false, { home }, {}, true },
            { "~/ and a name is below the home folder", " ~/" + homeStems.getFileName(), {}, false, { homeStems }, homeStems, true },
            { "doubled slashes are one", "~//" + homeStems.getFileName(), {}, false, { homeStems }, homeStems, true },
            { "and a name starting with ~ below it stays a name", "~/~root", {}, false, { getChildFileNamed (home, "~root") }, getChildFileNamed (home, "~root"), true },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            // Every case uses the same shown folder; only the typed text, selection and multiple
            // flag vary.
            const auto choice = ui::decideFolderChoice (temp.folder, c.typed, c.selected, c.multiple);
            EXPECT_EQ (choice.folders, c.folders);
            EXPECT_EQ (choice.toCreate, c.toCreate);
            EXPECT_EQ (choice.usable, c.usable);
        }

        EXPECT_TRUE (file.existsAsFile());
    }

    // Typing "~/Stems" made a folder "~/Stems" in the shown folder; with Return, "~root" went to
    // that user's home, and "~Mine/Cues" to a folder "~Mine" read in the working folder, where
    // Open then made "Cues".
    TEST (FolderChooser, ATypedTildePathIsMadeInTheHomeFolderAndATildeNameHere)
    {
        TemporaryFolder temp;
        FakeSeams seams;
        juce::Array<juce::File> chosen;

        // Single selection; the callback is the only way the test learns what Open chose.
        ui::FolderChooserDialog dialog (seams, temp.folder, false, [&] (const juce::Array<juce::File>& folders) { chosen = folders; });
        auto* field = dialog.getNameField();
        ASSERT_NE (field, nullptr);

        const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        const auto stems = home.getChildFile ("Stems " + juce::Uuid().toString());
        // Deletes the home-folder directory on every exit, including an early return from a failed
        // ASSERT.
        const juce::ScopeGuard removeStems { [stems] { stems.deleteRecursively(); } };

        // Passing true sends the change notification; Open is enabled later, so pumpUntil waits
        // for it.
        field->setText ("~/" + stems.getFileName(), true);
        ASSERT_TRUE (pumpUntil ([&] { return dialog.getOpenButton().isEnabled(); }));
        dialog.open();
        ASSERT_NE (seams.lastBox(), nullptr);
        // The question must name the full path under the home folder, not under temp.folder.
        EXPECT_TRUE (seams.lastBox()->request.message.contains (home.getFullPathName())) << seams.lastBox()->request.message;
        seams.closeBox (true);
        EXPECT_TRUE (stems.isDirectory());
        // Confirms "~" was read as the home folder, not made as a literal folder here.
        EXPECT_FALSE (getChildFileNamed (temp.folder, "~").exists());
        EXPECT_EQ (chosen, juce::Array<juce::File> { stems });

        // Return goes to the folder typed; "~root" and "~Mine" are folders here, "~" the home folder.
        const auto root = getChildFileNamed (temp.folder, "~root");
        const auto mine = getChildFileNamed (temp.folder, "~Mine");
        // Both folders must exist for Return to move the browser into them.
        ASSERT_TRUE (root.createDirectory() && mine.createDirectory());
        // Returns once the field's text differs from what was typed, meaning the dialog has acted
        // on Return.
        const auto typeAndReturn = [field] (const juce::String& text)
        {
            field->setText (text, true);
            field->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
            return pumpUntil ([field, text] { return field->getText() != text; });
        };

        EXPECT_TRUE (typeAndReturn ("~root"));
        EXPECT_EQ (dialog.getBrowser().getRoot(), root);

        dialog.getBrowser().setRoot (temp.folder);
        EXPECT_TRUE (typeAndReturn ("~Mine/Cues"));
        EXPECT_EQ (dialog.getBrowser().getRoot(), mine);
        // Return enters "~Mine" and leaves the rest of the path, "Cues", in the field.
        EXPECT_EQ (field->getText(), "Cues");

        dialog.getBrowser().setRoot (temp.folder);
        EXPECT_TRUE (typeAndReturn ("~"));
        EXPECT_EQ (dialog.getBrowser().getRoot(), home);
        // "~" alone has no remainder, so the field is cleared.
        EXPECT_EQ (field->getText(), "");
    }

    // The framework's own folder chooser greyed out Open for a folder typed that did not exist,
    // so a new delivery folder could not be made from the app.
    TEST (FolderChooser, ATypedFolderIsCreatedAfterTheQuestion)
    {
        TemporaryFolder temp;
        FakeSeams seams;
        juce::Array<juce::File> chosen;
        // Counts callback calls, showing the chooser closes only after a folder really exists.
        int calls = 0;

        ui::FolderChooserDialog dialog (seams, temp.folder, false, [&] (const juce::Array<juce::File>& folders) {
            chosen = folders;
            ++calls;
        });

        auto* field = dialog.getNameField();
        ASSERT_NE (field, nullptr);
        field->setText ("Deliveries", true);
        ASSERT_TRUE (pumpUntil ([&] { return dialog.getOpenButton().isEnabled(); }));

        const auto target = temp.file ("Deliveries");
        dialog.open();
        ASSERT_NE (seams.lastBox(), nullptr);
        EXPECT_EQ (seams.lastBox()->request.title, "Create the folder?");
        EXPECT_TRUE (seams.lastBox()->request.message.contains ("'Deliveries'")) << seams.lastBox()->request.message;

        // Answering no makes nothing and keeps the dialog open.
        seams.closeBox (false);
        EXPECT_FALSE (target.exists());
        EXPECT_EQ (calls, 0) << "the chooser stays open";

        // A second Open asks the same question again; this time yes creates the folder.
        dialog.open();
        seams.closeBox (true);
        EXPECT_TRUE (target.isDirectory());
        EXPECT_EQ (calls, 1);
        EXPECT_EQ (chosen, juce::Array<juce::File> { target });

        // A file put at the name while the question is open: the chooser says so and stays open.
        const auto later = temp.file ("Later");
        field->setText ("Later", true);
        ASSERT_TRUE (pumpUntil ([&] { return dialog.getOpenButton().isEnabled(); }));
        dialog.open();
        // The file appears after the question is shown but before it is answered, so creation
        // fails at answer time.
        temp.make ("Later", "x");
        seams.closeBox (true);
        ASSERT_NE (seams.lastBox(), nullptr);
        EXPECT_EQ (seams.lastBox()->request.title, "The folder was not created");
        // The message starts with the full path and then carries the failure reason after ": ".
        EXPECT_TRUE (seams.lastBox()->request.message.startsWith ("Could not create '" + later.getFullPathName() + "': "))
            << seams.lastBox()->request.message;
        EXPECT_TRUE (later.existsAsFile());
        EXPECT_EQ (calls, 1);
        // Dismisses the error box before the next step.
        seams.closeBox();

        // A file where the folder would go: refused at once, nothing asked.
        const auto boxes = seams.boxes.size();
        temp.make ("Taken", "x");
        field->setText ("Taken", true);
        // A name that is an existing file disables Open, and open() then shows no box.
        ASSERT_TRUE (pumpUntil ([&] { return ! dialog.getOpenButton().isEnabled(); }));
        dialog.open();
        EXPECT_EQ (seams.boxes.size(), boxes);
    }
} // namespace
} // namespace dunmoor::testing
