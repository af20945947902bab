#pragma once

#include <cerrno>
#include <csignal>
#include <memory>
#include <utility>

#include <juce_core/juce_core.h>

#include <unistd.h>

#include "core/files/FileSystem.h"

namespace dunmoor::testing
{

/** While it lives, every move meets a disk as exFAT or NTFS through FUSE is: one that can neither
    rename a file only to a free name (EINVAL) nor give a file a second name (EPERM). What else
    the disk does, or another program does meanwhile, can be given. */
struct MovesWithoutSafeRenames
{
    MovesWithoutSafeRenames() : MovesWithoutSafeRenames (DiskForMoves {}) {}

    explicit MovesWithoutSafeRenames (DiskForMoves disk)
    {
        disk.noReplaceRename = EINVAL;
        disk.secondName = EPERM;
        setDiskForMoves (std::move (disk));
    }

    ~MovesWithoutSafeRenames() { setDiskForMoves ({}); }

    MovesWithoutSafeRenames (const MovesWithoutSafeRenames&) = delete;
    MovesWithoutSafeRenames& operator= (const MovesWithoutSafeRenames&) = delete;
};

/** While it lives, no lock can be taken anywhere (ENOLCK), as on a network disk whose lock service
    is away. */
struct DiskWithoutLocks
{
    DiskWithoutLocks()
    {
        DiskForMoves disk;
        disk.locks = ENOLCK;
        setDiskForMoves (std::move (disk));
    }

    ~DiskWithoutLocks() { setDiskForMoves ({}); }

    DiskWithoutLocks (const DiskWithoutLocks&) = delete;
    DiskWithoutLocks& operator= (const DiskWithoutLocks&) = delete;
};

/** From now on, the process is killed (SIGKILL) as it makes its second staging folder: at the
    move of the probe that tries the disk there, after the note of that folder was written. For
    the child of a test, which expects it killed. */
inline void killAtTheSecondStagingFolder()
{
    auto probes = std::make_shared<int> (0);
    DiskForMoves killed;
    killed.beforeMove = [probes] (int, const char* to) { if (juce::String (to) == "probe.moved" && ++*probes == 2) ::kill (::getpid(), SIGKILL); };
    setDiskForMoves (killed);
}

/** The text of a reservation that a move of this program made and left when its process ended
    (see isLeftOverReservation): one made here, said to be of a process that started at another
    moment under this process's number. */
inline juce::String stoppedReservationText()
{
    const auto folder = juce::File::createTempFile ("reservation");
    juce::String made;

    if (folder.createDirectory().wasOk() && folder.getChildFile ("a").replaceWithText ("a"))
    {
        DiskForMoves disk;
        disk.afterReserving = [&] (int, const char*) { made = folder.getChildFile ("b").loadFileAsString(); };
        const MovesWithoutSafeRenames moves (disk);
        (void) moveWithoutReplacing (folder.getChildFile ("a"), folder.getChildFile ("b"));
    }

    (void) folder.deleteRecursively();
    const auto words = made.upToFirstOccurrenceOf ("\n", true, false);
    const auto holder = juce::StringArray::fromTokens (made.fromFirstOccurrenceOf ("\n", false, false).trim(), " ", {});
    return words + holder[0] + " " + holder[1] + " 1\n";
}

} // namespace dunmoor::testing
