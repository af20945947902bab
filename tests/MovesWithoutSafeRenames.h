#pragma once

#include <cerrno>
#include <utility>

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

} // namespace dunmoor::testing
