#include "CueStaging.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/files/FolderListing.h"
#include "core/files/PathRules.h"
#include "MoveList.h"

namespace dunmoor
{

namespace
{
    /** What a disk that can't move a file safely means for the cue. */
    juce::String describeUnsafeDisk (const juce::File& folder)
    {
        return "The cue was not written: the disk of '" + folder.getFullPathName() + "' can't move a file into place without the risk of "
               "replacing another one put there meanwhile (it can neither rename a file only to a free name, nor give a file a second "
               "name, nor rename a file over a file made in its place). Choose an output folder on another disk, or mount this "
               "one so that a rename can replace a file.";
    }

    /** The folder's parts below the output folder, as the files are named: false when it is not
        below it. */
    bool partsBelow (const juce::File& outputFolder, const juce::File& folder, juce::StringArray& parts)
    {
        parts.clear();

        if (folder == outputFolder)
            return true;

        return folder.isAChildOf (outputFolder) && DeliveryLimits::splitBelow (folder.getRelativePathFrom (outputFolder), parts);
    }
} // namespace

CueStaging::CueStaging (const juce::File& outputFolderToUse, MoveObserver afterFileMovedToUse)
    : outputFolder (outputFolderToUse)
    , afterFileMoved (std::move (afterFileMovedToUse))
{
}

CueStaging::~CueStaging()
{
    discard();
}

bool CueStaging::makeRoom (Room& room, const juce::File& in, const Room* primary, juce::String& error)
{
    // Short, so that a staged path is hardly longer than the delivered one, and made only where
    // nothing is yet (a link that leads nowhere included): two renders choosing the same name at
    // the same moment never share a folder; the one that comes second takes the next name.
    juce::File candidate;
    int failure = EEXIST;

    for (int number = 1; number <= 100 && failure == EEXIST; ++number)
    {
        candidate = juce::File (in.getFullPathName() + "/.bf-staging" + (number > 1 ? juce::String (number) : juce::String()));
        const auto look = lookAtPlace (candidate);
        failure = look.state == PlaceLook::State::cannotLook ? look.failure
                : look.state == PlaceLook::State::taken      ? EEXIST
                : ::mkdir (candidate.getFullPathName().toRawUTF8(), 0777) == 0 ? 0 : errno;
    }

    if (failure != 0)
    {
        error = "Could not write into '" + in.getFullPathName() + "': "
              + (failure == EEXIST ? "'" + candidate.getFullPathName() + "' and 99 names before it are taken" : describeFileSystemError (failure));
        return false;
    }

    room.folder = candidate;
    room.handle = FolderHandle::open (candidate);
    room.mount = mountOf (room.handle.get());
    room.id = juce::Uuid().toString();

    // Marked before anything is staged in it. A folder on another disk names the one that keeps
    // the list of moves: a render that finds it left behind knows that the move of its files is
    // not its own to end.
    StagingMark::Note note;
    note.id = room.id;

    if (primary != nullptr)
    {
        note.primaryId = primary->id;
        note.primaryPath = primary->folder.getFullPathName();
    }

    juce::String why;
    room.mark = StagingMark::make (room.handle.get(), note, why);

    if (! room.mark.isHeld())
    {
        error = "Could not write into '" + candidate.getFullPathName() + "': " + why;
        return false;
    }

    // Only a disk that can move a file without replacing another can take a delivery: tried
    // once here, the way every move of the delivery will be made, before anything is written.
    // The same file tells the resolution of the disk's times.
    const auto probe = juce::String ("probe");
    const auto moved = juce::String ("probe.moved");
    const int made = ::openat (room.handle.get(), probe.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    failure = made < 0 ? errno : 0;

    if (made >= 0)
    {
        room.timeResolution = timeResolutionOf (made);
        ::close (made);
        failure = moveWithoutReplacing (room.handle.get(), probe.toRawUTF8(), room.handle.get(), moved.toRawUTF8());
        (void) ::unlinkat (room.handle.get(), probe.toRawUTF8(), 0);
        (void) ::unlinkat (room.handle.get(), moved.toRawUTF8(), 0);
    }

    if (failure == cannotMoveSafely)
    {
        error = describeUnsafeDisk (in);
        return false;
    }

    if (failure != 0)
    {
        error = "Could not write into '" + in.getFullPathName() + "': " + describeFileSystemError (failure);
        return false;
    }

    return true;
}

juce::File CueStaging::getFolder (juce::String& error)
{
    if (! rooms.empty())
        return rooms[0].folder;

    if (! createFolder (outputFolder, error))
        return {};

    Room room;

    if (! makeRoom (room, outputFolder, nullptr, error))
    {
        rooms.push_back (std::move (room));
        removeRooms();
        return {};
    }

    rooms.push_back (std::move (room));
    return rooms[0].folder;
}

bool CueStaging::resolveTarget (Target& target, juce::String& error) const
{
    // Followed however its links lead, once: the files go there, whatever the links lead to later.
    if (! partsBelow (outputFolder, target.folder, target.below))
    {
        error = target.folder.isAChildOf (outputFolder) ? describeFolderTooLong (outputFolder, target.folder)
                                                        : "Refusing to write outside the export folder: " + target.folder.getFullPathName();
        return false;
    }

    (void) target.folder.createDirectory();
    target.handle = FolderHandle::open (target.folder);

    if (! target.handle.isOpen())
    {
        const auto failure = errno;
        error = "Could not open '" + target.folder.getFullPathName() + "': " + describeFileSystemError (failure);
        return false;
    }

    const auto info = lookAtOpen (target.handle.get()).info;
    target.resolved = resolveLinks (target.folder);
    target.device = (juce::uint64) info.st_dev;
    target.inode = (juce::uint64) info.st_ino;
    return true;
}

bool CueStaging::takeUpLeftoversIn (const Target& target, juce::String& error)
{
    // A folder a link leads out of the output folder to may be another render's output folder
    // too: it is locked as that one is, and what renders that never finished left in it goes.
    // So it does in a folder on another disk below the output folder, where only a render into
    // this output folder ever made a staging folder.
    auto lock = std::make_unique<OutputFolderLock>();

    if (! lock->take (juce::File (target.resolved), error))
        return false;

    folderLocks.push_back (std::move (lock));
    auto leftovers = removeLeftovers (juce::File (target.resolved), cancelled, outputFolder);
    const bool stopped = leftovers.cancelled;
    const auto kept = leftovers.kept.joinIntoString ("\n");
    leftoversFound.push_back ({ target.folder, std::move (leftovers) });

    if (stopped || kept.isNotEmpty())
    {
        error = kept;
        return false;
    }

    return true;
}

bool CueStaging::makeRoomFor (Target& target, juce::String& error)
{
    // Noted in the staging folder of the output folder before it is made, so that a render
    // killed before it wrote its list of moves leaves no staging folder that no one takes up.
    std::vector<MoveList::Folder> hosts;

    for (const auto& room : rooms)
        if (room.host >= 0)
            hosts.push_back ({ targets[(size_t) room.host].below, targets[(size_t) room.host].resolved, 0, 0 });

    hosts.push_back ({ target.below, target.resolved, 0, 0 });

    if (! writeRoomFolders (rooms[0].handle.get(), hosts, error))
    {
        error = "Could not write into '" + rooms[0].folder.getFullPathName() + "': " + error;
        return false;
    }

    Room room;
    room.host = (int) targets.size();

    if (! makeRoom (room, juce::File (target.resolved), &rooms[0], error))
    {
        // Nothing was staged in it yet: what it holds is its mark and its probe.
        room.mark.letGo();

        for (const auto& name : listNames (room.handle.get()))
            (void) ::unlinkat (room.handle.get(), name.c_str(), 0);

        (void) ::rmdir (room.folder.getFullPathName().toRawUTF8());
        discard();
        return false;
    }

    rooms.push_back (std::move (room));
    target.room = (int) rooms.size() - 1;
    return true;
}

int CueStaging::takeTarget (const juce::File& folder, juce::String& error)
{
    for (size_t i = 0; i < targets.size(); ++i)
        if (targets[i].folder.getFullPathName() == folder.getFullPathName() || targets[i].otherNames.contains (folder.getFullPathName()))
            return (int) i;

    if (getFolder (error) == juce::File())
        return -1;

    Target target;
    target.folder = folder;

    if (! resolveTarget (target, error))
        return -1;

    // Two folders below the output folder may lead to one (two links): it is one folder to
    // lock, to deliver into and to name in the list of moves.
    for (auto& other : targets)
    {
        if (other.device == target.device && other.inode == target.inode)
        {
            other.otherNames.add (folder.getFullPathName());
            return (int) (&other - targets.data());
        }
    }

    if (! DeliveryLimits::isFolderPath (target.resolved))
    {
        error = "The folder '" + folder.getFullPathName() + "' leads to "
              + (target.resolved.isEmpty() ? juce::String ("a path that can't be read") : "'" + target.resolved + "', too long a path to write files in")
              + "; choose a folder with a shorter path.";
        return -1;
    }

    // A folder on another disk gets a staging folder of its own there, so that moving a file
    // into place stays a rename; one staging folder serves every folder of that disk.
    target.room = -1;
    const auto mount = mountOf (target.handle.get());

    for (size_t i = 0; i < rooms.size() && target.room < 0; ++i)
        if (rooms[i].mount == mount)
            target.room = (int) i;

    const auto output = resolveLinks (outputFolder);
    const bool outside = target.resolved != output && ! target.resolved.startsWith (output + "/");

    if ((outside || mount != rooms[0].mount) && ! takeUpLeftoversIn (target, error))
        return -1;

    if (target.room < 0 && ! makeRoomFor (target, error))
        return -1;

    targets.push_back (std::move (target));
    return (int) targets.size() - 1;
}

bool CueStaging::prepare (const std::vector<juce::File>& targetFolders, juce::String& error, std::function<bool()> cancelCheck)
{
    cancelled = std::move (cancelCheck);

    for (const auto& folder : targetFolders)
        if (takeTarget (folder, error) < 0)
            return false;

    return true;
}

juce::File CueStaging::getFolderFor (const juce::File& targetFolder, juce::String& error)
{
    const auto target = takeTarget (targetFolder, error);
    return target < 0 ? juce::File() : rooms[(size_t) targets[(size_t) target].room].folder;
}

juce::File CueStaging::stage (const juce::File& finalFile, juce::String& error)
{
    // Set aside under its path below the output folder when it replaces a file (see commit).
    if (! finalFile.isAChildOf (outputFolder))
    {
        error = "Refusing to write outside the export folder: " + finalFile.getFullPathName();
        return {};
    }

    const auto target = takeTarget (finalFile.getParentDirectory(), error);

    if (target < 0)
        return {};

    std::multimap<juce::String, juce::File> before;

    for (const auto& file : files)
        before.emplace (file.final.getFileName(), file.final);

    if (! checkPlace (target, finalFile, before, error))
        return {};

    const auto staged = stagedFileFor (target, finalFile, (int) files.size() + 1);
    files.push_back ({ staged, finalFile, target, {} });
    return staged;
}

juce::File CueStaging::stagedFileFor (int target, const juce::File& finalFile, int number) const
{
    return rooms[(size_t) targets[(size_t) target].room].folder.getChildFile (juce::String (number) + finalFile.getFileExtension());
}

void CueStaging::noteContent (const juce::File& staged, const ContentDigest& digest)
{
    for (auto& file : files)
        if (file.staged == staged)
            file.content = digest;
}

bool CueStaging::checkPlace (int target, const juce::File& finalFile, const std::multimap<juce::String, juce::File>& others, juce::String& error) const
{
    const auto& into = targets[(size_t) target];

    // Where the folder is reached through a link, the path that counts is the one it leads to.
    if (! DeliveryLimits::isPlace (into.resolved, finalFile.getFileName()))
    {
        const bool throughLink = into.resolved != into.folder.getFullPathName();
        auto path = throughLink ? GeneratedPath::of ({}, {}, juce::File (into.resolved), finalFile.getFileName())
                                : GeneratedPath::of ({}, outputFolder, into.folder, finalFile.getFileName());
        path.throughLink = throughLink;
        error = describePathTooLong (into.resolved + "/" + finalFile.getFileName()
                                         + (throughLink ? " (where '" + finalFile.getFullPathName() + "' leads)" : juce::String()),
                                     path);
        return false;
    }

    // Named as the user will look for it: the staged path is only a little longer. Checked here
    // too for the files of a cue before any is written, each with the number it will be given.
    const auto& room = rooms[(size_t) into.room];
    const auto staged = stagedFileFor (target, finalFile, (int) others.size() + 1);

    if (! isPathLengthAcceptable (staged))
    {
        // What makes it too long is the folder the staging folder is in; the staged name is ours.
        GeneratedPath path;
        path.outputFolder = room.folder.getParentDirectory().getFullPathName();
        path.fixedLength = staged.getFullPathName().length() - path.outputFolder.length();
        path.throughLink = room.folder.getParentDirectory() != outputFolder;
        error = describePathTooLong (finalFile.getFullPathName(), path);
        return false;
    }

    // Two folders that lead to one can't both take a file of the same name.
    const auto [first, last] = others.equal_range (finalFile.getFileName());

    for (auto it = first; it != last; ++it)
    {
        const auto& other = it->second;
        const auto folder = other.getParentDirectory();

        if (folder != into.folder && ! into.otherNames.contains (folder.getFullPathName()))
            continue;

        error = folder == finalFile.getParentDirectory()
                  ? finalFile.getFileName() + ": two files of the cue are named '" + finalFile.getFullPathName() + "'."
                  : finalFile.getFileName() + ": '" + other.getFullPathName() + "' and '" + finalFile.getFullPathName() + "' are one file: '"
                        + folder.getFullPathName() + "' and '" + finalFile.getParentDirectory().getFullPathName() + "' lead to one folder, '"
                        + into.resolved + "'. Give them sub-folders that lead apart, or names that differ.";
        return false;
    }

    return true;
}

bool CueStaging::checkPlaces (const std::vector<juce::File>& finalFiles, juce::String& error)
{
    std::multimap<juce::String, juce::File> before;

    for (const auto& file : finalFiles)
    {
        const auto target = takeTarget (file.getParentDirectory(), error);

        if (target < 0 || ! checkPlace (target, file, before, error))
            return false;

        before.emplace (file.getFileName(), file);
    }

    return true;
}

bool CueStaging::wasRemoved() const
{
    for (const auto& room : rooms)
        if (! room.folder.isDirectory())
            return true;

    return false;
}

juce::String CueStaging::nameAsDelivered (const juce::String& text) const
{
    auto named = text;

    for (size_t r = 0; r < rooms.size(); ++r)
    {
        const auto inside = rooms[r].folder.getFullPathName() + juce::File::getSeparatorString();
        juce::String result;
        auto rest = named;

        for (int at = rest.indexOf (inside); at >= 0; at = rest.indexOf (inside))
        {
            // Our own short name after the folder ends at a quote, a bracket, a space or the
            // sentence's punctuation; the folder's path itself may hold any of those.
            auto end = at + inside.length();

            while (end < rest.length() && ! juce::String ("'\")").containsChar (rest[end]) && ! juce::CharacterFunctions::isWhitespace (rest[end]))
                ++end;

            while (end > at + inside.length() && juce::String (".,;:").containsChar (rest[end - 1]))
                --end;

            const juce::File inFolder (rest.substring (at, end));

            // A room on another disk is named by the folder it was made for, as the user knows it.
            auto shown = rooms[r].host >= 0 ? targets[(size_t) rooms[r].host].folder.getFullPathName() : outputFolder.getFullPathName();

            for (const auto& file : files)
                if (file.staged == inFolder)
                    shown = file.final.getFullPathName();

            result << rest.substring (0, at) << shown;
            rest = rest.substring (end);
        }

        named = result + rest;
    }

    return named;
}

juce::String CueStaging::nameShortNamesAsDelivered (const juce::String& text) const
{
    auto named = nameAsDelivered (text);

    for (const auto& file : files)
        named = named.replace ("'" + file.staged.getFileName() + "'", "'" + file.final.getFileName() + "'");

    return named;
}

bool CueStaging::replacesEarlierFiles() const
{
    for (const auto& file : files)
        if (lookAtEntry (targets[(size_t) file.target].handle.get(), file.final.getFileName().toRawUTF8()).kind != Entry::Kind::nothing)
            return true;

    return false;
}

std::unique_ptr<StagedMoves> CueStaging::openMoves (juce::String& error) const
{
    auto moves = std::make_unique<StagedMoves> (outputFolder, rooms[0].folder);

    if (! rooms[0].handle.isOpen() || ! moves->open (error))
        return {};

    for (const auto& target : targets)
        (void) moves->addFolder (target.below, target.resolved, target.handle.duplicate());

    moves->describeRoom (0, rooms[0].id, rooms[0].timeResolution);

    for (size_t i = 1; i < rooms.size(); ++i)
        moves->describeRoom (moves->addRoom (rooms[i].host, rooms[i].folder.getFileName(), rooms[i].handle.duplicate()), rooms[i].id, rooms[i].timeResolution);

    return moves;
}

bool CueStaging::commit (juce::String& error)
{
    if (getFolder (error) == juce::File())
        return false;

    // Each folder is still on the disk of the staging folder its files wait in, so that every
    // move into it is a rename: a folder moved to another disk meanwhile takes no delivery.
    for (const auto& target : targets)
    {
        const auto& room = rooms[(size_t) target.room];

        if (! isRemovedFolder (target.handle.get()) && mountOf (target.handle.get()) != room.mount)
        {
            error = "The cue was not delivered: '" + target.folder.getFullPathName() + "' is no longer on the disk of '" + room.folder.getFullPathName()
                  + "', where its files were written (a folder was moved to another disk while the cue was written). Nothing was moved; render again.";
            return false;
        }
    }

    const auto moves = openMoves (error);

    if (moves == nullptr)
        return false;

    std::vector<StagedMoves::Planned> planned;

    for (const auto& file : files)
        planned.push_back ({ targets[(size_t) file.target].room, file.staged.getFileName(), file.target, file.final.getFileName(), file.content });

    // What is in the way of a file is found before anything moves.
    if (! moves->plan (planned, error))
        return false;

    if (! moves->writeList (error))
    {
        error = "Could not move the files into place in '" + outputFolder.getFullPathName() + "': " + error;
        return false;
    }

    const auto made = moves->makeMoves (afterFileMoved, [this] (int move)
                                        {
                                            if (beforeSettingAside != nullptr)
                                                beforeSettingAside (files[(size_t) move].final);
                                        });

    if (made.kind == StagedMoves::Outcome::Kind::finished)
    {
        files.clear();
        juce::String kept;

        // The marks go once nobody holds them: a mark removed while still open stays on some
        // disks under a hidden name of its own, and the folder with it.
        const bool emptied = moves->emptyRooms (kept);
        releaseLocks();

        // What could not be removed is let go of, so that the next render, in this session
        // too, takes it up; the user learns why it is still there.
        if (emptied)
            moves->removeEmptiedStagingFolder();
        else
            leftBehind = "Every file of the cue was delivered, but the hidden folder '" + rooms[0].folder.getFullPathName()
                       + "' could not be removed: " + kept + ". The next render into '" + outputFolder.getFullPathName() + "' removes it.";

        rooms.clear();
        return true;
    }

    const auto place = juce::File (made.inTheWay);

    if (made.kind == StagedMoves::Outcome::Kind::failed)
        error = place.getFileName() + ": Could not move the file into place at '" + made.inTheWay + "': " + made.cause + ".";
    else
        error = (made.inTheWay.isNotEmpty() ? place.getFileName() + ": " : juce::String())
              + "Could not move the files into place in '" + outputFolder.getFullPathName() + "': " + made.reason + ".";

    // A blocked commit moved nothing: there is nothing to undo.
    if (made.kind != StagedMoves::Outcome::Kind::blocked)
        undoCommit (*moves);

    return false;
}

void CueStaging::undoCommit (StagedMoves& moves)
{
    // Whatever was moved goes back; what can't stays with the list, for the next render.
    const auto undone = moves.undo();
    earlierFilesOutOfPlace = undone.kind == StagedMoves::Outcome::Kind::blocked || undone.kind == StagedMoves::Outcome::Kind::failed;

    // A move the undo could not make is made by the next render; one it refused to make (a file
    // in its way) waits for the user, as it would at the next render.
    const auto start = "No file of this cue was delivered, and its move into '" + outputFolder.getFullPathName() + "' could not be undone whole: ";
    outOfPlaceAdvice.clear();

    if (undone.kind == StagedMoves::Outcome::Kind::failed)
    {
        outOfPlaceMessage = start + undone.reason + ". Each render into that folder tries again to finish or undo the move before anything else, "
                                                    "so that the folder holds one whole delivery.";
    }
    else if (undone.kind == StagedMoves::Outcome::Kind::blocked)
    {
        const auto waiting = moves.describeFilesWaiting();
        outOfPlaceAdvice = undone.inTheWay.isNotEmpty() ? std::vector<Advice> { { Advice::Action::moveAway, undone.inTheWay } } : moves.adviceWhereFilesWait();
        outOfPlaceMessage = start + undone.reason + "."
                          + (undone.inTheWay.isEmpty() && waiting.isNotEmpty() ? " " + waiting.replaceSection (0, 1, waiting.substring (0, 1).toUpperCase()) + "." : juce::String())
                          + " " + describeAdvice (outOfPlaceAdvice) + " That render finishes or undoes the move first.";
    }
}

void CueStaging::discard()
{
    files.clear();

    // An earlier file that could not be put back stays with the list of moves, for the next
    // render; its locks go all the same, or no render of this session could take it up.
    if (! earlierFilesOutOfPlace)
        removeRooms();

    releaseLocks();
    rooms.clear();
    targets.clear();
}

void CueStaging::removeRooms()
{
    if (rooms.empty())
        return;

    // Emptied while the locks are still held, so that no one else starts on them meanwhile.
    juce::String ignored;
    const auto moves = openMoves (ignored);

    if (moves != nullptr && moves->emptyRooms (ignored))
    {
        releaseLocks();
        moves->removeEmptiedStagingFolder();
    }
}

void CueStaging::releaseLocks()
{
    for (auto& room : rooms)
        room.mark.letGo();

    folderLocks.clear();
}

//==============================================================================
namespace
{
    /** The folders this program's renders hold, by path. */
    std::mutex heldFoldersLock;
    std::set<juce::String> heldFolders;

    juce::String describeBusyFolder (const juce::File& folder)
    {
        return "Another render is writing into '" + folder.getFullPathName() + "'; render again when it has finished.";
    }
} // namespace

OutputFolderLock::~OutputFolderLock()
{
    release();
}

bool OutputFolderLock::take (const juce::File& folder, juce::String& error)
{
    release();

    if (! createFolder (folder, error))
        return false;

    const auto path = folder.getFullPathName();

    {
        const std::lock_guard<std::mutex> guard (heldFoldersLock);

        if (! heldFolders.insert (path).second)
        {
            error = describeBusyFolder (folder);
            return false;
        }
    }

    heldPath = path;

    // The folder's own lock; the folder removed and made again meanwhile is opened anew, so
    // that the lock is on the folder that is there.
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        handle = ::open (path.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

        if (handle < 0)
            break;      // a disk that can't be opened this way is kept apart in this program only

        if (const auto failure = tryToLock (handle); failure != 0)
        {
            ::close (handle);
            handle = -1;

            if (failure == EWOULDBLOCK)
            {
                release();
                error = describeBusyFolder (folder);
                advice = { { Advice::Action::renderLater, path } };
                return false;
            }

            return takeByHolder (folder, error);
        }

        struct stat opened {}, there {};

        if (::fstat (handle, &opened) == 0 && ::stat (path.toRawUTF8(), &there) == 0
            && opened.st_dev == there.st_dev && opened.st_ino == there.st_ino)
            break;

        ::close (handle);
        handle = -1;
        (void) folder.createDirectory();
    }

    return true;
}

bool OutputFolderLock::takeByHolder (const juce::File& folder, juce::String& error)
{
    // A disk without locks: the holder file is made only where none is; one whose process is gone
    // is taken over in one step.
    auto opened = FolderHandle::open (folder);

    for (int attempt = 0; attempt < 3 && opened.isOpen(); ++attempt)
    {
        if (StagingMark::nameHolder (opened.get(), holderName, true))
        {
            holderFolder = std::move (opened);
            return true;
        }

        if (errno != EEXIST)
            break;

        const auto holder = StagingMark::readHolder (opened.get(), holderName);
        const auto whose = StagingMark::whoseHolder (holder);

        if (whose == StagingMark::HolderOf::nobody)
        {
            if (StagingMark::nameHolder (opened.get(), holderName, false) && StagingMark::readHolder (opened.get(), holderName) == describeThisProcess())
            {
                holderFolder = std::move (opened);
                return true;
            }

            continue;
        }

        release();

        if (whose == StagingMark::HolderOf::anotherComputer)
        {
            error = "A render on another computer that shares the disk ('" + juce::String (holder) + "') may be writing into '" + folder.getFullPathName() + "'.";
            advice = { { Advice::Action::release, folder.getFullPathName() + "/" + holderName } };
            error << " " << describeAdvice (advice);
        }
        else
        {
            error = describeBusyFolder (folder);
            advice = { { Advice::Action::renderLater, folder.getFullPathName() } };
        }

        return false;
    }

    // Where not even a holder can be made, only this program's renders are kept apart.
    return true;
}

void OutputFolderLock::release()
{
    if (handle >= 0)
        ::close (handle);

    handle = -1;

    if (holderFolder.isOpen())
    {
        StagingMark::removeOwnHolder (holderFolder.get(), holderName);
        holderFolder = {};
    }

    if (heldPath.isNotEmpty())
    {
        const std::lock_guard<std::mutex> guard (heldFoldersLock);
        heldFolders.erase (heldPath);
    }

    heldPath = {};
}

} // namespace dunmoor
