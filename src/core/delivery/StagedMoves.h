#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "core/files/FileSystem.h"

namespace dunmoor
{

/** What a place held when a move was planned: nothing, or a regular file or a link told apart by
    its size, its modification time to the nanosecond and its inode (a rename keeps all three).
    Lists written by earlier versions did not say (unknown), or did not give the inode (0). */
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

    /** True when the entry is what was recorded (a known state). */
    bool matches (const Entry& entry) const;

    juce::String toText() const;
    static bool fromText (const juce::String& text, RecordedState& state);
};

/** A folder the moves work in, as the list of moves records it: its path with every link
    resolved, its device and inode, and the path the user knows it by (through links). */
struct RecordedFolder
{
    juce::String path, shown;
    juce::uint64 device = 0, inode = 0;

    /** The folder open, or why not; a folder that is no longer the one recorded is not opened. */
    enum class Found
    {
        open,
        missing,
        other,      // something else is at its path now
        failed
    };
};

/**
    The moves a commit makes from staging folders into the folders the files are delivered to,
    the list of them it writes down before the first, and what brings a move cut short to an end:
    finished (every new file in place, the earlier ones they replace removed) or undone (every
    earlier file back where it was).

    Each staging folder (a room) lies on the disk of the folders its files go to, so that every
    move is a rename within one disk: the room in the output folder, and one in a folder on each
    other disk that a link below the output folder leads to. The room in the output folder keeps
    the list of every move of the commit, with each room and each folder by its resolved path,
    device and inode: a recovery works in those very folders and refuses one that is no longer
    what the list recorded.

    Each move takes the earlier entry at its target (a file, or a link, which is never followed)
    aside into its room's set-aside folder first, then renames the staged file into the target,
    never over anything. The list records what each target held and the staged file itself, so
    that what is found later can be told apart from a file someone put there since: only what the
    list expects is ever moved.
*/
class StagedMoves
{
public:
    /** Both folders by path; the staging folder must be a folder directly inside the output
        folder. */
    StagedMoves (const juce::File& outputFolder, const juce::File& stagingFolder);
    ~StagedMoves();

    /** Opens both folders (the staging folder not through a link). False with the reason. */
    [[nodiscard]] bool open (juce::String& error);

    /** A staged file and where it goes: room 0 is the staging folder in the output folder, the
        others are added with addRoom; folders with addFolder. */
    struct Planned
    {
        int room = 0;
        juce::String stagedName;
        int folder = 0;
        juce::String name;
    };

    /** Adds a room on another disk (open), and returns its number. */
    int addRoom (const RecordedFolder& room, FolderHandle handle);

    /** Notes that the moves of a room's disk take their new name with an empty file first (see
        moveWithoutReplacing): a recovery then knows such a file, left by a move cut short, for
        its own. */
    void noteMovesByReservation (int room);

    /** Adds a folder files are delivered into (open), and returns its number. */
    int addFolder (const RecordedFolder& folder, FolderHandle handle);

    /** Plans the moves, recording what each target holds. Refuses, before anything moves, a
        target that is a folder or anything else but a file or a link, and a folder that is gone;
        error then starts with the target's name. */
    [[nodiscard]] bool plan (const std::vector<Planned>& planned, juce::String& error);

    /** Writes the planned list into the staging folder and puts it, and the staged files of
        every room, on the disk before anything moves. */
    [[nodiscard]] bool writeList (juce::String& error);

    /** How reading the list in a leftover folder went. */
    enum class ListRead
    {
        absent,         // no move was ever begun: a commit writes it before it moves anything
        read,
        unreadable,     // damaged, empty, too large, not a file or not of ours: why says which
        cancelled
    };

    /** Reads the list and opens what it names; cancelled asks now and then whether to stop. */
    ListRead readList (juce::String& why, const std::function<bool()>& cancelled = {});

    /** Called after each file moved into place, with the count of moves complete. */
    using MoveObserver = std::function<void (int movesComplete)>;

    /** The result of bringing the moves to an end. */
    struct Outcome
    {
        enum class Kind
        {
            notBegun,   // nothing in the output folder was touched: the staging folder can go
            finished,
            undone,
            blocked,    // something is not as the list expects: nothing was moved
            failed,     // a move failed part-way: what was moved stays, the list still says it
            cancelled   // stopped between two moves: the list still says what is left
        };

        Kind kind = Kind::notBegun;
        juce::String reason;    // blocked or failed: why, as a clause ("'...' is a link")
        juce::String inTheWay;  // blocked: the one path that stops it, if it is one;
                                // failed: the place of the move that failed
        juce::String cause;     // failed: what happened, as a clause
        int movesMade = 0;      // files moved into place or back
    };

    /** Makes the planned moves (after writeList). Each step looks at every place first and moves
        nothing when something is not as the list expects. beforeSettingAside is called with the
        count of moves complete between the last look at an earlier entry and its move aside (a
        test saves a file there then). */
    Outcome makeMoves (const MoveObserver& afterFileMoved, const MoveObserver& beforeSettingAside = {});

    /** Brings moves a render left cut short to an end: finished when every new file is there to
        move, undone otherwise; notBegun when none had begun. */
    Outcome finishOrUndo (const std::function<bool()>& cancelled = {});

    /** Undoes whatever was moved. */
    Outcome undo();

    /** The staging folder, open. */
    int getStagingFolderHandle() const noexcept;

    /** The rooms on other disks that the list names and that are there, as paths. */
    juce::StringArray getOtherRooms() const;

    /** The set-aside folders that hold anything, as paths (for telling the user where earlier
        files wait). */
    juce::StringArray getSetAsideFolders() const;

    /** Removes every room but the staging folder's mark, which the caller still holds: the
        set-aside earlier files first and then the list, so that a removal cut short leaves no
        earlier file without the list that says where it goes. False (with why) when anything is
        kept: when the moves' folders could not be put on the disk, or an earlier file could not
        be removed. Nothing outside the rooms is touched. */
    bool emptyRooms (juce::String& why);

    /** Removes the staging folder once emptyRooms emptied it and its mark was let go of. */
    void removeEmptiedStagingFolder();

    /** emptyRooms and then the staging folder, for a folder whose mark nobody holds. */
    bool removeStagingFolder (juce::String& why);

    /** The name of the list in the staging folder. */
    static const char* const listName;

    /** The folder in each room where earlier entries wait while they are replaced. */
    static const char* const setAsideName;

    /** The name of the mark inside every room. */
    static constexpr const char* markName = ".brackenfold-staging";

    /** The deepest folder below a room that is ever removed: no list this program writes makes
        one deeper. */
    static constexpr int maxRemovedDepth = 256;

private:
    struct Tree;
    struct Move;
    struct Decision;

    enum class Aim
    {
        commit,
        recover,
        undo
    };

    Outcome run (Aim aim, const MoveObserver& afterFileMoved, const std::function<bool()>& cancelled, const MoveObserver& beforeSettingAside = {});
    Decision decide (Aim aim, const std::function<bool()>& cancelled);
    bool syncTargetFolders() const;
    int addAside (const Move& move);
    void openRecorded();

    juce::String targetPath (const Move& move) const;
    juce::String stagedPath (const Move& move) const;
    juce::String asidePath (const Move& move) const;

    struct Place
    {
        RecordedFolder recorded;
        FolderHandle handle;
        RecordedFolder::Found found = RecordedFolder::Found::open;
        int treeNode = -1;      // a folder of an older list: reached part by part below the output folder
        FolderHandle mark;      // a leftover room's mark, locked while the room is worked in
        bool movesByReservation = false;
    };

    juce::File outputFolder, stagingFolder;
    FolderHandle output;
    std::vector<Place> rooms, folders;
    std::vector<Move> moves;
    std::unique_ptr<Tree> below;                        // folders of older lists, below the output folder
    std::vector<std::unique_ptr<Tree>> asides;          // per room, below its set-aside folder
    std::map<std::pair<int, int>, int> asideNodes;      // {room, folder}: its node in the room's set-aside tree
    bool olderList = false;
    struct timespec listWritten {};     // of a list read
    bool placesOnDisk = true;   // false when the disk failed to take the names of what was moved

    JUCE_DECLARE_NON_COPYABLE (StagedMoves)
};

} // namespace dunmoor
