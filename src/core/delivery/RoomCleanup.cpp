#include "StagedMoves.h"

#include <fcntl.h>
#include <unistd.h>

#include "core/files/FolderListing.h"

namespace dunmoor
{

namespace
{
    /** The name of the note of the folders where rooms on other disks are made (see writeRoomFolders). */
    constexpr const char* roomFoldersName = "rooms";

    juce::String quotedList (const juce::StringArray& paths)
    {
        return "'" + paths.joinIntoString ("', '") + "'";
    }

    /** Whether anything but folders is inside the folder, down to maxDepth levels (deeper counts
        as something, never as nothing). */
    bool holdsAnyFile (int folder, int maxDepth)
    {
        if (maxDepth <= 0)
            return true;

        for (const auto& name : listNames (folder))
        {
            if (lookAtEntry (folder, name.c_str()).kind != Entry::Kind::folder)
                return true;

            const auto inside = FolderHandle::openIn (folder, name.c_str());

            if (! inside.isOpen() || holdsAnyFile (inside.get(), maxDepth - 1))
                return true;
        }

        return false;
    }
} // namespace

juce::StringArray StagedMoves::getRooms() const
{
    juce::StringArray paths;

    for (size_t i = 0; i < rooms.size(); ++i)
        if (rooms[i].handle.isOpen())
            paths.add (roomPath ((int) i));

    return paths;
}

juce::StringArray StagedMoves::getSetAsideFolders() const
{
    juce::StringArray paths;

    for (size_t i = 0; i < rooms.size(); ++i)
    {
        if (! rooms[i].handle.isOpen())
            continue;

        const auto aside = FolderHandle::openIn (rooms[i].handle.get(), setAsideName);

        if (lookAtEntry (rooms[i].handle.get(), setAsideName).kind != Entry::Kind::nothing && (! aside.isOpen() || holdsAnyFile (aside.get(), maxRemovedDepth)))
            paths.add (roomPath ((int) i) + "/" + setAsideName);
    }

    return paths;
}

std::vector<Advice> StagedMoves::adviceWhereFilesWait() const
{
    // Told by what is there, whether or not the list can be read. The list is all the advice ever
    // has the user delete while earlier files wait: without it, a staging folder is removed only
    // once no earlier file is left in it.
    std::vector<Advice> advice;

    for (const auto& aside : getSetAsideFolders())
        advice.push_back ({ Advice::Action::putBackEach, aside, outputFolder.getFullPathName() });

    if (lookAtEntry (getStagingFolderHandle(), moveListName).kind != Entry::Kind::nothing)
        advice.push_back ({ Advice::Action::deleteList, stagingFolder.getFullPathName() + "/" + moveListName });

    return advice;
}

juce::String StagedMoves::describeFilesWaiting() const
{
    const auto asidesThere = getSetAsideFolders();
    juce::StringArray newFiles;

    for (size_t i = 0; i < rooms.size(); ++i)
    {
        const auto room = rooms[i].handle.get();

        for (const auto& name : listNames (room))
        {
            if (DeliveryLimits::isStagedName (showBytesAsText (name.data(), name.size())) && lookAtEntry (room, name.c_str()).kind == Entry::Kind::file)
            {
                newFiles.add (roomPath ((int) i));
                break;
            }
        }
    }

    juce::StringArray clauses;

    if (! asidesThere.isEmpty())
        clauses.add ("the earlier files it had set aside wait in " + quotedList (asidesThere) + ", each under the path it had below '"
                     + outputFolder.getFullPathName() + "'");

    if (! newFiles.isEmpty())
        clauses.add ("the new files it had still to move wait in " + quotedList (newFiles));

    return clauses.joinIntoString ("; ");
}

bool StagedMoves::emptyRooms (juce::String& why)
{
    // Kept for the next render while what came into place may not be on the disk: it finishes
    // the moves again, and they are found complete.
    if (! placesOnDisk)
    {
        why = "what was moved into place could not be put on the disk";
        return false;
    }

    // A file open while it is removed stays on some disks under a hidden name, and its folder with it.
    if (journal != nullptr)
        journal->close();

    const auto tooDeep = [] (const juce::String& path)
    {
        return "'" + path + "' could not be removed whole (it may hold folders nested more than " + juce::String (maxRemovedDepth) + " levels deep)";
    };

    // The list goes only once no earlier file is left without it.
    for (size_t i = 0; i < rooms.size(); ++i)
    {
        const auto& room = rooms[i];

        if (room.handle.isOpen() && ! removeWholeEntry (room.handle.get(), setAsideName, maxRemovedDepth))
        {
            why = tooDeep (roomPath ((int) i) + "/" + setAsideName);
            return false;
        }

        if (! syncFolder (room.handle.get()))
        {
            why = "the disk failed to take the removal of the earlier files";
            return false;
        }
    }

    (void) ::unlinkat (getStagingFolderHandle(), moveListName, 0);

    // What else is in a room: staged files never moved, an encoder's working files. The marks
    // stay with whoever holds them, and so does the note of where the other rooms are, until
    // they are gone; the journal goes last, so that a removal cut short still says how the moves
    // ended.
    for (size_t i = 0; i < rooms.size(); ++i)
    {
        if (! rooms[i].handle.isOpen())
            continue;

        for (const auto& name : listNames (rooms[i].handle.get()))
        {
            if (name == StagingMark::name || name == StagingMark::holderName || (i == 0 && (name == roomFoldersName || name == MoveJournal::name)))
                continue;

            if (! removeWholeEntry (rooms[i].handle.get(), name.c_str(), maxRemovedDepth))
            {
                why = tooDeep (roomPath ((int) i) + "/" + showBytesAsText (name.data(), name.size()));
                return false;
            }
        }
    }

    if (! syncFolder (getStagingFolderHandle()))
    {
        why = "the disk failed to take the removal of what the staging folder held";
        return false;
    }

    (void) ::unlinkat (getStagingFolderHandle(), MoveJournal::name, 0);
    return true;
}

void StagedMoves::removeEmptiedStagingFolder()
{
    // The marks of the other rooms are let go of first (a mark removed while still open stays
    // on some disks under a hidden name of its own, and the folder with it).
    for (auto& room : rooms)
    {
        room.mark.letGo();

        if (&room != &rooms[0] && room.handle.isOpen())
        {
            (void) ::unlinkat (room.handle.get(), StagingMark::name, 0);
            (void) ::unlinkat (room.handle.get(), StagingMark::holderName, 0);
            (void) ::unlinkat (room.host.get(), room.name.toRawUTF8(), AT_REMOVEDIR);
        }
    }

    (void) ::unlinkat (getStagingFolderHandle(), roomFoldersName, 0);
    (void) ::unlinkat (getStagingFolderHandle(), StagingMark::name, 0);
    (void) ::unlinkat (getStagingFolderHandle(), StagingMark::holderName, 0);
    (void) ::unlinkat (output.get(), stagingFolder.getFileName().toRawUTF8(), AT_REMOVEDIR);
}

bool StagedMoves::removeStagingFolder (juce::String& why)
{
    if (! emptyRooms (why))
        return false;

    removeEmptiedStagingFolder();
    return true;
}

} // namespace dunmoor
