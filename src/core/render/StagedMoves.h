#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <utility>
#include <vector>

namespace dunmoor
{

/** An open folder, worked in by names relative to it; closed when destroyed. */
class FolderHandle
{
public:
    FolderHandle() = default;
    explicit FolderHandle (int descriptor) noexcept : fd (descriptor) {}
    ~FolderHandle();

    FolderHandle (FolderHandle&& other) noexcept;
    FolderHandle& operator= (FolderHandle&& other) noexcept;

    int get() const noexcept { return fd; }
    bool isOpen() const noexcept { return fd >= 0; }

private:
    int fd = -1;

    JUCE_DECLARE_NON_COPYABLE (FolderHandle)
};

/** How reading a small file of ours whole went. */
enum class SmallFileRead
{
    read,
    missing,
    notAFile,       // a folder, a link, a pipe, a device ...
    tooLarge,
    failed
};

/** Reads the file at the name in the folder whole, without following a link at the name or
    waiting on anything that is not a regular file (checked on the open handle), reading at most
    limit bytes and one more to find a longer file, whatever size it reports. */
SmallFileRead readSmallFile (int folder, const char* name, size_t limit, juce::MemoryBlock& bytes);

/** The same on a file already open. */
SmallFileRead readSmallFile (int handle, size_t limit, juce::MemoryBlock& bytes);

/** What a place held when a move was planned: nothing, or a regular file told apart by its size
    and its modification time to the nanosecond (a rename keeps both). Lists written by earlier
    versions did not say: unknown. */
struct RecordedState
{
    enum class Kind
    {
        nothing,
        file,
        unknown
    };

    Kind kind = Kind::unknown;
    juce::int64 size = 0;
    juce::int64 seconds = 0;
    juce::int64 nanoseconds = 0;

    juce::String toText() const;
    static bool fromText (const juce::String& text, RecordedState& state);
};

/**
    The moves a commit makes from a staging folder into its output folder, the list of them it
    writes down before the first, and what brings a move cut short to an end: finished (every
    new file in place, the earlier ones they replace removed) or undone (every earlier file back
    where it was).

    Each move takes the earlier file at its target aside into the staging folder's set-aside
    folder first, then renames the staged file into the target, never over anything. The list
    records what each target held and the staged file itself, so that what is found later can be
    told apart from a file someone put there since: only what the list expects is ever moved. All
    work goes through folder handles, without following a link below the output folder; a link
    on any path a move would touch refuses the whole list.
*/
class StagedMoves
{
public:
    /** Both folders by path; the staging folder must be a folder directly inside the output
        folder. */
    StagedMoves (const juce::File& outputFolder, const juce::File& stagingFolder);

    /** Opens both folders (the staging folder not through a link). False with the reason. */
    [[nodiscard]] bool open (juce::String& error);

    /** Plans the moves of the staged files (names in the staging folder) to their targets (paths
        below the output folder), recording what each target holds. Refuses, before anything
        moves, a target that is a folder, a link or anything else but a file, and a target path
        through a link or a folder that is missing; error then starts with the target's name. */
    [[nodiscard]] bool plan (const std::vector<std::pair<juce::String, juce::String>>& stagedAndTargets, juce::String& error);

    /** Writes the planned list into the staging folder and puts it, and the names of the staged
        files beside it, on the disk before anything moves. */
    [[nodiscard]] bool writeList (juce::String& error);

    /** How reading the list in a leftover folder went. */
    enum class ListRead
    {
        absent,         // no move was ever begun: a commit writes it before it moves anything
        read,
        unreadable      // damaged, empty, too large or not a file: why says which
    };

    ListRead readList (juce::String& why);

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
            failed      // a move failed part-way: what was moved stays, the list still says it
        };

        Kind kind = Kind::notBegun;
        juce::String reason;    // blocked or failed: why, as a clause ("'...' is a link")
        juce::String inTheWay;  // blocked: the one path in the output folder that stops it, if it is one;
                                // failed: the place of the move that failed
        juce::String cause;     // failed: what the system said
    };

    /** Makes the planned moves (after writeList). Each step looks at every place first and moves
        nothing when something is not as the list expects. */
    Outcome makeMoves (const MoveObserver& afterFileMoved);

    /** Brings moves a render left cut short to an end: finished when every new file is there to
        move, undone otherwise; notBegun when none had begun. */
    Outcome finishOrUndo();

    /** Undoes whatever was moved. */
    Outcome undo();

    /** The staging folder, open. */
    int getStagingFolderHandle() const noexcept { return staging.get(); }

    /** True when anything is where earlier files are set aside. */
    bool hasSetAsideFolder() const;

    /** Removes the staging folder and all in it, the set-aside earlier files first and then the
        list, so that a removal cut short leaves no earlier file without the list that says where
        it goes. Kept when the moves' folders could not be put on the disk, or an earlier file
        could not be removed. Nothing outside it is touched. */
    void removeStagingFolder();

    /** The name of the list in the staging folder. */
    static const char* const listName;

    /** The folder in the staging folder where earlier files wait while they are replaced. */
    static const char* const setAsideName;

private:
    struct Move
    {
        juce::String stagedName;
        juce::StringArray targetParts;      // below the output folder
        RecordedState newFile, before;
    };

    struct Decision;

    enum class Aim
    {
        commit,
        recover,
        undo
    };

    Outcome run (Aim aim, const MoveObserver& afterFileMoved);
    Decision decide (Aim aim) const;
    juce::String targetPath (const Move& move) const;
    juce::String asidePath (const Move& move) const;
    bool syncTargetFolders() const;

    juce::File outputFolder, stagingFolder;
    FolderHandle output, staging;
    std::vector<Move> moves;
    bool placesOnDisk = true;   // false when the disk failed to take the names of what was moved

    JUCE_DECLARE_NON_COPYABLE (StagedMoves)
};

} // namespace dunmoor
