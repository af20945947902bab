#include <filesystem>

#include <gtest/gtest.h>

#include "MovesWithoutSafeRenames.h"
#include "session/SessionTestSupport.h"
#include "core/files/FileRename.h"
#include "core/files/PathRules.h"

namespace dunmoor
{
namespace
{
    using namespace testing;

    std::filesystem::path fsPath (const juce::File& file) { return std::filesystem::u8path (file.getFullPathName().toRawUTF8()); }

    juce::StringArray namesIn (const juce::File& folder)
    {
        juce::StringArray names;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());
        names.sort (false);
        return names;
    }

    juce::StringArray sorted (juce::StringArray names)
    {
        names.sort (false);
        return names;
    }

    TEST (FileRename, NamesAreMadeSafeAndClashesRefused)
    {
        struct Case
        {
            const char* from;
            const char* name;
            const char* result;  // the file's name afterwards
            const char* message; // empty when renamed
        };

        const Case cases[] = {
            { "Kick.wav", "Snare.wav", "Snare.wav.wav", "" }, // the typed extension stays part of the name
            { "Kick.wav", "  Kick?  ", "Kick-.wav", "" },
            { "Kick.wav", "a/b", "a-b.wav", "" },
            { "Kick.wav", "con", "con_.wav", "" },
            { "README", "Notes.txt", "Notes.txt", "" },
            { "Kick.wav", "Kick", "Kick.wav", "" },
            { "Kick.wav", "...", "Kick.wav", "That name has nothing in it that can be used for a file name." },
            { "Kick.wav", "?*:", "Kick.wav", "That name has nothing in it that can be used for a file name." },
            { "Kick.wav", "Snare", "Kick.wav", "There is already a file called 'Snare.wav' in that folder." },
            { "Kick.wav", "Folder", "Kick.wav", "There is already a file called 'Folder.wav' in that folder." },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.from) + " -> " + c.name);
            TemporaryFolder temp;
            const auto file = temp.file (c.from);
            ASSERT_TRUE (file.replaceWithText ("source"));
            ASSERT_TRUE (temp.file ("Snare.wav").replaceWithText ("other"));
            ASSERT_TRUE (temp.file ("Folder.wav").createDirectory());

            juce::File renamedTo;
            juce::String error ("stale");
            const auto ok = renameFileInFolder (file, c.name, LetterCaseRename::carryOut, renamedTo, error);

            EXPECT_EQ (ok, juce::String (c.message).isEmpty());
            EXPECT_EQ (error, c.message);
            EXPECT_EQ (renamedTo, temp.file (c.result));
            EXPECT_EQ (temp.file (c.result).loadFileAsString(), "source");
            EXPECT_EQ (temp.file ("Snare.wav").loadFileAsString(), "other");
            EXPECT_TRUE (temp.file ("Folder.wav").isDirectory());
            EXPECT_EQ (namesIn (temp.folder).size(), 3);
        }
    }

    // A name starting with "~" was read as a home folder and refused as outside the folder.
    TEST (FileRename, ANameStartingWithATildeStaysInTheFolder)
    {
        TemporaryFolder temp;
        const auto file = temp.file ("Kick.wav");
        ASSERT_TRUE (file.replaceWithText ("source"));

        juce::File renamedTo;
        juce::String error;
        ASSERT_TRUE (renameFileInFolder (file, "~alt", LetterCaseRename::carryOut, renamedTo, error)) << error;
        EXPECT_EQ (renamedTo.getFullPathName(), temp.folder.getFullPathName() + "/~alt.wav");
        EXPECT_EQ (namesIn (temp.folder), juce::StringArray ({ "~alt.wav" }));
        EXPECT_EQ (renamedTo.loadFileAsString(), "source");
    }

    // A name typed too long was cut to 120 characters without a word.
    TEST (FileRename, ANameTooLongIsShortenedAndTheNoticeSaysWhatWasLeftOut)
    {
        TemporaryFolder temp;
        const auto file = temp.file ("Kick.wav");
        ASSERT_TRUE (file.replaceWithText ("source"));
        const auto typed = juce::String::repeatedString ("Kick", 75);
        const auto taken = juce::String::repeatedString ("Snare", 60);
        const auto kana = juce::String::charToString (0x30b9);
        ASSERT_TRUE (temp.file (taken.substring (0, 120) + ".wav").replaceWithText ("other"));

        const struct
        {
            juce::String name;
            bool renamed;
            juce::String notice;
        } cases[] = {
            { taken, false, "" },   // refused: nothing was shortened anywhere
            { "Snare", true, "" },
            // The extension counts towards the bytes a name may hold: 66 kana and ".wav" would be 202.
            { juce::String::repeatedString (kana, 70), true, "The name was shortened to 65 characters: '" + juce::String::repeatedString (kana, 5) + "' was left out." },
            { typed, true, "The name was shortened to 120 characters: '" + typed.substring (120) + "' was left out." },
            { typed + "?", true, "The name was shortened to 120 characters: '" + typed.substring (120) + "-' was left out." },  // nothing changes
        };

        auto current = file;

        for (const auto& c : cases)
        {
            juce::File renamedTo;
            juce::String error, notice ("stale");
            EXPECT_EQ (renameFileInFolder (current, c.name, LetterCaseRename::carryOut, renamedTo, error, &notice), c.renamed) << error;
            EXPECT_EQ (notice, c.notice) << c.name;
            current = renamedTo;
        }

        EXPECT_EQ (current, temp.file (typed.substring (0, 120) + ".wav"));
        EXPECT_EQ (current.loadFileAsString(), "source");
    }

    TEST (FileRename, PathLengthIsChecked)
    {
        TemporaryFolder temp;
        const auto folder = temp.folder.getChildFile (juce::String::repeatedString ("f", 100)).getChildFile (juce::String::repeatedString ("g", 100));
        const auto file = folder.getChildFile ("Kick.wav");
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (file.replaceWithText ("source"));

        juce::File renamedTo;
        juce::String error;
        EXPECT_FALSE (renameFileInFolder (file, juce::String::repeatedString ("n", 200), LetterCaseRename::carryOut, renamedTo, error));
        EXPECT_EQ (error, "That name makes the path too long for this system.");
        EXPECT_TRUE (file.existsAsFile());
    }

    TEST (FileRename, TheSameFileIsToldByTheFileSystem)
    {
        // Another file whose name differs only in letter case used to pass the check and be
        // deleted by the move. Only the very entry (what a disk that ignores case shows under
        // the other spelling) may be at a case-only target; a second name of the same file, on a
        // disk that tells case apart, is another entry.
        TemporaryFolder temp;
        const auto bass = temp.file ("Bass.wav");
        ASSERT_TRUE (bass.replaceWithText ("bass"));
        std::filesystem::create_hard_link (fsPath (bass), fsPath (temp.file ("bass.wav")));
        std::filesystem::create_hard_link (fsPath (bass), fsPath (temp.file ("Low.wav")));
        ASSERT_TRUE (temp.file ("Other.wav").replaceWithText ("other"));
        ASSERT_TRUE (temp.file ("nowhere.wav").createSymbolicLink (temp.file ("gone.wav"), false));

        EXPECT_TRUE (isSameFileOnDisk (bass, temp.file ("bass.wav")));
        EXPECT_FALSE (areDifferentFilesOnDisk (bass, temp.file ("bass.wav")));
        EXPECT_TRUE (areDifferentFilesOnDisk (bass, temp.file ("Other.wav")));
        EXPECT_FALSE (isSameFileOnDisk (bass, temp.file ("Missing.wav")));
        EXPECT_FALSE (areDifferentFilesOnDisk (bass, temp.file ("Missing.wav")));

        juce::File renamedTo;
        juce::String error;

        // Another name of the same file that is not a change of case still counts as a clash,
        // and so does a link pointing nowhere.
        EXPECT_FALSE (renameFileInFolder (bass, "Low", LetterCaseRename::carryOut, renamedTo, error));
        EXPECT_EQ (error, "There is already a file called 'Low.wav' in that folder.");
        EXPECT_FALSE (renameFileInFolder (temp.file ("Other.wav"), "gone", LetterCaseRename::carryOut, renamedTo, error));
        EXPECT_EQ (error, "There is already a file called 'gone.wav' in that folder.");
        EXPECT_TRUE (temp.file ("gone.wav").isSymbolicLink());

        // When letter case is not carried out, such a name is the current one.
        EXPECT_TRUE (renameFileInFolder (bass, "BASS", LetterCaseRename::ignore, renamedTo, error));
        EXPECT_EQ (renamedTo, bass);
        EXPECT_TRUE (bass.existsAsFile());

        // Two names of one file were taken for one entry under two spellings, and the rename
        // took one of the names away.
        EXPECT_FALSE (renameFileInFolder (bass, "bass", LetterCaseRename::carryOut, renamedTo, error));
        EXPECT_EQ (error, "There is already a file called 'bass.wav' in that folder.");
        EXPECT_EQ (namesIn (temp.folder), sorted ({ "Bass.wav", "gone.wav", "Low.wav", "Other.wav", "bass.wav" }));
        EXPECT_EQ (bass.loadFileAsString(), "bass");

        ASSERT_TRUE (temp.file ("bass.wav").deleteFile());
        ASSERT_TRUE (renameFileInFolder (bass, "bass", LetterCaseRename::carryOut, renamedTo, error)) << error;
        EXPECT_EQ (renamedTo, temp.file ("bass.wav"));
        EXPECT_EQ (namesIn (temp.folder), sorted ({ "gone.wav", "Low.wav", "Other.wav", "bass.wav" }));
        EXPECT_EQ (temp.file ("bass.wav").loadFileAsString(), "bass");
    }

    // A case-only rename onto a link's name (or of the link onto the file's name) went through a
    // free name and replaced the audio with a link to itself, saying it had worked.
    TEST (FileRename, ALinkAndTheFileItNamesAreTwoEntries)
    {
        struct Case
        {
            bool absoluteLink;
            const char* renamed; // the entry renamed
            const char* name;
        };

        const Case cases[] = {
            { false, "Bass.wav", "bass" },
            { false, "bass.wav", "Bass" },
            { true, "Bass.wav", "bass" },
            { true, "bass.wav", "Bass" },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.absoluteLink ? "absolute" : "relative") + " link, " + c.renamed + " -> " + c.name);
            TemporaryFolder temp;
            const auto audio = temp.file ("bass.wav");
            const auto link = temp.file ("Bass.wav");
            ASSERT_TRUE (audio.replaceWithText ("audio"));
            std::filesystem::create_symlink (c.absoluteLink ? fsPath (audio) : std::filesystem::path ("bass.wav"), fsPath (link));

            juce::File renamedTo;
            juce::String error;
            const auto other = juce::String (c.renamed) == "Bass.wav" ? "bass.wav" : "Bass.wav";
            EXPECT_FALSE (renameFileInFolder (temp.file (c.renamed), c.name, LetterCaseRename::carryOut, renamedTo, error));
            EXPECT_EQ (error, juce::String ("There is already a file called '") + other + "' in that folder.");

            EXPECT_EQ (namesIn (temp.folder), sorted ({ "Bass.wav", "bass.wav" }));
            EXPECT_FALSE (audio.isSymbolicLink());
            EXPECT_EQ (audio.loadFileAsString(), "audio");
            EXPECT_TRUE (link.isSymbolicLink());
            EXPECT_EQ (link.loadFileAsString(), "audio");
        }
    }

    // A case-only rename that found all its free names taken said the file "may be open in
    // another program", which the user could do nothing about.
    TEST (FileRename, ACaseOnlyRenameWithEveryFreeNameTakenSaysSo)
    {
        TemporaryFolder temp;
        const auto bass = temp.file ("Bass.wav");
        ASSERT_TRUE (bass.replaceWithText ("audio"));
        ASSERT_TRUE (temp.file ("bass.wav").replaceWithText ("other"));

        for (int number = 1; number <= 1000; ++number)
            ASSERT_TRUE (getNumberedChildFile (temp.folder, "Bass-renaming", number, ".wav").create().wasOk());

        juce::File renamedTo;
        juce::String error;
        EXPECT_FALSE (renameFileInFolder (bass, "bass", LetterCaseRename::carryOut, renamedTo, error));
        EXPECT_EQ (error, "The file could not be renamed: a change of letter case goes through a free name beside the file, and "
                          "'Bass-renaming.wav' to 'Bass-renaming (1000).wav' are all taken. Move those files out of the folder and rename again.");
        EXPECT_EQ (bass.loadFileAsString(), "audio");
    }

    // The free name of a case-only rename was made by the framework's child-file call, which reads
    // "~Bass-renaming.wav" as a path of its own: the file went through the working folder (and
    // the rename failed when that was on another disk, or gone).
    TEST (FileRename, ACaseOnlyRenameOfATildeNameStaysInItsFolder)
    {
        TemporaryFolder temp;
        TemporaryFolder elsewhere;
        const auto file = getChildFileNamed (temp.folder, "~Bass.wav");
        ASSERT_TRUE (file.replaceWithText ("audio"));

        // Another entry under the new spelling: the rename goes through a free name, and finds
        // it there.
        ASSERT_TRUE (getChildFileNamed (temp.folder, "~bass.wav").replaceWithText ("other"));

        // The working folder is one that is gone: any step through it fails.
        const auto previous = juce::File::getCurrentWorkingDirectory();
        ASSERT_TRUE (elsewhere.folder.setAsCurrentWorkingDirectory());
        EXPECT_TRUE (elsewhere.folder.deleteRecursively());

        juce::File renamedTo;
        juce::String error;
        const auto ok = renameFileInFolder (file, "~bass", LetterCaseRename::carryOut, renamedTo, error);
        EXPECT_TRUE (previous.setAsCurrentWorkingDirectory());

        EXPECT_FALSE (ok);
        EXPECT_EQ (error, "There is already a file called '~bass.wav' in that folder.");
        EXPECT_EQ (namesIn (temp.folder), juce::StringArray ({ "~Bass.wav", "~bass.wav" }));
        EXPECT_EQ (file.loadFileAsString(), "audio");
    }

    // On a disk that can neither rename only to a free name nor give a file a second name (exFAT
    // or NTFS through FUSE), every rename in place was refused, a change of letter case too.
    TEST (FileRename, RenamesOnADiskWithoutSafeRenames)
    {
        struct Case
        {
            const char* name;
            const char* other;      // another entry in the folder, holding "other"
            int renameOverReservation;
            const char* message;    // empty when renamed
            const char* names;      // the folder afterwards
            bool otherIsAStoppedMove = false;   // the other entry is what a rename killed before its end left
        };

        const Case cases[] = {
            { "Snare", "", 0, "", "Snare.wav" },
            // A rename killed after it took the name with a file of its own: taken up.
            { "Snare", "Snare.wav", 0, "", "Snare.wav", true },
            { "bass", "", 0, "", "bass.wav" },
            { "Snare", "Snare.wav", 0, "There is already a file called 'Snare.wav' in that folder.", "Bass.wav|Snare.wav" },
            // Through a free name and back: the other spelling is another entry here.
            { "bass", "bass.wav", 0, "There is already a file called 'bass.wav' in that folder.", "Bass.wav|bass.wav" },
            { "bass", "bass.wav", EEXIST,
              "The file could not be renamed: the disk can't move a file without the risk of replacing another one put at its new name meanwhile.",
              "Bass.wav|bass.wav" },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + " beside '" + c.other + "'");
            TemporaryFolder temp;
            const auto bass = temp.file ("Bass.wav");
            ASSERT_TRUE (bass.replaceWithText ("audio"));

            if (*c.other != 0)
            {
                ASSERT_TRUE (temp.file (c.other).replaceWithText (c.otherIsAStoppedMove ? testing::stoppedReservationText() : juce::String ("other"), false, false, "\n"));
            }

            DiskForMoves simulated;
            simulated.renameOverReservation = c.renameOverReservation;
            const MovesWithoutSafeRenames disk (simulated);

            juce::File renamedTo;
            juce::String error;
            EXPECT_EQ (renameFileInFolder (bass, c.name, LetterCaseRename::carryOut, renamedTo, error), *c.message == 0);
            EXPECT_EQ (error, c.message);
            EXPECT_EQ (namesIn (temp.folder).joinIntoString ("|"), c.names);
            EXPECT_EQ (renamedTo.loadFileAsString(), "audio");

            if (*c.other != 0 && ! c.otherIsAStoppedMove)
            {
                EXPECT_EQ (temp.file (c.other).loadFileAsString(), "other");
            }
        }
    }
} // namespace
} // namespace dunmoor
