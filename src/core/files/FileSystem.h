#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace dunmoor
{

/**
    The program's tools of the file system, for the work that must not be fooled by what another
    program does at the same moment: folders worked in through open handles, files read only once
    the open handle shows a regular file, a move that never replaces what is at its target, and
    folders put on the disk.
*/

//==============================================================================
/** An open folder, worked in by names relative to it; closed when destroyed. */
class FolderHandle
{
public:
    FolderHandle() = default;
    explicit FolderHandle (int descriptor) noexcept : fd (descriptor) {}
    ~FolderHandle();

    FolderHandle (FolderHandle&& other) noexcept;
    FolderHandle& operator= (FolderHandle&& other) noexcept;

    /** The folder at the path, however its links lead; closed (with errno set) when it can't be
        opened as a folder. */
    static FolderHandle open (const juce::File& folder);

    /** The folder at the name in the folder, a link at the name not followed. */
    static FolderHandle openIn (int folder, const char* name);

    /** The folder at the relative path below the folder, however the links on it lead (closed,
        with errno set, when it can't be opened as a folder). */
    static FolderHandle openBelow (int folder, const char* relativePath);

    /** Another handle of the same folder. */
    FolderHandle duplicate() const;

    int get() const noexcept { return fd; }
    bool isOpen() const noexcept { return fd >= 0; }

private:
    int fd = -1;

    JUCE_DECLARE_NON_COPYABLE (FolderHandle)
};

//==============================================================================
/** What is at a name in a folder, a link not followed. */
struct Entry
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

    /** The same entry on the same device (a file with two names is one entry here). */
    bool isSameAs (const Entry& other) const noexcept;
};

/** A name that isn't there, or whose folder is not open, holds nothing. AT_FDCWD for the
    folder takes the name as a path. */
Entry lookAtEntry (int folder, const char* name);

/** The same for an open file or folder. */
Entry lookAtOpen (int handle);

/** The names in an open folder, "." and ".." left out, in the order the disk lists them. */
std::vector<std::string> listNames (int folder);

/** What a look at a path found, for a search of a free name. */
struct PlaceLook
{
    enum class State
    {
        free,       // nothing is there
        taken,      // something is, a dangling link included
        cannotLook  // the system gave no answer (a name too long, a folder that can't be searched)
    };

    State state = State::free;
    int failure = 0;    // the system's errno when cannotLook

    bool operator== (const PlaceLook& other) const noexcept { return state == other.state && failure == other.failure; }
};

/** Whether the path is free, taken, or can't be looked at (and why). A reservation that a
    stopped move of this program left there (see isLeftOverReservation) is no one's, and counts
    as nothing. A search of a free name stops at cannotLook rather than pass the name over: in
    a folder that can't be searched, every other name gets the same answer. */
PlaceLook lookAtPlace (const juce::File& place);

/** Whether anything is at the path, as lookAtPlace says; a path that can't be looked at counts
    as taken, so that nothing is ever put over it. */
bool isAnythingAt (const juce::File& place);

/** Tests: every look of lookAtPlace (and isAnythingAt) is shown to the seam first; an answer it
    gives is taken instead of looking. nullptr sets it back. */
void setPlaceLookSeam (std::function<std::optional<PlaceLook> (const juce::File& place)> seam);

/** Which mounted file system an open file or folder is on, told apart as a rename tells them: a
    rename only works within one mount (a folder mounted a second time elsewhere is on another
    mount of the same device) and one device (a btrfs subvolume shares the mount of the volume
    that holds it, but not its device). */
struct Mount
{
    juce::uint64 id = 0;        // the system's number of the mount, 0 where it gives none
    juce::uint64 device = 0;

    bool operator== (const Mount& other) const noexcept { return id == other.id && device == other.device; }
    bool operator!= (const Mount& other) const noexcept { return ! operator== (other); }
};

Mount mountOf (int handle);

//==============================================================================
/**
    A regular file opened to read. It is opened without waiting (a named pipe with no writer
    would otherwise hold the open for ever) and judged on the open handle, so that what is put at
    its name meanwhile can't make it wait or read something else.
*/
class ReadableFile
{
public:
    enum class Failure
    {
        none,
        missing,    // nothing at the path (a link that leads nowhere included)
        notAFile,   // a folder, a named pipe, a device or a socket
        linkLoop,   // links that lead round in a circle
        failed      // the system refused to open or examine it: see getErrno
    };

    ReadableFile() = default;
    ~ReadableFile();

    /** By path, links followed. A device is refused by its name before it is opened: opening
        one can act (a tape rewinds, a line hangs up). */
    bool open (const juce::File& file);

    /** By name in a folder (AT_FDCWD: the name is a path), a link at the name not followed (a
        link is notAFile). */
    bool openIn (int folder, const char* name);

    Failure getFailure() const noexcept { return failure; }
    int getErrno() const noexcept { return failureErrno; }

    /** What is there: the file when open; what it is instead when notAFile. */
    const struct stat& getInfo() const noexcept { return info; }

    int get() const noexcept { return fd; }

    /** A path that opens this very file again, whatever is put at its name meanwhile, for code
        that opens files by path; valid while this stays open. */
    juce::File getPathOfOpenFile() const;

    /** A stream that reads the open file, taking it over (this is then closed). */
    std::unique_ptr<class OpenFileStream> toStream();

    enum class Read
    {
        read,
        tooLarge,
        failed      // errno says why
    };

    /** Reads it whole from its start, at most limit bytes, whatever size it reports: one byte
        more is asked for, so that a longer file is told from one that fills the limit. */
    Read readAll (size_t limit, juce::MemoryBlock& bytes) const;

private:
    bool judgeOpen();

    int fd = -1;
    Failure failure = Failure::missing;
    int failureErrno = 0;
    struct stat info {};

    JUCE_DECLARE_NON_COPYABLE (ReadableFile)
};

/** Reads an open file by position, as the framework's file stream reads one by name. */
class OpenFileStream final : public juce::InputStream
{
public:
    explicit OpenFileStream (int handleToOwn) noexcept : fd (handleToOwn) {}
    ~OpenFileStream() override;

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 newPosition) override;
    int read (void* destination, int maxBytes) override;

    /** True once a read failed (not merely ended). */
    bool hasFailed() const noexcept { return failed; }

private:
    const int fd;
    juce::int64 position = 0;
    bool failed = false;

    JUCE_DECLARE_NON_COPYABLE (OpenFileStream)
};

/** Writes all the bytes to the open file from where it stands: 0, or why not as an errno value
    (EIO where the system wrote nothing and said nothing). */
int writeAll (int handle, const void* bytes, size_t length);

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
    waiting on anything that is not a regular file, reading at most limit bytes. */
SmallFileRead readSmallFile (int folder, const char* name, size_t limit, juce::MemoryBlock& bytes);

/** The same on a file already open. */
SmallFileRead readSmallFile (int handle, size_t limit, juce::MemoryBlock& bytes);

//==============================================================================
/**
    Moves an entry to another name (in the same or another folder of the same disk) without
    replacing what is at the target: 0, or why not as an errno value (EEXIST when something is at
    the target).

    The ways, tried in turn, and what each guarantees against another program acting at the same
    moment:
    - A rename only to a free name: the system makes the move only where nothing is, in one step.
    - Where the disk can't rename this way, the entry gets a second name (made only where nothing
      is) and then loses the first. The first name is removed only while it still holds the entry
      that got the second one, looked at right before: an entry put at the first name before that
      look is left as it is, with the moved entry under its new name, and the answer is
      entryChanged. One put there between that look and the removal (two system calls apart) is
      removed.
    - Where the disk can do neither (exFAT or NTFS through FUSE), the new name is first taken by a
      small file made only where nothing is, which says that this program holds the name and
      which process it is (a reservation), and the entry is renamed over it while the name still
      holds that very file, looked at right before. A file another program puts at the name in
      place of the reservation before that look is left as it is (EEXIST); one it puts there
      between that look and the rename (two system calls apart) is replaced. A reservation that a
      move of this program left when it was stopped (its process is gone) counts as nothing and
      goes when the name is reserved again. A folder is moved only the first way.
    - Where even that can't be done (a disk that can't make a file only where nothing is, or can't
      rename over a file), nothing is moved and the answer is cannotMoveSafely.
*/
/** The way a move was made (see moveWithoutReplacing). */
enum class MoveWay
{
    renameToAFreeName,
    secondName,
    overAReservation
};

/** The parts a move is made of, each one call to the system that changes the disk. */
enum class MovePart : char
{
    rename = 'r',           // the entry renamed to its new name: a free one, or over its reservation
    secondName = 'l',       // the entry given its new name as a second one
    firstNameOff = 'u',     // its first name removed, once it has the second
    reserve = 'c',          // a small file made at the new name to hold it, empty at first
    reserveWords = 'w',     // the reservation's words written into it
    removeAgain = 'd',      // a name made or found on the way removed again (a reservation, a second
                            // name, the reservation of a stopped move)
    copy = 'k',             // across disks: the entry copied under a name of ours beside its new name
    sourceOff = 's'         // across disks: the source removed once the copy has the new name
};

/** Called right before each part of a move is made: 0 to go on, or an errno value that stops the
    move there (a caller notes each part first, so that a recovery knows where a move stopped). */
using BeforeMovePart = std::function<int (MovePart part)>;

int moveWithoutReplacing (int fromFolder, const char* from, int toFolder, const char* to, MoveWay* madeBy = nullptr,
                          const BeforeMovePart& beforePart = {});

/** The name beside a new name under which moveAcrossDisks copies an entry first. */
extern const char* const acrossDisksCopyName;

/**
    Moves an entry (a file or a link) to a folder on another disk, as the system's mv does it:
    copied under acrossDisksCopyName in the new name's folder (its bytes, its permissions and
    its times) and put on the disk, the copy then given the new name by moveWithoutReplacing, and
    the source removed only while it is still what was copied. 0, or why not; entryChanged when
    the copy took the new name but the source changed meanwhile and was left as it is.
*/
int moveAcrossDisks (int fromFolder, const char* from, int toFolder, const char* to, const BeforeMovePart& beforePart = {});

/** The same by full paths. */
int moveWithoutReplacing (const juce::File& from, const juce::File& to);

/** The answer of moveWithoutReplacing on a disk that can't move a file without the risk of
    replacing another. */
constexpr int cannotMoveSafely = -1;

/** The answer when an entry was no longer the one looked at, and was left as it is. */
constexpr int entryChanged = -2;

/** Removes the entry at the name only while it is still the one looked at: the same device and
    inode, and not changed since (the time of its last change), looked at again right before the
    removal (an entry put there between the two calls is removed). 0 when it is gone (or was already), entryChanged when another entry is there now,
    or the system's errno. A folder is not removed. */
int removeIfStillThere (int folder, const char* name, const Entry& lookedAt);

/** True when the file at the name (looked at as entry) holds this program's words for a
    reservation, whole or their start (a write of them cut short), whoever holds it: a caller that
    knows the name was being reserved by a move of its own, and stopped, takes it for that. */
bool isReservationFile (int folder, const char* name, const Entry& entry);

/** True when the entry at the name (looked at as entry) is a reservation of a move of this
    program that was stopped before it ended: a file holding this program's words for one, naming
    a process that is gone (or one of an earlier start of the system). Never guessed from a size
    or a time: an empty file, or any other, is someone's file. */
bool isLeftOverReservation (int folder, const char* name, const Entry& entry);

/** Tests: the moves meet a disk that refuses some ways of moving, each with the system's answer
    (0 for a way the disk takes as it does), and another program acts at the moment after the
    reservation of a new name is made (folder and name of the reservation), or after an entry got
    its second name (folder and name of the first); or a test stops the program before a move. Set them back to a default DiskForMoves
    afterwards. */
struct DiskForMoves
{
    int noReplaceRename = 0;        // a rename only to a free name (EINVAL on exFAT through FUSE)
    int secondName = 0;             // a second name of a file (EPERM there)
    int renameOverReservation = 0;  // a rename over the file reserving the name
    std::function<void (int folder, const char* name)> afterReserving;
    std::function<void (int folder, const char* name)> afterSecondName;
    std::function<void (int toFolder, const char* to)> beforeMove;     // every move, before anything of it is made
    int locks = 0;                  // the answer of every lock taken (ENOLCK: a disk without locks)
};

void setDiskForMoves (DiskForMoves disk);

/** Takes an exclusive lock on the open file or folder without waiting: 0, or why not
    (EWOULDBLOCK while someone else holds it; ENOLCK, EOPNOTSUPP or ENOSYS on a disk without
    locks, see isLockMissing). */
int tryToLock (int handle);

/** True for an answer of tryToLock that means the disk has no locks at all. */
bool isLockMissing (int failure) noexcept;

/** Who this process is, as a reservation names it: the computer (its machine id), the system's
    start (its boot id), the process's number and when it started; empty where the system does not
    say. */
std::string describeThisProcess();

/** Whether the process described so is gone: of an earlier start of this computer, or no longer
    running (another process under its number included), or not a description at all. A process
    of another computer is taken to be running, and so is every one where this process can't tell
    who it is. */
bool isProcessGone (const std::string& described);

/** Whether the process described so is of another computer (one sharing the disk). */
bool isOfAnotherComputer (const std::string& described);

/** What a failure of moveWithoutReplacing or of another call means, as a clause: "Permission
    denied", "the disk can't ...". */
juce::String describeFileSystemError (int failure);

//==============================================================================
/** Puts a folder's entries on the disk: false only when the disk failed to take them (a file
    system that can't sync a folder, or keeps none, has nothing to wait for). */
bool syncFolder (int folder);

/** Syncs the folder at the path (links followed): the same answer, and false when it can't be
    opened as a folder (errno says why). */
bool syncFolderAt (const juce::File& folder);

/** The path with every link on it resolved; empty where it can't be (errno says why: EILSEQ
    for a path that is not well-formed text). */
juce::String resolveLinks (const juce::File& path);

/** Where a link on the way to the folder leads, when that is nowhere (a folder on a disk that is
    not connected), and the link in link; empty when no link on the way leads nowhere. */
juce::String findLinkLeadingNowhere (const juce::File& folder, juce::File* link = nullptr);

/** Makes the folder, and those above it, where it is not there yet: false with the reason in
    error ("Could not create '...': ...") when it can't be, a file in its place included, and the
    reason alone in reason when given. */
bool createFolder (const juce::File& folder, juce::String& error, juce::String* reason = nullptr);

/** How finely the disk of an open file keeps its times, in nanoseconds: a time set with more than
    the disk keeps reads back cut, by as much as the disk cuts (2 seconds where it can't be told).
    The file's times are changed. */
juce::int64 timeResolutionOf (int openFile);

/** The same for the disk of an open folder, told by a file made in it under the name given and
    removed again (2 seconds where none can be made). The name must be the caller's own in a
    folder it holds: a file left there under it by a probe cut short is removed first. */
juce::int64 timeResolutionIn (int folder, const char* probeName);

/** Tests see every folder synced, by what it is. */
void setFolderSyncObserver (std::function<void (const struct stat& folder)> observer);

} // namespace dunmoor
