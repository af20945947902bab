#pragma once

#include <juce_core/juce_core.h>

#include "core/files/FileSystem.h"

#include <utility>

namespace dunmoor
{

/**
    The mark inside every staging folder: a file that tells the folder for one of ours, gives it
    an id and, in a staging folder on another disk than the output folder it serves, names the
    staging folder there (its primary), which keeps the list of moves of both.

    While a render lives, it holds a lock on its marks; the system lets go of them when the
    program ends, however it ends, so a marked folder whose lock can be taken was left by a render
    that stopped. A disk without locks (a network disk whose lock service is away) can't tell
    that: there a small file beside the mark (the holder) names the computer and the process that
    holds the folder, as a reservation does. One whose process is gone was left by a render that
    stopped; one of another computer can't be told from here, and is in use until the user, who
    knows that no render runs there, deletes the holder.
*/
namespace StagingMark
{
    /** The mark's name inside a staging folder. */
    constexpr const char* name = ".brackenfold-staging";

    /** The holder's name beside it, on a disk without locks. */
    constexpr const char* holderName = ".brackenfold-holder";

    /** What a mark says beyond its fixed lines (all empty for marks of versions that said nothing more). */
    struct Note
    {
        juce::String id, primaryId, primaryPath;
        std::string holder;     // the process that holds the folder ("" when none does): in the
                                // holder beside the mark, or in the mark as earlier versions wrote it
    };

    /** The process a holder file in the folder names ("" when there is none, or it can't be read). */
    std::string readHolder (int folder, const char* holderFile);

    /** Names this process in a holder file in the folder, made new (only where none is) or
        replacing one in a single step: false when it can't be. */
    bool nameHolder (int folder, const char* holderFile, bool mustBeNew);

    /** Whose hold a holder's text is: nobody's (none named, or its process is gone), a live
        process's of this computer, or one of another computer (taken to be running). */
    enum class HolderOf
    {
        nobody,
        thisComputer,
        anotherComputer
    };

    HolderOf whoseHolder (const std::string& holder);

    /** Removes the holder file in the folder where it names this process, and no other. */
    void removeOwnHolder (int folder, const char* holderFile);

    /** The mark's whole text. */
    juce::String text (const Note& note);

    /** True when the file behind the handle is a regular file that starts with our mark's first line. */
    bool isOurs (int handle);

    /** What the mark open behind the handle says. */
    Note read (int handle);

    /** A mark open and held by this render: locked, or where the disk has no locks, naming this
        process. Let go of when destroyed: where the disk has no locks, the mark then names no
        process any more, so that the next render, in this process too, may take the folder up. */
    class HeldMark
    {
    public:
        HeldMark() = default;

        /** The mark open, and (where the disk has no locks) a handle of its folder, in which the
            holder names this process: both owned. */
        explicit HeldMark (int handle, int folderNamingHolder = -1) noexcept : fd (handle), folder (folderNamingHolder) {}
        ~HeldMark() { letGo(); }

        HeldMark (HeldMark&& other) noexcept : fd (std::exchange (other.fd, -1)), folder (std::exchange (other.folder, -1)) {}
        HeldMark& operator= (HeldMark&& other) noexcept;

        int get() const noexcept { return fd; }
        bool isHeld() const noexcept { return fd >= 0; }
        void letGo();

    private:
        int fd = -1;
        int folder = -1;

        JUCE_DECLARE_NON_COPYABLE (HeldMark)
    };

    /** Marks a staging folder just made: the mark is locked (where the disk has no locks, it names
        this process instead) and written under another name, and only then given its own, so that
        no other render ever finds our mark without our hold on it. The mark, held, or not held
        with the reason in error. */
    HeldMark make (int stagingFolder, Note note, juce::String& error);

    /** What a folder found at a name is to a render that comes upon it. */
    enum class Standing
    {
        notOurs,        // not a staging folder of ours: never touched
        inUse,          // a running render holds it
        heldElsewhere,  // on a disk without locks, a render on another computer names itself its holder
        unfinished,     // a render was killed while it made it: empty, or its mark half made
        leftover        // left by a render that stopped: the claim now holds it
    };

    struct Claim
    {
        Standing standing = Standing::notOurs;
        HeldMark mark;          // a leftover's mark, held
        Note note;
    };

    /** The one answer to "is this folder ours, and may it be taken up": a folder of our staging
        name holding our mark (or, killed while it was made, only the start of one) that no running
        render holds. The mark is opened without following a link and without waiting. Where the
        disk has no locks, the claim names this process the folder's holder. */
    Claim claim (int folder, const juce::String& folderName);

    /** True for a name a staging folder is given: ".bf-staging" and a number the next free name
        may add. */
    bool isStagingFolderName (const juce::String& folderName);
} // namespace StagingMark

} // namespace dunmoor
