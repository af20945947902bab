#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "Advice.h"
#include "FolderTree.h"
#include "MoveJournal.h"
#include "MoveList.h"
#include "StagingMark.h"

namespace dunmoor
{

/**
    The moves a commit makes from staging folders into the folders the files are delivered to,
    the list of them it writes down before the first, and what brings a move cut short to an end:
    finished (every new file in place, the earlier ones they replace removed) or undone (every
    earlier file back where it was).

    Each staging folder (a room) lies on the disk of the folders its files go to, so that every
    move is a rename within one disk: the room in the output folder, which keeps the list, and one
    in a folder on each other disk that a link below the output folder leads to.

    Each move takes the earlier entry at its target (a file, or a link, which is never followed)
    aside into its room's set-aside folder first, then renames the staged file into the target,
    never over anything. The list records what each target held and the staged file itself, so
    that what is found later can be told apart from a file someone put there since: only what the
    list expects is ever moved.

    A recovery knows what is its own by what it wrote, never by numbers a disk may change (exFAT
    and FAT disks number their files anew at every mount, a copied folder has numbers of its own):
    a room by the id in its mark, which the list records; a folder by the room in it, or by its
    place below the output folder, reached through the links below it; a file in a room by its
    name there; a file at a delivery name by its size, its time at the disk's resolution and, for a
    file the render wrote, the digest of its content taken while it was written. Device and inode
    numbers may confirm, never refuse. Whether the moves had begun, and whether every move was
    made, is told by the rooms alone, before anything else is looked at: a room that can't be
    found keeps everything as it is, and the reason says which place to bring back.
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
        ContentDigest content;      // of the staged file, taken as it was written
    };

    /** What a commit records of a room: the id in its mark and its disk's resolution of times. */
    void describeRoom (int room, const juce::String& id, juce::int64 timeResolution);

    /** Adds a folder files are delivered into (open): its parts below the output folder, and
        where it led, links resolved. Returns its number. */
    int addFolder (const juce::StringArray& below, const juce::String& resolvedPath, FolderHandle handle);

    /** Adds a room on another disk (open), made in a folder added before, and returns its number. */
    int addRoom (int inFolder, const juce::String& name, FolderHandle handle);

    /** Plans the moves, recording what each target holds. Refuses, before anything moves, a
        target that is a folder or anything else but a file or a link, and a folder that is gone;
        error then starts with the target's name. */
    [[nodiscard]] bool plan (const std::vector<Planned>& planned, juce::String& error);

    /** Writes the planned list into the staging folder and puts it, and the staged files of
        every room, on the disk before anything moves. */
    [[nodiscard]] bool writeList (juce::String& error);

    /** Reads the list in a leftover staging folder and finds every room it names, from where it
        lies; cancelled asks now and then whether to stop. absent: no move was ever begun (a commit
        writes the list before it moves anything). */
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
            blocked,    // something is not as the list expects, or can't be found: nothing was moved
            failed,     // a move failed part-way: what was moved stays, the list still says it
            cancelled   // stopped between two moves: the list still says what is left
        };

        Kind kind = Kind::notBegun;
        bool beforeAnyMove = false; // blocked before the render that left it had moved anything
        bool afterEveryMove = false;    // blocked once every move was made, while its staging folders were removed
        juce::String reason;    // blocked or failed: why, as a clause ("'...' is a link")
        juce::String inTheWay;  // blocked: the one path that stops it, if it is one;
                                // failed: the place of the move that failed
        juce::String bringBack; // blocked: the folder or disk that has to be there again, if that is what stops it
        juce::String release;   // blocked: the holder a render of another computer left, if that is what stops it
        juce::String cause;     // failed: what happened, as a clause
        juce::String strayFile, strayFileHome;  // blocked: a file at a staged name that is not the one written, and the place it came from
        int movesMade = 0;      // files moved into place or back
    };

    /** For a leftover staging folder without a list: finds the rooms it made on other disks, in
        the folders below the output folder that it noted (see writeRoomFolders), so that they go
        with it; notBegun, or blocked (with why, and the folder to bring back) when a folder can't
        be reached or the note can't be read. */
    Outcome findNotedRooms (bool afterEveryMove = false);

    /** Makes the planned moves (after writeList). Each step looks at every place first and moves
        nothing when something is not as the list expects. beforeSettingAside is called with the
        count of moves complete between the last look at an earlier entry and its move aside (a
        test saves a file there then). */
    Outcome makeMoves (const MoveObserver& afterFileMoved, const MoveObserver& beforeSettingAside = {});

    /** Brings moves a render left cut short to an end: finished when every new file is there to
        move, undone otherwise; notBegun when the rooms show that none had begun. A file at the
        place of a staged file that is not the one written (a file of the user's that an undo cut
        short had taken for the new one) goes back to its place, or keeps the rooms as they are. */
    Outcome finishOrUndo (const std::function<bool()>& cancelled = {});

    /** Undoes whatever was moved. */
    Outcome undo();

    /** The staging folder, open. */
    int getStagingFolderHandle() const noexcept;

    /** The rooms, as paths to show (those that are there). */
    juce::StringArray getRooms() const;

    /** The set-aside folders that hold anything, as paths (for telling the user where earlier
        files wait). */
    juce::StringArray getSetAsideFolders() const;

    /** What the user does about a move that stopped and can't be ended by the program: each
        earlier file that waits (only what is there) put back, then the list deleted; never the
        advice to delete a folder that holds earlier files. */
    std::vector<Advice> adviceWhereFilesWait() const;

    /** Where the earlier files set aside and the new files still to move wait (only what is there),
        as a clause; empty when none does. */
    juce::String describeFilesWaiting() const;

    /** Removes every room but the staging folder's mark, which the caller still holds: the
        set-aside earlier files first and then the list, so that a removal cut short leaves no
        earlier file without the list that says where it goes. False (with why) when anything is
        kept: when the moves' folders could not be put on the disk, or anything in a room could not
        be removed (a tree deeper than the program makes). Nothing outside the rooms is touched. */
    bool emptyRooms (juce::String& why);

    /** Removes the staging folder (and the other rooms) once emptyRooms emptied it and its mark
        was let go of. */
    void removeEmptiedStagingFolder();

    /** emptyRooms and then the staging folder, for a folder whose mark nobody holds. */
    bool removeStagingFolder (juce::String& why);

    /** The folder in each room where earlier entries wait while they are replaced. */
    static const char* const setAsideName;

    /** The deepest folder below a room that is ever removed: no list this program writes makes
        one deeper. */
    static constexpr int maxRemovedDepth = 256;

private:
    struct Decision;

    enum class Aim
    {
        commit,
        recover,
        undo
    };

    /** What is at a place the list names, now. */
    enum class Found
    {
        open,
        missing,
        other,      // something else is there now (another folder, a file, a link elsewhere)
        failed
    };

    /** A room of the list, as found. */
    struct RoomPlace
    {
        FolderHandle handle;
        Found found = Found::open;
        FolderHandle host;          // on another disk: the folder it is in
        StagingMark::HeldMark mark; // a leftover room's mark, held while the room is worked in
        juce::String name;          // on another disk: its name in that folder
        juce::String why;           // not found: what was there instead
        juce::String holderElsewhere;   // held by a render of another computer: its holder, to release
    };

    /** A folder of the list, as found. */
    struct FolderPlace
    {
        FolderHandle handle;
        Found found = Found::open;
        juce::String leadsTo;       // found other: where its path leads now
        int treeNode = -1;          // a folder of an older list: reached part by part below the output folder
        int room = 0;               // the room on its disk
    };

    /** How one step of the moves is made, and what it says when it can't be (see MoveRun.cpp). */
    class Mover;

    bool isWritable (const MoveList::Move& move, juce::String& error) const;
    bool recordPlaces (MoveList::Move& move, juce::String& error) const;
    Outcome run (Aim aim, const MoveObserver& afterFileMoved, const std::function<bool()>& cancelled, const MoveObserver& beforeSettingAside = {});
    Decision decide (Aim aim, const std::function<bool()>& cancelled);
    void decideFromJournal (Aim aim, Decision& decision, const std::function<bool()>& cancelled);
    void resolveOpenLeg (Decision& decision, const std::function<bool()>& cancelled);
    void lookAtJournaledMoves (Aim aim, Decision& decision, const std::function<bool()>& cancelled);
    void chooseJournaledEnd (Aim aim, Decision& decision) const;
    bool removeOpenLegLeftovers (Decision& decision, Outcome& outcome);
    bool isJournaled() const noexcept { return list.version == MoveList::Version::current; }
    void lookInRooms (Decision& decision);
    bool checkAsideFolder (size_t move, Decision& decision);
    bool isEveryNewFileInPlace (Decision& decision, const std::function<bool()>& cancelled);
    void lookAtTargets (Aim aim, Decision& decision, const std::function<bool()>& cancelled);
    bool reachTarget (Aim aim, size_t move, Decision& decision, int& targetFolder, bool& targetMissing, bool untouched);
    bool tellWhatIsInPlace (size_t move, Decision& decision, Entry target, int targetFolder, const std::function<bool()>& cancelled);
    void chooseEnd (Aim aim, Decision& decision) const;
    bool takeBackStrangers (Outcome& outcome, const std::function<bool()>& cancelled);
    bool syncTargetFolders() const;
    int addAside (const MoveList::Move& move);
    void findRooms();
    void findFolders();
    bool isFolderRecorded (int folder, int handle) const;
    Found reachFolder (const juce::StringArray& below, FolderHandle& handle, juce::String& leadsTo) const;
    int folderHandle (int folder);
    void removeLeftOverReservations();
    juce::int64 resolutionOf (const MoveList::Move& move) const;

    /** Whether the entry at the name is the new file the move recorded (see the class's note). */
    enum class Recognised
    {
        same,
        other,
        unreadable,
        cancelled
    };

    Recognised recogniseNewFile (const MoveList::Move& move, int folder, const char* name, const Entry& entry, const std::function<bool()>& cancelled) const;

    juce::String folderPath (int folder) const;
    juce::String roomPath (int room) const;
    juce::String targetPath (const MoveList::Move& move) const;
    juce::String stagedPath (const MoveList::Move& move) const;
    juce::String asidePath (const MoveList::Move& move) const;
    juce::String describeMissingRoom (int room) const;
    juce::String describeMissingFolder (int folder) const;

    juce::File outputFolder, stagingFolder;
    FolderHandle output;
    juce::String stagingId;     // the id in the staging folder's mark
    MoveList list;
    std::vector<RoomPlace> rooms;
    std::vector<FolderPlace> folders;
    std::unique_ptr<FolderTree> below;                      // folders of older lists, below the output folder
    std::vector<std::unique_ptr<FolderTree>> asides;        // per room, below its set-aside folder
    std::map<std::pair<int, int>, int> asideNodes;          // {room, folder}: its node in the room's set-aside tree
    std::vector<int> asideOf;                               // per move: its node in its room's set-aside tree
    MoveInProgress noted;       // a recovery of a list of the version before: the move it noted last
    std::unique_ptr<MoveJournal> journal;   // this run's steps, noted after those read back
    JournalRead journalRead = JournalRead::absent;
    bool placesOnDisk = true;   // false when the disk failed to take the names of what was moved

    JUCE_DECLARE_NON_COPYABLE (StagedMoves)
};

} // namespace dunmoor
