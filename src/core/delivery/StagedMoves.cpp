#include "StagedMoves.h"

#include <cerrno>
#include <set>

#include <fcntl.h>
#include <unistd.h>

#include "MoveDecision.h"
#include "core/files/PathRules.h"

namespace dunmoor
{

const char* const StagedMoves::setAsideName = "previous";

namespace
{
    juce::String joinBelow (const juce::StringArray& below)
    {
        return below.joinIntoString ("/");
    }

    /** The name of the note of the folders where rooms on other disks are made (see writeRoomFolders). */
    constexpr const char* roomFoldersName = "rooms";

    /** Opens the mark of a room on another disk and locks it, when it names the staging folder
        given: -1 when it is no mark of ours, names another, or a render holds it. */
    int lockMarkNaming (int room, const juce::String& stagingId)
    {
        const int mark = room < 0 ? -1 : ::openat (room, StagingMark::name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);

        if (mark < 0)
            return -1;

        if (stagingId.isEmpty() || ! StagingMark::isOurs (mark) || StagingMark::read (mark).primaryId != stagingId || ! StagingMark::tryToLock (mark))
        {
            ::close (mark);
            return -1;
        }

        return mark;
    }
} // namespace

StagedMoves::StagedMoves (const juce::File& outputFolderToUse, const juce::File& stagingFolderToUse)
    : outputFolder (outputFolderToUse)
    , stagingFolder (stagingFolderToUse)
{
}

StagedMoves::~StagedMoves() = default;

bool StagedMoves::open (juce::String& error)
{
    // The output folder is the user's choice, reached however its path leads; the staging
    // folder in it is never reached through a link.
    if (stagingFolder.getParentDirectory() != outputFolder)
    {
        error = "'" + stagingFolder.getFullPathName() + "' is not in '" + outputFolder.getFullPathName() + "'";
        return false;
    }

    output = FolderHandle::open (outputFolder);
    Place room;

    if (output.isOpen())
        room.handle = FolderHandle::openIn (output.get(), stagingFolder.getFileName().toRawUTF8());

    if (! room.handle.isOpen())
    {
        const auto failure = errno;
        error = "Could not open '" + stagingFolder.getFullPathName() + "': " + describeFileSystemError (failure);
        return false;
    }

    const auto info = lookAtOpen (room.handle.get()).info;
    list = {};
    list.rooms.push_back ({ -1, stagingFolder.getFileName(), (juce::uint64) info.st_dev, (juce::uint64) info.st_ino });
    rooms.clear();
    rooms.push_back (std::move (room));
    asides.clear();
    asides.push_back (std::make_unique<FolderTree> (rooms[0].handle.duplicate(), stagingFolder.getFullPathName()));

    // The rooms on other disks name it by its id.
    if (const int mark = ::openat (rooms[0].handle.get(), StagingMark::name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); mark >= 0)
    {
        stagingId = StagingMark::read (mark).id;
        ::close (mark);
    }

    return true;
}

int StagedMoves::getStagingFolderHandle() const noexcept
{
    return rooms.empty() ? -1 : rooms[0].handle.get();
}

int StagedMoves::addFolder (const juce::StringArray& belowOutput, const juce::String& resolvedPath, FolderHandle handle)
{
    const auto info = lookAtOpen (handle.get()).info;
    list.folders.push_back ({ belowOutput, resolvedPath, (juce::uint64) info.st_dev, (juce::uint64) info.st_ino });
    Place place;
    place.handle = std::move (handle);
    folders.push_back (std::move (place));
    return (int) folders.size() - 1;
}

int StagedMoves::addRoom (int inFolder, const juce::String& name, FolderHandle handle)
{
    const auto info = lookAtOpen (handle.get()).info;
    list.rooms.push_back ({ inFolder, name, (juce::uint64) info.st_dev, (juce::uint64) info.st_ino });
    Place place;
    place.handle = std::move (handle);
    place.name = name;

    if (inFolder >= 0 && inFolder < (int) folders.size())
        place.host = folders[(size_t) inFolder].handle.duplicate();

    asides.push_back (std::make_unique<FolderTree> (place.handle.duplicate(), roomPath ((int) rooms.size())));
    rooms.push_back (std::move (place));
    return (int) rooms.size() - 1;
}

//==============================================================================
juce::String StagedMoves::folderPath (int folder) const
{
    const auto& parts = list.folders[(size_t) folder].below;
    return parts.isEmpty() ? outputFolder.getFullPathName() : outputFolder.getFullPathName() + "/" + joinBelow (parts);
}

juce::String StagedMoves::roomPath (int room) const
{
    const auto in = room < (int) list.rooms.size() ? list.rooms[(size_t) room].in : -1;
    return room == 0 || in < 0 ? stagingFolder.getFullPathName() : folderPath (in) + "/" + list.rooms[(size_t) room].name;
}

juce::String StagedMoves::targetPath (const MoveList::Move& move) const
{
    return folderPath (move.folder) + "/" + move.name;
}

juce::String StagedMoves::stagedPath (const MoveList::Move& move) const
{
    return roomPath (move.room) + "/" + move.stagedName;
}

juce::String StagedMoves::asidePath (const MoveList::Move& move) const
{
    return asides[(size_t) move.room]->path (asideOf[(size_t) (&move - list.moves.data())]) + "/" + move.name;
}

int StagedMoves::addAside (const MoveList::Move& move)
{
    // Each room's set-aside folder for each folder once, however many files go into it, laid out
    // as the folders are below the output folder, so that the user finds each earlier file under
    // the path it had.
    const auto known = asideNodes.find ({ move.room, move.folder });

    if (known != asideNodes.end())
        return known->second;

    auto parts = list.folders[(size_t) move.folder].below;
    parts.insert (0, setAsideName);
    const auto node = asides[(size_t) move.room]->add (parts, parts.size());
    asideNodes.emplace (std::make_pair (move.room, move.folder), node);
    return node;
}

int StagedMoves::folderHandle (int folder)
{
    const auto& place = folders[(size_t) folder];
    return place.treeNode >= 0 ? below->reach (place.treeNode, false) : place.handle.get();
}

//==============================================================================
bool StagedMoves::plan (const std::vector<Planned>& planned, juce::String& error)
{
    list.moves.clear();
    asideOf.clear();
    std::set<std::pair<int, juce::String>> targets;

    for (const auto& wanted : planned)
    {
        MoveList::Move move;
        move.room = wanted.room;
        move.stagedName = wanted.stagedName;
        move.folder = wanted.folder;
        move.name = wanted.name;

        if (move.room < 0 || move.room >= (int) rooms.size() || move.folder < 0 || move.folder >= (int) folders.size())
        {
            error = "Could not move '" + move.stagedName + "' into place: it has no folder to go to.";
            return false;
        }

        const auto shown = targetPath (move);
        const auto& into = list.folders[(size_t) move.folder];

        // What the list could not be read back with would leave a folder no render takes on.
        if (! DeliveryLimits::isStagedName (move.stagedName))
        {
            error = "Could not move '" + stagedPath (move) + "' into place: it is not a name this program gives a file it writes.";
            return false;
        }

        if (! DeliveryLimits::isPlace (into.path, move.name) || ! DeliveryLimits::isBelow (into.below))
        {
            // The folder's parts are told apart where its path ends in them; otherwise a link led it elsewhere.
            const auto parts = into.below.joinIntoString ("/");
            const bool split = parts.isEmpty() || into.path.endsWith ("/" + parts);
            auto path = GeneratedPath::of ({}, split ? juce::File (into.path.dropLastCharacters (parts.isEmpty() ? 0 : parts.length() + 1)) : juce::File(),
                                           juce::File (into.path), move.name);
            path.throughLink = ! split;
            error = describePathTooLong (into.path + "/" + move.name, path);
            return false;
        }

        if (! targets.emplace (move.folder, move.name).second)
        {
            error = move.name + ": Could not move the file into place at '" + shown + "': another file of the cue goes there too.";
            return false;
        }

        const auto staged = lookAtEntry (rooms[(size_t) move.room].handle.get(), move.stagedName.toRawUTF8());

        if (staged.kind != Entry::Kind::file)
        {
            error = move.name + ": Could not move the file into place at '" + shown + "': the file written for it is missing.";
            return false;
        }

        move.newFile = RecordedState::of (staged);
        const auto folder = folders[(size_t) move.folder].handle.get();

        if (folder < 0 || isRemovedFolder (folder))
        {
            error = move.name + ": Could not move the file into place at '" + shown + "': the folder '" + folderPath (move.folder) + "' is gone.";
            return false;
        }

        // A link at the target is an earlier entry like a file: it is set aside, and what it
        // names is never touched.
        const auto there = lookAtEntry (folder, move.name.toRawUTF8());

        if (there.kind != Entry::Kind::nothing && there.kind != Entry::Kind::file && there.kind != Entry::Kind::link)
        {
            error = move.name + ": Could not replace '" + shown + "': "
                  + (there.kind == Entry::Kind::folder ? "a folder is in the way." : "something that is not a file is in the way.");
            return false;
        }

        move.before = RecordedState::of (there);
        folders[(size_t) move.folder].room = move.room;
        list.moves.push_back (move);
        asideOf.push_back (addAside (list.moves.back()));
    }

    return true;
}

bool StagedMoves::writeList (juce::String& error)
{
    if (! writeMoveList (getStagingFolderHandle(), list, error))
        return false;

    // The staged files of every room are named on the disk before anything moves, and so is the
    // staging folder itself: a power cut after the first move still finds them.
    bool onDisk = true;

    for (const auto& room : rooms)
        onDisk = onDisk && syncFolder (room.handle.get());

    if (! onDisk || ! syncFolder (output.get()))
    {
        error = describeFileSystemError (errno);
        return false;
    }

    return true;
}

//==============================================================================
StagedMoves::Found StagedMoves::reachFolder (const juce::StringArray& belowOutput, FolderHandle& handle, juce::String& leadsTo) const
{
    leadsTo = {};
    handle = belowOutput.isEmpty() ? output.duplicate() : FolderHandle::openBelow (output.get(), joinBelow (belowOutput).toRawUTF8());

    if (handle.isOpen())
        return Found::open;

    return errno == ENOENT ? Found::missing : errno == ENOTDIR || errno == ELOOP ? Found::other : Found::failed;
}

ListRead StagedMoves::readList (juce::String& why, const std::function<bool()>& cancelled)
{
    const auto read = readMoveList (getStagingFolderHandle(), outputFolder.getFullPathName(), list, why, cancelled);

    if (read != ListRead::read)
        list = {};

    if (list.rooms.empty())
        list.rooms.push_back ({ -1, stagingFolder.getFileName(), 0, 0 });

    rooms.resize (1);
    asides.resize (1);
    folders.clear();
    asideNodes.clear();
    asideOf.clear();

    if (read != ListRead::read)
        return read;

    for (size_t i = 1; i < list.rooms.size(); ++i)
    {
        rooms.emplace_back();
        rooms.back().name = list.rooms[i].name;
        asides.push_back (std::make_unique<FolderTree> (FolderHandle(), roomPath ((int) i)));
    }

    folders.resize (list.folders.size());

    // A list of an earlier version is followed through no link: a link would lead a move out of
    // the folder.
    if (! list.followsLinks())
    {
        below = std::make_unique<FolderTree> (output.duplicate(), outputFolder.getFullPathName());

        for (size_t i = 0; i < folders.size(); ++i)
            folders[i].treeNode = below->add (list.folders[i].below, list.folders[i].below.size());
    }

    for (const auto& move : list.moves)
    {
        folders[(size_t) move.folder].room = move.room;
        asideOf.push_back (addAside (move));
    }

    findPlaces();
    return read;
}

void StagedMoves::findPlaces()
{
    // Each room on another disk in the folder it was made in, reached from here, holding a mark
    // that names this staging folder; worked in under its lock, so that a render preparing beside
    // it leaves it alone meanwhile.
    for (size_t i = 1; i < rooms.size(); ++i)
    {
        auto& room = rooms[i];
        room.found = reachFolder (list.folders[(size_t) list.rooms[i].in].below, room.host, room.leadsTo);

        if (room.found == Found::open)
        {
            room.handle = FolderHandle::openIn (room.host.get(), room.name.toRawUTF8());

            if (! room.handle.isOpen())
                room.found = errno == ENOENT ? Found::missing : errno == ELOOP || errno == ENOTDIR ? Found::other : Found::failed;
            else if (! (room.mark = FolderHandle (lockMarkNaming (room.handle.get(), stagingId))).isOpen())
                room.found = Found::other;

            if (room.found != Found::open)
                room.handle = {};
        }

        asides[i]->setRoot (room.handle.duplicate());
    }

    // Each folder once, and only the one the list recorded: the one its room on that disk lies in,
    // or one of the device and inode recorded (the device as the room's, for a disk that came
    // back under another number).
    for (size_t i = 0; i < folders.size(); ++i)
    {
        auto& folder = folders[i];
        const auto& listed = list.folders[i];

        if (folder.treeNode >= 0)
            continue;

        folder.found = reachFolder (listed.below, folder.handle, folder.leadsTo);

        if (folder.found != Found::open || listed.below.isEmpty() || list.rooms[(size_t) folder.room].in == (int) i)
            continue;

        const auto there = lookAtOpen (folder.handle.get()).info;
        const auto& room = rooms[(size_t) folder.room];
        const bool sameDevice = (juce::uint64) there.st_dev == listed.device
                             || (room.handle.isOpen() && listed.device == list.rooms[(size_t) folder.room].device
                                 && there.st_dev == lookAtOpen (room.handle.get()).info.st_dev);

        if (! sameDevice || (juce::uint64) there.st_ino != listed.inode)
        {
            folder.found = Found::other;
            folder.leadsTo = resolveLinks (juce::File ("/proc/self/fd/" + juce::String (folder.handle.get())));
            folder.handle = {};
        }
    }
}

StagedMoves::Outcome StagedMoves::findNotedRooms()
{
    Outcome outcome;
    std::vector<MoveList::Folder> noted;
    juce::String why;

    switch (readRoomFolders (getStagingFolderHandle(), noted, why))
    {
        case ListRead::absent: return outcome;
        case ListRead::read: break;

        default:
            outcome.kind = Outcome::Kind::blocked;
            outcome.reason = "its note of the folders where it made staging folders on other disks, '" + stagingFolder.getFullPathName() + "/"
                           + roomFoldersName + "', can't be read: " + why;
            return outcome;
    }

    for (const auto& folderNoted : noted)
    {
        list.folders.push_back (folderNoted);
        folders.emplace_back();
        const auto in = (int) folders.size() - 1;
        auto& folder = folders.back();

        if (reachFolder (folderNoted.below, folder.handle, folder.leadsTo) != Found::open)
        {
            outcome.kind = Outcome::Kind::blocked;
            outcome.reason = "it stopped before it moved any file, and " + juce::String ("'") + folderPath (in) + "', in which it made a staging folder on the disk '"
                           + folderNoted.path + "' leads to, can't be reached";
            outcome.bringBack = "'" + folderNoted.path + "'";
            return outcome;
        }

        // Its rooms there are the folders of our staging name whose marks name this one.
        for (const auto& name : listNames (folder.handle.get()))
        {
            const auto roomName = juce::String::fromUTF8 (name.c_str());

            if (! StagingMark::isStagingFolderName (roomName))
                continue;

            auto handle = FolderHandle::openIn (folder.handle.get(), name.c_str());
            const int mark = lockMarkNaming (handle.get(), stagingId);

            if (mark < 0)
                continue;

            list.rooms.push_back ({ in, roomName, 0, 0 });
            Place room;
            room.handle = std::move (handle);
            room.mark = FolderHandle (mark);
            room.host = folder.handle.duplicate();
            room.name = roomName;
            asides.push_back (std::make_unique<FolderTree> (room.handle.duplicate(), roomPath ((int) rooms.size())));
            rooms.push_back (std::move (room));
        }
    }

    return outcome;
}

//==============================================================================
StagedMoves::Outcome StagedMoves::makeMoves (const MoveObserver& afterFileMoved, const MoveObserver& beforeSettingAside)
{
    return run (Aim::commit, afterFileMoved, {}, beforeSettingAside);
}

StagedMoves::Outcome StagedMoves::finishOrUndo (const std::function<bool()>& cancelled)
{
    return run (Aim::recover, {}, cancelled);
}

StagedMoves::Outcome StagedMoves::undo()
{
    return run (Aim::undo, {}, {});
}

StagedMoves::Outcome StagedMoves::run (Aim aim, const MoveObserver& afterFileMoved, const std::function<bool()>& cancelled, const MoveObserver& beforeSettingAside)
{
    const auto decision = decide (aim, cancelled);
    Outcome outcome { decision.kind, decision.reason, decision.inTheWay, decision.bringBack, {} };

    if (decision.kind == Outcome::Kind::notBegun)
        removeLeftOverReservations();

    if (decision.kind != Outcome::Kind::finished && decision.kind != Outcome::Kind::undone)
        return outcome;

    auto fail = [&] (size_t i, const juce::String& reason, const juce::String& cause)
    {
        outcome.kind = Outcome::Kind::failed;
        outcome.reason = reason;
        outcome.inTheWay = targetPath (list.moves[i]);
        outcome.cause = cause;
        return false;
    };

    // One rename, never over anything: false (with the outcome failed) when it could not be made.
    auto rename = [&] (size_t i, int fromFolder, const char* from, const juce::String& fromPath, int toFolder, const char* to, const juce::String& toPath)
    {
        const auto failure = moveWithoutReplacing (fromFolder, from, toFolder, to);

        if (failure == 0)
        {
            ++outcome.movesMade;
            return true;
        }

        auto cause = describeFileSystemError (failure);

        // The new file went from where it waited while the files were moved.
        if (failure == ENOENT && fromFolder == rooms[(size_t) list.moves[i].room].handle.get())
            cause = "the file written for it, '" + fromPath + "', was removed while the files were moved";

        return fail (i, "could not move '" + fromPath + "' to '" + toPath + "': " + cause, cause);
    };

    auto changed = [&] (size_t i) { return fail (i, "'" + targetPath (list.moves[i]) + "' changed while the files were moved", "it changed while the files were moved"); };

    // Moves out of a place only what was found there: looked at again just before (by the
    // caller), as the user may have put a file there while the earlier moves were made, and
    // looked at once moved, as a save may come between that look and the move. A save moved by
    // mistake goes back; where it can't, the user learns where it waits.
    auto stillHolds = [&] (size_t i, int folder, const char* name, const RecordedState& expected)
    {
        return expected.kind == RecordedState::Kind::unknown || expected.matches (lookAtEntry (folder, name)) || changed (i);
    };

    auto moveOut = [&] (size_t i, int folder, const char* name, int toFolder, const char* to, const juce::String& toPath, const RecordedState& expected)
    {
        const auto place = targetPath (list.moves[i]);

        if (! rename (i, folder, name, place, toFolder, to, toPath))
            return false;

        if (expected.kind == RecordedState::Kind::unknown || expected.matches (lookAtEntry (toFolder, to)))
            return true;

        const auto back = moveWithoutReplacing (toFolder, to, folder, name);

        if (back == 0)
            return changed (i);

        const auto cause = "it changed while the files were moved, and the file saved there could not be put back: it waits in '" + toPath + "' ("
                         + describeFileSystemError (back) + ")";
        return fail (i, "'" + place + "' " + cause.substring (3), cause);
    };

    const auto count = list.moves.size();

    for (size_t step = 0; step < count && outcome.kind != Outcome::Kind::failed; ++step)
    {
        // Finished in order, undone latest first.
        const auto i = decision.kind == Outcome::Kind::finished ? step : count - 1 - step;
        const auto& move = list.moves[i];
        const auto& found = decision.found[i];
        const bool movesAtTarget = decision.kind == Outcome::Kind::finished ? ! found.newAtTarget : (found.newAtTarget || found.earlierAside);

        if (! movesAtTarget)
            continue;

        // A recovery stops between two moves when asked: the list still says what is left.
        if (aim == Aim::recover && cancelled != nullptr && cancelled())
        {
            outcome.kind = Outcome::Kind::cancelled;
            break;
        }

        const auto name = move.name.toRawUTF8();
        const auto staged = move.stagedName.toRawUTF8();
        const auto room = rooms[(size_t) move.room].handle.get();
        const auto target = folderHandle (move.folder);

        if (target < 0 || isRemovedFolder (target))
        {
            fail (i, "the folder of '" + targetPath (move) + "' is gone", "its folder is gone");
            break;
        }

        // A move by a second name cut short left the file in place with a second name in a room:
        // that name goes, while it is still that file, before a move needs it free.
        const auto asideFolder = [&] { return asides[(size_t) move.room]->reach (asideOf[i], false); };
        const auto removeSpare = [&] (int at, const char* entry, const juce::String& path)
        {
            const auto failure = removeIfStillThere (at, entry, lookAtEntry (target, name));

            if (failure == 0)
                return true;

            if (failure == entryChanged)
                return changed (i);

            const auto cause = describeFileSystemError (failure);
            return fail (i, "could not remove '" + path + "', left by the move to '" + targetPath (move) + "': " + cause, cause);
        };

        const auto removeHalfMade = [&] (int at, const char* entry, const juce::String& path, const Entry& left)
        {
            const auto failure = left.kind == Entry::Kind::nothing ? 0 : removeIfStillThere (at, entry, left);

            if (failure == 0)
                return true;

            const auto cause = describeFileSystemError (failure);
            return fail (i, "could not remove '" + path + "', left by the move to '" + targetPath (move) + "': " + cause, cause);
        };

        if ((found.spareStaged && ! removeSpare (room, staged, stagedPath (move)))
            || (found.spareAside && ! removeSpare (asideFolder(), name, asidePath (move)))
            || ! removeHalfMade (room, staged, stagedPath (move), found.halfMadeStaged)
            || ! removeHalfMade (asideFolder(), name, asidePath (move), found.halfMadeAside))
            break;

        if (decision.kind == Outcome::Kind::finished)
        {
            if (found.earlierAtTarget)
            {
                const auto aside = asides[(size_t) move.room]->reach (asideOf[i], true);

                if (aside < 0)
                {
                    fail (i, "the folder of '" + asidePath (move) + "' could not be made", "its earlier file could not be set aside");
                    break;
                }

                if (! stillHolds (i, target, name, move.before))
                    break;

                if (beforeSettingAside != nullptr)
                    beforeSettingAside ((int) i);

                if (! moveOut (i, target, name, aside, name, asidePath (move), move.before))
                    break;
            }

            if (rename (i, room, staged, stagedPath (move), target, name, targetPath (move)) && afterFileMoved != nullptr)
                afterFileMoved ((int) i + 1);
        }
        else
        {
            if (found.newAtTarget && (! stillHolds (i, target, name, move.newFile) || ! moveOut (i, target, name, room, staged, stagedPath (move), move.newFile)))
                break;

            if (found.earlierAside)
            {
                const auto aside = asideFolder();

                if (aside >= 0)
                    (void) rename (i, aside, name, asidePath (move), target, name, targetPath (move));
                else
                    fail (i, "the folder of '" + asidePath (move) + "' is gone", "its folder is gone");
            }
        }
    }

    if (outcome.kind != Outcome::Kind::failed && outcome.kind != Outcome::Kind::cancelled)
        removeLeftOverReservations();

    placesOnDisk = syncTargetFolders();
    return outcome;
}

void StagedMoves::removeLeftOverReservations()
{
    // A move killed between taking its new name with a reservation and the rename over it left
    // the reservation in the user's folder: it goes, while it is still that file.
    for (const auto& move : list.moves)
    {
        const auto folder = folderHandle (move.folder);
        const auto name = move.name.toRawUTF8();
        const auto there = lookAtEntry (folder, name);

        if (folder >= 0 && isLeftOverReservation (folder, name, there))
            (void) removeIfStillThere (folder, name, there);
    }
}

bool StagedMoves::syncTargetFolders() const
{
    // What came into place is named on the disk before the folder that could restore the
    // earlier files goes: every folder of the list, not only those this run moved into (a
    // render killed after its last move, before it synced, left moves complete and not yet on
    // the disk), each once, and for a list of an earlier version every folder above them up to
    // the output folder, which hold the entries of the folders made for them.
    bool onDisk = syncFolder (output.get());

    for (const auto& folder : folders)
        if (folder.treeNode < 0 && folder.handle.isOpen())
            onDisk = syncFolder (folder.handle.get()) && onDisk;

    if (below != nullptr)
        onDisk = below->syncReached() && onDisk;

    return onDisk;
}

//==============================================================================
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
        if (rooms[i].handle.isOpen() && lookAtEntry (rooms[i].handle.get(), setAsideName).kind != Entry::Kind::nothing)
            paths.add (roomPath ((int) i) + "/" + setAsideName);

    return paths;
}

juce::String StagedMoves::describeWhereFilesWait() const
{
    const auto roomsThere = getRooms();
    const auto asidesThere = getSetAsideFolders();
    const auto quoted = [] (const juce::StringArray& paths) { return "'" + paths.joinIntoString ("', '") + "'"; };
    juce::String text;

    if (! asidesThere.isEmpty())
        text << "the earlier files it had set aside wait in " << quoted (asidesThere) << ", ";

    return text + "the new files it had still to move wait in " + quoted (roomsThere) + ". Put the files you want to keep in place, delete "
         + quoted (roomsThere) + " and render again.";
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

    // The list goes only once no earlier file is left without it.
    for (size_t i = 0; i < rooms.size(); ++i)
    {
        const auto& room = rooms[i];

        if (room.handle.isOpen() && ! removeWholeEntry (room.handle.get(), setAsideName, maxRemovedDepth))
        {
            why = "'" + roomPath ((int) i) + "/" + setAsideName + "' could not be removed whole (it may hold folders nested more than "
                + juce::String (maxRemovedDepth) + " levels deep)";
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
    // they are gone.
    for (size_t i = 0; i < rooms.size(); ++i)
        if (rooms[i].handle.isOpen())
            for (const auto& name : listNames (rooms[i].handle.get()))
                if (name != StagingMark::name && ! (i == 0 && name == roomFoldersName))
                    (void) removeWholeEntry (rooms[i].handle.get(), name.c_str(), maxRemovedDepth);

    return true;
}

void StagedMoves::removeEmptiedStagingFolder()
{
    // The marks of the other rooms are let go of first (a mark removed while still open stays
    // on some disks under a hidden name of its own, and the folder with it).
    for (auto& room : rooms)
    {
        room.mark = {};

        if (&room != &rooms[0] && room.handle.isOpen())
        {
            (void) ::unlinkat (room.handle.get(), StagingMark::name, 0);
            (void) ::unlinkat (room.host.get(), room.name.toRawUTF8(), AT_REMOVEDIR);
        }
    }

    (void) ::unlinkat (getStagingFolderHandle(), roomFoldersName, 0);
    (void) ::unlinkat (getStagingFolderHandle(), StagingMark::name, 0);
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
