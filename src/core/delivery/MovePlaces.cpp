#include "StagedMoves.h"

#include <cerrno>

#include <unistd.h>

#include "core/files/FolderListing.h"

namespace dunmoor
{

namespace
{
    /** Where an open folder is now, links resolved. */
    juce::String pathOfOpen (int handle)
    {
        return resolveLinks (juce::File ("/proc/self/fd/" + juce::String (handle)));
    }

    /** The name of the note of the folders where rooms on other disks are made (see writeRoomFolders). */
    constexpr const char* roomFoldersName = "rooms";
} // namespace

StagedMoves::Found StagedMoves::reachFolder (const juce::StringArray& belowOutput, FolderHandle& handle, juce::String& leadsTo) const
{
    leadsTo = {};
    handle = belowOutput.isEmpty() ? output.duplicate() : FolderHandle::openBelow (output.get(), belowOutput.joinIntoString ("/").toRawUTF8());

    if (handle.isOpen())
        return Found::open;

    return errno == ENOENT ? Found::missing : errno == ENOTDIR || errno == ELOOP ? Found::other : Found::failed;
}

void StagedMoves::findRooms()
{
    // Each room on another disk in the folder it was made in, reached from here, known by the id
    // of its mark and by its mark naming this staging folder; worked in while it is held, so that
    // a render preparing beside it leaves it alone meanwhile.
    for (size_t i = 1; i < rooms.size(); ++i)
    {
        auto& room = rooms[i];
        const auto& listed = list.rooms[i];
        juce::String leadsTo;
        room.found = reachFolder (list.folders[(size_t) listed.in].below, room.host, leadsTo);

        if (room.found == Found::open && ! isFolderRecorded (listed.in, room.host.get()))
        {
            room.found = Found::other;
            room.why = "the folder it is in is not '" + list.folders[(size_t) listed.in].path + "', where it was made";
        }
        else if (room.found == Found::open)
        {
            room.handle = FolderHandle::openIn (room.host.get(), room.name.toRawUTF8());

            if (! room.handle.isOpen())
            {
                room.found = errno == ENOENT ? Found::missing : errno == ELOOP || errno == ENOTDIR ? Found::other : Found::failed;
            }
            else
            {
                auto claim = StagingMark::claim (room.handle.get(), room.name);
                const bool ours = claim.note.id.isNotEmpty() && claim.note.primaryId == stagingId && stagingId.isNotEmpty()
                               && (listed.id.isEmpty() || claim.note.id == listed.id);

                if (claim.standing == StagingMark::Standing::leftover && ours)
                {
                    room.mark = std::move (claim.mark);
                }
                else
                {
                    room.found = Found::other;
                    room.why = claim.standing == StagingMark::Standing::inUse && ours          ? "a render that is running holds it"
                             : claim.standing == StagingMark::Standing::heldElsewhere && ours ? "a render on another computer holds it"
                                                                                              : "it is not the staging folder it had made";

                    if (claim.standing == StagingMark::Standing::heldElsewhere && ours)
                        room.holderElsewhere = roomPath ((int) i) + "/" + StagingMark::holderName;
                }
            }

            if (room.found != Found::open)
                room.handle = {};
        }

        asides[i]->setRoot (room.handle.duplicate());
    }
}

bool StagedMoves::isFolderRecorded (int folder, int handle) const
{
    const auto& listed = list.folders[(size_t) folder];

    // The output folder is the one the list lies in.
    if (listed.below.isEmpty())
        return true;

    // The numbers confirm a folder on a disk that keeps them.
    const auto there = lookAtOpen (handle).info;

    if ((juce::uint64) there.st_dev == listed.device && (juce::uint64) there.st_ino == listed.inode)
        return true;

    // Otherwise where it leads: where it led (a disk that came back at its place under other
    // numbers), or the same place below where the output folder leads now (the disk mounted
    // elsewhere, or the whole folder copied). A room found in any other folder (a copy of the
    // folder it was made in, which holds a copy of the room, mark and id included) is not the
    // room: its moves are never made there.
    const auto now = pathOfOpen (handle);

    if (now.isEmpty())
        return false;

    if (now == listed.path)
        return true;

    const auto outputNow = pathOfOpen (output.get());
    const auto& outputThen = list.outputPath;
    return outputThen.isNotEmpty() && outputNow.isNotEmpty() && listed.path.startsWith (outputThen + "/")
        && now == outputNow + listed.path.substring (outputThen.length());
}

void StagedMoves::findFolders()
{
    // Each folder once, and only the one the list recorded: a folder put at its path since, or a
    // link that leads elsewhere now, is not delivered into.
    for (size_t i = 0; i < folders.size(); ++i)
    {
        auto& folder = folders[i];

        if (folder.treeNode >= 0)
            continue;

        folder.found = reachFolder (list.folders[i].below, folder.handle, folder.leadsTo);

        if (folder.found != Found::open || isFolderRecorded ((int) i, folder.handle.get()))
            continue;

        folder.found = Found::other;
        folder.leadsTo = pathOfOpen (folder.handle.get());
        folder.handle = {};
    }
}

StagedMoves::Outcome StagedMoves::findNotedRooms (bool afterEveryMove)
{
    Outcome outcome;
    std::vector<MoveList::Folder> notedFolders;
    juce::String why;
    outcome.beforeAnyMove = ! afterEveryMove;
    outcome.afterEveryMove = afterEveryMove;

    switch (readRoomFolders (getStagingFolderHandle(), notedFolders, why))
    {
        case ListRead::absent: return outcome;
        case ListRead::read: break;

        default:
            outcome.kind = Outcome::Kind::blocked;
            outcome.reason = "its note of the folders where it made staging folders on other disks, '" + stagingFolder.getFullPathName() + "/"
                           + roomFoldersName + "', can't be read: " + why;
            return outcome;
    }

    for (const auto& folderNoted : notedFolders)
    {
        list.folders.push_back (folderNoted);
        folders.emplace_back();
        const auto in = (int) folders.size() - 1;
        auto& folder = folders.back();

        if (reachFolder (folderNoted.below, folder.handle, folder.leadsTo) != Found::open)
        {
            outcome.kind = Outcome::Kind::blocked;
            outcome.reason = (afterEveryMove ? juce::String ("it had moved every file into place and was removing its staging folders, and ")
                                             : juce::String ("it stopped before it moved any file, and "))
                           + quotedPath (folderPath (in)) + ", in which it made a staging folder on the disk " + quotedPath (folderNoted.path) + " leads to, can't be reached";
            outcome.bringBack = folderNoted.path;
            return outcome;
        }

        // Its rooms there are the folders of our staging name whose marks name this one; one a
        // render was killed in while it made it goes with them.
        const auto roomsBefore = rooms.size();

        for (const auto& name : listNames (folder.handle.get()))
        {
            const auto roomName = showBytesAsText (name.data(), name.size());
            auto handle = FolderHandle::openIn (folder.handle.get(), name.c_str());
            auto claim = StagingMark::claim (handle.get(), roomName);

            if (claim.standing == StagingMark::Standing::unfinished)
            {
                (void) removeWholeEntry (folder.handle.get(), name.c_str(), 2);
                continue;
            }

            if (claim.standing != StagingMark::Standing::leftover || stagingId.isEmpty() || claim.note.primaryId != stagingId)
                continue;

            list.rooms.push_back ({ in, roomName, claim.note.id, 1, 0, 0 });
            RoomPlace room;
            room.handle = std::move (handle);
            room.mark = std::move (claim.mark);
            room.host = folder.handle.duplicate();
            room.name = roomName;
            asides.push_back (std::make_unique<FolderTree> (room.handle.duplicate(), roomPath ((int) rooms.size())));
            rooms.push_back (std::move (room));
        }

        // A room is only ever made on another disk than the output folder's: the folder it was
        // made in, found at its place on that disk with none in it, is where the other disk is
        // mounted when it is there (a mount point), and the disk is away. (In a copy of the output
        // folder, the folder is another one, with a path of its own.)
        if (rooms.size() == roomsBefore && mountOf (folder.handle.get()) == mountOf (output.get()) && pathOfOpen (folder.handle.get()) == folderNoted.path)
        {
            outcome.kind = Outcome::Kind::blocked;
            outcome.reason = (afterEveryMove ? juce::String ("it had moved every file into place and was removing its staging folders, and ")
                                             : juce::String ("it stopped before it moved any file, and "))
                           + "the disk it made a staging folder on, at " + quotedPath (folderPath (in)) + ", is not there";
            outcome.bringBack = folderNoted.path;
            return outcome;
        }
    }

    return outcome;
}

//==============================================================================
juce::String StagedMoves::describeMissingRoom (int room) const
{
    const auto& place = rooms[(size_t) room];
    const auto in = list.rooms[(size_t) room].in;
    const auto& host = list.folders[(size_t) in];
    const auto shownHost = folderPath (in);

    if (! place.host.isOpen())
        return quotedPath (shownHost) + ", in which it kept a staging folder on another disk (" + quotedPath (host.path + "/" + place.name) + "), "
             + (place.found == Found::missing ? "is not there" : place.found == Found::other ? "is not a folder" : "could not be opened");

    if (place.found == Found::missing)
    {
        // The folder there now may be another one than the room was made in.
        const auto now = pathOfOpen (place.host.get());

        if (now.isNotEmpty() && now != host.path)
            return quotedPath (shownHost) + " now leads to " + quotedPath (now) + ", no longer to " + quotedPath (host.path) + ", where it kept a staging folder";

        return "its staging folder " + quotedPath (roomPath (room)) + " is gone";
    }

    if (place.found == Found::other)
        return quotedPath (roomPath (room)) + " is not the staging folder it had made" + (place.why.isNotEmpty() ? " (" + place.why + ")" : juce::String());

    return quotedPath (roomPath (room)) + " could not be opened";
}

juce::String StagedMoves::describeMissingFolder (int folder) const
{
    const auto& place = folders[(size_t) folder];
    const auto shown = folderPath (folder);

    if (place.found == Found::missing)
        return "the folder " + quotedPath (shown) + " that its files were going into is gone";

    if (place.found == Found::other)
        return quotedPath (shown) + " is no longer the folder " + quotedPath (list.folders[(size_t) folder].path) + " that it was delivering into"
             + (place.leadsTo.isNotEmpty() ? " (it leads to " + quotedPath (place.leadsTo) + " now)" : juce::String());

    return "the folder " + quotedPath (shown) + " could not be opened";
}

} // namespace dunmoor
