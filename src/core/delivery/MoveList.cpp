#include "MoveList.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <unordered_set>

#include <fcntl.h>
#include <unistd.h>

#include "StagingMark.h"
#include "core/files/FolderListing.h"
#include "core/files/JsonText.h"
#include "core/files/PathRules.h"
#include "core/model/StemSchema.h"

namespace dunmoor
{

const char* const moveListName = "moves";

namespace
{
    /** A cue writes at most a few hundred files; the list of their moves takes a few hundred
        kilobytes at the most. */
    constexpr size_t maxListBytes = 16 * 1024 * 1024;

    /** The note of the folders where rooms are made: a few short paths. */
    constexpr const char* roomFoldersName = "rooms";
    constexpr size_t maxRoomFoldersBytes = 64 * 1024;

    /** This version's lists say so; earlier ones did not, but for the one before. */
    constexpr int currentVersion = 6;
    constexpr int versionWithReservingNote = 5;
    constexpr int versionWithoutIds = 4;

    /** The coarsest time a disk keeps that a list may record: FAT's two seconds, with room. */
    constexpr juce::int64 maxTimeResolution = 10 * 1000 * 1000 * 1000ll;

    /** How often a long walk over the list asks whether to stop. */
    constexpr size_t entriesPerCancelCheck = 256;

    /** The names of the list's fields, made once: a name looked up by its text each time takes
        the framework's pool of names, under its lock. */
    struct ListFields
    {
        const juce::Identifier version { "version" }, rooms { "rooms" }, folders { "folders" }, moves { "moves" }, path { "path" },
            shown { "shown" }, below { "below" }, in { "in" }, name { "name" }, device { "device" }, inode { "inode" }, room { "room" },
            staged { "staged" }, folder { "folder" }, target { "target" }, newFile { "new" }, before { "before" }, id { "id" },
            times { "times" }, output { "output" }, content { "content" };
    };

    const ListFields& fields()
    {
        static const ListFields names;
        return names;
    }

    /** Every name a list or a note of rooms is read by: the value of a field of any other name (a
        later version's) is checked but never built, however long. */
    const std::vector<juce::Identifier>& listKeys()
    {
        static const std::vector<juce::Identifier> keys = [] {
            const auto& f = fields();
            return std::vector<juce::Identifier> { f.version, f.rooms, f.folders, f.moves, f.path, f.shown, f.below, f.in, f.name, f.device, f.inode,
                                                   f.room, f.staged, f.folder, f.target, f.newFile, f.before, f.id, f.times, f.output, f.content };
        }();
        return keys;
    }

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

    /** Writes the text into the staging folder under the name, whole or not at all: under another
        name first, given its own once it is on the disk, and the folder then synced. */
    bool writeWhole (int folder, const char* name, const juce::String& text, juce::String& error)
    {
        const auto pending = juce::String (name) + ".new";
        const int handle = ::openat (folder, pending.toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);

        if (handle < 0)
        {
            error = describeFileSystemError (errno);
            return false;
        }

        auto failure = writeAll (handle, text.toRawUTF8(), text.getNumBytesAsUTF8());

        if (failure == 0 && ::fsync (handle) != 0)
            failure = errno;

        ::close (handle);

        if (failure == 0 && ::renameat (folder, pending.toRawUTF8(), folder, name) != 0)
            failure = errno;

        if (failure == 0 && ! syncFolder (folder))
            failure = errno;

        if (failure != 0)
        {
            error = describeFileSystemError (failure);
            (void) ::unlinkat (folder, pending.toRawUTF8(), 0);
            return false;
        }

        return true;
    }

    /** Reads a small file of ours whole and parses it from those bytes, once they passed the check
        given, keeping only the fields a list is read by. */
    ListRead readWhole (int folder, const char* name, size_t limit, juce::var& parsed, juce::MemoryBlock& bytes, juce::String& why,
                        const std::function<bool (const juce::MemoryBlock&)>& isPlausible = {})
    {
        switch (readSmallFile (folder, name, limit, bytes))
        {
            case SmallFileRead::missing:  return ListRead::absent;
            case SmallFileRead::notAFile: why = "it is not a file"; return ListRead::unreadable;
            case SmallFileRead::tooLarge: why = "it is larger than " + juce::String ((juce::int64) limit / 1024 / 1024) + " MB"; return ListRead::unreadable;
            case SmallFileRead::failed:   why = "it could not be read"; return ListRead::unreadable;
            case SmallFileRead::read:     break;
        }

        if (bytes.getSize() == 0)
        {
            why = "it is empty";
            return ListRead::unreadable;
        }

        why = "it is damaged";

        // The parse refuses bytes that are not UTF-8; the check given reads them as bytes.
        if ((isPlausible != nullptr && ! isPlausible (bytes))
            || parseJsonBytes (static_cast<const char*> (bytes.getData()), bytes.getSize(), parsed, &listKeys()).failed())
            return ListRead::unreadable;

        return ListRead::read;
    }

    juce::String joinBelow (const juce::StringArray& below)
    {
        return below.joinIntoString ("/");
    }

    /** A place as a list of an earlier version recorded it, by its full path. */
    struct FullPathPlace
    {
        juce::String path, shown;
        juce::uint64 device = 0, inode = 0;
    };

    /** What a list that recorded every place by its full path says, read as the places below the
        output folder they were: the output folder is the one the list's staging folder was in. */
    bool readFullPaths (const juce::var& parsed, MoveList& list)
    {
        const auto& f = fields();

        auto readPlaces = [&f] (const juce::var& places, std::vector<FullPathPlace>& into, size_t most)
        {
            if (! places.isArray() || (size_t) places.size() > most)
                return false;

            for (const auto& entry : *places.getArray())
            {
                FullPathPlace place;

                if (! isJsonObject (entry) || ! entry[f.path].isString() || ! readNumber (entry[f.device], place.device)
                    || ! readNumber (entry[f.inode], place.inode))
                    return false;

                place.path = entry[f.path].toString();
                place.shown = entry[f.shown].isString() ? entry[f.shown].toString() : place.path;

                // Any path the system takes: the output folder's had no limit of its own.
                if (! place.path.startsWithChar ('/') || ! place.shown.startsWithChar ('/') || place.path.getNumBytesAsUTF8() >= PATH_MAX
                    || place.shown.getNumBytesAsUTF8() >= PATH_MAX)
                    return false;

                into.push_back (place);
            }

            return true;
        };

        std::vector<FullPathPlace> rooms, folders;

        if (! readPlaces (parsed[f.rooms], rooms, (size_t) DeliveryLimits::maxRooms) || rooms.empty()
            || ! readPlaces (parsed[f.folders], folders, (size_t) DeliveryLimits::maxFolders))
            return false;

        const auto output = juce::File (rooms[0].path).getParentDirectory().getFullPathName();
        list.rooms.push_back ({ -1, juce::File (rooms[0].path).getFileName(), {}, 1, rooms[0].device, rooms[0].inode });

        for (const auto& recorded : folders)
        {
            MoveList::Folder folder;
            folder.path = recorded.path;
            folder.device = recorded.device;
            folder.inode = recorded.inode;

            if (recorded.shown != output
                && ! (recorded.shown.startsWith (output + "/") && DeliveryLimits::splitBelow (recorded.shown.substring (output.length() + 1), folder.below)))
                return false;

            list.folders.push_back (folder);
        }

        // Each other room was made in the folder it served first.
        for (size_t i = 1; i < rooms.size(); ++i)
        {
            const auto room = juce::File (rooms[i].path);
            const auto in = room.getParentDirectory().getFullPathName();
            MoveList::Room listed { -1, room.getFileName(), {}, 1, rooms[i].device, rooms[i].inode };

            for (size_t j = 0; j < folders.size() && listed.in < 0; ++j)
                if (folders[j].path == in)
                    listed.in = (int) j;

            if (listed.in < 0)
                return false;

            list.rooms.push_back (listed);
        }

        return true;
    }

    bool isMarkId (const juce::String& id)
    {
        return id.length() == 32 && id.containsOnly ("0123456789abcdef");
    }

    /** What a list of this version, or of the one before, says of a room; the first is the one
        the list lies in, each other is in a folder of the list. */
    bool readRoom (const juce::var& entry, bool withIds, MoveList& list)
    {
        const auto& f = fields();
        MoveList::Room room;

        if (! isJsonObject (entry) || ! readNumber (entry[f.device], room.device) || ! readNumber (entry[f.inode], room.inode))
            return false;

        if (withIds)
        {
            juce::uint64 resolution = 0;

            if (! entry[f.id].isString() || ! isMarkId (entry[f.id].toString()) || ! readNumber (entry[f.times], resolution) || resolution == 0
                || resolution > (juce::uint64) maxTimeResolution)
                return false;

            room.id = entry[f.id].toString();
            room.timeResolution = (juce::int64) resolution;
        }

        if (! list.rooms.empty())
        {
            if (! entry[f.in].isInt() || ! entry[f.name].isString())
                return false;

            room.in = (int) entry[f.in];
            room.name = entry[f.name].toString();

            if (room.in < 0 || room.in >= (int) list.folders.size() || ! StagingMark::isStagingFolderName (room.name))
                return false;
        }

        list.rooms.push_back (room);
        return true;
    }

    /** What a list of this version, or of the one before, says of its rooms and folders. */
    bool readPlaces (const juce::var& parsed, MoveList& list)
    {
        const auto& f = fields();
        const auto& rooms = parsed[f.rooms];
        const auto& folders = parsed[f.folders];
        const bool withIds = list.recordsIds();

        if (! rooms.isArray() || ! folders.isArray() || rooms.size() < 1 || rooms.size() > DeliveryLimits::maxRooms || folders.size() > DeliveryLimits::maxFolders)
            return false;

        if (withIds)
        {
            const auto& output = parsed[f.output];

            if (! output.isString() || (output.toString().isNotEmpty() && ! DeliveryLimits::isFolderPath (output.toString())))
                return false;

            list.outputPath = output.toString();
        }

        for (const auto& entry : *folders.getArray())
        {
            MoveList::Folder folder;

            if (! isJsonObject (entry) || ! entry[f.below].isString() || ! entry[f.path].isString() || ! readNumber (entry[f.device], folder.device)
                || ! readNumber (entry[f.inode], folder.inode) || ! DeliveryLimits::splitBelow (entry[f.below].toString(), folder.below)
                || ! DeliveryLimits::isFolderPath (entry[f.path].toString()))
                return false;

            folder.path = entry[f.path].toString();
            list.folders.push_back (folder);
        }

        for (const auto& entry : *rooms.getArray())
            if (! readRoom (entry, withIds, list))
                return false;

        return true;
    }

    /** Where the output folder led, for a list that did not say: the path of a folder it recorded,
        less its parts below the output folder, where they end it (links on the way lead elsewhere). */
    juce::String outputPathOf (const MoveList& list)
    {
        for (const auto& folder : list.folders)
        {
            const auto below = "/" + joinBelow (folder.below);

            if (folder.below.isEmpty())
                return folder.path;

            if (folder.path.endsWith (below) && folder.path.length() > below.length())
                return folder.path.dropLastCharacters (below.length());
        }

        return {};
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

bool RecordedState::matches (const Entry& entry, juce::int64 resolution) const
{
    if (kind == Kind::nothing)
        return entry.kind == Entry::Kind::nothing;

    if (kind == Kind::unknown || (entry.kind != Entry::Kind::file && entry.kind != Entry::Kind::link))
        return false;

    // A disk keeps a time at its own resolution: what was seen before a new mount may have been
    // finer than what the disk wrote down.
    const auto there = of (entry);
    const auto apart = (there.seconds - seconds) * 1000000000ll + (there.nanoseconds - nanoseconds);
    return there.kind == kind && there.size == size && (apart == 0 || std::abs (apart) < resolution);
}

bool RecordedState::confirms (const Entry& entry, juce::int64 resolution) const
{
    constexpr juce::int64 finestOfDisksThatRenumber = 1000;
    const auto there = of (entry);
    return kind == Kind::file && there.kind == kind && resolution < finestOfDisksThatRenumber && inode != 0 && there.inode == inode
        && there.size == size && there.seconds == seconds && there.nanoseconds == nanoseconds;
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
    // and the inode (which an earlier version did not give; see readNumber), one space between each.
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
int DeliveryLimits::maxMoves()
{
    return 2 * (maxStems + 1 + maxAlternativeMixes);
}

bool DeliveryLimits::isName (const juce::String& name)
{
    return name.isNotEmpty() && name != "." && name != ".." && ! name.containsChar ('/') && ! name.containsChar (0) && isNameWithinLimits (name);
}

bool DeliveryLimits::isStagedName (const juce::String& name)
{
    const auto number = name.upToFirstOccurrenceOf (".", false, false);
    const auto extension = name.fromFirstOccurrenceOf (".", false, false);
    const bool hasExtension = name.containsChar ('.');

    return number.isNotEmpty() && number.length() <= 9 && number.containsOnly ("0123456789")
        && (! hasExtension || (extension.isNotEmpty() && extension.length() <= 16 && extension.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")));
}

bool DeliveryLimits::isFolderPath (const juce::String& path)
{
    return path.startsWithChar ('/') && path.length() < maxFullPathLength;
}

bool DeliveryLimits::isPlace (const juce::String& folderPath, const juce::String& name)
{
    return isFolderPath (folderPath) && isName (name) && folderPath.length() + 1 + name.length() <= maxFullPathLength;
}

bool DeliveryLimits::isBelow (const juce::StringArray& parts)
{
    int length = 0;

    for (const auto& part : parts)
    {
        if (! isName (part))
            return false;

        length += part.length() + 1;
    }

    return length <= maxFullPathLength;
}

bool DeliveryLimits::splitBelow (const juce::String& path, juce::StringArray& parts)
{
    parts.clear();

    if (path.isEmpty())
        return true;

    auto* start = path.getCharPointer().getAddress();
    auto* end = start + path.getNumBytesAsUTF8();

    for (auto* part = start; part <= end;)
    {
        auto* slash = part;

        while (slash < end && *slash != '/')
            ++slash;

        const auto name = juce::String::fromUTF8 (part, (int) (slash - part));

        if (! isName (name))
            return false;

        parts.add (name);
        part = slash + 1;
    }

    return isBelow (parts);
}

//==============================================================================
bool writeMoveList (int stagingFolder, const MoveList& list, juce::String& error)
{
    const auto& f = fields();

    auto identify = [&f] (juce::DynamicObject& entry, juce::uint64 device, juce::uint64 inode)
    {
        entry.setProperty (f.device, numberText (device));
        entry.setProperty (f.inode, numberText (inode));
    };

    juce::Array<juce::var> rooms, folders, moves;

    for (const auto& room : list.rooms)
    {
        auto* entry = new juce::DynamicObject();

        if (room.in >= 0)
        {
            entry->setProperty (f.in, room.in);
            entry->setProperty (f.name, room.name);
        }

        entry->setProperty (f.id, room.id);
        entry->setProperty (f.times, numberText ((juce::uint64) room.timeResolution));
        identify (*entry, room.device, room.inode);
        rooms.add (juce::var (entry));
    }

    for (const auto& folder : list.folders)
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty (f.below, joinBelow (folder.below));
        entry->setProperty (f.path, folder.path);
        identify (*entry, folder.device, folder.inode);
        folders.add (juce::var (entry));
    }

    for (const auto& move : list.moves)
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty (f.room, move.room);
        entry->setProperty (f.staged, move.stagedName);
        entry->setProperty (f.folder, move.folder);
        entry->setProperty (f.name, move.name);
        entry->setProperty (f.newFile, move.newFile.toText());
        entry->setProperty (f.before, move.before.toText());

        if (move.content.known)
            entry->setProperty (f.content, move.content.toText());

        moves.add (juce::var (entry));
    }

    auto* root = new juce::DynamicObject();
    root->setProperty (f.version, currentVersion);
    root->setProperty (f.output, list.outputPath);
    root->setProperty (f.rooms, rooms);
    root->setProperty (f.folders, folders);
    root->setProperty (f.moves, moves);
    return writeWhole (stagingFolder, moveListName, printJsonDocument (juce::var (root)), error);
}

namespace
{
    /** Each staged name and each target once: keyed by their number and name, hashed. */
    struct SeenOnce
    {
        std::unordered_set<std::string> stagedNames, targets;
        std::map<juce::String, int> folderOfBelow;

        static std::string key (int number, const juce::String& name) { return std::to_string (number) + "/" + name.toStdString(); }
    };

    /** Where a move of a list that records its folders goes. */
    bool readPlaceOfMove (const juce::var& entry, const MoveList& list, MoveList::Move& move)
    {
        const auto& f = fields();
        const auto room = entry[f.room];
        const auto folder = entry[f.folder];

        if (! isJsonObject (entry) || ! room.isInt() || ! folder.isInt() || ! entry[f.name].isString())
            return false;

        move.room = (int) room;
        move.folder = (int) folder;
        move.name = entry[f.name].toString();

        if (move.room < 0 || move.room >= (int) list.rooms.size() || move.folder < 0 || move.folder >= (int) list.folders.size())
            return false;

        const auto& into = list.folders[(size_t) move.folder];
        return (list.version == MoveList::Version::fullPaths ? DeliveryLimits::isName (move.name) : true) && DeliveryLimits::isPlace (into.path, move.name);
    }

    /** Where a move of a list that recorded only its target below the output folder goes: each
        folder added once, however many files go into it. */
    bool readTargetOfMove (const juce::var& target, const juce::String& outputPath, MoveList& list, MoveList::Move& move, SeenOnce& seen)
    {
        juce::StringArray parts;

        if (! target.isString() || target.toString().isEmpty() || ! DeliveryLimits::splitBelow (target.toString(), parts)
            || outputPath.length() + 1 + target.toString().length() > maxFullPathLength)
            return false;

        move.name = parts[parts.size() - 1];
        parts.remove (parts.size() - 1);
        const auto below = joinBelow (parts);
        const auto known = seen.folderOfBelow.find (below);

        if (known != seen.folderOfBelow.end())
        {
            move.folder = known->second;
            return true;
        }

        if ((int) list.folders.size() >= DeliveryLimits::maxMoves())
            return false;

        MoveList::Folder folder;
        folder.below = parts;
        list.folders.push_back (folder);
        seen.folderOfBelow.emplace (below, (int) list.folders.size() - 1);
        move.folder = (int) list.folders.size() - 1;
        return true;
    }

    bool readMove (const juce::var& entry, const juce::String& outputPath, MoveList& list, SeenOnce& seen)
    {
        const auto& f = fields();
        MoveList::Move move;
        juce::var staged;

        if (list.followsLinks())
        {
            staged = entry[f.staged];

            if (! readPlaceOfMove (entry, list, move))
                return false;
        }
        else
        {
            const bool pair = ! list.recordsStates() && entry.isArray() && entry.size() == 2;
            staged = list.recordsStates() ? entry[f.staged] : pair ? entry[0] : juce::var();

            if (! readTargetOfMove (list.recordsStates() ? entry[f.target] : pair ? entry[1] : juce::var(), outputPath, list, move, seen))
                return false;
        }

        if (list.recordsStates()
            && (! isJsonObject (entry) || ! entry[f.newFile].isString() || ! entry[f.before].isString()
                || ! RecordedState::fromText (entry[f.newFile].toString(), move.newFile) || move.newFile.kind != RecordedState::Kind::file
                || ! RecordedState::fromText (entry[f.before].toString(), move.before)))
            return false;

        if (list.recordsIds() && entry.hasProperty (f.content)
            && (! entry[f.content].isString() || ! ContentDigest::fromText (entry[f.content].toString(), move.content)))
            return false;

        if (! staged.isString() || ! DeliveryLimits::isStagedName (staged.toString()) || ! seen.stagedNames.insert (SeenOnce::key (move.room, staged.toString())).second
            || ! seen.targets.insert (SeenOnce::key (move.folder, move.name)).second)
            return false;

        move.stagedName = staged.toString();
        list.moves.push_back (std::move (move));
        return true;
    }

    /** Each place once: no folder twice (by where it is or what it was), no room twice. */
    bool isEachPlaceOnce (const MoveList& list)
    {
        std::set<juce::String> belows;
        std::set<std::pair<juce::uint64, juce::uint64>> identities;
        std::set<std::pair<int, juce::String>> roomPlaces;

        for (const auto& folder : list.folders)
            if (! belows.insert (joinBelow (folder.below)).second || ! identities.emplace (folder.device, folder.inode).second)
                return false;

        for (const auto& room : list.rooms)
            if (! roomPlaces.emplace (room.in, room.name).second)
                return false;

        return true;
    }

    MoveList::Version versionOf (const juce::var& parsed)
    {
        const auto& f = fields();

        if (! isJsonObject (parsed))
            return MoveList::Version::pairs;

        if (parsed[f.version].isInt() && (int) parsed[f.version] == currentVersion)
            return MoveList::Version::current;

        if (parsed[f.version].isInt() && (int) parsed[f.version] == versionWithReservingNote)
            return MoveList::Version::withReservingNote;

        if (parsed[f.version].isInt() && (int) parsed[f.version] == versionWithoutIds)
            return MoveList::Version::belowWithoutIds;

        return parsed.hasProperty (f.folders) ? MoveList::Version::fullPaths : MoveList::Version::relativeTargets;
    }
} // namespace

ListRead readMoveList (int stagingFolder, const juce::String& outputPath, MoveList& list, juce::String& why, const std::function<bool()>& cancelled)
{
    const auto& f = fields();
    list = {};
    juce::MemoryBlock bytes;
    juce::var parsed;

    // Counted before it is parsed: a list of far more moves than a cue writes is refused at once.
    const auto plausible = [] (const juce::MemoryBlock& text) { return countMoves (text) <= DeliveryLimits::maxMoves(); };

    if (const auto read = readWhole (stagingFolder, moveListName, maxListBytes, parsed, bytes, why, plausible); read != ListRead::read)
        return read;

    bytes.reset();

    if (cancelled != nullptr && cancelled())
        return ListRead::cancelled;

    list.version = versionOf (parsed);
    const bool isObject = isJsonObject (parsed);
    const auto moves = isObject ? parsed[f.moves] : parsed;
    const bool withPlaces = list.version >= MoveList::Version::belowWithoutIds;

    if (! moves.isArray() || (isObject && parsed.hasProperty (f.version) && ! withPlaces) || (withPlaces && ! readPlaces (parsed, list))
        || (list.version == MoveList::Version::fullPaths && ! readFullPaths (parsed, list)))
        return ListRead::unreadable;

    if (! list.followsLinks())
        list.rooms.push_back ({});

    if (! isEachPlaceOnce (list))
        return ListRead::unreadable;

    SeenOnce seen;
    size_t count = 0;

    for (const auto& entry : *moves.getArray())
    {
        if (++count % entriesPerCancelCheck == 0 && cancelled != nullptr && cancelled())
            return ListRead::cancelled;

        if (! readMove (entry, outputPath, list, seen))
            return ListRead::unreadable;
    }

    if (cancelled != nullptr && cancelled())
        return ListRead::cancelled;

    if (list.outputPath.isEmpty())
        list.outputPath = outputPathOf (list);

    why = {};
    return ListRead::read;
}

//==============================================================================
bool writeRoomFolders (int stagingFolder, const std::vector<MoveList::Folder>& folders, juce::String& error)
{
    const auto& f = fields();
    juce::Array<juce::var> entries;

    for (const auto& folder : folders)
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty (f.below, joinBelow (folder.below));
        entry->setProperty (f.path, folder.path);
        entries.add (juce::var (entry));
    }

    return writeWhole (stagingFolder, roomFoldersName, printJsonDocument (entries), error);
}

ListRead readRoomFolders (int stagingFolder, std::vector<MoveList::Folder>& folders, juce::String& why)
{
    const auto& f = fields();
    folders.clear();
    juce::MemoryBlock bytes;
    juce::var parsed;

    if (const auto read = readWhole (stagingFolder, roomFoldersName, maxRoomFoldersBytes, parsed, bytes, why); read != ListRead::read)
        return read;

    if (! parsed.isArray() || parsed.size() > DeliveryLimits::maxFolders)
        return ListRead::unreadable;

    for (const auto& entry : *parsed.getArray())
    {
        MoveList::Folder folder;

        if (! isJsonObject (entry) || ! entry[f.below].isString() || ! entry[f.path].isString()
            || ! DeliveryLimits::splitBelow (entry[f.below].toString(), folder.below) || ! DeliveryLimits::isFolderPath (entry[f.path].toString()))
            return ListRead::unreadable;

        folder.path = entry[f.path].toString();
        folders.push_back (folder);
    }

    why = {};
    return ListRead::read;
}

//==============================================================================
const char* const moveInProgressName = "reserving";

namespace
{
    constexpr const char* stepLetters = "iaob";
}

MoveInProgress readMoveInProgress (int stagingFolder)
{
    MoveInProgress noted;
    juce::MemoryBlock bytes;

    if (readSmallFile (stagingFolder, moveInProgressName, 64, bytes) != SmallFileRead::read || bytes.getSize() != 12)
        return noted;

    const std::string text (static_cast<const char*> (bytes.getData()), bytes.getSize());
    const auto* letter = std::strchr (stepLetters, text[10]);
    char* end = nullptr;
    const auto number = std::strtol (text.c_str(), &end, 10);

    if (end != text.c_str() + 9 || text[9] != ' ' || text[11] != '\n' || letter == nullptr || text[10] == 0 || number < 0 || number >= DeliveryLimits::maxMoves())
        return noted;

    noted.move = (int) number;
    noted.step = (MoveInProgress::Step) (letter - stepLetters);
    return noted;
}

} // namespace dunmoor
