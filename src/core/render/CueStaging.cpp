#include "CueStaging.h"

#include <algorithm>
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

#include "core/files/AtomicFileWriter.h"
#include "core/files/JsonText.h"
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

    /** The folder's earlier files are put aside here while the staged files are moved into place,
        each under its path relative to the output folder, so that what an interrupted move left
        here can still be put back. */
    constexpr const char* setAsideFolderName = "previous";

    /** The file at a relative path below the folder, joined literally (getChildFile would read a
        path starting with "~" as the home folder). */
    juce::File fileBelow (const juce::File& folder, const juce::String& relativePath)
    {
        return juce::File (folder.getFullPathName() + juce::File::getSeparatorString() + relativePath);
    }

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

    /** The moves a commit is about to make, written down before the first one: a JSON list of
        [staged file name, target path relative to the output folder]. */
    constexpr const char* journalName = "moves";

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

    /** One file's move into place: the staged file, its place, and where the earlier file at
        that place is set aside. */
    struct Move
    {
        juce::File staged, target, previous;
    };

    Move makeMove (const juce::File& folder, const juce::File& outputFolder, const juce::String& stagedName, const juce::String& relativeTarget)
    {
        return { folder.getChildFile (stagedName), fileBelow (outputFolder, relativeTarget),
                 fileBelow (folder.getChildFile (setAsideFolderName), relativeTarget) };
    }

    bool writeJournal (const juce::File& folder, const std::vector<Move>& moves, const juce::File& outputFolder, juce::String& error)
    {
        juce::Array<juce::var> list;

        for (const auto& move : moves)
            list.add (juce::Array<juce::var> { move.staged.getFileName(), move.target.getRelativePathFrom (outputFolder) });

        return writeTextFileAtomically (folder.getChildFile (journalName), juce::JSON::toString (list, true), error);
    }

    /** The moves written down in a leftover folder; false when there are none or they can't be
        read whole (a commit never began, as it writes them before it moves anything). Only
        plain names below the output folder are taken. */
    bool readJournal (const juce::File& folder, const juce::File& outputFolder, std::vector<Move>& moves)
    {
        const auto journal = folder.getChildFile (journalName);

        if (! journal.existsAsFile() || journal.isSymbolicLink() || journal.getSize() > 16 * 1024 * 1024)
            return false;

        // A damaged journal goes through the same guards as any stored document (bytes that are
        // not UTF-8, brackets deep enough to exhaust the parser's stack).
        juce::var parsed;

        if (parseJsonDocument (journal.loadFileAsString(), parsed).failed() || ! parsed.isArray())
            return false;

        for (const auto& entry : *parsed.getArray())
        {
            if (! entry.isArray() || entry.size() != 2 || ! entry[0].isString() || ! entry[1].isString())
                return false;

            const auto stagedName = entry[0].toString();
            const auto relative = entry[1].toString();
            const auto parts = juce::StringArray::fromTokens (relative, juce::File::getSeparatorString(), {});

            if (! juce::File::isAbsolutePath (relative) && stagedName.isNotEmpty() && ! stagedName.containsAnyOf ("/\\")
                && stagedName != "." && stagedName != ".." && ! parts.contains ("..") && ! parts.contains (".") && ! parts.contains ({}))
                moves.push_back (makeMove (folder, outputFolder, stagedName, relative));
            else
                return false;
        }

        return true;
    }

    bool isThere (const juce::File& file)
    {
        return file.exists() || file.isSymbolicLink();
    }

    /** Moves the staged files of moves[from..] into place, each earlier file set aside first;
        the count of moves that are complete (from + those done here). */
    size_t makeMoves (const std::vector<Move>& moves, size_t from, const CueStaging::MoveObserver& afterFileMoved)
    {
        for (auto i = from; i < moves.size(); ++i)
        {
            const auto& move = moves[i];

            if (isThere (move.target))
            {
                // What is already set aside for this place is never replaced.
                if (isThere (move.previous) || move.previous.getParentDirectory().createDirectory().failed()
                    || ! move.target.moveFileTo (move.previous))
                    return i;
            }

            if (! move.staged.moveFileTo (move.target))
                return i;

            if (afterFileMoved != nullptr)
                afterFileMoved ((int) i + 1);
        }

        return moves.size();
    }

    /** Takes back the first `done` moves, latest first, and puts back the earlier file that
        moves[done] may already have set aside: each new file goes back to the staging folder,
        each earlier one to its place. */
    void undoMoves (const std::vector<Move>& moves, size_t done)
    {
        for (auto i = done + 1; i-- > 0;)
        {
            if (i >= moves.size())
                continue;

            const auto& move = moves[i];

            if (i < done && ! isThere (move.staged) && isThere (move.target))
                (void) move.target.moveFileTo (move.staged);

            if (isThere (move.previous) && ! isThere (move.target))
                (void) move.previous.moveFileTo (move.target);
        }
    }

    /** True when no earlier file waits in the folder's set-aside folder. */
    bool holdsNoSetAsideFile (const juce::File& folder)
    {
        const auto setAside = folder.getChildFile (setAsideFolderName);

        if (! setAside.isDirectory() || setAside.isSymbolicLink())
            return ! isThere (setAside);

        for (const auto& entry : juce::RangedDirectoryIterator (setAside, true, "*", juce::File::findFilesAndDirectories, juce::File::FollowSymlinks::no))
            if (! entry.isDirectory() || entry.getFile().isSymbolicLink())
                return false;

        return true;
    }

    /** Removes a staging folder whose earlier files are all in place again or replaced: the
        set-aside folder first, then the list of moves, so that a removal cut short leaves no
        set-aside file without the list that says where it goes. */
    void removeStagingFolder (const juce::File& folder)
    {
        (void) folder.getChildFile (setAsideFolderName).deleteRecursively (false);
        (void) folder.getChildFile (journalName).deleteFile();
        (void) folder.deleteRecursively (false);
    }

    /** Puts back every file that a render of an earlier version had set aside, where nothing
        has replaced it since (it wrote down no moves). */
    void putBackSetAsideFiles (const juce::File& setAside, const juce::File& outputFolder)
    {
        if (! setAside.isDirectory() || setAside.isSymbolicLink())
            return;

        for (const auto& entry : juce::RangedDirectoryIterator (setAside, true, "*", juce::File::findFiles, juce::File::FollowSymlinks::no))
        {
            const auto earlier = entry.getFile();
            const auto target = fileBelow (outputFolder, earlier.getRelativePathFrom (setAside));

            if (isThere (target) || ! target.isAChildOf (outputFolder))
            {
                // Its replacement is in place.
                (void) earlier.deleteFile();
                continue;
            }

            (void) target.getParentDirectory().createDirectory();
            (void) earlier.moveFileTo (target);
        }
    }

   #if BF_STAGING_LOCKS
    /** A folder a render was killed in while making it: of our staging name, and empty or
        holding only our mark under its unfinished name, with no more than our mark's text in
        it, and no lock on it. */
    bool isUnfinishedStagingFolder (const juce::File& folder)
    {
        if (! hasStagingName (folder))
            return false;

        juce::Array<juce::File> entries;

        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories, juce::File::FollowSymlinks::no))
            entries.add (entry.getFile());

        if (entries.isEmpty())
            return true;

        if (entries.size() != 1 || entries[0].getFileName() != juce::String (CueStaging::markName) + ".new")
            return false;

        const int handle = ::open (entries[0].getFullPathName().toRawUTF8(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);

        if (handle < 0)
            return false;

        struct stat info {};
        const auto text = markText();
        const auto length = (size_t) text.getNumBytesAsUTF8();
        bool ours = ::fstat (handle, &info) == 0 && S_ISREG (info.st_mode) && (size_t) info.st_size <= length;

        if (ours && info.st_size > 0)
        {
            juce::HeapBlock<char> start ((size_t) info.st_size);
            ours = ::pread (handle, start.get(), (size_t) info.st_size, 0) == (ssize_t) info.st_size
                && std::memcmp (start.get(), text.toRawUTF8(), (size_t) info.st_size) == 0;
        }

        ours = ours && tryToLock (handle);
        ::close (handle);
        return ours;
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
    // A folder where a file goes can't be replaced: found before anything moves.
    for (const auto& [staged, target] : files)
    {
        if (target.isDirectory())
        {
            error = target.getFileName() + ": Could not replace '" + target.getFullPathName() + "': a folder is in the way.";
            return false;
        }
    }

    std::vector<Move> moves;

    for (const auto& [staged, target] : files)
        moves.push_back (makeMove (folder, outputFolder, staged.getFileName(), target.getRelativePathFrom (outputFolder)));

    if (! writeJournal (folder, moves, outputFolder, error))
    {
        error = "Could not move the files into place in '" + outputFolder.getFullPathName() + "': " + error;
        return false;
    }

    const auto done = makeMoves (moves, 0, afterFileMoved);

    if (done < moves.size())
    {
        const auto& failed = moves[done];
        error = failed.target.getFileName() + ": " + (isThere (failed.staged) && isThere (failed.target) && ! isThere (failed.previous)
                                                          ? "Could not replace '" + failed.target.getFullPathName() + "'."
                                                          : "Could not move the file into place at '" + failed.target.getFullPathName() + "'.");
        undoMoves (moves, done);
        earlierFilesOutOfPlace = ! holdsNoSetAsideFile (folder);
        return false;
    }

    files.clear();
    removeStagingFolder (folder);
    folder = juce::File();
    releaseLock();
    return true;
}

void CueStaging::discard()
{
    files.clear();

    // Removed while the lock is still held, so that no one else starts on it meanwhile. An
    // earlier file that could not be put back stays with the list of moves, for the next render.
    if (folder != juce::File() && folder.isDirectory() && ! folder.isSymbolicLink() && holdsNoSetAsideFile (folder))
        removeStagingFolder (folder);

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
        if (isUnfinishedStagingFolder (leftover))
        {
            (void) leftover.deleteRecursively (false);
            continue;
        }

        // Opened without following a link, and without waiting on anything that is not a file.
        const auto mark = leftover.getChildFile (markName);
        const int handle = ::open (mark.getFullPathName().toRawUTF8(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);

        if (handle < 0)
            continue;

        // Removed while we hold its lock: a render starting meanwhile picks another name.
        if (holdsOurMark (handle) && tryToLock (handle))
        {
            std::vector<Move> moves;

            if (readJournal (leftover, outputFolder, moves))
            {
                // The moves are made in order: those before the first staged file still there
                // are complete. A move under way is finished when every staged file it had
                // still to move is there, and undone otherwise.
                size_t done = 0;

                while (done < moves.size() && ! isThere (moves[done].staged))
                    ++done;

                const bool begun = done > 0 || (! moves.empty() && isThere (moves.front().previous));
                const bool finishable = std::all_of (moves.begin() + (std::ptrdiff_t) done, moves.end(),
                                                     [] (const Move& move) { return move.staged.existsAsFile(); });

                if (begun && finishable)
                    done = makeMoves (moves, done, {});

                if (done < moves.size())
                    undoMoves (moves, done);

                if (begun && done == moves.size())
                    ++leftovers.movesFinished;
                else if (begun)
                    ++leftovers.movesUndone;

                // Every earlier file set aside has its replacement in place.
                if (done == moves.size())
                {
                    removeStagingFolder (leftover);
                    ::close (handle);
                    continue;
                }
            }
            else
            {
                putBackSetAsideFiles (leftover.getChildFile (setAsideFolderName), outputFolder);
            }

            if (holdsNoSetAsideFile (leftover))
                removeStagingFolder (leftover);
            else
                ++leftovers.keptForLater;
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
