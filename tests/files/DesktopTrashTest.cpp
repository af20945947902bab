#include <gtest/gtest.h>

#include "AnotherUser.h"
#include "CountedLooks.h"
#include "MovesWithoutSafeRenames.h"
#include "PrivateMounts.h"
#include "TestFolder.h"
#include "core/files/DesktopTrash.h"

#include <cerrno>
#include <cstdlib>
#include <utility>

#include <sys/stat.h>

using namespace dunmoor;
using dunmoor::testing::TemporaryFolder;

TEST (DesktopTrash, RecordsTheOriginalPathPercentEncoded)
{
    TemporaryFolder temp;
    const auto folder = temp.folder.getChildFile (juce::String (juce::CharPointer_UTF8 ("Bl\xc3\xa4ser & Co")));
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("a#b.json");
    ASSERT_TRUE (file.replaceWithText ("x"));

    const auto trashRoot = temp.folder.getChildFile ("data/Trash");
    const DesktopTrash trash (trashRoot);

    juce::String error;
    ASSERT_TRUE (trash.moveToTrash (file, error)) << error;
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (trashRoot.getChildFile ("files/a#b.json").loadFileAsString(), "x");

    const auto info = juce::StringArray::fromLines (trashRoot.getChildFile ("info/a#b.json.trashinfo").loadFileAsString());
    EXPECT_EQ (info[0], "[Trash Info]");
    EXPECT_EQ (info[1], "Path=" + temp.folder.getFullPathName().replace (" ", "%20") + "/Bl%C3%A4ser%20%26%20Co/a%23b.json");
    EXPECT_TRUE (info[2].startsWith ("DeletionDate=")) << info[2];
    EXPECT_EQ (info[2].length(), juce::String ("DeletionDate=2024-01-31T12:00:00").length());

    EXPECT_FALSE (trash.moveToTrash (file, error));
    EXPECT_TRUE (error.contains ("does not exist")) << error;
}

TEST (DesktopTrash, DefaultRootIsInTheUsersDataHome)
{
    const auto previous = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    const bool hadPrevious = std::getenv ("XDG_DATA_HOME") != nullptr;

    ::setenv ("XDG_DATA_HOME", "/tmp/some-data-home", 1);
    EXPECT_EQ (DesktopTrash::getDefaultRoot().getFullPathName(), "/tmp/some-data-home/Trash");

    ::setenv ("XDG_DATA_HOME", "relative/path", 1);   // not absolute: ignored
    EXPECT_EQ (DesktopTrash::getDefaultRoot(),
               juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share/Trash"));

    if (hadPrevious)
        ::setenv ("XDG_DATA_HOME", previous.toRawUTF8(), 1);
    else
        ::unsetenv ("XDG_DATA_HOME");

   #if JUCE_LINUX || JUCE_BSD
    EXPECT_EQ (DesktopTrash().getRoot(), DesktopTrash::getDefaultRoot());
   #endif
}

// The record was written over whatever was at its name, a link included, and the file was moved
// with a rename that deletes the target first: a name another program took between the look and
// the move was replaced. The record is made only where nothing is and the file moved only to a
// free name; a name taken meanwhile is left to its owner, and the next one is used.
TEST (DesktopTrash, NeverReplacesWhatAnotherProgramPutsAtItsNames)
{
    struct Case
    {
        const char* name;
        const char* linkedRecord;   // a link at the record's name, leading nowhere
        bool takenWhileMoved;       // another program puts a file at the file's name meanwhile
    };

    const Case cases[] = {
        { "a link at the record's name", "info/a.json.trashinfo", false },
        { "a file put at the name while the file is moved", nullptr, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TemporaryFolder temp;
        const auto file = temp.make ("a.json", "the preset");
        const auto root = temp.file ("Trash");
        ASSERT_TRUE (root.getChildFile ("info").createDirectory().wasOk() && root.getChildFile ("files").createDirectory().wasOk());

        if (c.linkedRecord != nullptr)
        {
            ASSERT_TRUE (temp.file ("nowhere").createSymbolicLink (root.getChildFile (c.linkedRecord), false));
        }

        // The disk where moves reserve their name first is the one where the moment can be met.
        DiskForMoves disk;
        disk.afterReserving = [&] (int, const char* name)
        {
            if (c.takenWhileMoved && juce::String (name).fromLastOccurrenceOf ("/", false, false) == "a.json")
            {
                const auto other = temp.make ("other", "another program's");
                EXPECT_EQ (::rename (other.getFullPathName().toRawUTF8(), root.getChildFile ("files/a.json").getFullPathName().toRawUTF8()), 0);
            }
        };

        juce::String error;
        {
            const dunmoor::testing::MovesWithoutSafeRenames moves (disk);
            EXPECT_TRUE (DesktopTrash (root).moveToTrash (file, error)) << error;
        }

        EXPECT_FALSE (file.exists());
        EXPECT_EQ (root.getChildFile ("files/a.2.json").loadFileAsString(), juce::String ("the preset"));
        EXPECT_TRUE (root.getChildFile ("info/a.2.json.trashinfo").loadFileAsString().startsWith ("[Trash Info]\n"));

        if (c.linkedRecord != nullptr)
        {
            EXPECT_EQ (root.getChildFile (c.linkedRecord).getLinkedTarget().getFullPathName(), temp.file ("nowhere").getFullPathName());
        }

        if (c.takenWhileMoved)
        {
            EXPECT_EQ (root.getChildFile ("files/a.json").loadFileAsString(), juce::String ("another program's"));
            EXPECT_FALSE (root.getChildFile ("info/a.json.trashinfo").exists());
        }
    }
}

// A file on another disk than the trash is copied there, never over anything, and then removed.
// It was removed by its path after the copy: a save that came in between was deleted, the trash
// kept the older copy, and the trash said it had succeeded. The file goes only while it is the
// file copied, unchanged.
TEST (DesktopTrash, AFileOnAnotherDiskIsCopiedIntoTheTrash)
{
    if (! dunmoor::testing::canMountPrivately())
        GTEST_SKIP() << "This system gives no process mounts of its own, so the test can't make a second disk.";

    // Made here, so that it goes when the test ends: the child ends without unwinding.
    TemporaryFolder temp;

    const auto run = [&temp]
    {
        dunmoor::testing::ChildChecks check;
        const auto disk = temp.file ("second disk");
        check.expect (dunmoor::testing::enterPrivateMounts() && dunmoor::testing::mountMemoryDisk (disk), "No second disk could be mounted.");
        const auto file = disk.getChildFile ("a.json");
        check.expect (file.replaceWithText ("the preset"), "No file.");
        const auto changed = juce::Time (2021, 3, 4, 5, 6, 7);
        check.expect (::chmod (file.getFullPathName().toRawUTF8(), 0600) == 0 && file.setLastModificationTime (changed), "No mode or time set.");
        const auto root = temp.file ("Trash");

        juce::String error;
        check.expect (DesktopTrash (root).moveToTrash (file, error), error);
        check.expect (! file.exists(), "The file is still there.");
        check.expect (root.getChildFile ("files/a.json").loadFileAsString() == "the preset", "The trash holds no copy.");
        check.expect (root.getChildFile ("info/a.json.trashinfo").existsAsFile(), "No record.");

        // The copy is as private as the file was, and as old: a private file became readable by all.
        struct stat copy {};
        check.expect (::stat (root.getChildFile ("files/a.json").getFullPathName().toRawUTF8(), &copy) == 0 && (copy.st_mode & 07777) == 0600,
                      "The copy is not private.");
        check.expect (root.getChildFile ("files/a.json").getLastModificationTime() == changed, "The copy lost its time.");

        // The copy of another is put in place by a second name, and the user saves that preset
        // just then: the save stays, with nothing of it in the trash, and the trash says so.
        const auto saved = disk.getChildFile ("b.json");
        check.expect (saved.replaceWithText ("the other preset"), "No file.");
        DiskForMoves moves;
        moves.noReplaceRename = EINVAL;
        moves.afterSecondName = [&] (int, const char*)
        {
            const auto beside = disk.getChildFile ("b.json.saving");
            check.expect (beside.replaceWithText ("the other preset, saved again") && beside.moveFileTo (saved), "No save.");
        };

        setDiskForMoves (moves);
        const bool trashed = DesktopTrash (root).moveToTrash (saved, error);
        setDiskForMoves ({});

        check.expect (! trashed && error.contains ("changed meanwhile"), "Trashed: " + error);
        check.expect (saved.loadFileAsString() == "the other preset, saved again", "The save is gone.");
        check.expect (TemporaryFolder::listing (root.getChildFile ("files")) == juce::StringArray ("a.json")
                          && TemporaryFolder::listing (root.getChildFile ("info")) == juce::StringArray ("a.json.trashinfo"),
                      "The trash holds something of the file saved meanwhile.");
        check.end();
    };

    EXPECT_EXIT (run(), ::testing::ExitedWithCode (0), "");
}

// A trash stopped between the record of a file and its move left the name taken in files/ by a
// file of the program's own, beside a record of a file that is not there, and the record itself
// was written through a temporary file that a stop left in info/. The next trash of that name
// takes the name up again, and leaves nothing else behind.
TEST (DesktopTrash, WhatAStoppedTrashLeftIsTakenUp)
{
    TemporaryFolder temp;
    const auto root = temp.folder.getChildFile ("Trash");
    ASSERT_TRUE (root.getChildFile ("files").createDirectory().wasOk() && root.getChildFile ("info").createDirectory().wasOk());
    ASSERT_TRUE (root.getChildFile ("files/a.json").replaceWithText (dunmoor::testing::stoppedReservationText(), false, false, "\n"));
    ASSERT_TRUE (root.getChildFile ("info/a.json.trashinfo").replaceWithText ("[Trash Info]\nPath=/elsewhere/a.json\n"));

    const auto file = temp.folder.getChildFile ("a.json");
    ASSERT_TRUE (file.replaceWithText ("the preset"));
    juce::String error;

    {
        const dunmoor::testing::MovesWithoutSafeRenames disk;
        ASSERT_TRUE (DesktopTrash (root).moveToTrash (file, error)) << error;
    }

    EXPECT_EQ (root.getChildFile ("files/a.json").loadFileAsString(), "the preset");
    EXPECT_TRUE (root.getChildFile ("info/a.json.trashinfo").loadFileAsString().contains ("Path=" + file.getFullPathName().replace (" ", "%20")));
    EXPECT_EQ (TemporaryFolder::listing (root.getChildFile ("files")), juce::StringArray ("a.json"));
    EXPECT_EQ (TemporaryFolder::listing (root.getChildFile ("info")), juce::StringArray ("a.json.trashinfo"));
}

namespace
{
    /** The original path a record gives, decoded. */
    juce::String recordedPath (const juce::File& record)
    {
        const auto lines = juce::StringArray::fromLines (record.loadFileAsString());
        return lines[1].startsWith ("Path=") ? juce::URL::removeEscapeChars (lines[1].substring (5)) : juce::String();
    }
} // namespace

// A name of 246 bytes or more has a record name of more than 255 bytes: the look at it failed,
// was taken for "taken", and the search for a free name never ended. The trash name is shortened
// (between whole characters) so that both it and its record fit, and the record keeps the whole
// path; a second file of the name gets the next number, shortened as far as it needs.
TEST (DesktopTrash, ANameTooLongForItsRecordIsShortenedInTheTrash)
{
    const auto accent = juce::String (juce::CharPointer_UTF8 ("e\xcc\x81"));   // "e" and a combining acute: one character, 3 bytes

    struct Case
    {
        const char* name;
        juce::String fileName;
        juce::String firstName;     // in the trash
        juce::String secondName;
    };

    const auto ascii = juce::String::repeatedString ("x", 233) + ".dunmoor.json";   // 246 bytes
    const auto accents = "a" + juce::String::repeatedString (accent, 80) + ".dunmoor.json";  // 254 bytes

    // One character of 255 bytes: a letter under 127 combining accents. Cut between whole
    // characters it kept nothing, and went to the trash as the hidden ".2".
    const auto oneCharacter = "e" + juce::String::repeatedString (juce::String::charToString (0x301), 127);

    const Case cases[] = {
        { "one character of 255 bytes", oneCharacter, "e" + juce::String::repeatedString (juce::String::charToString (0x301), 122),
          "e" + juce::String::repeatedString (juce::String::charToString (0x301), 121) + ".2" },
        { "246 bytes", ascii, juce::String::repeatedString ("x", 233) + ".dunmoo.json", juce::String::repeatedString ("x", 233) + ".dunm.2.json" },
        // A cut by bytes at 240 would keep the last "e" without its accent.
        { "letters with combining accents", accents, "a" + juce::String::repeatedString (accent, 79) + ".json",
          "a" + juce::String::repeatedString (accent, 79) + ".2.json" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TemporaryFolder temp;
        const auto root = temp.file ("Trash");
        const DesktopTrash trash (root);
        int tried = 0;

        for (const auto* text : { "first", "second" })
        {
            // Written in place: the framework's writers add to the name of a file beside it.
            const auto file = temp.file (c.fileName);
            ASSERT_TRUE (file.appendText (text));
            ++tried;

            // Each name tried is looked at twice (files/ and info/): the first file takes the
            // first name, the second passes it over.
            const dunmoor::testing::CountedLooks looks (1000);
            juce::String error;
            EXPECT_TRUE (trash.moveToTrash (file, error)) << error;
            EXPECT_LE (looks.count(), 2 * tried);
            EXPECT_FALSE (file.exists());
        }

        juce::StringArray names (c.firstName, c.secondName);
        names.sort (false);
        EXPECT_EQ (TemporaryFolder::listing (root.getChildFile ("files")), names);

        for (const auto& [name, text] : { std::pair (c.firstName, "first"), std::pair (c.secondName, "second") })
        {
            EXPECT_LE (name.getNumBytesAsUTF8(), 245u);
            EXPECT_EQ (root.getChildFile ("files").getChildFile (name).loadFileAsString(), juce::String (text));
            EXPECT_EQ (recordedPath (root.getChildFile ("info").getChildFile (name + ".trashinfo")), temp.file (c.fileName).getFullPathName());
        }
    }
}

// A trash folder that can't be looked into (left owned by another user) answered every look with
// "Permission denied", which counted as "taken": the search for a free name never ended. It stops
// at the first look, with the system's reason, and the file stays where it was.
TEST (DesktopTrash, ATrashThatCantBeLookedIntoSaysWhy)
{
    TemporaryFolder temp;
    const auto file = temp.make ("a.json", "the preset");
    const auto root = temp.file ("Trash");
    const auto files = root.getChildFile ("files");
    ASSERT_TRUE (files.createDirectory().wasOk() && root.getChildFile ("info").createDirectory().wasOk());
    ASSERT_EQ (::chmod (files.getFullPathName().toRawUTF8(), 0), 0);

    const auto run = dunmoor::testing::runAsAnotherUser ([&] (dunmoor::testing::ChildChecks& check)
    {
        const dunmoor::testing::CountedLooks looks (1000);
        juce::String error;
        check.expect (! DesktopTrash (root).moveToTrash (file, error), "Trashed.");
        check.expect (error == "Could not move '" + file.getFullPathName() + "' to the trash: could not tell whether '"
                                   + files.getChildFile ("a.json").getFullPathName() + "' is free: Permission denied.",
                      "The error: " + error);
        check.expect (looks.count() == 1, "Looks: " + juce::String (looks.count()));
        check.expect (file.loadFileAsString() == "the preset", "The file is gone.");
    });

    ASSERT_EQ (::chmod (files.getFullPathName().toRawUTF8(), 0755), 0);

    if (run == dunmoor::testing::AnotherUserRun::cannotSwitch)
        GTEST_SKIP() << "The test runs as root and could not become another user, to whom a folder can be closed.";

    EXPECT_EQ (run, dunmoor::testing::AnotherUserRun::held);
    EXPECT_EQ (TemporaryFolder::listing (root.getChildFile ("info")), juce::StringArray());
}

// Names taken before the search began were passed over without count: every name passed over
// counts, and the search gives up after the last one with the name it reached.
TEST (DesktopTrash, TheSearchForAFreeNameEnds)
{
    TemporaryFolder temp;
    const auto file = temp.make ("a.json", "the preset");
    const auto root = temp.file ("Trash");
    const auto last = DesktopTrash::maxNamesTried;
    juce::String error;

    {
        const dunmoor::testing::CountedLooks looks (2 * last + 1, PlaceLook { PlaceLook::State::taken, 0 });
        EXPECT_FALSE (DesktopTrash (root).moveToTrash (file, error));
        EXPECT_LE (looks.count(), 2 * last);
    }

    EXPECT_EQ (error, "Could not move '" + file.getFullPathName() + "' to the trash: '" + root.getChildFile ("files/a." + juce::String (last) + ".json").getFullPathName()
                          + "' and the " + juce::String (last - 1) + " names before it are taken.");
    EXPECT_EQ (file.loadFileAsString(), "the preset");
    EXPECT_EQ (TemporaryFolder::listing (root.getChildFile ("files")), juce::StringArray());
    EXPECT_EQ (TemporaryFolder::listing (root.getChildFile ("info")), juce::StringArray());
}
