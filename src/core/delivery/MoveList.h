#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

#include "core/files/ContentHash.h"
#include "core/files/FileSystem.h"

namespace dunmoor
{

/** What a place held when a move was planned: nothing, or a regular file or a link told apart by
    its size and its modification time (a rename keeps both, and so does a disk mounted again or
    a folder copied with its times); its inode is noted too, which may confirm a file on a disk
    whose numbers stay, but never tells a file apart: exFAT and FAT disks number their files anew
    at every mount. Lists written by earlier versions did not say (unknown), or did not give the
    inode (0). */
struct RecordedState
{
    enum class Kind
    {
        nothing,
        file,
        link,
        unknown
    };

    Kind kind = Kind::unknown;
    juce::int64 size = 0;
    juce::int64 seconds = 0;
    juce::int64 nanoseconds = 0;
    juce::uint64 inode = 0;

    /** What the entry is: a file or a link; anything else is recorded as nothing. */
    static RecordedState of (const Entry& entry);

    /** True when the entry is what was recorded (a known state): the same kind and size, and a
        modification time within the disk's resolution (in nanoseconds) of the one recorded. */
    bool matches (const Entry& entry, juce::int64 resolution) const;

    /** True when the entry is surely the file recorded without a look at its content: on a disk
        whose times are finer than a microsecond (one that keeps its inode numbers), the same inode,
        size and time to the nanosecond. */
    bool confirms (const Entry& entry, juce::int64 resolution) const;

    juce::String toText() const;
    static bool fromText (const juce::String& text, RecordedState& state);
};

/**
    The list of moves a commit writes into its staging folder before it moves anything: the
    staging folders its files wait in (rooms), the folders they go to and each move with what the
    places held. Every place is recorded by where it lies below the output folder, so that a
    recovery finds it from where the list lies, whatever path leads to the output folder then;
    the path a folder led to (its links resolved) and its device and inode say which folder it
    was, and where.

    Lists of earlier versions are read too: the one before recorded every place by its full path
    (read as the same places below the output folder), the one before that targets below the
    output folder with what each place held, and the first bare [staged name, target] pairs.
*/
struct MoveList
{
    enum class Version
    {
        pairs,              // the first: what each place held is unknown
        relativeTargets,    // targets below the output folder, reached through no link
        fullPaths,          // places by their full paths
        belowWithoutIds,    // places below the output folder, staging folders without their ids
        withReservingNote,  // staging folders with their ids; the move taking a name by a reservation noted
        current             // as the one before, with a journal of every step of the moves beside it
    };

    /** A staging folder. Room 0 is the one that keeps the list, in the output folder. */
    struct Room
    {
        int in = -1;                    // the folder it was made in (-1: the output folder)
        juce::String name;
        juce::String id;                // the id in its mark (empty: not recorded)
        juce::int64 timeResolution = 1; // of its disk's times, in nanoseconds
        juce::uint64 device = 0, inode = 0;
    };

    /** A folder files are delivered into. */
    struct Folder
    {
        juce::StringArray below;        // its parts below the output folder (none: the output folder itself)
        juce::String path;              // where it led, links resolved (empty: not recorded)
        juce::uint64 device = 0, inode = 0;
    };

    struct Move
    {
        int room = 0;
        juce::String stagedName;
        int folder = 0;
        juce::String name;
        RecordedState newFile, before;
        ContentDigest content;          // of the new file, taken as it was written (unknown: not recorded)
    };

    Version version = Version::current;
    juce::String outputPath;            // where the output folder led, links resolved (empty: not recorded)
    std::vector<Room> rooms;
    std::vector<Folder> folders;
    std::vector<Move> moves;

    /** Whether what each place held was recorded. */
    bool recordsStates() const noexcept { return version != Version::pairs; }

    /** Whether the folders may be reached through the links below the output folder (the user's
        choice when the moves were planned), each then checked to be the folder recorded. */
    bool followsLinks() const noexcept { return version >= Version::fullPaths; }

    /** Whether its staging folders are recorded with the ids in their marks (and each move with
        the digest of its new file). */
    bool recordsIds() const noexcept { return version >= Version::withReservingNote; }
};

/** The limits of what a list holds, the same for the writer and the reader, so that every list
    this program writes can be read back. */
namespace DeliveryLimits
{
    /** The most files a cue writes: every stem, the full mix and every alternative mix, in the two
        format entries that are written. */
    int maxMoves();

    /** The most folders a cue delivers into: each of the two format entries that are written puts
        its mixes into one folder and its stems into one. */
    constexpr int maxFolders = 2 * 2;

    /** The staging folder in the output folder, and one on the disk of each folder. */
    constexpr int maxRooms = 1 + maxFolders;

    /** A name of a delivered file or folder: one part, of at most the bytes a name may have. A
        part may start with "~": it is a name like any other. */
    bool isName (const juce::String& name);

    /** A folder a cue may deliver into, links resolved: an absolute path with room for a file. */
    bool isFolderPath (const juce::String& path);

    /** A place a cue may deliver to: its folder's path (links resolved) and its name. */
    bool isPlace (const juce::String& folderPath, const juce::String& name);

    /** A folder below the output folder as parts, each a name, no longer than a path may be. */
    bool isBelow (const juce::StringArray& parts);

    /** A name a staging folder gives a file it holds: a number and the delivered file's extension. */
    bool isStagedName (const juce::String& name);

    /** The parts of a relative path ("" gives none): false for an empty part, "." or "..". */
    bool splitBelow (const juce::String& path, juce::StringArray& parts);
} // namespace DeliveryLimits

/** How reading a list, or the note of the rooms being made, went. */
enum class ListRead
{
    absent,         // never written
    read,
    unreadable,     // damaged, empty, too large, not a file or not of ours: why says which
    cancelled
};

/** The list's name in the staging folder. */
extern const char* const moveListName;

/** Writes the list into the staging folder under its name, whole or not at all, and puts it on
    the disk. False with the reason. */
bool writeMoveList (int stagingFolder, const MoveList& list, juce::String& error);

/** Reads the list in the staging folder, accepting only what this program (of this version or an
    earlier one) writes; outputPath is where the output folder is now (for the limits of lists
    that recorded no paths). cancelled is asked now and then. */
ListRead readMoveList (int stagingFolder, const juce::String& outputPath, MoveList& list, juce::String& why,
                       const std::function<bool()>& cancelled = {});

/** Notes in the staging folder of the output folder, before a staging folder is made on another
    disk, the folders where such folders are made (below the output folder, and where they led):
    a render killed before it wrote its list of moves leaves the recovery where to find them. */
bool writeRoomFolders (int stagingFolder, const std::vector<MoveList::Folder>& folders, juce::String& error);

/** Reads that note. */
ListRead readRoomFolders (int stagingFolder, std::vector<MoveList::Folder>& folders, juce::String& why);

/** A move that took its new name with a reservation (see moveWithoutReplacing), as the version
    before this one noted it in the staging folder that keeps the list before the reservation was
    made: a render killed before the reservation said whose it was left an empty file at that
    place, which the recovery then knows for its own. */
struct MoveInProgress
{
    enum class Step
    {
        intoPlace,  // the new file from its room to its place
        aside,      // the earlier entry from its place to the set-aside folder
        out,        // the new file from its place back to its room
        back        // the earlier entry from the set-aside folder back to its place
    };

    int move = -1;  // -1: none noted
    Step step = Step::intoPlace;
};

/** Reads the note a list of the version before left (none when it is not there or not one of ours). */
MoveInProgress readMoveInProgress (int stagingFolder);

/** The note's name in the staging folder. */
extern const char* const moveInProgressName;

} // namespace dunmoor
