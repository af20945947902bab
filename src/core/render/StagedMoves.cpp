#include "StagedMoves.h"

#include <cerrno>
#include <cstdio>
#include <set>
#include <string>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/files/FolderListing.h"
#include "core/files/JsonText.h"

namespace dunmoor
{

const char* const StagedMoves::listName = "moves";
const char* const StagedMoves::setAsideName = "previous";

namespace
{
    /** A cue writes at most a few hundred files; the list of their moves takes a few hundred
        kilobytes at the most. */
    constexpr size_t maxListBytes = 16 * 1024 * 1024;

    constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

    /** What is at a name in a folder, a link not followed. */
    struct Seen
    {
        enum class Kind
        {
            nothing,
            file,
            folder,
            link,
            other       // anything else, or a place that can't be looked at
        };

        Kind kind = Kind::nothing;
        struct stat info {};
    };

    /** A name in a folder that isn't there (or whose folder is missing) holds nothing. */
    Seen look (int folder, const char* name)
    {
        Seen seen;

        if (folder < 0)
            return seen;

        if (::fstatat (folder, name, &seen.info, AT_SYMLINK_NOFOLLOW) != 0)
        {
            seen.kind = errno == ENOENT ? Seen::Kind::nothing : Seen::Kind::other;
            return seen;
        }

        seen.kind = S_ISREG (seen.info.st_mode)   ? Seen::Kind::file
                  : S_ISDIR (seen.info.st_mode) ? Seen::Kind::folder
                  : S_ISLNK (seen.info.st_mode) ? Seen::Kind::link
                                                : Seen::Kind::other;
        return seen;
    }

    RecordedState recordOf (const Seen& seen)
    {
        RecordedState state;
        state.kind = RecordedState::Kind::file;
        state.size = (juce::int64) seen.info.st_size;
        state.seconds = (juce::int64) seen.info.st_mtim.tv_sec;
        state.nanoseconds = (juce::int64) seen.info.st_mtim.tv_nsec;
        return state;
    }

    /** True when what is there is what was recorded (a known state). */
    bool matches (const Seen& seen, const RecordedState& state)
    {
        if (state.kind == RecordedState::Kind::nothing)
            return seen.kind == Seen::Kind::nothing;

        const auto there = recordOf (seen);
        return state.kind == RecordedState::Kind::file && seen.kind == Seen::Kind::file && there.size == state.size
            && there.seconds == state.seconds && there.nanoseconds == state.nanoseconds;
    }

    bool isSameFile (const Seen& a, const Seen& b)
    {
        return a.kind == Seen::Kind::file && b.kind == Seen::Kind::file && a.info.st_dev == b.info.st_dev && a.info.st_ino == b.info.st_ino;
    }

    /** A folder some levels below another, opened part by part without following a link, or
        where that stopped. */
    struct Reached
    {
        enum class Stop
        {
            none,
            missing,
            link,
            notAFolder,
            failed
        };

        FolderHandle folder;
        Stop stop = Stop::none;
        int depth = 0;  // the parts passed before the one it stopped at
    };

    /** The folder of the first count parts below root; missing folders are made when create is
        set. */
    Reached reach (int root, const juce::StringArray& parts, int count, bool create)
    {
        Reached reached;
        reached.folder = FolderHandle (::fcntl (root, F_DUPFD_CLOEXEC, 0));

        for (int i = 0; i < count && reached.folder.isOpen(); ++i)
        {
            const auto name = parts[i].toStdString();
            auto next = ::openat (reached.folder.get(), name.c_str(), folderFlags);

            if (next < 0 && errno == ENOENT && create && (::mkdirat (reached.folder.get(), name.c_str(), 0777) == 0 || errno == EEXIST))
                next = ::openat (reached.folder.get(), name.c_str(), folderFlags);

            if (next < 0)
            {
                const auto kind = look (reached.folder.get(), name.c_str()).kind;
                reached.stop = kind == Seen::Kind::nothing ? Reached::Stop::missing
                             : kind == Seen::Kind::link  ? Reached::Stop::link
                             : kind == Seen::Kind::folder ? Reached::Stop::failed
                                                          : Reached::Stop::notAFolder;
                reached.depth = i;
                reached.folder = {};
                return reached;
            }

            reached.folder = FolderHandle (next);
        }

        if (! reached.folder.isOpen() && reached.stop == Reached::Stop::none)
            reached.stop = Reached::Stop::failed;

        return reached;
    }

    juce::String describeErrno (int failure)
    {
        return std::generic_category().message (failure);
    }

    /** Completes a move by link and unlink that was cut short: the target is a second name of
        the source. */
    int completeIfSecondName (int fromFolder, const char* from, int toFolder, const char* to)
    {
        if (isSameFile (look (fromFolder, from), look (toFolder, to)))
            return ::unlinkat (fromFolder, from, 0) == 0 ? 0 : errno;

        return EEXIST;
    }

    /** Renames without ever replacing what is at the target: 0, or the reason as an errno. */
    int moveWithoutReplacing (int fromFolder, const char* from, int toFolder, const char* to)
    {
        int failure = 0;

       #if defined(__linux__) && defined(RENAME_NOREPLACE)
        if (::renameat2 (fromFolder, from, toFolder, to, RENAME_NOREPLACE) == 0)
            return 0;

        failure = errno;

        if (failure == EEXIST)
            return completeIfSecondName (fromFolder, from, toFolder, to);

        if (failure != EINVAL && failure != ENOSYS && failure != EOPNOTSUPP)
            return failure;
       #endif

        // A file system that can't rename this way: a second name, then the first taken away.
        if (::linkat (fromFolder, from, toFolder, to, 0) == 0)
            return ::unlinkat (fromFolder, from, 0) == 0 ? 0 : errno;

        failure = errno;

        if (failure == EEXIST)
            return completeIfSecondName (fromFolder, from, toFolder, to);

        if (failure != EPERM && failure != EOPNOTSUPP && failure != ENOSYS)
            return failure;

        // Nor with links (FAT): the target is looked at just before; the output folder's lock
        // keeps our own renders away meanwhile.
        if (look (toFolder, to).kind != Seen::Kind::nothing)
            return EEXIST;

        return ::renameat (fromFolder, from, toFolder, to) == 0 ? 0 : errno;
    }

    /** Removes what is at the name in the folder, a folder with all in it, never following a link. */
    void removeEntry (int folder, const char* name, int depth = 0)
    {
        if (::unlinkat (folder, name, 0) == 0 || (errno != EISDIR && errno != EPERM) || depth > 64)
            return;

        FolderHandle inside (::openat (folder, name, folderFlags));

        if (! inside.isOpen())
            return;

        std::vector<std::string> names;
        const int copy = ::fcntl (inside.get(), F_DUPFD_CLOEXEC, 0);

        if (auto* listing = copy >= 0 ? ::fdopendir (copy) : nullptr)
        {
            while (const auto* entry = ::readdir (listing))
                if (std::string (entry->d_name) != "." && std::string (entry->d_name) != "..")
                    names.emplace_back (entry->d_name);

            ::closedir (listing);
        }
        else if (copy >= 0)
        {
            ::close (copy);
        }

        for (const auto& entry : names)
            removeEntry (inside.get(), entry.c_str(), depth + 1);

        (void) ::unlinkat (folder, name, AT_REMOVEDIR);
    }

    /** Names a staging folder gives its files: a number and the delivered file's extension. */
    bool isStagedName (const juce::String& name)
    {
        const auto number = name.upToFirstOccurrenceOf (".", false, false);
        const auto extension = name.fromFirstOccurrenceOf (".", false, false);
        const bool hasExtension = name.containsChar ('.');

        return number.isNotEmpty() && number.length() <= 9 && number.containsOnly ("0123456789")
            && (! hasExtension || (extension.isNotEmpty() && extension.length() <= 16 && extension.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")));
    }

    /** The parts of a path below the output folder: none empty, none "." or "..", so no
        leading "/" either. A part may start with "~": it is a name like any other. */
    bool splitRelativePath (const juce::String& path, juce::StringArray& parts)
    {
        parts.clear();

        if (path.isEmpty() || path.getNumBytesAsUTF8() > 4096)
            return false;

        for (auto rest = path;;)
        {
            const auto slash = rest.indexOfChar ('/');
            const auto part = slash < 0 ? rest : rest.substring (0, slash);

            if (part.isEmpty() || part == "." || part == "..")
                return false;

            parts.add (part);

            if (slash < 0)
                return true;

            rest = rest.substring (slash + 1);
        }
    }

    /** The path of the first count parts below the folder, as a text to show. */
    juce::String pathBelow (const juce::File& folder, const juce::StringArray& parts, int count)
    {
        return folder.getFullPathName() + "/" + juce::StringArray (parts.strings.begin(), count).joinIntoString ("/");
    }

    /** Puts a folder's entries on the disk: false only when the disk failed to take them (a file
        system that can't sync a folder, or keeps none, has nothing to wait for). */
    bool syncFolder (int folder)
    {
        if (folder < 0 || ::fsync (folder) == 0)
            return true;

        return errno == EINVAL || errno == EROFS || errno == ENOTSUP || errno == EOPNOTSUPP || errno == EBADF;
    }

    bool isDigits (const juce::String& text, int maxLength)
    {
        return text.isNotEmpty() && text.length() <= maxLength && text.containsOnly ("0123456789");
    }
} // namespace

//==============================================================================
FolderHandle::~FolderHandle()
{
    if (fd >= 0)
        ::close (fd);
}

FolderHandle::FolderHandle (FolderHandle&& other) noexcept
    : fd (std::exchange (other.fd, -1))
{
}

FolderHandle& FolderHandle::operator= (FolderHandle&& other) noexcept
{
    if (this != &other)
    {
        if (fd >= 0)
            ::close (fd);

        fd = std::exchange (other.fd, -1);
    }

    return *this;
}

//==============================================================================
SmallFileRead readSmallFile (int handle, size_t limit, juce::MemoryBlock& bytes)
{
    bytes.reset();
    struct stat info {};

    if (::fstat (handle, &info) != 0)
        return SmallFileRead::failed;

    if (! S_ISREG (info.st_mode))
        return SmallFileRead::notAFile;

    char chunk[65536];
    size_t total = 0;

    for (;;)
    {
        const auto got = ::pread (handle, chunk, sizeof (chunk), (off_t) total);

        if (got < 0 && errno == EINTR)
            continue;

        if (got < 0)
            return SmallFileRead::failed;

        if (got == 0)
            return SmallFileRead::read;

        if (total + (size_t) got > limit)
            return SmallFileRead::tooLarge;

        bytes.append (chunk, (size_t) got);
        total += (size_t) got;
    }
}

SmallFileRead readSmallFile (int folder, const char* name, size_t limit, juce::MemoryBlock& bytes)
{
    bytes.reset();
    const int handle = ::openat (folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);

    if (handle < 0)
        return errno == ENOENT ? SmallFileRead::missing
             : errno == ELOOP || errno == ENXIO ? SmallFileRead::notAFile
                                                : SmallFileRead::failed;

    const auto result = readSmallFile (handle, limit, bytes);
    ::close (handle);
    return result;
}

//==============================================================================
juce::String RecordedState::toText() const
{
    if (kind == Kind::nothing)
        return "nothing";

    return "file " + juce::String (size) + " " + juce::String (seconds) + "." + juce::String (nanoseconds).paddedLeft ('0', 9);
}

bool RecordedState::fromText (const juce::String& text, RecordedState& state)
{
    state = {};

    if (text == "nothing")
    {
        state.kind = Kind::nothing;
        return true;
    }

    const auto parts = juce::StringArray::fromTokens (text, " ", {});

    if (parts.size() != 3 || parts[0] != "file")
        return false;

    const auto seconds = parts[2].upToFirstOccurrenceOf (".", false, false);
    const auto nanoseconds = parts[2].fromFirstOccurrenceOf (".", false, false);
    const auto unsignedSeconds = seconds.startsWithChar ('-') ? seconds.substring (1) : seconds;

    if (! isDigits (parts[1], 18) || ! isDigits (unsignedSeconds, 18) || nanoseconds.length() != 9 || ! isDigits (nanoseconds, 9))
        return false;

    state.kind = Kind::file;
    state.size = parts[1].getLargeIntValue();
    state.seconds = seconds.getLargeIntValue();
    state.nanoseconds = nanoseconds.getLargeIntValue();
    return true;
}

//==============================================================================
StagedMoves::StagedMoves (const juce::File& outputFolderToUse, const juce::File& stagingFolderToUse)
    : outputFolder (outputFolderToUse)
    , stagingFolder (stagingFolderToUse)
{
}

bool StagedMoves::open (juce::String& error)
{
    // The output folder is the user's choice, reached however its path leads; nothing below it
    // is reached through a link.
    if (stagingFolder.getParentDirectory() != outputFolder)
    {
        error = "'" + stagingFolder.getFullPathName() + "' is not in '" + outputFolder.getFullPathName() + "'";
        return false;
    }

    output = FolderHandle (::open (outputFolder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));

    if (output.isOpen())
        staging = FolderHandle (::openat (output.get(), stagingFolder.getFileName().toRawUTF8(), folderFlags));

    if (staging.isOpen())
        return true;

    error = "Could not open '" + stagingFolder.getFullPathName() + "': " + describeErrno (errno);
    return false;
}

juce::String StagedMoves::targetPath (const Move& move) const
{
    return pathBelow (outputFolder, move.targetParts, move.targetParts.size());
}

juce::String StagedMoves::asidePath (const Move& move) const
{
    return pathBelow (stagingFolder.getChildFile (setAsideName), move.targetParts, move.targetParts.size());
}

bool StagedMoves::plan (const std::vector<std::pair<juce::String, juce::String>>& stagedAndTargets, juce::String& error)
{
    moves.clear();

    for (const auto& [stagedName, target] : stagedAndTargets)
    {
        Move move;
        move.stagedName = stagedName;

        // A name the list could not be read back with would leave a folder no render takes on.
        if (! isStagedName (stagedName))
        {
            error = "Could not move '" + stagingFolder.getFullPathName() + "/" + stagedName + "' into place: it is not a name this program gives a file it writes.";
            return false;
        }

        if (! splitRelativePath (target, move.targetParts))
        {
            error = "Refusing to write outside the export folder: " + outputFolder.getFullPathName() + "/" + target;
            return false;
        }

        const auto shown = targetPath (move);
        const auto name = move.targetParts.strings.getLast();
        const auto staged = look (staging.get(), stagedName.toRawUTF8());

        if (staged.kind != Seen::Kind::file)
        {
            error = name + ": Could not move the file into place at '" + shown + "': the file written for it is missing.";
            return false;
        }

        move.newFile = recordOf (staged);
        const auto folder = reach (output.get(), move.targetParts, move.targetParts.size() - 1, false);

        if (folder.stop != Reached::Stop::none)
        {
            const auto stoppedAt = pathBelow (outputFolder, move.targetParts, folder.depth + 1);
            error = name + ": Could not move the file into place at '" + shown + "': '" + stoppedAt + "' "
                  + (folder.stop == Reached::Stop::missing      ? "is missing."
                     : folder.stop == Reached::Stop::link       ? "is a link, and files are never moved through links."
                     : folder.stop == Reached::Stop::notAFolder ? "is not a folder."
                                                                : "could not be opened.");
            return false;
        }

        const auto there = look (folder.folder.get(), name.toRawUTF8());

        if (there.kind != Seen::Kind::nothing && there.kind != Seen::Kind::file)
        {
            error = name + ": Could not replace '" + shown + "': "
                  + (there.kind == Seen::Kind::folder ? "a folder is in the way." : there.kind == Seen::Kind::link ? "a link is in the way." : "something that is not a file is in the way.");
            return false;
        }

        if (there.kind == Seen::Kind::file)
            move.before = recordOf (there);
        else
            move.before.kind = RecordedState::Kind::nothing;

        moves.push_back (move);
    }

    return true;
}

bool StagedMoves::writeList (juce::String& error)
{
    juce::Array<juce::var> list;

    for (const auto& move : moves)
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("staged", move.stagedName);
        entry->setProperty ("target", move.targetParts.joinIntoString ("/"));
        entry->setProperty ("new", move.newFile.toText());
        entry->setProperty ("before", move.before.toText());
        list.add (juce::var (entry));
    }

    auto* root = new juce::DynamicObject();
    root->setProperty ("moves", list);
    const auto text = printJsonDocument (juce::var (root));

    // Written under another name and given its own only once it is whole on the disk: a list is
    // either whole or absent.
    const auto pending = juce::String (listName) + ".new";
    const int handle = ::openat (staging.get(), pending.toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);

    if (handle < 0)
    {
        error = describeErrno (errno);
        return false;
    }

    const auto* bytes = text.toRawUTF8();
    const auto length = text.getNumBytesAsUTF8();
    size_t written = 0;
    int failure = 0;

    while (written < length && failure == 0)
    {
        const auto put = ::write (handle, bytes + written, length - written);

        if (put < 0 && errno == EINTR)
            continue;

        if (put > 0)
            written += (size_t) put;
        else
            failure = put < 0 ? errno : EIO;
    }

    if (failure == 0 && ::fsync (handle) != 0)
        failure = errno;

    const bool whole = failure == 0;
    ::close (handle);

    // The list and the staged files beside it are named on the disk before anything moves, and
    // so is the staging folder itself: a power cut after the first move still finds them.
    if (! whole || ::renameat (staging.get(), pending.toRawUTF8(), staging.get(), listName) != 0
        || ! syncFolder (staging.get()) || ! syncFolder (output.get()))
    {
        error = describeErrno (whole ? errno : failure);
        (void) ::unlinkat (staging.get(), pending.toRawUTF8(), 0);
        return false;
    }

    return true;
}

StagedMoves::ListRead StagedMoves::readList (juce::String& why)
{
    moves.clear();
    juce::MemoryBlock bytes;

    switch (readSmallFile (staging.get(), listName, maxListBytes, bytes))
    {
        case SmallFileRead::missing:  return ListRead::absent;
        case SmallFileRead::notAFile: why = "it is not a file"; return ListRead::unreadable;
        case SmallFileRead::tooLarge: why = "it is larger than 16 MB"; return ListRead::unreadable;
        case SmallFileRead::failed:   why = "it could not be read"; return ListRead::unreadable;
        case SmallFileRead::read:     break;
    }

    if (bytes.getSize() == 0)
    {
        why = "it is empty";
        return ListRead::unreadable;
    }

    why = "it is damaged";
    juce::var parsed;

    if (! isWellFormedBytes (static_cast<const char*> (bytes.getData()), bytes.getSize())
        || parseJsonDocument (juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize()), parsed).failed())
        return ListRead::unreadable;

    // Earlier versions wrote a bare list of [staged name, target] pairs, without what each
    // place held: those states stay unknown.
    const bool recordsStates = isJsonObject (parsed);
    const auto list = recordsStates ? parsed["moves"] : parsed;

    if (! list.isArray())
        return ListRead::unreadable;

    std::set<juce::String> stagedNames, targets;

    for (const auto& entry : *list.getArray())
    {
        Move move;
        juce::var staged, target;

        if (recordsStates)
        {
            staged = entry["staged"];
            target = entry["target"];

            if (! isJsonObject (entry) || ! entry["new"].isString() || ! entry["before"].isString()
                || ! RecordedState::fromText (entry["new"].toString(), move.newFile) || move.newFile.kind != RecordedState::Kind::file
                || ! RecordedState::fromText (entry["before"].toString(), move.before))
                return ListRead::unreadable;
        }
        else if (entry.isArray() && entry.size() == 2)
        {
            staged = entry[0];
            target = entry[1];
        }

        if (! staged.isString() || ! target.isString() || ! isStagedName (staged.toString())
            || ! splitRelativePath (target.toString(), move.targetParts)
            || ! stagedNames.insert (staged.toString()).second || ! targets.insert (target.toString()).second)
            return ListRead::unreadable;

        move.stagedName = staged.toString();
        moves.push_back (move);
    }

    why = {};
    return ListRead::read;
}

//==============================================================================
/** What was found of each move, and what bringing them to an end takes (or what stops it). */
struct StagedMoves::Decision
{
    struct Found
    {
        bool newStaged = false;         // the new file still waits in the staging folder
        bool newAtTarget = false;       // the new file is in place
        bool earlierAtTarget = false;   // the earlier file is still in place
        bool earlierAside = false;      // the earlier file waits in the set-aside folder
        bool otherAtTarget = false;     // something else is in place
    };

    Outcome::Kind kind = Outcome::Kind::notBegun;
    std::vector<Found> found;
    juce::String reason, inTheWay;

    Decision& stop (const juce::String& why, const juce::String& pathToMove = {})
    {
        kind = Outcome::Kind::blocked;
        reason = why;
        inTheWay = pathToMove;
        return *this;
    }
};

StagedMoves::Decision StagedMoves::decide (Aim aim) const
{
    Decision decision;
    bool begun = false, everyNewFileThere = true, folderGone = false;

    for (const auto& move : moves)
    {
        const auto leaf = move.targetParts.strings.getLast().toStdString();
        const auto depth = move.targetParts.size() - 1;
        auto asideParts = move.targetParts;
        asideParts.insert (0, setAsideName);

        // No link on any path a move would touch: a link would lead the move out of the folder.
        const auto targetFolder = reach (output.get(), move.targetParts, depth, false);
        const auto asideFolder = reach (staging.get(), asideParts, depth + 1, false);

        if (targetFolder.stop == Reached::Stop::link || targetFolder.stop == Reached::Stop::notAFolder)
        {
            const auto at = pathBelow (outputFolder, move.targetParts, targetFolder.depth + 1);
            return decision.stop ("'" + at + (targetFolder.stop == Reached::Stop::link ? "' is a link" : "' is not a folder"), at);
        }

        if (asideFolder.stop == Reached::Stop::link || asideFolder.stop == Reached::Stop::notAFolder)
            return decision.stop ("'" + pathBelow (stagingFolder, asideParts, asideFolder.depth + 1)
                                  + (asideFolder.stop == Reached::Stop::link ? "' is a link" : "' is not a folder"));

        if (targetFolder.stop == Reached::Stop::failed || asideFolder.stop == Reached::Stop::failed)
            return decision.stop ("a folder on the way to '" + targetPath (move) + "' could not be opened");

        auto staged = look (staging.get(), move.stagedName.toRawUTF8());
        const auto target = look (targetFolder.folder.get(), leaf.c_str());
        auto aside = look (asideFolder.folder.get(), leaf.c_str());

        // A folder removed since the moves were planned takes nothing in; it is never made
        // again to deliver into what the user took away. A move into it that had not begun
        // can still be undone: its new file waits where it was written.
        if (targetFolder.stop == Reached::Stop::missing && (staged.kind != Seen::Kind::nothing || aside.kind != Seen::Kind::nothing))
        {
            const auto at = pathBelow (outputFolder, move.targetParts, targetFolder.depth + 1);

            if (aside.kind != Seen::Kind::nothing || aim == Aim::commit)
                return decision.stop ("the folder '" + at + "' that its files were going into is gone");

            folderGone = true;
        }

        // A commit moves files it has just written; one gone meanwhile is told, not undone in silence.
        if (aim == Aim::commit && staged.kind == Seen::Kind::nothing)
            return decision.stop ("'" + stagingFolder.getFullPathName() + "/" + move.stagedName + "', the file written for '"
                                  + targetPath (move) + "', is gone");

        // A move by link and unlink cut short leaves one file under two names; the name in the
        // staging folder is the spare one.
        if (isSameFile (staged, target))
            staged.kind = Seen::Kind::nothing;

        if (isSameFile (target, aside))
            aside.kind = Seen::Kind::nothing;

        if (target.kind == Seen::Kind::link)
            return decision.stop ("'" + targetPath (move) + "' is a link", targetPath (move));

        const bool known = move.before.kind != RecordedState::Kind::unknown;
        Decision::Found found;
        found.newStaged = staged.kind == Seen::Kind::file && (! known || matches (staged, move.newFile));
        found.earlierAside = aside.kind == Seen::Kind::file && (! known || matches (aside, move.before));

        if (staged.kind != Seen::Kind::nothing && ! found.newStaged)
            return decision.stop ("'" + stagingFolder.getFullPathName() + "/" + move.stagedName + "' is not the file it had written for '" + targetPath (move) + "'");

        if (aside.kind != Seen::Kind::nothing && ! found.earlierAside)
            return decision.stop ("'" + asidePath (move) + "' is not the file it had set aside");

        if (known)
        {
            found.newAtTarget = ! found.newStaged && matches (target, move.newFile);
            found.earlierAtTarget = ! found.newAtTarget && move.before.kind == RecordedState::Kind::file && matches (target, move.before);
        }
        else
        {
            // Only where the new file is tells what a file in place is, and nothing can check it.
            found.newAtTarget = ! found.newStaged && target.kind == Seen::Kind::file;
            found.earlierAtTarget = found.newStaged && target.kind == Seen::Kind::file;
        }

        found.otherAtTarget = target.kind != Seen::Kind::nothing && ! found.newAtTarget && ! found.earlierAtTarget;
        begun = begun || found.newAtTarget || aside.kind != Seen::Kind::nothing;
        everyNewFileThere = everyNewFileThere && (found.newStaged || found.newAtTarget);
        decision.found.push_back (found);
    }

    // A commit begins here; a render that stopped before its first move changed nothing.
    if (! begun && aim != Aim::commit)
        return decision;

    const bool finishing = aim != Aim::undo && everyNewFileThere && ! folderGone;
    decision.kind = finishing ? Outcome::Kind::finished : Outcome::Kind::undone;

    for (size_t i = 0; i < moves.size(); ++i)
    {
        const auto& move = moves[i];
        const auto& found = decision.found[i];
        const bool known = move.before.kind != RecordedState::Kind::unknown;
        const auto target = targetPath (move);
        const auto unchecked = "'" + target + "' may be a file of yours: that render was of an earlier version, which did not note what each place held";

        if (finishing && ! found.newAtTarget)
        {
            if (found.earlierAtTarget && ! known)
                return decision.stop (unchecked, target);

            if (found.otherAtTarget || (found.earlierAtTarget && found.earlierAside))
                return decision.stop ("'" + target + "' is not what was there when that render planned its moves", target);
        }
        else if (! finishing)
        {
            if (found.newAtTarget && ! known)
                return decision.stop (unchecked, target);

            if (found.earlierAside && (found.otherAtTarget || found.earlierAtTarget))
                return decision.stop ("'" + target + "' is in the way of the earlier file it had set aside", target);

            if (found.newAtTarget && move.before.kind == RecordedState::Kind::file && ! found.earlierAside)
                return decision.stop ("the earlier file it had set aside from '" + target + "' is no longer in '" + asidePath (move) + "'");
        }
    }

    return decision;
}

StagedMoves::Outcome StagedMoves::makeMoves (const MoveObserver& afterFileMoved)
{
    return run (Aim::commit, afterFileMoved);
}

StagedMoves::Outcome StagedMoves::finishOrUndo()
{
    return run (Aim::recover, {});
}

StagedMoves::Outcome StagedMoves::undo()
{
    return run (Aim::undo, {});
}

StagedMoves::Outcome StagedMoves::run (Aim aim, const MoveObserver& afterFileMoved)
{
    const auto decision = decide (aim);
    Outcome outcome { decision.kind, decision.reason, decision.inTheWay, {} };

    if (decision.kind != Outcome::Kind::finished && decision.kind != Outcome::Kind::undone)
        return outcome;

    // One rename, never over anything: false (with the outcome failed) when it could not be made.
    auto rename = [&] (size_t i, int fromFolder, const std::string& from, const juce::String& fromPath, int toFolder, const std::string& to, const juce::String& toPath)
    {
        const auto failure = moveWithoutReplacing (fromFolder, from.c_str(), toFolder, to.c_str());

        if (failure == 0)
            return true;

        outcome.kind = Outcome::Kind::failed;
        outcome.reason = "could not move '" + fromPath + "' to '" + toPath + "': " + describeErrno (failure);
        outcome.inTheWay = targetPath (moves[i]);
        outcome.cause = describeErrno (failure);
        return false;
    };

    // Moves out of a place only what was found there: looked at again just before, as the user
    // may have put a file there while the earlier moves were made.
    auto stillHolds = [&] (size_t i, int folder, const std::string& name, const RecordedState& expected)
    {
        if (expected.kind == RecordedState::Kind::unknown || matches (look (folder, name.c_str()), expected))
            return true;

        outcome.kind = Outcome::Kind::failed;
        outcome.reason = "'" + targetPath (moves[i]) + "' changed while the files were moved";
        outcome.inTheWay = targetPath (moves[i]);
        outcome.cause = "it changed while the files were moved";
        return false;
    };

    auto reached = [&] (size_t i, const Reached& folder, const juce::String& shown)
    {
        if (folder.folder.isOpen())
            return true;

        outcome.kind = Outcome::Kind::failed;
        outcome.reason = "the folder of '" + shown + "' is gone";
        outcome.inTheWay = targetPath (moves[i]);
        outcome.cause = "its folder is gone";
        return false;
    };

    const auto count = moves.size();

    for (size_t step = 0; step < count && outcome.kind != Outcome::Kind::failed; ++step)
    {
        // Finished in order, undone latest first.
        const auto i = decision.kind == Outcome::Kind::finished ? step : count - 1 - step;
        const auto& move = moves[i];
        const auto& found = decision.found[i];
        const auto leaf = move.targetParts.strings.getLast().toStdString();
        const auto staged = move.stagedName.toStdString();
        const auto stagedPath = stagingFolder.getFullPathName() + "/" + move.stagedName;
        auto asideParts = move.targetParts;
        asideParts.insert (0, setAsideName);
        const bool movesAtTarget = decision.kind == Outcome::Kind::finished ? ! found.newAtTarget : (found.newAtTarget || found.earlierAside);

        if (! movesAtTarget)
            continue;

        const auto target = reach (output.get(), move.targetParts, move.targetParts.size() - 1, false);

        if (! reached (i, target, targetPath (move)))
            break;

        if (decision.kind == Outcome::Kind::finished)
        {
            if (found.earlierAtTarget)
            {
                const auto aside = reach (staging.get(), asideParts, asideParts.size() - 1, true);

                if (! reached (i, aside, asidePath (move)) || ! stillHolds (i, target.folder.get(), leaf, move.before)
                    || ! rename (i, target.folder.get(), leaf, targetPath (move), aside.folder.get(), leaf, asidePath (move)))
                    break;
            }

            if (rename (i, staging.get(), staged, stagedPath, target.folder.get(), leaf, targetPath (move)) && afterFileMoved != nullptr)
                afterFileMoved ((int) i + 1);
        }
        else
        {
            if (found.newAtTarget
                && (! stillHolds (i, target.folder.get(), leaf, move.newFile)
                    || ! rename (i, target.folder.get(), leaf, targetPath (move), staging.get(), staged, stagedPath)))
                break;

            if (found.earlierAside)
            {
                const auto aside = reach (staging.get(), asideParts, asideParts.size() - 1, false);

                if (reached (i, aside, asidePath (move)))
                    (void) rename (i, aside.folder.get(), leaf, asidePath (move), target.folder.get(), leaf, targetPath (move));
            }
        }
    }

    placesOnDisk = syncTargetFolders();
    return outcome;
}

bool StagedMoves::syncTargetFolders() const
{
    // What came into place is named on the disk before the folder that could restore the
    // earlier files goes: every folder of the list, not only those this run moved into (a
    // render killed after its last move, before it synced, left moves complete and not yet on
    // the disk), and every folder above them up to the output folder, which hold the entries
    // of the folders made for them.
    bool onDisk = syncFolder (output.get());
    std::set<juce::String> synced { juce::String() };

    for (const auto& move : moves)
    {
        const auto& parts = move.targetParts;

        for (int depth = 1; depth < parts.size(); ++depth)
        {
            if (! synced.insert (juce::StringArray (parts.strings.begin(), depth).joinIntoString ("/")).second)
                continue;

            const auto folder = reach (output.get(), parts, depth, false);

            if (folder.folder.isOpen())
                onDisk = syncFolder (folder.folder.get()) && onDisk;
        }
    }

    return onDisk;
}

bool StagedMoves::hasSetAsideFolder() const
{
    return look (staging.get(), setAsideName).kind != Seen::Kind::nothing;
}

void StagedMoves::removeStagingFolder()
{
    // Kept for the next render while what came into place may not be on the disk: it finishes
    // the moves again, and they are found complete.
    if (! staging.isOpen() || ! placesOnDisk)
        return;

    // The list goes only once no earlier file is left without it.
    removeEntry (staging.get(), setAsideName);

    if (hasSetAsideFolder() || ! syncFolder (staging.get()))
        return;

    (void) ::unlinkat (staging.get(), listName, 0);
    removeEntry (output.get(), stagingFolder.getFileName().toRawUTF8());
}

} // namespace dunmoor
