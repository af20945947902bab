#pragma once

#include <juce_core/juce_core.h>

namespace dunmoor
{

/**
    The mark inside every staging folder: a file that tells the folder for one of ours, gives it
    an id and, in a staging folder on another disk than the output folder it serves, names the
    staging folder there (its primary), which keeps the list of moves of both. While a render
    lives, it holds a lock on its marks; the system lets go of them when the program ends, however
    it ends, so a marked folder whose lock can be taken was left by a render that stopped.
*/
namespace StagingMark
{
    /** The mark's name inside a staging folder. */
    constexpr const char* name = ".brackenfold-staging";

    /** What a mark says beyond its fixed lines (all empty for marks of versions that said nothing more). */
    struct Note
    {
        juce::String id, primaryId, primaryPath;
    };

    /** The mark's whole text. */
    juce::String text (const juce::String& id, const juce::String& primaryId, const juce::String& primaryPath);

    /** True when the file behind the handle is a regular file that starts with our mark's first line. */
    bool isOurs (int handle);

    /** What the mark open behind the handle says. */
    Note read (int handle);

    /** Takes the lock without waiting: false while another render holds it, and where the disk
        has no locks at all (nothing can then tell a live folder from a leftover). */
    bool tryToLock (int handle);

    /** Opens the mark in the staging folder (never through a link, never waiting) and takes its
        lock: the open handle, or -1 when it is not our mark or a render holds it. */
    int openAndLock (int stagingFolder);

    /** True for a name a staging folder is given: ".bf-staging" and a number the next free name
        may add. */
    bool isStagingFolderName (const juce::String& folderName);

    /** A folder a render was killed in while making it: of our staging name, and empty or holding
        only our mark under its unfinished name, with no more than the start of our mark's text in
        it, and no lock on it. */
    bool isUnfinishedStagingFolder (int folder, const juce::String& folderName);
} // namespace StagingMark

} // namespace dunmoor
