#include "StagedMoves.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "core/files/FolderListing.h"
#include "core/files/JsonText.h"
#include "core/files/PathRules.h"
#include "core/model/StemSchema.h"

namespace dunmoor
{

const char* const StagedMoves::listName = "moves";
const char* const StagedMoves::setAsideName = "previous";

namespace
{
    /** A cue writes at most a few hundred files; the list of their moves takes a few hundred
        kilobytes at the most. */
    constexpr size_t maxListBytes = 16 * 1024 * 1024;

    /** The names of the list's fields, made once: a name looked up by its text each time takes
        the framework's pool of names, under its lock. */
    struct ListFields
    {
        const juce::Identifier rooms { "rooms" }, folders { "folders" }, moves { "moves" }, path { "path" }, shown { "shown" },
            device { "device" }, inode { "inode" }, room { "room" }, staged { "staged" }, folder { "folder" }, name { "name" },
            target { "target" }, newFile { "new" }, before { "before" }, reserves { "reserves" };
    };

    const ListFields& fields()
    {
        static const ListFields names;
        return names;
    }

    /** The most files a cue writes: every stem, the full mix and every alternative mix, in the
        two format entries that are written. No list of moves holds more. */
    constexpr int maxMovesInAList = 2 * (maxStems + 1 + maxAlternativeMixes);

    /** The most folders a cue delivers into: each of the two format entries that are written
        puts its mixes into one folder and its stems into one. Each may be on a disk of its own,
        with a staging folder of its own there, beside the one in the output folder. */
    constexpr size_t maxFoldersInAList = 2 * 2;
    constexpr size_t maxRoomsInAList = 1 + maxFoldersInAList;

    /** How many moves a list holds at least, counted before it is parsed: each names its staged
        file under "staged"; a list of the oldest kind is a list of pairs, each opening a bracket. */
    int countMoves (const juce::MemoryBlock& list)
    {
        const auto* text = static_cast<const char*> (list.getData());
        const auto* end = text + list.getSize();
        const bool pairs = list.getSize() > 0 && std::memchr (text, '{', list.getSize()) == nullptr;
        const auto* key = pairs ? "[" : "\"staged\"";
        const auto keyLength = std::strlen (key);
        int count = pairs ? -1 : 0;

        for (const auto* at = text; (at = static_cast<const char*> (::memmem (at, (size_t) (end - at), key, keyLength))) != nullptr; at += keyLength)
            ++count;

        return count;
    }

    /** How far a disk's time stamps may lag the time they stand for (FAT's are of two seconds),
        in seconds. */
    constexpr time_t maxTimeStampError = 2;

    /** How often a long walk over the list asks whether to stop. */
    constexpr size_t entriesPerCancelCheck = 256;

    /** Names a staging folder gives its files: a number and the delivered file's extension. */
    bool isStagedName (const juce::String& name)
    {
        const auto number = name.upToFirstOccurrenceOf (".", false, false);
        const auto extension = name.fromFirstOccurrenceOf (".", false, false);
        const bool hasExtension = name.containsChar ('.');

        return number.isNotEmpty() && number.length() <= 9 && number.containsOnly ("0123456789")
            && (! hasExtension || (extension.isNotEmpty() && extension.length() <= 16 && extension.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")));
    }

    /** A name this program gives a delivered file or folder: one part, of at most the bytes a
        name may have. A part may start with "~": it is a name like any other. */
    bool isDeliveredName (const juce::String& name)
    {
        return name.isNotEmpty() && name != "." && name != ".." && ! name.containsChar ('/') && ! name.containsChar (0)
            && name.getNumBytesAsUTF8() <= (size_t) maxFileNameBytes;
    }

    /** A full path this program delivers to: absolute, and no longer than it ever writes. */
    bool isDeliveredPath (const juce::String& path, const juce::String& name = {})
    {
        return path.startsWithChar ('/') && path.length() + (name.isEmpty() ? 0 : 1 + name.length()) <= maxFullPathLength;
    }

    /** The parts of a path below the output folder, split once: none empty, none "." or "..",
        so no leading "/" either. */
    bool splitRelativePath (const juce::String& path, juce::StringArray& parts)
    {
        parts.clear();
        auto* start = path.getCharPointer().getAddress();
        auto* end = start + path.getNumBytesAsUTF8();

        for (auto* part = start; part <= end;)
        {
            auto* slash = part;

            while (slash < end && *slash != '/')
                ++slash;

            const auto name = juce::String::fromUTF8 (part, (int) (slash - part));

            if (! isDeliveredName (name))
                return false;

            parts.add (name);
            part = slash + 1;
        }

        return ! parts.isEmpty();
    }

    juce::String numberText (juce::uint64 value)
    {
        return juce::String (value);
    }

    /** Reads a device's or an inode's number as this program writes it: its digits, up to
        2^64 - 1; or, as versions before wrote one at or above 2^63, the negative number that
        stands for it. */
    bool readNumber (const char*& at, juce::uint64& number)
    {
        const bool negative = *at == '-';
        juce::uint64 value = 0;
        int digits = 0;

        for (at += negative ? 1 : 0; *at >= '0' && *at <= '9'; ++at, ++digits)
        {
            const auto digit = (juce::uint64) (*at - '0');

            if (value > (std::numeric_limits<juce::uint64>::max() - digit) / 10)
                return false;

            value = value * 10 + digit;
        }

        if (digits == 0 || (negative && (value == 0 || value > (1ull << 63))))
            return false;

        number = negative ? 0 - value : value;
        return true;
    }

    bool readNumber (const juce::var& value, juce::uint64& number)
    {
        if (! value.isString())
            return false;

        const auto text = value.toString();
        const auto* at = text.toRawUTF8();
        return readNumber (at, number) && *at == 0;
    }

    /** What is at a path now, for a folder the list recorded: open only when it is that folder. */
    RecordedFolder::Found openRecordedFolder (const RecordedFolder& recorded, FolderHandle& handle)
    {
        handle = FolderHandle::open (juce::File (recorded.path));

        if (! handle.isOpen())
            return errno == ENOENT ? RecordedFolder::Found::missing
                 : errno == ENOTDIR ? RecordedFolder::Found::other
                                    : RecordedFolder::Found::failed;

        const auto there = lookAtOpen (handle.get());

        if ((juce::uint64) there.info.st_dev == recorded.device && (juce::uint64) there.info.st_ino == recorded.inode)
            return RecordedFolder::Found::open;

        handle = {};
        return RecordedFolder::Found::other;
    }

    /** True when the folder behind the handle was removed (it stays open, holding nothing). */
    bool isRemovedFolder (int handle)
    {
        return handle >= 0 && lookAtOpen (handle).info.st_nlink == 0;
    }

    /** The names in an open folder, "." and ".." left out. */
    std::vector<std::string> listNames (int folder)
    {
        std::vector<std::string> names;
        const int copy = ::fcntl (folder, F_DUPFD_CLOEXEC, 0);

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

        return names;
    }

    /** Removes what is at the name in the folder, a folder with all in it down to the deepest
        folder removed, never following a link: true when it is gone. The folders on the way
        stay open, so that a folder moved meanwhile takes nothing outside it with it. */
    bool removeEntry (int folder, const char* name)
    {
        if (::unlinkat (folder, name, 0) == 0 || errno == ENOENT)
            return true;

        if (errno != EISDIR && errno != EPERM)
            return false;

        struct Level
        {
            FolderHandle handle;
            std::string name;
            std::vector<std::string> folders;   // still to go into
        };

        std::vector<Level> levels;

        auto enter = [&levels] (int parent, const std::string& child)
        {
            Level level { FolderHandle::openIn (parent, child.c_str()), child, {} };

            for (const auto& inside : listNames (level.handle.get()))
                if (::unlinkat (level.handle.get(), inside.c_str(), 0) != 0 && (errno == EISDIR || errno == EPERM))
                    level.folders.push_back (inside);

            levels.push_back (std::move (level));
        };

        enter (folder, name);

        while (! levels.empty())
        {
            auto& top = levels.back();

            if (! top.folders.empty() && top.handle.isOpen() && levels.size() < (size_t) StagedMoves::maxRemovedDepth)
            {
                const auto next = top.folders.back();
                top.folders.pop_back();
                enter (top.handle.get(), next);
                continue;
            }

            const auto done = top.name;
            levels.pop_back();
            (void) ::unlinkat (levels.empty() ? folder : levels.back().handle.get(), done.c_str(), AT_REMOVEDIR);
        }

        return lookAtEntry (folder, name).kind == Entry::Kind::nothing;
    }

    /** Locks a leftover room's mark while it is worked in: false when a render still holds it. */
    int lockMark (int room)
    {
        const int handle = ::openat (room, StagedMoves::markName, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);

        if (handle < 0)
            return -1;

        if (! S_ISREG (lookAtOpen (handle).info.st_mode) || ::flock (handle, LOCK_EX | LOCK_NB) != 0)
        {
            ::close (handle);
            return -1;
        }

        return handle;
    }
} // namespace

//==============================================================================
RecordedState RecordedState::of (const Entry& entry)
{
    RecordedState state;

    if (entry.kind != Entry::Kind::file && entry.kind != Entry::Kind::link)
    {
        state.kind = Kind::nothing;
        return state;
    }

    state.kind = entry.kind == Entry::Kind::file ? Kind::file : Kind::link;
    state.size = (juce::int64) entry.info.st_size;
    state.seconds = (juce::int64) entry.info.st_mtim.tv_sec;
    state.nanoseconds = (juce::int64) entry.info.st_mtim.tv_nsec;
    state.inode = (juce::uint64) entry.info.st_ino;
    return state;
}

bool RecordedState::matches (const Entry& entry) const
{
    if (kind == Kind::nothing)
        return entry.kind == Entry::Kind::nothing;

    if (kind == Kind::unknown || (entry.kind != Entry::Kind::file && entry.kind != Entry::Kind::link))
        return false;

    const auto there = of (entry);
    return there.kind == kind && there.size == size && there.seconds == seconds && there.nanoseconds == nanoseconds
        && (inode == 0 || there.inode == inode);
}

juce::String RecordedState::toText() const
{
    if (kind == Kind::nothing)
        return "nothing";

    return juce::String (kind == Kind::link ? "link " : "file ") + juce::String (size) + " " + juce::String (seconds) + "."
         + juce::String (nanoseconds).paddedLeft ('0', 9) + " " + numberText (inode);
}

bool RecordedState::fromText (const juce::String& text, RecordedState& state)
{
    state = {};

    if (text == "nothing")
    {
        state.kind = Kind::nothing;
        return true;
    }

    // "file" or "link", the size, the seconds (perhaps negative) "." nine digits of nanoseconds,
    // and the inode (which the version before did not give; see readNumber), one space between each.
    auto* at = text.toRawUTF8();

    auto word = [&at] (const char* expected)
    {
        const auto length = std::strlen (expected);

        if (std::strncmp (at, expected, length) != 0)
            return false;

        at += length;
        return true;
    };

    auto number = [&at] (int maxDigits, juce::uint64& value, int exactDigits = 0)
    {
        int digits = 0;
        value = 0;

        for (; *at >= '0' && *at <= '9' && digits < maxDigits; ++at, ++digits)
            value = value * 10 + (juce::uint64) (*at - '0');

        return digits > 0 && (exactDigits == 0 || digits == exactDigits) && ! (*at >= '0' && *at <= '9');
    };

    if (word ("file "))
        state.kind = Kind::file;
    else if (word ("link "))
        state.kind = Kind::link;
    else
        return false;

    juce::uint64 size = 0, seconds = 0, nanoseconds = 0, inode = 0;
    bool read = number (18, size) && word (" ");
    const bool negative = read && word ("-");
    read = read && number (18, seconds) && word (".") && number (9, nanoseconds, 9)
        && (*at == 0 || (word (" ") && readNumber (at, inode) && *at == 0));

    if (! read)
    {
        state = {};
        return false;
    }

    state.size = (juce::int64) size;
    state.seconds = negative ? -(juce::int64) seconds : (juce::int64) seconds;
    state.nanoseconds = (juce::int64) nanoseconds;
    state.inode = (juce::uint64) inode;
    return true;
}

//==============================================================================
/** Folders below a root, each reached part by part without following a link, each once. */
struct StagedMoves::Tree
{
    enum class Stop
    {
        none,
        missing,
        link,
        notAFolder,
        failed
    };

    struct Node
    {
        int parent = -1;
        juce::String name;
        std::map<juce::String, int> children;
        FolderHandle handle;
        bool tried = false;
        Stop stop = Stop::none;
        int stoppedAt = -1;     // the node whose folder could not be reached
    };

    Tree (FolderHandle root, const juce::String& rootPath)
        : shownRoot (rootPath)
    {
        nodes.emplace_back();
        setRoot (std::move (root));
    }

    void setRoot (FolderHandle root)
    {
        nodes[0].handle = std::move (root);
        nodes[0].tried = true;
        nodes[0].stop = nodes[0].handle.isOpen() ? Stop::none : Stop::failed;
    }

    /** The node of the first count parts. */
    int add (const juce::StringArray& parts, int count)
    {
        int at = 0;

        for (int i = 0; i < count; ++i)
        {
            const auto found = nodes[(size_t) at].children.find (parts[i]);

            if (found != nodes[(size_t) at].children.end())
            {
                at = found->second;
                continue;
            }

            Node node;
            node.parent = at;
            node.name = parts[i];
            nodes.push_back (std::move (node));
            const auto added = (int) nodes.size() - 1;
            nodes[(size_t) at].children.emplace (parts[i], added);
            at = added;
        }

        return at;
    }

    /** The node's folder open (-1 when it could not be reached; stop and stoppedAt say why and
        where). Missing folders are made when create is set. */
    int reach (int node, bool create)
    {
        std::vector<int> chain;

        for (int at = node; at >= 0 && ! isReached (at, create); at = nodes[(size_t) at].parent)
            chain.push_back (at);

        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        {
            auto& current = nodes[(size_t) *it];
            const auto& parent = nodes[(size_t) current.parent];
            current.tried = true;

            if (parent.stop != Stop::none)
            {
                current.stop = parent.stop;
                current.stoppedAt = parent.stoppedAt;
                continue;
            }

            const auto name = current.name.toStdString();
            current.handle = FolderHandle::openIn (parent.handle.get(), name.c_str());

            if (! current.handle.isOpen() && errno == ENOENT && create
                && (::mkdirat (parent.handle.get(), name.c_str(), 0777) == 0 || errno == EEXIST))
            {
                current.handle = FolderHandle::openIn (parent.handle.get(), name.c_str());
                (void) syncFolder (parent.handle.get());
            }

            if (current.handle.isOpen())
            {
                current.stop = Stop::none;
                continue;
            }

            const auto kind = lookAtEntry (parent.handle.get(), name.c_str()).kind;
            current.stop = kind == Entry::Kind::nothing ? Stop::missing
                         : kind == Entry::Kind::link  ? Stop::link
                         : kind == Entry::Kind::folder ? Stop::failed
                                                       : Stop::notAFolder;
            current.stoppedAt = *it;
        }

        return nodes[(size_t) node].handle.get();
    }

    Stop stopOf (int node) const { return nodes[(size_t) node].stop; }

    /** The path of a node, as a text to show. */
    juce::String path (int node) const
    {
        juce::StringArray parts;

        for (int at = node; at > 0; at = nodes[(size_t) at].parent)
            parts.insert (0, nodes[(size_t) at].name);

        return parts.isEmpty() ? shownRoot : shownRoot + "/" + parts.joinIntoString ("/");
    }

    /** Where the node's folder could not be reached, as a text to show. */
    juce::String stoppedPath (int node) const
    {
        return path (nodes[(size_t) node].stoppedAt >= 0 ? nodes[(size_t) node].stoppedAt : node);
    }

    /** Every folder reached, once. */
    bool syncReached() const
    {
        bool onDisk = true;

        for (const auto& node : nodes)
            if (node.handle.isOpen())
                onDisk = syncFolder (node.handle.get()) && onDisk;

        return onDisk;
    }

    juce::String shownRoot;
    std::vector<Node> nodes;

private:
    bool isReached (int node, bool create) const
    {
        const auto& n = nodes[(size_t) node];
        return n.tried && ! (create && n.stop == Stop::missing);
    }
};

//==============================================================================
struct StagedMoves::Move
{
    int room = 0;
    juce::String stagedName;
    int folder = 0;
    juce::String name;
    RecordedState newFile, before;
    int asideNode = 0;      // in the room's set-aside tree
};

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
    room.recorded.path = room.recorded.shown = stagingFolder.getFullPathName();

    if (output.isOpen())
        room.handle = FolderHandle::openIn (output.get(), stagingFolder.getFileName().toRawUTF8());

    if (! room.handle.isOpen())
    {
        const auto failure = errno;
        error = "Could not open '" + stagingFolder.getFullPathName() + "': " + describeFileSystemError (failure);
        return false;
    }

    const auto info = lookAtOpen (room.handle.get()).info;
    room.recorded.device = (juce::uint64) info.st_dev;
    room.recorded.inode = (juce::uint64) info.st_ino;
    rooms.clear();
    rooms.push_back (std::move (room));
    asides.clear();
    asides.push_back (std::make_unique<Tree> (rooms[0].handle.duplicate(), stagingFolder.getFullPathName()));
    return true;
}

int StagedMoves::getStagingFolderHandle() const noexcept
{
    return rooms.empty() ? -1 : rooms[0].handle.get();
}

int StagedMoves::addRoom (const RecordedFolder& room, FolderHandle handle)
{
    Place place;
    place.recorded = room;
    place.handle = std::move (handle);
    asides.push_back (std::make_unique<Tree> (place.handle.duplicate(), room.path));
    rooms.push_back (std::move (place));
    return (int) rooms.size() - 1;
}

void StagedMoves::noteMovesByReservation (int room)
{
    if (room >= 0 && room < (int) rooms.size())
        rooms[(size_t) room].movesByReservation = true;
}

int StagedMoves::addFolder (const RecordedFolder& folder, FolderHandle handle)
{
    Place place;
    place.recorded = folder;
    place.handle = std::move (handle);
    folders.push_back (std::move (place));
    return (int) folders.size() - 1;
}

juce::String StagedMoves::targetPath (const Move& move) const
{
    const auto& folder = folders[(size_t) move.folder];
    const auto shown = folder.treeNode >= 0 ? below->path (folder.treeNode) : folder.recorded.shown;
    return shown + "/" + move.name;
}

juce::String StagedMoves::stagedPath (const Move& move) const
{
    return rooms[(size_t) move.room].recorded.path + "/" + move.stagedName;
}

juce::String StagedMoves::asidePath (const Move& move) const
{
    return asides[(size_t) move.room]->path (move.asideNode) + "/" + move.name;
}

int StagedMoves::addAside (const Move& move)
{
    // Each room's set-aside folder for each folder once, however many files go into it.
    const auto known = asideNodes.find ({ move.room, move.folder });

    if (known != asideNodes.end())
        return known->second;

    // Laid out as the folders are below the output folder, so that the user finds each earlier
    // file under the path it had; a folder named otherwise goes by its number.
    const auto shown = folders[(size_t) move.folder].treeNode >= 0 ? below->path (folders[(size_t) move.folder].treeNode)
                                                                    : folders[(size_t) move.folder].recorded.shown;
    const auto outputPath = outputFolder.getFullPathName();
    juce::StringArray parts;

    if (shown != outputPath && ! (shown.startsWith (outputPath + "/") && splitRelativePath (shown.substring (outputPath.length() + 1), parts)))
        parts = juce::StringArray (juce::String (move.folder));

    parts.insert (0, setAsideName);
    const auto node = asides[(size_t) move.room]->add (parts, parts.size());
    asideNodes.emplace (std::make_pair (move.room, move.folder), node);
    return node;
}

bool StagedMoves::plan (const std::vector<Planned>& planned, juce::String& error)
{
    moves.clear();
    std::set<std::pair<int, juce::String>> targets;

    for (const auto& wanted : planned)
    {
        Move move;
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

        // A name the list could not be read back with would leave a folder no render takes on.
        if (! isStagedName (move.stagedName))
        {
            error = "Could not move '" + stagedPath (move) + "' into place: it is not a name this program gives a file it writes.";
            return false;
        }

        if (! isDeliveredName (move.name) || ! isDeliveredPath (folders[(size_t) move.folder].recorded.path, move.name)
            || ! isDeliveredPath (shown) || ! targets.emplace (move.folder, move.name).second)
        {
            error = "The generated path is too long: " + shown;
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
            error = move.name + ": Could not move the file into place at '" + shown + "': the folder '"
                  + folders[(size_t) move.folder].recorded.shown + "' is gone.";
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
        move.asideNode = addAside (move);
        moves.push_back (move);
    }

    return true;
}

bool StagedMoves::writeList (juce::String& error)
{
    // The same names the reader takes, so that the two can never differ.
    const auto& f = fields();

    auto describePlace = [&f] (const Place& place, bool withShown)
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty (f.path, place.recorded.path);

        if (withShown)
            entry->setProperty (f.shown, place.recorded.shown);

        entry->setProperty (f.device, numberText (place.recorded.device));
        entry->setProperty (f.inode, numberText (place.recorded.inode));
        return juce::var (entry);
    };

    juce::Array<juce::var> roomList, folderList, list;

    for (const auto& room : rooms)
    {
        auto entry = describePlace (room, false);

        if (room.movesByReservation)
            entry.getDynamicObject()->setProperty (f.reserves, true);

        roomList.add (entry);
    }

    for (const auto& folder : folders)
        folderList.add (describePlace (folder, true));

    for (const auto& move : moves)
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty (f.room, move.room);
        entry->setProperty (f.staged, move.stagedName);
        entry->setProperty (f.folder, move.folder);
        entry->setProperty (f.name, move.name);
        entry->setProperty (f.newFile, move.newFile.toText());
        entry->setProperty (f.before, move.before.toText());
        list.add (juce::var (entry));
    }

    auto* root = new juce::DynamicObject();
    root->setProperty (f.rooms, roomList);
    root->setProperty (f.folders, folderList);
    root->setProperty (f.moves, list);
    const auto text = printJsonDocument (juce::var (root));

    // Written under another name and given its own only once it is whole on the disk: a list is
    // either whole or absent.
    const auto staging = getStagingFolderHandle();
    const auto pending = juce::String (listName) + ".new";
    const int handle = ::openat (staging, pending.toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);

    if (handle < 0)
    {
        error = describeFileSystemError (errno);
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

    ::close (handle);

    if (failure == 0 && ::renameat (staging, pending.toRawUTF8(), staging, listName) != 0)
        failure = errno;

    // The list and the staged files of every room are named on the disk before anything moves,
    // and so is the staging folder itself: a power cut after the first move still finds them.
    bool onDisk = failure == 0;

    for (const auto& room : rooms)
        onDisk = onDisk && syncFolder (room.handle.get());

    if (! onDisk || ! syncFolder (output.get()))
    {
        error = describeFileSystemError (failure != 0 ? failure : errno);
        (void) ::unlinkat (staging, pending.toRawUTF8(), 0);
        return false;
    }

    return true;
}

void StagedMoves::openRecorded()
{
    // Each room and each folder once, and only the one the list recorded.
    for (size_t i = 1; i < rooms.size(); ++i)
    {
        auto& room = rooms[i];
        room.found = openRecordedFolder (room.recorded, room.handle);

        // Worked in under its own lock: a render preparing beside it leaves it alone meanwhile.
        if (room.found == RecordedFolder::Found::open)
        {
            room.mark = FolderHandle (lockMark (room.handle.get()));

            if (! room.mark.isOpen())
            {
                room.found = RecordedFolder::Found::failed;
                room.handle = {};
            }
        }

        asides[i]->setRoot (room.handle.duplicate());
    }

    for (auto& folder : folders)
        if (folder.treeNode < 0)
            folder.found = openRecordedFolder (folder.recorded, folder.handle);
}

StagedMoves::ListRead StagedMoves::readList (juce::String& why, const std::function<bool()>& cancelled)
{
    const auto& f = fields();
    moves.clear();
    folders.resize (0);
    rooms.resize (std::min<size_t> (rooms.size(), 1));
    asides.resize (rooms.size());
    juce::MemoryBlock bytes;

    switch (readSmallFile (getStagingFolderHandle(), listName, maxListBytes, bytes))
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

    listWritten = lookAtEntry (getStagingFolderHandle(), listName).info.st_mtim;

    why = "it is damaged";
    juce::var parsed;

    if (! isWellFormedBytes (static_cast<const char*> (bytes.getData()), bytes.getSize()) || countMoves (bytes) > maxMovesInAList
        || parseJsonDocument (juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize()), parsed).failed())
        return ListRead::unreadable;

    bytes.reset();

    if (cancelled != nullptr && cancelled())
        return ListRead::cancelled;

    // Lists of this version name every room and folder; the version before recorded targets
    // below the output folder with what each place held, and the one before that bare
    // [staged name, target] pairs: those states stay unknown.
    const bool namesFolders = isJsonObject (parsed) && parsed.hasProperty (f.folders);
    const bool recordsStates = isJsonObject (parsed);
    const auto list = recordsStates ? parsed[f.moves] : parsed;
    olderList = ! namesFolders;

    if (! list.isArray())
        return ListRead::unreadable;

    // Only what this program could have written: places by their full path, names of at most
    // the bytes a name may have, paths of at most the characters a path may have, each place
    // once, and no more of them than a cue has (each is opened).
    auto readPlaces = [&f] (const juce::var& places, std::vector<Place>& into, bool withShown, size_t most)
    {
        if (! places.isArray() || (size_t) places.size() > most)
            return false;

        std::set<juce::String> paths;
        std::set<std::pair<juce::uint64, juce::uint64>> identities;

        for (const auto& entry : *places.getArray())
        {
            Place place;

            if (! isJsonObject (entry) || ! entry[f.path].isString() || ! readNumber (entry[f.device], place.recorded.device)
                || ! readNumber (entry[f.inode], place.recorded.inode))
                return false;

            place.recorded.path = entry[f.path].toString();
            place.recorded.shown = withShown && entry[f.shown].isString() ? entry[f.shown].toString() : place.recorded.path;
            place.movesByReservation = entry[f.reserves].isBool() && (bool) entry[f.reserves];

            if (! isDeliveredPath (place.recorded.path) || ! isDeliveredPath (place.recorded.shown) || ! paths.insert (place.recorded.path).second
                || ! identities.emplace (place.recorded.device, place.recorded.inode).second)
                return false;

            into.push_back (std::move (place));
        }

        return true;
    };

    if (namesFolders)
    {
        std::vector<Place> recordedRooms;

        if (! readPlaces (parsed[f.rooms], recordedRooms, false, maxRoomsInAList) || recordedRooms.empty()
            || ! readPlaces (parsed[f.folders], folders, true, maxFoldersInAList))
            return ListRead::unreadable;

        // The first room is this one, wherever the output folder is now.
        rooms[0].movesByReservation = recordedRooms[0].movesByReservation;

        for (size_t i = 1; i < recordedRooms.size(); ++i)
        {
            rooms.push_back (std::move (recordedRooms[i]));
            asides.push_back (std::make_unique<Tree> (FolderHandle(), rooms.back().recorded.path));
        }
    }
    else
    {
        below = std::make_unique<Tree> (output.duplicate(), outputFolder.getFullPathName());
    }

    // Each staged name and each target once: keyed by their number and name, hashed.
    std::unordered_set<std::string> stagedNames, targets;
    std::unordered_map<int, int> folderOfNode;
    auto key = [] (int number, const juce::String& name) { return std::to_string (number) + "/" + name.toStdString(); };
    juce::StringArray parts;
    size_t count = 0;

    for (const auto& entry : *list.getArray())
    {
        if (++count % entriesPerCancelCheck == 0 && cancelled != nullptr && cancelled())
            return ListRead::cancelled;

        Move move;
        juce::var staged;

        if (namesFolders)
        {
            staged = entry[f.staged];
            const auto room = entry[f.room];
            const auto folder = entry[f.folder];

            if (! isJsonObject (entry) || ! room.isInt() || ! folder.isInt() || ! entry[f.name].isString())
                return ListRead::unreadable;

            move.room = (int) room;
            move.folder = (int) folder;
            move.name = entry[f.name].toString();

            if (move.room < 0 || move.room >= (int) rooms.size() || move.folder < 0 || move.folder >= (int) folders.size()
                || ! isDeliveredName (move.name) || ! isDeliveredPath (folders[(size_t) move.folder].recorded.path, move.name))
                return ListRead::unreadable;

            move.asideNode = addAside (move);
        }
        else
        {
            juce::var target;

            if (recordsStates)
            {
                staged = entry[f.staged];
                target = entry[f.target];
            }
            else if (entry.isArray() && entry.size() == 2)
            {
                staged = entry[0];
                target = entry[1];
            }

            if (! target.isString() || ! splitRelativePath (target.toString(), parts)
                || ! isDeliveredPath (outputFolder.getFullPathName(), target.toString()))
                return ListRead::unreadable;

            // Each folder once, however many files go into it.
            const auto node = below->add (parts, parts.size() - 1);
            const auto known = folderOfNode.find (node);

            if (known == folderOfNode.end())
            {
                Place place;
                place.treeNode = node;
                folders.push_back (std::move (place));
                folderOfNode.emplace (node, (int) folders.size() - 1);
                move.folder = (int) folders.size() - 1;
            }
            else
            {
                move.folder = known->second;
            }

            move.name = parts[parts.size() - 1];
            move.asideNode = addAside (move);
        }

        if (recordsStates
            && (! isJsonObject (entry) || ! entry[f.newFile].isString() || ! entry[f.before].isString()
                || ! RecordedState::fromText (entry[f.newFile].toString(), move.newFile) || move.newFile.kind != RecordedState::Kind::file
                || ! RecordedState::fromText (entry[f.before].toString(), move.before)))
            return ListRead::unreadable;

        if (! staged.isString() || ! isStagedName (staged.toString()) || ! stagedNames.insert (key (move.room, staged.toString())).second
            || ! targets.insert (key (move.folder, move.name)).second)
            return ListRead::unreadable;

        move.stagedName = staged.toString();
        moves.push_back (std::move (move));
    }

    if (cancelled != nullptr && cancelled())
        return ListRead::cancelled;

    openRecorded();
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
        bool earlierAtTarget = false;   // the earlier entry is still in place
        bool earlierAside = false;      // the earlier entry waits in the set-aside folder
        bool otherAtTarget = false;     // something else is in place
        bool spareStaged = false;       // the entry in place has a second name in the staging folder
        bool spareAside = false;        // ... or in the set-aside folder

        enum class Place
        {
            none,
            staged,
            aside,
            target
        };

        Place reservedAt = Place::none; // where a move cut short left the empty file that took its name
        Entry reservation;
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

StagedMoves::Decision StagedMoves::decide (Aim aim, const std::function<bool()>& cancelled)
{
    Decision decision;
    bool begun = false, everyNewFileThere = true, folderGone = false;
    size_t count = 0;

    for (const auto& move : moves)
    {
        if (++count % entriesPerCancelCheck == 0 && cancelled != nullptr && cancelled())
        {
            decision.kind = Outcome::Kind::cancelled;
            return decision;
        }

        const auto name = move.name.toRawUTF8();
        const auto& room = rooms[(size_t) move.room];
        auto& folder = folders[(size_t) move.folder];
        auto& asideTree = *asides[(size_t) move.room];

        // The folder the list recorded, and no other: one put at its path since (a link to
        // elsewhere included) is not delivered into.
        int targetFolder = -1;
        bool targetMissing = false;
        juce::String folderShown;

        if (folder.treeNode >= 0)
        {
            // A list of an earlier version: no link on any path a move would touch, as a link
            // would lead the move out of the folder.
            targetFolder = below->reach (folder.treeNode, false);
            const auto stop = below->stopOf (folder.treeNode);
            folderShown = below->stoppedPath (folder.treeNode);

            if (stop == Tree::Stop::link || stop == Tree::Stop::notAFolder)
                return decision.stop ("'" + folderShown + (stop == Tree::Stop::link ? "' is a link" : "' is not a folder"), folderShown);

            if (stop == Tree::Stop::failed)
                return decision.stop ("a folder on the way to '" + targetPath (move) + "' could not be opened");

            targetMissing = stop == Tree::Stop::missing;
        }
        else
        {
            folderShown = folder.recorded.shown;
            targetFolder = folder.handle.get();

            if (folder.found == RecordedFolder::Found::other)
                return decision.stop ("'" + folderShown + "' is no longer the folder '" + folder.recorded.path + "' that it was delivering into", folderShown);

            if (folder.found == RecordedFolder::Found::failed)
                return decision.stop ("the folder '" + folderShown + "' could not be opened");

            targetMissing = folder.found == RecordedFolder::Found::missing || isRemovedFolder (targetFolder);
        }

        if (! room.handle.isOpen() && room.found != RecordedFolder::Found::missing)
            return decision.stop ("its staging folder '" + room.recorded.path + "' "
                                  + (room.found == RecordedFolder::Found::other ? "is no longer the one it had made" : "could not be opened"));

        // A room gone took its staged and set-aside files with it.
        int asideFolder = -1;

        if (room.handle.isOpen())
        {
            asideFolder = asideTree.reach (move.asideNode, false);
            const auto asideStop = asideTree.stopOf (move.asideNode);

            if (asideStop == Tree::Stop::link || asideStop == Tree::Stop::notAFolder)
            {
                const auto at = asideTree.stoppedPath (move.asideNode);
                return decision.stop ("'" + at + (asideStop == Tree::Stop::link ? "' is a link" : "' is not a folder"));
            }

            if (asideStop == Tree::Stop::failed)
                return decision.stop ("a folder on the way to '" + asidePath (move) + "' could not be opened");
        }

        auto staged = lookAtEntry (room.handle.get(), move.stagedName.toRawUTF8());
        auto target = targetMissing ? Entry() : lookAtEntry (targetFolder, name);
        auto aside = lookAtEntry (asideFolder, name);

        // A folder removed since the moves were planned takes nothing in; it is never made
        // again to deliver into what the user took away. A move into it that had not begun
        // can still be undone: its new file waits where it was written.
        if (targetMissing && (staged.kind != Entry::Kind::nothing || aside.kind != Entry::Kind::nothing))
        {
            if (aside.kind != Entry::Kind::nothing || aim == Aim::commit)
                return decision.stop ("the folder '" + folderShown + "' that its files were going into is gone");

            folderGone = true;
        }

        // A commit moves files it has just written; one gone meanwhile is told, not undone in silence.
        if (aim == Aim::commit && staged.kind == Entry::Kind::nothing)
            return decision.stop ("'" + stagedPath (move) + "', the file written for '" + targetPath (move) + "', is gone");

        // A move by a second name cut short (into place, aside or back) leaves one file under
        // two names. Either is a state a move can start from: the file is taken to be in place,
        // and the name in a folder of ours goes before a move needs it free (see run).
        Decision::Found found;
        found.spareStaged = staged.kind == Entry::Kind::file && staged.isSameAs (target);
        found.spareAside = aside.kind != Entry::Kind::nothing && aside.isSameAs (target);

        if (found.spareStaged)
            staged.kind = Entry::Kind::nothing;

        if (found.spareAside)
            aside.kind = Entry::Kind::nothing;

        const bool known = move.before.kind != RecordedState::Kind::unknown;

        // Where the room's disk moves a file by taking its new name with an empty file first, a
        // render killed between the two leaves that file: an empty file, made since the list was
        // written, at the one place the move was going to (the new file's and the earlier one's
        // places show which). The recovery takes it for the move's own, and it goes before the
        // move is made again. (A move that fails while the program runs takes its file away.)
        if (aim == Aim::recover && known && room.movesByReservation)
        {
            using Reserved = Decision::Found::Place;
            const auto isReservation = [this] (const Entry& entry, const RecordedState& isNot)
            {
                return entry.kind == Entry::Kind::file && entry.info.st_size == 0 && ! isNot.matches (entry)
                    && entry.info.st_mtim.tv_sec + maxTimeStampError >= listWritten.tv_sec;
            };

            const bool newInPlace = move.newFile.matches (target), newStaged = move.newFile.matches (staged);
            const bool earlierInPlace = move.before.kind != RecordedState::Kind::nothing && move.before.matches (target);
            const bool placeFree = move.before.kind == RecordedState::Kind::nothing || move.before.matches (aside);

            found.reservedAt = newInPlace && isReservation (staged, move.newFile)                                       ? Reserved::staged
                             : earlierInPlace && newStaged && isReservation (aside, move.before)                        ? Reserved::aside
                             : newStaged && placeFree && isReservation (target, move.newFile) && ! move.before.matches (target) ? Reserved::target
                                                                                                                        : Reserved::none;

            auto& reserved = found.reservedAt == Reserved::staged ? staged : found.reservedAt == Reserved::aside ? aside : target;

            if (found.reservedAt != Reserved::none)
            {
                found.reservation = reserved;
                reserved.kind = Entry::Kind::nothing;
            }
        }

        // Only a list that recorded what each place held can tell an earlier link from one put there since.
        if (! known && target.kind == Entry::Kind::link)
            return decision.stop ("'" + targetPath (move) + "' is a link", targetPath (move));

        found.newStaged = staged.kind == Entry::Kind::file && (! known || move.newFile.matches (staged));
        found.earlierAside = aside.kind != Entry::Kind::nothing && (! known ? aside.kind == Entry::Kind::file : move.before.matches (aside));

        if (staged.kind != Entry::Kind::nothing && ! found.newStaged)
            return decision.stop ("'" + stagedPath (move) + "' is not the file it had written for '" + targetPath (move) + "'");

        if (aside.kind != Entry::Kind::nothing && ! found.earlierAside)
            return decision.stop ("'" + asidePath (move) + "' is not the file it had set aside");

        if (known)
        {
            found.newAtTarget = ! found.newStaged && move.newFile.matches (target);
            found.earlierAtTarget = ! found.newAtTarget && move.before.kind != RecordedState::Kind::nothing && move.before.matches (target);
        }
        else
        {
            // Only where the new file is tells what a file in place is, and nothing can check it.
            found.newAtTarget = ! found.newStaged && target.kind == Entry::Kind::file;
            found.earlierAtTarget = found.newStaged && target.kind == Entry::Kind::file;
        }

        found.otherAtTarget = target.kind != Entry::Kind::nothing && ! found.newAtTarget && ! found.earlierAtTarget;
        // An empty file that took a move's name shows the commit had begun its moves.
        begun = begun || found.newAtTarget || aside.kind != Entry::Kind::nothing || found.reservedAt != Decision::Found::Place::none;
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
        const auto target = [&] { return targetPath (move); };
        const auto unchecked = [&] { return "'" + target() + "' may be a file of yours: that render was of an earlier version, which did not note what each place held"; };

        if (finishing && ! found.newAtTarget)
        {
            if (found.earlierAtTarget && ! known)
                return decision.stop (unchecked(), target());

            if (found.otherAtTarget || (found.earlierAtTarget && found.earlierAside))
                return decision.stop ("'" + target() + "' is not what was there when that render planned its moves", target());
        }
        else if (! finishing)
        {
            if (found.newAtTarget && ! known)
                return decision.stop (unchecked(), target());

            // A staging folder that is gone took the earlier file set aside in it, and leaves the
            // new file in place nowhere to go back to.
            const auto& room = rooms[(size_t) move.room];

            if (! room.handle.isOpen() && (found.newAtTarget || (move.before.kind != RecordedState::Kind::nothing && ! found.earlierAtTarget)))
                return decision.stop ("its staging folder '" + room.recorded.path + "', "
                                      + (found.newAtTarget ? "where the new file now at '" + target() + "' was to go back to"
                                                           : "which held the earlier file of '" + target() + "'")
                                      + ", is gone");

            if (found.earlierAside && (found.otherAtTarget || found.earlierAtTarget))
                return decision.stop ("'" + target() + "' is in the way of the earlier file it had set aside", target());

            if (found.newAtTarget && move.before.kind != RecordedState::Kind::nothing && ! found.earlierAside)
                return decision.stop ("the earlier file it had set aside from '" + target() + "' is no longer in '" + asidePath (move) + "'");
        }
    }

    return decision;
}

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
    Outcome outcome { decision.kind, decision.reason, decision.inTheWay, {} };

    if (decision.kind != Outcome::Kind::finished && decision.kind != Outcome::Kind::undone)
        return outcome;

    auto fail = [&] (size_t i, const juce::String& reason, const juce::String& cause)
    {
        outcome.kind = Outcome::Kind::failed;
        outcome.reason = reason;
        outcome.inTheWay = targetPath (moves[i]);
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
        if (failure == ENOENT && fromFolder == rooms[(size_t) moves[i].room].handle.get())
            cause = "the file written for it, '" + fromPath + "', was removed while the files were moved";

        return fail (i, "could not move '" + fromPath + "' to '" + toPath + "': " + cause, cause);
    };

    auto changed = [&] (size_t i) { return fail (i, "'" + targetPath (moves[i]) + "' changed while the files were moved", "it changed while the files were moved"); };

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
        const auto place = targetPath (moves[i]);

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

    const auto count = moves.size();

    for (size_t step = 0; step < count && outcome.kind != Outcome::Kind::failed; ++step)
    {
        // Finished in order, undone latest first.
        const auto i = decision.kind == Outcome::Kind::finished ? step : count - 1 - step;
        const auto& move = moves[i];
        const auto& found = decision.found[i];
        const bool movesAtTarget = decision.kind == Outcome::Kind::finished ? ! found.newAtTarget : (found.newAtTarget || found.earlierAside);
        using Reserved = Decision::Found::Place;

        // An empty file that took a name in the user's folder goes even where nothing moves.
        if (! movesAtTarget && found.reservedAt != Reserved::target)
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
        const auto& folder = folders[(size_t) move.folder];
        const auto target = folder.treeNode >= 0 ? below->reach (folder.treeNode, false) : folder.handle.get();

        if (target < 0 || isRemovedFolder (target))
        {
            fail (i, "the folder of '" + targetPath (move) + "' is gone", "its folder is gone");
            break;
        }

        // What a move cut short left of its own making goes, while it is still what was found:
        // a second name in a folder of ours, or the empty file that took the move's new name.
        const auto removeOwn = [&] (int at, const char* entry, const juce::String& path, const Entry& expected)
        {
            const auto there = lookAtEntry (at, entry);

            if (at < 0 || ! there.isSameAs (expected) || there.info.st_size != expected.info.st_size)
                return changed (i);

            if (::unlinkat (at, entry, 0) == 0)
                return true;

            const auto cause = describeFileSystemError (errno);
            return fail (i, "could not remove '" + path + "', left by the move to '" + targetPath (move) + "': " + cause, cause);
        };

        const auto asideFolder = [&] { return asides[(size_t) move.room]->reach (move.asideNode, false); };
        const auto inPlace = lookAtEntry (target, name);

        if ((found.spareStaged && ! removeOwn (room, staged, stagedPath (move), inPlace))
            || (found.spareAside && ! removeOwn (asideFolder(), name, asidePath (move), inPlace))
            || (found.reservedAt == Reserved::staged && ! removeOwn (room, staged, stagedPath (move), found.reservation))
            || (found.reservedAt == Reserved::aside && ! removeOwn (asideFolder(), name, asidePath (move), found.reservation))
            || (found.reservedAt == Reserved::target && ! removeOwn (target, name, targetPath (move), found.reservation)))
            break;

        if (! movesAtTarget)
            continue;

        if (decision.kind == Outcome::Kind::finished)
        {
            if (found.earlierAtTarget)
            {
                const auto aside = asides[(size_t) move.room]->reach (move.asideNode, true);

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
                const auto aside = asides[(size_t) move.room]->reach (move.asideNode, false);

                if (aside >= 0)
                    (void) rename (i, aside, name, asidePath (move), target, name, targetPath (move));
                else
                    fail (i, "the folder of '" + asidePath (move) + "' is gone", "its folder is gone");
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

juce::StringArray StagedMoves::getOtherRooms() const
{
    juce::StringArray paths;

    for (size_t i = 1; i < rooms.size(); ++i)
        if (rooms[i].handle.isOpen())
            paths.add (rooms[i].recorded.path);

    return paths;
}

juce::StringArray StagedMoves::getSetAsideFolders() const
{
    juce::StringArray paths;

    for (const auto& room : rooms)
        if (lookAtEntry (room.handle.get(), setAsideName).kind != Entry::Kind::nothing)
            paths.add (room.recorded.path + "/" + setAsideName);

    return paths;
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
    for (const auto& room : rooms)
    {
        if (room.handle.isOpen() && ! removeEntry (room.handle.get(), setAsideName))
        {
            why = "'" + room.recorded.path + "/" + setAsideName + "' could not be removed whole (it may hold folders nested more than "
                + juce::String (maxRemovedDepth) + " levels deep)";
            return false;
        }

        if (! syncFolder (room.handle.get()))
        {
            why = "the disk failed to take the removal of the earlier files";
            return false;
        }
    }

    (void) ::unlinkat (getStagingFolderHandle(), listName, 0);

    // What else is in a room: staged files never moved, an encoder's working files; the mark
    // stays with whoever holds it.
    for (const auto& room : rooms)
        if (room.handle.isOpen())
            for (const auto& name : listNames (room.handle.get()))
                if (name != markName)
                    (void) removeEntry (room.handle.get(), name.c_str());

    return true;
}

void StagedMoves::removeEmptiedStagingFolder()
{
    // The marks of the other rooms are let go of first (a mark removed while still open stays
    // on some disks under a hidden name of its own, and the folder with it).
    for (size_t i = 1; i < rooms.size(); ++i)
    {
        rooms[i].mark = {};

        if (rooms[i].handle.isOpen())
        {
            (void) ::unlinkat (rooms[i].handle.get(), markName, 0);
            const auto room = juce::File (rooms[i].recorded.path);
            const auto parent = FolderHandle::open (room.getParentDirectory());
            (void) ::unlinkat (parent.get(), room.getFileName().toRawUTF8(), AT_REMOVEDIR);
        }
    }

    (void) ::unlinkat (getStagingFolderHandle(), markName, 0);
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
