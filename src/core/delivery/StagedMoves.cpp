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
    RoomPlace room;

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
    list.outputPath = resolveLinks (outputFolder);
    list.rooms.push_back ({ -1, stagingFolder.getFileName(), {}, 1, (juce::uint64) info.st_dev, (juce::uint64) info.st_ino });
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

void StagedMoves::describeRoom (int room, const juce::String& id, juce::int64 timeResolution)
{
    list.rooms[(size_t) room].id = id;
    list.rooms[(size_t) room].timeResolution = std::max<juce::int64> (1, timeResolution);
}

int StagedMoves::addFolder (const juce::StringArray& belowOutput, const juce::String& resolvedPath, FolderHandle handle)
{
    const auto info = lookAtOpen (handle.get()).info;
    list.folders.push_back ({ belowOutput, resolvedPath, (juce::uint64) info.st_dev, (juce::uint64) info.st_ino });
    FolderPlace place;
    place.handle = std::move (handle);
    folders.push_back (std::move (place));
    return (int) folders.size() - 1;
}

int StagedMoves::addRoom (int inFolder, const juce::String& name, FolderHandle handle)
{
    const auto info = lookAtOpen (handle.get()).info;
    list.rooms.push_back ({ inFolder, name, {}, 1, (juce::uint64) info.st_dev, (juce::uint64) info.st_ino });
    RoomPlace place;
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
        move.content = wanted.content;

        if (move.room < 0 || move.room >= (int) rooms.size() || move.folder < 0 || move.folder >= (int) folders.size())
        {
            error = "Could not move '" + move.stagedName + "' into place: it has no folder to go to.";
            return false;
        }

        if (! isWritable (move, error))
            return false;

        if (! targets.emplace (move.folder, move.name).second)
        {
            error = move.name + ": Could not move the file into place at '" + targetPath (move) + "': another file of the cue goes there too.";
            return false;
        }

        if (! recordPlaces (move, error))
            return false;

        folders[(size_t) move.folder].room = move.room;
        list.moves.push_back (move);
        asideOf.push_back (addAside (list.moves.back()));
    }

    return true;
}

bool StagedMoves::isWritable (const MoveList::Move& move, juce::String& error) const
{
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

    return true;
}

bool StagedMoves::recordPlaces (MoveList::Move& move, juce::String& error) const
{
    const auto shown = targetPath (move);
    const auto staged = lookAtEntry (rooms[(size_t) move.room].handle.get(), move.stagedName.toRawUTF8());

    if (staged.kind != Entry::Kind::file)
    {
        error = move.name + ": Could not move the file into place at '" + shown + "': the file written for it is missing.";
        return false;
    }

    move.newFile = RecordedState::of (staged);

    // A file whose content was not noted as it was written is known by its content all the same.
    if (! move.content.known)
    {
        ReadableFile file;

        if (file.openIn (rooms[(size_t) move.room].handle.get(), move.stagedName.toRawUTF8()))
            if (const auto hashed = hashFile (file.get()); hashed.outcome == FileHashResult::Outcome::hashed)
                move.content = hashed.digest;
    }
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
    return true;
}

bool StagedMoves::writeList (juce::String& error)
{
    if (! writeMoveList (getStagingFolderHandle(), list, error))
        return false;

    // Every step from here on is noted before it is made.
    journal = std::make_unique<MoveJournal> (getStagingFolderHandle(), (int) list.moves.size());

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
ListRead StagedMoves::readList (juce::String& why, const std::function<bool()>& cancelled)
{
    const auto read = readMoveList (getStagingFolderHandle(), outputFolder.getFullPathName(), list, why, cancelled);

    if (read != ListRead::read)
        list = {};

    if (list.rooms.empty())
        list.rooms.push_back ({ -1, stagingFolder.getFileName(), {}, 1, 0, 0 });

    rooms.resize (1);
    asides.resize (1);
    folders.clear();
    asideNodes.clear();
    asideOf.clear();

    if (read != ListRead::read)
        return read;

    // A list of this version has a journal of every step beside it; the one before noted only
    // whose each reservation was, and earlier ones nothing.
    if (list.version == MoveList::Version::withReservingNote)
        noted = readMoveInProgress (getStagingFolderHandle());

    if (list.version == MoveList::Version::current)
    {
        JournalReplay replayed;
        journalRead = MoveJournal::read (getStagingFolderHandle(), (int) list.moves.size(), replayed);

        // The recovery's own steps are noted after those read back.
        journal = std::make_unique<MoveJournal> (getStagingFolderHandle(), (int) list.moves.size());

        if (journalRead == JournalRead::read)
            journal->continueFrom (replayed);
    }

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

    findRooms();
    findFolders();

    // A file is told by its time at the resolution of the disk it is on now, which may keep
    // coarser times than the one it was written on (the folders copied onto an exFAT disk).
    for (size_t i = 0; i < rooms.size(); ++i)
        if (rooms[i].handle.isOpen())
            list.rooms[i].timeResolution = std::max (list.rooms[i].timeResolution, timeResolutionIn (rooms[i].handle.get(), "times"));

    return read;
}

juce::int64 StagedMoves::resolutionOf (const MoveList::Move& move) const
{
    return list.rooms[(size_t) move.room].timeResolution;
}

StagedMoves::Recognised StagedMoves::recogniseNewFile (const MoveList::Move& move, int folder, const char* name, const Entry& entry,
                                                       const std::function<bool()>& cancelled) const
{
    const auto resolution = resolutionOf (move);

    if (! move.newFile.matches (entry, resolution))
        return Recognised::other;

    if (! move.content.known)
        return Recognised::same;

    // Its size and time are the file's; only its content tells it from another file of the same
    // length written in the same second (the earlier delivery of the same cue, on a disk that
    // keeps whole seconds), or from the file rewritten in place with its time kept (as tag editors
    // may), whatever its inode.
    ReadableFile file;

    if (! file.openIn (folder, name))
        return file.getFailure() == ReadableFile::Failure::failed ? Recognised::unreadable : Recognised::other;

    const auto hashed = hashFile (file.get(), cancelled);

    switch (hashed.outcome)
    {
        case FileHashResult::Outcome::hashed:    return hashed.digest == move.content ? Recognised::same : Recognised::other;
        case FileHashResult::Outcome::cancelled: return Recognised::cancelled;
        case FileHashResult::Outcome::failed:    break;
    }

    return Recognised::unreadable;
}

} // namespace dunmoor
