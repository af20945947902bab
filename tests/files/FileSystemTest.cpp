#include <cerrno>
#include <functional>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "MovesWithoutSafeRenames.h"
#include "TestFolder.h"
#include "core/files/FileSystem.h"

namespace dunmoor
{
namespace
{
    using testing::MovesWithoutSafeRenames;
    using testing::TemporaryFolder;

    juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        EXPECT_TRUE (file.loadFileAsData (block)) << file.getFullPathName();
        return block;
    }

    /** Bytes no text comparison would pass over: a zero, a high byte, no line end. */
    const juce::MemoryBlock theirs ("\0theirs\xff", 8);

    void writeTheirs (const juce::File& file)
    {
        EXPECT_TRUE (file.replaceWithData (theirs.getData(), theirs.getSize()));
    }

    struct Folders
    {
        Folders()
        {
            EXPECT_TRUE (from.createDirectory().wasOk() && to.createDirectory().wasOk());
            EXPECT_TRUE (source.replaceWithText ("audio"));
        }

        int move() const
        {
            const auto fromHandle = FolderHandle::open (from);
            const auto toHandle = FolderHandle::open (to);
            return moveWithoutReplacing (fromHandle.get(), "a.wav", toHandle.get(), "b.wav");
        }

        TemporaryFolder temp;
        juce::File from = temp.file ("from"), to = temp.file ("to");
        juce::File source = from.getChildFile ("a.wav"), target = to.getChildFile ("b.wav");
    };
} // namespace

// On a disk that can neither rename only to a free name nor give a file a second name (exFAT or
// NTFS through FUSE), every move was refused, and with it every rename, split and delivery.
TEST (MoveWithoutReplacing, OnADiskWithoutSafeRenamesAFreeNameIsTakenAndATakenOneKept)
{
    struct Case
    {
        const char* there;                                  // at the target before the move
        std::function<void (const Folders&)> make;
        bool sourceIsALink;
    };

    const Case cases[] = {
        { "nothing", [] (const Folders&) {}, false },
        { "nothing, a link moved", [] (const Folders&) {}, true },
        { "a file", [] (const Folders& f) { writeTheirs (f.target); }, false },
        { "a link to the file moved", [] (const Folders& f) { EXPECT_TRUE (f.source.createSymbolicLink (f.target, false)); }, false },
        { "a link to nothing", [] (const Folders& f) { EXPECT_TRUE (f.to.getChildFile ("gone").createSymbolicLink (f.target, false)); }, false },
        { "a folder", [] (const Folders& f) { EXPECT_TRUE (f.target.createDirectory().wasOk()); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.there);
        const MovesWithoutSafeRenames disk;
        const Folders f;

        if (c.sourceIsALink)
        {
            ASSERT_TRUE (f.source.deleteFile());
            ASSERT_TRUE (f.from.getChildFile ("elsewhere.wav").createSymbolicLink (f.source, false));
        }

        c.make (f);
        const auto before = TemporaryFolder::listing (f.to);
        const auto free = before.isEmpty();

        EXPECT_EQ (f.move(), free ? 0 : EEXIST);

        if (free)
        {
            EXPECT_FALSE (f.source.existsAsFile() || f.source.isSymbolicLink());
            EXPECT_EQ (TemporaryFolder::listing (f.to), juce::StringArray ("b.wav"));
            EXPECT_EQ (f.target.isSymbolicLink(), c.sourceIsALink);

            if (! c.sourceIsALink)
            {
                EXPECT_EQ (f.target.loadFileAsString(), "audio");
            }
        }
        else
        {
            EXPECT_EQ (f.source.loadFileAsString(), "audio");
            EXPECT_EQ (TemporaryFolder::listing (f.to), before);

            if (f.target.existsAsFile() && ! f.target.isSymbolicLink())
            {
                EXPECT_EQ (bytesOf (f.target), theirs);
            }
        }
    }
}

// The move onto a reserved name must never replace what another program put there once the
// reservation was made, and must leave no reservation behind when it fails.
TEST (MoveWithoutReplacing, WhatAnotherProgramDoesAtTheReservedNameIsKept)
{
    struct Case
    {
        const char* meanwhile;
        std::function<void (const Folders&)> act;  // between the reservation and the rename
        int renameOverReservation;                  // what the disk answers to that rename
        int answer;
        const char* there;                          // at the target afterwards
    };

    const Case cases[] = {
        { "it puts its own file there", [] (const Folders& f) { ASSERT_TRUE (f.target.deleteFile()); writeTheirs (f.target); }, 0, EEXIST, "theirs" },
        { "it puts a link there", [] (const Folders& f) { ASSERT_TRUE (f.target.deleteFile()); ASSERT_TRUE (f.source.createSymbolicLink (f.target, false)); }, 0, EEXIST, "link" },
        { "it takes the reservation away", [] (const Folders& f) { ASSERT_TRUE (f.target.deleteFile()); }, 0, 0, "audio" },
        { "the file moved goes", [] (const Folders& f) { ASSERT_TRUE (f.source.deleteFile()); }, 0, ENOENT, "nothing" },
        { "nothing, on a disk that can't rename over a file", [] (const Folders&) {}, EEXIST, cannotMoveSafely, "nothing" },
        { "nothing, on a disk that refuses the rename", [] (const Folders&) {}, EACCES, EACCES, "nothing" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.meanwhile);
        const Folders f;
        int reservations = 0;

        DiskForMoves simulated;
        simulated.renameOverReservation = c.renameOverReservation;
        simulated.afterReserving = [&] (int, const char*)
        {
            // Made where nothing was, saying whose it is; another program acts only the first time.
            EXPECT_TRUE (f.target.loadFileAsString().startsWith ("Brackenfold holds this name")) << f.target.loadFileAsString();
            EXPECT_FALSE (f.target.isSymbolicLink());

            if (reservations++ == 0)
                c.act (f);
        };

        const MovesWithoutSafeRenames disk (simulated);
        EXPECT_EQ (f.move(), c.answer);

        const auto there = juce::String (c.there);
        EXPECT_EQ (TemporaryFolder::listing (f.to), there == "nothing" ? juce::StringArray() : juce::StringArray ("b.wav"));
        EXPECT_EQ (f.target.isSymbolicLink(), there == "link");

        if (there == "theirs")
        {
            EXPECT_EQ (bytesOf (f.target), theirs);
        }
        else if (there == "audio")
        {
            EXPECT_EQ (f.target.loadFileAsString(), "audio");
        }

        if (c.answer != 0 && c.answer != ENOENT)
        {
            EXPECT_EQ (f.source.loadFileAsString(), "audio");
        }
    }
}

// A move on a disk that can't rename only to a free name gives the file a second name and takes
// the first away: it unlinked the first name without a look, so a save that came in between was
// deleted. The first name goes only while it still holds the file moved; a save stays, and so does
// the file under its new name.
TEST (MoveWithoutReplacing, AMoveBySecondNameKeepsASaveAtTheOldName)
{
    for (const bool saved : { false, true })
    {
        SCOPED_TRACE (saved ? "a save at the old name meanwhile" : "nothing meanwhile");
        const Folders f;
        DiskForMoves disk;
        disk.noReplaceRename = EINVAL;
        disk.afterSecondName = [&] (int, const char*)
        {
            if (saved)
            {
                const auto beside = f.from.getChildFile ("saving");
                writeTheirs (beside);
                EXPECT_EQ (::rename (beside.getFullPathName().toRawUTF8(), f.source.getFullPathName().toRawUTF8()), 0);
            }
        };

        setDiskForMoves (disk);
        const auto fromHandle = FolderHandle::open (f.from);
        const auto toHandle = FolderHandle::open (f.to);
        auto way = MoveWay::renameToAFreeName;
        const auto answer = moveWithoutReplacing (fromHandle.get(), "a.wav", toHandle.get(), "b.wav", &way);
        setDiskForMoves ({});

        EXPECT_EQ (way, MoveWay::secondName);
        EXPECT_EQ (answer, saved ? entryChanged : 0);
        EXPECT_EQ (f.target.loadFileAsString(), "audio");
        EXPECT_EQ (f.source.existsAsFile(), saved);

        if (saved)
        {
            EXPECT_EQ (bytesOf (f.source), theirs);
        }
    }
}

// A move killed between taking its new name with an empty file and the rename over it left the
// empty file, which a recovery later took for its own by its size and time, and deleted a user's
// empty file (a copy or a bounce starts empty) in the same way. A reservation says it is ours and
// which process holds it: only one whose process is gone is no one's, and goes when the name is
// taken again; any other file at the name is someone's.
TEST (MoveWithoutReplacing, OnlyAReservationOfAStoppedMoveIsTakenForNoOnes)
{
    // A reservation of this process, as a move makes it.
    juce::String live;
    {
        const Folders f;
        DiskForMoves disk;
        disk.afterReserving = [&] (int, const char*) { live = f.target.loadFileAsString(); };
        const MovesWithoutSafeRenames moves (disk);
        ASSERT_EQ (f.move(), 0);
    }

    const auto words = live.upToFirstOccurrenceOf ("\n", true, false);
    const auto holder = juce::StringArray::fromTokens (live.fromFirstOccurrenceOf ("\n", false, false).trim(), " ", {});
    // The computer, its start, the process and when it started.
    ASSERT_TRUE (words.startsWith ("Brackenfold holds this name") && holder.size() == 4) << live;

    struct Case
    {
        const char* name;
        juce::String text;          // at the target; "(empty)" for an empty file
        bool noOnes;
    };

    const Case cases[] = {
        { "this process's", live, false },
        { "of a process that ended", words + holder[0] + " " + holder[1] + " " + holder[2] + " 1\n", true },
        { "of an earlier start of the system", words + holder[0] + " 0000000000000000 " + holder[2] + " " + holder[3] + "\n", true },
        { "of an earlier version, of an earlier start of the system", words + "00000000-0000-0000-0000-000000000000 " + holder[2] + " " + holder[3] + "\n", true },
        // Another computer sharing the disk: whether its process runs can't be told from here.
        { "of another computer", words + (holder[0] == "aaaaaaaaaaaa" ? "bbbbbbbbbbbb" : "aaaaaaaaaaaa") + " 0000000000000000 1 1\n", false },
        { "a user's empty file", "(empty)", false },
        { "a user's file with our words alone", words, false },
        { "our words and more", live + "more\n", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const Folders f;
        ASSERT_TRUE (c.text == "(empty)" ? f.target.create().wasOk() : f.target.replaceWithText (c.text, false, false, "\n"));
        const auto handle = FolderHandle::open (f.to);
        EXPECT_EQ (isLeftOverReservation (handle.get(), "b.wav", lookAtEntry (handle.get(), "b.wav")), c.noOnes);
        EXPECT_EQ (isAnythingAt (f.target), ! c.noOnes);

        // Taken by the next move to the name, on every way of moving; any other file stays.
        for (const bool reserving : { false, true })
        {
            SCOPED_TRACE (reserving ? "by a reservation" : "by a second name");
            const Folders g;
            ASSERT_TRUE (c.text == "(empty)" ? g.target.create().wasOk() : g.target.replaceWithText (c.text, false, false, "\n"));
            DiskForMoves disk;
            disk.noReplaceRename = EINVAL;
            disk.secondName = reserving ? EPERM : 0;
            setDiskForMoves (disk);
            const auto answer = g.move();
            setDiskForMoves ({});

            EXPECT_EQ (answer, c.noOnes ? 0 : EEXIST);
            EXPECT_EQ (g.target.loadFileAsString(), c.noOnes ? juce::String ("audio") : c.text == "(empty)" ? juce::String() : c.text);
        }
    }
}

// A place that can't be looked at was "taken" and nothing more: a search for a free name went on
// for ever, where every other name gets the same answer. The look tells it apart, with the
// system's reason; isAnythingAt still counts it taken, so that nothing is put over it.
TEST (LookAtPlace, APlaceThatCantBeLookedAtIsToldFromATakenOne)
{
    TemporaryFolder temp;
    const auto file = temp.make ("a file");
    ASSERT_TRUE (temp.file ("nowhere").createSymbolicLink (temp.file ("a link"), false));

    struct Case
    {
        const char* name;
        juce::File place;
        PlaceLook look;
    };

    const Case cases[] = {
        { "nothing", temp.file ("free"), {} },
        { "a file", file, { PlaceLook::State::taken, 0 } },
        { "a link that leads nowhere", temp.file ("a link"), { PlaceLook::State::taken, 0 } },
        { "a name of 256 bytes", temp.file (juce::String::repeatedString ("n", 256)), { PlaceLook::State::cannotLook, ENAMETOOLONG } },
        { "below a file", file.getChildFile ("x"), { PlaceLook::State::cannotLook, ENOTDIR } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto look = lookAtPlace (c.place);
        EXPECT_TRUE (look == c.look) << (int) look.state << " " << look.failure;
        EXPECT_EQ (isAnythingAt (c.place), c.look.state != PlaceLook::State::free);
    }
}

// A folder that could not be opened was said to be synced: the render then took a folder it had
// made for on the disk. Only a folder put on the disk is said to be.
TEST (SyncFolder, AFolderThatCantBeOpenedIsNotSaidToBeSynced)
{
    TemporaryFolder temp;
    EXPECT_TRUE (syncFolderAt (temp.folder));
    EXPECT_FALSE (syncFolderAt (temp.file ("missing")));
    EXPECT_FALSE (syncFolderAt (temp.make ("a file")));
}

} // namespace dunmoor

namespace dunmoor
{
// A STEMS folder that is a link to a disk not connected could not be made, and the render said
// "File exists" of a folder that is not there. The link on the way is named, with where it leads.
TEST (CreateFolder, ALinkOnTheWayThatLeadsNowhereIsNamed)
{
    TemporaryFolder temp;
    const auto link = temp.file ("STEMS");
    ASSERT_TRUE (temp.file ("disk/stems").createSymbolicLink (link, false));

    for (const auto& folder : { link, link.getChildFile ("WAV") })
    {
        SCOPED_TRACE (folder.getFullPathName());
        juce::String error;
        EXPECT_FALSE (createFolder (folder, error));
        EXPECT_EQ (error, "Could not create '" + folder.getFullPathName() + "': '" + link.getFullPathName() + "' is a link to '"
                              + temp.file ("disk/stems").getFullPathName() + "', which is not there (is its disk connected?)");
    }
}
// A probe of the disk's time resolution left by a recovery killed while it probed made every later
// probe in that staging folder fail, so files there were told by their times at 2 seconds for good.
TEST (TimeResolution, AProbeLeftBehindIsRemovedAndTheDiskToldAsItIs)
{
    TemporaryFolder temp;
    ASSERT_TRUE (temp.file ("times").replaceWithText ("left by a probe cut short"));
    const int folder = ::open (temp.folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE (folder, 0);

    const auto resolution = timeResolutionIn (folder, "times");
    ::close (folder);

    EXPECT_LT (resolution, 2 * (juce::int64) 1000000000);
    EXPECT_FALSE (temp.file ("times").exists());
}

} // namespace dunmoor
