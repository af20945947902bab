#include "CueStaging.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/files/FolderListing.h"
#include "core/files/PathRules.h"

namespace dunmoor
{

namespace
{
    // The first line tells our mark from a file that only has its name; the rest is for a person
    // who finds the folder.
    constexpr const char* markFirstLine = "Brackenfold staging folder\n";
    constexpr const char* markExplanation = "The files of a cue wait here until the whole cue is written, and are then moved into place.\n"
                                            "A folder like this one that no running render holds is removed by the next render into the folder above it.\n";

    /** True when the file behind the handle is a regular file that starts with our mark. */
    bool holdsOurMark (int handle)
    {
        struct stat info {};

        if (::fstat (handle, &info) != 0 || ! S_ISREG (info.st_mode))
            return false;

        const auto length = std::strlen (markFirstLine);
        char start[64] = {};
        return ::pread (handle, start, length, 0) == (ssize_t) length && std::memcmp (start, markFirstLine, length) == 0;
    }

    /** Takes the lock without waiting; false while another render holds it, and where the disk
        has no locks at all (nothing can then tell a live folder from a leftover). */
    bool tryToLock (int handle)
    {
        return ::flock (handle, LOCK_EX | LOCK_NB) == 0;
    }

    /** A staging folder's name: ours and a number the next free name may add. */
    bool hasStagingName (const juce::File& folder)
    {
        const auto name = folder.getFileName();
        return name.startsWith (".bf-staging") && name.substring (11).containsOnly ("0123456789");
    }

    /** What a mark says beyond its first lines, for the program: the id of its staging folder
        and, in a staging folder on another disk, the id and path of the staging folder in the
        output folder, which keeps the list of moves of both (its "primary"). */
    constexpr const char* idKey = "id ";
    constexpr const char* primaryKey = "primary ";
    constexpr size_t maxMarkBytes = 8192;

    juce::String fixedMarkText()
    {
        return juce::String (markFirstLine) + markExplanation;
    }

    juce::String markText (const juce::String& id, const juce::String& primaryId, const juce::String& primaryPath)
    {
        auto text = fixedMarkText() + idKey + id + "\n";

        if (primaryId.isNotEmpty())
            text << primaryKey << primaryId << " " << primaryPath << "\n";

        return text;
    }

    struct MarkNote
    {
        juce::String id, primaryId, primaryPath;
    };

    /** What the mark open behind the handle says (all empty when it says nothing more, as marks
        of earlier versions). */
    MarkNote readMarkNote (int handle)
    {
        MarkNote note;
        juce::MemoryBlock bytes;

        if (readSmallFile (handle, maxMarkBytes, bytes) != SmallFileRead::read || ! isWellFormedBytes (static_cast<const char*> (bytes.getData()), bytes.getSize()))
            return note;

        const auto text = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
        const auto fixed = fixedMarkText();

        if (! text.startsWith (fixed) || ! text.endsWithChar ('\n'))
            return note;

        const auto lines = text.substring (fixed.length(), text.length() - 1);
        const auto idLine = lines.upToFirstOccurrenceOf ("\n", false, false);
        const auto primaryLine = lines.fromFirstOccurrenceOf ("\n", false, false);
        const auto isId = [] (const juce::String& id) { return id.length() == 32 && id.containsOnly ("0123456789abcdef"); };

        if (! idLine.startsWith (idKey) || ! isId (idLine.substring (3)))
            return note;

        note.id = idLine.substring (3);

        if (primaryLine.startsWith (primaryKey))
        {
            const auto primaryId = primaryLine.substring (8, 40);
            const auto path = primaryLine.substring (41);

            if (isId (primaryId) && primaryLine[40] == ' ' && path.startsWithChar ('/'))
            {
                note.primaryId = primaryId;
                note.primaryPath = path;
            }
        }

        return note;
    }

    /** A folder a render was killed in while making it: of our staging name, and empty or
        holding only our mark under its unfinished name, with no more than the start of our
        mark's text in it, and no lock on it. */
    bool isUnfinishedStagingFolder (const juce::File& folder, int handle)
    {
        if (! hasStagingName (folder))
            return false;

        juce::Array<juce::File> entries;

        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories, juce::File::FollowSymlinks::no))
            entries.add (entry.getFile());

        if (entries.isEmpty())
            return true;

        const auto pendingMark = juce::String (CueStaging::markName) + ".new";

        if (entries.size() != 1 || entries[0].getFileName() != pendingMark)
            return false;

        const int mark = ::openat (handle, pendingMark.toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);

        if (mark < 0)
            return false;

        // The fixed text, or part of it, and then what the program notes after it.
        const auto fixed = fixedMarkText();
        const auto fixedBytes = fixed.getNumBytesAsUTF8();
        const auto idBytes = std::strlen (idKey);
        juce::MemoryBlock start;
        bool ours = readSmallFile (mark, maxMarkBytes, start) == SmallFileRead::read;
        const auto size = start.getSize();
        const auto* bytes = static_cast<const char*> (start.getData());
        ours = ours
            && (size == 0
                || (std::memcmp (bytes, fixed.toRawUTF8(), std::min (size, fixedBytes)) == 0
                    && (size <= fixedBytes || std::memcmp (bytes + fixedBytes, idKey, std::min (idBytes, size - fixedBytes)) == 0)));

        ours = ours && tryToLock (mark);
        ::close (mark);
        return ours;
    }

    /** The owner of a staging folder on another disk than the output folder it serves: the
        staging folder in that output folder, which keeps the list of moves of both. */
    struct Primary
    {
        FolderHandle folder;
        int mark = -1;          // open and locked while it is worked in; -1 when it is gone
        bool running = false;   // a render still holds it
        bool hasList = false;   // a move into place had begun

        ~Primary()
        {
            if (mark >= 0)
                ::close (mark);
        }
    };

    /** Looks for the primary the note names, never through a link at its own name: it is there
        when a folder at its path holds our mark with its id. */
    void findPrimary (const MarkNote& note, Primary& primary)
    {
        const auto path = juce::File (note.primaryPath);
        const auto parent = FolderHandle::open (path.getParentDirectory());
        primary.folder = FolderHandle::openIn (parent.get(), path.getFileName().toRawUTF8());

        if (! primary.folder.isOpen())
            return;

        const int mark = ::openat (primary.folder.get(), CueStaging::markName, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);

        if (mark < 0)
            return;

        if (! holdsOurMark (mark) || readMarkNote (mark).id != note.primaryId)
        {
            ::close (mark);
            return;
        }

        primary.mark = mark;
        primary.running = ! tryToLock (mark);
        primary.hasList = lookAtEntry (primary.folder.get(), StagedMoves::listName).kind != Entry::Kind::nothing;
    }

    /** Where the files of a move that stopped wait (only folders that are there), and what the
        user does about them. */
    juce::String describeWaitingFiles (const StagedMoves& moves, const juce::File& staging)
    {
        auto rooms = moves.getOtherRooms();
        rooms.insert (0, staging.getFullPathName());
        const auto asides = moves.getSetAsideFolders();
        const auto quoted = [] (const juce::StringArray& paths) { return "'" + paths.joinIntoString ("', '") + "'"; };
        juce::String text;

        if (! asides.isEmpty())
            text << "the earlier files it had set aside wait in " << quoted (asides) << ", ";

        return text + "the new ones it had still to move in " + quoted (rooms) + ". Put the files you want to keep in place, delete "
             + quoted (rooms) + " and render again.";
    }

    /** What the user is told about a leftover folder kept as it is. */
    juce::String describeKeptLeftover (const juce::File& outputFolder, const StagedMoves& moves, const juce::File& leftover,
                                       const juce::String& reason, const juce::String& inTheWay)
    {
        auto text = "The cue was not delivered: a render into '" + outputFolder.getFullPathName()
                  + "' stopped while it moved its files into place, and its move can't be finished or undone safely: " + reason + ". ";

        if (inTheWay.isNotEmpty())
            return text + "Nothing was changed; move '" + inTheWay + "' out of the way and render again.";

        return text + "Nothing was changed: " + describeWaitingFiles (moves, leftover);
    }

    /** What a disk that can't move a file safely means for the cue. */
    juce::String describeUnsafeDisk (const juce::File& folder)
    {
        return "The cue was not written: the disk of '" + folder.getFullPathName() + "' can't move a file into place without the risk of "
               "replacing another one put there meanwhile (it can neither rename a file only to a free name, nor give a file a second "
               "name, nor rename a file over an empty one made in its place). Choose an output folder on another disk, or mount this "
               "one so that a rename can replace a file.";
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
    // Short, so that a staged path is hardly longer than the delivered one.
    auto candidate = in.getNonexistentChildFile (".bf-staging", {}, false);

    // Made only where nothing is yet: two renders choosing the same name at the same moment
    // never share a folder; the one that comes second takes the next name.
    for (int attempt = 0; ::mkdir (candidate.getFullPathName().toRawUTF8(), 0777) != 0; ++attempt)
    {
        const auto failure = errno;

        if (failure != EEXIST || attempt >= 100)
        {
            error = "Could not write into '" + in.getFullPathName() + "': "
                  + (failure == EEXIST ? juce::String ("a file is in the way") : describeFileSystemError (failure));
            return false;
        }

        candidate = in.getNonexistentChildFile (".bf-staging", {}, false);
    }

    room.folder = candidate;
    room.handle = FolderHandle::open (candidate);
    room.mount = mountOf (room.handle.get());
    room.id = juce::Uuid().toString();

    // The mark is locked and written under another name and only then given its own, so that
    // no other render ever finds our mark without our lock on it. Where the disk has no locks,
    // the folder stays unmarked: no one may then take it for a leftover. A folder on another
    // disk names the one that keeps the list of moves, before anything is staged in it: a render
    // that finds it left behind knows that the move of its files is not its own to end.
    const auto pendingMark = juce::String (markName) + ".new";
    room.lockHandle = ::openat (room.handle.get(), pendingMark.toRawUTF8(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);

    if (room.lockHandle >= 0)
    {
        const auto text = primary != nullptr ? markText (room.id, primary->id, primary->folder.getFullPathName()) : markText (room.id, {}, {});
        const auto bytes = text.getNumBytesAsUTF8();
        const bool marked = tryToLock (room.lockHandle) && ::write (room.lockHandle, text.toRawUTF8(), bytes) == (ssize_t) bytes
                         && ::renameat (room.handle.get(), pendingMark.toRawUTF8(), room.handle.get(), markName) == 0;

        if (! marked)
        {
            ::close (std::exchange (room.lockHandle, -1));
            (void) ::unlinkat (room.handle.get(), pendingMark.toRawUTF8(), 0);
        }
    }

    // Only a disk that can move a file without replacing another can take a delivery: tried
    // once here, the way every move of the delivery will be made, before anything is written.
    const auto probe = juce::String ("probe");
    const auto moved = juce::String ("probe.moved");
    const int made = ::openat (room.handle.get(), probe.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    int failure = made < 0 ? errno : 0;

    if (made >= 0)
    {
        ::close (made);
        auto way = MoveWay::renameToAFreeName;
        failure = moveWithoutReplacing (room.handle.get(), probe.toRawUTF8(), room.handle.get(), moved.toRawUTF8(), &way);
        room.movesByReservation = way == MoveWay::overAReservation;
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

int CueStaging::findTarget (const juce::File& folder, juce::String& error)
{
    for (size_t i = 0; i < targets.size(); ++i)
        if (targets[i].folder.getFullPathName() == folder.getFullPathName() || targets[i].otherNames.contains (folder.getFullPathName()))
            return (int) i;

    if (getFolder (error) == juce::File())
        return -1;

    // Followed however its links lead, once: the files go there, whatever the links lead to later.
    Target target;
    target.folder = folder;
    (void) folder.createDirectory();
    target.handle = FolderHandle::open (folder);

    if (! target.handle.isOpen())
    {
        const auto failure = errno;
        error = "Could not open '" + folder.getFullPathName() + "': " + describeFileSystemError (failure);
        return -1;
    }

    const auto info = lookAtOpen (target.handle.get()).info;
    target.recorded.shown = folder.getFullPathName();
    target.recorded.path = resolveLinks (folder);
    target.recorded.device = (juce::uint64) info.st_dev;
    target.recorded.inode = (juce::uint64) info.st_ino;

    // Two folders below the output folder may lead to one (two links): it is one folder to
    // lock, to deliver into and to name in the list of moves.
    for (auto& other : targets)
    {
        if (other.recorded.device == target.recorded.device && other.recorded.inode == target.recorded.inode)
        {
            other.otherNames.add (folder.getFullPathName());
            return (int) (&other - targets.data());
        }
    }

    if (target.recorded.path.isEmpty() || target.recorded.path.length() >= maxFullPathLength)
    {
        error = "The folder '" + folder.getFullPathName() + "' leads to "
              + (target.recorded.path.isEmpty() ? juce::String ("a path that can't be read") : "'" + target.recorded.path + "', too long a path to write files in")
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

    // A folder a link leads out of the output folder to may be another render's output folder
    // too: it is locked as that one is, and what renders that never finished left in it goes.
    // So it does in a folder on another disk below the output folder, where only a render into
    // this output folder ever made a staging folder.
    const auto output = resolveLinks (outputFolder);
    const bool outside = target.recorded.path != output && ! target.recorded.path.startsWith (output + "/");

    if (outside || mount != rooms[0].mount)
    {
        auto lock = std::make_unique<OutputFolderLock>();

        if (! lock->take (juce::File (target.recorded.path), error))
            return -1;

        folderLocks.push_back (std::move (lock));
        auto leftovers = removeLeftovers (juce::File (target.recorded.path), cancelled);
        const bool stopped = leftovers.cancelled;
        const auto kept = leftovers.kept.joinIntoString ("\n");
        leftoversFound.push_back ({ target.folder, std::move (leftovers) });

        if (stopped || kept.isNotEmpty())
        {
            error = kept;
            return -1;
        }
    }

    if (target.room < 0)
    {
        Room room;
        const bool made = makeRoom (room, juce::File (target.recorded.path), &rooms[0], error);
        rooms.push_back (std::move (room));

        if (! made)
        {
            discard();
            return -1;
        }

        target.room = (int) rooms.size() - 1;
    }

    targets.push_back (std::move (target));
    return (int) targets.size() - 1;
}

bool CueStaging::prepare (const std::vector<juce::File>& targetFolders, juce::String& error, std::function<bool()> cancelCheck)
{
    cancelled = std::move (cancelCheck);

    for (const auto& folder : targetFolders)
        if (findTarget (folder, error) < 0)
            return false;

    return true;
}

juce::File CueStaging::getFolderFor (const juce::File& targetFolder, juce::String& error)
{
    const auto target = findTarget (targetFolder, error);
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

    const auto target = findTarget (finalFile.getParentDirectory(), error);

    if (target < 0)
        return {};

    const auto& room = rooms[(size_t) targets[(size_t) target].room];
    const auto staged = room.folder.getChildFile (juce::String ((int) files.size() + 1) + finalFile.getFileExtension());

    // Named as the user will look for it: the staged path is only a little longer.
    if (! isPathLengthAcceptable (staged) || targets[(size_t) target].recorded.path.length() + 1 + finalFile.getFileName().length() > maxFullPathLength)
    {
        error = "The generated path is too long: " + finalFile.getFullPathName();
        return {};
    }

    files.push_back ({ staged, finalFile, target });
    return staged;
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
            auto shown = r == 0 ? outputFolder.getFullPathName() : rooms[r].folder.getParentDirectory().getFullPathName();

            // A room on another disk is named by the folder it was made for, as the user knows it.
            for (const auto& target : targets)
                if (r > 0 && target.room == (int) r && target.recorded.path == rooms[r].folder.getParentDirectory().getFullPathName())
                    shown = target.folder.getFullPathName();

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

bool CueStaging::commit (juce::String& error)
{
    if (getFolder (error) == juce::File())
        return false;

    StagedMoves moves (outputFolder, rooms[0].folder);

    if (! moves.open (error))
        return false;

    for (size_t i = 1; i < rooms.size(); ++i)
    {
        RecordedFolder room;
        room.path = room.shown = rooms[i].folder.getFullPathName();
        const auto info = lookAtOpen (rooms[i].handle.get()).info;
        room.device = (juce::uint64) info.st_dev;
        room.inode = (juce::uint64) info.st_ino;
        (void) moves.addRoom (room, rooms[i].handle.duplicate());
    }

    for (size_t i = 0; i < rooms.size(); ++i)
        if (rooms[i].movesByReservation)
            moves.noteMovesByReservation ((int) i);

    for (const auto& target : targets)
        (void) moves.addFolder (target.recorded, target.handle.duplicate());

    std::vector<StagedMoves::Planned> planned;

    for (const auto& file : files)
        planned.push_back ({ targets[(size_t) file.target].room, file.staged.getFileName(), file.target, file.final.getFileName() });

    // What is in the way of a file is found before anything moves.
    if (! moves.plan (planned, error))
        return false;

    if (! moves.writeList (error))
    {
        error = "Could not move the files into place in '" + outputFolder.getFullPathName() + "': " + error;
        return false;
    }

    const auto made = moves.makeMoves (afterFileMoved, [this] (int move)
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
        const bool emptied = moves.emptyRooms (kept);
        releaseLocks();

        // What could not be removed is let go of, so that the next render, in this session
        // too, takes it up; the user learns why it is still there.
        if (emptied)
            moves.removeEmptiedStagingFolder();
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
    if (made.kind == StagedMoves::Outcome::Kind::blocked)
        return false;

    // Whatever was moved goes back; what can't stays with the list, for the next render.
    const auto undone = moves.undo();
    earlierFilesOutOfPlace = undone.kind == StagedMoves::Outcome::Kind::blocked || undone.kind == StagedMoves::Outcome::Kind::failed;

    // A move the undo could not make is made by the next render; one it refused to make (a file
    // in its way) waits for the user, as it would at the next render.
    const auto start = "No file of this cue was delivered, and its move into '" + outputFolder.getFullPathName() + "' could not be undone whole: ";

    if (undone.kind == StagedMoves::Outcome::Kind::failed)
        outOfPlaceMessage = start + undone.reason + ". The next render into that folder finishes or undoes the move before anything else, "
                                                    "so that the folder holds one whole delivery.";
    else if (undone.kind == StagedMoves::Outcome::Kind::blocked)
        outOfPlaceMessage = start + undone.reason + ". "
                          + (undone.inTheWay.isNotEmpty()
                                 ? "Move '" + undone.inTheWay + "' out of the way and render again: that render finishes or undoes the move first."
                                 : describeWaitingFiles (moves, rooms[0].folder).replaceSection (0, 1, "T"));

    return false;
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
    StagedMoves moves (outputFolder, rooms[0].folder);
    juce::String ignored;

    if (! rooms[0].handle.isOpen() || ! moves.open (ignored))
        return;

    for (size_t i = 1; i < rooms.size(); ++i)
        (void) moves.addRoom ({ rooms[i].folder.getFullPathName(), rooms[i].folder.getFullPathName(), 0, 0 }, rooms[i].handle.duplicate());

    if (moves.emptyRooms (ignored))
    {
        releaseLocks();
        moves.removeEmptiedStagingFolder();
    }
}

void CueStaging::releaseLocks()
{
    for (auto& room : rooms)
        if (room.lockHandle >= 0)
            ::close (std::exchange (room.lockHandle, -1));

    folderLocks.clear();
}

CueStaging::Leftovers CueStaging::removeLeftovers (const juce::File& outputFolder, const std::function<bool()>& cancelled)
{
    Leftovers leftovers;

    if (! outputFolder.isDirectory())
        return leftovers;

    std::vector<juce::File> hiddenFolders;

    for (const auto& entry : juce::RangedDirectoryIterator (outputFolder, false, ".*", juce::File::findDirectories, juce::File::FollowSymlinks::no))
        if (! entry.getFile().isSymbolicLink())
            hiddenFolders.push_back (entry.getFile());

    for (const auto& leftover : hiddenFolders)
    {
        // Opened without following a link, and worked in through that handle alone.
        StagedMoves moves (outputFolder, leftover);
        juce::String why;

        if (! moves.open (why))
            continue;

        if (isUnfinishedStagingFolder (leftover, moves.getStagingFolderHandle()))
        {
            (void) moves.removeStagingFolder (why);
            continue;
        }

        // Without waiting on anything that is not a file.
        const int handle = ::openat (moves.getStagingFolderHandle(), markName, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);

        if (handle < 0)
            continue;

        // Dealt with while we hold its lock: a render starting meanwhile picks another name.
        if (! holdsOurMark (handle) || ! tryToLock (handle))
        {
            ::close (handle);
            continue;
        }

        // A staging folder on another disk than the output folder it served is its owner's to
        // end: the owner's list of moves names it. It is left alone while that list is there, or
        // while a render holds the owner; without them, nothing of it was ever moved.
        const auto note = readMarkNote (handle);
        const bool isSecondary = note.primaryId.isNotEmpty();
        const auto renderedInto = isSecondary ? juce::File (note.primaryPath).getParentDirectory() : outputFolder;
        Primary primary;

        if (isSecondary)
        {
            findPrimary (note, primary);

            if (primary.mark >= 0 && (primary.running || primary.hasList))
            {
                if (! primary.running)
                    leftovers.notes.add ("The hidden folder '" + leftover.getFullPathName() + "' holds files of a render into '" + renderedInto.getFullPathName()
                                         + "' that stopped while it moved them into place; the next render into '" + renderedInto.getFullPathName()
                                         + "' brings that move to an end and removes the folder.");

                ::close (handle);
                continue;
            }
        }

        auto outcome = StagedMoves::Outcome();
        const auto list = isSecondary ? StagedMoves::ListRead::absent : moves.readList (why, cancelled);

        if (list == StagedMoves::ListRead::cancelled)
        {
            outcome.kind = StagedMoves::Outcome::Kind::cancelled;
        }
        else if (list == StagedMoves::ListRead::unreadable)
        {
            outcome.kind = StagedMoves::Outcome::Kind::blocked;
            outcome.reason = "its list of moves '" + leftover.getChildFile (StagedMoves::listName).getFullPathName() + "' can't be read: " + why;
        }
        else if (list == StagedMoves::ListRead::absent && ! moves.getSetAsideFolders().isEmpty())
        {
            // Set aside by a version that wrote down no moves: where each file goes back, and
            // whether what is there now replaced it, is known nowhere.
            outcome.kind = StagedMoves::Outcome::Kind::blocked;
            outcome.reason = isSecondary ? "it set earlier files aside in '" + leftover.getFullPathName() + "', and the folder '" + note.primaryPath
                                               + "' that kept the list of its moves is gone"
                                         : juce::String ("it set earlier files aside but left no list of its moves");
        }
        else if (list == StagedMoves::ListRead::read)
        {
            outcome = moves.finishOrUndo (cancelled);
        }

        switch (outcome.kind)
        {
            case StagedMoves::Outcome::Kind::finished: ++(outcome.movesMade > 0 ? leftovers.movesFinished : leftovers.movesFoundComplete); break;
            case StagedMoves::Outcome::Kind::undone:   ++leftovers.movesUndone; break;
            case StagedMoves::Outcome::Kind::notBegun: break;
            case StagedMoves::Outcome::Kind::cancelled: leftovers.cancelled = true; break;

            case StagedMoves::Outcome::Kind::blocked:
                leftovers.kept.add (describeKeptLeftover (renderedInto, moves, leftover, outcome.reason, outcome.inTheWay));
                break;

            case StagedMoves::Outcome::Kind::failed:
                leftovers.kept.add ("The cue was not delivered: a render into '" + renderedInto.getFullPathName()
                                    + "' stopped while it moved its files into place, and bringing its move to an end failed: "
                                    + outcome.reason + ". The list of its moves stays in '" + leftover.getFullPathName()
                                    + "'; the next render into the folder takes it up again.");
                break;
        }

        const bool ended = outcome.kind == StagedMoves::Outcome::Kind::finished || outcome.kind == StagedMoves::Outcome::Kind::undone
                        || outcome.kind == StagedMoves::Outcome::Kind::notBegun;

        if (ended && moves.emptyRooms (why))
        {
            ::close (handle);
            moves.removeEmptiedStagingFolder();
        }
        else
        {
            if (ended)
                leftovers.notes.add ("The hidden folder '" + leftover.getFullPathName() + "', left by a render that stopped, could not be removed: " + why
                                     + ". The delivery in '" + outputFolder.getFullPathName() + "' is whole; delete that folder yourself.");

            ::close (handle);
        }

        if (leftovers.cancelled)
            break;
    }

    return leftovers;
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

        if (::flock (handle, LOCK_EX | LOCK_NB) != 0)
        {
            const auto failure = errno;
            ::close (handle);
            handle = -1;

            if (failure == EWOULDBLOCK)
            {
                release();
                error = describeBusyFolder (folder);
                return false;
            }

            break;      // a disk without locks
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

void OutputFolderLock::release()
{
    if (handle >= 0)
        ::close (handle);

    handle = -1;

    if (heldPath.isNotEmpty())
    {
        const std::lock_guard<std::mutex> guard (heldFoldersLock);
        heldFolders.erase (heldPath);
    }

    heldPath = {};
}

} // namespace dunmoor
