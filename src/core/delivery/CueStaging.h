#pragma once

#include <juce_core/juce_core.h>

#include "Advice.h"
#include "StagedMoves.h"
#include "StagingMark.h"
#include "core/files/ContentHash.h"

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace dunmoor
{

/**
    Keeps two renders of ours from writing into one output folder at the same time, in this
    program or in another: a lock on the folder itself (which the system lets go of when the
    program ends, however it ends), and a list of the folders this program's renders hold, for
    disks whose locks only tell one program from another. Held until destroyed or released.
*/
class OutputFolderLock
{
public:
    OutputFolderLock() = default;
    ~OutputFolderLock();

    /** Creates the folder when it is missing and takes its lock without waiting. False with the
        reason in error when another render holds it or the folder can't be made. Where the disk
        has no locks, a holder file in the folder names this process instead (see StagingMark): one
        whose process is gone is taken over, one of a render still running, here or on another
        computer, keeps the folder to it. */
    [[nodiscard]] bool take (const juce::File& folder, juce::String& error);

    /** What the user does when take said no, as data. */
    const std::vector<Advice>& getAdvice() const noexcept { return advice; }

    void release();

    /** The holder file's name in an output folder on a disk without locks. */
    static constexpr const char* holderName = ".brackenfold-render";

private:
    bool takeByHolder (const juce::File& folder, juce::String& error);

    juce::String heldPath;
    int handle = -1;
    FolderHandle holderFolder;      // where a holder file names this process, on a disk without locks
    std::vector<Advice> advice;

    JUCE_DECLARE_NON_COPYABLE (OutputFolderLock)
};

/**
    Where a cue's files are written before anyone can see them: a hidden folder inside the
    cue's output folder (so on the same disk, and moving a file into place is a rename), and one
    in a folder on each other disk that a link below the output folder leads to (a STEMS folder
    kept on a larger disk). Once the whole cue has succeeded, commit moves every file to its place
    together; a cue that fails is discarded, and the files of an earlier delivery stay exactly as
    they were. Used on the rendering thread only.

    Each folder the files go into is resolved once, before anything is written: a link the user
    made is followed, and the files go to the folder it led to then, whatever it leads to later.

    Each staging folder carries a mark of ours, written first thing, and the render holds a lock
    on the mark for as long as the folder lives (the system lets go of it when the program ends,
    however it ends). A marked folder whose lock can be taken was left by a render that never
    finished (killed, crashed, the power cut): removeLeftovers takes such folders away before the
    next cue is staged beside them.

    Before commit moves the first file it writes down every move it is about to make, in every
    folder, and what each place held, so that a move cut short (the program killed half-way, the
    power cut) can be finished or undone by the next render: the folders then hold one whole
    delivery, the earlier one or the new one, never parts of both, and no file it did not write or
    find there is moved.
*/
class CueStaging
{
public:
    /** Called after each file commit moves into place, with the count moved so far (a test
        stops the move there). */
    using MoveObserver = std::function<void (int filesMoved)>;

    explicit CueStaging (const juce::File& outputFolder, MoveObserver afterFileMoved = {});

    /** Discards whatever was not committed. */
    ~CueStaging();

    /** Called by commit between its last look at the earlier file in a place and the move that
        sets it aside, with that place (a test saves a file there then). */
    void setBeforeSettingAside (std::function<void (const juce::File& place)> observer) { beforeSettingAside = std::move (observer); }

    /** Resolves the folders the cue's files go into (made already), once and before anything is
        written: each is followed through its links and, when it lies on another disk than the
        output folder, gets a staging folder of its own there. A folder outside the output folder,
        or on another disk, is locked as the output folder is, and what renders that never
        finished left in it is removed first (see getLeftoversFound); cancelled is asked now and
        then while they are. False, with what to do in error, when the cue can't be delivered: a
        folder another render is writing into, one a staging folder can't be made in, a leftover
        that has to be kept as it is, or a disk that can't move a file into place without the risk
        of replacing another one; false with no error when cancelled said yes. */
    [[nodiscard]] bool prepare (const std::vector<juce::File>& targetFolders, juce::String& error, std::function<bool()> cancelled = {});

    /** The staging folder in the output folder, created on first use; an empty file with the
        reason in error. */
    juce::File getFolder (juce::String& error);

    /** The staging folder on the disk of a folder the files go into (resolved on first use when
        prepare did not name it). */
    juce::File getFolderFor (const juce::File& targetFolder, juce::String& error);

    /** Where the file meant for finalFile (inside the output folder) is written until commit: a
        short name of its own in the staging folder. An empty file with the reason in error. */
    juce::File stage (const juce::File& finalFile, juce::String& error);

    /** The digest of what was written at a staged file, taken as it was written: the list of moves
        records it, so that a recovery knows the file wherever it is found. */
    void noteContent (const juce::File& staged, const ContentDigest& digest);

    /** Checks, before anything is written, that each of the files (as the cue names them, in
        folders prepare resolved) can be delivered: that the path each leads to, links resolved,
        is not too long, and that no two lead to one place (two folders that lead to one, each
        given a file of one name). False with the first that can't, and why. */
    [[nodiscard]] bool checkPlaces (const std::vector<juce::File>& finalFiles, juce::String& error);

    /** Where the staging folder in the output folder is (empty before it was made), as a path to show. */
    juce::String getFolderPath() const { return rooms.empty() ? juce::String() : rooms[0].folder.getFullPathName(); }

    /** True once anything has been staged. */
    bool isInUse() const noexcept { return ! files.empty(); }

    /** The text with every path inside the staging folder named as the user will look for it:
        a staged file as the file it becomes, any other (an encoder's working file, a mix held
        until measured) as the output folder. */
    juce::String nameAsDelivered (const juce::String& text) const;

    /** The same, for a text that also names staged files by their short names alone, in
        quotes (as a check that reads them back where they wait does). */
    juce::String nameShortNamesAsDelivered (const juce::String& text) const;

    /** True when the staging folder was made and is no longer there (it, or the output folder,
        was removed while the cue was written). */
    bool wasRemoved() const;

    /** True when a file is already where a staged file goes: commit would replace it. */
    bool replacesEarlierFiles() const;

    /** Moves every staged file into its place, each earlier file (or link) it replaces set aside
        first and removed once all are in place. A target that is a folder or anything else but a
        file or a link, or a folder that is gone, refuses the commit before anything moves. When one cannot be moved,
        every file already moved goes back, the earlier files are put back where they were, and
        error says why. */
    [[nodiscard]] bool commit (juce::String& error);

    /** True when a commit that failed could not be undone whole: the earlier files it had set
        aside wait in the staging folders, which are then kept with the list of moves. */
    bool hasEarlierFilesOutOfPlace() const noexcept { return earlierFilesOutOfPlace; }

    /** What the user is told of such a commit: what became of the move and what to do. */
    const juce::String& describeEarlierFilesOutOfPlace() const noexcept { return outOfPlaceMessage; }

    /** What the user does about such a commit, as data (the words above are made from it). */
    const std::vector<Advice>& getAdvice() const noexcept { return outOfPlaceAdvice; }

    /** After a commit that delivered every file: why the staging folder is still there (the
        next render removes it), or empty. */
    const juce::String& describeLeftBehind() const noexcept { return leftBehind; }

    /** Removes the staging folder and everything in it (but keeps it while it holds earlier
        files that could not be put back). */
    void discard();

    /** What removeLeftovers did to moves into place that were cut short. */
    struct Leftovers
    {
        int movesFinished = 0;      // interrupted moves completed: the new delivery is whole
        int movesFoundComplete = 0; // moves found with every file in place: only their folder was left
        int movesUndone = 0;        // interrupted moves taken back: the earlier delivery is whole again
        int stoppedBeforeMoving = 0;    // renders stopped before their moves, whose written files were removed
        juce::StringArray kept;     // for each folder kept as it is, what stopped its recovery and what to do
        std::vector<Advice> advice; // what the user does so that the kept folders can be brought to an end, in order
        juce::StringArray notes;    // what could not be removed although its move was brought to an end
        bool cancelled = false;     // stopped when asked: what is left is taken up by the next render
    };

    /** Removes the staging folders that renders which never finished left in the folder:
        hidden folders of our staging name holding our mark that no running render holds (see
        StagingMark::claim), and those a render killed while it made them left empty or holding
        only its unfinished mark. A move into place that such a render had begun is finished when
        every file it still had to move is there, and undone otherwise, following its list of
        moves in every folder it names, each reached from this folder; it moves or removes only
        what the list expects in each place. Whether the move had begun is told by its staging
        folders alone. A folder whose list can't be read, that set files aside without one, where a
        staging folder or a folder of the list can't be found (a disk not connected, a link led
        elsewhere), or where something is not as its list expects (a file put in a place since) is
        kept as it is, with the reason and what to do in kept. A folder holding more staging
        folders than renders leave is kept unread.

        A staging folder made here for the files of a render into another output folder is that
        render's to end, with a note; where the staging folder that kept its list is gone, a render
        into that output folder (servingOutput, when the folder is one it delivers into) removes it
        when it holds no earlier file, and keeps it, saying where they wait, when it does. Nothing
        else is touched, and a folder in use by a render still running is left alone. cancelled is
        asked now and then; when it says yes the recovery stops between two moves, leaving the list
        for the next render. The caller holds the folder's lock (see OutputFolderLock). */
    static Leftovers removeLeftovers (const juce::File& outputFolder, const std::function<bool()>& cancelled = {},
                                      const juce::File& servingOutput = {});

    /** What the removal of leftovers in a folder (as the cue names it) found. */
    struct FolderLeftovers
    {
        juce::File folder;
        Leftovers found;
    };

    /** What prepare found in the folders outside the output folder or on other disks. */
    const std::vector<FolderLeftovers>& getLeftoversFound() const noexcept { return leftoversFound; }

    /** The name of the mark inside every staging folder. */
    static constexpr const char* markName = StagingMark::name;

    /** The most staging folders with a list of moves that a recovery takes up in one folder: a
        render takes up what an earlier one left before it makes its own, so there is never more
        than one or two. */
    static constexpr int maxLeftoversWithLists = 4;

    /** The most staging folders, with lists or without, that a recovery looks into in one folder. */
    static constexpr int maxStagingFolders = 16;

private:
    struct Room
    {
        juce::File folder;
        FolderHandle handle;
        StagingMark::HeldMark mark; // held while the folder lives
        Mount mount;                // the file system it is on (see mountOf)
        juce::String id;            // in its mark
        juce::int64 timeResolution = 1;     // of its disk's times, in nanoseconds
        int host = -1;              // the target it was made in (-1: the output folder)
    };

    struct Target
    {
        juce::File folder;          // as the files are named
        juce::StringArray otherNames;   // further paths that lead to it
        juce::StringArray below;    // its parts below the output folder
        juce::String resolved;      // where the files go, links resolved
        juce::uint64 device = 0, inode = 0;
        FolderHandle handle;
        int room = 0;
    };

    struct Staged
    {
        juce::File staged, final;
        int target = 0;
        ContentDigest content;      // of what was written into staged, when noted
    };

    /** The target a folder's files go into, taken on first use: resolved, the leftovers of stopped
        renders taken up where it lies outside the output folder or on another disk, and a staging
        folder made on its disk where there is none. -1 with the reason in error. */
    int takeTarget (const juce::File& folder, juce::String& error);
    bool resolveTarget (Target& target, juce::String& error) const;
    bool takeUpLeftoversIn (const Target& target, juce::String& error);
    bool makeRoomFor (Target& target, juce::String& error);
    juce::File stagedFileFor (int target, const juce::File& finalFile, int number) const;
    bool checkPlace (int target, const juce::File& finalFile, const std::multimap<juce::String, juce::File>& others, juce::String& error) const;
    std::unique_ptr<StagedMoves> openMoves (juce::String& error) const;
    void undoCommit (StagedMoves& moves);
    bool makeRoom (Room& room, const juce::File& in, const Room* primary, juce::String& error);
    void releaseLocks();
    void removeRooms();

    juce::File outputFolder;
    MoveObserver afterFileMoved;
    std::function<void (const juce::File& place)> beforeSettingAside;
    std::vector<Room> rooms;        // [0] in the output folder, when made
    std::vector<Target> targets;
    std::vector<Staged> files;      // in staging order
    std::vector<std::unique_ptr<OutputFolderLock>> folderLocks;
    std::vector<FolderLeftovers> leftoversFound;
    std::function<bool()> cancelled;
    bool earlierFilesOutOfPlace = false;
    juce::String outOfPlaceMessage, leftBehind;
    std::vector<Advice> outOfPlaceAdvice;

    JUCE_DECLARE_NON_COPYABLE (CueStaging)
};

} // namespace dunmoor
