#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <utility>
#include <vector>

namespace dunmoor
{

/**
    Where a cue's files are written before anyone can see them: a hidden folder inside the
    cue's output folder (so on the same disk, and moving a file into place is a rename). Once
    the whole cue has succeeded, commit moves every file to its place together; a cue that
    fails is discarded, and the files of an earlier delivery in the output folder stay exactly
    as they were. Used on the rendering thread only.

    The folder carries a mark of ours, written first thing, and the render holds a lock on the
    mark for as long as the folder lives (the system lets go of it when the program ends, however
    it ends). A marked folder whose lock can be taken was left by a render that never finished
    (killed, crashed, the power cut): removeLeftovers takes such folders away before the next
    cue is staged beside them.

    Before commit moves the first file it writes down every move it is about to make and what
    each place held, so that a move cut short (the program killed half-way, the power cut) can be
    finished or undone by the next render: the folder then holds one whole delivery, the earlier
    one or the new one, never parts of both, and no file it did not write or find there is moved.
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

    /** The staging folder, created on first use; an empty file with the reason in error. */
    juce::File getFolder (juce::String& error);

    /** Where the file meant for finalFile (inside the output folder) is written until commit: a
        short name of its own in the staging folder. An empty file with the reason in error. */
    juce::File stage (const juce::File& finalFile, juce::String& error);

    /** Where the staging folder is (empty before it was made), as a path to show. */
    juce::String getFolderPath() const { return folder.getFullPathName(); }

    /** True once anything has been staged (or the folder made). */
    bool isInUse() const noexcept { return folder != juce::File(); }

    /** The text with every path inside the staging folder named as the user will look for it:
        a staged file as the file it becomes, any other (an encoder's working file, a mix held
        until measured) as the output folder. */
    juce::String nameAsDelivered (const juce::String& text) const;

    /** The same, for a text that also names staged files by their short names alone, in
        quotes (as a check that reads them back where they wait does). */
    juce::String nameShortNamesAsDelivered (const juce::String& text) const;

    /** True when the staging folder was made and is no longer there (it, or the output folder,
        was removed while the cue was written). */
    bool wasRemoved() const { return folder != juce::File() && ! folder.isDirectory(); }

    /** True when a file is already where a staged file goes: commit would replace it. */
    bool replacesEarlierFiles() const;

    /** Moves every staged file into its place, each earlier file it replaces set aside first and
        removed once all are in place. A target that is a folder, a link or not a file, or a path
        to it through a link, refuses the commit before anything moves. When one cannot be moved,
        every file already moved goes back, the earlier files are put back where they were, and
        error says why. */
    [[nodiscard]] bool commit (juce::String& error);

    /** True when a commit that failed could not be undone whole: the earlier files it had set
        aside wait in the staging folder, which is then kept with its list of moves. */
    bool hasEarlierFilesOutOfPlace() const noexcept { return earlierFilesOutOfPlace; }

    /** What the user is told of such a commit: what became of the move and what to do. */
    const juce::String& describeEarlierFilesOutOfPlace() const noexcept { return outOfPlaceMessage; }

    /** Removes the staging folder and everything in it (but keeps it while it holds earlier
        files that could not be put back). */
    void discard();

    /** What removeLeftovers did to moves into place that were cut short. */
    struct Leftovers
    {
        int movesFinished = 0;      // interrupted moves completed: the new delivery is whole
        int movesUndone = 0;        // interrupted moves taken back: the earlier delivery is whole again
        juce::StringArray kept;     // for each folder kept as it is, what stopped its recovery and what to do
    };

    /** Removes the staging folders that renders which never finished left in the output folder:
        hidden folders holding our mark whose lock no running render holds, and folders of our
        staging name that a render killed while it made them left empty or holding only its
        unfinished mark. A move into place that such a render had begun is finished when every
        file it still had to move is there, and undone otherwise, following its list of moves;
        it moves or removes only what the list expects in each place. A folder whose list can't
        be read, that set files aside without one, or where something is not as its list expects
        (a file put in a place since, a link on a path it would touch) is kept as it is, with the
        reason and what to do in kept. Nothing else is touched, and a folder in use by a render
        still running is left alone. The caller holds the output folder's lock (see
        OutputFolderLock). */
    static Leftovers removeLeftovers (const juce::File& outputFolder);

    /** The name of the mark inside every staging folder. */
    static const char* const markName;

private:
    void releaseLock();

    juce::File outputFolder;
    MoveObserver afterFileMoved;
    juce::File folder;
    std::vector<std::pair<juce::File, juce::File>> files;   // staged, final; in staging order
    int lockHandle = -1;                                    // the open mark, locked while the folder lives
    bool earlierFilesOutOfPlace = false;
    juce::String outOfPlaceMessage;

    JUCE_DECLARE_NON_COPYABLE (CueStaging)
};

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
        has no locks, only this program's renders are kept apart. */
    [[nodiscard]] bool take (const juce::File& folder, juce::String& error);

    void release();

private:
    juce::String heldPath;
    int handle = -1;

    JUCE_DECLARE_NON_COPYABLE (OutputFolderLock)
};

} // namespace dunmoor
