#include "CueStaging.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <system_error>

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
 #define BF_STAGING_LOCKS 1
 #include <fcntl.h>
 #include <sys/file.h>
 #include <sys/stat.h>
 #include <unistd.h>
#else
 #define BF_STAGING_LOCKS 0
#endif

#include "StagedMoves.h"
#include "core/files/PathRules.h"

namespace dunmoor
{

const char* const CueStaging::markName = ".brackenfold-staging";

namespace
{
    // The first line tells our mark from a file that only has its name; the rest is for a person
    // who finds the folder.
    constexpr const char* markFirstLine = "Brackenfold staging folder\n";
    constexpr const char* markExplanation = "The files of a cue wait here until the whole cue is written, and are then moved into place.\n"
                                            "A folder like this one that no running render holds is removed by the next render into the folder above it.\n";

   #if BF_STAGING_LOCKS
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
   #endif

    /** A staging folder's name: ours and a number the next free name may add. */
    bool hasStagingName (const juce::File& folder)
    {
        const auto name = folder.getFileName();
        return name.startsWith (".bf-staging") && name.substring (11).containsOnly ("0123456789");
    }

    juce::String markText()
    {
        return juce::String (markFirstLine) + markExplanation;
    }

   #if BF_STAGING_LOCKS
    /** A folder a render was killed in while making it: of our staging name, and empty or
        holding only our mark under its unfinished name, with no more than our mark's text in
        it, and no lock on it. */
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

        const auto text = markText();
        juce::MemoryBlock start;
        bool ours = readSmallFile (mark, (size_t) text.getNumBytesAsUTF8(), start) == SmallFileRead::read
                 && (start.isEmpty() || std::memcmp (start.getData(), text.toRawUTF8(), start.getSize()) == 0);

        ours = ours && tryToLock (mark);
        ::close (mark);
        return ours;
    }
   #endif

    /** Where the files of a move that stopped wait, and what the user does about them. */
    juce::String describeWaitingFiles (const juce::File& staging)
    {
        return "the earlier files it had set aside wait in '" + staging.getChildFile (StagedMoves::setAsideName).getFullPathName()
             + "', the new ones it had still to move in '" + staging.getFullPathName() + "'. Put the files you want to keep in place, delete '"
             + staging.getFullPathName() + "' and render again.";
    }

   #if BF_STAGING_LOCKS
    /** What the user is told about a leftover folder kept as it is. */
    juce::String describeKeptLeftover (const juce::File& outputFolder, const juce::File& leftover, const juce::String& reason, const juce::String& inTheWay)
    {
        auto text = "The cue was not delivered: a render into '" + outputFolder.getFullPathName()
                  + "' stopped while it moved its files into place, and its move can't be finished or undone safely: " + reason + ". ";

        if (inTheWay.isNotEmpty())
            return text + "Nothing was changed; move '" + inTheWay + "' out of the way and render again.";

        return text + "Nothing was changed: " + describeWaitingFiles (leftover);
    }
   #endif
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

juce::File CueStaging::getFolder (juce::String& error)
{
    if (folder != juce::File())
        return folder;

    // Short, so that a staged path is hardly longer than the delivered one.
    auto candidate = outputFolder.getNonexistentChildFile (".bf-staging", {}, false);
    const auto made = outputFolder.createDirectory();

    if (made.failed() || ! outputFolder.isDirectory())
    {
        error = "Could not create '" + outputFolder.getFullPathName() + "': "
              + (made.failed() ? made.getErrorMessage() : juce::String ("a file is in the way"));
        return {};
    }

   #if ! BF_STAGING_LOCKS
    const auto result = candidate.createDirectory();

    if (result.failed() || ! candidate.isDirectory())
    {
        error = "Could not write into '" + outputFolder.getFullPathName() + "': "
              + (result.failed() ? result.getErrorMessage() : juce::String ("a file is in the way"));
        return {};
    }
   #else
    // Made only where nothing is yet: two renders choosing the same name at the same moment
    // never share a folder; the one that comes second takes the next name.
    for (int attempt = 0; ::mkdir (candidate.getFullPathName().toRawUTF8(), 0777) != 0; ++attempt)
    {
        const auto failure = errno;

        if (failure != EEXIST || attempt >= 100)
        {
            error = "Could not write into '" + outputFolder.getFullPathName() + "': "
                  + (failure == EEXIST ? juce::String ("a file is in the way") : juce::String (std::generic_category().message (failure)));
            return {};
        }

        candidate = outputFolder.getNonexistentChildFile (".bf-staging", {}, false);
    }

    // The mark is written and locked under another name and only then given its own, so that
    // no other render ever finds our mark without our lock on it. Where the disk has no locks,
    // the folder stays unmarked: no one may then take it for a leftover.
    const auto pendingMark = candidate.getChildFile (juce::String (markName) + ".new");
    lockHandle = ::open (pendingMark.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);

    if (lockHandle >= 0)
    {
        const auto text = markText();
        const auto bytes = text.getNumBytesAsUTF8();
        const bool marked = ::write (lockHandle, text.toRawUTF8(), bytes) == (ssize_t) bytes && tryToLock (lockHandle)
                         && ::rename (pendingMark.getFullPathName().toRawUTF8(), candidate.getChildFile (markName).getFullPathName().toRawUTF8()) == 0;

        if (! marked)
        {
            ::unlink (pendingMark.getFullPathName().toRawUTF8());
            releaseLock();
        }
    }
   #endif

    folder = candidate;
    return folder;
}

juce::File CueStaging::stage (const juce::File& finalFile, juce::String& error)
{
    // Set aside under its path below the output folder when it replaces a file (see commit).
    if (! finalFile.isAChildOf (outputFolder))
    {
        error = "Refusing to write outside the export folder: " + finalFile.getFullPathName();
        return {};
    }

    const auto staging = getFolder (error);

    if (staging == juce::File())
        return {};

    const auto staged = staging.getChildFile (juce::String ((int) files.size() + 1) + finalFile.getFileExtension());

    // Named as the user will look for it: the staged path is only a little longer.
    if (! isPathLengthAcceptable (staged))
    {
        error = "The generated path is too long: " + finalFile.getFullPathName();
        return {};
    }

    files.emplace_back (staged, finalFile);
    return staged;
}

juce::String CueStaging::nameAsDelivered (const juce::String& text) const
{
    if (folder == juce::File())
        return text;

    const auto inside = folder.getFullPathName() + juce::File::getSeparatorString();
    juce::String named;
    auto rest = text;

    for (int at = rest.indexOf (inside); at >= 0; at = rest.indexOf (inside))
    {
        // Our own short name after the folder ends at a quote, a bracket, a space or the
        // sentence's punctuation; the folder's path itself may hold any of those.
        auto end = at + inside.length();

        while (end < rest.length() && ! juce::String ("'\")").containsChar (rest[end])
               && ! juce::CharacterFunctions::isWhitespace (rest[end]))
            ++end;

        while (end > at + inside.length() && juce::String (".,;:").containsChar (rest[end - 1]))
            --end;

        const juce::File inFolder (rest.substring (at, end));
        auto shown = outputFolder.getFullPathName();

        for (const auto& [staged, target] : files)
            if (staged == inFolder)
                shown = target.getFullPathName();

        named << rest.substring (0, at) << shown;
        rest = rest.substring (end);
    }

    return named + rest;
}

juce::String CueStaging::nameShortNamesAsDelivered (const juce::String& text) const
{
    auto named = nameAsDelivered (text);

    for (const auto& [staged, target] : files)
        named = named.replace ("'" + staged.getFileName() + "'", "'" + target.getFileName() + "'");

    return named;
}

bool CueStaging::replacesEarlierFiles() const
{
    for (const auto& [staged, target] : files)
        if (target.existsAsFile())
            return true;

    return false;
}

bool CueStaging::commit (juce::String& error)
{
    StagedMoves moves (outputFolder, folder);
    std::vector<std::pair<juce::String, juce::String>> planned;

    for (const auto& [staged, target] : files)
        planned.emplace_back (staged.getFileName(), target.getRelativePathFrom (outputFolder));

    // What is in the way of a file is found before anything moves.
    if (! moves.open (error) || ! moves.plan (planned, error))
        return false;

    if (! moves.writeList (error))
    {
        error = "Could not move the files into place in '" + outputFolder.getFullPathName() + "': " + error;
        return false;
    }

    const auto made = moves.makeMoves (afterFileMoved);

    if (made.kind == StagedMoves::Outcome::Kind::finished)
    {
        files.clear();
        moves.removeStagingFolder();
        folder = juce::File();
        releaseLock();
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
                                 : describeWaitingFiles (folder).replaceSection (0, 1, "T"));

    return false;
}

void CueStaging::discard()
{
    files.clear();

    // Removed while the lock is still held, so that no one else starts on it meanwhile. An
    // earlier file that could not be put back stays with the list of moves, for the next render.
    if (folder != juce::File() && ! earlierFilesOutOfPlace)
    {
        StagedMoves moves (outputFolder, folder);
        juce::String ignored;

        if (moves.open (ignored))
            moves.removeStagingFolder();
    }

    folder = juce::File();
    releaseLock();
}

void CueStaging::releaseLock()
{
   #if BF_STAGING_LOCKS
    if (lockHandle >= 0)
        ::close (lockHandle);
   #endif

    lockHandle = -1;
}

CueStaging::Leftovers CueStaging::removeLeftovers (const juce::File& outputFolder)
{
    Leftovers leftovers;

   #if ! BF_STAGING_LOCKS
    juce::ignoreUnused (outputFolder);
   #else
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
            moves.removeStagingFolder();
            continue;
        }

        // Without waiting on anything that is not a file.
        const int handle = ::openat (moves.getStagingFolderHandle(), markName, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);

        if (handle < 0)
            continue;

        // Dealt with while we hold its lock: a render starting meanwhile picks another name.
        if (holdsOurMark (handle) && tryToLock (handle))
        {
            auto outcome = StagedMoves::Outcome();
            const auto list = moves.readList (why);

            if (list == StagedMoves::ListRead::unreadable)
            {
                outcome.kind = StagedMoves::Outcome::Kind::blocked;
                outcome.reason = "its list of moves '" + leftover.getChildFile (StagedMoves::listName).getFullPathName() + "' can't be read: " + why;
            }
            else if (list == StagedMoves::ListRead::absent && moves.hasSetAsideFolder())
            {
                // Set aside by a version that wrote down no moves: where each file goes back, and
                // whether what is there now replaced it, is known nowhere.
                outcome.kind = StagedMoves::Outcome::Kind::blocked;
                outcome.reason = "it set earlier files aside but left no list of its moves";
            }
            else if (list == StagedMoves::ListRead::read)
            {
                outcome = moves.finishOrUndo();
            }

            switch (outcome.kind)
            {
                case StagedMoves::Outcome::Kind::finished: ++leftovers.movesFinished; break;
                case StagedMoves::Outcome::Kind::undone:   ++leftovers.movesUndone; break;
                case StagedMoves::Outcome::Kind::notBegun: break;

                case StagedMoves::Outcome::Kind::blocked:
                    leftovers.kept.add (describeKeptLeftover (outputFolder, leftover, outcome.reason, outcome.inTheWay));
                    break;

                case StagedMoves::Outcome::Kind::failed:
                    leftovers.kept.add ("The cue was not delivered: a render into '" + outputFolder.getFullPathName()
                                        + "' stopped while it moved its files into place, and bringing its move to an end failed: "
                                        + outcome.reason + ". The list of its moves stays in '" + leftover.getFullPathName()
                                        + "'; the next render into the folder takes it up again.");
                    break;
            }

            if (outcome.kind != StagedMoves::Outcome::Kind::blocked && outcome.kind != StagedMoves::Outcome::Kind::failed)
                moves.removeStagingFolder();
        }

        ::close (handle);
    }
   #endif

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

    const auto made = folder.createDirectory();

    if (made.failed() || ! folder.isDirectory())
    {
        error = "Could not create '" + folder.getFullPathName() + "': "
              + (made.failed() ? made.getErrorMessage() : juce::String ("a file is in the way"));
        return false;
    }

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

   #if BF_STAGING_LOCKS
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
   #endif

    return true;
}

void OutputFolderLock::release()
{
   #if BF_STAGING_LOCKS
    if (handle >= 0)
        ::close (handle);
   #endif

    handle = -1;

    if (heldPath.isNotEmpty())
    {
        const std::lock_guard<std::mutex> guard (heldFoldersLock);
        heldFolders.erase (heldPath);
    }

    heldPath = {};
}

} // namespace dunmoor
